// The engagement and push-pull conditions: when a pushed crate tilts far
// enough that the grip lets go, whether its contact moves, the partner's
// replica never deciding either, the reload and action-flag conditions, the
// engagement kind and the acting conditions that post their messages.
#include "game/statecontrol/sc_engagement_conditions.h"

#include <cmath>
#include <vector>

#include "core/math/quat.h"
#include "core/memory/allocator.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "game/player/inventory.h"
#include "game/player/player_components.h"
#include "game/player/player_object_data.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_push_pull.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/messages/instance_query.h"
#include "net/network_manager.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "game/player/player_activity_fixture.h"
#include "game/statecontrol/sc_generic_conditions.h"

using qel::Vector3;

namespace {

// Filled by RecordPosted and emptied in SetUp. It has to live at file scope because a message
// handler is a plain function pointer and cannot carry a test object with it.
std::vector<std::pair<Instance*, int32_t>> g_engagementPosted;
// Logs the receiver and the message number in arrival order, so a test can check both who was told
// and in which order. The third argument is dropped, and the sender gets 0 back.
uintptr_t RecordPosted(Instance* to, int32_t message, uintptr_t) {
    g_engagementPosted.emplace_back(to, message);
    return 0;
}

// Builds a crate and a proxy body held together by a fixed joint, then fills in the player's
// push-pull attachment by hand, so the grip conditions can be evaluated without playing a grab. No
// test steps the world: poses and velocities stay exactly as a test sets them.
class EngagementConditions : public PlayerActivities {
protected:
    // The base SetUp has to run first, because the lines after it read the agent and the player.
    void SetUp() override {
        PlayerActivities::SetUp();
        g_engagementPosted.clear();
        // The agent holds its object data as const. The tests need to write the tuning in place,
        // so the cast gives them the same record and not a copy.
        data = const_cast<PlayerObjectData*>(agent->objectData);
        ASSERT_NE(data, nullptr);
        PlayerPushPullTuning& t = data->pushPull;
        // The three tilt limits differ on purpose: a lean of 30 degrees is past the limit to the
        // back (20) but within the one to the front (40), so a mixed-up direction shows as a wrong
        // result.
        t.detachHorizontalSpeed = 50.0f;
        t.detachVerticalSpeed = 20.0f;
        t.detachTiltBack = 20.0f;
        t.detachTiltForward = 40.0f;
        t.detachTiltSide = 30.0f;
        // Tilting the crate by hand (no step) pulls its joint anchor off the
        // proxy's; the joint tests set their own distance.
        t.detachAnchorDistance = 1000.0f;
        const MultibodyDesc desc{4, 4, 2, 4, 2, 1, 1};
        world = MultibodySystem::Create(&desc);
        // The world is a global, so the previous one is kept here and TearDown puts it back after
        // destroying this one.
        m_savedWorld = gMultibodySystem;
        gMultibodySystem = world;
        crate = world->CreateBody();
        MassProperties mass;
        mass.InitBox(10.0f, Vector3(40.0f, 40.0f, 40.0f));
        crate->SetMassProperties(mass);
        // The crate stands 40 in front of the proxy along -y, the way the player faces, and 20
        // higher.
        crate->SetPosition(Vector3(0.0f, -100.0f, 20.0f));
        proxy = world->CreateBody();
        proxy->SetMassProperties(mass);
        proxy->SetPosition(Vector3(0.0f, -60.0f, 0.0f));
        joint = world->CreateJoint();
        // The joint is anchored at the proxy's own position, which for the upright crate is its
        // local point (0, 40, -20). Turning the crate about its centre therefore swings that
        // anchor away from the proxy's.
        joint->InitFixed(proxy, crate, Vector3(0.0f, -60.0f, 0.0f));
        PushPullAttachment& a = player->m_pushPull;
        a.joint = joint;
        a.body = proxy;
        a.objectBody = crate;
        // In the crate's own space. With the crate upright at (0, -100, 20) this is the world
        // point (0, -60, 20), on the side that faces the player.
        a.localContactPoint = qel::Vector4(0.0f, 40.0f, 0.0f, 0.0f);
        a.attached = 1;
    }
    // The attachment is emptied before the world is destroyed, because it points at the joint and
    // both bodies. The base TearDown comes last, since the lines before it still use the player
    // and the instance.
    void TearDown() override {
        player->m_pushPull = PushPullAttachment{};
        player->engagedObject = nullptr;
        player->held.Set(nullptr);
        // Replica stores the address of a controller that is local to the test body and is already
        // gone when TearDown runs, so the pointer has to be dropped here.
        instance->netController = nullptr;
        MultibodySystem::Destroy(world);
        gMultibodySystem = m_savedWorld;
        DestroyNetworkManager();
        PlayerActivities::TearDown();
    }
    // The crate turned so that its up axis leans by `degrees` toward `toward`
    // (the player faces -y; +x is the player's side).
    void Tilt(const Vector3& toward, float degrees) {
        // The direction must be a horizontal unit vector for the result to have length 1. For
        // example, 30 degrees toward (0, 1, 0) gives an up axis of (0, 0.5, 0.866). The
        // orientation is set outright and not added to the last one, so calls do not build up and
        // the crate's position stays put.
        const float r = degrees * 3.14159265f / 180.0f;
        const Vector3 up(toward.x * std::sin(r), toward.y * std::sin(r), std::cos(r));
        qel::Quat q;
        qel::QuatFromTwoVectors(q, qel::kWorldUp, up);
        crate->SetOrientation(q);
    }
    // Makes the player's instance a remotely controlled one within a network session. The instance
    // keeps the address of the controller passed in, so the caller must keep it alive while
    // conditions are being evaluated.
    void Replica(InstanceNetworkController& remote) {
        CreateNetworkManager()->SetSession(true, false, 1);
        remote.flags = InstanceNetworkController::kStateRemoteControlled;
        instance->netController = &remote;
    }

    PlayerObjectData* data = nullptr;
    MultibodySystemImpl* world = nullptr;
    Body* crate = nullptr;
    Body* proxy = nullptr;
    Joint* joint = nullptr;
    MultibodySystemImpl* m_savedWorld = nullptr;
};

// Checks each tilt four ways: the value function directly, then condition 317 with comparison 1
// (must detach), comparison 0 (must not), and comparison 1 negated.
TEST_F(EngagementConditions, TheGripLetsGoOnceTheCrateTiltsPastItsLimits) {
    // The player faces -y, so a crate leaning toward -y leans forward, away from the player, and
    // one leaning toward +y leans back.
    const Vector3 forward(0.0f, -1.0f, 0.0f), back(0.0f, 1.0f, 0.0f), side(1.0f, 0.0f, 0.0f);
    // Each direction has one angle on either side of its limit. At 180 degrees the up axis points
    // straight down, and the expected result is the one for an upright crate.
    struct Case {
        const char* name;
        Vector3 toward;
        float degrees;
        bool detach;
    } cases[] = {
        {"upright", forward, 0.0f, false},
        {"forward within 40", forward, 30.0f, false},
        {"forward past 40", forward, 50.0f, true},
        {"back past 20", back, 30.0f, true},
        {"back within 20", back, 10.0f, false},
        {"sideways past 30", side, 35.0f, true},
        {"sideways within 30", side, 20.0f, false},
        {"upside down reads its up axis the other way", forward, 180.0f, false},
    };
    for (const Case& c : cases) {
        Tilt(c.toward, c.degrees);
        EXPECT_EQ(PushPull_MustDetachValue(agent), c.detach) << c.name;
        EXPECT_EQ(Test(317, 1), c.detach) << c.name;
        EXPECT_EQ(Test(317, 0), !c.detach) << c.name;
        EXPECT_EQ(Test(317, 1, kSCConditionNegate), !c.detach) << c.name;
    }
}

// Starts from a tilt that does detach, 30 degrees back against a limit of 20, and then shows that
// each of the other checks overrides it by itself.
TEST_F(EngagementConditions, AFastContactOrAStretchedJointKeepsTheGripWhateverTheTilt) {
    Tilt(Vector3(0.0f, 1.0f, 0.0f), 30.0f);
    ASSERT_TRUE(PushPull_MustDetachValue(agent));
    crate->SetLinearVelocity(Vector3(60.0f, 0.0f, 0.0f));
    EXPECT_FALSE(PushPull_MustDetachValue(agent)) << "sliding faster than the horizontal limit";
    crate->SetLinearVelocity(Vector3(0.0f, 0.0f, 25.0f));
    EXPECT_FALSE(PushPull_MustDetachValue(agent)) << "rising faster than the vertical limit";
    // Back to rest, so that neither speed limit can be the reason for the results that follow.
    crate->SetLinearVelocity(Vector3());
    // The anchor sits about 44.7 from the crate's centre, so a turn of 30 degrees moves it by 2 x
    // 44.7 x sin(15), about 23. That is still under this limit of 30, and the grip must still let
    // go.
    data->pushPull.detachAnchorDistance = 30.0f;
    ASSERT_TRUE(PushPull_MustDetachValue(agent)) << "the tilt alone parts the anchors by about 23";
    // Lifting the crate by 60 changes the vertical part of the gap from about -17 to +43, while
    // about 15 remains along y. The anchors end up about 45 apart, over the limit of 30.
    crate->SetPosition(Vector3(0.0f, -100.0f, 80.0f));
    EXPECT_FALSE(PushPull_MustDetachValue(agent)) << "the joint's anchors 60 further apart";
    player->m_pushPull.joint = nullptr;
    EXPECT_FALSE(PushPull_MustDetachValue(agent)) << "no joint, nothing to measure";
}

// A speed of exactly 1 does not count as moving, and vertical speed is ignored. In the last case
// both components are below 1, but their combined length is about 1.13, so the length is what gets
// compared.
TEST_F(EngagementConditions, ContactMovingNeedsMoreThanUnitSpeedAcrossTheGround) {
    struct Case {
        Vector3 velocity;
        bool moving;
    } cases[] = {{Vector3(), false}, {Vector3(1.0f, 0.0f, 0.0f), false}, {Vector3(0.0f, 0.0f, 5.0f), false},
                 {Vector3(0.8f, 0.8f, 0.0f), true}};
    for (const Case& c : cases) {
        crate->SetLinearVelocity(c.velocity);
        EXPECT_EQ(Test(318, 1), c.moving) << c.velocity.x << " " << c.velocity.z;
        EXPECT_EQ(Test(318, 0), !c.moving);
    }
}

// A replica answers false to comparison 0 as well as to 1, negated or not, so a state script
// cannot use the negated form to learn that the grip holds.
TEST_F(EngagementConditions, OnThePartnersReplicaNeitherMustDetachNorContactMovingHoldsEvenNegated) {
    Tilt(Vector3(0.0f, 1.0f, 0.0f), 30.0f);
    // A speed of 3 is over the 1 needed for a moving contact but under the 50 that would block the
    // detach, so both conditions hold at the same time.
    crate->SetLinearVelocity(Vector3(3.0f, 0.0f, 0.0f));
    // Both conditions must be true before the instance becomes a replica; otherwise the false
    // results in the loop would prove nothing.
    ASSERT_TRUE(Test(317, 1));
    ASSERT_TRUE(Test(318, 1));
    InstanceNetworkController remote;
    Replica(remote);
    for (int16_t id : {int16_t(317), int16_t(318)})
        for (int16_t comparison : {int16_t(0), int16_t(1)})
            for (uint8_t flags : {uint8_t(0), uint8_t(kSCConditionNegate)})
                EXPECT_FALSE(Test(id, comparison, flags)) << id << " " << comparison << " " << int(flags);
}

// Comparison 0 wants the byte clear, while 1 and 3 both want it set. Case 2 is false for either
// value, just like the unknown case 7.
TEST_F(EngagementConditions, TheReloadConditionReadsTheEnteredByteByCase) {
    struct Case {
        uint8_t entered;
        int16_t comparison;
        bool result;
    } cases[] = {{0, 0, true}, {1, 0, false}, {1, 1, true}, {0, 1, false},
                 {1, 2, false}, {0, 2, false}, {1, 3, true}, {0, 3, false}, {1, 7, false}};
    for (const Case& c : cases) {
        upper->motion.stateChangeByte = c.entered;
        EXPECT_EQ(TestOn(upper, 307, c.comparison), c.result) << int(c.entered) << " " << c.comparison;
    }
    // Negation flips the answer of a known case. An unknown case returns false before the negate
    // flag is applied.
    upper->motion.stateChangeByte = 1;
    EXPECT_FALSE(TestOn(upper, 307, 1, kSCConditionNegate));
    EXPECT_FALSE(TestOn(upper, 307, 7, kSCConditionNegate)) << "an unknown case is false even negated";
}

// The flag on the object says that some player holds it but not which one. The engagement's held
// object settles that: if it is this object, the kind is reported as usual, otherwise it is 0.
TEST_F(EngagementConditions, TheEngagementKindIsZeroForAnObjectAnotherPlayerHolds) {
    Instance object;
    object.serial = 5;
    player->m_engagement->recordKind = kAttachKindPushPull;
    struct Case {
        const char* name;
        bool engaged;
        uint32_t flags;
        bool inUse;
        int32_t kind;
    } cases[] = {
        {"nothing engaged", false, 0, false, 0},
        {"free object", true, 0, false, 1},
        {"held by another", true, kObjectFlagHeldByPlayer, false, 0},
        {"held by this player", true, kObjectFlagHeldByPlayer, true, 1},
    };
    for (const Case& c : cases) {
        player->engagedObject = c.engaged ? &object : nullptr;
        object.flags = c.flags;
        player->m_engagement->heldObject.Set(c.inUse ? &object : nullptr);
        EXPECT_TRUE(Test(310, static_cast<int16_t>(c.kind))) << c.name;
        // The other of the two kinds must fail too, so a condition that is true for any comparison
        // would not pass.
        EXPECT_FALSE(Test(310, static_cast<int16_t>(c.kind == 0 ? 1 : 0))) << c.name;
    }
    // The object is local to this test, so the handle is cleared before it goes out of scope.
    player->m_engagement->heldObject.Set(nullptr);
    player->m_engagement->recordKind = 0;
}

// Families 6, 50 and 79 have a case each (197, 198 and 199), and 196 stands for the rest, with 12
// as the example here.
TEST_F(EngagementConditions, TheEngagedFamilyPicksOneOfFourCases) {
    auto* definition =
        static_cast<ObjectDefinition*>(qel::GetDefaultAllocator()->Alloc(sizeof(ObjectDefinition), qel::kMemTagMisc));
    *definition = ObjectDefinition{};
    auto* family =
        static_cast<ObjectFamilyHeader*>(qel::GetDefaultAllocator()->Alloc(sizeof(ObjectFamilyHeader), qel::kMemTagMisc));
    *family = ObjectFamilyHeader{0, 0, kObjectFamilyTag, 0};
    // The family is reached from the engaged instance through its tracker entry, the definition
    // and then this header. The loop can change familyId in place because the condition reads it
    // afresh on each evaluation.
    definition->familyData = qel::Ref32<ObjectFamilyHeader>(family);
    ObjectTrackerEntry entry{};
    entry.objectData = definition;
    Instance object;
    object.object = &entry;
    player->engagedObject = &object;
    struct Case {
        uint16_t family;
        int16_t trueCase;
    } cases[] = {{6, 197}, {50, 198}, {79, 199}, {12, 196}};
    for (const Case& c : cases) {
        family->familyId = c.family;
        // Tries all four cases for each family, so exactly one of them has to be true, and with
        // negation exactly the other three.
        for (int16_t comparison = 196; comparison <= 199; ++comparison) {
            EXPECT_EQ(Test(316, comparison), comparison == c.trueCase) << c.family << " " << comparison;
            EXPECT_EQ(Test(316, comparison, kSCConditionNegate), comparison != c.trueCase) << c.family;
        }
        EXPECT_FALSE(Test(316, 200)) << "cases outside 196-199";
    }
    // Dropped before the two allocations are freed, so that the player does not keep an object
    // whose definition is gone.
    player->engagedObject = nullptr;
    EXPECT_TRUE(Test(316, 196)) << "nothing engaged counts as family 0";
    qel::GetDefaultAllocator()->Free(family);
    qel::GetDefaultAllocator()->Free(definition);
}

// Condition 354 sends message 343 to the held object, and 357 sends 412 to the item in inventory
// list 12. With no receiver they do nothing, but they still return true, so they never hold up the
// conditions listed with them.
TEST_F(EngagementConditions, TheActingConditionsPostTheirMessagesAndAreAlwaysTrue) {
    EXPECT_TRUE(Test(354, 0)) << "no held object: nothing posted, still true";
    EXPECT_TRUE(Test(357, 0));
    EXPECT_TRUE(g_engagementPosted.empty());
    Instance held, gear;
    held.serial = 8;
    gear.serial = 9;
    // Both receivers log into the same vector, so the entry order also shows which condition
    // posted which message.
    held.messageHandler = gear.messageHandler = &RecordPosted;
    player->held.Set(&held);
    ASSERT_NE(player->m_inventory, nullptr);
    ItemEntry entry;
    entry.first.Set(&gear);
    player->m_inventory->lists[12].entries.Append(entry);
    EXPECT_TRUE(Test(354, 0));
    EXPECT_TRUE(Test(357, 0));
    ASSERT_EQ(g_engagementPosted.size(), 2u);
    EXPECT_EQ(g_engagementPosted[0], std::make_pair(&held, 343));
    EXPECT_EQ(g_engagementPosted[1], std::make_pair(&gear, 412));
    // The entry refers to an instance local to this test, so the list is emptied here. TearDown
    // clears the held object but does not touch the inventory.
    player->m_inventory->lists[12].entries.Clear();
}

// Neither the comparison nor the negate flag plays a part: comparison 0 with negate is true when
// the bit is set, and comparison 1 is false when it is clear.
TEST_F(EngagementConditions, ActionFlag8ReadsTheGravityBitOnly) {
    player->actionFlags = Player::kActionGravity;
    EXPECT_TRUE(Test(309, 0, kSCConditionNegate)) << "the negate bit is not used";
    // Three other bits are set, so a test for any nonzero flags would wrongly succeed here.
    player->actionFlags = 0x7u;
    EXPECT_FALSE(Test(309, 1));
    player->actionFlags = Player::kActionGravity;
}

// The targeting conditions read the targets by kind: the point list of the
// kind's choice unless a forced or locked target stands before it.
uint32_t g_targetHeight = 0;
// The argument that came with the last query 355. It lets a test check that the target was asked
// on behalf of the right agent.
uintptr_t g_meleeQueryAgent = 0;
// Stands in for a target's query handler: 214 returns the height a test has set, 355 says yes and
// notes its argument, and anything else gets 0.
uintptr_t AnswerTargetQueries(Instance*, int32_t query) {
    if (query == 214) return g_targetHeight;
    if (query == 355) {
        g_meleeQueryAgent = INSTANCE_GetQueryData();
        return 1;
    }
    return 0;
}

// Adds two possible targets and a log of the messages sent to the player's own instance. Tests
// place the targets into the numbered point lists by hand, so no search for targets has to run.
class TargetingConditions : public EngagementConditions {
protected:
    void SetUp() override {
        EngagementConditions::SetUp();
        ASSERT_NE(player->m_targeting, nullptr);
        ASSERT_NE(player->m_pointLists, nullptr);
        // Kept separately because some tests set the player's pointer to null and need this one to
        // put it back.
        targeting = player->m_targeting;
        lists = player->m_pointLists;
        // The three limits split the height into four bands: below 50, from 50, from 100, and from
        // 150 up.
        data->meleeHeightBands[0] = 50.0f;
        data->meleeHeightBands[1] = 100.0f;
        data->meleeHeightBands[2] = 150.0f;
        target.serial = 21;
        other.serial = 22;
        target.queryHandler = other.queryHandler = &AnswerTargetQueries;
        m_savedHandler = instance->messageHandler;
        instance->messageHandler = &RecordPosted;
        m_savedUpperOwner = upper->owner;
        // The second agent gets the same owner, so that conditions evaluated on it concern the
        // same player instance. TearDown restores the old owner.
        upper->owner = instance;
    }
    // The lists and the targeting record can still refer to the two targets, which die with the
    // fixture, so they are cleared first. The base TearDown follows once the player is no longer
    // needed.
    void TearDown() override {
        instance->messageHandler = m_savedHandler;
        upper->owner = m_savedUpperOwner;
        for (int32_t i = 0; i < PlayerPointLists::kLists; ++i) lists->ClearChosen(i);
        targeting->flags = 0;
        targeting->heldObject = qel::InstanceHandle{};
        EngagementConditions::TearDown();
    }
    // Counts the messages of one number sent to the player's instance; entries for other receivers
    // in the shared log do not count.
    int32_t Posted(int32_t message) const {
        int32_t n = 0;
        for (const auto& p : g_engagementPosted) n += p.first == instance && p.second == message ? 1 : 0;
        return n;
    }
    PlayerTargeting* targeting = nullptr;
    PlayerPointLists* lists = nullptr;
    // Members and not locals, so they are still alive while TearDown clears the references to
    // them.
    Instance target, other;

private:
    InstanceMessageHandler m_savedHandler = nullptr;
    Instance* m_savedUpperOwner = nullptr;
};

// The measured value is the target's height plus its z, less the player's z of 10. Height 30 at z
// 40 gives 60 and so band 211; height 60 at z -10 gives 40 and so band 210. A value equal to a
// limit belongs to the band above it.
TEST_F(TargetingConditions, TheMeleeTargetsHeightPicksOneOfFourBandsOnBothAgents) {
    lists->ChosenTarget(5)->Set(&target);
    instance->position.z = 10.0f;
    struct Case {
        uint32_t height;
        float z;
        int16_t band;
    } cases[] = {
        {20, 10.0f, 210},   {49, 10.0f, 210},  {50, 10.0f, 211},   {30, 40.0f, 211},
        {99, 10.0f, 211},   {100, 10.0f, 212}, {149, 10.0f, 212},  {150, 10.0f, 213},
        {400, 10.0f, 213},  {60, -10.0f, 210}, {0, 200.0f, 213},
    };
    for (const Case& c : cases) {
        g_targetHeight = c.height;
        target.position.z = c.z;
        for (int16_t band = 210; band <= 213; ++band) {
            EXPECT_EQ(Test(339, band), band == c.band) << c.height << " " << c.z << " " << band;
            EXPECT_EQ(Test(339, band, kSCConditionNegate), band != c.band) << c.height << " " << band;
            EXPECT_EQ(TestOn(upper, 339, band), band == c.band) << "agent 1, " << c.height << " " << band;
        }
        EXPECT_FALSE(Test(339, 209)) << "an unknown case";
        EXPECT_FALSE(Test(339, 214, kSCConditionNegate)) << "an unknown case, negated";
    }
}

TEST_F(TargetingConditions, WithoutAUsableMeleeTargetTheHeightIsFalseEvenNegated) {
    g_targetHeight = 20;
    struct Case {
        const char* name;
        Instance* chosen;
        uint32_t flags;
    } cases[] = {{"no target", nullptr, 0}, {"unusable target", &target, 0x80000}};
    // The flag 0x80000 makes a chosen target unusable, which has to give the same result as no
    // target at all: false in all four bands, negated or not, on both agents.
    for (const Case& c : cases) {
        lists->ChosenTarget(5)->Set(c.chosen);
        target.flags = c.flags;
        for (int16_t band = 210; band <= 213; ++band)
            for (uint8_t flags : {uint8_t(0), uint8_t(kSCConditionNegate)}) {
                EXPECT_FALSE(Test(339, band, flags)) << c.name << " " << band;
                EXPECT_FALSE(TestOn(upper, 339, band, flags)) << c.name << " " << band;
            }
    }
    // Nothing was kept for the stamp: a target chosen within the same
    // evaluation is measured.
    target.flags = 0;
    // Starts one new evaluation for both direct calls that follow. The stamp does not change
    // between them, so if the first call had stored its lack of a target, the second would wrongly
    // return false.
    ++agent->stamp;
    const SCCondition item{0, 339, 210, 0, 0};
    lists->ChosenTarget(5)->Set(nullptr);
    EXPECT_FALSE(agent->links[339].condition(agent, &agent->links[339].scratch, &item));
    lists->ChosenTarget(5)->Set(&target);
    EXPECT_TRUE(agent->links[339].condition(agent, &agent->links[339].scratch, &item));
}

// Bit 37 remembers that the request was made: three evaluations post one message, and clearing the
// bit allows one more. Comparison and negation do not affect the result.
TEST_F(TargetingConditions, TheLockOnRequestPostsItsMessageOnceUntilTheBitIsCleared) {
    for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(Test(306, 0)) << "always true, evaluation " << i;
    EXPECT_EQ(Posted(477), 1);
    EXPECT_TRUE(targeting->TestFlag(37));
    targeting->ClearFlag(37);
    EXPECT_TRUE(Test(306, 1, kSCConditionNegate));
    EXPECT_EQ(Posted(477), 2) << "asked again once the bit was cleared";
    player->m_targeting = nullptr;
    EXPECT_TRUE(Test(306, 0)) << "no targeting record: nothing posted, still true";
    EXPECT_TRUE(Test(356, 0));
    // Put back before the last check, which confirms that the evaluations without a record posted
    // nothing.
    player->m_targeting = targeting;
    EXPECT_EQ(Posted(477), 2);
}

TEST_F(TargetingConditions, TheTargetingRequestSetsItsBitsAndStartsAiming) {
    // A global that outlives the test, so it is zeroed both before the check and after it.
    g_playerTargetingRequested = 0;
    EXPECT_TRUE(Test(356, 0, kSCConditionNegate));
    EXPECT_TRUE(targeting->TestFlag(60));
    EXPECT_TRUE(targeting->TestFlag(32)) << "aiming started";
    EXPECT_EQ(g_playerTargetingRequested, 1);
    g_playerTargetingRequested = 0;
}

// Each case starts from a cleared state, arranges its targets, and is checked through the test
// function directly and then as a numbered status.
TEST_F(TargetingConditions, TheTargetPredicatesNeedAUsableTargetOfTheirKindThatTheirListPicks) {
    // The component tests look at whether something is stored under a number, so any pointer that
    // is not null will do.
    void* marker = &other;
    // Has to undo whatever any arrange function can set, except component 78, which the loop
    // removes itself. It also runs before anything has been stored, so removing a missing
    // component must be harmless.
    auto clear = [&] {
        for (int32_t i = 0; i < PlayerPointLists::kLists; ++i) lists->ClearChosen(i);
        targeting->flags = 0;
        targeting->heldObject = qel::InstanceHandle{};
        targeting->forcedTarget = qel::InstanceHandle{};
        target.flags = 0;
        INSTANCE_RemoveComponentFromMap(&target, 79);
        targeting->engagedTarget = qel::InstanceHandle{};
    };
    struct Case {
        const char* name;
        SCStatusTest test;
        int16_t id;
        // A plain function pointer, so the lambdas in the table cannot capture anything; all they
        // touch is passed in.
        void (*arrange)(PlayerTargeting&, PlayerPointLists&, Instance&, Instance&, void*);
        bool expected;
    } cases[] = {
        {"340: list 7's target", &PSCCF_PickedTargetIsTarget7, 340,
         [](PlayerTargeting&, PlayerPointLists& l, Instance& t, Instance&, void*) { l.ChosenTarget(7)->Set(&t); }, true},
        {"340: a forced target list 7 does not pick", &PSCCF_PickedTargetIsTarget7, 340,
         [](PlayerTargeting& g, PlayerPointLists& l, Instance& t, Instance& o, void*) {
             l.ChosenTarget(7)->Set(&t);
             // The forced target counts once bit 6 is set as well. It then stands before list 7's
             // choice, and since the list holds a different instance, the two do not match.
             g.forcedTarget.Set(&o);
             g.SetFlag(6);
         },
         false},
        {"340: unusable", &PSCCF_PickedTargetIsTarget7, 340,
         [](PlayerTargeting&, PlayerPointLists& l, Instance& t, Instance&, void*) {
             l.ChosenTarget(7)->Set(&t);
             t.flags = 0x80000;
         },
         false},
        {"342: an attack target", &PSCCF_HasAttackTarget, 342,
         [](PlayerTargeting&, PlayerPointLists& l, Instance& t, Instance&, void*) { l.ChosenTarget(0)->Set(&t); }, true},
        {"342: none", &PSCCF_HasAttackTarget, 342,
         [](PlayerTargeting&, PlayerPointLists&, Instance&, Instance&, void*) {}, false},
        {"342: unusable", &PSCCF_HasAttackTarget, 342,
         [](PlayerTargeting&, PlayerPointLists& l, Instance& t, Instance&, void*) {
             l.ChosenTarget(0)->Set(&t);
             t.flags = 0x80000;
         },
         false},
        {"341: bit 0x400 and list 5 picks the locked target", &PlayerSC_EngagedMeleeTarget, 341,
         [](PlayerTargeting& g, PlayerPointLists& l, Instance& t, Instance&, void*) {
             g.SetFlag(10);
             l.ChosenTarget(0)->Set(&t);
             l.ChosenTarget(5)->Set(&t);
         },
         true},
        {"341: without bit 0x400", &PlayerSC_EngagedMeleeTarget, 341,
         [](PlayerTargeting&, PlayerPointLists& l, Instance& t, Instance&, void*) { l.ChosenTarget(5)->Set(&t); }, false},
        {"341: list 5 picks another", &PlayerSC_EngagedMeleeTarget, 341,
         [](PlayerTargeting& g, PlayerPointLists& l, Instance& t, Instance& o, void*) {
             // The target in list 0 is the one that list 5 has to agree with. Here list 5 holds
             // the other instance, so bit 0x400 is not enough.
             g.SetFlag(10);
             l.ChosenTarget(0)->Set(&t);
             l.ChosenTarget(5)->Set(&o);
         },
         false},
        {"343: the held target picked by list 6", &PlayerSC_EngagementSlot6Held, 343,
         [](PlayerTargeting& g, PlayerPointLists& l, Instance& t, Instance&, void*) {
             g.heldObject.Set(&t);
             l.ChosenTarget(6)->Set(&t);
         },
         true},
        {"343: list 6 picks another", &PlayerSC_EngagementSlot6Held, 343,
         [](PlayerTargeting& g, PlayerPointLists& l, Instance& t, Instance& o, void*) {
             g.heldObject.Set(&t);
             l.ChosenTarget(6)->Set(&o);
         },
         false},
        {"343: nothing held", &PlayerSC_EngagementSlot6Held, 343,
         [](PlayerTargeting&, PlayerPointLists& l, Instance& t, Instance&, void*) { l.ChosenTarget(6)->Set(&t); }, false},
        {"337: kind 6 with attachment 79", &PlayerSC_EngagedTargetMarked, 337,
         [](PlayerTargeting&, PlayerPointLists& l, Instance& t, Instance&, void* m) {
             l.ChosenTarget(6)->Set(&t);
             INSTANCE_StoreComponentInMap(&t, 79, m);
         },
         true},
        {"337: kind 6 without it", &PlayerSC_EngagedTargetMarked, 337,
         [](PlayerTargeting&, PlayerPointLists& l, Instance& t, Instance&, void* m) {
             l.ChosenTarget(6)->Set(&t);
             // Storing 78 gives the target a component map that lacks 79, so the test has to look
             // for the number and not just for the presence of a map.
             INSTANCE_StoreComponentInMap(&t, 78, m);
         },
         false},
        {"337: a forced kind-6 target with 79 that list 6 has not chosen", &PlayerSC_EngagedTargetMarked, 337,
         [](PlayerTargeting& g, PlayerPointLists& l, Instance& t, Instance& o, void* m) {
             // The forced target does have component 79, but the result is false because list 6
             // holds the other instance.
             l.ChosenTarget(6)->Set(&o);
             g.forcedTarget.Set(&t);
             g.SetFlag(6);
             INSTANCE_StoreComponentInMap(&t, 79, m);
         },
         false},
        {"337: in a combat move, the engaged target with 79", &PlayerSC_EngagedTargetMarked, 337,
         [](PlayerTargeting& g, PlayerPointLists&, Instance& t, Instance&, void* m) {
             g.SetFlag(21);
             g.engagedTarget.Set(&t);
             INSTANCE_StoreComponentInMap(&t, 79, m);
         },
         true},
        {"337: in a combat move, the engaged target without it", &PlayerSC_EngagedTargetMarked, 337,
         [](PlayerTargeting& g, PlayerPointLists& l, Instance& t, Instance& o, void* m) {
             // List 6 holds a target with component 79, yet the result is false: while bit 21 is
             // set, the engaged target is the one examined and the list is not a fallback.
             g.SetFlag(21);
             g.engagedTarget.Set(&o);
             l.ChosenTarget(6)->Set(&t);
             INSTANCE_StoreComponentInMap(&t, 79, m);
         },
         false},
        {"337: in a combat move with nothing engaged", &PlayerSC_EngagedTargetMarked, 337,
         [](PlayerTargeting& g, PlayerPointLists& l, Instance& t, Instance&, void* m) {
             g.SetFlag(21);
             l.ChosenTarget(6)->Set(&t);
             INSTANCE_StoreComponentInMap(&t, 79, m);
         },
         false},
    };
    for (const Case& c : cases) {
        clear();
        c.arrange(*targeting, *lists, target, other, marker);
        // Reset for each case, so the check on the agent cannot pass on a value left by an earlier
        // one.
        g_meleeQueryAgent = 0;
        EXPECT_EQ(c.test(agent, nullptr), c.expected) << c.name;
        if (c.id == 341 && c.expected) {
            EXPECT_EQ(g_meleeQueryAgent, reinterpret_cast<uintptr_t>(agent)) << c.name << ": asked with the agent";
        }
        EXPECT_EQ(Test(c.id, 1), c.expected) << c.name << ", as a status";
        EXPECT_EQ(Test(c.id, 0), !c.expected) << c.name << ", as a status";
        INSTANCE_RemoveComponentFromMap(&target, 78);
    }
    clear();
    if (target.components != nullptr) {
        // The map was built in memory from the default allocator, so its destructor is called by
        // hand before the memory is returned. The pointer is then set to null so that nothing
        // reaches the freed map.
        target.components->~VectorMap();
        qel::GetDefaultAllocator()->Free(target.components);
        target.components = nullptr;
    }
    player->m_targeting = nullptr;
    // Without a targeting record the five conditions must answer false and not follow the null
    // pointer.
    for (int16_t id : {337, 340, 341, 342, 343}) EXPECT_FALSE(Test(id, 1)) << id << " without a targeting record";
    player->m_targeting = targeting;
}

// Turns off one of the three requirements at a time, so each false result has a single cause.
TEST_F(TargetingConditions, TheBallRollAttachmentNeedsTheHeldObjectProperty328AndAttachment5) {
    Instance held;
    held.serial = 31;
    void* marker = &other;
    struct Case {
        const char* name;
        bool holding, property, component;
        bool attached;
    } cases[] = {
        {"all three", true, true, true, true},
        {"nothing held", false, true, true, false},
        {"property 328 off", true, false, true, false},
        {"no attachment 5", true, true, false, false},
    };
    for (const Case& c : cases) {
        player->held.Set(c.holding ? &held : nullptr);
        Bool(328, c.property);
        // The component is stored on the object even when the player does not hold it, so in that
        // case the missing hold alone explains the false result.
        if (c.component) INSTANCE_StoreComponentInMap(&held, 5, marker);
        EXPECT_EQ(Test(326, 1), c.attached) << c.name;
        EXPECT_EQ(Test(326, 0), !c.attached) << c.name;
        EXPECT_EQ(Test(326, 1, kSCConditionNegate), !c.attached) << c.name;
        EXPECT_EQ(TestOn(upper, 326, 1), c.attached) << c.name << ", agent 1 reads agent 0's property";
        EXPECT_FALSE(Test(326, 2)) << c.name << ", an unknown case";
        // Removed after each case; otherwise the last one, which expects no component 5, would
        // still find it.
        INSTANCE_RemoveComponentFromMap(&held, 5);
    }
    // The player lets go of the object before its component map is destroyed, and before the local
    // instance itself goes out of scope.
    player->held.Set(nullptr);
    if (held.components != nullptr) {
        held.components->~VectorMap();
        qel::GetDefaultAllocator()->Free(held.components);
        held.components = nullptr;
    }
}

}  // namespace
