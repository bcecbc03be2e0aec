// The player's conditions on ground, air, walls, death, its latches and
// counters, gear, targeting and camera, the animation conditions of the
// default table, and the conditions on the ridden vehicle.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "anim/anim_component.h"
#include "anim/animation_data.h"
#include "camera/camera_manager.h"
#include "camera/camera_view.h"
#include "core/memory/allocator.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "game/combat/health_component.h"
#include "game/player/inventory.h"
#include "game/player/player_components.h"
#include "game/player/player_conditions_fixture.h"
#include "game/player/player_object_data.h"
#include "game/player/player_support.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/statecontrol/sc_status_conditions.h"
#include "instance/record/instance.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "support/collision_mesh_fixture.h"

namespace {

// The shared fixture points both agents, agent and upper, at one plain Instance that the test
// owns, so a condition that looks at its agent's owner reads exactly the fields a test writes. The
// player's own m_instance is a separate pointer. Tests whose code goes through the player rather
// than the agent set it to &owner themselves and put it back.
class StatusConditions : public PlayerConditions {
protected:
    void SetUp() override {
        PlayerConditions::SetUp();
        owner.serial = 11;
        agent->owner = &owner;
        upper->owner = &owner;
    }
    void TearDown() override {
        // All links into test storage are cut before the base teardown runs. The owner is a member
        // of this fixture, the ridden vehicle is a member of a derived one, and link 236 can still
        // hold the address of an SCProperty local to a test body that has already returned.
        agent->owner = nullptr;
        upper->owner = nullptr;
        // The reader is installed for the whole process, not per player, so leaving it set would
        // let the next test read a vehicle view it never asked for.
        PLAYER_SetVehicleReader(nullptr);
        player->vehicle = qel::InstanceHandle{};
        for (int16_t id : {236, 181}) agent->links[id].propertyValue = nullptr;
        PlayerConditions::TearDown();
    }
    // One update of both agents' counters and a fresh stamp.
    void Update() {
        // Each counter goes up by one on both agents, so a counter set to 0 by a test and followed
        // by n calls reads n on either agent. Nothing here ever resets one; tests write the
        // counters directly for that.
        for (Agent* a : {agent, upper})
            for (int32_t& c : a->motion.updateCounters) ++c;
    }
    Instance owner;
};

// ---- counters and latches ----------------------------------------------------

TEST_F(StatusConditions, OnSlopeSlideRearmsEveryFourthUpdateAndMarksTheEnd) {
    // Eight updates are played. The slide is on in 1 to 6, so comparison 3 is due in updates 1 and
    // 5, four apart, and comparison 2 only in update 7, the first without a slide. Update 8 shows
    // that the end is reported once. The slope flag stays 1 throughout, so the slide value alone
    // drives the table.
    player->slopeFlag = 1;
    player->slopeSlide = 1.0f;
    agent->motion.updateCounters[0] = 0;
    struct Step {
        bool sliding;
        bool armed;   // comparison 3
        bool ended;   // comparison 2
        bool slide;   // comparison 1
    };
    const Step steps[] = {
        {true, true, false, true},  {true, false, false, true}, {true, false, false, true},
        {true, false, false, true}, {true, true, false, true},  {true, false, false, true},
        {false, false, true, false}, {false, false, false, false},
    };
    int32_t n = 0;
    for (const Step& s : steps) {
        ++n;
        player->slopeSlide = s.sliding ? 1.0f : 0.0f;
        Update();
        // All four comparisons are asked within one update, so the edge answers, 3 and 2, have to
        // come out right without being disturbed by the plain on and off questions, 1 and 0, that
        // follow.
        EXPECT_EQ(Test(112, 3), s.armed) << "update " << n;
        EXPECT_EQ(Test(112, 2), s.ended) << "update " << n;
        EXPECT_EQ(Test(112, 1), s.slide) << "update " << n;
        EXPECT_EQ(Test(112, 0), !s.slide) << "update " << n;
    }
    // Sliding needs the slope flag as well as the slide value.
    player->slopeFlag = 0;
    player->slopeSlide = 1.0f;
    Update();
    EXPECT_FALSE(Test(112, 1));
    // The proxy's support counter: 3 once it is below -2.
    agent->motion.updateCounters[1] = -3;
    // The bound is strict: -3 satisfies comparison 3 and -2 does not. Comparison 1 holds together
    // with 3 at -3, and comparison 2 answers for a counter of exactly 0.
    EXPECT_TRUE(Test(113, 3));
    EXPECT_TRUE(Test(113, 1));
    agent->motion.updateCounters[1] = -2;
    EXPECT_FALSE(Test(113, 3));
    agent->motion.updateCounters[1] = 0;
    EXPECT_TRUE(Test(113, 2));
    EXPECT_FALSE(Test(113, 7)) << "unhandled";
}

// Counter 2 acts as the number of updates since ground was last found. At 0 comparison 1 holds, at
// 1 both 0 and 2 hold, and at 2 only 0 is left. Comparison 2 is therefore an edge taken from the
// counter itself and needs no earlier evaluation to compare with.
TEST_F(StatusConditions, OnGroundLeavesTheGroundOnlyInTheFirstUpdateWithoutContact) {
    agent->motion.updateCounters[2] = 0;   // the movement code found ground
    EXPECT_TRUE(Test(116, 1));
    EXPECT_FALSE(Test(116, 2));
    Update();
    EXPECT_TRUE(Test(116, 0));
    EXPECT_TRUE(Test(116, 2)) << "the first update in the air";
    Update();
    EXPECT_TRUE(Test(116, 0));
    EXPECT_FALSE(Test(116, 2)) << "only the first";
    // Riding an instance or standing on an object counts as ground.
    player->onObject = 1;
    // Counter 2 still stands at 2 from the updates above, so only the object flag can make this
    // hold. The same goes for the ridden instance below.
    EXPECT_TRUE(Test(116, 1));
    player->onObject = 0;
    Instance ridden;
    ridden.serial = 5;
    player->ridden.Set(&ridden);
    EXPECT_TRUE(Test(116, 1));
    // The ridden instance is a local, so the handle is emptied before the test ends. The check
    // that follows also shows that the airborne answer comes back once neither kind of support is
    // left.
    player->ridden = qel::InstanceHandle{};
    EXPECT_FALSE(Test(116, 1));
    EXPECT_FALSE(Test(116, 4)) << "unhandled";
    EXPECT_TRUE(Test(116, 4, kSCConditionNegate)) << "false before the negate bit";
}

TEST_F(StatusConditions, LatchesAndTriggersAreUsedUpByReadingThem) {
    agent->motion.eventLatch[0] = 1;
    agent->motion.eventLatch[1] = 1;
    // The links are called directly here, so both reads of the latch fall under this one stamp.
    // The second answer is false because the first read cleared the latch, not because a new pass
    // began.
    ++agent->stamp;
    const SCCondition latch{0, 133, 0, 0, 0};
    EXPECT_TRUE(agent->links[133].condition(agent, &agent->links[133].scratch, &latch));
    EXPECT_FALSE(agent->links[133].condition(agent, &agent->links[133].scratch, &latch)) << "same pass";
    EXPECT_EQ(agent->motion.eventLatch[1], 0);
    agent->motion.triggerByte = 1;
    agent->motion.triggerCompanion = 1;
    // If the negate bit were applied, the first call would give false and the second true. The
    // opposite is expected, so the answer is the trigger byte itself, and reading it clears the
    // companion byte as well.
    const SCCondition trigger{0, 132, 1, kSCConditionNegate, 0};   // operand and negate bit not read
    EXPECT_TRUE(agent->links[132].condition(agent, &agent->links[132].scratch, &trigger));
    EXPECT_FALSE(agent->links[132].condition(agent, &agent->links[132].scratch, &trigger));
    EXPECT_EQ(agent->motion.triggerCompanion, 0);
}

// The five ways the gameplay latch finds its scratch: l (already on before)
// shows as comparison 2 when the value is off, as not-3 when it is on.
TEST_F(StatusConditions, GameplayBoolLatchesOnItsScratch) {
    // The owner column says who last wrote the scratch and when, relative to a current stamp of
    // 100: the same agent at 100, at 99, at 90, or the other agent at 100's place in time. The
    // word left in the scratch means something different in each case.
    enum Owner { kThisStamp, kPreviousStamp, kOlderStamp, kOtherAgent };
    struct Row {
        Owner owner;
        int32_t w;
        bool v;
        bool latched;
        int32_t stored;
    };
    // A word from this stamp is kept as it is, and its sign answers: 236 is latched, -236 is not.
    // A word from the previous stamp is judged again: 0 with the value on gives not latched and
    // stores -236, so comparison 3 reports going on. A stamp older than that drops the latch, as
    // 236 with the value on then counts as new. Another agent's 236 still reads as latched while
    // the value is off, but 0 replaces it.
    const Row rows[] = {
        {kThisStamp, 236, true, true, 236},     {kThisStamp, -236, true, false, -236},
        {kThisStamp, 236, false, true, 236},    {kPreviousStamp, -236, false, true, -236},
        {kPreviousStamp, 236, true, true, 236}, {kPreviousStamp, 0, true, false, -236},
        {kPreviousStamp, 0, false, false, 0},   {kPreviousStamp, 7, true, true, 236},
        {kPreviousStamp, 7, false, false, 0},   {kOlderStamp, 236, true, false, -236},
        {kOtherAgent, 236, false, true, 0},
    };
    // Condition 260 takes its on or off value from property 236, which is why the stored words are
    // that id with a sign. The loop switches the property by writing this local.
    SCProperty value{236, 2, 0};
    agent->links[236].propertyValue = &value;
    ConditionScratch& scratch = agent->links[260].scratch;
    int32_t n = 0;
    for (const Row& r : rows) {
        ++n;
        value.value = r.v ? 1 : 0;
        for (int16_t comparison : {2, 3}) {
            // The whole scratch is planted again for each comparison, because an evaluation
            // rewrites its agent, stamp and value. Without that, comparison 3 would always find a
            // scratch already stamped 100 and every row would turn into a kThisStamp row.
            agent->stamp = 100;
            scratch.agent = r.owner == kOtherAgent ? upper : agent;
            scratch.stamp = r.owner == kThisStamp ? 100 : r.owner == kPreviousStamp ? 99 : 90;
            scratch.value = r.w;
            const SCCondition item{0, 260, comparison, 0, 0};
            const bool got = agent->links[260].condition(agent, &scratch, &item);
            const bool want = comparison == 2 ? r.latched && !r.v : r.v && !r.latched;
            EXPECT_EQ(got, want) << "row " << n << " comparison " << comparison;
            EXPECT_EQ(scratch.value, r.stored) << "row " << n;
            EXPECT_EQ(scratch.agent, agent);
            EXPECT_EQ(scratch.stamp, 100u);
        }
    }
    value.value = 1;
    EXPECT_TRUE(Test(260, 1));
    EXPECT_FALSE(Test(260, 0));
    EXPECT_FALSE(Test(260, 9)) << "unhandled";
}

// ---- answer kinds ---------------------------------------------------------------

TEST_F(StatusConditions, EdgeStatusReportsNoEdgeOnTheFirstEvaluationAfterAnotherAgent) {
    // Each pair of functions switches one situation on and off. The sequence matters: every
    // evaluation records the value it saw, whichever comparison was asked, so an edge is a change
    // since the last evaluation and a second question without a change gets false.
    struct Case {
        int16_t id;
        void (*on)(Player*);
        void (*off)(Player*);
    };
    const Case cases[] = {
        {106, [](Player* p) { p->headroomShort = 1; }, [](Player* p) { p->headroomShort = 0; }},
        {109, [](Player* p) { p->m_targeting->SetFlag(30, true); }, [](Player* p) { p->m_targeting->SetFlag(30, false); }},
    };
    for (const Case& c : cases) {
        ConditionScratch& scratch = agent->links[c.id].scratch;
        // The planted value is off and the situation is on, so a plain comparison would report an
        // edge. Because the scratch belongs to the other agent, the first evaluation only takes it
        // over and records the value; from the second one on, edges count.
        scratch = ConditionScratch{upper, 1, 0, 0};   // another agent's, value off
        c.on(player);
        EXPECT_FALSE(Test(c.id, 3)) << c.id << ": no edge on the first evaluation";
        EXPECT_TRUE(Test(c.id, 1)) << c.id;
        EXPECT_FALSE(Test(c.id, 3)) << c.id;
        c.off(player);
        EXPECT_TRUE(Test(c.id, 2)) << c.id << ": went off";
        EXPECT_FALSE(Test(c.id, 2)) << c.id;
        c.on(player);
        EXPECT_TRUE(Test(c.id, 3)) << c.id << ": went on";
        c.off(player);
        EXPECT_FALSE(Test(c.id, 5)) << c.id << ": unhandled";
    }
}

TEST_F(StatusConditions, YesNoConditionsReadTheirSituation) {
    struct Row {
        const char* what;
        int16_t id;
        // The setters are lambdas without captures so that they convert to a plain function
        // pointer. Whatever a row touches has to come in through the parameters, which is why all
        // of them share one signature even where an argument is unused.
        void (*set)(Player*, Agent*, Instance*, bool);
    };
    const Row rows[] = {
        {"instance flag bit 0", 105, [](Player* p, Agent* a, Instance* o, bool on) { o->flags = on ? 1u : 0u; }},
        {"instance flag bit 0 (107)", 107, [](Player* p, Agent* a, Instance* o, bool on) { o->flags = on ? 1u : 0u; }},
        {"on stairs", 123, [](Player* p, Agent* a, Instance* o, bool on) { p->onStairs = on ? 1 : 0; }},
        {"falling byte", 125, [](Player* p, Agent* a, Instance* o, bool on) { a->motion.fallingByte = on ? 1 : 0; }},
        {"motion flag", 115, [](Player* p, Agent* a, Instance* o, bool on) { a->motion.motionFlag = on ? 1 : 0; }},
        {"downward velocity", 127,
         [](Player* p, Agent* a, Instance* o, bool on) { o->motion[kInstanceMotionVelocity + 2] = on ? -1.0f : 1.0f; }},
        {"cheat mode", 122,
         [](Player* p, Agent* a, Instance* o, bool on) { p->m_flags = on ? p->m_flags | 0x10u : p->m_flags & ~0x10u; }},
        {"state byte A", 111, [](Player* p, Agent* a, Instance* o, bool on) { a->motion.stateByteA = on ? 1 : 0; }},
    };
    // Each row is switched on, checked, then switched off and checked again. The off half is also
    // the cleanup: the rows share one player, agent and owner, so a situation left on could answer
    // for a later row.
    for (const Row& r : rows) {
        r.set(player, agent, &owner, true);
        EXPECT_TRUE(Test(r.id, 1)) << r.what;
        EXPECT_FALSE(Test(r.id, 0)) << r.what;
        EXPECT_FALSE(Test(r.id, 1, kSCConditionNegate)) << r.what;
        r.set(player, agent, &owner, false);
        EXPECT_FALSE(Test(r.id, 1)) << r.what;
        EXPECT_TRUE(Test(r.id, 0)) << r.what;
    }
    // State byte B: comparison 0 inverts, any other keeps the byte.
    agent->motion.stateByteB = 1;
    // Comparison 7 has no meaning of its own here and still returns the byte, unlike the
    // conditions above that answer false to a comparison they do not know.
    EXPECT_TRUE(Test(114, 7));
    EXPECT_FALSE(Test(114, 0));
    // A still owner stands (agent 1's 147); one a centimetre per frame does not.
    owner.motion[kInstanceMotionVelocity + 2] = 0.0f;
    // The downward velocity row leaves a vertical speed of 1.0 behind, so that part is zeroed
    // first and the level speed alone decides. The limit lies between the two values tried, 3.0
    // and 3.2.
    owner.motion[kInstanceMotionVelocity] = 3.0f;
    EXPECT_TRUE(TestOn(upper, 147, 0));
    owner.motion[kInstanceMotionVelocity] = 3.2f;
    EXPECT_FALSE(TestOn(upper, 147, 0));
    // Condition 117 waits 2 frames after request 456 (never made: time 0)
    // unless the player is attached within 6 of its item.
    const uint32_t savedTime = gGT.gameTimeMs;
    // The clock is global, so it is saved and put back afterwards. At 30 frames a second the 2
    // frame wait lasts about 66.7 ms, which 100 has passed and 50 has not.
    gGT.gameTimeMs = 100;   // 3 frames
    EXPECT_TRUE(Test(117, 1));
    gGT.gameTimeMs = 50;    // 1.5 frames
    EXPECT_FALSE(Test(117, 1));
    gGT.gameTimeMs = savedTime;
}

// One HealthComponent local serves first the owner and later the second player. It has to be
// detached from each of them before the test returns, or their instances would keep a pointer into
// a dead stack frame.
TEST_F(StatusConditions, DeadReadsTheHealthComponentAndCountsNoneAsDead) {
    // The first expectation is only meaningful if the owner starts without a health component, so
    // this stops the test instead of letting it pass or fail for another reason.
    ASSERT_EQ(owner.health, nullptr);
    EXPECT_TRUE(Test(124, 1)) << "no health component";
    qel::HealthComponent health;
    health.m_health = 10;
    owner.health = &health;
    EXPECT_FALSE(Test(124, 1));
    EXPECT_TRUE(Test(124, 0));
    health.m_health = 0;
    EXPECT_TRUE(Test(124, 1));
    owner.health = nullptr;
    // Death of the last one in play: a single player should always die.
    EXPECT_TRUE(Test(149, 1));
    // The player count is global state. It is raised to 2 for the last-in-play, paired move and
    // revive checks and set back to 1 at the end.
    test_players::SetPlayers(2);
    Player* other = PlayerManager::GetPlayer(1);
    ASSERT_NE(other, nullptr);
    health.m_health = 5;
    other->m_instance->health = &health;
    EXPECT_FALSE(Test(149, 1)) << "the other player is still in play";
    other->m_flags |= 0x40;
    // The second player's health is still 5 here, so the change comes from the flag alone: a
    // player can count as out of play without being dead.
    EXPECT_TRUE(Test(149, 1)) << "flag 0x40 takes it out of play";
    EXPECT_TRUE(Test(149, 7)) << "unhandled keeps the value";
    other->m_instance->health = nullptr;
    // The other player is not ready for the paired move without a partner.
    EXPECT_FALSE(Test(108, 1));
    other->partnerReady = 1;
    EXPECT_TRUE(Test(108, 1));
    // Its revive code, named by an item of source 2450.
    other->reviveMessageCode = 33;
    // These items are built by hand because the first field, the source, takes part in the answer.
    // Both carry the right code, 33, yet only the one from source 2450 matches.
    const SCCondition revive{2450, 151, 33, 0, 0};
    const SCCondition otherSource{20, 151, 33, 0, 0};
    EXPECT_TRUE(agent->links[151].condition(agent, &agent->links[151].scratch, &revive));
    EXPECT_FALSE(agent->links[151].condition(agent, &agent->links[151].scratch, &otherSource));
    test_players::SetPlayers(1);
}

TEST_F(StatusConditions, StatusTestsOverGearTargetingAndCountdowns) {
    Inventory& inventory = *player->m_inventory;
    inventory.inUseList = 7;
    // The predicates below are called directly, without an SCCondition, and some on the upper
    // agent, since they go through the agent to the player and never look at an item.
    EXPECT_TRUE(PlayerSC_InUseList7or12(upper, nullptr));
    inventory.inUseList = 3;
    EXPECT_FALSE(PlayerSC_InUseList7or12(upper, nullptr));
    player->m_targeting->SetFlag(22, true);
    EXPECT_TRUE(PlayerSC_TargetingTest(agent, nullptr));
    player->countdownD = 0.0f;
    EXPECT_TRUE(PlayerSC_CountdownDZero(upper, nullptr));
    player->countdownD = 0.5f;
    EXPECT_FALSE(PlayerSC_CountdownDZero(upper, nullptr));
    // The two properties have opposite defaults: with no value present, 342 answers true and 358
    // answers false.
    EXPECT_TRUE(PlayerSC_Property342(agent, nullptr)) << "no agent has 342";
    EXPECT_FALSE(PlayerSC_Property358(agent, nullptr)) << "358 without a value";
    SCProperty p358{358, 2, 1};
    agent->links[358].propertyValue = &p358;
    EXPECT_TRUE(PlayerSC_Property358(agent, nullptr));
    EXPECT_TRUE(Test(259, 3)) << "259 went on with 358";
    // The fixture's teardown clears only links 236 and 181, so this link to a local property has
    // to be cleared here.
    agent->links[358].propertyValue = nullptr;
    // The weapon switch: requested against active slot, then the item held.
    Instance item;
    item.serial = 9;
    inventory.requestedSlot = 2;
    inventory.inUseList = -1;
    // The check has two stages. First the requested slot is compared with the active one, 2
    // against -1. Once both are 2, the item in hand is compared with the slot's item: empty
    // against empty is settled, while a held item against an empty slot means the switch is still
    // under way.
    EXPECT_TRUE(PlayerSC_InventorySelectionChanging(&inventory));
    inventory.inUseList = 2;
    EXPECT_FALSE(PlayerSC_InventorySelectionChanging(&inventory)) << "slot 2 is empty and nothing is held";
    inventory.activeItem.Set(&item);
    EXPECT_TRUE(PlayerSC_InventorySelectionChanging(&inventory)) << "the hand holds another item";
    inventory.requestedSlot = inventory.inUseList = -1;
    // The item is still in hand here. With no slot requested and none active the second stage is
    // not reached, so a held item alone does not count as a change.
    EXPECT_FALSE(PlayerSC_InventorySelectionChanging(&inventory));
    // Countdowns as statuses: 129 went on when A runs out.
    player->countdownA = 1.0f;
    // This evaluation does more than check the value: it records 129 as off, which gives the
    // comparison 3 below an edge to report once the countdown reaches 0.
    EXPECT_FALSE(Test(129, 1));
    player->countdownA = 0.0f;
    EXPECT_TRUE(Test(129, 3));
    player->countdownC = 0.0f;
    EXPECT_TRUE(TestOn(upper, 352, 1));
    player->countdownC = 0.25f;
    // Comparison 2 is the went-off edge. The evaluation just before it, at 0, recorded the status
    // as on.
    EXPECT_TRUE(TestOn(upper, 352, 2));
    // The contact list: 257 any, 258 all four.
    player->m_targeting->contactCount = 4;
    EXPECT_TRUE(Test(257, 1));
    EXPECT_TRUE(Test(258, 1));
    player->m_targeting->contactCount = 1;
    EXPECT_FALSE(Test(258, 1));
    player->m_targeting->contactCount = 0;
    // The handle refers to the local item, so it is emptied before the item goes out of scope.
    inventory.activeItem = qel::InstanceHandle{};
}

// The player's three component pointers are set aside, nulled and put back at the end, because the
// base teardown and later tests expect the real ones.
TEST_F(StatusConditions, AbsentTargetingInventoryAndCameraAnswerFalse) {
    PlayerTargeting* targeting = player->m_targeting;
    Inventory* inventory = player->m_inventory;
    CameraManager* cameras = player->m_cameraManager;
    player->m_targeting = nullptr;
    player->m_inventory = nullptr;
    player->m_cameraManager = nullptr;
    EXPECT_FALSE(PlayerSC_TargetingTest(agent, nullptr));
    EXPECT_FALSE(PlayerSC_InUseList7or12(agent, nullptr));
    EXPECT_FALSE(PlayerSC_InventorySelectionChanging(nullptr));
    for (int16_t id : {109, 110, 128, 141, 148, 257, 258}) EXPECT_FALSE(Test(id, 1)) << id;
    EXPECT_FALSE(TestOn(upper, 351, 1));
    EXPECT_FALSE(TestOn(upper, 346, 1));
    // With no camera, 136 and 137 return before they touch the scratch or apply the negate bit.
    // The unchanged stamp proves the first, and the false answer to a negated question proves the
    // second. A negated camera condition therefore does not fire just because there is no camera.
    const ConditionScratch before = agent->links[136].scratch;
    EXPECT_FALSE(Test(136, 0));
    EXPECT_FALSE(Test(137, 0, kSCConditionNegate)) << "no camera: false even negated";
    EXPECT_EQ(agent->links[136].scratch.stamp, before.stamp) << "the scratch is left alone";
    player->m_targeting = targeting;
    player->m_inventory = inventory;
    player->m_cameraManager = cameras;
}

TEST_F(StatusConditions, CameraAndAimAngles) {
    CameraManager cameras;
    CameraManager* saved = player->m_cameraManager;
    player->m_cameraManager = &cameras;
    // A camera tilted by 0.5 (28.6 degrees).
    SetDefaultCameraTransform(CAMERA_MatrixFromRotation(qel::Vector3(0.5f, 0.0f, 0.0f), qel::Vector3()));
    // 136 asks for an angle above its operand and 137 for one below. With 28.6 degrees the
    // operands 28 and 29 lie on either side, so the pair pins down the direction of both
    // comparisons.
    EXPECT_TRUE(Test(136, 28));
    EXPECT_FALSE(Test(137, 28));
    EXPECT_TRUE(Test(137, 29));
    // Aim forward against the move stick's reference heading (yaw 0 faces
    // (0, -1, 0)): opposed within the 3 degree cone.
    MoveStickFilter& stick = player->m_stateControl->moveStick;
    player->aimFrame.m[2][0] = 0.0f;
    player->aimFrame.m[2][1] = 1.0f;
    player->aimFrame.m[2][2] = 0.0f;
    // At heading 0 the reference is (0, -1, 0) and the aim is (0, 1, 0), exactly opposed, which is
    // 0 degrees off the cone's middle. The later headings turn the reference away from that: 0.04
    // radians is about 2.3 degrees and stays inside 3, 45 degrees does not.
    stick.SetHeadingReference(0.0f, false);
    EXPECT_TRUE(Test(145, 0));
    stick.SetHeadingReference(0.04f, false);
    EXPECT_TRUE(Test(145, 0)) << "2.3 degrees off is inside the cone";
    stick.SetHeadingReference(0.7853982f, false);   // 45 degrees off the reverse
    EXPECT_FALSE(Test(145, 0));
    stick.SetHeadingReference(3.1415927f, false);
    EXPECT_FALSE(Test(145, 0)) << "aiming along the reference";
    SCProperty cone;
    // Property 181 takes the place of the 3 degree default. The heading of 45 degrees set next is
    // the one that failed a moment ago, so only the wider cone can make it pass.
    SetFloat(cone, 181, 90.0f);
    stick.SetHeadingReference(0.7853982f, false);
    EXPECT_TRUE(Test(145, 0)) << "a cone of 90 degrees takes any aim not along the reference";
    // The aim against the camera's second axis reversed: 90 degrees across
    // it, 180 along it.
    SetDefaultCameraTransform(qel::kMatrix4Identity);
    // With the identity camera the reversed second axis is (0, -1, 0). An aim along x stands at 90
    // degrees to it, so operand 91 holds and 89 fails; an aim along +y stands at 180, so 179 fails
    // and its negation holds.
    player->aimFrame.m[2][0] = 1.0f;
    player->aimFrame.m[2][1] = 0.0f;
    EXPECT_TRUE(Test(146, 91));
    EXPECT_FALSE(Test(146, 89));
    player->aimFrame.m[2][0] = 0.0f;
    player->aimFrame.m[2][1] = 1.0f;
    EXPECT_FALSE(Test(146, 179));
    EXPECT_TRUE(Test(146, 179, kSCConditionNegate));
    player->aimFrame.m[2][1] = 0.0f;
    EXPECT_FALSE(Test(146, 180)) << "an aim of no length is not measured";
    // An aim of length zero has no angle, so the condition gives up before the negate bit is
    // applied. Both the plain and the negated question get false, as with an absent camera.
    EXPECT_FALSE(Test(146, 180, kSCConditionNegate));
    player->m_cameraManager = saved;
}

// ---- the animation conditions of the default table ---------------------------

class AnimationConditions : public StatusConditions {
protected:
    // The owner gets an animation component of its own, created after the base setup. It has to be
    // destroyed before the base teardown, because the owner dies with the fixture and the base
    // fixture knows nothing of the component.
    void SetUp() override {
        StatusConditions::SetUp();
        owner.anim = AnimComponent::Create(2, &owner);
        processor = owner.anim->GetProcessor(0);
        std::memset(&animation, 0, sizeof animation);
    }
    void TearDown() override {
        AnimComponent::Destroy(owner.anim);
        owner.anim = nullptr;
        StatusConditions::TearDown();
    }
    // A default-table condition on agent 0.
    bool Default(int16_t id, int16_t operand) {
        // The function comes from the manager's default table while the scratch is the agent's own
        // for the same id. Moving the stamp on makes each call a new pass, so that nothing held
        // for the current stamp carries over from the call before.
        ++agent->stamp;
        const SCCondition item{0, id, operand, 0, 0};
        return StateControlManager::Get()->links[id].condition(agent, &agent->links[id].scratch, &item);
    }
    // The duration follows from frame time times key count: 100 by 10 keys gives 1000. With 0 keys
    // the track loses its animation altogether and the duration becomes 0, while the track time is
    // still set.
    void Play(float time, int16_t frameTime, uint16_t keys) {
        AnimTrack* track = processor->GetTrack(processor->currentTrack);
        animation.frameTime = frameTime;
        animation.keyCount = keys;
        track->animation = keys != 0 ? &animation : nullptr;
        track->time = time;
    }
    // Borrowed from owner.anim, so it is valid only between this fixture's setup and teardown.
    AnimProcessor* processor = nullptr;
    AnimationData animation;
};

TEST_F(AnimationConditions, TheDefaultTableAnswersBlendTimeAndSpeed) {
    StateControlManager* m = StateControlManager::Get();
    // The table entries are checked before any answer is. If a later expectation fails, the
    // arithmetic is at fault and not an id routed to another function.
    for (int16_t id = 36; id <= 41; ++id) EXPECT_EQ(m->links[id].condition, &SCCondFunction_BlendParameter) << id;
    for (int16_t id = 42; id <= 47; ++id) EXPECT_EQ(m->links[id].condition, &SCCondFunction_AnimationTime) << id;
    EXPECT_EQ(m->links[57].condition, &SCCondFunction_SpeedZone);
    EXPECT_EQ(m->links[82].condition, &SCCondFunction_SpeedZone);
    processor->blendParams[0] = -2.0f;
    processor->blendParams[1] = 3.0f;
    EXPECT_TRUE(Default(36, 2)) << "the absolute value";
    EXPECT_FALSE(Default(37, 0));
    EXPECT_TRUE(Default(38, -2));
    EXPECT_TRUE(Default(39, 3));
    EXPECT_FALSE(Default(40, 4));
    EXPECT_TRUE(Default(41, 3));
}

TEST_F(AnimationConditions, AnimationTimeWithAndWithoutADuration) {
    struct Row {
        int16_t id;
        int16_t operand;
        bool withDuration;   // D = 1000 (ten keys of 100); without: no animation, D = 0
        bool result;
    };
    // T = 450: t = 4, 60 left to go of 100 whole frames... in hundredths:
    // D / 100 - t = 6, 45 percent elapsed.
    const Row rows[] = {
        {42, 4, true, true},    {42, 5, true, false},   {43, 4, true, true},   {43, 5, true, false},
        {44, 4, true, true},    {44, 3, true, false},   {45, 6, true, true},   {45, 5, true, false},
        {46, 45, true, true},   {46, 46, true, false},  {47, 45, true, true},  {47, 44, true, false},
        {45, -4, false, true},  {45, -5, false, false}, {46, 0, false, true},  {46, 1, false, false},
        {47, 0, false, true},   {47, 1, false, false},
    };
    for (const Row& r : rows) {
        Play(450.0f, 100, r.withDuration ? 10 : 0);
        if (r.withDuration) ASSERT_FLOAT_EQ(processor->GetCurrentAnimDuration(), 1000.0f);
        EXPECT_EQ(Default(r.id, r.operand), r.result) << r.id << " operand " << r.operand << " duration "
                                                      << r.withDuration;
    }
    // The smallest duration and a long time: the percentage is held at the
    // integer range instead of cast past it.
    Play(3.0e9f, 1, 1);
    // A time of 3.0e9 over a duration of 1 is 3.0e11 percent, far more than a 32-bit integer
    // holds, and converting such a float is undefined in C++. Held at the limit, the value is at
    // least 32767 but not equal to it, so 46 holds and 47 does not.
    ASSERT_FLOAT_EQ(processor->GetCurrentAnimDuration(), 1.0f);
    EXPECT_TRUE(Default(46, 32767));
    EXPECT_FALSE(Default(47, 32767));
}

// ---- the ridden vehicle -------------------------------------------------------

// An object definition whose first flag word the test sets.
struct PlayerClassObject {
    // The chain a flag test follows is instance, tracker entry, definition, block, flags. This
    // object owns the last three steps and must outlive any instance whose object pointer refers
    // to its entry.
    ObjectTrackerEntry entry;
    ObjectDefinition* def = nullptr;
    ObjectDefinitionBlock* block = nullptr;
    PlayerClassObject() {
        qel::Allocator* heap = qel::GetDefaultAllocator();
        // Alloc hands out raw storage, so both structures are assigned blank values before the
        // block is linked into the definition. The destructor gives them back to the same
        // allocator.
        def = static_cast<ObjectDefinition*>(heap->Alloc(sizeof(ObjectDefinition), qel::kMemTagMisc));
        block = static_cast<ObjectDefinitionBlock*>(heap->Alloc(sizeof(ObjectDefinitionBlock), qel::kMemTagMisc));
        *def = ObjectDefinition{};
        *block = ObjectDefinitionBlock{};
        def->block = qel::Ref32<ObjectDefinitionBlock>(block);
        entry.objectData = def;
        entry.dataSize = sizeof(ObjectDefinition);
    }
    ~PlayerClassObject() {
        qel::GetDefaultAllocator()->Free(block);
        qel::GetDefaultAllocator()->Free(def);
    }
};

// The vehicle reader is a plain function pointer without a context argument, so the view it hands
// out has to live at namespace scope. Tests edit this view and the next condition sees the change,
// since the reader copies it afresh on each call.
PlayerVehicleView g_view;
bool ReadView(const Instance*, PlayerVehicleView* out) {
    *out = g_view;
    return true;
}

class VehicleConditions : public StatusConditions {
protected:
    // The view is rebuilt for every test because it outlives the fixture. Setup leaves the player
    // on foot; a test calls Ride when it wants the vehicle.
    void SetUp() override {
        StatusConditions::SetUp();
        g_view = PlayerVehicleView{};
        g_view.kind = 1;
        vehicle.serial = 3;
    }
    void Ride() {
        // Both halves are needed: the handle makes the player count as riding, and the reader
        // supplies the state. The base teardown undoes both.
        player->vehicle.Set(&vehicle);
        PLAYER_SetVehicleReader(&ReadView);
    }
    Instance vehicle;
};

TEST_F(VehicleConditions, OnFootOnlyStateZeroHoldsAndNeverOnlyWhenNegated) {
    EXPECT_TRUE(Test(86, 228));
    EXPECT_TRUE(TestOn(upper, 86, 228)) << "both agents";
    EXPECT_FALSE(Test(86, 265));
    for (int16_t c : {230, 231, 232, 233, 235, 237, 238, 239, 240, 241, 242, 243}) EXPECT_FALSE(Test(86, c)) << c;
    EXPECT_FALSE(Test(84, 0));
    // On foot 84 is an ordinary false that the negate bit turns into true, unlike the camera
    // conditions, which refuse a negated question too.
    EXPECT_TRUE(Test(84, 0, kSCConditionNegate));
    for (int16_t id : {85, 88, 89, 90, 93, 94, 95}) EXPECT_FALSE(Test(id, 259)) << id;
    EXPECT_FALSE(Test(91, 248)) << "A reads 0 on foot, but there is no record to test";
    // A vehicle that cannot be read, or one of another kind, is ridden but
    // has no state to test.
    player->vehicle.Set(&vehicle);
    // Only the handle is set here, no reader yet. Comparison 265 asks just whether a vehicle is
    // ridden and holds, while 228, which held on foot, now needs a readable state and fails.
    EXPECT_TRUE(Test(86, 265));
    EXPECT_FALSE(Test(86, 228));
    Ride();
    g_view.kind = 2;
    EXPECT_FALSE(Test(86, 228));
    EXPECT_FALSE(Test(87, 244));
}

TEST_F(VehicleConditions, StatesModesFlagsAndValuesOfAKindOneVehicle) {
    Ride();
    struct Row {
        int16_t id, comparison;
        void (*set)(PlayerVehicleView&);
    };
    const Row rows[] = {
        {86, 228, [](PlayerVehicleView& v) { v.state = 0; }},
        {86, 230, [](PlayerVehicleView& v) { v.state = 2; }},
        {86, 242, [](PlayerVehicleView& v) { v.state = 6; }},
        {86, 243, [](PlayerVehicleView& v) { v.state = 8; }},
        {86, 238, [](PlayerVehicleView& v) { v.state = 10; }},
        {86, 241, [](PlayerVehicleView& v) { v.state = 13; }},
        {87, 245, [](PlayerVehicleView& v) { v.mode = 2; }},
        {90, 0, [](PlayerVehicleView& v) { v.flags = 0x20; }},
        {91, 247, [](PlayerVehicleView& v) { v.a = -1.0f; }},
        {91, 248, [](PlayerVehicleView& v) { v.a = 0.0f; }},
        {92, 251, [](PlayerVehicleView& v) { v.mode2 = 2; }},
        {92, 254, [](PlayerVehicleView& v) { v.mode2 = -1; }},
        {94, 0, [](PlayerVehicleView& v) { v.d = 0.5f; }},
        {95, 0, [](PlayerVehicleView& v) { v.flags = 0x400000; }},
        {89, 0, [](PlayerVehicleView& v) { v.flags = 0x4000000; }},
        {88, 0, [](PlayerVehicleView& v) { v.c = 10.0f, v.speedLimit = 20.0f; }},
        {93, 0, [](PlayerVehicleView& v) { v.c = 10.0f, v.speedLimit = 20.0f, v.groundSpeed = -1.0f; }},
        {97, 257, [](PlayerVehicleView& v) { v.dismountClearance[2] = 1; }},
    };
    for (const Row& r : rows) {
        // Every row starts from a fresh view whose values satisfy none of the conditions: state 1,
        // mode2 7 and a 1.0. That is necessary because state 0 satisfies 228 and an a of 0
        // satisfies 248. The check before the setter proves the baseline, so the pass after it is
        // owed to the one thing the row changed.
        g_view = PlayerVehicleView{};
        g_view.kind = 1;
        g_view.state = 1;
        g_view.mode2 = 7;
        g_view.a = 1.0f;
        EXPECT_FALSE(Test(r.id, r.comparison)) << r.id << "/" << r.comparison << " before";
        r.set(g_view);
        EXPECT_TRUE(Test(r.id, r.comparison)) << r.id << "/" << r.comparison;
    }
    // Condition 88 held in its row with c at 10 under a limit of 20; at 25 it fails with the same
    // limit.
    g_view.c = 25.0f;
    g_view.speedLimit = 20.0f;
    EXPECT_FALSE(Test(88, 0)) << "past the speed limit";
    EXPECT_FALSE(Test(86, 999)) << "unhandled";
    EXPECT_FALSE(Test(92, 260)) << "unhandled";
}

TEST_F(VehicleConditions, TheRatioAgainstTheLimitsFailsWithoutADivisor) {
    Ride();
    // The agent sees its object data as const, and the fixture does not own it. The test writes
    // through the cast and returns the limits to 0 when it is done.
    auto* data = const_cast<PlayerObjectData*>(agent->objectData);
    data->vehicleRatioLimits[0] = 1.0f;
    data->vehicleRatioLimits[1] = 3.0f;
    g_view.a = 4.0f;
    // The ratio d is a over b with the sign reversed. At -2 it lies past -1 but not past -3, so
    // 259 holds and 263 fails. At 4 it lies past both 1 and 3, so 260 and 264 hold.
    g_view.b = 2.0f;   // d = -2
    EXPECT_TRUE(Test(85, 259));
    EXPECT_FALSE(Test(85, 260));
    EXPECT_FALSE(Test(85, 263));
    g_view.a = -8.0f;   // d = 4
    EXPECT_TRUE(Test(85, 260));
    EXPECT_TRUE(Test(85, 264));
    EXPECT_FALSE(Test(85, 261)) << "other comparisons";
    // Dividing by zero would give an infinity of either sign, which lies past any limit, or a NaN
    // when a is 0 too. The divisor has to be tested first, so that all four comparisons fail
    // whatever the sign of a.
    for (float a : {4.0f, -4.0f, 0.0f}) {
        g_view.a = a;
        g_view.b = 0.0f;
        for (int16_t c : {259, 260, 263, 264}) EXPECT_FALSE(Test(85, c)) << "a " << a << " comparison " << c;
    }
    data->vehicleRatioLimits[0] = data->vehicleRatioLimits[1] = 0.0f;
}

TEST_F(VehicleConditions, ReadyStateThreeAsksTargetingThenTheRiderTrack) {
    Ride();
    PlayerClassObject object;
    owner.object = &object.entry;
    owner.anim = AnimComponent::Create(2, &owner);
    // The readiness test starts from the player, not the agent, so the player's instance must be
    // the owner that carries the object definition and the animation component.
    player->m_instance = &owner;
    g_view.state = 3;
    object.block->flags = 0;
    EXPECT_EQ(ObjectData_TestFlagBit0(&owner), 0);
    EXPECT_FALSE(PlayerSC_VehicleReadyState3(player)) << "the rider's object data lacks bit 0";
    object.block->flags = kObjectClassPlayer;
    EXPECT_EQ(ObjectData_TestFlagBit0(&owner), 1);
    EXPECT_EQ(ObjectData_TestFlagBit0(nullptr), 0);
    EXPECT_TRUE(PlayerSC_VehicleReadyState3(player));
    EXPECT_TRUE(Test(86, 231));
    g_view.state = 4;
    EXPECT_FALSE(PlayerSC_VehicleReadyState3(player));
    g_view.readyFlag = true;
    player->m_targeting->SetFlag(9, true);
    // State is still 4, which failed a moment ago, so the pass comes from flag 9 together with the
    // ready flag and not from the state.
    EXPECT_TRUE(PlayerSC_VehicleReadyState3(player)) << "flag 9 answers first";
    player->m_targeting->SetFlag(9, false);
    player->m_targeting->SetFlag(10, true);
    // State goes back to 3, the value that passed earlier, so the refusal can only be flag 10's.
    // That flag is cleared again before the next step, which leaves the absent animation component
    // as the only reason for the last false.
    g_view.state = 3;
    EXPECT_FALSE(PlayerSC_VehicleReadyState3(player)) << "flag 10 refuses";
    player->m_targeting->SetFlag(10, false);
    // The base teardown does not destroy a component, so the test does it here and clears the
    // pointer, which also sets up the last check.
    AnimComponent::Destroy(owner.anim);
    owner.anim = nullptr;
    EXPECT_FALSE(PlayerSC_VehicleReadyState3(player)) << "no rider processor";
    test_players::Place(0, nullptr);
    owner.object = nullptr;
}

}  // namespace

namespace {

TEST_F(VehicleConditions, ServicesReadTheModeAndGroundSpeedOfTheRiddenVehicle) {
    EXPECT_FALSE(VehicleModeIs12(player)) << "on foot";
    EXPECT_EQ(VehicleGroundSpeed(player), 0.0f);
    EXPECT_EQ(PlayerSC_VehicleValueA(player), 0.0f);
    Ride();
    for (int32_t mode : {4, 6, 12, 3}) {
        g_view.mode = mode;
        EXPECT_EQ(VehicleModeIs4Or6(player), mode == 4 || mode == 6) << mode;
        EXPECT_EQ(VehicleModeIs12(player), mode == 12) << mode;
    }
    g_view.groundSpeed = -2.5f;
    g_view.a = 1.5f;
    EXPECT_EQ(VehicleGroundSpeed(player), -2.5f);
    EXPECT_EQ(PlayerSC_VehicleValueA(player), 1.5f);
    // The speed and a keep their nonzero values; only the kind changes. The services therefore
    // check the kind before they return a field, and answer as they do on foot.
    g_view.kind = 2;
    EXPECT_EQ(VehicleGroundSpeed(player), 0.0f) << "another kind";
    EXPECT_EQ(PlayerSC_VehicleValueA(player), 0.0f) << "another kind";
}

TEST_F(StatusConditions, TargetingPredicatesAndTheUsableGearSlot) {
    player->m_targeting->SetFlag(32, true);
    EXPECT_TRUE(TargetingTestFlag32(agent));
    EXPECT_TRUE(Test(148, 1));
    player->m_targeting->mode = 4;
    EXPECT_TRUE(TargetingModeIs4(agent));
    player->m_targeting->mode = 0;
    EXPECT_FALSE(TargetingModeIs4(agent));
    // A gear slot with a selected item that is not a weapon (a plain
    // instance answers 0 to every query).
    Inventory& inventory = *player->m_inventory;
    // The list entry will hold a handle to this local item, so the list is emptied at the end of
    // the test, before the item is gone.
    Instance item;
    item.serial = 21;
    ItemEntry entry;
    entry.first.Set(&item);
    inventory.lists[4].entries.Append(entry);
    inventory.lists[4].current = 0;
    EXPECT_TRUE(ActiveGearUsable(&inventory, 4));
    EXPECT_FALSE(ActiveGearUsable(&inventory, 255)) << "no active slot";
    inventory.inUseList = 4;
    // Slot 255 stands for whichever slot is active. It fails while none is and passes once slot 4
    // becomes active.
    EXPECT_TRUE(ActiveGearUsable(&inventory, 255));
    // Slot 4 is active during this loop, so the failures show that -1 and 254 are not taken for
    // the active slot as 255 is.
    for (int32_t slot : {5, 18, -1, 254}) EXPECT_FALSE(ActiveGearUsable(&inventory, slot)) << slot;
    EXPECT_FALSE(ActiveGearUsable(nullptr, 4));
    inventory.lists[4].current = 3;
    EXPECT_FALSE(ActiveGearUsable(&inventory, 4)) << "the selected index lies outside the list";
    inventory.lists[4].entries.Clear();
    inventory.lists[4].current = -1;
    inventory.inUseList = -1;
}

}  // namespace

namespace {

using qel::Vector3;

// A step ahead of the owner (which faces +x): a wall at x = 50 of the given
// height, and with `top` its top at that height running on to x = 200.
class LedgeProbe : public StatusConditions {
protected:
    // Heading 0 faces (0, -1, 0), so a quarter turn about z makes the owner face +x, toward the
    // wall. The probe heights of 20 and 80 bracket the 40 high step most tests use, and flag bit 0
    // lets static mesh faces count as ground.
    void SetUp() override {
        StatusConditions::SetUp();
        GetMultibodySystem().Reset();
        owner.rotation.z = 1.5707964f;
        data = const_cast<PlayerObjectData*>(agent->objectData);
        data->ledgeProbeStep[0] = 30.0f;
        data->ledgeProbeReach = 100.0f;
        data->ledgeProbeLowHeight = 20.0f;
        data->ledgeProbeHighHeight = 80.0f;
        data->ledgeProbeMaxSlope = 30.0f;
        data->ledgeProbeFlags = 0x1;
    }
    void TearDown() override {
        // The mesh group is cleared while m_mesh still exists, since members are destroyed only
        // after this function. The probe settings live in object data the fixture does not own, so
        // they go back to zero.
        GetMultibodySystem().ClearMeshGroup(0);
        GetMultibodySystem().Reset();
        std::memset(data->ledgeProbeStep, 0, sizeof data->ledgeProbeStep);
        data->ledgeProbeReach = data->ledgeProbeLowHeight = data->ledgeProbeHighHeight = data->ledgeProbeMaxSlope = 0.0f;
        data->ledgeProbeFlags = 0;
        StatusConditions::TearDown();
    }
    // Assigning m_mesh frees the mesh from an earlier call. A test that builds a second step
    // therefore clears mesh group 0 first, so that the collision world does not hold a freed mesh.
    void Step(float height, bool top) {
        m_mesh = std::make_unique<testsupport::TestMesh>();
        // Facing the owner (-x).
        m_mesh->AddTriangle({50, -100, 0}, {50, 100, height}, {50, 100, 0});
        // The vertex order decides which way a face looks. In both triangles the cross product of
        // the edges from the first vertex points along -x, toward the owner; swapping two vertices
        // would turn the wall away from the probe.
        m_mesh->AddTriangle({50, -100, 0}, {50, -100, height}, {50, 100, height});
        if (top) m_mesh->AddQuad(50.0f, -100.0f, 200.0f, 100.0f, height);
        m_mesh->BuildTree(2);
        // The group is given the address of this pointer, so it is a member and not a local of
        // Step.
        meshPointer = &m_mesh->Finish();
        GetMultibodySystem().SetMeshGroup(0, &meshPointer, 1);
    }
    PlayerObjectData* data = nullptr;
    const CollisionMesh* meshPointer = nullptr;

private:
    std::unique_ptr<testsupport::TestMesh> m_mesh;
};

TEST_F(LedgeProbe, FindsTheGroundOnTopOfAStepAhead) {
    Step(40.0f, true);
    qel::Vector3 out[2];
    ASSERT_TRUE(ForwardLedgeProbe(agent, out));
    // The wall stands at 50 and the probe goes 30 beyond it, so the ground is found at x = 80, at
    // the step's height of 40. The first output is that point taken back by 30, which lands at the
    // wall itself.
    EXPECT_NEAR(out[1].x, 80.0f, 0.01f);
    EXPECT_NEAR(out[1].z, 40.0f, 0.01f);
    EXPECT_NEAR(out[0].x, 50.0f, 0.01f) << "moved back by the step";
    // Condition 119 runs the probe into the landing record.
    EXPECT_TRUE(Test(119, 1));
    EXPECT_NEAR(agent->motion.landing[1].z, 40.0f, 0.01f);
}

TEST_F(LedgeProbe, RefusesWhatItCannotGetOnto) {
    struct Case {
        const char* what;
        float height;
        bool top;
        uint16_t flags;
        float maxSlope;
    };
    // Each case departs from the passing setup in one respect. The height of 100 exceeds the high
    // probe height of 80. Flags of 0x2 admit geometries but not mesh faces. A slope limit of 0
    // refuses even this level top.
    const Case cases[] = {
        {"a wall too high", 100.0f, true, 0x1, 30.0f},
        {"no ground behind the wall", 40.0f, false, 0x1, 30.0f},
        {"faces do not count without bit 0", 40.0f, true, 0x2, 30.0f},
        {"ground steeper than the limit", 40.0f, true, 0x1, 0.0f},
    };
    for (const Case& c : cases) {
        Step(c.height, c.top);
        data->ledgeProbeFlags = c.flags;
        data->ledgeProbeMaxSlope = c.maxSlope;
        // The sevens are a marker: if they survive, the probe writes its output only on success,
        // and a caller may keep an earlier result across a failed probe.
        qel::Vector3 out[2] = {qel::Vector3(7, 7, 7), qel::Vector3(7, 7, 7)};
        EXPECT_FALSE(ForwardLedgeProbe(agent, out)) << c.what;
        EXPECT_EQ(out[1].x, 7.0f) << c.what << ": out untouched";
        GetMultibodySystem().ClearMeshGroup(0);
    }
    EXPECT_FALSE(ForwardLedgeProbe(agent, nullptr));
    EXPECT_FALSE(Test(119, 1)) << "nothing ahead";
}

TEST_F(LedgeProbe, AGeometryCountsAsGroundOnlyWhenTheFlagsOrItsBodyAllow) {
    Step(40.0f, false);
    MultibodySystemImpl& world = GetMultibodySystem();
    Geometry* ground = world.CreateGeometry();
    ground->InitBox(Vector3(200, 200, 20), Vector3(150, 0, 30));
    // The record ties the geometry to an instance, which lets the probe look up the instance's
    // flags. Both are locals, so the geometry is destroyed before they go out of scope.
    GeometryOwner record;
    Instance object;
    object.serial = 4;
    record.owner = &object;
    ground->SetUserData(&record);
    qel::Vector3 out[2];
    data->ledgeProbeFlags = 0x1;
    EXPECT_FALSE(ForwardLedgeProbe(agent, out)) << "a geometry without a body at rest";
    data->ledgeProbeFlags = 0x3;
    EXPECT_TRUE(ForwardLedgeProbe(agent, out)) << "bit 1: any geometry";
    // The probe flags still admit any geometry, so the refusal comes from the instance alone: a
    // disabled one is not ground even with bit 1 set.
    object.flags = 0x80000000u;
    EXPECT_FALSE(ForwardLedgeProbe(agent, out)) << "its instance is disabled";
    world.DestroyGeometry(ground);
}

// The wall-jump look-ahead toward the wall at x = 50 (facing -x): two rays
// ahead at the two probe heights, each must meet a wall that faces the
// heading. Condition 126 reads it.
TEST_F(LedgeProbe, TheWallJumpLookAheadNeedsAWallAtBothHeights) {
    Instance* saved = player->m_instance;
    // The look-ahead takes the player and not an agent, so position, heading and velocity come
    // from the player's instance, which has to be the owner for this test.
    player->m_instance = &owner;
    data->wallJumpProbeHeights[0] = 20;
    data->wallJumpProbeHeights[1] = 60;
    data->wallJumpWallAngle = 30;
    data->wallJumpVelocityAngle = 60;
    data->wallJumpHeadingAngle = 60;
    data->wallJumpRiseFrames = 5;
    data->wallJumpFallFrames = 5;
    data->wallJumpProbeFrames = 2;
    // The wall at 50 lies within the 60 covered in two frames, so both rays reach it.
    player->moveVector = qel::Vector4(30.0f, 0.0f, 0.0f, 0.0f);   // 60 ahead in two frames
    Step(100.0f, false);
    EXPECT_TRUE(WallJumpAnticipate(player));
    EXPECT_TRUE(Test(126, 1));
    // Gravity takes 5.72443 off the vertical speed per frame. Six frames' worth, about 34.3,
    // exceeds the five allowed, about 28.6; going down, four frames' worth stays within the five.
    owner.motion[kInstanceMotionVelocity + 2] = 5.72443f * 6.0f;
    EXPECT_FALSE(WallJumpAnticipate(player)) << "rising faster than five frames of gravity";
    owner.motion[kInstanceMotionVelocity + 2] = -5.72443f * 4.0f;
    EXPECT_TRUE(WallJumpAnticipate(player)) << "falling within five";
    owner.motion[kInstanceMotionVelocity + 2] = 0.0f;
    // Moving along the wall: the level velocity does not face it.
    owner.motion[kInstanceMotionVelocity + 1] = 10.0f;
    // A velocity along +y is at 90 degrees to the wall's normal, outside the 60 degree velocity
    // angle, although the heading still faces the wall.
    EXPECT_FALSE(WallJumpAnticipate(player)) << "the velocity runs along the wall";
    owner.motion[kInstanceMotionVelocity + 1] = 0.0f;
    GetMultibodySystem().ClearMeshGroup(0);
    Step(40.0f, false);
    // The rays run at heights 20 and 60. A wall of 40 stops only the lower one, and one hit is not
    // enough.
    EXPECT_FALSE(WallJumpAnticipate(player)) << "the upper ray passes over a low wall";
    owner.rotation.z = -1.5707964f;
    GetMultibodySystem().ClearMeshGroup(0);
    Step(100.0f, false);
    EXPECT_FALSE(WallJumpAnticipate(player)) << "facing away";
    owner.rotation.z = 1.5707964f;
    CollisionRayRecord face;
    face.hitKind = CollisionRayRecord::kHitStaticFace;
    EXPECT_TRUE(WallJumpProbeResultUsable(face)) << "a face without a record";
    // Any non-null address will do for the material. With one present the face index counts, and
    // -1 names no face; without one the same kind of hit was accepted.
    face.material = &face;
    face.face = -1;
    EXPECT_FALSE(WallJumpProbeResultUsable(face));
    CollisionRayRecord box;
    box.hitKind = CollisionRayRecord::kHitBox;
    Instance ignored;
    ignored.flags = 0x10;
    box.owner = &ignored;
    EXPECT_FALSE(WallJumpProbeResultUsable(box));
    player->moveVector = qel::Vector4();
    std::memset(data->wallJumpProbeHeights, 0, sizeof data->wallJumpProbeHeights);
    player->m_instance = saved;
}

// Condition 254: a ray down from above the player finds a geometry of
// collision class 2.
TEST_F(LedgeProbe, TheSurfaceProbeFindsAClassTwoGeometryBelow) {
    data->surfaceProbeRaise = 10.0f;
    data->surfaceProbeDepth = 50.0f;
    EXPECT_FALSE(Test(254, 0)) << "nothing below";
    MultibodySystemImpl& world = GetMultibodySystem();
    Geometry* floor = world.CreateGeometry();
    floor->InitBox(Vector3(100, 100, 20), Vector3(0, 0, -10));
    GeometryOwner record;
    Instance object;
    object.serial = 5;
    record.owner = &object;
    floor->SetUserData(&record);
    floor->SetCollisionClass(2);
    EXPECT_TRUE(Test(254, 0));
    EXPECT_FALSE(Test(254, 0, kSCConditionNegate));
    floor->SetCollisionClass(1);
    EXPECT_FALSE(Test(254, 0)) << "another class";
    data->surfaceProbeDepth = 5.0f;
    // The class is set back to 2 so that only the depth differs from the passing case. The depth
    // is counted from the raised start, so with a raise of 10 and a depth of 5 the ray ends 5
    // above the player's position.
    floor->SetCollisionClass(2);
    EXPECT_FALSE(Test(254, 0)) << "out of the probe's reach";
    world.DestroyGeometry(floor);
    data->surfaceProbeRaise = data->surfaceProbeDepth = 0.0f;
}

// Condition 120's third branch: the arc's height after y frames at
// vertical speed z, plus z, against the jump reach.
TEST_F(StatusConditions, ArcHeightAgainstTheJumpReach) {
    auto* data = const_cast<PlayerObjectData*>(agent->objectData);
    const float saved = data->jumpReach;
    // The first two rows hold although the formula would give only -1 and about -0.86 against a
    // reach of 100, so they are settled by the branches before it. The last two share one arc,
    // 18.55 high, and differ only in the reach on either side of it.
    struct Case {
        float arc[3];
        float reach;
        bool holds;
    } cases[] = {
        {{0.0f, 0.0f, -1.0f}, 100.0f, true},    // falling
        {{2.0f, 1.0f, 1.0f}, 100.0f, true},     // x > 0, y <= x: rising
        {{2.0f, 1.0f, 0.0f}, 0.0f, false},      // x > 0, y <= x: level
        {{0.0f, 2.0f, 10.0f}, 10.0f, true},     // 20 - 11.45 + 10 = 18.55 above 10
        {{0.0f, 2.0f, 10.0f}, 30.0f, false},
    };
    for (const Case& c : cases) {
        data->jumpReach = c.reach;
        std::memcpy(agent->motion.arc, c.arc, sizeof c.arc);
        EXPECT_EQ(Test(120, 1), c.holds) << c.arc[1] << " " << c.arc[2] << " " << c.reach;
        EXPECT_EQ(Test(120, 0), !c.holds);
    }
    data->jumpReach = saved;
    std::memset(agent->motion.arc, 0, sizeof agent->motion.arc);
}

// 139 is busy while the move stick holds a locked heading; 349 compares the
// aim distances the weapon and the aimed-at instance give (query 87).
TEST_F(StatusConditions, ControllerBusyAndTheCloserAimTarget) {
    MoveStickFilter& stick = player->m_stateControl->moveStick;
    EXPECT_FALSE(Test(139, 1));
    stick.modeWord |= kMoveStickHeadingLocked;
    EXPECT_TRUE(Test(139, 1));
    stick.modeWord = 0;
    // Without an active gear slot there is no weapon to ask for a distance, so the test answers
    // false before any comparison.
    EXPECT_FALSE(PSCCF_AimTargetCloser(agent, nullptr)) << "no gear slot active";
}

}  // namespace

namespace {
// An agent update of a player the ground probe found standing starts the
// third counter afresh, so condition 116 reads on the ground there.
TEST_F(StatusConditions, AnUpdateOnTheGroundRestartsTheThirdCounter) {
    for (int32_t& c : agent->motion.updateCounters) c = 5;
    player->groundProbeResult = Player::kGroundProbeHit;
    // This is the agent's own update, not the fixture's helper, which only adds. Within one call
    // the ground result wins over the counting: the third counter ends at 0, not 1, while its
    // neighbour goes from 5 to 6.
    agent->Update();
    EXPECT_EQ(agent->motion.updateCounters[2], 0);
    EXPECT_EQ(agent->motion.updateCounters[1], 6) << "the others count on";
    EXPECT_TRUE(Test(116, 1));
    player->groundProbeResult = 0;
    agent->Update();
    EXPECT_EQ(agent->motion.updateCounters[2], 1);
    EXPECT_TRUE(Test(116, 2)) << "left the ground in the previous update";
}
}  // namespace

namespace {
// The query handler is a plain function pointer, so what it answers is kept here. Zero means the
// instance has no engagement record.
uintptr_t g_engagementRecord = 0;
uintptr_t EngageableQuery(Instance*, int32_t query) { return query == 85 ? g_engagementRecord : 0; }

// 350's test: with a gear slot active, the item in hand against the instance
// the engagement has chosen; only an engageable choice that is not the gear
// itself passes.
TEST_F(StatusConditions, TheEngagedObjectTestAsksTheChosenInstanceForItsEngagement) {
    static const int32_t record[3] = {1, 0, 0};
    Inventory& inventory = *player->m_inventory;
    PlayerEngagement& engagement = *player->m_engagement;
    Instance gear, chosen;
    gear.serial = 41;
    chosen.serial = 42;
    chosen.queryHandler = &EngageableQuery;
    // The gear answers the engagement query just as the chosen instance does. The case where the
    // choice is the gear itself therefore fails on identity, not for lack of a record.
    gear.queryHandler = &EngageableQuery;
    struct Case {
        const char* what;
        int32_t slot;
        Instance* inHand;
        Instance* choice;
        bool engageable;
        bool expect;
    };
    const Case cases[] = {
        {"engageable choice", 2, &gear, &chosen, true, true},
        {"no gear slot", -1, &gear, &chosen, true, false},
        {"nothing in hand", 2, nullptr, &chosen, true, false},
        {"nothing chosen", 2, &gear, nullptr, true, false},
        {"the gear itself", 2, &gear, &gear, true, false},
        {"not engageable", 2, &gear, &chosen, false, false},
    };
    for (const Case& c : cases) {
        inventory.inUseList = c.slot;
        // Setting a null instance empties the handle, so each row fully replaces what the row
        // before left in hand and chosen.
        inventory.activeItem.Set(c.inHand);
        engagement.interest.Set(c.choice);
        g_engagementRecord = c.engageable ? reinterpret_cast<uintptr_t>(record) : 0;
        EXPECT_EQ(PSCCF_EngagedObjectTest(agent, nullptr), c.expect) << c.what;
        EXPECT_EQ(TestOn(upper, 350, 1), c.expect) << c.what << " (agent 1)";
    }
    EXPECT_FALSE(PlayerSC_EngagementTest(&gear, &chosen, 1)) << "only mode 0 is a test";
    // The gear and the chosen instance are locals, so the handles to them are emptied and the
    // shared record address is zeroed before the test returns.
    inventory.inUseList = -1;
    inventory.activeItem = qel::InstanceHandle{};
    engagement.interest = qel::InstanceHandle{};
    g_engagementRecord = 0;
}

// 138 and 139 are the status conditions over the ledge test's "blocked"
// answer and the movement controller's busy byte.
TEST_F(StatusConditions, TheWallJumpContactAndTheBusyControllerAreStatusConditions) {
    EXPECT_EQ(agent->links[138].condition, &PSCCF_WallJumpCollide);
    EXPECT_EQ(agent->links[139].condition, &PSCCF_MoveControllerBusy);
    MoveStickFilter& stick = player->m_stateControl->moveStick;
    stick.modeWord |= kMoveStickHeadingLocked;
    EXPECT_TRUE(Test(139, 3)) << "went busy";
    // The evaluation before this one recorded the controller as busy, so asking again without a
    // change finds no edge, while comparison 1 still holds.
    EXPECT_FALSE(Test(139, 3)) << "an edge once";
    EXPECT_TRUE(Test(139, 1));
    stick.modeWord = 0;
    EXPECT_TRUE(Test(139, 2)) << "no longer busy";
    // The answer is false and not an error: with no instance to probe from, the contact test has
    // nothing to report and the status simply reads off.
    EXPECT_FALSE(Test(138, 1)) << "no player instance: the ledge test finds nothing";
}
}  // namespace
