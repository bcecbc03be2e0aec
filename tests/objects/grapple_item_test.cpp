// The grapple gear item: born to a player it gets its device record and an
// empty rope, answers the rope's queries from them, keeps the gear item's
// own use answer while the device is not ready, and frees the rope's bodies
// when it goes.
#include "objects/grapple_item.h"

#include <gtest/gtest.h>

#include "game/player/grapple_rope.h"
#include "game/player/player_manager.h"
#include "instance/instance.h"
#include "instance/instance_message.h"
#include "objects/gear_item.h"
#include "physics/body.h"
#include "physics/multibody_system.h"
#include "physical_birth_fixture.h"
#include "support/test_players.h"

namespace {

using qel::Vector3;

constexpr int32_t kGrappleKind = 3;

class GrappleItemTest : public PhysicalBirthTest {
protected:
    void SetUp() override {
        PhysicalBirthTest::SetUp();
        test_players::SetPlayers(1);
        self = Holder();
        test_players::Place(0, self);
    }
    void TearDown() override {
        g_grappleUseBlocked = 0;
        test_players::Place(0, nullptr);
        PlayerManager::Destroy();
        PhysicalBirthTest::TearDown();
    }
    Instance* Holder() {
        datagen::ObjectDefinitionSpec spec;
        spec.flags = kObjectClassPhysical;
        spec.family = 44;
        spec.modelRecords = {datagen::ObjectModelSpec{}};
        spec.modelSlots = {0};
        ObjectTrackerEntry& entry = Track(spec, "holder", 9);
        return INSTANCE_BirthObject(0, Vector3(50, 0, 0, 0), Vector3(), nullptr, &entry, 0, true, 0, 0);
    }
    static datagen::ObjectDefinitionSpec GrappleSpec() {
        datagen::ObjectDefinitionSpec spec = datagen::DemoGearDefinition();
        spec.gear->record.kind = kGrappleKind;
        return spec;
    }
    // A grapple born to the player.
    Instance* HeldGrapple() { return INSTANCE_BirthChildObject(self, &Track(GrappleSpec(), "grapple", 3501), 0, true, 0, 0); }
    static GrappleDevice* Device(Instance* grapple) {
        GearData* data = GEAR_Get(grapple);
        return data != nullptr ? data->grappleAssist : nullptr;
    }

    Instance* self = nullptr;
};

TEST_F(GrappleItemTest, AGrappleBornToAPlayerAnswersForItsRopeAndWhatItHolds) {
    Instance* grapple = HeldGrapple();
    ASSERT_NE(grapple, nullptr);
    GrappleDevice* device = Device(grapple);
    ASSERT_NE(device, nullptr);
    GrappleRope* rope = device->rope;
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(rope->item.Get(), grapple);
    EXPECT_EQ(rope->user, self);
    EXPECT_EQ(rope->wrapNodes, nullptr);

    EXPECT_EQ(INSTANCE_Query(grapple, 383), reinterpret_cast<uintptr_t>(rope));
    EXPECT_EQ(INSTANCE_Query(grapple, 381), 1u);
    EXPECT_EQ(INSTANCE_Query(grapple, 389), 0u) << "the hook holds nothing yet";
    EXPECT_EQ(INSTANCE_Query(grapple, 384), 0u);

    // The hook is out and holds an instance above the player.
    Instance* hook = Holder();
    Instance* held = Holder();
    held->position = Vector3(0, 0, 400);
    rope->hook.Set(hook);
    rope->anchor.Set(held);
    rope->flags = kGrappleRopeFlagOut;
    EXPECT_EQ(INSTANCE_Query(grapple, 384), reinterpret_cast<uintptr_t>(hook));
    EXPECT_EQ(INSTANCE_Query(grapple, 389), reinterpret_cast<uintptr_t>(held));
    EXPECT_EQ(INSTANCE_Query(grapple, 315), 1u);
    EXPECT_EQ(INSTANCE_Query(grapple, 385), 1u);
    EXPECT_EQ(INSTANCE_Query(grapple, 390), 0u);
    rope->flags |= kGrappleRopeFlagLetGo;
    EXPECT_EQ(INSTANCE_Query(grapple, 390), 1u);

    // 386: the rope's body (the anchor body, else the user body) above the owner.
    EXPECT_EQ(INSTANCE_Query(grapple, 386), 0u) << "no body";
    Body user;
    user.Init(nullptr);
    rope->userBody = &user;
    struct Case {
        float z;
        uintptr_t above;
    } cases[] = {{self->position.z + 10.0f, 1u}, {self->position.z, 0u}, {self->position.z - 5.0f, 0u}};
    for (const Case& c : cases) {
        user.SetPosition(Vector3(0, 0, c.z));
        EXPECT_EQ(INSTANCE_Query(grapple, 386), c.above) << c.z;
    }
    rope->anchor.Set(nullptr);
    EXPECT_EQ(INSTANCE_Query(grapple, 386), 0u) << "holding nothing";
    rope->userBody = nullptr;

    // Queries of no rope go to the gear item's own answers.
    EXPECT_EQ(INSTANCE_Query(grapple, 51), GEAR_BaseQuery(grapple, 51));
}

TEST_F(GrappleItemTest, UseNeedsAReadyDeviceAndTheHookIn) {
    Instance* grapple = HeldGrapple();
    GrappleDevice* device = Device(grapple);
    ASSERT_NE(device, nullptr);
    GrappleRope& rope = *device->rope;
    const uintptr_t gearAnswer = GEAR_BaseQuery(grapple, 314);
    ASSERT_EQ(gearAnswer, 1u) << "the demo gear has uses left";
    struct Case {
        const char* what;
        uint32_t deviceFlags, pending, ropeFlags;
        uint8_t blocked;
        uintptr_t usable;
    } cases[] = {
        {"not ready: the gear item's answer", 0, 0, kGrappleRopeFlagOut, 0, gearAnswer},
        {"ready, hook in", kGrappleDeviceReady, 0, 0, 0, 1},
        {"ready, hook out", kGrappleDeviceReady, 0, kGrappleRopeFlagOut, 0, 0},
        {"let go without property 210", kGrappleDeviceReady, 0, kGrappleRopeFlagOut | kGrappleRopeFlagLetGo, 0, 0},
        {"busy", kGrappleDeviceReady | 0x40, 0, kGrappleRopeFlagOut, 0, gearAnswer},
        {"busy (second bit)", kGrappleDeviceReady | 0x80, 0, kGrappleRopeFlagOut, 0, gearAnswer},
        {"pending", kGrappleDeviceReady, 7, kGrappleRopeFlagOut, 0, gearAnswer},
        {"blocked", kGrappleDeviceReady, 0, kGrappleRopeFlagOut, 1, gearAnswer},
    };
    for (const Case& c : cases) {
        device->flags = c.deviceFlags;
        device->pending = c.pending;
        rope.flags = c.ropeFlags;
        g_grappleUseBlocked = c.blocked;
        EXPECT_EQ(INSTANCE_Query(grapple, 314), c.usable) << c.what;
    }
}

TEST_F(GrappleItemTest, ALooseGrappleHasNoRopeAndOtherGearNoDevice) {
    Instance* loose = BirthObject(GrappleSpec(), Vector3(0, 0, 10, 0), "grapple", 3501);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(Device(loose), nullptr);
    for (int32_t q : {383, 384, 385, 386, 389, 390}) EXPECT_EQ(INSTANCE_Query(loose, q), 0u) << q;
    EXPECT_EQ(INSTANCE_Query(loose, 381), 1u);
    EXPECT_EQ(INSTANCE_Query(loose, 314), GEAR_BaseQuery(loose, 314));

    datagen::ObjectDefinitionSpec other = datagen::DemoGearDefinition();
    Instance* gear = INSTANCE_BirthChildObject(self, &Track(other, "gear", 3500), 0, true, 0, 0);
    ASSERT_NE(gear, nullptr);
    EXPECT_EQ(Device(gear), nullptr) << "only the grapple kind carries a device";
    EXPECT_EQ(INSTANCE_Query(gear, 383), 0u);
}

TEST_F(GrappleItemTest, TheRopesBodiesGoWithTheGrapple) {
    Instance* grapple = HeldGrapple();
    GrappleDevice* device = Device(grapple);
    ASSERT_NE(device, nullptr);
    MultibodySystemImpl& world = GetMultibodySystem();
    GrappleRope& rope = *device->rope;
    rope.userBody = world.CreateBody();
    rope.anchorBody = world.CreateBody();
    rope.anchorGeometry = world.CreateGeometry();
    ASSERT_NE(rope.userBody, nullptr);
    ASSERT_NE(rope.anchorGeometry, nullptr);
    rope.anchorGeometry->InitSphere(4.74075f, Vector3());
    rope.anchorBody->AddGeometry(rope.anchorGeometry);
    const Body* user = rope.userBody;
    const Body* anchor = rope.anchorBody;
    const int32_t geometries = world.GetGeometryCount();
    INSTANCE_Destroy(grapple, false);
    EXPECT_FALSE(world.IsLiveBody(user));
    EXPECT_FALSE(world.IsLiveBody(anchor));
    EXPECT_EQ(world.GetGeometryCount(), geometries - 1);
}

// The grapple item's aim-target word is the first word of its gear record.
TEST_F(GrappleItemTest, TheAimTargetWordIsTheGearRecordsFirstWord) {
    Instance* grapple = HeldGrapple();
    GearData* data = GEAR_Get(grapple);
    ASSERT_NE(data, nullptr);
    data->flags |= 0x4;
    EXPECT_EQ(GrappleItem_AimTargetWord(grapple) & 0x4u, 0x4u);
    data->flags &= ~0x4u;
    EXPECT_EQ(GrappleItem_AimTargetWord(grapple) & 0x4u, 0u);
    EXPECT_EQ(GrappleItem_AimTargetWord(self), 0u) << "not a gear item";
    EXPECT_EQ(GrappleItem_AimTargetWord(nullptr), 0u);
}

}  // namespace
