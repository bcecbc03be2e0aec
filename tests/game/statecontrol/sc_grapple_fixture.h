// The rope activities on a rope built by hand in a physics world: the
// grapple item (the player's query 382) answers its rope (383) and what the
// hook holds (389); the rope's user and anchor bodies are bodies of the
// world, which the tests step.
#pragma once
#include <memory>
#include <vector>

#include "game/gear/grapple_rope.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "net/network_manager.h"
#include "physics/body.h"
#include "physics/multibody_system.h"
#include "game/player/player_activity_fixture.h"
#include "support/collision_mesh_fixture.h"
#include "game/gear/test_grapple_queries.h"
#include "game/player/test_player_object.h"

using qel::Vector3;

namespace {

struct Posted {
    // Kept only as an address to compare, so nothing is read through it after the call.
    const Instance* to;
    int32_t message;
    uintptr_t data;
};
// One list shared by the player and the item. It outlives each fixture, so SetUp empties it as its
// next to last step, and messages sent while the rope is being built are not counted.
std::vector<Posted> g_posted;

uintptr_t RecordMessage(Instance* to, int32_t message, uintptr_t data) {
    g_posted.push_back({to, message, data});
    return 0;
}

class RopeActions : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        PlaceTestPlayerObject(m_objectData, m_object, "rope_player");
        instance->object = &m_object;
        agent->objectData = PLAYER_GetObjectData(instance);
        ASSERT_NE(agent->objectData, nullptr);
        // The agent holds its data as const. The tests change the tuning through this pointer, on
        // the same object the activities read.
        data = const_cast<PlayerObjectData*>(agent->objectData);
        tuning = &data->rope;
        // Both handlers are saved before they are replaced, because TearDown puts them back on the
        // instance.
        m_savedQuery = instance->queryHandler;
        m_savedMessages = instance->messageHandler;
        instance->queryHandler = &GrappleTestPlayerQuery;
        instance->messageHandler = &RecordMessage;
        item.queryHandler = &GrappleTestItemQuery;
        item.messageHandler = &RecordMessage;
        hooked.serial = 4101;
        world = &GetMultibodySystem();
        // The world is reached through a global accessor, not created here, so it is emptied
        // before the two bodies are made and again in TearDown.
        world->Reset();
        userBody = MakeBody(Vector3(0.0f, 0.0f, 0.0f), 2.0f);
        anchorBody = MakeBody(Vector3(0.0f, 0.0f, 500.0f), 4.0f);
        rope.m_userBody = userBody;
        rope.anchorBody = anchorBody;
        rope.user = instance;
        rope.anchor.Set(&hooked);
        Hold(true, true);
        g_posted.clear();
        gGT.gameTimeMs = 1000;
    }
    void TearDown() override {
        // The rope gives up its rappel body before the world that userBody and anchorBody came
        // from is reset.
        rope.DestroyRappelBody();
        world->ClearMeshGroup(0);
        world->Reset();
        Hold(false, false);
        DestroyNetworkManager();
        instance->queryHandler = m_savedQuery;
        instance->messageHandler = m_savedMessages;
        // netController may point at m_remote and object points at m_object. Both are members of
        // this fixture, so the instance must drop them before the fixture goes away.
        instance->netController = nullptr;
        instance->object = nullptr;
        PlayerActivities::TearDown();
    }
    Body* MakeBody(const Vector3& at, float mass) {
        Body* body = world->CreateBody();
        MassProperties m;
        m.InitSphere(mass, 10.0f);
        body->SetMassProperties(m);
        body->SetPosition(at);
        return body;
    }
    // The rope's answer follows the item, while the hooked instance is switched on its own:
    // Hold(false, true) leaves something hooked with neither item nor rope.
    void Hold(bool withItem, bool withHooked) {
        g_grappleAnswers.item = withItem ? &item : nullptr;
        g_grappleAnswers.rope = withItem ? &rope : nullptr;
        g_grappleAnswers.hooked = withHooked ? &hooked : nullptr;
    }
    // The player driven from the partner's machine in an online session.
    void PartnerDrives() {
        CreateNetworkManager()->SetSession(true, false, 1);
        m_remote.flags = InstanceNetworkController::kStateRemoteControlled;
        instance->netController = &m_remote;
    }
    // The quad is split along p0-p2. The order of the corners decides the side it faces, by (p1 -
    // p0) x (p2 - p0): for the wall below, (0, 0, 4000) x (0, 4000, 4000) points to -x. Quads
    // collect in one mesh and reach the world only through Place.
    void Face(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3) {
        if (m_meshes.empty()) m_meshes.push_back(std::make_unique<testsupport::TestMesh>());
        m_meshes.back()->AddTriangle(p0, p1, p2);
        m_meshes.back()->AddTriangle(p0, p2, p3);
    }
    // A wall at x facing -x (the player stands on the -x side).
    void WallFacingMinusX(float x) { Face({x, -2000, -2000}, {x, -2000, 2000}, {x, 2000, 2000}, {x, 2000, -2000}); }
    void Place() {
        m_placed.clear();
        for (auto& m : m_meshes) {
            m->BuildTree(4);
            m_placed.push_back(&m->Finish());
        }
        // The world gets pointers to meshes owned by m_meshes, listed in m_placed. Both are
        // members, so they stay valid until TearDown clears group 0.
        world->SetMeshGroup(0, m_placed.data(), static_cast<int32_t>(m_placed.size()));
    }
    void Step(int frames) {
        for (int i = 0; i < frames; ++i) world->Step(1.0f, 0);
    }
    void ClearForces() { userBody->userForce = anchorBody->userForce = Vector3(); }
    float AnchorPull() const { return qel::Vector3Length(anchorBody->userForce); }
    // Writes the filter's results directly. Heading and magnitude are not worked out from x and y,
    // so the caller must pass values that agree.
    void Stick(float heading, float magnitude, float screenY) {
        MoveStickFilter& s = player->m_stateControl->moveStick;
        s.stickWorldHeading = heading;
        s.magnitude = magnitude;
        s.x = 0.0f;
        s.y = screenY;
    }
    // Counts a message whoever received it, the player or the item. A test that cares which must
    // look at Posted::to.
    int32_t Count(int32_t message) const {
        int32_t n = 0;
        for (const Posted& p : g_posted) n += p.message == message ? 1 : 0;
        return n;
    }

    PlayerObjectData* data = nullptr;
    PlayerRopeTuning* tuning = nullptr;
    Instance item, hooked;
    GrappleRope rope;
    Body* userBody = nullptr;
    Body* anchorBody = nullptr;
    MultibodySystemImpl* world = nullptr;

private:
    SCTestData m_objectData;
    ObjectTrackerEntry m_object;
    PlayerRemoteController m_remote;
    InstanceQueryHandler m_savedQuery = nullptr;
    InstanceMessageHandler m_savedMessages = nullptr;
    std::vector<std::unique_ptr<testsupport::TestMesh>> m_meshes;
    std::vector<const CollisionMesh*> m_placed;
};

}  // namespace
