// The player's anim targets: the processor owns the installed target and
// applies it at every update; the track requests and the animation table;
// the mirrored bone offsets; the air attach's blends and alignment; the
// flight's fit of a jump animation to its time.
#include "game/player/player_anim_targets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "anim/anim_component.h"
#include "anim/anim_processor.h"
#include "anim/anim_track.h"
#include "../../instance/markup_test_support.h"
#include "anim/animation_data.h"
#include "core/debug/trace.h"
#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "game/player/markup_attach_state.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "physics/body.h"
#include "physics/physics_proxy.h"
#include "render/backend/model.h"
#include "support/test_players.h"
#include "core/debug/debug_channel.h"
#include "net/jump_packets.h"
#include "net/network_manager.h"
#include "instance/record/instance_motion.h"
#include "support/net_controllers.h"
#include <limits>
#include <vector>

using qel::Vector3;
using qel::Vector4;

namespace {

// A target that counts its deletions and applications.
struct Counts {
    int32_t deleted = 0;
    int32_t applied = 0;
};
// The target counts into an object outside itself. The Counts must outlive it, and that is what
// lets a test read the deletion after the target is gone.
class CountingTarget : public qel::AnimTarget {
public:
    explicit CountingTarget(Counts& c) : counts(c) {}
    ~CountingTarget() override { ++counts.deleted; }
    void Apply(AnimProcessor*) override { ++counts.applied; }
    Counts& counts;
};

// An animation's length in track time is its keys times its frame time, so 10 keys of 100 last
// 1000. The tests below reason in frames of 100.
AnimationData Animation(uint16_t keys, int16_t frameTime) {
    AnimationData a{};
    a.keyCount = keys;
    a.frameTime = frameTime;
    return a;
}

class AnimTargets : public ::testing::Test {
protected:
    void SetUp() override {
        test_players::SetPlayers(1);
        player = PlayerManager::GetPlayer(0);
        instance = player->m_instance;
        // The expected blends, goals and sides below are worked out for a player at the origin
        // without rotation, so anything left by earlier setup is removed.
        instance->position = Vector3(0, 0, 0);
        instance->rotation = Vector3(0, 0, 0);
        instance->anim = AnimComponent::Create(1, instance);
        processor = instance->anim->GetProcessor(0);
    }
    void TearDown() override {
        // One test destroys the component itself to see what becomes of its target, and the null
        // it leaves must not be destroyed again here.
        if (instance->anim != nullptr) AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        test_players::SetPlayers(0);
    }
    Player* player = nullptr;
    Instance* instance = nullptr;
    AnimProcessor* processor = nullptr;
};

TEST_F(AnimTargets, TheProcessorOwnsTheTargetAndAppliesItAtEveryUpdate) {
    Counts first, second;
    PLAYER_SetAnimTarget(player, std::make_unique<CountingTarget>(first));
    AnimProcessor_Update(processor);
    AnimProcessor_Update(processor);
    EXPECT_EQ(first.applied, 2);
    // A new target deletes the old one.
    PLAYER_SetAnimTarget(player, std::make_unique<CountingTarget>(second));
    EXPECT_EQ(first.deleted, 1);
    EXPECT_NE(PLAYER_GetAnimTarget(player), nullptr);
    AnimProcessor_Update(processor);
    // The count stays at 2 although the processor was updated once more: the replaced target gets
    // no further call.
    EXPECT_EQ(first.applied, 2);
    EXPECT_EQ(second.applied, 1);
    // Null removes it.
    PLAYER_SetAnimTarget(player, nullptr);
    EXPECT_EQ(second.deleted, 1);
    EXPECT_EQ(PLAYER_GetAnimTarget(player), nullptr);
    // The processor going deletes what it holds; without one a target is
    // deleted at once.
    Counts third, fourth;
    PLAYER_SetAnimTarget(player, std::make_unique<CountingTarget>(third));
    AnimComponent::Destroy(instance->anim);
    // Without a component there is no processor to hand the next target to. The null also keeps
    // TearDown from destroying the component twice.
    instance->anim = nullptr;
    EXPECT_EQ(third.deleted, 1);
    PLAYER_SetAnimTarget(player, std::make_unique<CountingTarget>(fourth));
    EXPECT_EQ(fourth.deleted, 1);
    EXPECT_EQ(PLAYER_GetAnimTarget(player), nullptr);
}

TEST_F(AnimTargets, RequestsReadTheTableAndIndicesPastItPlayNothing) {
    // The two lengths differ, 1000 and 2000, so the length alone tells which variant a request
    // resolved to.
    const AnimationData plain = Animation(10, 100), mirrored = Animation(20, 100);
    const AnimTableEntry entries[2] = {{&plain, &mirrored, 0, 0}, {&plain, nullptr, 0, 0}};
    const AnimTable table{entries, 2};
    EXPECT_EQ(AnimTable_GetEntry(&table, 1), &entries[1]);
    EXPECT_EQ(AnimTable_GetEntry(&table, 2), nullptr);
    EXPECT_EQ(AnimTable_GetEntry(&table, -1), nullptr);
    EXPECT_EQ(AnimTable_GetEntry(nullptr, 0), nullptr);
    AnimTrackRequest r;
    r.table = &table;
    r.animation = 0;
    EXPECT_EQ(AnimTrack_GetLength(r), 1000.0f);
    r.flags = kTrackRequestMirror;
    EXPECT_EQ(AnimTrack_GetLength(r), 2000.0f) << "the mirror variant";
    r.animation = 1;
    // The mirror flag is still set here. Entry 1 has no mirrored variant, so the request falls
    // back to the plain animation and does not come out empty.
    EXPECT_EQ(AnimTrack_GetLength(r), 1000.0f) << "no variant: the animation itself";
    r.animation = 7;
    EXPECT_EQ(AnimTrack_GetLength(r), 0.0f);
    // The list: its capacity, and what the processor plays of it.
    AnimRequestSet set;
    AnimRequestSet_Init(set);
    // Slot 3 is the last of the set, so its defaults show that the initialisation reaches the end
    // of the array. Weight 1 and animation -1 mean full weight and nothing chosen.
    EXPECT_EQ(set.tracks[3].weight, 1.0f);
    EXPECT_EQ(set.tracks[3].animation, -1);
    AnimTrackRequest good;
    good.table = &table;
    good.animation = 0;
    good.speed = 0.5f;
    EXPECT_TRUE(AnimRequestList_Add(set, good));
    // The list takes an index that the table does not have. It is resolved when the list is
    // played, so an add that returns true does not promise an animation.
    EXPECT_TRUE(AnimRequestList_Add(set, r));   // index 7: past the table
    EXPECT_TRUE(AnimRequestList_Add(set, good));
    EXPECT_TRUE(AnimRequestList_Add(set, good));
    // Four requests fill the set, and the fifth is refused and leaves the stored ones as they
    // were.
    EXPECT_FALSE(AnimRequestList_Add(set, good));
    AnimTrackRequest out;
    EXPECT_TRUE(AnimRequestList_Get(set, 1, out));
    EXPECT_EQ(out.animation, 7);
    EXPECT_FALSE(AnimRequestList_Get(set, 4, out));
    AnimTarget_ApplyTrackList(processor, set);
    // The bad request still gets its track, only without an animation, so the requests behind it
    // keep their places. Slot 0 plays with its requested speed of 0.5 as the track's rate.
    ASSERT_EQ(processor->TrackCount(), 4);
    EXPECT_EQ(processor->GetTrack(0)->animation, &plain);
    EXPECT_EQ(processor->GetTrack(0)->rate, 0.5f);
    EXPECT_EQ(processor->GetTrack(1)->animation, nullptr);
    // A set made for a target is freed with it.
    qel::AnimTarget owner;
    // The new set is entered in the owner's list and belongs to it from then on, so nothing here
    // frees it.
    ASSERT_NE(AnimRequestSet_Create(&owner), nullptr);
    EXPECT_EQ(AnimTarget_CurrentList(&owner), owner.entries[0]);
}

TEST_F(AnimTargets, MirroredBoneOffsetAndOrientation) {
    // Root, a spine bone and a left/right pair of hands mirrored onto each other.
    ModelSegment segments[4];
    // A bone's offset is the sum of the translations along its parents. For bone 2 that is (30, 0,
    // 10) + (0, 5, 20) + (0, 0, 100) = (30, 5, 130).
    segments[0].localTranslation = Vector3(0, 0, 100);
    segments[1].localTranslation = Vector3(0, 5, 20);
    segments[1].parent = 0;
    segments[2].localTranslation = Vector3(30, 0, 10);
    segments[2].parent = 1;
    segments[3].localTranslation = Vector3(-25, 2, 10);
    segments[3].parent = 1;
    // The first entry pairs bones 2 and 3. The two hands have different offsets on purpose, so
    // that taking the partner's offset cannot be confused with negating the bone's own.
    const ModelMirrorEntry mirror[2] = {{2, 3, 1}, {0, 0, 0}};
    Model model;
    model.segmentCount = 4;
    model.segments = segments;
    model.mirrorTable = mirror;
    processor->model = &model;
    Vector3 o;
    BoneOffset(o, instance, 2);
    EXPECT_EQ(o.x, 30.0f);
    EXPECT_EQ(o.y, 5.0f);
    EXPECT_EQ(o.z, 130.0f);
    // Mirrored: the partner's offset with x negated.
    BoneOffset_Mirrored(o, instance, 2);
    // Bone 3 adds up to (-25, 2, 10) + (0, 5, 20) + (0, 0, 100) = (-25, 7, 130), and the mirrored
    // offset is that with x turned to 25.
    EXPECT_EQ(o.x, 25.0f);
    EXPECT_EQ(o.y, 7.0f);
    EXPECT_EQ(o.z, 130.0f);
    // The spine bone has no partner and mirrors onto itself: its own offset comes back, and its x
    // of 0 stays 0 when negated.
    BoneOffset_Mirrored(o, instance, 1);
    EXPECT_EQ(o.x, 0.0f);
    EXPECT_EQ(o.y, 5.0f);
    // The quaternion starts with values other than the expected ones, so a function that returned
    // without writing it would be noticed.
    qel::Quat q(0.1f, 0.2f, 0.3f, 0.9f);
    BoneOrientation_Mirrored(q, instance, 2);
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.y, -0.0f);
    // A bone past the model has no offset.
    BoneOffset(o, instance, 9);
    EXPECT_EQ(o.x, 0.0f);
    EXPECT_EQ(o.z, 0.0f);
    // The model is a local of this test, and the processor is destroyed later, in TearDown.
    processor->model = nullptr;
}

// One row of the blend table: the height and sideways distance of the goal, the reaches above,
// below and to the side, the bias, and then the expected X, Y and mirroring.
struct BlendCase {
    const char* name;
    int32_t kind;
    float z, side;
    float upper, lower, sideReach, bias;
    float x, y;
    bool mirror;
};

TEST_F(AnimTargets, AirAttachBlendsByTheEntryKind) {
    // Kind 0 moves X from the bias towards 1 above and towards 0 below: half the upper reach gives
    // 0.3 + 0.5 * 0.7 = 0.65, half the lower 0.3 - 0.5 * 0.3 = 0.15. Y is the distance aside
    // without its sign, 20 of 40 = 0.5, and a positive side mirrors. Kind 9 never mirrors but
    // keeps the sign: 20 aside gives -0.5, and -80 gives 2, clamped to 1.
    const BlendCase cases[] = {
        // Level approach in the default kind: the bias.
        {"level to bias", 0, 0.0f, 0.0f, 100, 50, 40, 0.3f, 0.3f, 0.0f, false},
        {"above", 0, 50.0f, -20.0f, 100, 50, 40, 0.3f, 0.3f + 0.5f * 0.7f, 0.5f, false},
        {"below", 0, -25.0f, 20.0f, 100, 50, 40, 0.3f, 0.3f - 0.5f * 0.3f, 0.5f, true},
        {"far above clamps", 0, 500.0f, 100.0f, 100, 50, 40, 0.3f, 1.0f, 1.0f, true},
        // Zero reaches give no blend, never NaN.
        {"zero reaches", 0, -10.0f, 10.0f, 0, 0, 0, 0.3f, 0.3f, 0.0f, true},
        {"kind 9 above", 9, 50.0f, 20.0f, 100, 50, 40, 0.0f, 0.5f, -0.5f, false},
        {"kind 9 below", 9, -100.0f, -80.0f, 100, 50, 40, 0.0f, -1.0f, 1.0f, false},
        {"kind 9 zero reach", 9, -10.0f, 5.0f, 100, 0, 0, 0.0f, 0.0f, 0.0f, false},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.name);
        PrimAirAttachAnimTarget t(Vector4(0, 0, 0, 0), qel::kQuatIdentity, Vector4(0, 0, 0, 0),
                                  Vector4(0, 0, c.z, 0), c.upper, c.lower, c.sideReach, c.bias, 1, nullptr);
        // The 9s are outside the range of the blends, so a value left alone can be told from one
        // computed as 0.
        float out[3] = {9.0f, 9.0f, 9.0f};
        const bool mirror = t.ComputeBlends(c.kind, c.side, false, 0.0f, false, out);
        EXPECT_NEAR(out[0], c.x, 1e-5f);
        EXPECT_NEAR(out[1], c.y, 1e-5f);
        EXPECT_EQ(out[2], 9.0f) << "blend Z is the markup kinds' own";
        EXPECT_EQ(mirror, c.mirror);
    }
    // Kinds 30 and 35 take X and Z from the markup reaches; 35 turns Y the
    // other way and never mirrors.
    PrimAirAttachAnimTarget t(Vector4(0, 0, 0, 0), qel::kQuatIdentity, Vector4(0, 0, 0, 0), Vector4(30, 40, 60, 0),
                              100, 50, 100, 20, 1, nullptr);
    // The markup reach (30, 40, 60) has a horizontal length of sqrt(900 + 1600) = 50 and a height
    // of 60. The bias argument of 20 serves as the preferred height in these kinds.
    float out[3] = {};
    EXPECT_TRUE(t.ComputeBlends(30, 0.0f, true, 0.4f, true, out));
    EXPECT_NEAR(out[0], 0.5f, 1e-5f);   // (60 - 20) / (100 - 20)
    EXPECT_NEAR(out[1], 0.4f, 1e-5f);
    EXPECT_NEAR(out[2], 0.5f, 1e-5f);   // 50 / 100
    // The arguments are the same as for kind 30, so the sign of Y and the missing mirroring come
    // from the kind alone.
    EXPECT_FALSE(t.ComputeBlends(35, 0.0f, true, 0.4f, true, out));
    EXPECT_NEAR(out[1], -0.4f, 1e-5f);
}

TEST_F(AnimTargets, BlendFromTheMarkupReachesWithoutNaN) {
    struct Case {
        Vector3 approach;
        // The reaches are, in order, the one above, the one below, the one to the side, and the
        // preferred height at which the vertical blend is 0.
        float reaches[4];
        float vertical, horizontal;
    } cases[] = {
        {Vector3(30, 40, 60), {100, 50, 100, 20}, 0.5f, 0.5f},
        {Vector3(0, 0, -15), {100, 50, 100, 20}, -0.5f, 0.0f},     // -(−35) / (−50 − 20)
        {Vector3(300, 0, 500), {100, 50, 100, 20}, 1.0f, 1.0f},
        {Vector3(0, 0, 10), {100, 50, 100, 200}, 0.1f, 0.0f},      // the preferred height out of range: 0
        {Vector3(10, 0, 5), {0, 0, 0, 0}, 0.0f, 0.0f},             // every divisor 0
        {Vector3(10, 0, 5), {-1, -1, -1, -1}, 0.0f, 0.0f},         // no reaches at all
        {Vector3(10, 0, -5), {100, 0, 50, 0}, 0.0f, 0.2f},         // (-h_bot - g) = 0 below
    };
    // Above the preferred height: (60 - 20) / (100 - 20) = 0.5. Below it: -15 - 20 = -35 out of
    // 70, so -0.5. In the fourth row the preferred height of 200 lies beyond the reach and counts
    // as 0, which leaves 10 / 100 = 0.1. Each blend guards its own divisor: the last row gives 0
    // vertically and still 10 / 50 = 0.2 horizontally.
    for (const auto& c : cases) {
        float v = 9.0f, h = 9.0f;
        AttachBlendFromMarkup(player, v, h, c.approach, c.reaches);
        EXPECT_NEAR(v, c.vertical, 1e-5f) << c.approach.z;
        EXPECT_NEAR(h, c.horizontal, 1e-5f) << c.approach.x;
    }
}

TEST_F(AnimTargets, TurnBlendMeasuresTheFacingAgainstTheMarkupsOwnFrame) {
    // The player faces -y; its right is -x. A type-22 item faces across its
    // first segment.
    struct Case {
        Vector3 a, b;
        float amount;
        bool right;
    } cases[] = {
        {Vector3(0, 0, 0), Vector3(100, 0, 0), 0.0f, false},      // faces the way the player does
        {Vector3(0, 0, 0), Vector3(0, 100, 0), 1.0f, false},      // a quarter turn, to the left
        {Vector3(0, 100, 0), Vector3(0, 0, 0), 1.0f, true},       // a quarter turn, to the right
        {Vector3(0, 0, 0), Vector3(100, 100, 0), 0.5f, false},    // an eighth
        {Vector3(0, 0, 0), Vector3(100, -3, 0), 0.0f, true},      // under 0.05 of a quarter: none
    };
    // The amount is the angle to the item's facing over a quarter turn, so the diagonal segment
    // gives 45 / 90 = 0.5. The segment to (100, -3) is about 1.7 degrees off, or 0.019 of a
    // quarter. That is below 0.05 and becomes 0, yet the side is still reported as right.
    for (const auto& c : cases) {
        // Each case gets its own set of items, so the segment of the case before cannot be found.
        MarkupTestItems markup;
        MarkupItem* item = markup.Add({c.a, c.b}, 0);
        item->shape->type = 22;
        float amount = 9.0f;
        EXPECT_EQ(AttachTurnBlend(player, processor, item, amount), c.right) << c.b.x << " " << c.b.y;
        EXPECT_NEAR(amount, c.amount, 1e-4f) << c.b.x << " " << c.b.y;
    }
    // Without a markup: the processor's own mirror bit, and no turn.
    float amount = 9.0f;
    // With no item to measure, the returned side is the processor's marker bit, tried set and
    // cleared. The amount, preset to 9, must be written as 0 nevertheless.
    processor->flags |= kAnimProcessorUseMarkerB;
    EXPECT_TRUE(AttachTurnBlend(player, processor, nullptr, amount));
    processor->flags &= ~kAnimProcessorUseMarkerB;
    EXPECT_FALSE(AttachTurnBlend(player, processor, nullptr, amount));
    EXPECT_EQ(amount, 0.0f);
}

TEST_F(AnimTargets, AirAttachApplyAlignsTheBoneOntoTheHangPointAndTraces) {
    ModelSegment segments[2];
    // The bone lies at (0, -10, 150) from the root. To bring it onto the hang point (100, 0, 180)
    // the player has to stand at (100, 0, 180) - (0, -10, 150) = (100, 10, 30).
    segments[1].localTranslation = Vector3(0, -10, 150);
    segments[1].parent = 0;
    Model model;
    model.segmentCount = 2;
    model.segments = segments;
    processor->model = &model;
    const AnimationData hang = Animation(10, 100);
    const AnimTableEntry entries[1] = {{&hang, nullptr, 0, 1}};
    const AnimTable table{entries, 1};
    PlayerAttachState data;
    // This flag lets the target write the blend parameters and choose the mirroring. The last part
    // of the test clears it to see both stay as they are.
    data.blendActive[0] = 1;
    auto target = std::make_unique<PrimAirAttachAnimTarget>(Vector4(100, 0, 200, 0), qel::kQuatIdentity,
                                                            Vector4(100, 0, 180, 0), Vector4(0, 0, 0, 0), 100.0f,
                                                            50.0f, 40.0f, 0.25f, 1, &data);
    AnimRequestSet* list = AnimRequestSet_Create(target.get());
    ASSERT_NE(list, nullptr);
    AnimTrackRequest r;
    r.table = &table;
    r.animation = 0;
    AnimRequestList_Add(*list, r);
    PLAYER_SetAnimTarget(player, std::move(target));
    // The switch has to be on and the capture running before the update, because the line is
    // written while the target is applied. The switch is global and is turned off again right
    // after.
    qel::SetTraceSwitch("anim-target");
    testing::internal::CaptureStderr();
    AnimProcessor_Update(processor);
    const std::string text = testing::internal::GetCapturedStderr();
    qel::SetTraceSwitch(nullptr);
    // Bone 1 (10 behind, 150 up) lands on the hang point.
    EXPECT_NEAR(player->animTargetPosition.x, 100.0f, 1e-4f);
    EXPECT_NEAR(player->animTargetPosition.y, 10.0f, 1e-4f);
    EXPECT_NEAR(player->animTargetPosition.z, 30.0f, 1e-4f);
    EXPECT_EQ(processor->alignmentMode, 3);
    EXPECT_FLOAT_EQ(processor->blendParams[0], 0.25f) << "level: the bias";
    // The attach point lies to the player's left (facing -y): unmirrored.
    EXPECT_EQ(processor->GetTrack(0)->animation, &hang);
    // 100 / 40 = 2.5, clamped to 1.
    EXPECT_FLOAT_EQ(processor->blendParams[1], 1.0f) << "100 aside over a side reach of 40";
    EXPECT_NE(text.find("trace anim-target pass "), std::string::npos) << text;
    EXPECT_NE(text.find(" player 0 kind air-attach goal 100 10 30"), std::string::npos) << text;
    // On the player's right the list plays mirrored, and so does the bone.
    const AnimationData hangMirrored = Animation(10, 100);
    const AnimTableEntry mirroredEntries[1] = {{&hang, &hangMirrored, 0, 1}};
    const AnimTable mirroredTable{mirroredEntries, 1};
    auto right = std::make_unique<PrimAirAttachAnimTarget>(Vector4(-100, 0, 200, 0), qel::kQuatIdentity,
                                                           Vector4(-100, 0, 180, 0), Vector4(0, 0, 0, 0), 100.0f,
                                                           50.0f, 40.0f, 0.25f, 1, &data);
    AnimRequestSet* rightList = AnimRequestSet_Create(right.get());
    ASSERT_NE(rightList, nullptr);
    // The same request is used again with the new table; it still names animation 0.
    r.table = &mirroredTable;
    AnimRequestList_Add(*rightList, r);
    PLAYER_SetAnimTarget(player, std::move(right));
    AnimProcessor_Update(processor);
    EXPECT_EQ(processor->GetTrack(0)->animation, &hangMirrored);
    EXPECT_NEAR(player->animTargetPosition.y, 10.0f, 1e-4f) << "a bone on the centre line mirrors onto itself";
    // Without the blend flag nothing mirrors and the blends stay.
    data.blendActive[0] = 0;
    // A value other than the bias of 0.25, so a blend written in spite of the cleared flag would
    // be seen.
    processor->blendParams[0] = 0.75f;
    auto still = std::make_unique<PrimAirAttachAnimTarget>(Vector4(-100, 0, 200, 0), qel::kQuatIdentity,
                                                           Vector4(-100, 0, 180, 0), Vector4(0, 0, 0, 0), 100.0f,
                                                           50.0f, 40.0f, 0.25f, 1, &data);
    AnimRequestSet* stillList = AnimRequestSet_Create(still.get());
    ASSERT_NE(stillList, nullptr);
    AnimRequestList_Add(*stillList, r);
    PLAYER_SetAnimTarget(player, std::move(still));
    AnimProcessor_Update(processor);
    // The request still uses the table with the mirrored variant and the point still lies to the
    // right. The plain animation is therefore the flag's doing, not the lack of a variant.
    EXPECT_EQ(processor->GetTrack(0)->animation, &hang);
    EXPECT_EQ(processor->blendParams[0], 0.75f);
    processor->model = nullptr;
}

TEST_F(AnimTargets, TrackSpeedFitsTheSpanAndAnEmptySpanKeepsTheDefault) {
    const AnimationData a = Animation(30, 100);   // 30 frames
    const AnimTableEntry entries[1] = {{&a, nullptr, 0, 0}};
    const AnimTable table{entries, 1};
    AnimTrackRequest r;
    r.table = &table;
    r.animation = 0;
    r.speed = 7.0f;
    // From 2 to 12 are 10 frames for 30 frames of animation, hence speed 3.
    InAirAnimTarget::SetTrackSpeed(r, 2.0f, 12.0f);
    EXPECT_FLOAT_EQ(r.speed, 3.0f);
    // An end equal to the start would divide by 0, and one before it would give a negative speed.
    // Both yield the default, replacing the 7 set just before.
    for (float to : {2.0f, 1.0f}) {
        r.speed = 7.0f;
        InAirAnimTarget::SetTrackSpeed(r, 2.0f, to);
        EXPECT_EQ(r.speed, InAirAnimTarget::kDefaultSpeed) << to;
    }
    // Only a track longer than the span is sped up.
    r.speed = 7.0f;
    // The 30 frames fit into 40, so the speed is not touched, not even reset to the default. In
    // the 15 frames below they do not fit, and 30 / 15 = 2.
    InAirAnimTarget::SetTrackSpeedIfLonger(r, 0.0f, 40.0f);
    EXPECT_EQ(r.speed, 7.0f);
    InAirAnimTarget::SetTrackSpeedIfLonger(r, 0.0f, 15.0f);
    EXPECT_FLOAT_EQ(r.speed, 2.0f);
}

TEST_F(AnimTargets, FlightFitsThreeTracksAndAZeroTimePlaysTheLandingWhole) {
    // The take-off lasts 10 frames, the loop 5 and the landing 8. All times worked out in this
    // test follow from these three.
    const AnimationData takeOff = Animation(10, 100), loop = Animation(5, 100), landing = Animation(8, 100);
    const AnimTableEntry entries[3] = {{&takeOff, nullptr, 0, 0}, {&loop, nullptr, 0, 0}, {&landing, nullptr, 0, 0}};
    const AnimTable table{entries, 3};
    AnimRequestSet jump;
    AnimRequestSet_Init(jump);
    for (int16_t i = 0; i < 3; ++i) {
        AnimTrackRequest r;
        r.table = &table;
        r.animation = i;
        AnimRequestList_Add(jump, r);
    }
    // The fit: take-off and landing at their own length while the flight
    // has room, the loop stretched over the rest; a shorter flight squeezes
    // the ends and drops the loop; no flight keeps only the landing.
    struct Fit {
        float time;
        int32_t tracks;
        float speeds[3];
    } fits[] = {
        {0.0f, 1, {1.0f}},
        {28.0f, 3, {1.0f, 0.5f, 1.0f}},
        {18.0f, 2, {1.0f, 1.0f}},
        {9.0f, 2, {2.0f, 2.0f}},
    };
    InAirTrajectory flight;
    // In 28 frames the ends take 10 + 8 = 18 and leave 10 for the 5-frame loop, so it plays at
    // 0.5. In 18 frames the ends fit exactly and the loop is dropped. In 9 frames the same 18 must
    // play at 18 / 9 = 2.
    for (const Fit& f : fits) {
        SCOPED_TRACE(f.time);
        flight.time = f.time;
        InAirAnimTarget target(flight, 0);
        target.FitTracks(player, jump, processor);
        ASSERT_EQ(target.fitted.count, f.tracks);
        for (int32_t i = 0; i < f.tracks; ++i) EXPECT_NEAR(target.fitted.tracks[i].speed, f.speeds[i], 1e-5f) << i;
        AnimTrackRequest chosen;
        // The result is the time left in the chosen track, not in the whole flight.
        const float left = target.ChooseTrack(chosen, target.fitted, f.time);
        // With no flight time the landing is the only fitted track. It is chosen with start frame
        // -1 instead of a computed frame.
        if (f.time == 0.0f) {
            EXPECT_EQ(chosen.animation, 2);
            EXPECT_EQ(chosen.startFrame, -1);
            EXPECT_NEAR(left, 8.0f, 1e-5f) << "the landing whole";
        } else {
            EXPECT_EQ(chosen.animation, 0);
            EXPECT_EQ(chosen.startFrame, 0) << "a fitted flight starts at the take-off";
        }
    }
    // Later in the 28-frame flight: the track the rest ends in, started so
    // that it ends with the flight.
    flight.time = 28.0f;
    InAirAnimTarget fitted(flight, 0);
    fitted.FitTracks(player, jump, processor);
    struct Choice {
        float remaining;
        int16_t animation, startFrame;
        float left;
    } choices[] = {
        {23.0f, 0, 5, 5.0f},   // 5 into the take-off
        {12.0f, 1, 3, 4.0f},   // 6 into the half-speed loop: its frame 3
        {3.0f, 2, 5, 3.0f},    // the last 3 of the landing
        {40.0f, 0, 0, 10.0f},  // longer than the tracks: from the start
    };
    // The time remaining is counted back from the end. With 12 left, the landing takes 8, so 4 of
    // the loop's 10 remain; 6 have passed, which at speed 0.5 is frame 3. With 3 left, the landing
    // starts at 8 - 3 = 5. With 40 left, more than the fitted 28, the take-off plays from frame 0
    // with its 10 frames.
    for (const Choice& c : choices) {
        AnimTrackRequest chosen;
        const float left = fitted.ChooseTrack(chosen, fitted.fitted, c.remaining);
        EXPECT_EQ(chosen.animation, c.animation) << c.remaining;
        EXPECT_EQ(chosen.startFrame, c.startFrame) << c.remaining;
        EXPECT_NEAR(left, c.left, 1e-4f) << c.remaining;
    }
    // One track: the whole animation, mirrored with the processor.
    AnimRequestSet one;
    AnimRequestSet_Init(one);
    AnimRequestList_Add(one, jump.tracks[0]);
    // The bit is set before the fit, because the fit copies the processor's mirroring into the
    // request's flags.
    processor->flags |= kAnimProcessorUseMarkerB;
    flight.time = 20.0f;
    InAirAnimTarget target(flight, 0);
    target.FitTracks(player, one, processor);
    ASSERT_EQ(target.fitted.count, 1);
    EXPECT_NE(target.fitted.tracks[0].flags & kTrackRequestMirror, 0);
    // A single track of 10 frames in a flight of 20 is not slowed down to fill it.
    EXPECT_EQ(target.fitted.tracks[0].speed, 1.0f) << "shorter than the flight: its own speed";
}

TEST_F(AnimTargets, FlightApplyStartsTheAirborneVelocityOnce) {
    InAirTrajectory flight;
    flight.start = Vector4(0, 0, 0, 0);
    // After 4 frames the arc is at x = 10 * 4 = 40 and z = 20 * 4 - 0.5 * 5.72443 * 16, about
    // 34.2. That end point is the target position checked below.
    flight.velocity = Vector4(10, 0, 20, 0);
    flight.gravity = -5.72443f;
    flight.time = 4.0f;
    PhysicsProxy proxy;
    Body body;
    proxy.body = &body;
    instance->physicsProxy = &proxy;
    PLAYER_SetAnimTarget(player, std::make_unique<InAirAnimTarget>(flight, 0));
    AnimProcessor_Update(processor);
    // The proxy and its body are locals, so the instance gives them up as soon as the first update
    // has set the body's velocity. The later updates run without a proxy.
    instance->physicsProxy = nullptr;
    EXPECT_EQ(body.GetLinearVelocity().x, 10.0f) << "the proxy body flies with the player";
    EXPECT_EQ(body.GetLinearVelocity().z, 20.0f);
    EXPECT_EQ(player->flight.active, 1);
    EXPECT_EQ(player->flight.duration, 4.0f);
    EXPECT_EQ(instance->motion[kInstanceMotionVelocity + 2], 20.0f);
    EXPECT_NEAR(player->animTargetPosition.z, 80.0f - 0.5f * 5.72443f * 16.0f, 1e-3f);
    // A value the trajectory does not contain. If the second update started the flight again, it
    // would write 20 over it, and gravity's change to the velocity during a flight would be lost
    // each frame.
    instance->motion[kInstanceMotionVelocity + 2] = 3.0f;
    AnimProcessor_Update(processor);
    EXPECT_EQ(instance->motion[kInstanceMotionVelocity + 2], 3.0f) << "the flight runs on its own after the start";
    // A player whose velocity lives in its local axes keeps the world
    // velocity turned into them.
    player->velocitySpaceLocal = 1;
    // At a quarter turn the world's x axis falls on one of the player's y directions, so nearly
    // all of the 10 ends up in the stored y component.
    instance->rotation.z = 1.5707964f;
    Player_SetAirborneVelocity(instance, 2.0f, 10.0f, 0.0f, 5.0f);
    // Turning the stored velocity back must give the world velocity that was passed in, (10, 0,
    // 5).
    const Vector3 world = player->ToWorldAxes(Vector3(instance->motion[kInstanceMotionVelocity],
                                                        instance->motion[kInstanceMotionVelocity + 1],
                                                        instance->motion[kInstanceMotionVelocity + 2]));
    EXPECT_NEAR(world.x, 10.0f, 1e-4f);
    EXPECT_NEAR(world.y, 0.0f, 1e-4f);
    EXPECT_NEAR(world.z, 5.0f, 1e-4f);
    EXPECT_GT(std::fabs(instance->motion[kInstanceMotionVelocity + 1]), 9.0f) << "stored turned";
    player->velocitySpaceLocal = 0;
    instance->rotation.z = 0.0f;
    Vector3 o;
    // Mode 1 lifts by what gravity takes in the given time, 0.5 * 5.72443 * 2 * 2, about 11.4, and
    // hands the last argument through as y. Mode 2 gives neither, and as the vector is reused, its
    // zeros must have been written.
    InAirTravelOffset(o, 1, 2.0f, -5.72443f, 30.0f, 45.0f);
    EXPECT_NEAR(o.z, 4.0f * 5.72443f * 0.5f, 1e-4f);
    EXPECT_EQ(o.y, 45.0f);
    InAirTravelOffset(o, 2, 2.0f, -5.72443f, 30.0f, 45.0f);
    EXPECT_EQ(o.y, 0.0f);
    EXPECT_EQ(o.z, 0.0f);
}

TEST_F(AnimTargets, AFlightTrackEndingInsideTheFrameGetsOneMoveOfTheTimeLeft) {
    // The frame time is a global that the update itself changes for a moment, so the whole tracker
    // is saved and put back at the end.
    const GameTracker saved = gGT;
    // With a frame time of 1 a velocity is also the distance moved in one full frame, which makes
    // the expected moves easy to read.
    gGT.frameTime = 1.0f;
    qel::Matrix4 bones[2][3];
    for (auto& b : bones)
        for (qel::Matrix4& m : b) qel::Matrix4SetIdentity(m);
    // The instance points at the second of three matrices, so the element just before its pointer
    // is valid memory as well.
    instance->boneMatrices = &bones[0][1];
    instance->prevBoneMatrices = &bones[1][1];
    InAirTrajectory flight;
    flight.time = 4.0f;
    PLAYER_SetAnimTarget(player, std::make_unique<InAirAnimTarget>(flight, 0));
    // Starting the flight writes the trajectory's velocity. That has to be over before the cases
    // set a velocity of their own.
    AnimProcessor_Update(processor);   // the flight starts
    // World mode 3 with a world velocity of (8, 4): a full frame would move
    // the player by that much.
    player->moveMode = 3;
    player->velocitySpaceLocal = 0;
    const AnimationData landing = Animation(10, 100);
    AnimTrack* track = processor->GetTrack(0);
    track->animation = &landing;
    struct Case {
        float time;      // the track's time (track time)
        float moved;     // x moved by the update
    } cases[] = {
        {975.0f, 2.0f},   // a quarter of a frame left: a quarter of the move
        {900.0f, 0.0f},   // a whole frame left: the frame's own move does it
        {1000.0f, 0.0f},  // already at its end
    };
    // The track is 1000 long and a frame covers 100 of it. At 975 a quarter of a frame is left, so
    // the move is 8 * 0.25 = 2. At 900 a whole frame is left and at 1000 none, and in both the
    // target adds no move.
    for (const Case& c : cases) {
        track->time = c.time;
        instance->position = Vector3(0, 0, 0);
        // The velocity, the position and the move request are set anew each time, since an update
        // may change them and the next case would then start from different numbers.
        INSTANCE_SetVelocity(instance, Vector3(8, 4, 0));
        player->moveRequests[0] = Player::MoveRequest{};
        AnimProcessor_Update(processor);
        EXPECT_NEAR(instance->position.x, c.moved, 1e-4f) << c.time;
        EXPECT_EQ(gGT.frameTime, 1.0f) << "the frame time comes back";
    }
    player->moveRequests[0] = Player::MoveRequest{};
    track->animation = nullptr;
    // The matrices are locals, so the instance's two pointers are cleared before they go.
    instance->boneMatrices = instance->prevBoneMatrices = nullptr;
    gGT = saved;
}

}  // namespace

namespace {

// The debug sink is a plain function without a context argument, so the lines it gets are
// collected in a global.
std::vector<std::string> g_netLines;
void CaptureNetLine(const qel::DebugChannel*, const char* text) { g_netLines.emplace_back(text); }

}  // namespace

// The driving machine sends its flight once; the partner's replica adopts
// the received time and landing frame, and its flight vector is solved again
// for the new time so that it lands where it would have.
TEST_F(AnimTargets, TheFlightGoesToThePartnerOnceAndTheReplicaTakesItsTimeOnWholeFrames) {
    NetworkManagerPC* net = CreateNetworkManager();
    net->SetSession(true, true, 1);
    InstanceNetworkController* local = net->CreatePlayerLocalController(instance, ControllerCreationData{});
    ASSERT_NE(local, nullptr);
    instance->localController = local;
    // Whatever the creation of the controller sent is thrown away, so that the packets counted
    // below belong to the flight.
    net->TakeSentPackets();
    const uint16_t own = local->networkId;
    instance->position = Vector3(5.0f, 0.0f, 0.0f);
    player->m_jumpTarget.kind = 1;
    InAirTrajectory flight;
    flight.start = Vector4(5, 0, 0, 0);
    flight.velocity = Vector4(10, 0, 20, 0);
    flight.gravity = -5.72443f;
    flight.time = 4.0f;
    PLAYER_SetAnimTarget(player, std::make_unique<InAirAnimTarget>(flight, 0));
    AnimProcessor_Update(processor);
    // The second update must add no packet. Two packets after two updates mean that both were sent
    // at the start of the flight.
    AnimProcessor_Update(processor);
    auto sent = net->TakeSentPackets();
    ASSERT_EQ(sent.size(), 2u) << "once a flight: its in-air target and the flight";
    const auto* aimed = dynamic_cast<const JumpPacketC*>(sent[0].get());
    ASSERT_NE(aimed, nullptr);
    EXPECT_EQ(aimed->NetworkId(), own);
    EXPECT_EQ(aimed->Value(), 4.0f) << "the flight time";
    // The start x of 5 plus 10 * 4.
    EXPECT_NEAR(aimed->Target().x, 45.0f, 1e-3f) << "where the arc ends";
    const auto* packet = dynamic_cast<const JumpPacketFlight*>(sent[1].get());
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->NetworkId(), own);
    EXPECT_EQ(packet->Time(), 4.0f);
    EXPECT_EQ(packet->Point().x, 5.0f);
    // The packet does not carry the bare position: it is raised by 0.5 * 5.72443 * 16, about 45.8,
    // the height gravity takes during the flight.
    EXPECT_NEAR(packet->Point().z, 16.0f * 5.72443f * 0.5f, 1e-3f) << "the position plus the flight's carry";
    // The local role has to end before the same instance can follow the partner as a replica.
    net->RemoveInstance(instance, false);

    // The replica: the partner's flight of 6.7 frames arrives mid-flight.
    PlayerRemoteController& remote = *test_net::FollowPartnerPlayer(net, instance, 0x0032);
    PLAYER_SetAnimTarget(player, std::make_unique<InAirAnimTarget>(flight, 0));
    AnimProcessor_Update(processor);
    // The landing of the 4-frame flight is kept, to be compared with the one solved again for the
    // received time.
    const Vector3 landing = player->animTargetPosition;
    auto bytes = JumpPacketFlight(0x0032, Vector3(1, 2, 3), 6.7f, 12);
    // The packet goes through its bytes, as it would over the network. Receiving it only stores
    // the flight on the controller; the target picks it up at the next update.
    JumpPacketFlight::FromBytes(bytes.Bytes(), JumpPacketFlight::kSize)->Receive(nullptr);
    EXPECT_EQ(remote.receivedFlight.pending, 1);
    AnimProcessor_Update(processor);
    EXPECT_EQ(remote.receivedFlight.pending, 0) << "the flight takes it once";
    const auto* target = dynamic_cast<const InAirAnimTarget*>(PLAYER_GetAnimTarget(player));
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->trajectory.time, 6.0f) << "floored to whole frames";
    EXPECT_EQ(target->receivedStartFrame, 12);
    EXPECT_EQ(player->flight.duration, 6.0f);
    EXPECT_NEAR(player->animTargetPosition.x, landing.x, 1e-3f);
    EXPECT_NEAR(player->animTargetPosition.z, landing.z, 1e-3f) << "the same landing in the new time";
    // The arc still has to cover 45 - 5 = 40 in x, now in 6 frames instead of 4, so the speed
    // drops from 10 to about 6.67.
    EXPECT_NEAR(target->trajectory.velocity.x, 40.0f / 6.0f, 1e-4f);
    EXPECT_TRUE(net->TakeSentPackets().empty()) << "a replica sends nothing";
    net->RemoveInstance(instance, false);

    // The partner's player: its in-air target bends the replica's arc to end
    // there in the flight's time; without one the arc stays its own.
    PlayerRemoteController& partner = *test_net::FollowPartnerPlayer(net, instance, 0x0033);
    // The flags are kept because the player flag is set only for this part and must not reach
    // later tests.
    const uint32_t flags = instance->flags;
    instance->flags |= kInstanceFlagPlayer;
    // As the partner's JumpPacketC leaves them.
    partner.inAirTarget = Vector3(25.0f, 10.0f, 4.0f);
    // The value equals the flight time of 4, so only the end point of the arc changes here, not
    // its duration.
    partner.inAirValue = 4.0f;
    partner.inAirPending = 1;
    PLAYER_SetAnimTarget(player, std::make_unique<InAirAnimTarget>(flight, 0));
    AnimProcessor_Update(processor);
    EXPECT_EQ(partner.inAirPending, 0) << "taken once";
    EXPECT_NEAR(player->animTargetPosition.x, 25.0f, 1e-3f);
    EXPECT_NEAR(player->animTargetPosition.y, 10.0f, 1e-3f);
    EXPECT_NEAR(player->animTargetPosition.z, 4.0f, 1e-3f);
    // The same trajectory is installed again with nothing pending. Its end at x = 45 shows that
    // the partner's point bent one flight and was not kept for the next.
    PLAYER_SetAnimTarget(player, std::make_unique<InAirAnimTarget>(flight, 0));
    AnimProcessor_Update(processor);
    EXPECT_NEAR(player->animTargetPosition.x, 45.0f, 1e-3f) << "no target received: the arc's own end";
    net->RemoveInstance(instance, false);
    instance->flags = flags;
    // The target is removed while the network manager still exists, and the manager is destroyed
    // after it.
    PLAYER_SetAnimTarget(player, nullptr);
    DestroyNetworkManager();
}

// Malformed flights and flights from anyone but the partner's replica are
// dropped with a line, and nothing is kept.
TEST_F(AnimTargets, BadOrForeignFlightPacketsAreDroppedWithALine) {
    NetworkManagerPC* net = CreateNetworkManager();
    PlayerRemoteController& remote = *test_net::FollowPartnerPlayer(net, instance, 0x0040);
    // A controller that exists only to mark the player as driven by this machine. The instance
    // points at it in just the one case that needs it.
    PlayerLocalController local;
    local.flags = InstanceNetworkController::kStateLocallyControlled;
    // The sink and the threshold are global, so the old values are kept and restored. The raised
    // threshold lets the dropped-packet lines reach the sink.
    const qel::DebugSink sink = qel::SetDebugSink(&CaptureNetLine);
    const int32_t threshold = qel::GetDebugLogThreshold();
    qel::SetDebugLogThreshold(100);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A null line means that the packet is accepted; otherwise it is the part of the reason the
    // log line has to contain. A time that is not a number counts as outside the range, like a
    // negative or a huge one.
    struct Case {
        uint16_t id;
        Vector3 point;
        float time;
        bool driven;   // this machine drives the named player
        const char* line;
    } const cases[] = {
        {0x0040, Vector3(1, 2, 3), 5.0f, false, nullptr},
        {0x0041, Vector3(1, 2, 3), 5.0f, false, "an unknown sender"},
        {0x0040, Vector3(1, 2, 3), 5.0f, true, "not the partner's replica"},
        {0x0040, Vector3(nan, 2, 3), 5.0f, false, "not finite"},
        {0x0040, Vector3(1, 2, 3), -1.0f, false, "outside"},
        {0x0040, Vector3(1, 2, 3), nan, false, "outside"},
        {0x0040, Vector3(1, 2, 3), 1.0e9f, false, "outside"},
    };
    for (const Case& c : cases) {
        g_netLines.clear();
        // The replica starts each case with nothing received, so a pending flight can only be this
        // case's packet.
        remote.receivedFlight = PlayerRemoteController::ReceivedFlight{};
        instance->localController = c.driven ? &local : nullptr;
        // The count of ignored packets is static and may already be above 0, so the difference is
        // checked and not the total.
        const int32_t ignored = JumpPacketFlight::s_ignored;
        JumpPacketFlight packet(c.id, c.point, c.time, 3);
        // Parsing lets packets with bad contents through, since it goes by size; the values and
        // the sender are judged on receipt. The result is used without a null check because the
        // size given here is the right one.
        JumpPacketFlight::FromBytes(packet.Bytes(), JumpPacketFlight::kSize)->Receive(nullptr);
        EXPECT_EQ(remote.receivedFlight.pending, c.line == nullptr ? 1 : 0) << c.id << " " << c.time;
        EXPECT_EQ(JumpPacketFlight::s_ignored, ignored + (c.line == nullptr ? 0 : 1));
        if (c.line != nullptr) {
            // Exactly one line per dropped packet: a second would mean that the checks went on
            // after the first had refused it.
            ASSERT_EQ(g_netLines.size(), 1u) << c.line;
            EXPECT_NE(g_netLines[0].find("JumpPacketFlight dropped"), std::string::npos);
            EXPECT_NE(g_netLines[0].find(c.line), std::string::npos) << g_netLines[0];
        }
    }
    // The last packet named start frame 3 and was dropped, so the field still has its reset value.
    // A refused packet leaves nothing behind, not even the fields that were in order.
    EXPECT_EQ(remote.receivedFlight.startFrame, -1);
    // One byte more than a packet, so that the length passed in the long case stays inside the
    // buffer.
    uint8_t bytes[JumpPacketFlight::kSize + 1] = {};
    EXPECT_EQ(JumpPacketFlight::FromBytes(bytes, JumpPacketFlight::kSize - 1), nullptr) << "a short packet";
    EXPECT_EQ(JumpPacketFlight::FromBytes(bytes, JumpPacketFlight::kSize + 1), nullptr) << "a long packet";
    EXPECT_EQ(JumpPacketFlight::FromBytes(nullptr, JumpPacketFlight::kSize), nullptr);
    qel::SetDebugSink(sink);
    qel::SetDebugLogThreshold(threshold);
    // The controller it may point at is a local, so the instance lets go of it before the manager
    // removes the instance.
    instance->localController = nullptr;
    net->RemoveInstance(instance, false);
    DestroyNetworkManager();
}
