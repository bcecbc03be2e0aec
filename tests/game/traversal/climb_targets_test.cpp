// The climbing and engagement anim targets and the attach operations they
// share: the ladder rung held below the reserved rungs, the pole's goal and
// parameter, the pillar detach's next-track shift, the approach chosen for
// an engagement, the engagement attach routine, the jump-target attach by
// item kind, orientations from a forward and an up, and the request helpers.
// The player stands at the origin facing -y on small hand-made markup.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../../instance/markup_test_support.h"
#include "anim/anim_component.h"
#include "anim/anim_processor.h"
#include "anim/animation_data.h"
#include "core/debug/debug_channel.h"
#include "core/math/quat.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "core/math/matrix.h"
#include "game/traversal/markup_attach_entry.h"
#include "game/player/markup_attach_points.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/player/player_object_data.h"
#include "game/player/markup_attach_state.h"
#include "game/traversal/markup_geometry.h"
#include "game/player/player_anim_targets.h"
#include "game/player/player_components.h"
#include "game/player/player_object_check.h"
#include "game/statecontrol/sc_properties.h"
#include "instance/record/player_tuning.h"
#include "game/player/player_activity_fixture.h"
#include "render/backend/model.h"
#include "game/player/sc_test_data.h"
#include "game/player/player_accessors.h"

using qel::Vector3;
using qel::Vector4;

namespace {

constexpr float kClimbTestPi = 3.14159265358979f;

// The debug sink is a plain function pointer with no room for a context, so the captured lines
// have to sit in a global. SetUp empties it before each test.
std::vector<std::string> g_climbLines;
void ClimbCaptureLine(const qel::DebugChannel*, const char* text) { g_climbLines.emplace_back(text); }
// Counts captured lines that contain the text. A line holding it twice still counts once.
int32_t ClimbLines(const std::string& text) {
    int32_t n = 0;
    for (const std::string& l : g_climbLines)
        if (l.find(text) != std::string::npos) ++n;
    return n;
}

// Builds an animation whose root moves by `root` and turns by `turn` about z over its whole
// length. The number of keys sets how long it plays, which the approach test relies on. The
// remaining fields are zero.
AnimationData ClimbAnimation(uint16_t keys, const Vector3& root, float turn = 0.0f) {
    AnimationData a{};
    a.keyCount = keys;
    a.frameTime = 100;
    a.rootTranslation[0] = root.x;
    a.rootTranslation[1] = root.y;
    a.rootTranslation[2] = root.z;
    a.rootRotation[2] = turn;
    return a;
}

// The request stores the table's address, so the table must outlive the lists and targets it is
// put into. The tests keep both in the same scope.
AnimTrackRequest ClimbRequest(const AnimTable* table, int16_t index) {
    AnimTrackRequest r;
    r.table = table;
    r.animation = index;
    return r;
}

// Gives the player real object data, an animation processor and a jump target, and records the
// debug lines. A test installs a target with Install, or picks a request type with UseState and
// calls a routine, then updates the processor and reads the goal left in the player.
class ClimbTargets : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        g_climbLines.clear();
        // The sink that was set before is returned here and put back in TearDown, as is the
        // threshold read on the next line before it is changed.
        m_sink = qel::SetDebugSink(&ClimbCaptureLine);
        m_threshold = qel::GetDebugLogThreshold();
        qel::SetDebugLogThreshold(100);
        datagen::ObjectDefinitionSpec def;
        def.flags = kObjectClassPlayer;
        def.playerData = datagen::PlayerDataSpec{};
        datagen::SectionLayout layout;
        datagen::LayoutObjectDefinition(layout, def);
        // The object data is laid out like a real definition and placed in a block that the
        // fixture owns. The tracker entry only points at it, so the block has to live as long as
        // the entry is in use.
        objectData.Place(layout, 0);
        object.objectData = objectData.Block();
        object.dataSize = objectData.Size();
        object.name = "climb_player";
        instance->object = &object;
        // Asked for after the instance has been given its object, since the data is found through
        // the instance.
        agent->objectData = PLAYER_GetObjectData(instance);
        player->m_jumpTarget.Init(instance);
        instance->anim = AnimComponent::Create(1, instance);
        processor = instance->anim->GetProcessor(0);
        // The tuning block is reached through a global accessor and would carry changes into other
        // tests, so its bytes are copied whole here and copied back in TearDown.
        std::memcpy(m_savedTuning, GetPlayerTuning(), sizeof m_savedTuning);
        m_savedCurrent = agent->current;
    }
    void TearDown() override {
        // UseState may have left this pointing at m_state, a member that dies with the fixture.
        agent->current = m_savedCurrent;
        std::memcpy(GetPlayerTuning(), m_savedTuning, sizeof m_savedTuning);
        // One test turns allocation failure on, and the switch is global, so it is turned off here
        // even if that test stopped early.
        g_animTargetAllocationFails = false;
        // The installed target goes while processor and component still exist.
        PLAYER_SetAnimTarget(player, nullptr);
        // Tests point this at a Model on their own stack, which is gone by now. It is emptied
        // before the component is destroyed.
        processor->model = nullptr;
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        player->m_support = nullptr;
        player->engagedObject = nullptr;
        instance->object = nullptr;
        qel::SetDebugSink(m_sink);
        qel::SetDebugLogThreshold(m_threshold);
        PlayerActivities::TearDown();
    }
    // The accessor hands the data out as const. Casting that away is possible because the block
    // belongs to this fixture, and the tests use it to set distances and bone numbers.
    PlayerObjectData& Data() { return *const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance)); }
    // The tuning is addressed as raw bytes, so the float is copied in with memcpy and the offset
    // needs no particular alignment.
    void SetTuningFloat(int32_t offset, float v) { std::memcpy(GetPlayerTuning() + offset, &v, sizeof v); }
    // A target holding one list of `requests`, installed on the player.
    template <typename T>
    T* Install(std::unique_ptr<T> target, std::initializer_list<AnimTrackRequest> requests) {
        // The list is made on the target while this function still owns it. Moving the unique_ptr
        // passes ownership without moving the object, so the raw pointer returned stays good until
        // another target is installed.
        AnimRequestSet* list = AnimRequestSet_Create(target.get());
        for (const AnimTrackRequest& r : requests) AnimRequestList_Add(*list, r);
        T* raw = target.get();
        PLAYER_SetAnimTarget(player, std::move(target));
        return raw;
    }
    // The attach and detach routines branch on the type of the current state's animation record.
    // The state is a member, so the agent's pointer stays valid after this returns.
    void UseState(uint16_t type, uint16_t id) {
        m_state.animation = AnimRequestRecord{type, id};
        agent->current = &m_state;
    }

    SCTestData objectData;
    ObjectTrackerEntry object{};
    MarkupTestItems markup;
    AnimProcessor* processor = nullptr;
    SCState m_state{};

private:
    qel::DebugSink m_sink = nullptr;
    int32_t m_threshold = 0;
    uint8_t m_savedTuning[kPlayerTuningBlockSize] = {};
    const SCState* m_savedCurrent = nullptr;
};

// ---- The ladder ----

TEST_F(ClimbTargets, TheLadderRungIsHeldToTheRungsBelowTheReservedOnes) {
    // Ten rungs 30 apart from the top point down, two of them reserved; the
    // hands' bone stands 15 above the feet and 10 behind.
    Data().rungSpacing = 30.0f;
    // With ten rungs and two reserved, the highest index handed out is 10 - 2 = 8.
    Data().reservedRungs = 2;
    Data().rungBaseHeight = 0.0f;
    Data().ladderDistance = 20.0f;
    // The first two points are the top and the foot, the third gives the width. From 270 down to 0
    // in steps of 30 there are 270 / 30 + 1 = 10 rungs.
    MarkupItem* ladder = markup.Add({Vector3(0, 0, 270), Vector3(0, 0, 0), Vector3(40, 0, 0)}, 0x400000);
    ASSERT_EQ(Ladder_CountRungs(player, ladder), 10);
    player->m_support = ladder;
    // Segment 0 is the root and 1 the hands' bone. The processor keeps a pointer to the model, and
    // the model one to this array, so both are declared outside the loop.
    ModelSegment segments[2];
    segments[1].localTranslation = Vector3(0, -10, 15);
    segments[1].parent = 0;
    Model model;
    model.segmentCount = 2;
    model.segments = segments;
    processor->model = &model;
    const AnimationData climb = ClimbAnimation(10, Vector3());
    const AnimTableEntry entries[1] = {{&climb, nullptr, 0, 1}};
    const AnimTable table{entries, 1};
    const struct {
        float z;          // the player's height: its place on the ladder
        int32_t rung;
    } cases[] = {
        {-80.0f, 8},   // rung 12 asked for: the last one below the reserved
        {400.0f, 0},   // rung -3: the first
        {100.0f, 6},
    };
    // At height 100 the hands are at 115, which is 155 below the top or 5.17 spacings, and rung 6
    // at 270 - 180 = 90 is the first one below them. The other two heights run off the ladder at
    // either end and are held to 8 and 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.z);
        instance->position = Vector3(0, 0, c.z);
        EXPECT_EQ(LadderRungAlignAnimTarget::ChooseRung(player, ladder, 15.0f), c.rung);
        Install(PLAYER_NewAnimTarget<LadderRungAlignAnimTarget>(), {ClimbRequest(&table, 0)});
        // The update applies the installed target, which writes the goal into the player and sets
        // the processor's alignment.
        AnimProcessor_Update(processor);
        // The rung point p0 + 30 r a + c / 2 - 20 n with a = -z, c = +x and
        // n = -y; facing +y the bone's 10 behind turns to 10 toward +y.
        const float rungZ = 270.0f - 30.0f * static_cast<float>(c.rung);
        // For rung 6 the goal is x = 40 / 2 = 20, y = 20 - 10 = 10 and z = 90 - 15 = 75, so that
        // the hands' bone and not the root comes to the rung.
        EXPECT_NEAR(player->animTargetPosition.x, 20.0f, 1e-3f);
        EXPECT_NEAR(player->animTargetPosition.y, 10.0f, 1e-3f);
        EXPECT_NEAR(player->animTargetPosition.z, rungZ - 15.0f, 1e-3f);
        // Compared by size alone, because a quaternion and its negation are the same rotation.
        EXPECT_NEAR(std::fabs(player->animTargetRotation.z), 1.0f, 1e-5f) << "a half turn: facing the ladder";
        EXPECT_EQ(processor->alignmentMode, 3);
        EXPECT_EQ(processor->GetTrack(0)->animation, &climb) << "the list plays unchanged";
    }
}

// ---- The pole and the pillar ----

TEST_F(ClimbTargets, APoleOutOfToleranceOrWithoutAWallTakesTheGroundGoalAndTheTopIsFixed) {
    SetTuningFloat(kTuningVerticalTolerance, 10.0f);
    MarkupItem* upright = markup.Add({Vector3(0, -50, 0), Vector3(0, -50, 100)}, 0x40000000);
    // This pole moves 100 sideways over a height of 100, a slant of 45 degrees and far outside the
    // tolerance of 10.
    MarkupItem* leaning = markup.Add({Vector3(0, -50, 0), Vector3(0, 50, 100)}, 0x40000000);
    // A parameter of -1 means that the support position is not checked. For the upright pole of
    // 100 it is the height of the root's end over the length: 40 / 100 = 0.4. Below the foot it is
    // held at 0, and past the top it takes the fixed top value.
    const struct {
        const char* name;
        MarkupItem* pole;
        Vector3 root;
        float parameter;
    } cases[] = {
        {"leaning, half way", leaning, Vector3(0, 0, 40), -1.0f},
        {"upright, no wall there, past the top", upright, Vector3(0, 0, 150), kPoleTopParameter},
        {"upright, below the foot", upright, Vector3(0, 0, -20), 0.0f},
        {"upright, inside", upright, Vector3(0, 0, 40), 0.4f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player->m_support = c.pole;
        // Set to a value no case expects, so that a parameter left unwritten is noticed.
        player->supportPosition = -1.0f;
        instance->position = Vector3(10, 0, 0);
        instance->rotation = Vector3(0, 0, 0);
        const AnimationData grab = ClimbAnimation(10, c.root);
        const AnimTableEntry entries[1] = {{&grab, nullptr, 0, 0}};
        const AnimTable table{entries, 1};
        Install(PLAYER_NewAnimTarget<VPoleAttachGroundAnimTarget>(agent), {ClimbRequest(&table, 0)});
        AnimProcessor_Update(processor);
        // The ground goal: where the animation's root offset takes the player.
        EXPECT_NEAR(player->animTargetPosition.x, 10.0f, 1e-4f);
        EXPECT_NEAR(player->animTargetPosition.z, c.root.z, 1e-4f);
        // The matrix holds its translation in the fourth row, so m[3][2] is the height of the
        // frame.
        EXPECT_NEAR(player->attachState.attachMatrix.m[3][2], c.root.z, 1e-4f) << "the alignment frame";
        if (c.parameter >= 0.0f) {
            EXPECT_NEAR(player->supportPosition, c.parameter, 1e-5f);
        }
    }
    // The goal computed by itself: the leaning pole's ground goal, turned
    // with the player.
    player->m_support = leaning;
    // The quarter turn shows that the root offset is taken in the player's own frame: 30 along the
    // facing becomes 30 along +x, added to the player's x of 10.
    instance->rotation = Vector3(0, 0, kClimbTestPi / 2.0f);
    qel::Quat rotation;
    Vector3 position, axis;
    VPoleAttachGroundAnimTarget::ComputeGoal(player, rotation, position, axis, Vector3(0, -30, 0));
    EXPECT_NEAR(position.x, 10.0f + 30.0f, 1e-3f) << "-y turned a quarter is +x";
    EXPECT_NEAR(position.y, 0.0f, 1e-3f);
}

TEST_F(ClimbTargets, PillarTargetsAlignOnThePillarFrameAndTheDetachShiftsTheNextTrack) {
    // The pillar's points run from the top down, so positions along it are measured from the top
    // and its axis has to be reversed to point up.
    MarkupItem* pillar = markup.Add({Vector3(0, -60, 300), Vector3(0, -60, 0)}, 0x20000000);
    player->m_support = pillar;
    player->attachPoint = Vector4(0, -60, 120, 0);
    // The frame's height is the attach point less this offset: 120 - (-20) = 140.
    player->attachOffset = Vector4(0, 0, -20, 0);
    const AnimationData move = ClimbAnimation(10, Vector3(0, -40, 10));
    const AnimTableEntry entries[1] = {{&move, nullptr, 0, 0}};
    const AnimTable table{entries, 1};
    Install(PLAYER_NewAnimTarget<PillarAttachGroundAnimTarget>(agent), {ClimbRequest(&table, 0)});
    AnimProcessor_Update(processor);
    const qel::Matrix4& frame = player->attachState.attachMatrix;
    EXPECT_NEAR(frame.m[2][2], 1.0f, 1e-5f) << "the axis runs up the pillar (start to end reversed)";
    EXPECT_NEAR(frame.m[3][2], 140.0f, 1e-4f) << "at the attach point less the attach offset";
    EXPECT_NEAR(player->animTargetPosition.y, -40.0f, 1e-4f);
    // The animation ends 10 above the ground, and from the pillar's start at 300 that is 290 of
    // its 300, about 0.967.
    EXPECT_NEAR(player->supportPosition, 1.0f - 10.0f / 300.0f, 1e-4f);
    Vector3 right, forward, axis;
    ASSERT_TRUE(player->GetPillarAxes(right, forward, axis));
    EXPECT_NEAR(right.x, 1.0f, 1e-5f);
    // A right-handed set: z crossed with x gives y.
    EXPECT_NEAR(forward.y, 1.0f, 1e-5f) << "axis x right";
    // Off the pillar: the next track moves so that its root ends on the
    // detach point, and it does not turn.
    player->detachPoint = Vector4(100, -50, 0, 0);
    instance->position = Vector3(0, 0, 0);
    qel::Quat r;
    Vector3 t;
    // Taking the alignment also empties it, so this call throws away anything left by the steps
    // above and the one after the update reads the detach's own shift.
    ANIM_TakeNextTrackAlignment(r, t);
    Install(PLAYER_NewAnimTarget<PillarDetachAnimTarget>(), {ClimbRequest(&table, 0)});
    AnimProcessor_Update(processor);
    ANIM_TakeNextTrackAlignment(r, t);
    // The detach point less the root's motion: (100, -50, 0) - (0, -40, 10) = (100, -10, -10). A w
    // of 1 further down means no rotation.
    EXPECT_NEAR(t.x, 100.0f, 1e-4f);
    EXPECT_NEAR(t.y, -10.0f, 1e-4f);
    EXPECT_NEAR(t.z, -10.0f, 1e-4f);
    EXPECT_NEAR(r.w, 1.0f, 1e-6f);
    // A pillar without a segment has no frame.
    player->m_support = nullptr;
    EXPECT_FALSE(player->GetPillarAxes(right, forward, axis));
}

// Both routines attach to the jump target first and then look at the request type. The pole's
// installs for type 1 and the pillar's for type 2, while for type 5 the player is attached but no
// target is made.
TEST_F(ClimbTargets, ThePoleAndPillarRoutinesAttachAndInstallByRequestType) {
    MarkupItem* pole = markup.Add({Vector3(0, -50, 0), Vector3(0, -50, 100)}, 0x40000000);
    const struct {
        const char* name;
        void (*routine)(Agent*, bool);
        uint16_t type;
        bool installs;
    } cases[] = {
        {"pole", &MarkUpAttach_SetVPoleAttachGroundTarget, 1, true},
        {"pillar, install", &MarkUpAttach_SetPillarAttachGroundTarget, 2, true},
        {"pillar, other kind", &MarkUpAttach_SetPillarAttachGroundTarget, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PLAYER_SetAnimTarget(player, nullptr);
        player->m_support = nullptr;
        // Support and target are emptied and the jump target is filled again for each case, so
        // what is found after the call was put there by that call.
        player->m_jumpTarget.item = pole;
        player->m_jumpTarget.position = 0.5f;
        player->m_jumpTarget.point = Vector4(0, -50, 50, 0);
        UseState(c.type, 0);
        c.routine(agent, false);
        EXPECT_EQ(player->m_support, pole) << "the jump target is attached first";
        EXPECT_EQ(PLAYER_GetAnimTarget(player) != nullptr, c.installs);
    }
    EXPECT_EQ(MarkUpAttach_RoutineFor(76), &MarkUpAttach_SetVPoleAttachGroundTarget);
    EXPECT_EQ(MarkUpAttach_RoutineFor(77), &MarkUpAttach_SetPillarAttachGroundTarget);
    // A target that cannot be made: none is installed and the old one goes.
    player->m_jumpTarget.item = pole;
    UseState(1, 0);
    // A target is in place beforehand, so the null found afterwards shows that a failed allocation
    // still removes the old one and does not leave it running.
    PLAYER_SetAnimTarget(player, std::make_unique<PillarDetachAnimTarget>());
    g_animTargetAllocationFails = true;
    MarkUpAttach_SetVPoleAttachGroundTarget(agent, false);
    EXPECT_EQ(PLAYER_GetAnimTarget(player), nullptr);
}

// ---- Engagement ----

TEST_F(ClimbTargets, TheApproachWithinTheMarginOfTheBestWinsByPlayingShorter) {
    // The goal 100 ahead of the player, facing the player's way.
    const AnimationData exact = ClimbAnimation(10, Vector3(0, -100, 0));   // score 0.2
    const AnimationData near = ClimbAnimation(5, Vector3(0, -88, 0));      // 0.12 + 0.1
    const AnimationData poor = ClimbAnimation(2, Vector3(0, -40, 0));      // 0.6 + 0.04
    // Its path equals that of the first animation, and only the half turn at its end differs, so
    // the case using it measures the yaw term alone.
    const AnimationData turning = ClimbAnimation(10, Vector3(0, -100, 0), kClimbTestPi);
    const AnimTableEntry entries[4] = {
        {&exact, nullptr, 0, 0}, {&near, nullptr, 0, 0}, {&poor, nullptr, 0, 0}, {&turning, nullptr, 0, 0}};
    const AnimTable table{entries, 4};
    // The distance to the goal is 100 and serves as the unit of the position term: an end at 88
    // misses by 12, which counts 0.12.
    const Vector3 goal(0, -100, 0);
    const struct {
        const char* name;
        std::vector<int16_t> lists;   // one request each; -1: an empty list
        int32_t chosen;               // index into `lists`, -1 none
    } cases[] = {
        {"the shorter within 0.05 replaces the better", {0, 1}, 1},
        {"the better found after the shorter replaces it", {1, 0}, 1},
        {"far worse never wins by length", {0, 2}, 0},
        {"half a turn off the goal's yaw scores worse", {3, 0}, 1},
        {"an empty list chooses nothing", {-1}, -1},
        {"no candidates", {}, -1},
    };
    // The first two cases hold the same two lists in opposite order with different winners. After
    // 0.2 comes 0.22, within the margin and shorter, so it replaces. After 0.22 comes 0.2, simply
    // better, so it replaces as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Serves as the holder of the candidate lists, and a new one is made for each case so that
        // lists do not pile up.
        qel::AnimTarget candidates;
        std::vector<const AnimRequestList*> made;
        for (int16_t index : c.lists) {
            AnimRequestSet* list = AnimRequestSet_Create(&candidates);
            if (index >= 0) AnimRequestList_Add(*list, ClimbRequest(&table, index));
            made.push_back(list);
        }
        const AnimRequestList* chosen =
            EngagementAnimTarget::ChooseApproach(processor, candidates, instance, goal, qel::kQuatIdentity, 0);
        EXPECT_EQ(chosen, c.chosen >= 0 ? made[static_cast<size_t>(c.chosen)] : nullptr);
    }
    // Already at the goal: the position term is 0 for every list (never a
    // division by zero) and the length decides.
    qel::AnimTarget candidates;
    AnimRequestSet* longer = AnimRequestSet_Create(&candidates);
    AnimRequestList_Add(*longer, ClimbRequest(&table, 0));
    // With the position term out of the way, 2 keys beat 10 even though this animation is the one
    // that scored badly above.
    AnimRequestSet* shorter = AnimRequestSet_Create(&candidates);
    AnimRequestList_Add(*shorter, ClimbRequest(&table, 2));
    EXPECT_EQ(EngagementAnimTarget::ChooseApproach(processor, candidates, instance, instance->position,
                                                   qel::kQuatIdentity, 0),
              shorter);
}

TEST_F(ClimbTargets, TheEngagementRoutineNeedsALiveObjectAndInstallsOnlyForModeZero) {
    ASSERT_NE(player->m_engagement, nullptr);
    PlayerEngagement& e = *player->m_engagement;
    e.worldPoint = Vector4(30, -70, 12, 0);
    qel::QuatFromAxisAngle(e.orientation, Vector3(0, 0, 1), 0.5f);
    Instance lever;
    // A serial of 0 marks the record as unused, and the routine then treats the engagement as over
    // although the pointer is still set.
    lever.serial = 0;   // a free record: not live
    // A position that the routine does not produce, so finding it again means that no goal was
    // stored.
    const Vector3 kept(1, 2, 3);
    // The checks come in two stages. A live object is needed before the goal is stored, and a
    // record mode of 0 is then needed before a target is installed. The third case, mode 4, stops
    // between the two.
    const struct {
        const char* name;
        Instance* engaged;
        uint32_t serial;
        int32_t mode;
        bool stores, installs;
    } cases[] = {
        {"nothing engaged", nullptr, 0, 0, false, false},
        {"engaged object no longer live", &lever, 0, 0, false, false},
        {"record with a mode word: goal only", &lever, 9, 4, true, false},
        {"mode 0: goal and target", &lever, 9, 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PLAYER_SetAnimTarget(player, nullptr);
        player->animTargetPosition = kept;
        player->engagedObject = c.engaged;
        lever.serial = c.serial;
        e.recordMode = c.mode;
        MarkUpAttach_SetEngagementTarget(agent, false);
        EXPECT_EQ(player->animTargetPosition.x, c.stores ? 30.0f : kept.x);
        EXPECT_EQ(player->animTargetPosition.z, c.stores ? 12.0f : kept.z);
        EXPECT_EQ(dynamic_cast<EngagementAnimTarget*>(PLAYER_GetAnimTarget(player)) != nullptr, c.installs);
    }
    // The installed target keeps the player's own height unless the mode
    // bits 0x30 keep the goal's, and aligns the animation's end on it.
    instance->position = Vector3(0, 0, 5);
    for (uint8_t mode : {uint8_t{0}, uint8_t{0x10}}) {
        player->moveModeByte = mode;
        AnimProcessor_Update(processor);
        EXPECT_EQ(player->animTargetPosition.z, mode == 0 ? 5.0f : 12.0f) << int(mode);
        EXPECT_EQ(processor->alignmentMode, 3);
        EXPECT_EQ(processor->alignmentTargetTranslation.x, 30.0f);
    }
    player->moveModeByte = 0;
    // Once the object is gone the target leaves everything as it was.
    lever.serial = 0;
    player->animTargetPosition = kept;
    AnimProcessor_Update(processor);
    EXPECT_EQ(player->animTargetPosition.x, kept.x);
    // The lever is a local, so the player has to let go of it before this test returns.
    player->engagedObject = nullptr;
}

// ---- Attaching to the jump target ----

TEST_F(ClimbTargets, TheJumpTargetAttachesByItemKindAndAnInvalidOneOnlySendsTheDiagnostic) {
    // 5 along y tells the kinds apart: a horizontal item subtracts it (-100 - 5 = -105), while a
    // vertical or free-hang one adds it (-50 + 5 = -45 and -100 + 5 = -95).
    const Vector3 offset(0, 5, 0);
    struct Case {
        const char* name;
        std::vector<Vector3> points;
        uint32_t flags;
        float parameter;
        bool attaches;
        float x, y, z;     // the attach point
    };
    const Case cases[] = {
        // A ledge (horizontal flag): the point at the parameter less the offset.
        {"horizontal", {Vector3(-100, -100, 200), Vector3(100, -100, 200)}, 0x10000, 0.25f, true, -50, -105, 200},
        // A parameter at the point count is held just below it, at the last point.
        {"horizontal at the count", {Vector3(-100, -100, 200), Vector3(100, -100, 200)}, 0x10000, 2.0f, true, 100,
         -105, 200},
        // A pole (vertical flag): the jump point plus the offset.
        {"vertical", {Vector3(0, -50, 0), Vector3(0, -50, 300)}, 0x8000, 0.5f, true, 0, -45, 150},
        {"free hang", {Vector3(-100, -100, 200), Vector3(100, -100, 200)}, kMarkupFreeHang, 0.5f, true, 0, -95, 200},
        {"none of the three", {Vector3(-100, -100, 200), Vector3(100, -100, 200)}, 0, 0.5f, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_climbLines.clear();
        player->m_support = nullptr;
        player->attachPoint = Vector4();
        MarkupItem* item = c.points.size() == 2 ? markup.Add({c.points[0], c.points[1]}, c.flags) : nullptr;
        player->m_jumpTarget.item = item;
        player->m_jumpTarget.position = c.parameter;
        Vector3 at;
        // Two points make one segment, so the parameter is cut to 1 here and the jump point for
        // the 2.0 case is the segment's far end. The uncut value still goes to the routine through
        // the jump target.
        Markup_GetAttachPoint(item, c.parameter > 1.0f ? 1.0f : c.parameter, at);
        player->m_jumpTarget.point = Vector4(at.x, at.y, at.z, 0);
        EXPECT_EQ(PLAYER_AttachToJumpTarget(player, offset, 7.0f), c.attaches);
        // A refused attach sends a single line, and the checks further down look for other parts
        // of that same line. The captured lines are cleared for each case to keep the counts
        // apart.
        EXPECT_EQ(ClimbLines("PLAYER_AttachToJumpTarget() line"), c.attaches ? 0 : 1);
        if (!c.attaches) {
            // Support was emptied at the start of the case, so null means that the refusal came
            // before anything was attached.
            EXPECT_EQ(player->m_support, nullptr) << "left unattached";
            EXPECT_EQ(ClimbLines("Player::PLAYER_AttachToJumpTarget() line "), 1);
            EXPECT_EQ(ClimbLines("can't attach to invalid jump target"), 1);
            continue;
        }
        EXPECT_EQ(player->m_support, item);
        EXPECT_NEAR(player->attachPoint.x, c.x, 1e-4f);
        EXPECT_NEAR(player->attachPoint.y, c.y, 1e-4f);
        EXPECT_NEAR(player->attachPoint.z, c.z, 1e-4f);
    }
}

TEST_F(ClimbTargets, TheHorizontalAttachHoldsTheParameterAndFallsBackToUpForNoFacing) {
    MarkupItem* ledge = markup.Add({Vector3(-100, -100, 200), Vector3(100, -100, 200)}, 0x10000);
    player->m_jumpTarget.item = ledge;
    player->AttachToHorizontalMarkup(ledge, 2.0f, Vector3(), 4.0f);
    // The point count itself is past the last segment, so the parameter is held at 1.9999. Its
    // whole part is then still an index within the item's points.
    EXPECT_FLOAT_EQ(player->supportPosition, 2.0f - 0.0001f) << "the point count less 0.0001";
    // The heading of 4 radians is wrapped: 4 - 6.2832 = -2.2832.
    EXPECT_NEAR(player->m_attachSideOffset, 4.0f - 2.0f * kClimbTestPi, 1e-5f) << "the heading in (-pi, pi]";
    EXPECT_EQ(player->m_jumpTarget.item, nullptr) << "the jump target is used up";
    EXPECT_EQ(player->m_attachRecord.item, ledge) << "and kept as the last one";
    EXPECT_NEAR(player->segmentDirection.x, 1.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(player->attachDirection.y), 1.0f, 1e-6f) << "across the ledge";
    // A segment of no length gives no facing: up.
    MarkupItem* dot = markup.Add({Vector3(0, -100, 200), Vector3(0, -100, 200)}, 0x10000);
    player->AttachToHorizontalMarkup(dot, 0.0f, Vector3(), 0.0f);
    EXPECT_EQ(player->attachDirection.x, 0.0f);
    EXPECT_EQ(player->attachDirection.y, 0.0f);
    EXPECT_EQ(player->attachDirection.z, 1.0f);
    EXPECT_EQ(player->attachDirection.w, 0.0f);
}

// ---- Orientations and requests ----

TEST(ClimbOrientation, ForwardAndUpGiveARotationAndDegenerateOnesTheIdentity) {
    const Vector3 up(0, 0, -1);   // reversed: +z
    // Makes (side, 0, 0.99) a vector of length 1, with side about 0.141, so that its z falls
    // exactly on the bound between the two branches.
    const float side = std::sqrt(1.0f - 0.99f * 0.99f);
    // Up to a z of 0.99 the y axis is made square to the forward. Above it, as with 0.995, y stays
    // on the reversed up and so leans toward the forward. A zero forward, or one along up, leaves
    // no side axis to build from and gives the identity.
    const struct {
        const char* name;
        Vector3 forward;
        bool orthogonal;   // the rotated y axis stands square to the forward
        bool identity;
    } cases[] = {
        {"level", Vector3(0, -1, 0), true, false},
        {"z exactly 0.99: the orthogonalising branch", Vector3(side, 0, 0.99f), true, false},
        {"steeper: y is the reversed up", Vector3(0.1f, 0, 0.995f), false, false},
        {"zero forward", Vector3(0, 0, 0), true, true},
        {"along up", Vector3(0, 0, 1), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qel::Quat q = Player::OrientationFromForwardAndUp(c.forward, up);
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
        if (c.identity) {
            EXPECT_EQ(q.w, 1.0f);
            continue;
        }
        const Vector3 z = qel::QuatRotated(q, Vector3(0, 0, 1));
        const Vector3 y = qel::QuatRotated(q, Vector3(0, 1, 0));
        Vector3 f = c.forward;
        // The steep forward is not quite of length 1, and the dot products below can be read as
        // cosines only once it is.
        qel::Vector3Normalize(f);
        if (c.orthogonal) {
            EXPECT_NEAR(qel::Vector3Dot(z, f), 1.0f, 1e-5f) << "the third row is the forward";
            EXPECT_NEAR(qel::Vector3Dot(y, f), 0.0f, 1e-5f);
        } else {
            EXPECT_GT(std::fabs(qel::Vector3Dot(y, f)), 1e-3f) << "y kept up, not square to the forward";
        }
    }
}

TEST_F(ClimbTargets, RequestHelpersReadTheRootAndMirrorAndAnEmptyListAppliesNothing) {
    const AnimationData walk = ClimbAnimation(10, Vector3(3, -40, 2), 0.5f);
    const AnimTableEntry entries[1] = {{&walk, nullptr, 0, 0}};
    const AnimTable table{entries, 1};
    AnimTrackRequest r = ClimbRequest(&table, 0);
    Vector3 root;
    AnimTrack_GetRootOffset(root, r);
    EXPECT_EQ(root.y, -40.0f);
    EXPECT_EQ(root.w, 0.0f);
    const qel::Quat turn = GetAnimRootRotation(r);
    // A quaternion holds the half angle, so a turn of 0.5 shows as the sine and cosine of 0.25.
    EXPECT_NEAR(turn.z, std::sin(0.25f), 1e-6f);
    EXPECT_NEAR(turn.w, std::cos(0.25f), 1e-6f);
    // Index 5 is past the table's single entry. Such a request counts as having no animation: its
    // offset is zero and its rotation the identity.
    AnimTrackRequest none = ClimbRequest(&table, 5);
    AnimTrack_GetRootOffset(root, none);
    EXPECT_EQ(root.y, 0.0f);
    EXPECT_EQ(GetAnimRootRotation(none).w, 1.0f);
    // Mirrored appends set the bit, plain ones clear it; a full list refuses.
    AnimRequestSet list;
    AnimRequestSet_Init(list);
    // Fills the list to its capacity with mirrored and plain requests in turn, starting with a
    // mirrored one. The next append must fail and leave the count as it is.
    for (int32_t i = 0; i < kAnimRequestSetTracks; ++i) EXPECT_TRUE(AnimRequestList_AddMirrored(r, list, i % 2 == 0));
    EXPECT_NE(list.tracks[0].flags & kTrackRequestMirror, 0);
    EXPECT_EQ(list.tracks[1].flags & kTrackRequestMirror, 0);
    EXPECT_FALSE(AnimRequestList_AddMirrored(r, list, true));
    EXPECT_EQ(list.count, kAnimRequestSetTracks);
    // Applying: the last request's result; an empty list nothing and 0.
    AnimRequestSet empty;
    AnimRequestSet_Init(empty);
    // The number of tracks is compared as well as the result, so an empty list is shown to add
    // nothing to the processor.
    const int32_t tracksBefore = processor->TrackCount();
    EXPECT_EQ(AnimProcessor_ApplyRequestList(processor, empty), 0);
    EXPECT_EQ(processor->TrackCount(), tracksBefore);
    AnimRequestSet two;
    AnimRequestSet_Init(two);
    AnimRequestList_Add(two, r);
    AnimRequestList_Add(two, none);
    // The result comes from the last request alone. The first one of this list has an animation,
    // and 0 is still returned because the second has none.
    EXPECT_EQ(AnimProcessor_ApplyRequestList(processor, two), 0) << "the last plays nothing";
    two.tracks[1] = r;
    EXPECT_EQ(AnimProcessor_ApplyRequestList(processor, two), 1);
    EXPECT_EQ(processor->GetTrack(1)->animation, &walk);
}

TEST_F(ClimbTargets, InAirRequestsAreScaledToTheFlightUpToTheCurrentOne) {
    // Three equal animations that differ only in their table index, so the request for the current
    // one can be recognised by its index.
    const AnimationData a = ClimbAnimation(10, Vector3()), b = ClimbAnimation(10, Vector3()),
                        c = ClimbAnimation(10, Vector3());
    const AnimTableEntry entries[3] = {{&a, nullptr, 0, 0}, {&b, nullptr, 0, 0}, {&c, nullptr, 0, 0}};
    const AnimTable table{entries, 3};
    player->m_jumpTarget.timeToTarget = 8.0f;
    // The rate works out as x over the time. With a time scale of 4 and x = 2 it is 2 / 4 = 0.5. A
    // list of one uses the flight's 8 instead and gives 2 / 8 = 0.25. Where the scale or x is 0
    // the rate stays at 1.
    const struct {
        const char* name;
        int32_t count;
        float timeScale, x;
        int16_t current;
        int32_t played;
        // Filled as far as tracks are played. The loop below stops at `played`, so the remaining
        // zeros are not compared.
        float speeds[3];
    } cases[] = {
        {"three: every one by scale / x", 3, 4.0f, 2.0f, 2, 3, {0.5f, 0.5f, 0.5f}},
        {"stops after the current", 3, 4.0f, 2.0f, 1, 2, {0.5f, 0.5f}},
        {"two: only the first", 2, 4.0f, 2.0f, 2, 2, {0.5f, 1.0f}},
        {"one: the air time / x", 1, 4.0f, 2.0f, 2, 1, {0.25f}},
        {"no scale", 3, 0.0f, 2.0f, 2, 3, {1.0f, 1.0f, 1.0f}},
        {"x of 0 scales nothing", 1, 4.0f, 0.0f, 2, 1, {1.0f}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        InAirAnimTarget target(InAirTrajectory{}, 0);
        target.timeScale = k.timeScale;
        AnimRequestSet list;
        AnimRequestSet_Init(list);
        for (int16_t i = 0; i < k.count; ++i) AnimRequestList_Add(list, ClimbRequest(&table, i));
        // Asserted, because the loop that follows reads that many tracks from the processor.
        ASSERT_EQ(target.ApplyScaledRequests(player, processor, list, k.x, ClimbRequest(&table, k.current)), k.played);
        for (int32_t i = 0; i < k.played; ++i) EXPECT_NEAR(processor->GetTrack(i)->rate, k.speeds[i], 1e-6f) << i;
    }
}

// ---- The pillar routines by request type ----

TEST_F(ClimbTargets, APillarAttachOfTypeOneAlignsTheHandOntoThePillarAtOnce) {
    // The hand bone 15 up and 10 behind; the pillar runs down from 300.
    ModelSegment segments[2];
    segments[1].localTranslation = Vector3(0, -10, 15);
    segments[1].parent = 0;
    Model model;
    model.segmentCount = 2;
    model.segments = segments;
    processor->model = &model;
    // The tuning is part of the fixture's own object data, so it can be changed through the const
    // pointer.
    PlayerAttachTuning& t = *const_cast<PlayerAttachTuning*>(PLAYER_GetAttachTuning(&Data()));
    t.pillarAttachHeight = 20;
    t.pillarGrabHeight = 30;
    MarkupItem* pillar = markup.Add({Vector3(0, -60, 300), Vector3(0, -60, 0)}, 0x20000000);
    player->m_jumpTarget.item = pillar;
    player->m_jumpTarget.position = 0.5f;
    player->m_jumpTarget.point = Vector4(0, -60, 150, 0);
    UseState(1, 1);
    qel::Quat r;
    Vector3 shift;
    // Empties the pending alignment, so the shift read at the end is the one this routine asked
    // for.
    ANIM_TakeNextTrackAlignment(r, shift);
    MarkUpAttach_SetPillarAttachGroundTarget(agent, false);
    EXPECT_EQ(player->m_support, pillar);
    EXPECT_EQ(PLAYER_GetAnimTarget(player), nullptr) << "type 1 installs nothing";
    EXPECT_EQ(player->attachOffset.z, -20.0f);
    const qel::Matrix4& frame = player->attachState.attachMatrix;
    // The attach height of 20 is stored as an offset of -20, and 150 - (-20) = 170.
    EXPECT_NEAR(frame.m[3][2], 170.0f, 1e-4f) << "the jump point less the attach offset";
    // The attach point: the feet's grab height projected onto the pillar.
    EXPECT_NEAR(player->attachPoint.z, 10.0f, 1e-4f);
    EXPECT_NEAR(player->attachPoint.y, -60.0f, 1e-4f);
    // Counted from the pillar's start at 300: (300 - 10) / 300.
    EXPECT_NEAR(player->supportPosition, 290.0f / 300.0f, 1e-5f);
    // The hand, 45 up, lands on the pillar point beside it.
    const Vector3 hand = player->alignmentPosition + qel::QuatRotated(player->alignmentOrientation, Vector3(0, -10, 15));
    EXPECT_NEAR(hand.x, 0.0f, 1e-3f);
    EXPECT_NEAR(hand.y, -60.0f, 1e-3f);
    EXPECT_NEAR(hand.z, 45.0f, 1e-3f);
    ANIM_TakeNextTrackAlignment(r, shift);
    // Type 1 leaves no target to do this on a later update, so the shift has to be pending already
    // when the routine returns.
    EXPECT_NEAR(shift.z, player->alignmentPosition.z, 1e-3f) << "the next track starts aligned";
}

TEST_F(ClimbTargets, APillarDetachAlignsByTypeOneInstallsByTypeTwoAndIgnoresOthers) {
    ModelSegment segments[2];
    segments[1].localTranslation = Vector3(0, -10, 15);
    segments[1].parent = 0;
    Model model;
    model.segmentCount = 2;
    model.segments = segments;
    processor->model = &model;
    player->detachPoint = Vector4(40, -20, 100, 0);
    // Type 1 places the bone on the detach point straight away, type 2 leaves the work to a target
    // on a later update and so shows no shift yet, and type 3 does neither.
    const struct {
        uint16_t type;
        bool aligns, installs;
    } cases[] = {{1, true, false}, {2, false, true}, {3, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        PLAYER_SetAnimTarget(player, nullptr);
        qel::Quat r;
        Vector3 shift;
        // Drained in each case. Otherwise the shift of type 1 would still be pending and be read
        // as the result of type 2.
        ANIM_TakeNextTrackAlignment(r, shift);
        UseState(c.type, 1);
        MarkUpAttach_SetPillarDetachTarget(agent);
        ANIM_TakeNextTrackAlignment(r, shift);
        EXPECT_EQ(dynamic_cast<PillarDetachAnimTarget*>(PLAYER_GetAnimTarget(player)) != nullptr, c.installs);
        // The bone on the detach point: the root 10 ahead of it and 15 below.
        EXPECT_NEAR(shift.x, c.aligns ? 40.0f : 0.0f, 1e-4f);
        EXPECT_NEAR(shift.y, c.aligns ? -10.0f : 0.0f, 1e-4f);
        EXPECT_NEAR(shift.z, c.aligns ? 85.0f : 0.0f, 1e-4f);
    }
}

TEST_F(ClimbTargets, PropertyOneTwentyFiveDetachesFromThePillarAndKeepsItsRecord) {
    // Agent 0's property 125 runs the detach and keeps the record; agent 1
    // only keeps it.
    ASSERT_EQ(agent->links[125].property, &PSCPF_PillarDetach);
    EXPECT_EQ(upper->links[125].property, &SCPropFunction_Default);
    ModelSegment segments[2];
    segments[1].localTranslation = Vector3(0, -10, 15);
    segments[1].parent = 0;
    Model model;
    model.segmentCount = 2;
    model.segments = segments;
    processor->model = &model;
    player->detachPoint = Vector4(40, -20, 100, 0);
    const SCProperty item{125, 2, 1};
    // The same three types as in the detach test, now reached through the property's handler.
    // Whatever the type does, the property's record must be kept.
    const struct {
        uint16_t type;
        bool aligns, installs;
    } cases[] = {{1, true, false}, {2, false, true}, {3, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        PLAYER_SetAnimTarget(player, nullptr);
        // Emptied first, so the record found after the call was stored by this case.
        agent->links[125].propertyValue = nullptr;
        qel::Quat r;
        Vector3 shift;
        ANIM_TakeNextTrackAlignment(r, shift);
        UseState(c.type, 1);
        agent->links[125].property(agent, &item);
        ANIM_TakeNextTrackAlignment(r, shift);
        EXPECT_EQ(dynamic_cast<PillarDetachAnimTarget*>(PLAYER_GetAnimTarget(player)) != nullptr, c.installs);
        EXPECT_NEAR(shift.z, c.aligns ? 85.0f : 0.0f, 1e-4f) << "the bone on the detach point";
        EXPECT_EQ(agent->GetPropertyValue(125), &item);
    }
    PLAYER_SetAnimTarget(player, nullptr);
    agent->links[125].propertyValue = nullptr;
    // An agent without a player only keeps the record.
    Player* saved = agent->player;
    // The player is taken away for this one call and put back before the checks, which leaves
    // keeping the record as the only effect to look for.
    agent->player = nullptr;
    agent->links[125].property(agent, &item);
    agent->player = saved;
    EXPECT_EQ(agent->GetPropertyValue(125), &item);
    EXPECT_EQ(PLAYER_GetAnimTarget(player), nullptr);
    // The record is a local, and the link must not go on pointing at it after the test.
    agent->links[125].propertyValue = nullptr;
}

// ---- The in-air prediction and the hand match ----

TEST_F(ClimbTargets, TheInAirPredictionStopsOnceAStepSettlesAndTheFinalStepPlacesTheInstance) {
    // A step covers one time unit, cut short at the end of the flight: 1, 2, then 2.05. A last
    // step of 0.05 moves 10 x 0.05 = 0.5 along x and counts as settled. At a speed of 200 it moves
    // 10, so one more step runs, and the time stays at 2.05.
    const struct {
        const char* name;
        float timeToTarget, start;
        Vector3 velocity;
        int32_t steps, run;
        float time;
    } cases[] = {
        {"a long flight runs every step", 10.0f, 0.0f, Vector3(10, 0, 20), 4, 4, 4.0f},
        {"the flight's end is reached and held", 2.05f, 0.0f, Vector3(10, 0, 20), 6, 3, 2.05f},
        {"already at the end: one step, nothing moves", 3.0f, 3.0f, Vector3(10, 0, 20), 6, 1, 3.0f},
        {"fast in the last short step still runs on", 2.05f, 0.0f, Vector3(200, 0, 0), 6, 4, 2.05f},
        {"no steps", 10.0f, 0.0f, Vector3(10, 0, 20), 0, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MarkupAttachRecord record;
        record.timeToTarget = c.timeToTarget;
        Player::InAirPrediction state;
        state.position = Vector3(0, 0, 0);
        state.velocity = c.velocity;
        state.time = c.start;
        EXPECT_EQ(player->SimulateInAirSteps(record, state, c.steps, false), c.run);
        EXPECT_NEAR(state.time, c.time, 1e-5f);
        if (c.run > 0) {
            // The case without steps is left out, since nothing is written to the record there.
            EXPECT_EQ(record.flight.velocity.z, state.velocity.z) << "the record's flight takes the step's velocity";
        }
    }
    // Two whole frames under the in-air gravity, then the instance takes the end.
    MarkupAttachRecord record;
    // Five steps are allowed below but the flight lasts two, so the end is that of two whole
    // units: x = 10 x 2 = 20, and z is 20 x 2 plus the fall over two units.
    record.timeToTarget = 2.0f;
    Player::InAirPrediction state;
    state.velocity = Vector3(10, 0, 20);
    instance->position = Vector3(0, 0, 0);
    // The last argument asks for the instance to be moved to the predicted end. The calls above
    // pass false and only work on the state.
    player->SimulateInAirSteps(record, state, 5, true);
    EXPECT_NEAR(instance->position.x, 20.0f, 1e-4f);
    EXPECT_NEAR(instance->position.z, 40.0f + 0.5f * kMarkupGravity * 4.0f, 1e-3f);
    EXPECT_NEAR(state.velocity.z, 20.0f + 2.0f * kMarkupGravity, 1e-4f);
}

TEST_F(ClimbTargets, TheHandMatchChoosesTheListEndingNearestTheTargetHands) {
    // Hands 20 to either side, 150 up.
    ModelSegment segments[3];
    segments[1].localTranslation = Vector3(-20, 0, 150);
    segments[2].localTranslation = Vector3(20, 0, 150);
    segments[1].parent = segments[2].parent = 0;
    Model model;
    model.segmentCount = 3;
    model.segments = segments;
    processor->model = &model;
    const int32_t hands[2] = {1, 2};
    // The target: the hands where they are now, then 100 higher.
    HandMatchRecord target{};
    // The first pair of points is where the hands start and the second pair where they should end,
    // so the match looks for a list that carries them up by 100.
    target.points[0] = Vector4(-20, 0, 150, 0);
    target.points[1] = Vector4(20, 0, 150, 0);
    target.points[2] = Vector4(-20, 0, 250, 0);
    target.points[3] = Vector4(20, 0, 250, 0);
    const AnimationData low = ClimbAnimation(10, Vector3(0, 0, 40)), high = ClimbAnimation(10, Vector3(0, 0, 60));
    const AnimTableEntry entries[2] = {{&low, nullptr, 0, 0}, {&high, nullptr, 0, 0}};
    const AnimTable table{entries, 2};
    qel::AnimTarget none;
    // With no list to choose from the answer is null, not a default.
    EXPECT_EQ(HandMatching_ChooseRequestList(processor, none, target, hands), nullptr);
    qel::AnimTarget candidates;
    AnimRequestSet* one = AnimRequestSet_Create(&candidates);
    AnimRequestList_Add(*one, ClimbRequest(&table, 1));   // 60 up
    AnimRequestSet* two = AnimRequestSet_Create(&candidates);
    // The requests of a list add up: 40 + 60 = 100 hits the target exactly, while the single 60 of
    // the other list ends 40 short.
    AnimRequestList_Add(*two, ClimbRequest(&table, 0));   // 40 + 60: exactly 100 up
    AnimRequestList_Add(*two, ClimbRequest(&table, 1));
    EXPECT_EQ(HandMatching_ChooseRequestList(processor, candidates, target, hands), two);
    // A target that is not a number scores no candidate.
    target.points[0].x = NAN;
    EXPECT_EQ(HandMatching_ChooseRequestList(processor, candidates, target, hands), nullptr);
}

TEST_F(ClimbTargets, TheHandMatchTargetPlaysTheNearestListAndEndsFacingTheRecordsDirectionAtItsPoint) {
    ModelSegment segments[3];
    segments[1].localTranslation = Vector3(-20, 0, 150);
    segments[2].localTranslation = Vector3(20, 0, 150);
    segments[1].parent = segments[2].parent = 0;
    Model model;
    model.segmentCount = 3;
    model.segments = segments;
    processor->model = &model;
    // The target takes the numbers of the hand bones from the player's object data. This is also
    // why the choice returns null when it is given no player.
    Data().ladderHandBones[0] = 1;
    Data().ladderHandBones[1] = 2;
    HandMatchRecord record{};
    record.points[0] = Vector4(-20, 0, 150, 0);
    record.points[1] = Vector4(20, 0, 150, 0);
    record.points[2] = Vector4(-20, 0, 250, 0);
    record.points[3] = Vector4(20, 0, 250, 0);
    // The second direction is the one the end of the move faces: +y, half a turn from the heading
    // 0 that looks down -y.
    record.directions[1] = Vector4(0, 1, 0, 0);
    const AnimationData low = ClimbAnimation(10, Vector3(0, 0, 40)), high = ClimbAnimation(10, Vector3(0, 0, 60));
    const AnimTableEntry entries[2] = {{&low, nullptr, 0, 0}, {&high, nullptr, 0, 0}};
    const AnimTable table{entries, 2};
    // The end is aligned on this point. Its coordinates all differ, so a swapped axis would be
    // seen.
    const Vector4 point(5, 6, 7, 1);

    HandMatchingFullAnimInterpTarget target(record, qel::kQuatIdentity, point, agent);
    AnimRequestList_Add(*AnimRequestSet_Create(&target), ClimbRequest(&table, 1));   // 60 up
    AnimRequestSet* both = AnimRequestSet_Create(&target);   // 40 + 60: the hands' 100
    AnimRequestList_Add(*both, ClimbRequest(&table, 0));
    AnimRequestList_Add(*both, ClimbRequest(&table, 1));
    EXPECT_EQ(HandMatch_ChooseTracks(processor, target, player, record), both);
    EXPECT_EQ(HandMatch_ChooseTracks(processor, target, nullptr, record), nullptr) << "no player: no hand bones";
    // Applied directly and not installed, as the target is a local that the player must not own.
    target.Apply(processor);
    ASSERT_NE(processor->GetTrack(0), nullptr);
    // The chosen list begins with the 40 animation and the other one with the 60, so the first
    // track is enough to tell which was played.
    EXPECT_EQ(processor->GetTrack(0)->animation, &low) << "the list ending nearest the hands was played";
    EXPECT_EQ(processor->alignmentMode, 3);
    EXPECT_EQ(processor->alignmentTargetTranslation.x, 5.0f);
    EXPECT_EQ(processor->alignmentTargetTranslation.z, 7.0f);
    qel::Quat facing;
    qel::QuatFromAxisAngle(facing, Vector3(0, 0, 1, 0), qel::Vector3ToYaw(Vector3(0, 1, 0, 0)));
    EXPECT_NEAR(processor->alignmentTargetRotation.x, 0.0f, 1e-6f) << "a turn about the up axis only";
    EXPECT_NEAR(processor->alignmentTargetRotation.z, facing.z, 1e-6f) << "facing the record's direction";
    EXPECT_NEAR(processor->alignmentTargetRotation.w, facing.w, 1e-6f);

    // A facing straight up (or not a number) keeps the player's yaw.
    instance->rotation.z = 1.0f;
    // Neither direction has a usable heading: the first has no horizontal part and the second is
    // not a number. The player's yaw of 1 is used for both.
    for (const Vector3& d : {Vector3(0, 0, 1, 0), Vector3(NAN, 0, 0, 0)}) {
        Player_RotationToward(player, facing, d);
        qel::Quat yaw;
        qel::QuatFromAxisAngle(yaw, Vector3(0, 0, 1, 0), 1.0f);
        EXPECT_NEAR(facing.z, yaw.z, 1e-6f);
        EXPECT_NEAR(facing.w, yaw.w, 1e-6f);
    }
    // No list fits: nothing more is played, the end is still aligned.
    HandMatchingFullAnimInterpTarget empty(record, qel::kQuatIdentity, Vector4(1, 2, 3, 1), agent);
    empty.Apply(processor);
    EXPECT_EQ(processor->alignmentTargetTranslation.x, 1.0f);
    EXPECT_EQ(processor->GetTrack(0)->animation, &low);
}

}  // namespace

namespace {

// The start is the target point less the root motion up to the given time, so that playing the
// launch from there ends on the target. For the first case (100, 0, 50) - (20, -30, 10) = (80, 30,
// 40).
TEST_F(ClimbTargets, TheLaunchStartsFromTheTargetLessTheLaunchsRootMotionTurnedIntoTheWorld) {
    const AnimationData launch = ClimbAnimation(10, Vector3(20, -30, 10));
    const AnimTableEntry entries[1] = {{&launch, nullptr, 0, 0}};
    const AnimTable table{entries, 1};
    const AnimTrackRequest request = ClimbRequest(&table, 0);
    JumpDescriptor descriptor{};
    descriptor.launchTime = 5.0f;
    // A reference to the player's own jump target, so changes to the item and position below reach
    // the function as well as the player.
    MarkupAttachRecord& record = player->m_jumpTarget;
    record.point = Vector4(100, 0, 50, 1);
    record.item = nullptr;
    struct Case {
        const char* name;
        float yaw, time;
        uint32_t processorFlags;
        Vector3 start;
    } cases[] = {
        {"the whole root motion at the end", 0.0f, 10.0f, 0u, Vector3(80, 30, 40)},
        {"half of it half-way", 0.0f, 5.0f, 0u, Vector3(90, 15, 45)},
        {"mirrored: x negated", 0.0f, 10.0f, 0x20u, Vector3(120, 30, 40)},
        // Turned a quarter: the negated x (-20) is turned with the rest.
        {"mirrored and turned: negated first, then turned", kClimbTestPi / 2, 10.0f, 0x20u, Vector3(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instance->rotation = Vector3(0, 0, c.yaw);
        processor->flags = c.processorFlags;
        // Works the motion out again in the same order, x negated first and then the whole turned
        // by the yaw. Turning first would negate a world axis and give another result at a quarter
        // turn.
        Vector3 root(20, -30, 10);
        if (c.processorFlags != 0) root.x = -root.x;
        qel::Matrix4 turn;
        qel::Matrix4BuildRotationZYX(turn, instance->rotation);
        Vector3 world;
        // The animation has 10 keys, so time 10 counts the whole motion and time 5 half of it.
        qel::Matrix4TransformVector(world, turn, root * (c.time >= 10.0f ? 1.0f : 0.5f));
        Vector3 start;
        JUMP_ComputeLaunchStart(player, record, start, request, c.time, processor, &descriptor, 0);
        EXPECT_NEAR(start.x, 100.0f - world.x, 1e-3f);
        EXPECT_NEAR(start.y, 0.0f - world.y, 1e-3f);
        EXPECT_NEAR(start.z, 50.0f - world.z, 1e-3f);
        // The turned case carries zeros in place of a start, so it is compared with the computed
        // motion alone.
        if (c.yaw == 0.0f) {
            EXPECT_NEAR(start.x, c.start.x, 1e-3f);
            EXPECT_NEAR(start.y, c.start.y, 1e-3f);
            EXPECT_NEAR(start.z, c.start.z, 1e-3f);
        }
        EXPECT_NEAR(record.displacement.x, world.x, 1e-3f) << "the record keeps the world motion";
    }
    processor->flags = 0;
    instance->rotation = Vector3(0, 0, 0);

    // On an item of a plain kind the attach point by kind keeps the target.
    record.item = markup.Add({Vector3(0, -50, 0), Vector3(200, -50, 0)}, 0x40000000);
    record.position = 0.5f;
    Vector3 start;
    // The start equals that of the first case without an item, so an item of this kind adds no
    // offset of its own to the target.
    JUMP_ComputeLaunchStart(player, record, start, request, 10.0f, processor, &descriptor, 0);
    EXPECT_NEAR(start.x, 80.0f, 1e-3f);
    EXPECT_NEAR(start.y, 30.0f, 1e-3f);
    EXPECT_NEAR(start.z, 40.0f, 1e-3f);
    // A hang item starts the launch from the hang offset (ahead along the
    // record's facing, -y here, and down) of the one attach rule.
    Data().hangAttachOffsets[0] = 40;
    Data().hangAttachOffsets[1] = 60;
    record.item = markup.Add({Vector3(0, -50, 0), Vector3(200, -50, 0)}, 0x4000000);
    JUMP_ComputeLaunchStart(player, record, start, request, 10.0f, processor, &descriptor, 0);
    EXPECT_NEAR(start.x, 80.0f, 1e-3f);
    EXPECT_NEAR(start.y, -40.0f + 30.0f, 1e-3f);
    EXPECT_NEAR(start.z, 50.0f - 60.0f - 10.0f, 1e-3f);
    Data().hangAttachOffsets[0] = Data().hangAttachOffsets[1] = 0;
    record.item = nullptr;

    // No animation: no root motion.
    const AnimTrackRequest none;
    JUMP_ComputeLaunchStart(player, record, start, none, 10.0f, processor, &descriptor, -1);
    EXPECT_EQ(start.x, 100.0f);
    EXPECT_EQ(start.z, 50.0f);
}

TEST_F(ClimbTargets, AttachPointOffsetsAndTheMirroredLaunchsExchangeComeFromTheObjectData) {
    // The first number of each pair is added to y and the second to z, while x is left alone: A
    // turns (1, 2, 3) into (1, 7, -4) and B turns it into (1, -1, 14).
    Data().attachPointOffsetA[0] = 5;
    Data().attachPointOffsetA[1] = -7;
    Data().attachPointOffsetB[0] = -3;
    Data().attachPointOffsetB[1] = 11;
    Vector3 out;
    const Vector3 p(1, 2, 3, 0);
    PLAYER_OffsetAttachPointA(out, instance, 0, p, nullptr, Vector3());
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, 7.0f);
    EXPECT_EQ(out.z, -4.0f);
    PLAYER_OffsetAttachPointB(out, instance, 0, p, nullptr, Vector3());
    EXPECT_EQ(out.y, -1.0f);
    EXPECT_EQ(out.z, 14.0f);
    PLAYER_OffsetAttachPointA(out, nullptr, 0, p, nullptr, Vector3());
    EXPECT_EQ(out.y, 2.0f) << "no object data: the point itself";

    // Without a markup tuning flag, or unmirrored, the animation stays.
    Data().launchMirrorExchange[0] = 4;
    Data().launchMirrorExchange[1] = 9;
    MarkupItem* item = markup.Add({Vector3(0, -50, 0), Vector3(200, -50, 0)}, 0x40000000);
    // Mirrored, but with no item there is no tuning to allow the exchange. The next check is the
    // reverse: an item is given and the mirror is off.
    processor->flags = 0x20;
    EXPECT_EQ(JUMP_LaunchAnimation(player, nullptr, processor, 4), 4);
    processor->flags = 0;
    EXPECT_EQ(JUMP_LaunchAnimation(player, item, processor, 4), 4);
    // The item's tuning with flag bit 0: mirrored, each exchange id becomes
    // the other; unmirrored nothing changes.
    PlayerMarkupTuning* tuning = PLAYER_GetMarkupTuning(instance, item);
    ASSERT_NE(tuning, nullptr);
    uint32_t saved = 0;
    // The flags are read from the first bytes of the reserved area with memcpy. Only bit 0 is
    // added, so the other bits keep their values, and the saved word goes back at the end.
    std::memcpy(&saved, tuning->reserved0, sizeof saved);
    const uint32_t exchange = saved | 0x1u;
    std::memcpy(tuning->reserved0, &exchange, sizeof exchange);
    EXPECT_EQ(JUMP_LaunchAnimation(player, item, processor, 4), 4) << "not mirrored";
    processor->flags = 0x20;
    EXPECT_EQ(JUMP_LaunchAnimation(player, item, processor, 4), 9);
    EXPECT_EQ(JUMP_LaunchAnimation(player, item, processor, 9), 4);
    EXPECT_EQ(JUMP_LaunchAnimation(player, item, processor, 5), 5) << "another animation stays";
    std::memcpy(tuning->reserved0, &saved, sizeof saved);
    processor->flags = 0;
}

}  // namespace

namespace {

TEST_F(ClimbTargets, TheArcTestPastTheReachAddsTheArcsHeightToItsClimb) {
    const float saved = Data().jumpReach;
    // The reach is the height that the last kind of case has to beat, so with 100 the sums in the
    // table can be checked by hand.
    Data().jumpReach = 100.0f;
    // After 10 frames at 70 a frame: 700 - 5.72443 x 100 / 2, about 413.78.
    EXPECT_NEAR(PLAYER_ArcHeight(10.0f, 70.0f), 700.0f - 0.5f * 5.72443f * 100.0f, 1e-3f);
    // Past the reach, y is the time and z both the speed and a height added on top. For (0, 2, 10)
    // the arc gives 2 x 10 - 5.72443 x 4 / 2 = 8.55, and 8.55 + 10 = 18.55 stays under 100.
    struct Case {
        float x, y, z;
        bool holds;
        const char* why;
    } cases[] = {
        {0, 0, -1, true, "below: always"},
        {5, 3, 1, true, "within the reach, above"},
        {5, 5, 0, false, "within the reach, level"},
        {0, 10, 70, true, "past the reach: 413.78 + 70 above 100"},
        {0, 2, 10, false, "past the reach: 8.55 + 10 below 100"},
        {0, NAN, 101, true, "a time that is not a number adds no height: 101 above 100"},
    };
    for (const Case& c : cases) {
        const float arc[3] = {c.x, c.y, c.z};
        EXPECT_EQ(player->TestArcHeight(arc), c.holds) << c.why;
        // Condition 120 reads its arc from the agent's motion, so the same three values go there
        // and must give the same answer as the direct call.
        agent->motion.arc[0] = c.x;
        agent->motion.arc[1] = c.y;
        agent->motion.arc[2] = c.z;
        EXPECT_EQ(Test(120, 1), c.holds) << "condition 120: " << c.why;
    }
    for (float& v : agent->motion.arc) v = 0.0f;
    Data().jumpReach = 0.0f;
    const float level[3] = {0, 0, 50};
    const auto* stateData = agent->objectData;
    // The data can be reached through the instance's object and through the agent's own pointer,
    // so both are taken away.
    instance->object = nullptr;
    agent->objectData = nullptr;
    EXPECT_FALSE(player->TestArcHeight(level)) << "no object data: the last case never holds";
    agent->objectData = stateData;
    // Has to be back before the next line, because Data() looks the block up through the instance.
    instance->object = &object;
    Data().jumpReach = saved;
}

}  // namespace
