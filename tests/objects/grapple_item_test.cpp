// The grapple gear item: born to a player it gets its device record and an
// empty rope, answers the rope's queries from them, keeps the gear item's
// own use answer while the device is not ready, and frees the rope's bodies
// when it goes.
#include "objects/small/grapple_item.h"

#include <gtest/gtest.h>

#include <limits>

#include <memory>
#include <utility>
#include <vector>

#include "ai/enemy_grapple.h"
#include "anim/anim_component.h"
#include "game/gear/grapple_gear.h"
#include "game/gear/grapple_rope.h"
#include "game/player/inventory.h"
#include "game/player/player_object_check.h"
#include "game/player/player_manager.h"
#include "game/player/player_point_lists.h"
#include "game/statecontrol/sc_grapple_animation.h"
#include "game/statecontrol/sc_grapple_probes.h"
#include "game/player/player_query.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "net/grapple_packets.h"
#include "net/network_manager.h"
#include "objects/small/gear_item.h"
#include "objects/family/launched_object.h"
#include "objects/family/object_family.h"
#include "objects/family/object_state.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/physics_world.h"
#include "instance/markup/markup_item.h"
#include "instance/markup/markup_manager.h"
#include "physical_birth_fixture.h"
#include "support/test_players.h"
#include "ui/hud_elements.h"
#include "support/net_controllers.h"

namespace {

using qel::Vector3;

// GrappleSpec writes this value into the gear record of the demo definition. The tests get a
// device record only from gear of this kind that was born to a player, so a grapple spec made
// without it would leave Device null.
constexpr int32_t kGrappleKind = 3;

// Sets up the state the tests here share: one player in slot 0, kept in self, to which grapples
// are born as child objects. The derived fixtures call this SetUp first and this TearDown last, so
// the player exists for as long as their own state does.
class GrappleItemTest : public PhysicalBirthTest {
protected:
    void SetUp() override {
        // The base goes first because Holder below relies on its Track and births an object.
        PhysicalBirthTest::SetUp();
        test_players::SetPlayers(1);
        self = Holder();
        test_players::Place(0, self);
    }
    void TearDown() override {
        // The use test leaves this global at 1 after its last row, so it is cleared here to keep
        // the block from reaching the next test.
        g_grappleUseBlocked = 0;
        // Undone in the reverse order of SetUp: the slot lets go of the instance, then the manager
        // goes, and only then the base that birthed the instance is torn down.
        test_players::Place(0, nullptr);
        PlayerManager::Destroy();
        PhysicalBirthTest::TearDown();
    }
    // Births a plain physical object that stands in for whatever a test needs: the player, a hook,
    // a crate or something held. Each call gives a new instance at the same place, (50, 0, 0), so
    // a test that depends on height or distance must set the position itself.
    Instance* Holder() {
        datagen::ObjectDefinitionSpec spec;
        spec.flags = kObjectClassPhysical;
        spec.family = 44;
        spec.modelRecords = {datagen::ObjectModelSpec{}};
        spec.modelSlots = {0};
        ObjectTrackerEntry& entry = Track(spec, "holder", 9);
        return INSTANCE_BirthObject(0, Vector3(50, 0, 0, 0), Vector3(), nullptr, &entry, 0, true, 0, 0);
    }
    // Returned by value so that a test can add a launch record or aim pose models to its own copy
    // before handing it to Track.
    static datagen::ObjectDefinitionSpec GrappleSpec() {
        datagen::ObjectDefinitionSpec spec = datagen::DemoGearDefinition();
        spec.gear->record.kind = kGrappleKind;
        return spec;
    }
    // A grapple born to the player.
    Instance* HeldGrapple() { return INSTANCE_BirthChildObject(self, &Track(GrappleSpec(), "grapple", 3501), 0, true, 0, 0); }
    // Null has two meanings here: the instance has no gear data, or its gear data has no device.
    // The callers treat both the same, which also covers loose grapples and other gear.
    static GrappleDevice* Device(Instance* grapple) {
        GearData* data = GEAR_Get(grapple);
        return data != nullptr ? data->grappleAssist : nullptr;
    }

    Instance* self = nullptr;
};

// The test writes the rope's hook, anchor and flags directly instead of firing, so each query
// answer can be tied to the one field that was just changed.
TEST_F(GrappleItemTest, AGrappleBornToAPlayerAnswersForItsRopeAndWhatItHolds) {
    Instance* grapple = HeldGrapple();
    ASSERT_NE(grapple, nullptr);
    GrappleDevice* device = Device(grapple);
    ASSERT_NE(device, nullptr);
    GrappleRope* rope = device->rope;
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(rope->m_item.Get(), grapple);
    EXPECT_EQ(rope->user, self);
    EXPECT_EQ(rope->m_wrapNodes, nullptr);

    // Query 383 answers with an address, so the pointer is cast to the query's integer type for
    // the comparison. The hook and the held instance below are compared in the same way.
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
    // The flag is added to the one already set, so the hook still counts as out and the change of
    // query 390 from 0 to 1 comes from the let-go flag alone.
    rope->flags |= kGrappleRopeFlagLetGo;
    EXPECT_EQ(INSTANCE_Query(grapple, 390), 1u);

    // 386: the rope's body (the anchor body, else the user body) above the owner.
    EXPECT_EQ(INSTANCE_Query(grapple, 386), 0u) << "no body";
    Body user;
    // This body lives on the test's stack and was not made by the multibody system. The rope frees
    // its bodies when the grapple goes, so the pointer must be taken out of the rope again before
    // the test ends.
    user.Init(nullptr);
    rope->m_userBody = &user;
    // The comparison with the owner's height is strict. The player stands at z 0, so a body at 10
    // answers 1, while one at 0 and one at -5 both answer 0.
    struct Case {
        float z;
        uintptr_t above;
    } cases[] = {{self->position.z + 10.0f, 1u}, {self->position.z, 0u}, {self->position.z - 5.0f, 0u}};
    for (const Case& c : cases) {
        user.SetPosition(Vector3(0, 0, c.z));
        EXPECT_EQ(INSTANCE_Query(grapple, 386), c.above) << c.z;
    }
    // The user body is still set at this point, so the 0 that follows comes from the missing
    // anchor and not from a missing body.
    rope->anchor.Set(nullptr);
    EXPECT_EQ(INSTANCE_Query(grapple, 386), 0u) << "holding nothing";
    rope->m_userBody = nullptr;

    // Queries of no rope go to the gear item's own answers.
    EXPECT_EQ(INSTANCE_Query(grapple, 51), GEAR_BaseQuery(grapple, 51));
}

// The hook's hit (message 259, as its owner forwards it) gives the rope its
// hold: the anchor stands off what was caught, the root becomes the target;
// the same hit again changes nothing.
TEST_F(GrappleItemTest, TheHooksHitGivesTheRopeItsHold) {
    auto markup = std::make_unique<VQMarkupManager>();
    // The manager has to be installed before the grapple is born, because the birth takes the
    // rope's markup item from it. It gets only a raw pointer; the unique_ptr keeps ownership until
    // the test ends.
    SetMarkupManager(markup.get());
    Instance* grapple =
        INSTANCE_BirthChildObject(self, &Track(datagen::DemoGrappleDefinition(), "demo_grapple", 3506), 0, true, 0, 0);
    ASSERT_NE(grapple, nullptr);
    GrappleDevice* device = Device(grapple);
    // The null case of the device is folded into the rope pointer, so the single assertion below
    // covers both.
    GrappleRope* rope = device != nullptr ? device->rope : nullptr;
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(rope->nodeCount, datagen::kDemoGrappleRopeNodes) << "the pool from the rope tuning";
    ASSERT_NE(rope->m_markupItem, nullptr) << "the item's birth gives the rope the markup players hang on";
    EXPECT_NE(rope->m_markupItem->flags & 0x80000000u, 0u) << "disabled until the rope holds";
    Instance* hook = Holder();
    Instance* held = Holder();
    held->position = Vector3(0, 0, 400);
    rope->hook.Set(hook);
    // Nothing is fired here. The state is set by hand to that of a hook in flight, the one from
    // which the hit is expected to lead to the attached state.
    device->state = kGrappleTravelling;
    // The catch is at z 400 with a normal pointing straight down. The anchor stands 4.74075 off
    // along that normal, so it is expected at 400 - 4.74075 = 395.25925.
    GrappleHitEvent hit{hook, held, qel::Vector4(0, 0, 400, 0), 0, qel::Vector4(0, 0, -1, 0)};
    // The event is on the stack and travels as an address. The results are read right after the
    // post, so the test relies on the message being handled within this call.
    INSTANCE_PostMessage(grapple, kGrappleHitMessage, reinterpret_cast<uintptr_t>(&hit));
    EXPECT_EQ(rope->anchor.Get(), held);
    EXPECT_EQ(rope->target.Get(), held);
    EXPECT_EQ(device->state, kGrappleAttached);
    EXPECT_EQ(rope->m_markupItem->flags & 0x80000000u, 0u) << "a non-player held: players may hang on it";
    ASSERT_NE(rope->anchorBody, nullptr);
    EXPECT_NEAR(rope->anchorBody->GetPosition().z, 400.0f - 4.74075f, 1e-3f) << "off the ceiling, along its normal";
    EXPECT_EQ(INSTANCE_Query(grapple, 389), reinterpret_cast<uintptr_t>(held));
    // Kept to compare after the second hit: the same address shows that the rope held on to its
    // anchor body and did not make another.
    Body* anchor = rope->anchorBody;
    INSTANCE_PostMessage(grapple, kGrappleHitMessage, reinterpret_cast<uintptr_t>(&hit));
    EXPECT_EQ(rope->anchorBody, anchor);
    EXPECT_EQ(device->state, kGrappleAttached);

    // The rope's frame runs with the physics step, before the world moves:
    // its polyline then runs down from where the anchor stood.
    const float anchorZ = rope->anchorBody->GetPosition().z;
    // Shows that the first point does not already have the anchor's height, so the equality after
    // the step can only come from the rope update.
    EXPECT_NE(rope->points[0][2], anchorZ);
    PHYSICS_SetStepCallback(&GRAPPLE_UpdateRopes);
    UpdatePhysicsWorld(1.0f);
    // The callback is global, so it is taken out before the grapple is destroyed and cannot run in
    // the steps of later tests.
    PHYSICS_SetStepCallback(nullptr);
    EXPECT_FLOAT_EQ(rope->points[0][2], anchorZ);
    INSTANCE_Destroy(grapple, false);   // the rope gives its item back while the manager is there
    SetMarkupManager(nullptr);
}

TEST_F(GrappleItemTest, UseNeedsAReadyDeviceAndTheHookIn) {
    Instance* grapple = HeldGrapple();
    GrappleDevice* device = Device(grapple);
    ASSERT_NE(device, nullptr);
    GrappleRope& rope = *device->rope;
    // The gear answer is 1, while a ready device with its hook out answers 0. That is why the rows
    // that expect the gear item's answer all have the hook out: a 1 there shows that the gear item
    // answered and not the rope.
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
    // Each row writes all four inputs, so none of them carries over from the row before.
    for (const Case& c : cases) {
        device->flags = c.deviceFlags;
        device->pending = c.pending;
        rope.flags = c.ropeFlags;
        g_grappleUseBlocked = c.blocked;
        EXPECT_EQ(INSTANCE_Query(grapple, 314), c.usable) << c.what;
    }
}

TEST_F(GrappleItemTest, ALooseGrappleHasNoRopeAndOtherGearNoDevice) {
    // Born without a parent, so there is no player to carry it. It has the same definition as a
    // held grapple, which leaves the missing owner as the reason for the missing device.
    Instance* loose = BirthObject(GrappleSpec(), Vector3(0, 0, 10, 0), "grapple", 3501);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(Device(loose), nullptr);
    for (int32_t q : {383, 384, 385, 386, 389, 390}) EXPECT_EQ(INSTANCE_Query(loose, q), 0u) << q;
    // Query 381 does not depend on a rope: it answers 1 here just as it does for a held grapple.
    EXPECT_EQ(INSTANCE_Query(loose, 381), 1u);
    EXPECT_EQ(INSTANCE_Query(loose, 314), GEAR_BaseQuery(loose, 314));

    // This is the demo definition with its kind left as it comes. The gear is born to the same
    // player in the same way as HeldGrapple, so the kind is what decides that it gets no device.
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
    // The bodies and the geometry come from the multibody system and are handed to the rope, which
    // from then on has to free them. The test itself never destroys them.
    rope.m_userBody = world.CreateBody();
    rope.anchorBody = world.CreateBody();
    rope.anchorGeometry = world.CreateGeometry();
    ASSERT_NE(rope.m_userBody, nullptr);
    ASSERT_NE(rope.anchorGeometry, nullptr);
    rope.anchorGeometry->InitSphere(4.74075f, Vector3());
    // The sphere is attached to the anchor body and also named by the rope. The geometry count
    // must drop by exactly one, so the two references may not lead to two frees.
    rope.anchorBody->AddGeometry(rope.anchorGeometry);
    // The addresses are copied out first because the rope goes with the grapple. Afterwards the
    // test uses them only as keys to ask whether a body is live and does not read through them.
    const Body* user = rope.m_userBody;
    const Body* anchor = rope.anchorBody;
    const int32_t geometries = world.GetGeometryCount();
    INSTANCE_Destroy(grapple, false);
    EXPECT_FALSE(world.IsLiveBody(user));
    EXPECT_FALSE(world.IsLiveBody(anchor));
    EXPECT_EQ(world.GetGeometryCount(), geometries - 1);
    GRAPPLE_UpdateRopes();   // the rope that went is no longer updated
}

// The grapple item's aim-target word is the first word of its gear record.
TEST_F(GrappleItemTest, TheAimTargetWordIsTheGearRecordsFirstWord) {
    Instance* grapple = HeldGrapple();
    GearData* data = GEAR_Get(grapple);
    ASSERT_NE(data, nullptr);
    // The bit is both set and cleared, so the word is shown to follow the record and not to be a
    // fixed value. An instance without gear data and a null instance both give 0.
    data->flags |= 0x4;
    EXPECT_EQ(GrappleItem_AimTargetWord(grapple) & 0x4u, 0x4u);
    data->flags &= ~0x4u;
    EXPECT_EQ(GrappleItem_AimTargetWord(grapple) & 0x4u, 0u);
    EXPECT_EQ(GrappleItem_AimTargetWord(self), 0u) << "not a gear item";
    EXPECT_EQ(GrappleItem_AimTargetWord(nullptr), 0u);
}


// ---- The gear's frame ----

std::vector<std::pair<int32_t, uintptr_t>> s_heard;
// A message handler that records each message with its data in order of arrival. It does not note
// which instance heard it, so a test should have one listener at a time. Nothing is dropped here:
// tests that count per case clear s_heard themselves.
uintptr_t Hear(Instance*, int32_t message, uintptr_t data) {
    s_heard.emplace_back(message, data);
    return 0;
}
// Counts a message whatever its data. With Heard it can show that one value arrived and no other
// did: both giving 1 leaves no room for a second message with different data.
int32_t HeardAny(int32_t message) {
    int32_t n = 0;
    for (const auto& m : s_heard) n += m.first == message ? 1 : 0;
    return n;
}
int32_t Heard(int32_t message, uintptr_t data) {
    int32_t n = 0;
    for (const auto& m : s_heard) n += m.first == message && m.second == data ? 1 : 0;
    return n;
}

// For tests that run the gear's frame by hand: each call of GrappleGear::Update is one frame. It
// adds ear, a listener that can take the owner's place, so the messages to the owner can be
// counted without the player acting on them.
class GrappleGearTest : public GrappleItemTest {
protected:
    void SetUp() override {
        GrappleItemTest::SetUp();
        s_heard.clear();
        ear.messageHandler = &Hear;
        ear.serial = 0x5EA;   // live, so the gear's owner handle holds it
    }
    void TearDown() override {
        // LaunchingGrapple installs a lookup that hands out an object entry tracked by the running
        // test. It is removed here so that a later test cannot be given that entry.
        INSTANCE_SetObjectLookup(nullptr);
        DestroyNetworkManager();
        GrappleItemTest::TearDown();
    }
    // A grapple whose owner is a plain listening instance (no player).
    Instance* ListenedGrapple(GrappleDevice*& device) {
        // The order matters: the grapple has to be born to the player to get its device and rope,
        // and only then is the owner handle moved to ear. The device may come back null, so
        // callers check it before use.
        Instance* grapple = HeldGrapple();
        device = Device(grapple);
        GEAR_Get(grapple)->owner.Set(&ear);
        return grapple;
    }
    // A grapple whose launch record fires projectile 903.
    Instance* LaunchingGrapple() {
        // The lookup is a lambda without captures, and a static local is something such a lambda
        // can still reach. It is assigned again on each call, so it names the entry tracked by the
        // current test.
        static ObjectTrackerEntry* s_hook = nullptr;
        datagen::ObjectDefinitionSpec hookSpec;
        hookSpec.flags = kObjectClassPhysical;
        hookSpec.family = 7;   // a projectile
        hookSpec.modelRecords = {datagen::ObjectModelSpec{}};
        hookSpec.modelSlots = {0};
        s_hook = &Track(hookSpec, "hook", 903, 903);
        // Answers for the projectile's id alone and gives null for any other id.
        INSTANCE_SetObjectLookup([](int32_t id) -> ObjectTrackerEntry* { return id == 903 ? s_hook : nullptr; });
        datagen::ObjectDefinitionSpec spec = GrappleSpec();
        GearLaunchRecord launch{};
        launch.kind = kGearLaunchKindProjectile;
        launch.projectileId = 903;
        launch.speed = 40.0f;
        spec.gear->launch = launch;
        return INSTANCE_BirthChildObject(self, &Track(spec, "grapple", 3502), 0, true, 0, 0);
    }
    // A member and not a local, so it is still there when TearDown runs and a grapple may still
    // name it as its owner.
    Instance ear;
};

// A requested shot with a launch record fires the hook and the grapple
// travels; a request that cannot fire, or none, ends the grapple.
TEST_F(GrappleGearTest, TheFiringStateShootsTheHookOrEndsTheGrapple) {
    // The two failing rows each take away one condition: the second has the request but no launch
    // record, the third has the record but no request. A shot needs both.
    struct Case {
        const char* what;
        bool launchRecord;
        uint32_t flags;
        bool fired;
        uint32_t state;
    } cases[] = {
        {"requested with a launch record", true, kGrappleArmed | kGrappleFireRequested, true, kGrappleTravelling},
        {"requested without a launch record", false, kGrappleArmed | kGrappleFireRequested, false, kGrappleRetracting},
        {"not requested", true, kGrappleArmed, false, kGrappleRetracting},
    };
    for (const Case& c : cases) {
        // A new grapple for each row, killed at its end, so a hook or flag left by one row cannot
        // decide the next.
        Instance* grapple = c.launchRecord ? LaunchingGrapple() : HeldGrapple();
        ASSERT_NE(grapple, nullptr) << c.what;
        GrappleDevice* device = Device(grapple);
        ASSERT_NE(device, nullptr) << c.what;
        device->state = kGrappleFiring;
        device->flags = c.flags;
        GrappleGear::Update(grapple);
        Instance* hook = device->target.hook.Get();
        EXPECT_EQ(hook != nullptr, c.fired) << c.what;
        EXPECT_EQ(device->state, c.state) << c.what;
        if (hook != nullptr) {
            // Three places must name the same hook after a shot: the device's target, the gear
            // data and the rope.
            EXPECT_EQ(GEAR_Get(grapple)->launched.Get(), hook) << c.what;
            EXPECT_EQ(device->rope->hook.Get(), hook) << c.what << ": the rope's hook query sees it";
            EXPECT_EQ(device->target.flags & kGrappleTargetShot, kGrappleTargetShot) << c.what;
            // The request is used up by the frame that acts on it, so it does not stay behind to
            // ask for another shot.
            EXPECT_EQ(device->flags & kGrappleFireRequested, 0u) << c.what;
        }
        INSTANCE_Kill(grapple);
    }
}

// The travelling hook is fixed to the body it hit once, however many frames
// the state lasts; a hit player gets no joint; the release frees the joint.
TEST_F(GrappleGearTest, TheArrivingHookHoldsByOneJointUntilReleased) {
    MultibodySystemImpl& world = GetMultibodySystem();
    MassProperties m;
    m.InitSphere(1.0f, 1.0f);
    for (bool onPlayer : {false, true}) {
        GrappleDevice* device = nullptr;
        Instance* grapple = ListenedGrapple(device);
        ASSERT_NE(device, nullptr);
        Instance* hook = Holder();
        Instance* crate = onPlayer ? self : Holder();
        // The instances' own bodies are put aside and exchanged for bodies the test makes. They
        // are put back before the test's bodies are destroyed, so no instance is left pointing at
        // a freed body.
        void* const hookWas = hook->rigidBody;
        void* const crateWas = crate->rigidBody;
        Body* hookBody = world.CreateBody();
        hookBody->SetMassProperties(m);
        Body* crateBody = world.CreateBody();
        crateBody->SetMassProperties(m);
        hook->rigidBody = hookBody;
        // In the player pass the second body is made but not used, which lets both passes share
        // one cleanup. The player keeps its own body.
        if (!onPlayer) crate->rigidBody = crateBody;
        device->state = kGrappleTravelling;
        device->flags = kGrappleArmed;
        device->target.hook.Set(hook);
        // The hit is written straight into the device, as if the hook had just struck. The next
        // Update is the frame in which the hook arrives.
        device->hit.Set(crate);
        device->hitPoint = Vector3(3, 4, 5);
        GrappleGear::Update(grapple);
        Joint* joint = device->hook.joint;
        EXPECT_EQ(joint != nullptr, !onPlayer) << onPlayer;
        EXPECT_EQ((device->hook.flags & kGrappleHookOnPlayer) != 0, onPlayer);
        // In the player pass both joint pointers are null, so there the joint comparison says
        // nothing and the count of hit messages is what shows that the hook arrived only once.
        GrappleGear::Update(grapple);
        EXPECT_EQ(device->hook.joint, joint) << "one joint however long the hook travels";
        EXPECT_EQ(HeardAny(kGrappleHitMessage), 1) << "the owner hears of the hit once";

        // The release comes before the bodies are destroyed because it frees the joint that ties
        // them together.
        ENEMY_ReleaseGrapple(grapple);
        EXPECT_EQ(device->hook.joint, nullptr) << "the release frees the hook's joint";
        EXPECT_EQ(device->flags & kGrappleDeviceDetached, kGrappleDeviceDetached);
        EXPECT_EQ(device->state, kGrappleRetracting);
        EXPECT_NE(device->rope->flags & kGrappleRopeFlagLetGo, 0u);
        EXPECT_EQ(Heard(kGrappleEndedMessage, 0), 1) << "the owner hears the grapple end";
        EXPECT_EQ(device->hit.Get(), nullptr);
        hook->rigidBody = hookWas;
        crate->rigidBody = crateWas;
        world.DestroyBody(hookBody);
        world.DestroyBody(crateBody);
        INSTANCE_Kill(grapple);
        // The counts above expect exactly one message in each pass, so the record has to start
        // empty again.
        s_heard.clear();
    }
}

// The states without a shot: retract to release to idle, what the hook holds
// falling or bodiless, the unused states, and the owner's notices.
TEST_F(GrappleGearTest, TheStatesStepAndTellTheOwner) {
    MultibodySystemImpl& world = GetMultibodySystem();
    struct Case {
        const char* what;
        uint32_t state, flags;
        int heldBody;   // -1 none held, 0 held without a body, 1 held with a falling body, 2 a still one
        uint32_t nextState;
        uintptr_t notice;   // 0: none of 5, 6 or 14
    } cases[] = {
        {"retracting waits", kGrappleRetracting, kGrappleArmed, -1, kGrappleRetracting, 0},
        {"retract done", kGrappleRetracting, kGrappleArmed | kGrappleRetractDone, -1, kGrappleReleasing, 0},
        {"releasing", kGrappleReleasing, kGrappleArmed | 0x4 | kGrappleHandOff | kGrappleRetractDone, -1, kGrappleIdle, 0},
        {"state 4 ends it", 4, kGrappleArmed, -1, kGrappleRetracting, 0},
        {"held falls", kGrappleAttached, kGrappleArmed, 1, kGrappleAttached, kGrappleNoticeFalling},
        {"held still", kGrappleAttached, kGrappleArmed, 2, kGrappleAttached, 0},
        {"held without a body", kGrappleAttached, kGrappleArmed, 0, kGrappleRetracting, 0},
        {"not armed", kGrappleAttached, 0, -1, kGrappleAttached, kGrappleNoticeDisarmed},
        {"armed and below", kGrappleTravelling, kGrappleArmed | kGrappleBelowPoint, -1, kGrappleTravelling,
         kGrappleNoticeBelow},
    };
    for (const Case& c : cases) {
        GrappleDevice* device = nullptr;
        Instance* grapple = ListenedGrapple(device);
        ASSERT_NE(device, nullptr) << c.what;
        Instance* held = c.heldBody >= 0 ? Holder() : nullptr;
        Body* body = nullptr;
        void* const heldWas = held != nullptr ? held->rigidBody : nullptr;
        // A newly born instance may bring its own body. It is removed first, so the row without a
        // body really has none and the other rows see only the body made below.
        if (held != nullptr) held->rigidBody = nullptr;
        if (c.heldBody > 0) {
            body = world.CreateBody();
            // A downward speed of 40 has to count as falling and one of 10 must not, so the limit
            // lies somewhere between the two. The rows do not pin it more closely.
            body->SetLinearVelocity(Vector3(0, 0, c.heldBody == 1 ? -40.0f : -10.0f));
            held->rigidBody = body;
        }
        device->hit.Set(held);
        device->state = c.state;
        device->flags = c.flags;
        // Any value other than -1 would do: the releasing row expects -1 afterwards and can only
        // show the reset if the key held something else before.
        device->target.markerKey = 4;
        // Cleared after the setup, so only messages sent by the one frame below are counted.
        s_heard.clear();
        GrappleGear::Update(grapple);
        EXPECT_EQ(device->state, c.nextState) << c.what;
        // All three notices are checked in each row. For the falling row that means the falling
        // notice once and the other two not at all; a row with notice 0 matches none of them, so
        // all three counts must be 0.
        for (uintptr_t v : {kGrappleNoticeFalling, kGrappleNoticeDisarmed, kGrappleNoticeBelow})
            EXPECT_EQ(Heard(kGrappleNoticeMessage, v), v == c.notice ? 1 : 0) << c.what << " notice " << v;
        if (c.state == kGrappleReleasing) {
            // The row starts with several flags set, among them 0x4, the hand-off and the finished
            // retract. None of the bits in the mask may survive the release.
            EXPECT_EQ(device->flags & kGrappleClearedOnRelease, 0u) << c.what;
            EXPECT_EQ(device->target.markerKey, -1) << c.what << ": the target slot goes back";
        }
        if (held != nullptr) held->rigidBody = heldWas;
        if (body != nullptr) world.DestroyBody(body);
        INSTANCE_Kill(grapple);
    }
}

// The arriving hook holds on in its attached state, its body disabled,
// whether what it hit has a body (held by a joint) or not (it arrives once
// all the same); the recall sends it back to its launched state with its
// body enabled.
TEST_F(GrappleGearTest, TheHookHoldsInItsAttachedStateUntilRecalled) {
    MultibodySystemImpl& world = GetMultibodySystem();
    MassProperties m;
    m.InitSphere(1.0f, 1.0f);
    for (bool bodied : {true, false}) {
        GrappleDevice* device = nullptr;
        Instance* grapple = ListenedGrapple(device);
        ASSERT_NE(device, nullptr);
        // A hook in flight: a launched record in its launched state.
        Instance* hook = Holder();
        // The record lives on the stack for one pass. The hook's own family data and marks are
        // saved beside it and put back at the end of the pass, since the hook outlives the record.
        LaunchedObject record;
        void* const hookData = hook->familyData;
        const uint8_t hookMarks = hook->familyMarks;
        hook->familyData = &record;
        // The bits are added to the marks the hook already has, so that it also counts as a
        // launched object with a state. The saved copy brings the old marks back.
        hook->familyMarks |= kFamilyMarkState | kFamilyMarkLaunched;
        INSTANCE_EnsureExtraBlock(hook);
        ObjState::ChangeState(hook, &PHYSOBJ_LaunchedState, 0);
        void* const hookWas = hook->rigidBody;
        Body* hookBody = world.CreateBody();
        hookBody->SetMassProperties(m);
        hook->rigidBody = hookBody;

        Instance* hit = Holder();
        void* const hitWas = hit->rigidBody;
        Body* hitBody = nullptr;
        if (bodied) {
            hitBody = world.CreateBody();
            hitBody->SetMassProperties(m);
        }
        // Assigned in both passes. In the second it is null, which removes any body the instance
        // was born with and makes it a target that cannot be held by a joint.
        hit->rigidBody = hitBody;
        device->state = kGrappleTravelling;
        device->flags = kGrappleArmed;
        device->target.hook.Set(hook);
        device->hit.Set(hit);
        device->hitPoint = Vector3(3, 4, 5);
        // Two frames in a row, because a target without a body leaves no joint to show that the
        // hook has arrived. The count of one hit message proves that the second frame did not
        // treat it as a new arrival.
        GrappleGear::Update(grapple);
        GrappleGear::Update(grapple);
        EXPECT_EQ(HeardAny(kGrappleHitMessage), 1) << bodied << ": the hook arrives once";
        EXPECT_EQ(device->hook.joint != nullptr, bodied) << bodied;
        EXPECT_EQ(device->hook.flags & kGrappleHookAttached, kGrappleHookAttached) << bodied;
        EXPECT_EQ(record.stateFunction, &GRAPPLE_HookAttachedState) << bodied;
        EXPECT_NE(hookBody->IsDisabled(), 0) << bodied;

        // The recall goes to the hook's own state function and not through the grapple. Leaving
        // the attached state also enables the hook's body again.
        ObjStateForwardMessage(hook, kGrappleHookRecallMessage, 0);
        EXPECT_EQ(record.stateFunction, &PHYSOBJ_LaunchedState) << bodied << ": recalled";
        EXPECT_EQ(hookBody->IsDisabled(), 0) << bodied;

        // The joint has to go before either body it connects is destroyed below.
        ENEMY_ReleaseGrapple(grapple);
        EXPECT_EQ(device->hook.joint, nullptr);
        hit->rigidBody = hitWas;
        hook->rigidBody = hookWas;
        hook->familyData = hookData;
        hook->familyMarks = hookMarks;
        if (hitBody != nullptr) world.DestroyBody(hitBody);
        world.DestroyBody(hookBody);
        INSTANCE_Kill(grapple);
        s_heard.clear();
    }
}

// While the grapple hands its player owner over, the device is the
// player's grapple record (query 326 answers it); the release gives it back,
// and a grapple that goes leaves no record behind.
TEST_F(GrappleGearTest, TheHandOffMakesTheDeviceThePlayersGrappleRecordUntilTheRelease) {
    Player* player = INSTANCE_GetPlayer(self);
    ASSERT_NE(player, nullptr);
    Instance* grapple = HeldGrapple();
    GrappleDevice* device = Device(grapple);
    ASSERT_NE(device, nullptr);
    device->state = kGrappleTracking;
    // Armed and tracking but without the hand-off flag: the first frame shows that tracking alone
    // does not make the device the player's record.
    device->flags = kGrappleArmed;
    GrappleGear::Update(grapple);
    EXPECT_EQ(player->m_grapple, nullptr) << "no hand-off";
    device->flags = kGrappleArmed | kGrappleHandOff;
    GrappleGear::Update(grapple);
    EXPECT_EQ(player->m_grapple, device);
    EXPECT_EQ(PLAYER_Query(self, 326), 1u);
    device->state = kGrappleAttached;
    GrappleGear::Update(grapple);
    EXPECT_EQ(player->m_grapple, device) << "kept while the rope is out";
    ENEMY_ReleaseGrapple(grapple);
    // The player's record is read only after one more frame, the same kind of frame that set it.
    GrappleGear::Update(grapple);
    EXPECT_EQ(player->m_grapple, nullptr) << "the release ended the hand-off";
    EXPECT_EQ(PLAYER_Query(self, 326), 0u);

    // A second hand-off is started and left open, so the destruction below happens while the
    // player still points at the device. Without clearing that pointer the player would keep the
    // address of a freed record.
    device->state = kGrappleTracking;
    device->flags = kGrappleArmed | kGrappleHandOff;
    GrappleGear::Update(grapple);
    ASSERT_EQ(player->m_grapple, device);
    INSTANCE_Destroy(grapple, false);
    EXPECT_EQ(player->m_grapple, nullptr) << "the freed device is no one's record";
}

// A player owner whose object data names a firing animation plays it on its
// first processor as the hook flies; one naming none plays nothing.
TEST_F(GrappleGearTest, TheShotPlaysThePlayersGrappleFiringAnimation) {
    struct Case {
        const char* what;
        uint16_t animation;
        int32_t played;
    } cases[] = {{"a firing animation", 12, 12}, {"none named", 0xFFFF, -7}};
    // The two rows differ only in the animation named by the player's data: 12 is expected to be
    // played, while 0xFFFF names none. The hook must fly in both, so a missing animation does not
    // stop the shot.
    for (const Case& c : cases) {
        datagen::ObjectDefinitionSpec spec;
        spec.flags = kObjectClassPlayer;
        datagen::PlayerDataSpec data;
        data.grappleFireAnimation = AnimRequestRecord{kAnimPlayEntry, c.animation};
        spec.playerData = data;
        ObjectTrackerEntry& playerObject = Track(spec, "grappler", 3505);
        // The grapple is born before the player's object and animation component are exchanged, so
        // its birth still sees the player as the fixture made it.
        Instance* grapple = LaunchingGrapple();
        ASSERT_NE(grapple, nullptr) << c.what;
        GrappleDevice* device = Device(grapple);
        ASSERT_NE(device, nullptr) << c.what;
        const ObjectTrackerEntry* const ownObject = self->object;
        AnimComponent* const ownAnim = self->anim;
        self->object = &playerObject;
        self->anim = AnimComponent::Create(1, self);
        ASSERT_NE(PLAYER_GetObjectData(self), nullptr) << c.what;
        AnimSection* section = self->anim->GetProcessor(0)->GetSection(0);
        ASSERT_NE(section, nullptr);
        // A mark that neither row names as an animation. If it is still there after the frame,
        // nothing was played on this section.
        section->animIndex = -7;
        device->state = kGrappleFiring;
        device->flags = kGrappleArmed | kGrappleFireRequested;
        GrappleGear::Update(grapple);
        EXPECT_NE(device->target.hook.Get(), nullptr) << c.what;
        EXPECT_EQ(section->animIndex, c.played) << c.what;
        // The temporary component is destroyed while self->anim still points at it. Putting the
        // saved pointer back first would lose the only reference the test has to it.
        AnimComponent::Destroy(self->anim);
        self->anim = ownAnim;
        self->object = ownObject;
        INSTANCE_Kill(grapple);
    }
}

// ---- The tracked target: the partner's packet and the reticle ----

constexpr uint16_t kTargetMarker = 7;
constexpr int32_t kHealthQuery = 30;
// One slot serves all marked targets, and the last one born sets it. That works as long as they
// come from the same kind of spec, as those made by Marked do.
InstanceQueryHandler s_bornQuery = nullptr;
// A target the point lists keep: it answers the health query, the rest as
// born.
uintptr_t Healthy(Instance* instance, int32_t query) {
    // Only this one query is answered here. Any other goes on to the handler the instance was born
    // with, or gets 0 if it had none.
    if (query == kHealthQuery) return 1;
    return s_bornQuery != nullptr ? s_bornQuery(instance, query) : 0;
}

// Adds the player's point lists to the gear fixture. A test births a target with Marked and, if
// the grapple is to find it by itself, passes it to ListTarget; the fixture remembers the listed
// target and takes it off the lists at the end.
class GrappleTargetTest : public GrappleGearTest {
protected:
    void SetUp() override {
        GrappleGearTest::SetUp();
        HUD_ResetElements();
        player = INSTANCE_GetPlayer(self);
        ASSERT_NE(player, nullptr);
        ASSERT_NE(player->m_pointLists, nullptr);
        player->m_pointLists->owner.Set(self);
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp has failed, so the player and its lists
        // may be null here.
        if (player != nullptr && player->m_pointLists != nullptr) player->m_pointLists->RemoveInstance(target);
        // The controller a test attaches is a local variable of that test and is already gone by
        // now, so the player must not keep the pointer into the remaining teardown.
        self->localController = nullptr;
        HUD_ResetElements();
        GrappleGearTest::TearDown();
    }
    // An object with marker 7 ten units above its origin, born at `at`.
    Instance* Marked(const Vector3& at) {
        datagen::ObjectDefinitionSpec spec;
        spec.flags = kObjectClassPhysical;
        spec.family = 44;
        datagen::ObjectModelSpec model;
        ObjectMarkerRecord marker{};
        marker.id = kTargetMarker;
        // An offset from the object's origin, not a world position. The tests ask for the marker's
        // world position instead of adding the 10 themselves.
        marker.offset[2] = 10.0f;
        model.markers = {marker};
        spec.modelRecords = {model};
        spec.modelSlots = {0};
        Instance* i = BirthObject(spec, at, "target", 3503);
        if (i != nullptr) {
            // The born handler has to be saved before it is replaced, because Healthy passes on to
            // it whatever it does not answer itself.
            s_bornQuery = i->queryHandler;
            i->queryHandler = &Healthy;
        }
        return i;
    }
    // Point list 1 holds the target at its marker and has it chosen.
    void ListTarget(Instance* instance) {
        target = instance;
        PlayerPointList& list = player->m_pointLists->lists[kGrapplePointList];
        // The third argument is a mask with one bit for each list: for list 1 it is 1 << 1 = 2.
        // The instance has to be on the list before it can be chosen below.
        ASSERT_NE(list.AddNode(player, instance, 1u << kGrapplePointList, kTargetMarker), nullptr);
        player->m_pointLists->ChooseInstance(kGrapplePointList, instance);
    }
    Player* player = nullptr;
    Instance* target = nullptr;
};

// Tracking on a live point list: the record takes the list's choice and its
// marker, the player aims at the marker, and an online owner tells the
// partner once per new target how to find it (its own id, else its parent's,
// else none and no marker).
TEST_F(GrappleTargetTest, TrackingTakesTheListsChoiceAndTellsThePartnerOncePerTarget) {
    NetworkManagerPC* net = CreateNetworkManager();
    InstanceNetworkController local;
    local.networkId = 0x0300;
    // The flag makes this machine the one that drives the player. The last part of the test clears
    // it to turn the same player into the partner's.
    local.flags = InstanceNetworkController::kStateLocallyControlled;
    self->localController = &local;
    Instance* grapple = HeldGrapple();
    GrappleDevice* device = Device(grapple);
    ASSERT_NE(device, nullptr);
    Instance* aimed = Marked(Vector3(0, 200, 40));
    ASSERT_NE(aimed, nullptr);
    ListTarget(aimed);
    Vector3 marker;
    ASSERT_TRUE(INSTANCE_GetMarkerWorldPosition(marker, aimed, kTargetMarker));

    // These controllers and the parent are locals that the target points to during the rows. The
    // pointers are cleared after the loop because the target outlives this scope.
    InstanceNetworkController own, parents;
    own.networkId = 0x0301;
    parents.networkId = 0x0302;
    Instance parent;
    struct Case {
        const char* what;
        bool online;
        InstanceNetworkController* ownController;
        InstanceNetworkController* parentController;
        int packets;
        uint16_t targetId;
        int16_t markerKey;
    } cases[] = {
        {"offline", false, &own, nullptr, 0, 0, 0},
        {"its own id", true, &own, nullptr, 1, 0x0301, kTargetMarker},
        {"its parent's id", true, nullptr, &parents, 1, 0x0302, kTargetMarker},
        {"no id", true, nullptr, nullptr, 1, 0xFFFF, -1},
    };
    for (const Case& c : cases) {
        net->SetSession(c.online, true, 1);
        aimed->netController = c.ownController;
        parent.netController = c.parentController;
        aimed->parent = c.parentController != nullptr ? &parent : nullptr;
        device->state = kGrappleTracking;
        device->flags = kGrappleArmed;
        // Target and key are emptied for each row, so the list's choice counts as a new target
        // every time although it is the same instance.
        device->target.instance.Set(nullptr);
        device->target.markerKey = -1;
        player->m_grappleAimPoint = Vector3();
        // Empties the queue, so that what is taken after the frames was sent by those frames and
        // not during setup or by an earlier row.
        net->TakeSentPackets();
        GrappleGear::Update(grapple);
        // The choice is taken in every row, offline too. The session decides only whether a packet
        // is sent.
        EXPECT_EQ(device->target.instance.Get(), aimed) << c.what;
        // The device keeps the real marker even in the row without an id. Only the packet carries
        // -1 there, since a marker is of no use to a partner who cannot find the target.
        EXPECT_EQ(device->target.markerKey, kTargetMarker) << c.what;
        EXPECT_EQ(player->m_grappleAimPoint.z, marker.z) << c.what << ": the player aims at the marker";
        EXPECT_EQ(player->m_grappleAimPoint.y, marker.y) << c.what;
        GrappleGear::Update(grapple);
        // The grapple's notices to the owner go to the partner too; the
        // target goes once.
        std::vector<std::unique_ptr<Packet>> sent;
        for (auto& p : net->TakeSentPackets())
            if (dynamic_cast<const GrappleTargetPacket*>(p.get()) != nullptr) sent.push_back(std::move(p));
        ASSERT_EQ(static_cast<int>(sent.size()), c.packets) << c.what << ": once for the new target";
        if (c.packets == 0) continue;
        const auto* packet = dynamic_cast<const GrappleTargetPacket*>(sent[0].get());
        ASSERT_NE(packet, nullptr) << c.what;
        EXPECT_EQ(packet->OwnerId(), 0x0300) << c.what;
        EXPECT_EQ(packet->TargetId(), c.targetId) << c.what;
        EXPECT_EQ(packet->Section(), -1) << c.what;
        EXPECT_EQ(packet->MarkerKey(), c.markerKey) << c.what;
    }
    aimed->netController = nullptr;
    aimed->parent = nullptr;

    // A partner's player is not tracked here: its machine tells this one.
    net->SetSession(true, true, 1);
    // The list still has its choice and the session is online, so the target stays empty only
    // because this machine no longer controls the player.
    local.flags = 0;
    device->target.instance.Set(nullptr);
    GrappleGear::Update(grapple);
    EXPECT_EQ(device->target.instance.Get(), nullptr);
    // Stricter than in the rows above: here no packet of any type may go out, not just no target
    // packet.
    EXPECT_TRUE(net->TakeSentPackets().empty());
}

// The reticle goes to the tracked target's marker on screen, in screen
// fractions, and hides element 8, only while the grapple is armed, not below
// its point and has no hook out.
TEST_F(GrappleTargetTest, TheReticleMarksAnOnScreenTargetOnlyWhileArmedAndNoHookIsOut) {
    Instance* grapple = HeldGrapple();
    GrappleDevice* device = Device(grapple);
    ASSERT_NE(device, nullptr);
    Instance* ahead = Marked(Vector3(30, -20, 400));
    Instance* behind = Marked(Vector3(0, 0, -400));
    ASSERT_NE(ahead, nullptr);
    ASSERT_NE(behind, nullptr);
    Instance* hook = Holder();
    Vector3 marker;
    ASSERT_TRUE(INSTANCE_GetMarkerWorldPosition(marker, ahead, kTargetMarker));
    Vector3 screen;
    bool onScreen = false;
    // The expected position comes from the player's own projection of the marker. The rows
    // therefore test when the reticle moves and how the result is scaled, not the projection
    // itself.
    player->GetReticleScreenPosition(screen, &onScreen, nullptr, marker);
    ASSERT_TRUE(onScreen) << "the fixture's view sees the target ahead";
    // With a marker in column 0 the expected fraction would be 0 as well, and a missing or wrong
    // scale would go unnoticed.
    ASSERT_NE(screen.x, 0.0f);

    // Each row after the first changes one thing from the row that shows the reticle, so a failure
    // points at the single condition that was not kept.
    struct Case {
        const char* what;
        Instance* target;
        int32_t key;
        uint32_t flags;
        bool hookOut;
        bool shown;
    } cases[] = {
        {"armed, target on screen", ahead, kTargetMarker, kGrappleArmed, false, true},
        {"not armed", ahead, kTargetMarker, 0, false, false},
        {"below the point", ahead, kTargetMarker, kGrappleArmed | kGrappleBelowPoint, false, false},
        {"hook out", ahead, kTargetMarker, kGrappleArmed, true, false},
        {"target behind the view", behind, kTargetMarker, kGrappleArmed, false, false},
        {"no target", nullptr, kTargetMarker, kGrappleArmed, false, false},
        {"a marker the target lacks", ahead, kTargetMarker + 1, kGrappleArmed, false, false},
    };
    for (const Case& c : cases) {
        HUD_ResetElements();
        // A position outside the range of screen fractions. If it is still there after the call,
        // the reticle was not moved.
        HUD_SetReticlePosition(-5.0f, -5.0f);
        device->flags = c.flags;
        device->target.instance.Set(c.target);
        device->target.markerKey = c.key;
        device->target.hook.Set(c.hookOut ? hook : nullptr);
        GrappleGear::UpdateReticle(grapple);
        float x = 0.0f, y = 0.0f;
        HUD_GetReticlePosition(x, y);
        if (!c.shown) {
            EXPECT_EQ(x, -5.0f) << c.what << ": the reticle stays";
            EXPECT_EQ(HUD_GetTouchedElements(), 0u) << c.what;
            continue;
        }
        // The factor is 1/256, so the width counts as 256 units and the height as 224. A marker at
        // (128, 112) would come out as (0.5, 0.5).
        EXPECT_FLOAT_EQ(x, screen.x * 0.00390625f) << c.what;
        EXPECT_FLOAT_EQ(y, screen.y / 224.0f) << c.what;
        // Touched and visible are separate masks. The element's bit must be set in the first and
        // missing from the second, which tells an element that was hidden from one that was never
        // handled.
        EXPECT_EQ(HUD_GetTouchedElements(), 1u << kGrappleReticleElement) << c.what;
        EXPECT_EQ(HUD_GetVisibleElements(), 0u) << c.what << ": element 8 hidden";
    }
}

// The item's aim-pose models and vertical limit are the ones its object data
// carries; an item naming none has neither.
TEST_F(GrappleItemTest, TheAimPoseModelsAndLimitAreTheItemsOwn) {
    datagen::ObjectDefinitionSpec spec = GrappleSpec();
    datagen::ObjectDefinitionSpec::Gear::AimPoseModel linear, paired;
    linear.record.defaultKey = 3;
    linear.record.animationKey = 5;
    // The coefficients lie term by term with one value for each of the two outputs: 0.1 and 0 for
    // the constant, 2 and -1 for x. With x = 0.6 the outputs are 0.1 + 1.2 = 1.3 and -0.6.
    linear.coefficients = {0.1f, 0.0f, 2.0f, -1.0f};   // [1, x]
    linear.features = {GearAimPoseFeature{0, {}, 1.0f}};
    paired.record.defaultKey = 0;
    paired.record.animationKey = 9;
    paired.record.termMode = 1;
    // Two outputs for each of six terms make 12 coefficients. The terms are the constant, the two
    // features and their three products.
    paired.coefficients.assign(2 * 6, 0.0f);   // [1, x, z, xx, xz, zz]
    // Term 4 is the product x z, so index 2 * 4 = 8 is its coefficient for the first output. With
    // x = 0.6 and z = 0.8 that output is 4 * 0.48 = 1.92.
    paired.coefficients[2 * 4] = 4.0f;         // 4 x z
    paired.features = {GearAimPoseFeature{0, {}, 1.0f}, GearAimPoseFeature{2, {}, 1.0f}};
    spec.gear->aimPoseModels = {linear, paired};
    spec.gear->record.aimVerticalLimit = 30.0f;
    Instance* grapple = INSTANCE_BirthChildObject(self, &Track(spec, "grapple", 3511), 0, true, 0, 0);
    ASSERT_NE(grapple, nullptr);
    const AimPoseModelSet* set = GRAPPLE_GetAimPoseModels(grapple);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->count, 2);
    EXPECT_EQ(GRAPPLE_GetAimVerticalLimit(grapple), 30.0f);
    // Looks the model up by the animation key 5, which only the linear model has. The lookup by
    // default key further down has to find the other one, so each search is shown to use its own
    // key.
    const AimPoseModel* byAnim = AimPoseModelSet::FindByAnim(set, 5);
    ASSERT_NE(byAnim, nullptr);
    EXPECT_EQ(byAnim->list.defaultKey, 3);
    float out[2];
    const Vector3 x(0.6f, 0.0f, 0.8f);
    ASSERT_TRUE(AimPoseModel::Evaluate(byAnim, x, out));
    EXPECT_NEAR(out[0], 0.1f + 2.0f * 0.6f, 1e-5f);
    EXPECT_NEAR(out[1], -0.6f, 1e-5f);
    const AimPoseModel* fallback = AimPoseModelSet::FindByKey(set, 0);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->list.animationKey, 9);
    ASSERT_TRUE(AimPoseModel::Evaluate(fallback, x, out));
    EXPECT_NEAR(out[0], 4.0f * 0.6f * 0.8f, 1e-5f) << "the pair product of its two features";
    INSTANCE_Kill(grapple);

    // Born from the unchanged grapple spec, so it is a real grapple that simply carries no models.
    // That differs from self below, which is not a grapple, though both give null.
    Instance* plain = HeldGrapple();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(GRAPPLE_GetAimPoseModels(plain), nullptr);
    EXPECT_EQ(GRAPPLE_GetAimVerticalLimit(plain), 0.0f) << "the player's limit holds";
    EXPECT_EQ(GRAPPLE_GetAimPoseModels(self), nullptr) << "not a grapple";
    INSTANCE_Kill(plain);
}

// With the item's aim target set, the grapple aims at the target point of
// the value it names, else at the target itself, and nowhere once the
// target is gone; with none it aims ahead.
TEST_F(GrappleTargetTest, TheAimPointTakesTheItemsAimTarget) {
    Instance* grapple = HeldGrapple();
    GrappleDevice* device = Device(grapple);
    ASSERT_NE(device, nullptr);
    ASSERT_NE(player->m_inventory, nullptr);
    // The aim point starts from the player, so the grapple has to be what the player holds. The
    // item is selected and the player's query handler put in place before the hold is checked.
    player->m_inventory->SetSelectedItem(2, grapple);
    const InstanceQueryHandler ownQuery = self->queryHandler;
    self->queryHandler = &PLAYER_Query;
    ASSERT_EQ(PLAYER_GetGrappleHold(self).item, grapple);

    datagen::ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical;
    spec.family = 44;
    datagen::ObjectModelSpec model;
    ObjectTargetPoint point{};
    // The point lies 30 above the object's origin and the object is born at (0, 300, 0). A match
    // on value 4 therefore gives y 300 and z 30, and a miss falls back to the origin with z 0.
    point.bone = -1;
    point.offset[2] = 30.0f;
    point.value = 4;
    model.targetPoints = {point};
    spec.modelRecords = {model};
    spec.modelSlots = {0};
    Instance* aimed = BirthObject(spec, Vector3(0, 300, 0), "pointed", 3512);
    ASSERT_NE(aimed, nullptr);
    Vector3 out;
    PLAYER_GetGrappleAimPoint(out, self);
    EXPECT_FALSE(qel::Vector3IsZero(out)) << "no aim target: ahead";
    // Kept so the end of the test can show that clearing the target brings back the same aim as
    // before one was set.
    const float aheadY = out.y;

    device->target.instance.Set(aimed);
    device->target.markerKey = 4;
    PLAYER_GetGrappleAimPoint(out, self);
    EXPECT_FLOAT_EQ(out.y, 300.0f);
    EXPECT_FLOAT_EQ(out.z, 30.0f) << "the target point of value 4";
    device->target.markerKey = 5;
    PLAYER_GetGrappleAimPoint(out, self);
    EXPECT_FLOAT_EQ(out.z, 0.0f) << "no point of that value: the target itself";
    EXPECT_FLOAT_EQ(out.y, 300.0f);
    // The device's handle is left as it is. A target that was set and has gone gives a zero point,
    // while a handle that was cleared gives the aim ahead, so the two cases must not be merged.
    INSTANCE_Destroy(aimed, false);
    PLAYER_GetGrappleAimPoint(out, self);
    EXPECT_TRUE(qel::Vector3IsZero(out)) << "the target is gone";
    device->target.instance.Set(nullptr);
    PLAYER_GetGrappleAimPoint(out, self);
    EXPECT_FLOAT_EQ(out.y, aheadY);
    self->queryHandler = ownQuery;
}

// The packets on the wire: exact size and identifier, little-endian fields.
TEST_F(GrappleGearTest, PacketsAreReadOnlyFromWellFormedBytes) {
    uint8_t target[GrappleTargetPacket::kSize];
    // The first byte is the identifier and the owner's id follows it. 0x1234 is stored low byte
    // first, so 0x34 is expected at index 1.
    GrappleTargetPacket(0x1234, 0xFFFF, -1, 9).ToBytes(target);
    EXPECT_EQ(target[0], GrappleTargetPacket::kWireId);
    EXPECT_EQ(target[1], 0x34) << "little-endian";
    auto back = GrappleTargetPacket::FromBytes(target, GrappleTargetPacket::kSize);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->OwnerId(), 0x1234);
    EXPECT_EQ(back->Section(), -1);
    EXPECT_EQ(back->MarkerKey(), 9);
    // One byte short is refused here and one byte too many for the release packet below: the size
    // has to match exactly, not just be large enough.
    EXPECT_EQ(GrappleTargetPacket::FromBytes(target, GrappleTargetPacket::kSize - 1), nullptr);
    EXPECT_EQ(GrappleTargetPacket::FromBytes(nullptr, GrappleTargetPacket::kSize), nullptr);
    // Only the identifier changes while size and fields stay valid, so the refusal can come from
    // nothing else.
    target[0] = GrappleReleasePacket::kWireId;
    EXPECT_EQ(GrappleTargetPacket::FromBytes(target, GrappleTargetPacket::kSize), nullptr) << "another packet's id";

    uint8_t release[GrappleReleasePacket::kSize];
    GrappleReleasePacket(0x0201, 6).ToBytes(release);
    auto r = GrappleReleasePacket::FromBytes(release, GrappleReleasePacket::kSize);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->NetworkId(), 0x0201);
    EXPECT_EQ(r->Reason(), 6);
    EXPECT_EQ(GrappleReleasePacket::FromBytes(release, GrappleReleasePacket::kSize + 1), nullptr);
}

// A release reaches the player its id names, with a value a sender sends; a
// target packet is taken only for the player the partner controls.
TEST_F(GrappleGearTest, ReceivedPacketsAreCheckedBeforeTheyAct) {
    GrappleGear::InstallPacketHandlers();
    NetworkManagerPC* net = CreateNetworkManager();
    net->SetSession(true, true, 1);
    PlayerLocalController* own = test_net::OwnPlayer(net, self);
    // Registers the player as the one this machine controls. Its network id is reused later, when
    // the same instance is followed as the partner's player.
    ASSERT_NE(own, nullptr);
    const uint16_t me = own->networkId;
    Instance* crate = Holder();
    test_net::FollowPartner(net, crate, 0x0301);
    Instance* grapple = HeldGrapple();
    GrappleDevice* device = Device(grapple);
    ASSERT_NE(device, nullptr);
    Player* player = INSTANCE_GetPlayer(self);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->m_inventory, nullptr);
    player->m_inventory->SetSelectedItem(2, grapple);   // in the hands
    // The player's own query answers what it holds.
    const InstanceQueryHandler ownQuery = self->queryHandler;
    self->queryHandler = &PLAYER_Query;

    // The first two rows name the player with values that are accepted. Then one thing is wrong in
    // each: a value no sender uses, the id of the crate, which is no player, and an id nobody has.
    struct ReleaseCase {
        uint16_t id;
        int16_t value;
        bool posted;
    } releases[] = {{me, 6, true}, {me, 2, true}, {me, 9, false}, {0x0301, 6, false}, {0x0999, 6, false}};
    for (const ReleaseCase& c : releases) {
        // The counter is static and keeps counting across tests, so only the difference over one
        // packet is compared.
        const int32_t ignored = GrappleReleasePacket::s_ignored;
        GrappleReleasePacket(c.id, c.value).Receive(nullptr);
        EXPECT_EQ(GrappleReleasePacket::s_ignored - ignored, c.posted ? 0 : 1) << c.id << " " << c.value;
    }

    // The target packet names a player this machine controls itself: refused.
    const int32_t ignored = GrappleTargetPacket::s_ignored;
    GrappleTargetPacket(me, 0x0301, -1, 2).Receive(nullptr);
    EXPECT_EQ(device->target.instance.Get(), nullptr) << "only the partner names what its player tracks";
    // The partner's player: taken.
    net->RemoveInstance(self, false);
    test_net::FollowPartnerPlayer(net, self, me);
    GrappleTargetPacket(me, 0x0999, -1, 2).Receive(nullptr);
    EXPECT_EQ(device->target.instance.Get(), nullptr) << "an unknown target";
    GrappleTargetPacket(me, 0x0301, 300, 2).Receive(nullptr);
    EXPECT_EQ(device->target.instance.Get(), nullptr) << "a section out of range";
    // The same owner, target and marker as in the first refused packet. It is taken now because
    // the player has become the partner's.
    GrappleTargetPacket(me, 0x0301, -1, 2).Receive(nullptr);
    EXPECT_EQ(device->target.instance.Get(), crate);
    EXPECT_EQ(device->target.markerKey, 2);
    EXPECT_EQ(GrappleTargetPacket::s_ignored - ignored, 3);
    net->RemoveInstance(self, false);
    net->RemoveInstance(crate, false);
    self->queryHandler = ownQuery;
    // The handlers installed at the start are static pointers. They are cleared so that later
    // tests begin without them.
    GrappleTargetPacket::s_receiveHandler = nullptr;
    GrappleReleasePacket::s_receiveHandler = nullptr;
}

// The grapple's messages cross the wire: one handled for a player this
// machine drives goes to the partner; the partner's copy ignores its own
// and takes the replayed one, which is not sent back.
TEST_F(GrappleGearTest, AGrappleMessageIsMirroredAndAReplayedOneIsNotSentBack) {
    GrappleGear::InstallPacketHandlers();
    NetworkManagerPC* net = CreateNetworkManager();
    net->SetSession(true, true, 1);
    net->KeepSentLog(true);
    PlayerLocalController* own = test_net::OwnPlayer(net, self);
    ASSERT_NE(own, nullptr);
    const uint16_t me = own->networkId;
    Instance* grapple = HeldGrapple();
    GrappleDevice* device = Device(grapple);
    ASSERT_NE(device, nullptr);
    Player* player = INSTANCE_GetPlayer(self);
    ASSERT_NE(player, nullptr);
    player->m_inventory->SetSelectedItem(2, grapple);
    const InstanceQueryHandler ownQuery = self->queryHandler;
    const auto ownHandler = self->messageHandler;
    self->queryHandler = &PLAYER_Query;
    // Hear takes the place of the player's message handler, so a message counts as heard only if
    // it gets through to the player.
    self->messageHandler = &Hear;
    // Taking the packets empties the queue, so each call counts only what was sent since the last
    // one. Packets of other types are skipped, and each message packet must name the player.
    const auto messagesSent = [&] {
        int32_t n = 0;
        for (const auto& p : net->TakeSentPackets())
            if (const auto* m = dynamic_cast<const GrappleMessagePacket*>(p.get())) {
                EXPECT_EQ(m->NetworkId(), me);
                ++n;
            }
        return n;
    };

    EXPECT_TRUE(GrappleGear::HandleMessage(self, kGrappleNoticeMessage, 5));
    EXPECT_EQ(Heard(kGrappleNoticeMessage, 5), 1);
    EXPECT_EQ(messagesSent(), 1) << "the partner hears it";
    GrappleMessagePacket(me, kGrappleNoticeMessage, 14).Receive(nullptr);
    EXPECT_EQ(Heard(kGrappleNoticeMessage, 14), 1);
    EXPECT_EQ(messagesSent(), 0) << "a replayed message is not sent back";
    // The flag marks a message as coming from the partner. Were it left set, the player's next own
    // message could pass for a replayed one and not be sent.
    EXPECT_EQ(device->flags & kGrappleReplay, 0u) << "the flag lasts while it is handled";

    // The partner's player here: its own notices are ignored, the replayed
    // ones taken.
    net->RemoveInstance(self, false);
    test_net::FollowPartnerPlayer(net, self, me);
    s_heard.clear();
    EXPECT_FALSE(GrappleGear::HandleMessage(self, kGrappleNoticeMessage, 6));
    GrappleMessagePacket(me, kGrappleNoticeMessage, 1).Receive(nullptr);
    // The message with 6 was refused just before and the replayed one carries 1. A single notice
    // in total, with that value, shows that the refused one never reached the player.
    EXPECT_EQ(HeardAny(kGrappleNoticeMessage), 1);
    EXPECT_EQ(Heard(kGrappleNoticeMessage, 1), 1);
    EXPECT_EQ(messagesSent(), 0);
    const int32_t ignored = GrappleMessagePacket::s_ignored;
    GrappleMessagePacket(0x0999, kGrappleNoticeMessage, 1).Receive(nullptr);
    EXPECT_EQ(GrappleMessagePacket::s_ignored - ignored, 1) << "no such player";

    // The partner's hook attached before this copy's hook exists: kept for
    // its arrival; a point that is not a number is dropped.
    Instance* crate = Holder();
    test_net::FollowPartner(net, crate, 0x0301);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The packets carry two points. Without a hook they are only stored, a as the hit point and b
    // as the rope point; with a hook present, b gives the direction in which the anchor stands
    // off.
    const float a[3] = {3.0f, 4.0f, 5.0f}, b[3] = {0.0f, 0.0f, 1.0f}, broken[3] = {nan, 0.0f, 0.0f};
    // Only one component of the first point is not a number while the target and the second point
    // are valid, so a single bad component is enough for the packet to be dropped.
    GrappleAttachPacket(me, 0x0301, 0xFF, broken, b).Receive(nullptr);
    EXPECT_EQ(device->attachReceived, 0);
    GrappleAttachPacket(me, 0x0999, 0xFF, a, b).Receive(nullptr);
    EXPECT_EQ(device->attachReceived, 0) << "no such target";
    GrappleAttachPacket(me, 0x0301, 0xFF, a, b).Receive(nullptr);
    // Set while the attachment waits for the hook. The same packet sent once the hook is there is
    // used at once and leaves it at 0.
    EXPECT_EQ(device->attachReceived, 1);
    EXPECT_EQ(device->hit.Get(), crate);
    EXPECT_EQ(device->hitPoint.y, 4.0f);
    EXPECT_EQ(device->ropePoint.z, 1.0f);
    // With the hook here the rope's link runs through A, standing off along B.
    Instance* hook = Holder();
    device->target.hook.Set(hook);
    GrappleAttachPacket(me, 0x0301, 0xFF, a, b).Receive(nullptr);
    EXPECT_EQ(device->attachReceived, 0);
    ASSERT_NE(device->rope->anchorBody, nullptr);
    EXPECT_EQ(device->rope->anchor.Get(), crate);
    // The caught point has z 5 and the direction is (0, 0, 1), so the anchor stands at 5 + 4.74075
    // = 9.74075. The hit test above has the normal pointing down and the distance taken off
    // instead.
    EXPECT_NEAR(device->rope->anchorBody->GetPosition().z, 5.0f + 4.74075f, 1e-3f);

    // Player and crate leave the network manager and the player gets its own handlers back before
    // the fixture takes the manager and the player down.
    net->RemoveInstance(self, false);
    net->RemoveInstance(crate, false);
    self->queryHandler = ownQuery;
    self->messageHandler = ownHandler;
    GrappleMessagePacket::s_receiveHandler = nullptr;
    GrappleAttachPacket::s_receiveHandler = nullptr;
    GrappleTargetPacket::s_receiveHandler = nullptr;
    GrappleReleasePacket::s_receiveHandler = nullptr;
}

}  // namespace
