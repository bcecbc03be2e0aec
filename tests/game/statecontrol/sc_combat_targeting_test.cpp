// The combat and targeting states: the random events to the targeting's
// linked objects, facing the locked target, the melee approach with its
// stand-off and alignment, the point lists' picks, the upper body's look,
// firing, the spread, the base rate and the rows both agents hold, over a
// player with a weapon, point lists and two target instances.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "anim/animation_data.h"
#include "anim/look_at_controller.h"
#include "core/debug/debug_channel.h"
#include "core/debug/debug_channels.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/random.h"
#include "core/memory/allocator.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_pool.h"
#include "game/player/effect_handle.h"
#include "game/player/inventory.h"
#include "game/gear/item_anim_lists.h"
#include "game/player/item_record.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_combat_activities.h"
#include "game/statecontrol/sc_combat_targeting.h"
#include "physics/physics_proxy.h"
#include "game/player/player_activity_fixture.h"
#include "game/player/sc_test_data.h"
#include "game/player/test_player_object.h"

namespace {

// One delivered message. CombatRecord appends these in the order the handlers are called, so the
// list also shows who was told first.
struct CombatMessage {
    const Instance* to;
    int32_t message;
    uintptr_t data;
};
std::vector<CombatMessage> g_combatMessages;
// A message handler gets no context pointer besides the receiver, so the recording goes to a
// global. SetUp empties it, and tests that check several steps empty it again between them.
uintptr_t CombatRecord(Instance* to, int32_t message, uintptr_t data) {
    g_combatMessages.push_back({to, message, data});
    return 0;
}

// Query 30 (targetable) answers 1 unless the instance's answer is switched
// off; query 55 gives the weapon's use data.
const Instance* g_combatUntargetable = nullptr;
// Null stands for a weapon without use data: CombatQuery then answers 0 for it, which the spread
// test relies on.
ItemUseData* g_combatWeaponData = nullptr;
ItemRecord* g_combatWeaponRecord = nullptr;
const Instance* g_combatWeaponItem = nullptr;
// near, far and weapon share this handler, so the record and use data are tied to
// g_combatWeaponItem; asking either target for them gives 0. An unknown query also gives 0, while
// query 30 gives 1 for every instance but the one switched off.
uintptr_t CombatQuery(Instance* instance, int32_t query) {
    if (query == 30) return instance == g_combatUntargetable ? 0 : 1;
    if (query == kItemQueryRecord && instance == g_combatWeaponItem) return reinterpret_cast<uintptr_t>(g_combatWeaponRecord);
    if (query == kItemQueryUseData && instance == g_combatWeaponItem) return reinterpret_cast<uintptr_t>(g_combatWeaponData);
    return 0;
}

// The sink appends, so a test must clear the log before each step whose warnings it wants to tell
// apart.
std::string g_combatLog;
void CombatSink(const qel::DebugChannel*, const char* text) { g_combatLog += text; }

// Builds on the player fixture: adds a two-processor animation component, two targets in melee
// list 5 and a weapon as the current item of inventory list 1. The instances and the look
// controllers are members, and the player's structures point at them, so whatever SetUp links
// TearDown has to unlink.
class CombatTargeting : public PlayerActivities {
protected:
    // The base runs first because everything below hangs on the player, instance and agents it
    // prepares.
    void SetUp() override {
        PlayerActivities::SetUp();
        g_combatMessages.clear();
        g_combatUntargetable = nullptr;
        targeting = player->m_targeting;
        lists = player->m_pointLists;
        ASSERT_NE(targeting, nullptr);
        ASSERT_NE(lists, nullptr);
        // Processor 0 plays the body and processor 1 the upper body. The assertions below make
        // sure each agent resolves to its own one, since the tests set values on the processors
        // directly and then call rows through the agents.
        instance->anim = AnimComponent::Create(2, instance);
        body = instance->anim->GetProcessor(0);
        upperProcessor = instance->anim->GetProcessor(1);
        upper->owner = instance;
        ASSERT_EQ(agent->Processor(), body);
        ASSERT_EQ(upper->Processor(), upperProcessor);
        instance->serial = 7;
        int32_t serial = 70;
        // Gives near, far and weapon the serials 71, 72 and 73. Distinct non-zero serials matter
        // because handles go by them: the facing test sets one to 0 to make a target count as
        // dead.
        for (Instance* i : {&near, &far, &weapon}) {
            i->serial = ++serial;
            i->messageHandler = &CombatRecord;
            i->queryHandler = &CombatQuery;
        }
        near.position = qel::Vector3(100.0f, 0.0f, 0.0f);
        far.position = qel::Vector3(0.0f, 300.0f, 0.0f);
        // The lists need their owner before nodes are added below.
        lists->owner.Set(instance);
        // Melee list 5 holds a point of each target (both answer their health).
        ASSERT_NE(lists->lists[5].AddNode(player, &near, 1u << 5, 0), nullptr);
        // The mask bit matches the list index: 1u << 5 for list 5.
        ASSERT_NE(lists->lists[5].AddNode(player, &far, 1u << 5, 0), nullptr);
        g_combatWeaponData = &weaponData;
        g_combatWeaponItem = &weapon;
        ItemEntry entry;
        entry.first.Set(&weapon);
        player->m_inventory->owner = instance;
        player->m_inventory->lists[1].entries.Append(entry);
        // Points at the entry just appended, whatever the list held before: with one entry,
        // Count() is 1 and current becomes 0. The weapon is in use only once a test also sets
        // inUseList to 1.
        player->m_inventory->lists[1].current = static_cast<int32_t>(player->m_inventory->lists[1].entries.Count()) - 1;
        player->m_lookAtControllers = &looks;
    }
    // Takes the fixture's members out of the player, lists and inventory while those are still set
    // up, then lets the base tear down. Doing the base first would leave nothing to unlink from.
    void TearDown() override {
        player->m_lookAtControllers = nullptr;
        player->m_inventory->lists[1].entries.Clear();
        player->m_inventory->inUseList = -1;
        player->m_support = nullptr;
        // Drops the nodes of both targets, including those a test added itself, before the
        // instances are destroyed with the fixture.
        lists->RemoveInstance(&near);
        lists->RemoveInstance(&far);
        for (int32_t i = 0; i < PlayerPointLists::kLists; ++i) {
            lists->ClearChosen(i);
            lists->ClearLock(i);
        }
        // Some tests leave this pointing at a proxy local to their body, so it is cleared before
        // anything else can read it.
        instance->physicsProxy = nullptr;
        instance->serial = 0;
        upper->owner = nullptr;
        g_combatWeaponData = nullptr;
        g_combatWeaponItem = nullptr;
        g_combatUntargetable = nullptr;
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        PlayerActivities::TearDown();
    }
    // Messages of one number, in order of their receivers.
    std::vector<const Instance*> Told(int32_t message) const {
        // Filters without sorting, so the result keeps the order of delivery and can be compared
        // with an expected walk order.
        std::vector<const Instance*> out;
        for (const CombatMessage& m : g_combatMessages)
            if (m.message == message) out.push_back(m.to);
        return out;
    }
    // A forced target takes both the flag and the handle. Clearing the flag alone is how the melee
    // test says there is no target, even though the handle keeps its old value.
    void Lock(Instance* target) {
        targeting->SetFlag(targeting_flag::kForcedTarget);
        targeting->forcedTarget.Set(target);
    }

    PlayerTargeting* targeting = nullptr;
    PlayerPointLists* lists = nullptr;
    AnimProcessor* body = nullptr;
    AnimProcessor* upperProcessor = nullptr;
    Instance near, far, weapon;
    ItemUseData weaponData;
    qel::LookAtControllerSet looks;
};

// The draws FireLinkedEvents makes from `seed`, one per entry.
std::vector<float> LinkedEventDraws(uint32_t seed, int32_t n) {
    // Mirrors the generator step by step so a test can know a draw in advance. Bits 16 to 30 of
    // the state give 0 to 32767, so a draw runs from 0.0 to 1.0 with both ends possible. Seed
    // 12345 steps to 3554416254, whose bits give 21468, or about 0.655; the next step gives 9988,
    // or about 0.305.
    std::vector<float> out;
    for (int32_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        out.push_back(static_cast<float>((seed >> 16) & 0x7FFFu) / 32767.0f);
    }
    return out;
}

// Walks three entries with known draws. Column 0 reaches near only, column 1 near and far, column
// 2 all three. With the stop flag on entry 0, columns 0 and 1 end at near, while column 2 still
// reaches everyone.
TEST_F(CombatTargeting, LinkedEventsFireByChanceAndOnlyColumnTwoIgnoresTheStopFlag) {
    constexpr uint32_t kSeed = 12345u;
    const std::vector<float> r = LinkedEventDraws(kSeed, 3);
    // Entry 0 fires exactly at its draw (the chance may equal it) and stops
    // the walk; entry 1 fires in column 1 only; entry 2 never but in column 2.
    Instance* order[] = {&near, &far, &weapon};
    // Rows are entries and the inner pair is columns 0 and 1. Entry 0's chance is its own draw to
    // the last bit, which fires only if the comparison accepts equality; 0.0 and 1.0 make the
    // other entries independent of their draws.
    const float chances[3][2] = {{r[0], r[0]}, {0.0f, 1.0f}, {0.0f, 0.0f}};
    for (int32_t i = 0; i < 3; ++i) {
        targeting->notifyList[i].instance.Set(order[i]);
        targeting->notifyList[i].chance[0] = chances[i][0];
        targeting->notifyList[i].chance[1] = chances[i][1];
        targeting->notifyList[i].stop = false;
    }
    targeting->notifyCount = 3;
    struct Case {
        int32_t column;
        bool stopFirst;
        std::vector<const Instance*> told;
    } cases[] = {
        {0, false, {&near}},
        {0, true, {&near}},
        {1, false, {&near, &far}},
        {1, true, {&near}},
        {2, false, {&near, &far, &weapon}},
        {2, true, {&near, &far, &weapon}},
        {5, true, {&near}},   // any other column: every chance 1.0, and the stop flag holds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " stop " << c.stopFirst);
        targeting->notifyList[0].stop = c.stopFirst;
        g_combatMessages.clear();
        // Each case has to start from the same seed, or entry 0 would meet a later draw than r[0]
        // and the exact match would mean nothing.
        qel::SetRandomSineSeed(kSeed);
        EXPECT_EQ(targeting->FireLinkedEvents(c.column), static_cast<int32_t>(c.told.size()));
        EXPECT_EQ(Told(kMessageTargetNotify), c.told);
    }
    // A chance just below the draw does not fire.
    targeting->notifyList[0].chance[0] = std::nextafter(r[0], 0.0f);
    targeting->notifyList[0].stop = true;
    g_combatMessages.clear();
    qel::SetRandomSineSeed(kSeed);
    targeting->FireLinkedEvents(0);
    EXPECT_TRUE(Told(kMessageTargetNotify).empty()) << "entry 0 misses, entries 1 and 2 have chance 0";
    // The three entries stay filled in. Even column 2, which ignores chances, must tell nobody
    // once the count is zero.
    targeting->notifyCount = 0;
    g_combatMessages.clear();
    EXPECT_EQ(targeting->FireLinkedEvents(2), 0) << "no linked objects";
}

// Checks the two rows that call FireLinkedEvents. Chance 1.0 in both columns makes the outcome
// independent of the draw, as no draw exceeds 1.0, and of which of the two columns a row passes.
TEST_F(CombatTargeting, TheLinkedEventsRowsFireOnExitAndOnTheAttackButton) {
    targeting->notifyList[0].instance.Set(&near);
    targeting->notifyList[0].chance[0] = 1.0f;
    targeting->notifyList[0].chance[1] = 1.0f;
    targeting->notifyCount = 1;
    PSCAF_X_Combat_LinkedEvents(agent);
    EXPECT_EQ(Told(kMessageTargetNotify).size(), 1u);
    g_combatMessages.clear();
    // The exit row fires without any button; the per-frame row fires only while action 0 is
    // pressed.
    Action(0).state = 0;
    PSCAF_P_Combat_LinkedEvents(upper);
    EXPECT_TRUE(g_combatMessages.empty()) << "attack not pressed";
    Action(0).state = kActionPressed;
    PSCAF_P_Combat_LinkedEvents(upper);
    EXPECT_EQ(Told(kMessageTargetNotify).size(), 1u);
    Action(0).state = 0;
}

// The elevation limit lies between 79 and 81 degrees. At 79 degrees the target is still about 19
// units away on the ground and 98 up, and the player turns; at 81 it is about 16 away and 99 up,
// and the alignment is not started.
TEST_F(CombatTargeting, FacingTheLockedTargetTurnsTowardItUnlessItStandsHighAbove) {
    struct Case {
        const char* name;
        qel::Vector3 at;
        bool turns;
    } cases[] = {
        {"level, +x", {100.0f, 0.0f, 0.0f}, true},
        {"level, -x -y", {-50.0f, -50.0f, 0.0f}, true},
        {"45 degrees up, +y", {0.0f, 100.0f, 100.0f}, true},
        {"79 degrees up", {0.0f, 100.0f * std::cos(79.0f * 3.14159265f / 180.0f),
                           100.0f * std::sin(79.0f * 3.14159265f / 180.0f)}, true},
        {"81 degrees up", {0.0f, 100.0f * std::cos(81.0f * 3.14159265f / 180.0f),
                           100.0f * std::sin(81.0f * 3.14159265f / 180.0f)}, false},
        {"straight above", {0.0f, 0.0f, 200.0f}, false},
    };
    // A real animation on the body track gives the alignment a length to work with; starting at
    // time 300 lets the test see that the time already played is subtracted.
    AnimationData anim{};
    anim.keyCount = 10;
    anim.frameTime = 100;
    body->GetTrack(0)->animation = &anim;
    body->GetTrack(0)->time = 300.0f;
    Lock(&near);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        near.position = c.at;
        // Zeroed for each case, so mode 3 can only come from this call and a case that must not
        // turn can be recognised.
        body->alignmentMode = 0;
        PSCAF_P_Combat_FaceTarget(agent);
        if (!c.turns) {
            EXPECT_EQ(body->alignmentMode, 0) << "the facing is left alone";
            continue;
        }
        EXPECT_EQ(body->alignmentMode, 3);
        // The turn is spread over what is left of the body's animation: its duration less the 300
        // already played.
        EXPECT_FLOAT_EQ(body->alignmentTargetTime, body->GetCurrentAnimDuration() - 300.0f);
        // The player's facing (-y) runs along the horizontal line to the
        // target and its z axis stays up: a rotation, never a mirror.
        qel::Vector3 h(c.at.x, c.at.y, 0.0f);
        // Only the horizontal part counts, so (-50, -50, 0) becomes about (-0.707, -0.707). The
        // straight-above case would have no length to divide by, but it has left the loop by now.
        qel::Vector3Normalize(h);
        qel::Matrix4 m;
        qel::Matrix4FromQuat(m, body->alignmentTargetRotation);
        // Row 1 of the matrix is the player's y axis in the world, and the player faces along its
        // negative. A row pointing exactly away from the target is therefore the right result.
        EXPECT_NEAR(-m.m[1][0], h.x, 1e-5f);
        EXPECT_NEAR(-m.m[1][1], h.y, 1e-5f);
        EXPECT_NEAR(m.m[1][2], 0.0f, 1e-5f);
        EXPECT_NEAR(m.m[2][2], 1.0f, 1e-5f);
    }
    // A target that died is let go.
    near.serial = 0;
    body->alignmentMode = 0;
    PSCAF_P_Combat_FaceTarget(agent);
    EXPECT_EQ(body->alignmentMode, 0);
    // Reads the handle's field directly: the row has to empty the handle itself, which a lookup
    // giving null would not show.
    EXPECT_EQ(targeting->forcedTarget.instance, nullptr);
    // The animation is a local, so the track must let go of it before the test ends; the tests
    // below do the same.
    body->GetTrack(0)->animation = nullptr;
}

// Property 66 gives the length in frames at 100 time units each, so 4 frames become 400. Absent or
// zero frames fall back to mode 1, a rotation over the animation with no time set. Property 68 or
// the partner's wall plant stops the alignment, even with frames given.
TEST_F(CombatTargeting, TheApproachAlignmentPlaysOverTheStatesFramesUnlessBlocked) {
    PlayerApproachAlign record;
    qel::QuatFromAxisAngle(record.rotation, qel::Vector3(0.0f, 0.0f, 1.0f), 1.0f);
    record.position = qel::Vector3(10.0f, 20.0f, 0.0f);
    struct Case {
        const char* name;
        bool blockProperty;
        bool wallPlant;
        int32_t frames;   // property 66; -1 absent
        int32_t mode;     // 0 nothing, 1 rotation over the animation, 3 over the frames
        float time;
    } cases[] = {
        {"frames", false, false, 4, 3, 400.0f},
        {"no frames", false, false, -1, 1, 0.0f},
        {"zero frames", false, false, 0, 1, 0.0f},
        {"property 68", true, false, 4, 0, 0.0f},
        {"partner's wall plant", false, true, 4, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_used = 0;
        // Properties from the previous case stay on the links until removed. Without this, the
        // case with no frames would still find the 4 frames of the first one.
        agent->links[68].propertyValue = nullptr;
        agent->links[66].propertyValue = nullptr;
        Bool(68, c.blockProperty);
        if (c.frames >= 0) Value(66, 7, static_cast<uint32_t>(c.frames));
        player->m_wallPlantRemote = c.wallPlant ? 1 : 0;
        body->alignmentMode = 0;
        body->alignmentTargetTime = 0.0f;
        PLAYER_PlayApproachAlign(record, agent);
        EXPECT_EQ(body->alignmentMode, c.mode);
        EXPECT_FLOAT_EQ(body->alignmentTargetTime, c.time);
        // The translation is checked only for the mode over the frames; mode 1 is a rotation
        // alone.
        if (c.mode == 3) {
            EXPECT_FLOAT_EQ(body->alignmentTargetTranslation.y, 20.0f);
        }
    }
    player->m_wallPlantRemote = 0;
}

// Type 7 hands its value over as the frame count. Type 36 with value 8 stands for the length of
// the animation, while value 3 is not accepted: it warns and leaves the output as it was. The last
// argument chooses property 69 over 66.
TEST_F(CombatTargeting, AnimFramesReadTheAnimationTimeComparisonAndWarnOnAnotherOne) {
    AnimationData anim{};
    anim.keyCount = 12;
    anim.frameTime = 100;
    body->GetTrack(0)->animation = &anim;
    // Derived from the processor's own duration at 100 units a frame, and cut to whole frames, so
    // the test doesn't depend on how keyCount turns into a duration.
    const int32_t length = static_cast<int32_t>(body->GetCurrentAnimDuration() * 0.01f);
    qel::DebugSink saved = qel::SetDebugSink(&CombatSink);
    const int32_t threshold = qel::GetDebugLogThreshold();
    // Set so that the warning reaches the sink. Sink and threshold are global, so both are saved
    // and put back at the end.
    qel::SetDebugLogThreshold(100);
    struct Case {
        int16_t type;
        uint32_t value;
        bool alternate;
        int32_t out;
        bool warns;
    } cases[] = {
        {36, 8, false, length, false},
        {36, 3, false, -5, true},
        {7, 6, false, 6, false},
        {7, 9, true, 9, false},
    };
    for (const Case& c : cases) {
        m_used = 0;
        agent->links[66].propertyValue = agent->links[69].propertyValue = nullptr;
        Value(c.alternate ? 69 : 66, c.type, c.value);
        g_combatLog.clear();
        // -5 is a value no accepted case produces, so it shows whether the call wrote to out. The
        // return value only tells that the property exists: it is non-null even for the comparison
        // that warns.
        int32_t out = -5;
        EXPECT_NE(PLAYER_ReadAnimFrames(out, agent, c.alternate), nullptr);
        EXPECT_EQ(out, c.out) << c.type << "/" << c.value;
        EXPECT_EQ(g_combatLog.find("WARNING: AnimTarget_Time given bad SCCondComparison") != std::string::npos, c.warns);
    }
    agent->links[66].propertyValue = agent->links[69].propertyValue = nullptr;
    int32_t out = -5;
    EXPECT_EQ(PLAYER_ReadAnimFrames(out, agent, false), nullptr);
    EXPECT_EQ(out, -5) << "absent: unchanged";
    qel::SetDebugLogThreshold(threshold);
    qel::SetDebugSink(saved);
    body->GetTrack(0)->animation = nullptr;
}

// The player is sent to the point on the line to the target where the two radii touch: 100 - (30 +
// 20) = 50. With no line between them, it keeps its place and its yaw.
TEST_F(CombatTargeting, TheStandOffKeepsBothRadiiFromTheTargetAndTheFacingOnItsPoint) {
    PhysicsProxy own, theirs;
    own.currentRadius = 30.0f;
    theirs.currentRadius = 20.0f;
    instance->physicsProxy = &own;
    near.physicsProxy = &theirs;
    m_used = 0;
    Value(66, 7, 2);
    near.position = qel::Vector3(100.0f, 0.0f, 0.0f);
    PLAYER_MeleeStandOff(&near, agent);
    EXPECT_EQ(body->alignmentMode, 3);
    EXPECT_FLOAT_EQ(body->alignmentTargetTranslation.x, 50.0f) << "100 less both radii";
    EXPECT_FLOAT_EQ(body->alignmentTargetTranslation.y, 0.0f);
    // On the target's point: no line, so the player stays and keeps facing.
    instance->rotation.z = 0.75f;
    // Both positions equal give a direction of zero length; normalising it blindly would put NaN
    // into the alignment, which the next check rules out.
    near.position = instance->position;
    PLAYER_MeleeStandOff(&near, agent);
    EXPECT_FALSE(std::isnan(body->alignmentTargetTranslation.x));
    EXPECT_FLOAT_EQ(body->alignmentTargetTranslation.x, 0.0f);
    qel::Quat facing;
    qel::QuatFromAxisAngle(facing, qel::Vector3(0.0f, 0.0f, 1.0f), 0.75f);
    // A turn about z leaves x and y at zero, so z and w describe the whole rotation.
    EXPECT_NEAR(body->alignmentTargetRotation.z, facing.z, 1e-6f);
    EXPECT_NEAR(body->alignmentTargetRotation.w, facing.w, 1e-6f);
    body->alignmentMode = 0;
    PLAYER_MeleeStandOff(nullptr, agent);
    EXPECT_EQ(body->alignmentMode, 0) << "nothing without a target";
    // theirs is local to this test, while near lives on in the fixture.
    near.physicsProxy = nullptr;
}

// Shows the three outcomes. If the target is also list 5's choice, the player goes to the entry
// itself, x = 100. If another target is chosen, it stands off by its own radius, 100 - 10 = 90, as
// near has no proxy here. If lock-on refuses the target or there is none, it only aligns where it
// stands, at x = 0.
TEST_F(CombatTargeting, TheMeleeApproachRunsAlongThePickedEntryStandsOffOrJustAligns) {
    // A lock-on target is accepted only as a valid melee-list target: give
    // list 5 one group without rules, so both targets sit in it (a list with
    // no definition keeps its nodes in the out group).
    datagen::PlayerDataSpec spec;
    datagen::PlayerDataSpec::PointListSpec melee;
    melee.list = 5;
    melee.groups.push_back({{}, {}});
    spec.pointLists = {melee};
    SCTestData data;
    ObjectTrackerEntry object;
    PlaceTestPlayerObject(data, object, "meleeplayer", spec);
    // Runs before `data` goes: the lists drop the definition with the object.
    struct RestoreObject {
        // Declared after data and object, so it is destroyed before them. As a destructor it also
        // runs when an assertion leaves the test early.
        Instance* instance;
        const ObjectTrackerEntry* object;
        PlayerPointLists* lists;
        ~RestoreObject() {
            // The old object goes back first, because Init has to read the lists' definitions from
            // it and not from the test's object.
            instance->object = object;
            lists->Init(instance);
        }
    } restore{instance, instance->object, lists};
    instance->object = &object;
    lists->Init(instance);
    // Init set the lists up anew for the new object, so the nodes from SetUp are added again.
    ASSERT_NE(lists->lists[5].AddNode(player, &near, 1u << 5, 0), nullptr);
    ASSERT_NE(lists->lists[5].AddNode(player, &far, 1u << 5, 0), nullptr);
    PhysicsProxy own;
    own.currentRadius = 10.0f;
    instance->physicsProxy = &own;
    m_used = 0;
    Value(66, 7, 1);
    struct Case {
        const char* name;
        Instance* target;
        Instance* picked;      // list 5's choice
        bool lockOn;           // flag 10
        bool targetInvalid;    // query 30 answers 0
        bool approached;       // the target became the approach handle
        bool alongEntry;
        float x;               // where the root is sent
    } cases[] = {
        {"picked entry", &near, &near, false, false, true, true, 100.0f},
        {"another picked", &near, &far, false, false, true, false, 90.0f},
        {"lock-on, accepted", &near, &far, true, false, true, false, 90.0f},
        {"lock-on, refused", &near, &far, true, true, false, false, 0.0f},
        {"no target", nullptr, nullptr, false, false, false, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.target != nullptr) Lock(c.target);
        else targeting->ClearFlag(targeting_flag::kForcedTarget);
        // A null choice, as in the last case, leaves list 5 with nothing picked.
        lists->ChooseInstance(5, c.picked);
        targeting->SetFlag(targeting_flag::kLockOnList0, c.lockOn);
        // Makes query 30 answer 0 for this case's target only; null lets both targets answer 1
        // again.
        g_combatUntargetable = c.targetInvalid ? c.target : nullptr;
        body->alignmentMode = 0;
        // -1 differs from every expected x, including the 0 of the cases that stay in place, so an
        // alignment that was never written would be noticed.
        body->alignmentTargetTranslation = qel::Vector3(-1.0f, -1.0f, -1.0f);
        PSCAF_A_Combat_MeleeApproach(agent);
        EXPECT_EQ(targeting->approachHandle.Get(), c.approached ? c.target : nullptr);
        EXPECT_EQ(targeting->approachEntry.Get(), c.alongEntry ? c.target : nullptr);
        // Holds for every case: even without a target the row starts an alignment over the frames.
        EXPECT_EQ(body->alignmentMode, 3);
        EXPECT_FLOAT_EQ(body->alignmentTargetTranslation.x, c.x);
    }
    targeting->ClearFlag(targeting_flag::kLockOnList0);
}

// Steps through one sequence on the same two controllers, so the order matters: each step checks
// how the look changes from the state the previous one left.
TEST_F(CombatTargeting, TheLookFollowsTheLockedOrFreeTargetAndSwitchesOff) {
    using qel::LookAtControllerSet;
    // Locked: the override target, controller 1, mode 5.
    targeting->SetOverrideTarget(&near, 0);
    targeting->UpdateLookAt(true);
    const qel::LookAtController* locked = looks.Get(LookAtControllerSet::kLocked);
    const qel::LookAtController* free = looks.Get(LookAtControllerSet::kFreeAim);
    ASSERT_TRUE(locked->IsEnabled());
    EXPECT_EQ(locked->Request().type, 3);
    EXPECT_EQ(locked->Request().mode, 5);
    EXPECT_FLOAT_EQ(locked->Request().point.x, 100.0f);
    EXPECT_EQ(locked->Request().owner, instance);
    EXPECT_FLOAT_EQ(locked->BlendTime(), 3.0f);
    EXPECT_FALSE(free->IsEnabled());
    // Free: the current target, controller 0, mode 7; the locked one blends out.
    targeting->SetOverrideTarget(nullptr, 0);
    // The override target was cleared just before this, as it would otherwise still decide the
    // look and the current target would not be used.
    targeting->currentTarget.Set(&far);
    targeting->UpdateLookAt(true);
    ASSERT_TRUE(free->IsEnabled());
    EXPECT_EQ(free->Request().mode, 7);
    EXPECT_FLOAT_EQ(free->Request().point.y, 300.0f);
    EXPECT_TRUE(locked->IsBlendingOut());
    EXPECT_FLOAT_EQ(locked->BlendTime(), 3.0f);
    // Off: both controllers.
    targeting->UpdateLookAt(false);
    EXPECT_FALSE(free->IsEnabled());
    EXPECT_FALSE(locked->IsEnabled());
    // No target: the grapple's aim point, only while standing on a support;
    // the processor's lock bit picks the controller.
    targeting->currentTarget.Set(nullptr);
    player->m_grappleAimPoint = qel::Vector3(5.0f, 6.0f, 7.0f);
    // Neither a target nor a support is present, so the aim point alone must not switch a look on.
    targeting->UpdateLookAt(true);
    EXPECT_FALSE(free->IsEnabled());
    EXPECT_FALSE(locked->IsEnabled());
    MarkupItem* support = reinterpret_cast<MarkupItem*>(&near);   // only its presence is read
    player->m_support = support;
    // With this bit the aim point goes to the locked controller. It is cleared again below, once
    // the check is done.
    upperProcessor->flags |= 0x20;
    targeting->UpdateLookAt(true);
    ASSERT_TRUE(locked->IsEnabled());
    EXPECT_FLOAT_EQ(locked->Request().point.z, 7.0f);
    upperProcessor->flags &= ~0x20u;
    // The look rows: held looks wait, property 343 decides, the exit switches off.
    m_used = 0;
    Value(343, 2, 0);
    // Value fills in the body agent's link, but the upper agent has its own links, so the pointer
    // is copied across. Several tests below do this, and each clears the upper link by hand.
    upper->links[343].propertyValue = agent->links[343].propertyValue;
    // A hold above zero makes the row return without a change, so the look from the step before
    // stays on even though property 343 is already false.
    player->m_lookAtHold = 1.0f;
    PSCAF_P_Combat_Look(upper);
    EXPECT_TRUE(locked->IsEnabled()) << "a held look is left";
    player->m_lookAtHold = 0.0f;
    PSCAF_P_Combat_Look(upper);
    EXPECT_FALSE(locked->IsEnabled()) << "property 343 false";
    upper->links[343].propertyValue = nullptr;
}

// The playback rate fits the animation into fireRate times 100 time units: a fire rate of 4
// divides the duration by 400, one of 2 by 200. A fire rate of 0 gives playback 1.0 and no
// division by zero. The source hears only of the first shot, when firing was 0, yet each shot is
// counted.
TEST_F(CombatTargeting, FiringSetsTheShotsRateTellsTheSourceAndPlaysTheAimedOrHipEntry) {
    AnimationData anim{};
    anim.keyCount = 8;
    anim.frameTime = 100;
    upperProcessor->GetTrack(0)->animation = &anim;
    // The weapon is the current entry of list 1, so choosing that list makes it the item in use.
    player->m_inventory->inUseList = 1;
    Instance source;
    source.serial = 90;
    source.messageHandler = &CombatRecord;
    weapon.owner = &source;
    struct Case {
        float rate;
        uint8_t firing;
        float playback;
        bool told;
    } cases[] = {
        {4.0f, 0, upperProcessor->GetCurrentAnimDuration() / 400.0f, true},
        {0.0f, 0, 1.0f, true},
        {2.0f, 1, upperProcessor->GetCurrentAnimDuration() / 200.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        weaponData.fireRate = c.rate;
        weaponData.firing = c.firing;
        upperProcessor->SetPlaybackRate(1.0f);
        g_combatMessages.clear();
        // The counter runs on through the cases, so each compares with its own starting value.
        const int32_t shots = weaponData.shots;
        PSCAF_A_Combat_Fire(upper);
        EXPECT_FLOAT_EQ(upperProcessor->GetPlaybackRate(), c.playback);
        EXPECT_EQ(weaponData.shots, shots + 1);
        EXPECT_EQ(Told(kMessageWeaponFired), c.told ? std::vector<const Instance*>{&source}
                                                      : std::vector<const Instance*>{});
    }
    g_combatMessages.clear();
    PSCAF_X_Combat_Fire(upper);
    EXPECT_FLOAT_EQ(upperProcessor->GetPlaybackRate(), 1.0f);
    // The end of firing is told to the weapon itself, unlike the shot, which went to the weapon's
    // owner.
    EXPECT_EQ(Told(kMessageFireEnded), std::vector<const Instance*>{&weapon});
    // source is a local instance, and the weapon outlives it.
    weapon.owner = nullptr;
    upperProcessor->GetTrack(0)->animation = nullptr;
}

// Flag 14 decides whether the item's entry plays at all, and flag 3 which one: both set gives key
// 4 and entry 50, flag 14 alone key 5 and entry 51. With flag 3 alone nothing plays.
TEST_F(CombatTargeting, AnAimedShotPlaysTheItemsAimingEntryOnTheUpperBodyAndAHipShotItsOther) {
    // Character 0's list: key 4 (aiming) plays entry 50, key 5 (from the hip) 51.
    std::vector<uint8_t> table;
    // Grows the table and writes at an offset taken beforehand. A kept pointer would not do, since
    // the resize may move the bytes; memcpy also avoids any demand on alignment.
    auto u32 = [&](uint32_t v) {
        const size_t at = table.size();
        table.resize(at + 4);
        std::memcpy(table.data() + at, &v, 4);
    };
    auto entry = [&](int32_t key, uint16_t id) {
        const ItemAnimEntry e{key, {kAnimPlayEntry, id}, 0, {}};
        const size_t at = table.size();
        table.resize(at + sizeof e);
        std::memcpy(table.data() + at, &e, sizeof e);
    };
    u32(1u << 16);
    u32(0);
    u32(12);
    u32(2);
    entry(4, 50);
    entry(5, 51);
    ItemRecord record;
    // Taken only once the table is complete, because a further append could move its storage and
    // leave the record pointing at the old one.
    record.characterTable = table.data();
    record.characterTableSize = static_cast<uint32_t>(table.size());
    g_combatWeaponRecord = &record;
    player->m_inventory->inUseList = 1;
    player->m_inventory->characterIndex = 0;
    struct Case {
        bool aimPose;   // flag 14
        bool aimed;     // flag 3
        int32_t played;
    } cases[] = {{true, true, 50}, {true, false, 51}, {false, true, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.aimPose << " " << c.aimed);
        targeting->SetFlag(14, c.aimPose);
        targeting->SetFlag(3, c.aimed);
        // -1 marks both sections as untouched, so the checks show that the shot plays on the upper
        // body and leaves the body's section alone.
        upperProcessor->GetSection(0)->animIndex = -1;
        body->GetSection(0)->animIndex = -1;
        PSCAF_A_Combat_Fire(upper);
        EXPECT_EQ(upperProcessor->GetSection(0)->animIndex, c.played);
        EXPECT_EQ(body->GetSection(0)->animIndex, -1) << "the body plays on";
    }
    // The record and its table are locals, so the query must stop handing them out.
    g_combatWeaponRecord = nullptr;
}

TEST_F(CombatTargeting, TheReplayRowPlaysTheStatesAnimationAgainOnTheUpperBody) {
    // Works on a copy of the current state, so the request can be changed without touching the
    // shared state data. The agent gets its own state back before the copy goes.
    SCState state = *upper->current;
    state.animation = AnimRequestRecord{kAnimPlayEntry, 33};
    const SCState* saved = upper->current;
    upper->current = &state;
    for (bool replay : {false, true}) {
        m_used = 0;
        Bool(335, replay);
        upper->links[335].propertyValue = agent->links[335].propertyValue;
        upperProcessor->GetSection(0)->animIndex = -1;
        PSCAF_A_Combat_ReplayAnim(upper);
        EXPECT_EQ(upperProcessor->GetSection(0)->animIndex, replay ? 33 : -1);
    }
    upper->links[335].propertyValue = nullptr;
    upper->current = saved;
}

// Type 7 gives 100 with or without a weapon. Type 2 takes the weapon's 12.5, or 0 when there is no
// use data. Another type, or no property at all, gives 0.
TEST_F(CombatTargeting, TheSpreadIsFullForTypeSevenAndTheWeaponsForTypeTwo) {
    player->m_inventory->inUseList = 1;
    weaponData.spread = 12.5f;
    struct Case {
        int16_t type;   // -1: no property 338
        bool weapon;
        float spread;
    } cases[] = {
        {7, true, 100.0f}, {7, false, 100.0f}, {2, true, 12.5f}, {2, false, 0.0f}, {3, true, 0.0f}, {-1, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.weapon);
        m_used = 0;
        agent->links[338].propertyValue = nullptr;
        if (c.type >= 0) Value(338, c.type, 1);
        upper->links[338].propertyValue = agent->links[338].propertyValue;
        g_combatWeaponData = c.weapon ? &weaponData : nullptr;
        // A negative start shows that the row writes the spread in every case, also when the
        // result is 0.
        player->m_aimSpread = -3.0f;
        PSCAF_A_Combat_Spread(upper);
        EXPECT_FLOAT_EQ(player->m_aimSpread, c.spread);
    }
    upper->links[338].propertyValue = nullptr;
}

// The rate is 100 divided by the parameter: 50 gives 2.0 and 200 gives 0.5. A parameter of 0 gives
// 1.0 instead of an infinite rate.
TEST_F(CombatTargeting, TheBaseRateFollowsTheFirstParameterAndAZeroParameterKeepsRateOne) {
    struct Case {
        float parameter;
        float rate;
    } cases[] = {{50.0f, 2.0f}, {200.0f, 0.5f}, {0.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        // The parameter is read from the body's processor, but the rate is set on the upper
        // body's, although the row is called with the upper agent.
        body->blendParams[0] = c.parameter;
        upperProcessor->layerWeightRate = -1.0f;
        PSCAF_A_Combat_BaseRate(upper);
        EXPECT_FLOAT_EQ(upperProcessor->layerWeightRate, c.rate);
        EXPECT_FALSE(std::isinf(upperProcessor->layerWeightRate));
        EXPECT_TRUE(upperProcessor->requestPending);
    }
}

// Only the property's type matters here; its value is 0 throughout. Type 8 puts byte 0 into A;
// types 9, 10 and 11 put byte 1, byte 2 and the auxiliary byte into B; type 12 writes neither.
TEST_F(CombatTargeting, AimValuesTakeTheObjectDataByteTheValueTypeNames) {
    // The agent sees its object data as const, so the cast is needed to give the four bytes
    // distinct values.
    auto* data = const_cast<PlayerObjectData*>(agent->objectData);
    ASSERT_NE(data, nullptr);
    data->aimValueBytes[0] = 11;
    data->aimValueBytes[1] = 22;
    data->aimValueBytes[2] = 33;
    data->aimAuxByte = 44;
    struct Case {
        int16_t type;
        float a, b;
    } cases[] = {{8, 11.0f, -1.0f}, {9, -1.0f, 22.0f}, {10, -1.0f, 33.0f}, {11, -1.0f, 44.0f}, {12, -1.0f, -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        m_used = 0;
        Value(265, c.type, 0);
        // A byte can't give -1, so -1 left behind means that value was not written.
        player->m_aimValueA = player->m_aimValueB = -1.0f;
        PSCAF_A_Combat_AimValues(agent);
        EXPECT_FLOAT_EQ(player->m_aimValueA, c.a);
        EXPECT_FLOAT_EQ(player->m_aimValueB, c.b);
    }
    // After the last case A and B are still -1, so with C at 5 an exit that cleared nothing would
    // leave a sum of 3.
    player->m_aimValueC = 5.0f;
    targeting->SetFlag(14);
    PSCAF_X_Combat_Aim(upper);
    EXPECT_EQ(player->m_aimValueA + player->m_aimValueB + player->m_aimValueC, 0.0f);
    EXPECT_FALSE(targeting->TestFlag(14));
}

TEST_F(CombatTargeting, TheTargetBitAimModeAndStowExitsSetTheirFlagsAndWords) {
    PSCAF_A_Combat_TargetBit(agent);
    EXPECT_TRUE(targeting->TestFlag(33));
    PSCAF_X_Combat_TargetBit(agent);
    EXPECT_FALSE(targeting->TestFlag(33));
    // Flag 7 spares the aim mode and survives the exit itself; flag 37 is dropped either way.
    for (bool aimMode : {false, true}) {
        SCOPED_TRACE(aimMode);
        player->m_aimMode = 3;
        targeting->SetFlag(7, aimMode);
        targeting->SetFlag(37);
        PSCAF_X_Combat_AimMode(upper);
        EXPECT_EQ(player->m_aimMode, aimMode ? 3 : 0) << "flag 7 keeps the aim mode";
        EXPECT_EQ(targeting->TestFlag(7), aimMode);
        EXPECT_FALSE(targeting->TestFlag(37));
    }
    player->m_inventory->inUseList = 1;
    player->m_inventory->pendingDraw = 0;
    targeting->aimWord = 9;
    PSCAF_X_Combat_Stow(upper);
    EXPECT_EQ(player->m_inventory->inUseList, -1);
    EXPECT_EQ(player->m_inventory->pendingDraw, 1);
    // The stow exit has just set this to -1, so it is set again to show that ResetAim puts the
    // item away by itself.
    player->m_inventory->inUseList = 1;
    PSCAF_X_Combat_ResetAim(agent);
    EXPECT_EQ(targeting->aimWord, 0);
    EXPECT_EQ(player->m_inventory->inUseList, -1);
}

// Holding copies the locked target into capturedTarget and marks it with flag 30; the exit undoes
// both.
TEST_F(CombatTargeting, TheHeldTargetIsStoredAndLetGo) {
    Lock(&near);
    PSCAF_A_Combat_HoldTarget(agent);
    EXPECT_EQ(targeting->capturedTarget.Get(), &near);
    EXPECT_TRUE(targeting->TestFlag(30));
    PSCAF_X_Combat_HoldTarget(agent);
    EXPECT_EQ(targeting->capturedTarget.Get(), nullptr);
    EXPECT_FALSE(targeting->TestFlag(30));
    PSCAF_A_Combat_FinishingGrab(agent);
    EXPECT_FALSE(targeting->TestFlag(24)) << "a target with no grab animation is not grabbed";
    m_used = 0;
    Value(288, 7, 6);
    PSCAF_A_Combat_PairedMove(agent);
    EXPECT_EQ(targeting->pairedMove, 6);
    // With flag 21 set, one call of the per-frame row brings the time to 1.0, so the time is
    // counted in frames.
    targeting->SetFlag(21);
    PSCAF_P_Combat_PairedMove(agent);
    EXPECT_FLOAT_EQ(targeting->pairedMoveTime, 1.0f) << "one frame of the paired move";
}

// A row is found by agent, link id and slot, so one registered in the wrong place would not run
// and no direct call in the tests above would show it. The place can differ between agents: 149
// sits in the shared slot for agent 0 but in kSCAfterEnter for agent 1.
TEST_F(CombatTargeting, TheRowsSitWhereBothAgentsLookThemUp) {
    struct Case {
        bool upperAgent;
        int32_t id;
        int32_t slot;
        SCActivityFunction function;
    } cases[] = {
        {false, 146, kSCExit, &PSCAF_X_Combat_ResetAim},
        {true, 146, kSCExit, &PSCAF_X_Combat_ResetAim},
        {false, 149, kSCAfterEnterShared, &PSCAF_A_Combat_AimValues},
        {true, 149, kSCAfterEnter, &PSCAF_A_Combat_AimValues},
        {false, 151, kSCAfterEnter, &PSCAF_A_Combat_FinishingGrab},
        {false, 152, kSCPerFrame, &PSCAF_P_Combat_PairedMove},
        {false, 153, kSCExit, &PSCAF_X_Combat_HoldTarget},
        {false, 154, kSCPerFrame, &PSCAF_P_Combat_FaceTarget},
        {false, 157, kSCAfterEnterShared, &PSCAF_A_Combat_MeleeApproach},
        {false, 158, kSCAfterEnter, &PSCAF_A_Combat_PickTarget},
        {true, 159, kSCExit, &PSCAF_X_Combat_TargetBit},
        {true, 160, kSCExit, &PSCAF_X_Combat_Stow},
        {false, 163, kSCExit, &PSCAF_X_Combat_LinkedEvents},
        {true, 164, kSCPerFrame, &PSCAF_P_Combat_LinkedEvents},
        {true, 165, kSCExit, &PSCAF_X_Combat_Effect},
        {true, 192, kSCExit, &PSCAF_X_Combat_Aim},
        {true, 195, kSCAfterEnter, &PSCAF_A_Combat_Fire},
        {true, 198, kSCExit, &PSCAF_X_Combat_AimMode},
        {true, 203, kSCAfterEnterShared, &PSCAF_A_Combat_Spread},
        {true, 204, kSCPerFrame, &PSCAF_P_Combat_Look},
        {true, 207, kSCAfterEnter, &PSCAF_A_Combat_ReplayAnim},
        {true, 33, kSCAfterEnter, &PSCAF_A_Combat_BaseRate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.upperAgent ? "agent 1 " : "agent 0 ") << c.id);
        const Agent* a = c.upperAgent ? upper : agent;
        EXPECT_EQ(a->links[c.id].activities[c.slot], c.function);
    }
}

TEST_F(CombatTargeting, AStateEffectWithoutItsObjectLoadedIsNotBornAndReleaseIsSafe) {
    auto* data = const_cast<PlayerObjectData*>(agent->objectData);
    data->combatEffectObject = 12345;
    // Compared with the count beforehand, so the check doesn't depend on effects already in the
    // list.
    const int32_t before = EFFECT_ListCount();
    PSCAF_A_Combat_Effect(agent);
    EXPECT_EQ(player->m_stateEffects[0].Get(), nullptr);
    EXPECT_EQ(EFFECT_ListCount(), before);
    // Neither agent holds an effect at this point: the exit has to accept an empty handle for
    // both.
    PSCAF_X_Combat_Effect(agent);
    PSCAF_X_Combat_Effect(upper);
    EXPECT_EQ(player->m_stateEffects[1].Get(), nullptr);
    data->combatEffectObject = 0;
}

// A global, because the hook is given as a lambda that captures nothing.
int32_t g_combatScreenEvents = 0;

TEST_F(CombatTargeting, TheGearActionsEndTellsTheItemAndRaisesTheScreensEventUnlessSuppressed) {
    player->m_inventory->inUseList = 1;
    PLAYER_SetCombatScreenEventHook([] { ++g_combatScreenEvents; });
    // Suppression stops only the screen event; message 363 goes to the item in use in both cases.
    struct Case {
        uint8_t suppressed;
        int32_t events;
    } cases[] = {{0, 1}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.suppressed));
        g_combatScreenEventSuppressed = c.suppressed;
        g_combatScreenEvents = 0;
        g_combatMessages.clear();
        PSCAF_Combat_EndGearAction(upper);
        EXPECT_EQ(g_combatScreenEvents, c.events);
        EXPECT_EQ(Told(363), std::vector<const Instance*>{&weapon}) << "the item hears it either way";
    }
    // The flag and the hook are global and would otherwise carry over into later tests.
    g_combatScreenEventSuppressed = 0;
    PLAYER_SetCombatScreenEventHook(nullptr);
    PLAYER_RaiseCombatScreenEvent();   // no screens: nothing to raise
    // The call has to return quietly when it is given null.
    PLAYER_PostCombatMessage(nullptr);
}

// An effect object in the engine arena: a definition with no model.
struct CombatEffectObject {
    // Owns both allocations and frees them in its destructor, so it must not be copied: a copy
    // would free them a second time.
    ObjectTrackerEntry entry;
    ObjectDefinition* def = nullptr;
    ObjectDefinitionBlock* block = nullptr;
    CombatEffectObject() {
        qel::Allocator* heap = qel::GetDefaultAllocator();
        def = static_cast<ObjectDefinition*>(heap->Alloc(sizeof(ObjectDefinition), qel::kMemTagMisc));
        // Alloc hands back raw memory, so both structures are assigned whole from empty ones
        // before single fields are set.
        block = static_cast<ObjectDefinitionBlock*>(heap->Alloc(sizeof(ObjectDefinitionBlock), qel::kMemTagMisc));
        *def = ObjectDefinition{};
        *block = ObjectDefinitionBlock{};
        block->scale[0] = block->scale[1] = block->scale[2] = 1.0f;
        def->block = qel::Ref32<ObjectDefinitionBlock>(block);
        // The same id has to appear in the lookup and in combatEffectObject, or the birth would
        // not find this entry.
        entry.objectId = 812;
        entry.objectData = def;
        entry.dataSize = sizeof(ObjectDefinition);
        // The entry counts as loaded from the start, so the effect can be born at once.
        entry.state = kObjectStateLoaded;
    }
    ~CombatEffectObject() {
        qel::GetDefaultAllocator()->Free(block);
        qel::GetDefaultAllocator()->Free(def);
    }
};
// The object lookup is a lambda without captures, so it reaches the test's local object through
// this pointer.
CombatEffectObject* g_combatEffectObject = nullptr;

// Follows one effect from birth to release. The second enter keeps the live effect, so the list
// count stays at 1; the exit empties the handle, takes the effect off the list and marks it
// killed. Using the upper agent fills slot 1 and leaves slot 0 empty.
TEST_F(CombatTargeting, TheStateEffectIsBornAboveThePlayerOnceAndLetGoOffTheList) {
    // The effect is born as an instance, so the pool has to be ready first.
    INSTANCE_InitPool();
    CombatEffectObject object;
    g_combatEffectObject = &object;
    INSTANCE_SetObjectLookup([](int32_t id) { return id == 812 ? &g_combatEffectObject->entry : nullptr; });
    auto* data = const_cast<PlayerObjectData*>(agent->objectData);
    data->combatEffectObject = 812;
    // Three different coordinates show that only the height changes: 30 + 250 = 280 for z, while x
    // stays 10.
    instance->position = qel::Vector3(10.0f, 20.0f, 30.0f);
    // Starts from an empty list, so the count below can be an exact 1.
    EFFECT_ListClear();
    PSCAF_A_Combat_Effect(upper);
    Instance* effect = player->m_stateEffects[1].Get();
    ASSERT_NE(effect, nullptr);
    EXPECT_FLOAT_EQ(effect->position.z, 280.0f) << "250 above the player";
    EXPECT_FLOAT_EQ(effect->position.x, 10.0f);
    EXPECT_TRUE(EFFECT_ListContains(effect));
    PSCAF_A_Combat_Effect(upper);
    EXPECT_EQ(player->m_stateEffects[1].Get(), effect) << "a live effect is not born twice";
    EXPECT_EQ(EFFECT_ListCount(), 1);
    EXPECT_EQ(player->m_stateEffects[0].Get(), nullptr) << "each agent holds its own";
    PSCAF_X_Combat_Effect(upper);
    EXPECT_EQ(player->m_stateEffects[1].Get(), nullptr);
    EXPECT_FALSE(EFFECT_ListContains(effect));
    EXPECT_NE(effect->flags & kInstanceFlagKilled, 0u) << "the effect leaves play";
    PSCAF_X_Combat_Effect(upper);   // nothing held: nothing to let go
    // The lookup refers to the local object through the global pointer, so it is removed before
    // that pointer is cleared and the object destroyed.
    INSTANCE_SetObjectLookup(nullptr);
    data->combatEffectObject = 0;
    g_combatEffectObject = nullptr;
}

}  // namespace
