// The partner's side of an uber object's replication: the host's body
// states, base positions and warps move what this machine follows, and
// nothing else.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>
#include <limits>

#include "uber_fixture.h"
#include "net/controller_announce_packets.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "net/position_packets.h"
#include "core/tracker/game_tracker.h"
#include "instance/messages/instance_message.h"
#include "data/objects/object_definition.h"
#include "physics/body.h"
#include "data/stream/stream_unit.h"

namespace {

using namespace ubertest;

class UberReceiveTest : public UberObjectTest {
protected:
    // On a client, an uber object of two sections with bodies that the host
    // drives under network id 40.
    UberObjectComposite& Followed(bool host = false) {
        Uber uber;
        uber.sections = {WithBody(UberOneState()), WithBody(UberOneState())};
        Instance* owner = Place(uber, kTestUberScript, "test_uber", UberBodyModel());
        UberObjectComposite& c = CompositeOf(owner);
        UpdateAll(c);
        NetworkManagerPC* network = Session(host);
        remote = test_net::FollowPartner(network, owner, 40);
        UBEROBJECT_InstallHooks();
        return c;
    }
    static Body* BodyOf(UberObjectComposite& c, int32_t i) {
        return static_cast<Body*>(c.GetSectionInstance(i)->rigidBody);
    }
    // The body stream's next packet: each carries the next sequence number,
    // as its sender's stamp gives it.
    BodyPacket Next(const BodyStateBlock& block) {
        BodyPacket packet(block);
        packet.SetHeader(block.networkId, ++sequence);
        return packet;
    }
    uint8_t sequence = 0;
    static BodyStateBlock Block(uint16_t id, uint8_t key, int16_t dx) {
        BodyStateBlock b;
        b.networkId = id;
        b.key = key;
        b.position[0] = dx;
        b.orientation[2] = 16384;
        b.linear[1] = 250;
        b.angular[0] = -500;
        return b;
    }
};

// A body state is extrapolated over the latency (t = latency x 0.03 + 1)
// and pushed toward: the body's velocity takes twice the correction and its
// spin the sent one.
TEST_F(UberReceiveTest, ABodyStatePushesTheFollowedSectionsBodyTowardTheExtrapolatedState) {
    UberObjectComposite& c = Followed();
    Body* body = BodyOf(c, 1);
    ASSERT_NE(body, nullptr);
    const qel::Vector3 start = body->GetPosition();
    for (int k = 0; k < 3; ++k) remote->anchor[k] = (&start.x)[k];
    BodyStateBlock b = Block(remote->networkId, 1, 10);
    b.hostTime = static_cast<uint32_t>(GetNetworkManager()->GetHostTime() & 0xFFFFu);
    BodyPacket stale = Next(b);
    b.position[0] = 20;
    Next(b).Receive(nullptr);
    const qel::Vector3 pushed = body->GetLinearVelocity();
    stale.Receive(nullptr);   // an older state that arrives late changes nothing
    EXPECT_EQ(body->GetLinearVelocity().x, pushed.x);
    // t is 1 (the clock has not moved, or by a millisecond or two): ahead is
    // anchor + 20 + 2.5 along y; the correction takes off the velocity the
    // body had (none), and doubles.
    EXPECT_NEAR(pushed.x, 40.0f, 0.5f);
    EXPECT_NEAR(pushed.y, 5.0f, 0.2f);
    EXPECT_NEAR(body->GetAngularVelocity().x, -0.5f, 1e-5f);
    EXPECT_EQ(body->GetPosition().x, start.x) << "pushed, not put there";
    EXPECT_FALSE(body->IsAsleep());
    EXPECT_EQ(remote->ackPending, 1) << "the next anchor is acknowledged again";
    EXPECT_FLOAT_EQ(BodyOf(c, 0)->GetLinearVelocity().y, 0.0f) << "section 0 untouched";
}

// A body further off than the threshold (300) is pushed while the snap
// delay (1,000 ms) runs, and put onto the extrapolated state once it has
// passed; back within the threshold the timing starts again.
TEST_F(UberReceiveTest, AFarBodySnapsOnlyAfterTheDelay) {
    UberObjectComposite& c = Followed();
    Body* body = BodyOf(c, 1);
    const qel::Vector3 start = body->GetPosition();
    for (int k = 0; k < 3; ++k) remote->anchor[k] = (&start.x)[k];
    BodyStateBlock b = Block(remote->networkId, 1, 500);
    b.linear[1] = 0;
    const struct {
        uint32_t now;
        bool snapped;
    } steps[] = {{1000, false}, {1500, false}, {2000, false}, {2001, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.now);
        gGT.gameTimeMs = step.now;
        body->SetPosition(start);
        body->SetLinearVelocity(qel::Vector3(0.0f, 0.0f, 0.0f));
        b.hostTime = static_cast<uint32_t>(GetNetworkManager()->GetHostTime() & 0xFFFFu);
        Next(b).Receive(nullptr);
        EXPECT_EQ(body->GetPosition().x > start.x + 400.0f, step.snapped);
        EXPECT_EQ(body->GetLinearVelocity().x > 500.0f, !step.snapped) << "pushed by twice the correction";
    }
    gGT.gameTimeMs = 0;
}

// The body's damping over the extrapolation time scales the sent velocities,
// never below 0.
TEST_F(UberReceiveTest, DampingOverTheExtrapolationClampsAtZero) {
    UberObjectComposite& c = Followed();
    Body* body = BodyOf(c, 1);
    const qel::Vector3 start = body->GetPosition();
    for (int k = 0; k < 3; ++k) remote->anchor[k] = (&start.x)[k];
    body->SetAngularDamping(5.0f);
    body->SetLinearDamping(0.5f);
    BodyStateBlock b = Block(remote->networkId, 1, 0);
    b.hostTime = static_cast<uint32_t>(GetNetworkManager()->GetHostTime() & 0xFFFFu);
    Next(b).Receive(nullptr);
    EXPECT_EQ(body->GetAngularVelocity().x, 0.0f) << "1 - 5 t is below 0";
    // 2.5 x (1 - 0.5 t) ahead, doubled: about 2.5.
    EXPECT_NEAR(body->GetLinearVelocity().y, 2.5f, 0.1f);
}

TEST(UberBodyDecode, OrientationsAndLatencies) {
    const struct {
        int16_t xyz[3];
        qel::Quat q;
    } orientations[] = {
        {{0, 0, 0}, qel::Quat(0, 0, 0, 1)},
        {{0, 0, 16384}, qel::Quat(0, 0, 0.50001526f, 0.86601656f)},
        // Past the unit sphere: w 0, normalised.
        {{32767, 32767, 0}, qel::Quat(0.70710677f, 0.70710677f, 0, 0)},
        {{-32767, 0, 0}, qel::Quat(-1, 0, 0, 0)},
    };
    for (const auto& o : orientations) {
        const qel::Quat q = UBEROBJECT_DecodeOrientation(o.xyz);
        EXPECT_NEAR(q.x, o.q.x, 1e-5f);
        EXPECT_NEAR(q.y, o.q.y, 1e-5f);
        EXPECT_NEAR(q.z, o.q.z, 1e-5f);
        EXPECT_NEAR(q.w, o.q.w, 1e-4f);
    }
    EXPECT_FLOAT_EQ(UBEROBJECT_BodyExtrapolationTime(1100, 1000), 4.0f);
    EXPECT_FLOAT_EQ(UBEROBJECT_BodyExtrapolationTime(1000, 1000), 1.0f);
    // A clock that wrapped: 65,535 more, not 65,536.
    EXPECT_FLOAT_EQ(UBEROBJECT_BodyExtrapolationTime(10, 65535), 10.0f * 0.03f + 1.0f);
}

// A state for an unknown controller (dropped by its stream, silently), for a
// section that is missing, or reaching the host that drives the object,
// moves nothing; the last two say why.
TEST_F(UberReceiveTest, BodyStatesThisMachineMustNotTakeAreDropped) {
    const struct {
        const char* name;
        bool host;
        uint16_t id;
        uint8_t key;
        const char* line;
    } cases[] = {
        {"unknown controller", false, 77, 1, nullptr},
        {"no such section", false, 40, 5, "BodyPacket dropped: no such section"},
        {"on the host", true, 40, 1, "BodyPacket dropped: the object is driven here"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        UberObjectComposite& c = Followed(k.host);
        const qel::Vector3 before = BodyOf(c, 1)->GetPosition();
        const qel::Vector3 spin = BodyOf(c, 1)->GetLinearVelocity();
        scripttest::CapturedLog().clear();
        Next(Block(k.id, k.key, 0)).Receive(nullptr);
        Next(Block(k.id, k.key, 50)).Receive(nullptr);
        EXPECT_EQ(BodyOf(c, 1)->GetPosition().x, before.x);
        EXPECT_EQ(BodyOf(c, 1)->GetLinearVelocity().y, spin.y);
        if (k.line != nullptr) EXPECT_TRUE(Logged(k.line));
        c.owner->netController = nullptr;
        DestroyNetworkManager();
    }
}

// A position in full is the anchor the partner agrees on: the first is
// acknowledged, later ones only move the target; one that is not a number
// is refused.
TEST_F(UberReceiveTest, AnAnchorPositionIsAcknowledgedOnce) {
    Followed();
    GetNetworkManager()->KeepSentLog(true);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float broken[3] = {nan, 0.0f, 0.0f};
    scripttest::CapturedLog().clear();
    BaseAnchorPosPacket(remote->networkId, broken).Receive(nullptr);
    EXPECT_TRUE(Logged("BaseAnchorPosPacket dropped: a position that is not a number"));
    EXPECT_EQ(remote->ackPending, 1);
    const float base[3] = {100.0f, 200.0f, 300.0f};
    for (uint8_t sequence = 1; sequence <= 2; ++sequence) {
        BaseAnchorPosPacket next(remote->networkId, base);
        next.SetHeader(remote->networkId, sequence);
        next.Receive(nullptr);
    }
    EXPECT_EQ(remote->ackPending, 0);
    EXPECT_EQ(remote->anchor[1], 200.0f);
    int acks = 0;
    for (const auto& p : GetNetworkManager()->TakeSentPackets())
        if (const auto* ack = dynamic_cast<const BaseAnchorAckPacket*>(p.get())) {
            ++acks;
            EXPECT_EQ(ack->NetworkId(), remote->networkId);
            EXPECT_EQ(ack->Position(2), 300.0f);
        }
    EXPECT_EQ(acks, 1);
}

// The host's warp moves the named section of a composite into its unit at
// the sent place once that unit is loaded here; a warp without a unit moves
// nothing and one naming a section that is missing waits.
TEST_F(UberReceiveTest, TheHostsWarpMovesTheSectionOnTheClient) {
    const auto Warp = [](uint8_t section, int32_t unit) {
        WarpPacketPayload p;
        p.networkId = 40;
        p.subPart = section;
        p.unitId = unit;
        p.to = qel::Vector3(10, 20, 30);
        p.rotation = qel::Vector3(0, 0, 1);
        return WarpPacket(p);
    };
    NetworkManager::s_tableHooks.sectionCount = [](const Instance* instance) {
        const UberObjectComposite* composite = GetUberObjectComposite(instance);
        return composite != nullptr ? composite->sectionCount : 0;
    };
    NetworkManager::s_tableHooks.sectionInstance = [](const Instance* instance, int32_t index) {
        return UberObjectComposite::GetSectionInstance(GetUberObjectComposite(instance), index);
    };
    StreamUnit* slot = STREAM_GetUnitSlot(0);
    const StreamUnit saved = *slot;
    slot->unitId = 7;
    slot->loadState = kStreamUnitLoaded;
    for (const auto& [section, unit, consumed, moves] :
         {std::tuple{1, 7, true, true}, {1, 0, true, false}, {4, 7, false, false}}) {
        SCOPED_TRACE(std::to_string(section) + "/" + std::to_string(unit));
        UberObjectComposite& c = Followed();
        Instance* s = c.GetSectionInstance(1);
        const qel::Vector3 before = s->position;
        EXPECT_EQ(Warp(static_cast<uint8_t>(section), unit).Receive(nullptr), consumed);
        EXPECT_EQ(s->position.x, moves ? 10.0f : before.x);
        EXPECT_EQ(s->streamUnitID == 7, moves);
        if (moves) {
            EXPECT_EQ(s->rotation.z, 1.0f);
        }
        c.owner->netController = nullptr;
        DestroyNetworkManager();
    }
    *slot = saved;
    NetworkManager::s_tableHooks = NetworkManager::ControllerTableHooks{};
}

// The host tells the partner of a projectile's push through the section's
// own controller (naming it first) or its composite's (with the section's
// index); with neither it says so and sends nothing.
TEST_F(UberReceiveTest, TheHostSendsAProjectilesPushThroughTheSectionsController) {
    Uber uber;
    uber.sections = {WithBody(UberOneState())};
    Instance* owner = Place(uber, kTestUberScript, "test_uber", UberBodyModel());
    UberObjectComposite& c = CompositeOf(owner);
    UpdateAll(c);
    Instance* projectile = Place(Uber{}, 0, "test_dart");
    auto* family = const_cast<ObjectFamilyHeader*>(
        static_cast<const ObjectDefinition*>(projectile->object->objectData)->familyData.Get());
    family->familyId = 7;
    NetworkManagerPC* network = Session(true);
    Instance* section = c.GetSectionInstance(0);
    UberForceRecord push;
    push.impulse = qel::Vector3(0, 50, 0);
    push.source = projectile;
    const auto sentIndexes = [&] {
        std::vector<int32_t> indexes;
        for (const auto& packet : network->TakeSentPackets())
            if (const auto* f = dynamic_cast<const ApplyExternalForcesPacket*>(packet.get()))
                indexes.push_back(f->Section());
        return indexes;
    };
    scripttest::CapturedLog().clear();
    INSTANCE_PostMessage(section, 43, reinterpret_cast<uintptr_t>(&push));
    EXPECT_TRUE(Logged("ApplyExternalForces: No controller"));
    EXPECT_TRUE(sentIndexes().empty());

    owner->localController = local;
    INSTANCE_PostMessage(section, 43, reinterpret_cast<uintptr_t>(&push));
    EXPECT_EQ(sentIndexes(), std::vector<int32_t>{0}) << "the composite's controller, section 0";

    section->localController = local;
    scripttest::CapturedLog().clear();
    INSTANCE_PostMessage(section, 43, reinterpret_cast<uintptr_t>(&push));
    char line[80];
    std::snprintf(line, sizeof line, "ApplyExternalForces: failed controller 0x%X owner 0x%X", 41u,
                  static_cast<unsigned>(section->introUniqueID));
    EXPECT_TRUE(Logged(line));
    EXPECT_EQ(sentIndexes(), std::vector<int32_t>{0xFF}) << "its own controller";
    section->localController = nullptr;
    owner->localController = nullptr;
    family->familyId = 79;
}

}  // namespace
