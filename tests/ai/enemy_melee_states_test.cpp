// The melee chain (MeleeWindup, MeleeStart, MeleeAttack) and the grab
// states (MeleeWrestle, MeleeWrestleBrushedOff) on the small state-test
// enemy at the origin facing -Y, against a target instance 20 units ahead
// that answers the grab query when the test lets it and records what it is
// told.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ai/enemy_body_fixture.h"
#include "ai/enemy_marker_lists.h"
#include "ai/state/enemy_melee_grab.h"
#include "ai/state/enemy_state_melee_start.h"
#include "ai/state/enemy_state_registry.h"
#include "anim/anim_component.h"
#include "anim/animation_data.h"
#include "core/memory/allocator.h"
#include "datagen/nav_image_writer.h"
#include "instance/messages/instance_query.h"
#include "instance/record/instance_pool.h"
#include "support/nav_kit_fixture.h"

namespace {

using namespace enemy_body;
using qel::Vector3;

// What the target was asked and told.
struct TargetLog {
    // TargetQuery returns this for the grab query. A refused query is still counted, so a test can
    // tell "not asked" from "asked and refused".
    bool accept = true;
    int32_t queries = 0;
    EnemyMarkerQuery lastQuery{0, 0};
    // In order of arrival, every id included; a test comparing the whole vector therefore also
    // proves that nothing else was sent.
    std::vector<int32_t> messages;
    EnemyGrabMessage grab{};
};
// Global because the instance handlers are plain function pointers with no user data. It outlives
// each test, so the fixture constructor resets it, and so do loops that check counts per case.
TargetLog g_target;

uintptr_t TargetQuery(Instance*, int32_t query) {
    // Other queries get 0 and are not counted, which keeps `queries` a count of grab requests
    // alone.
    if (query != kEnemyQueryAcceptsGrab) return 0;
    ++g_target.queries;
    // The query's payload does not come as an argument but through INSTANCE_GetQueryData, so it is
    // copied here, while the query is running.
    g_target.lastQuery = *reinterpret_cast<const EnemyMarkerQuery*>(INSTANCE_GetQueryData());
    return g_target.accept ? 1 : 0;
}

uintptr_t TargetMessage(Instance*, int32_t message, uintptr_t data) {
    g_target.messages.push_back(message);
    // The meaning of `data` depends on the message id; reading it as a grab message for another id
    // would follow a value that may be no pointer at all.
    if (message == kEnemyMessageGrabStarted) g_target.grab = *reinterpret_cast<const EnemyGrabMessage*>(data);
    return 0;
}

// Builds a melee attack with every animation set to kNone, so the states have nothing to wait for
// and pass straight on. Tests put in just the animations they are about. Fields not named here are
// zero from the value initialisation.
EnemyAttackDef MeleeDef() {
    EnemyAttackDef d{};
    for (AnimRef* a : {&d.reloadAnim, &d.aimAnim, &d.fireEnterAnim, &d.shotAnim, &d.finishAnim, &d.endFireAnim,
                       &d.windupAnim, &d.wrestleAnim, &d.brushedOffFront, &d.brushedOffRear, &d.startAnim})
        *a = kNone;
    d.turnAnims = Turns(false, false, false);
    d.kind = kAttackKindMelee;
    d.arc = AttackArc{0, 1000, 1000, -1000, -90, 90};
    d.swingWindow = 10;
    d.cooldowns[0] = 30;
    d.cooldowns[1] = 5;
    d.cooldowns[2] = 60;
    for (int32_t& c : d.alternateCooldowns) c = -1;
    d.aimHeightTolerance = -1.0f;
    d.hitAnimEvent = kEnemyNoAnimEvent;
    // Comes back as `flags` in the target's grab query; a value other than 0 shows that it was
    // really passed on.
    d.grabParameter = 7;
    return d;
}

// Puts the target in the enemy's targeting and offers two definitions: `plain` has no animations
// and cannot grab, `grab` has a wrestle and a swing animation. Enter starts a state directly, and
// the small helpers read or reset layer 0 of the state machine.
class MeleeTest : public BodyTest {
protected:
    MeleeTest() {
        g_target = TargetLog{};
        target = INSTANCE_Alloc();
        target->position = Vector3(0.0f, -20.0f, 0.0f);
        // Both positions agree, so the target shows no movement between frames.
        target->prevPosition = target->position;
        target->queryHandler = &TargetQuery;
        target->messageHandler = &TargetMessage;
        block().targeting.current.SetInstance(target, 100.0f);
        grab.wrestleAnim = kLoop;
        grab.shotAnim = kOnce;
    }
    // Runs before the BodyTest destructor, while the data block still exists, and takes the target
    // out of the targeting before its handlers go.
    ~MeleeTest() override {
        block().targeting.current.Reset();
        target->queryHandler = nullptr;
        target->messageHandler = nullptr;
    }
    // Switches layer 0 to `state` with an attack payload, as another state would. A failed ASSERT
    // here returns from this helper only, so the calling test runs on. The defaults matter to the
    // checks: slot 4 is the one whose cooldown is tested, and marker -5 reappears in the grab
    // query and message.
    void Enter(const char* state, const EnemyAttackDef* d, int16_t marker = -5) {
        EnemyAttackSwitchData payload;
        payload.definition = d;
        payload.attackSlot = 4;
        payload.marker = marker;
        ASSERT_TRUE(RequestWith(state, payload));
        Apply();
        ASSERT_STREQ(Current(), state);
    }
    // The cast is valid only while layer 0 holds a state whose data is EnemyAttackData, and the
    // reference should be fetched anew after each Apply.
    EnemyAttackData& Data() { return *static_cast<EnemyAttackData*>(Machine().GetData(0)); }
    const char* Current() { return Machine().current[0] != nullptr ? Machine().current[0]->name : ""; }
    // A priority of -1 means no request, whatever the pointer says, so both are tested. No request
    // gives "", which keeps EXPECT_STREQ usable.
    const char* Pending() {
        return Machine().pendingPriority[0] != -1 && Machine().pending[0] != nullptr ? Machine().pending[0]->name : "";
    }
    void ForgetPending() {
        Machine().pending[0] = nullptr;
        Machine().pendingPriority[0] = -1;
    }
    // Puts all the weight on entry 0, so the position progress equals `progress` and the rotation
    // progress is `progress` times `rotationWeight`. For example 0.95 with a weight of 0 gives a
    // rotation progress of 0.
    void Align(float progress, float rotationWeight = 1.0f) {
        EnemyAnimController::PairedAlignment& paired = block().animDriver.paired;
        paired.progress = progress;
        paired.positionWeights[0] = 1.0f;
        paired.positionWeights[1] = 0.0f;
        paired.rotationWeights[0] = rotationWeight;
        paired.rotationWeights[1] = 0.0f;
    }
    // True only until the clock moves on, so it has to be asked right after the step that starts
    // the cooldown.
    bool CooledNow(int32_t slot) { return block().combat.cooldowns[slot].start == g_enemyTime; }

    Instance* target = nullptr;
    EnemyAttackDef plain = MeleeDef();
    EnemyAttackDef grab = MeleeDef();
};

// ---- MeleeStart's start time ----

class MeleeStartTest : public MeleeTest {
protected:
    // Replaces the animation lookup with one that knows a single animation, then lays a navigation
    // grid, so that the start time depends on s_start, the enemy's position and the mesh alone.
    MeleeStartTest() {
        saved = ANIM_GetInstanceHooks();
        AnimInstanceHooks hooks = saved;
        // Entries other than 1 give null, which is how the case with an animation outside the
        // object's list comes about.
        hooks.getObjectAnim = [](const void*, uint16_t entry) -> const AnimationData* {
            return entry == 1 ? &s_start : nullptr;
        };
        hooks.instanceObject = [](const Instance* i) -> const void* { return i->object->objectData; };
        ANIM_SetInstanceHooks(hooks);
        s_start = AnimationData{};
        s_start.keyCount = 10;
        s_start.frameTime = 10;   // a length value of 1.0: the root motion is covered in one unit
        grab.startAnim = kOnce;
        // The upper limit of the start time. At 10 units per unit of time it needs 400 units of
        // mesh, which a start at x 50 has: it ends at 450 of 500.
        grab.startMaxTime = 40;
        // The target behind the enemy, out of the arc, so the start runs.
        target->position = Vector3(0.0f, 300.0f, 0.0f);
        // Five cells by one, each 100 wide. A negative result would mean the graph was not added,
        // and every case would then look like "no area under the enemy".
        EXPECT_GE(kit.Add(datagen::NavGridGraph(0, 0, 5, 1, 100)), 0);
    }
    ~MeleeStartTest() override { ANIM_SetInstanceHooks(saved); }
    // The start time as the state stored it on entering: the length of window A, rounded so that
    // float error cannot upset the integer comparison.
    int32_t StartWindow() { return static_cast<int32_t>(std::lround(Data().windowAEnd.Subtract(Data().windowAStart))); }

    // Static because the lookup hook is a lambda without captures and can reach it no other way.
    static inline AnimationData s_start{};
    // The hooks are shared by the whole process, so the destructor must put the old ones back for
    // later tests.
    AnimInstanceHooks saved;
    navtest::Kit kit;
};

TEST_F(MeleeStartTest, TheStartTimeIsHowLongTheMeshLetsTheStartAnimationCarryTheEnemy) {
    // The grid runs from x 0 to 500 and y 0 to 100; the root motion goes
    // along +x at `speed` units per unit.
    struct Case {
        const char* what;
        Vector3 start;
        float speed;
        AnimRef anim;
        int16_t keys;
        // From x 430 there are 70 units to the edge at 500, and 70 / 10 gives 7. From 460 there
        // are 40, which gives 4; that is below 6, so the result is 0. Where the way cannot be
        // measured, the start time stays at the maximum of 40, not 0.
        int32_t expected;
    } cases[] = {
        {"the whole way fits", Vector3(50, 50, 0), 10.0f, kOnce, 10, 40},
        {"the mesh ends after 70", Vector3(430, 50, 0), 10.0f, kOnce, 10, 7},
        {"under 6 units: no start time", Vector3(460, 50, 0), 10.0f, kOnce, 10, 0},
        {"no area under the enemy keeps the maximum", Vector3(50, 250, 0), 10.0f, kOnce, 10, 40},
        {"no root motion keeps the maximum", Vector3(460, 50, 0), 0.0f, kOnce, 10, 40},
        {"a start animation of length 0 keeps the maximum", Vector3(460, 50, 0), 10.0f, kOnce, 0, 40},
        {"an animation not of the object's list keeps the maximum", Vector3(460, 50, 0), 10.0f, AnimRef{0, 1}, 10,
         40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Position, speed, key count and animation must all be set before Enter, because the start
        // time is worked out while entering.
        enemy.instance->position = c.start;
        s_start.rootTranslation[0] = c.speed;
        s_start.keyCount = c.keys;
        grab.startAnim = c.anim;
        Enter("MeleeStart", &grab);
        EXPECT_EQ(StartWindow(), c.expected);
        EXPECT_EQ(Data().aimMode, 2);
        // Leaves MeleeStart through Idle, so the next case enters it afresh and works out a new
        // start time.
        ENEMY_MarkStateLayerDone(enemy.instance, 0);
        ASSERT_TRUE(Request("Idle"));
        Apply();
    }
}

TEST_F(MeleeStartTest, AStartTimeOf0SwingsOnTheFirstUpdateAfterTheEnterTime) {
    enemy.instance->position = Vector3(460, 50, 0);
    s_start.rootTranslation[0] = 10.0f;
    Enter("MeleeStart", &grab);
    // The window's end equals its start. The swing needs the clock to be past that end, so the
    // Frame at the enter time requests nothing and the one after a step of 1.0 does.
    ASSERT_EQ(StartWindow(), 0);
    Frame();
    EXPECT_STREQ(Pending(), "") << "the enter time itself has not passed";
    Advance(1.0f);
    Frame();
    EXPECT_STREQ(Pending(), "MeleeAttack");
    Apply();
    EXPECT_STREQ(Current(), "MeleeAttack");
    EXPECT_EQ(Data().definition, &grab) << "the chain keeps its record";
}

// ---- the chain ----

TEST_F(MeleeTest, TheChainRunsFromWindupToTheSwingAndMarksTheBlockWhileItRuns) {
    Enter("MeleeWindup", &plain);
    // The block points at the running attack from the windup on, and retargeting stays off until
    // the swing has been left.
    EXPECT_EQ(block().meleeDefinition, &plain);
    EXPECT_EQ(block().meleeDefinitionValid, 1);
    EXPECT_EQ(block().targeting.retarget, 0);
    EXPECT_EQ(Data().attackSlot, 4);
    // Each Frame first applies what is pending and then updates the new state. The first leaves
    // MeleeStart pending, the second enters it and leaves MeleeAttack pending, and the third
    // enters the swing.
    Frame();   // no windup animation: straight on
    EXPECT_STREQ(Pending(), "MeleeStart");
    Frame();   // no start animation: the swing
    EXPECT_STREQ(Current(), "MeleeStart");
    EXPECT_STREQ(Pending(), "MeleeAttack");
    Frame();
    ASSERT_STREQ(Current(), "MeleeAttack");
    EXPECT_EQ(block().targeting.retarget, 0);
    EXPECT_TRUE(block().flags.Test(kEnemyFlagCannotVault));
    EXPECT_EQ(Data().progress, EnemyAttackData::kSwingStarted);
    EXPECT_EQ(Data().aimMode, 2);
}

TEST_F(MeleeTest, OnlyTheListedStatesReplaceTheSwingUnlessTheDefinitionHasFlag4) {
    EnemyAttackDef open = plain;
    // The one difference from `plain`, so a changed answer for "Hit" can come from nothing else.
    open.flags |= kAttackKeepsBlockFlagClear;
    struct Case {
        const EnemyAttackDef* definition;
        const char* requested;
        bool accepted;
    } cases[] = {
        {&plain, "Hit", false},         {&open, "Hit", true},           {&plain, "Idle", false},
        {&plain, "Death", true},        {&plain, "Fall", true},         {&plain, "FinishAttack", true},
        {&plain, "Vaulted", true},      {&plain, "RegenerateDeath", false},
        {&plain, "MeleeWrestle", true},   // the swing's own grab
    };
    for (const Case& c : cases) {
        Enter("MeleeAttack", c.definition);
        const EnemyState* requested = EnemyStateRegistry::FindState(c.requested);
        ASSERT_NE(requested, nullptr) << c.requested;
        // Asks the swing directly instead of making a request, so no case changes the state. A
        // negative priority is a refusal.
        const int32_t p = Machine().current[0]->RequestPriority(enemy.instance, 0, requested, nullptr);
        EXPECT_EQ(p >= 0, c.accepted) << c.requested << (c.definition == &open ? " with flag 4" : "");
        ENEMY_MarkStateLayerDone(enemy.instance, 0);
        // Empties the layer by hand, because the swing would otherwise judge the next Enter's
        // request itself.
        Machine().current[0] = nullptr;
    }
}

TEST_F(MeleeTest, AnAnimationEndWithDataDoesNotEndTheSwingOneWithoutDoes) {
    Enter("MeleeAttack", &plain);
    Frame();
    ASSERT_EQ(Data().progress, EnemyAttackData::kSwingStarted);
    // Message 21 with data 1 is left unhandled and changes nothing. Without data it finishes the
    // swing, releases the layer and starts the cooldown of the slot the attack was entered with.
    EXPECT_FALSE(Message(21, 1));
    EXPECT_EQ(Data().progress, EnemyAttackData::kSwingStarted);
    EXPECT_FALSE(Released());
    EXPECT_TRUE(Message(21));
    EXPECT_EQ(Data().progress, EnemyAttackData::kFinished);
    EXPECT_TRUE(Released());
    EXPECT_TRUE(CooledNow(4));
    Frame();   // no follow-up: the finish
    EXPECT_STREQ(Pending(), "FinishAttack");
    // Retargeting and vaulting are checked after Apply, once the swing is no longer the current
    // state.
    Apply();
    EXPECT_EQ(block().targeting.retarget, 1);
    EXPECT_FALSE(block().flags.Test(kEnemyFlagCannotVault));
}

TEST_F(MeleeTest, TheSwingsOwnFollowUpReplacesItOnMessage199) {
    // Alloc returns raw memory; assigning a whole MeleeDef() fills every field before the swing
    // can read one.
    auto* followUp = static_cast<EnemyAttackDef*>(qel::GetDefaultAllocator()->Alloc(sizeof(EnemyAttackDef), qel::kMemTagMisc));
    *followUp = MeleeDef();
    plain.meleeFollowUp = qel::Ref32<const EnemyAttackDef>(followUp);
    Enter("MeleeAttack", &plain);
    Frame();
    const EnemyAttackDef other = MeleeDef();
    EnemyAttackSwitchData stranger;
    stranger.definition = &other;
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(stranger);
    // The request names the same state as the follow-up does, so the refusal rests on the
    // definition it carries and not on the state's name.
    EXPECT_LT(Machine().current[0]->RequestPriority(enemy.instance, 0, EnemyStateRegistry::FindState("MeleeAttack"),
                                                     &request),
              0)
        << "another attack is kept out";
    EXPECT_TRUE(Message(199));
    EXPECT_STREQ(Pending(), "MeleeAttack");
    Apply();
    EXPECT_EQ(Data().definition, followUp);
    // The follow-up keeps the slot of the first swing, so the chain goes on under one cooldown
    // slot.
    EXPECT_EQ(Data().attackSlot, 4);
    // The layer is emptied before the free, since its data still points at the follow-up.
    ENEMY_MarkStateLayerDone(enemy.instance, 0);
    Machine().current[0] = nullptr;
    qel::GetDefaultAllocator()->Free(followUp);
}

TEST_F(MeleeTest, TheGrabAlignmentMessageAlignsFromTheSideTheEnemyStandsOn) {
    struct Case {
        float targetYaw;
        float grabAngle;
    } cases[] = {{0.0f, -3.1415927f}, {3.1415927f, 0.0f}};   // the target facing away, then toward the enemy
    // At yaw 0 the target faces -Y, away from the enemy behind it, which gives -pi. Turned by pi
    // it faces the enemy, and the angle is 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targetYaw);
        target->rotation = Vector3(0.0f, 0.0f, c.targetYaw);
        Enter("MeleeAttack", &grab);
        EXPECT_FALSE(Message(223)) << "the swing animation is not playing yet";
        EXPECT_EQ(Data().flags & EnemyAttackData::kFlagAlignmentStarted, 0);
        // Makes slot 0 look as if the swing animation were playing; kind and id both have to
        // match. Message 223 returns false either way, so the flag is what tells whether the
        // alignment began.
        Slot0().current.kind = static_cast<int16_t>(grab.shotAnim.kind);
        Slot0().current.animation = static_cast<int16_t>(grab.shotAnim.id);
        EXPECT_FALSE(Message(223));
        EXPECT_NE(Data().flags & EnemyAttackData::kFlagAlignmentStarted, 0);
        EXPECT_FLOAT_EQ(Data().grabAngle, c.grabAngle);
        // Without this the next case would find the swing animation already playing and align at
        // its first message.
        Slot0().current = EnemyAnimDriver::Request{};
        ENEMY_MarkStateLayerDone(enemy.instance, 0);
        Machine().current[0] = nullptr;
    }
    target->rotation = Vector3();
}

// ---- the grab ----

TEST_F(MeleeTest, AGrabNeedsTheAlignmentStrictlyInsideItsBoundsAndATargetThatAccepts) {
    struct Case {
        const char* what;
        float progress;
        float rotationWeight;
        bool accept;
        float distance;
        bool grabbed;
    } cases[] = {
        {"progress 0.9 is outside", 0.9f, 1.0f, true, 20.0f, false},
        {"progress 1.1 is outside", 1.1f, 1.0f, true, 20.0f, false},
        {"progress 0.95", 0.95f, 1.0f, true, 20.0f, true},
        {"a position-only alignment has no rotation progress", 0.95f, 0.0f, true, 20.0f, false},
        {"the target does not answer", 0.95f, 1.0f, false, 20.0f, false},
        {"a partner at 31.605 is too far to wrestle", 0.95f, 1.0f, true, 31.605f, false},
        {"a partner just inside", 0.95f, 1.0f, true, 31.6f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_target = TargetLog{};
        g_target.accept = c.accept;
        target->position = Vector3(0.0f, -c.distance, 0.0f);
        // A grab leaves a partner and a pending MeleeWrestle behind. Left in place, they would
        // make the next refused case look grabbed.
        block().animDriver.SetGrabPartner(nullptr, 0);
        ForgetPending();
        Align(c.progress, c.rotationWeight);
        // The data is built by hand and no state is entered, so the checks see the grab attempt
        // alone. The bounds are exclusive, 0.9 < progress < 1.1, and apply to rotation as well as
        // position.
        EnemyAttackData data{};
        data.definition = &grab;
        data.marker = -5;
        data.grabAngle = -3.1415927f;
        EXPECT_EQ(ENEMY_TryStartGrab(enemy.instance, data), c.grabbed);
        EXPECT_STREQ(Pending(), c.grabbed ? "MeleeWrestle" : "");
        // Success does three things at once: it requests the wrestle, records the partner and
        // tells the target. A failure does none of the first two.
        EXPECT_EQ(block().animDriver.grabPartner.Get(), c.grabbed ? target : nullptr);
        if (!c.grabbed) continue;
        EXPECT_EQ(g_target.lastQuery.marker, -5);
        EXPECT_EQ(g_target.lastQuery.flags, 7) << "the grab parameter";
        ASSERT_EQ(g_target.messages, std::vector<int32_t>{kEnemyMessageGrabStarted});
        EXPECT_EQ(g_target.grab.enemy, enemy.instance);
        EXPECT_EQ(g_target.grab.marker, -5);
        EXPECT_FLOAT_EQ(g_target.grab.grabAngle, -3.1415927f);
    }
    EnemyAttackData plainData{};
    plainData.definition = &plain;
    // The target still stands at 31.6 and accepts, as in the last case, and the alignment is
    // ideal, so the missing wrestle animation is the only reason left to fail.
    Align(1.0f);
    EXPECT_FALSE(ENEMY_TryStartGrab(enemy.instance, plainData)) << "an attack without a wrestle cannot grab";
}

TEST_F(MeleeTest, AMarkerTenOrMoreAwayIsNotAskedAndARefusedGrabBacksOffAtEveryUpdate) {
    // The target has no marker of the id: it is held where it stands.
    struct Case {
        float distance;
        bool accept;
        int32_t queries;
        bool refused;
    } cases[] = {{10.0f, true, 0, false}, {9.0f, true, 1, false}, {9.0f, false, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        g_target = TargetLog{};
        g_target.accept = c.accept;
        target->position = Vector3(0.0f, -c.distance, 0.0f);
        // Entered without a grab attempt before it, so the state itself asks the target on
        // entering. At exactly 10 it does not ask, and that does not count as a refusal; at 9 it
        // asks once.
        Enter("MeleeWrestle", &grab);
        EXPECT_EQ(g_target.queries, c.queries);
        EXPECT_EQ((Data().flags & EnemyAttackData::kFlagGrabRefused) != 0, c.refused);
        EXPECT_EQ(g_target.messages.size(), c.queries == 1 && c.accept ? 1u : 0u);
        ENEMY_MarkStateLayerDone(enemy.instance, 0);
        Machine().current[0] = nullptr;
    }
    // A refused one, tilted: every update asks for the fall away.
    g_target.accept = false;
    target->position = Vector3(0.0f, -9.0f, 0.0f);
    Enter("MeleeWrestle", &grab);
    ASSERT_NE(Data().flags & EnemyAttackData::kFlagGrabRefused, 0);
    enemy.instance->rotation = Vector3(0.6f, 0.0f, 0.0f);
    for (int i = 0; i < 2; ++i) {
        // Set again in each round, so the 0 below proves that this very update cleared it.
        block().combat.slotRequest.attacking = 1;
        // The update is run without applying the request, so the wrestle stays current and must
        // ask for the fall again after ForgetPending.
        Machine().BeginUpdate(enemy.instance, Context());
        Machine().EndUpdate(enemy.instance, Context());
        EXPECT_STREQ(Pending(), "Fall") << i;
        EXPECT_EQ(block().combat.slotRequest.attacking, 0);
        ForgetPending();
    }
    enemy.instance->rotation = Vector3();
}

TEST_F(MeleeTest, TheWrestleEndsWithItsAnimationAndLetsThePartnerGo) {
    // The target stands 20 ahead, beyond the marker distance of 10, so this wrestle starts without
    // asking and is not refused.
    Enter("MeleeWrestle", &grab);
    uint32_t answer = 0;
    EXPECT_TRUE(Machine().current[0]->Query(&answer, enemy.instance, 0, 368));
    EXPECT_EQ(answer, 1u);
    // The result is dropped; the call after the message is the one that counts.
    Ended();
    // False does not mean ignored here: the wrestle reports the message as unhandled and still
    // releases the layer.
    EXPECT_FALSE(Message(21));
    EXPECT_TRUE(Released());
    EXPECT_TRUE(Ended());
    // 235 turns a wrestle into the brush-off; with the grab-hold word the
    // wrestle ends there instead.
    ASSERT_TRUE(Request("Idle"));
    Apply();
    Enter("MeleeWrestle", &grab);
    EXPECT_TRUE(Message(235));
    EXPECT_STREQ(Pending(), "MeleeWrestleBrushedOff");
    ForgetPending();
    block().grabHold = 1;
    // Set beforehand so that its clearing shows. With grabHold at 1, message 235 requests no
    // state; it releases the layer and starts slot 4's cooldown.
    block().flags.Set(kEnemyFlagNoCoverTactics);
    EXPECT_TRUE(Message(235));
    EXPECT_STREQ(Pending(), "");
    EXPECT_TRUE(Released());
    EXPECT_FALSE(block().flags.Test(kEnemyFlagNoCoverTactics));
    EXPECT_TRUE(CooledNow(4));
    block().grabHold = 0;
}

TEST_F(MeleeTest, TheBrushOffPlaysTheSideOfTheGrabOrWaitsWithoutIt) {
    // Only the rear side gets an animation. Angle 0 picks the front and plays nothing, while -pi
    // picks the rear and plays kOnce.
    grab.brushedOffRear = kOnce;
    struct Case {
        float angle;
        AnimRef played;
    } cases[] = {{0.0f, kNone}, {-3.1415927f, kOnce}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        Enter("MeleeWrestle", &grab);
        // Written into the wrestle's data before the switch, because the brush-off takes the side
        // from the angle handed over to it.
        Data().grabAngle = c.angle;
        ASSERT_TRUE(Request("MeleeWrestleBrushedOff"));
        Played();
        Apply();
        ASSERT_STREQ(Current(), "MeleeWrestleBrushedOff");
        EXPECT_EQ(Played().id, c.played.id);
        // Unlike the windup, a brush-off without an animation does not move on by itself; message
        // 21 has to release it.
        Frame();
        EXPECT_FALSE(Released()) << "it waits for a message";
        EXPECT_FALSE(Message(21));
        EXPECT_TRUE(Released());
        Machine().current[0] = nullptr;
    }
}

}  // namespace
