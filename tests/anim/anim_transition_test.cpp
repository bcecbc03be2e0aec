// Cross-fades started on a processor's first track, the growable track array
// and play records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_processor.h"
#include "anim/anim_snapshot.h"
#include "anim/anim_track.h"
#include "anim/animation_data.h"
#include "anim/pose_evaluator.h"
#include "core/memory/allocator.h"
#include "datagen/animation_writer.h"

using datagen::AnimChannelSpec;
using datagen::AnimationSpec;

namespace {

// The bytes are copied into Vector4 storage because a plain byte buffer does not promise the
// alignment that the cast in Data() relies on. The pointer Data() returns is good for as long as
// this object's storage lives.
struct Anim {
    explicit Anim(const AnimationSpec& spec) : bytes(datagen::BuildAnimationData(spec)) {
        // Rounds up to whole 16-byte vectors so that the tail of the data fits: 33 bytes give (33
        // + 15) / 16 = 3 vectors.
        storage.resize((bytes.size() + 15) / 16);
        std::memcpy(storage.data(), bytes.data(), bytes.size());
    }
    const AnimationData* Data() const { return reinterpret_cast<const AnimationData*>(storage.data()); }
    datagen::Bytes bytes;
    std::vector<qel::Vector4> storage;
};

// 30 keys of 100; bone 1 rotated about x by `rx` throughout.
AnimationSpec TwoBones(float rx) {
    AnimationSpec spec;
    // 30 keys of 100 make an animation 3000 long, and frame n lies at time 100 x n. The expected
    // times in the tests below follow from these two numbers.
    spec.keyCount = 30;
    spec.frameTime = 100;
    spec.bones.resize(2);
    spec.bones[1].channels[0] = AnimChannelSpec{kAnimChannelConstant, {rx}, {}};
    return spec;
}

// Kept at namespace scope, as are the object and the send log, because the hook lambdas capture
// nothing and can reach no fixture member.
const AnimationData* g_list[3];
const int g_object = 0;
AnimRequest g_stored;   // request 5 of the object

// The arguments of the latest send together with a count, so a test can tell one packet from
// several and from none.
struct Sent {
    int count = 0;
    uint32_t record = 0;
    uint8_t packed = 0;
    const void* object = nullptr;
} g_sent;

// Starts requests on a processor through replaced instance hooks. SetUp notes the free block count
// of the snapshot pool and TearDown compares against it, so a test that takes blocks by hand must
// return them itself.
class Transitions : public testing::Test {
protected:
    void SetUp() override {
        saved = ANIM_GetInstanceHooks();
        // Begins from default hooks and not from the saved ones, so just the three set here can
        // differ from the defaults.
        AnimInstanceHooks hooks;
        hooks.getObjectAnim = [](const void*, uint16_t entry) -> const AnimationData* {
            return entry < 3 ? g_list[entry] : nullptr;
        };
        hooks.getObjectRequest = [](const Instance*, const void*, int32_t index) -> const AnimRequest* {
            return index == 5 ? &g_stored : nullptr;
        };
        hooks.sendAnimation = [](Instance*, uint32_t record, uint8_t packed, const void* object) {
            ++g_sent.count;
            g_sent.record = record;
            g_sent.packed = packed;
            g_sent.object = object;
        };
        ANIM_SetInstanceHooks(hooks);
        // The animations are members of the fixture, which gtest builds anew for each test, so
        // these pointers have to be set again every time.
        g_list[0] = a.Data();
        g_list[1] = b.Data();
        g_list[2] = c.Data();
        g_sent = Sent{};
        free = FixedPoolFreeCount();
        // The first track must cover both bones of the test animations before a fade starts. Two
        // bones fit one snapshot block, which the pool counts below rely on.
        processor.GetTrack(0)->boneCount = 2;
        processor.ResetCurrentTrackCache();
    }
    void TearDown() override {
        // Some tests end in the middle of a fade and still hold a chain, so it is given back
        // before the counts are compared.
        processor.FreeTransitionChain();
        EXPECT_EQ(FixedPoolFreeCount(), free) << "every chain went back to the pool";
        ANIM_SetInstanceHooks(saved);
    }

    // Plays one entry of g_list. Fade length and start frame are given in frames, so with 100 per
    // frame a fade of 4 lasts 400 and a start frame of 10 means time 1000.
    int32_t Start(uint16_t entry, uint8_t fade, uint8_t startFrame, uint8_t rootMode = 0) {
        AnimRequest r;
        r.Init(entry, kAnimRequestRateOne, kAnimPlayLoop, 0, rootMode, fade, startFrame, -1, 0, 0, 255, -1, 0);
        const int32_t id = processor.StartAnimRequest(&r, &g_object, true);
        // The request is gone before the caller looks at the processor, so the checks in the tests
        // run on what the start itself left behind.
        r.Release();
        return id;
    }
    // Bone 1's x rotation is the one value in which the three animations differ (1, 3 and 2.5), so
    // this single number shows how far a blend has come.
    float Bone1AfterEvaluate() {
        processor.Evaluate(pose);
        return pose[1].rotation.x;
    }

    AnimInstanceHooks saved;
    // Declared before the processor and therefore destroyed after it, so its tracks do not outlive
    // the animation data they point at.
    Anim a{TwoBones(1.0f)}, b{TwoBones(3.0f)}, c{TwoBones(2.5f)};
    AnimProcessor processor;
    AnimLocalPose pose[kPoseBufferBones];
    int32_t free = 0;
};

}  // namespace

TEST_F(Transitions, CrossFadeBlendsFromTheShownPoseAndGivesTheChainBackAtItsEnd) {
    Start(0, 0, 2);
    EXPECT_EQ(processor.transition.chain, nullptr) << "no fade: a plain start";
    EXPECT_NEAR(Bone1AfterEvaluate(), 1.0f, 1e-5f);

    Start(1, 4, 10);
    AnimTrack* t = processor.GetTrack(0);
    ASSERT_NE(processor.transition.chain, nullptr);
    EXPECT_EQ(FixedPoolFreeCount(), free - 1) << "two bones take one block";
    // Start frame 10 puts the end at 10 x 100 = 1000 and the 4 fade frames last 400, so the track
    // begins at 1000 - 400 = 600.
    EXPECT_FLOAT_EQ(processor.transition.endTime, 1000.0f);
    EXPECT_FLOAT_EQ(processor.transition.duration, 400.0f);
    EXPECT_FLOAT_EQ(t->time, 600.0f) << "the fade runs up to the start frame";
    EXPECT_EQ(t->animation, b.Data());
    EXPECT_NEAR(Bone1AfterEvaluate(), 1.0f, 1e-5f) << "the fade starts on the old pose";

    // 600 + 200 = 800 is half of the way from 600 to 1000, and half of the way from 1 to 3 is 2.
    t->pendingTime = 200.0f;
    t->AdvanceTime();
    EXPECT_NEAR(Bone1AfterEvaluate(), 2.0f, 1e-5f) << "halfway";

    // A fade started while one runs leaves from what is on screen.
    Start(2, 4, 10);
    ASSERT_NE(processor.transition.chain, nullptr);
    EXPECT_EQ(FixedPoolFreeCount(), free - 1) << "the running chain is reused";
    // The third animation holds 2.5, so a fade that did not begin at the blended 2.0 would show as
    // a jump here.
    EXPECT_NEAR(Bone1AfterEvaluate(), 2.0f, 1e-5f);

    // Covers the whole fade in one step, 600 + 400 = 1000. Reaching the end time exactly is enough
    // to end the fade.
    t->pendingTime = 400.0f;
    t->AdvanceTime();
    EXPECT_EQ(processor.transition.chain, nullptr) << "freed by the advance that reaches the end";
    EXPECT_EQ(FixedPoolFreeCount(), free);
    EXPECT_NEAR(Bone1AfterEvaluate(), 2.5f, 1e-5f);
}

TEST_F(Transitions, FullSnapshotPoolStartsWithoutAFade) {
    Start(0, 0, 2);
    // Empties the pool by taking chains of one block until the allocation returns null. The blocks
    // are remembered because each is a chain of its own and has to be freed separately.
    std::vector<AnimSnapshotBlock*> taken;
    while (AnimSnapshotBlock* block = FixedPoolAllocChain(1)) taken.push_back(block);
    Start(1, 4, 10);
    EXPECT_EQ(processor.transition.chain, nullptr);
    // Without a snapshot there is nothing to blend from, so the track goes straight to frame 10 at
    // time 1000, not to 600, and shows the new animation in full.
    EXPECT_FLOAT_EQ(processor.GetTrack(0)->time, 1000.0f);
    EXPECT_NEAR(Bone1AfterEvaluate(), 3.0f, 1e-5f);
    for (AnimSnapshotBlock* block : taken) FixedPoolFreeChain(block);
}

TEST_F(Transitions, AlignedRootModeTakesTheNextTrackAlignmentOnce) {
    Start(0, 0, 2);
    const qel::Quat turn(0.0f, 0.0f, 0.38268343f, 0.92387953f);   // 45 degrees about z
    // The alignment is handed over outside the request and the processor, so it must be set before
    // the start that is to use it. Root mode 3 in that start picks it up.
    ANIM_SetNextTrackAlignment(turn, qel::Vector3(10.0f, 0.0f, 0.0f, 0.0f));
    Start(1, 4, 10, 3);
    ASSERT_NE(processor.transition.chain, nullptr);
    qel::Quat left;
    qel::Vector3 right;
    // Taking it again after the start has to give the identity. Had the start left it in place, w
    // would be 0.92 and x would be 10.
    ANIM_TakeNextTrackAlignment(left, right);
    EXPECT_EQ(left.w, 1.0f) << "consumed by the start";
    EXPECT_EQ(right.x, 0.0f);

    // Over the whole fade the root turns and moves by the alignment.
    qel::Vector3 moved;
    qel::Quat turned;
    processor.GetTrack(0)->TransitionRootMotion(600.0f, 1000.0f, moved, turned);
    EXPECT_NEAR(turned.z, turn.z, 1e-5f);
    EXPECT_NEAR(turned.w, turn.w, 1e-5f);
    EXPECT_NEAR(moved.x, 10.0f, 1e-4f);
    // Half of it, then the other half turned by the first.
    processor.GetTrack(0)->TransitionRootMotion(800.0f, 1000.0f, moved, turned);
    // From 800 to 1000 is half of the fade, so half of the 10 units remain. By then the root has
    // turned 22.5 degrees, and 5 along x becomes about (4.62, -1.91) in its frame, which is why
    // the length is compared and not x alone.
    EXPECT_NEAR(std::sqrt(moved.x * moved.x + moved.y * moved.y), 5.0f, 1e-4f);
    EXPECT_LT(moved.y, 0.0f) << "seen from the half-turned root";
}

TEST_F(Transitions, VelocityRootModeMovesAtTheBlendedSpeed) {
    Start(0, 0, 2);
    Start(1, 4, 10, 2);
    auto* chain = static_cast<AnimSnapshotBlock*>(processor.transition.chain);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->mode, 2u);
    // Root speeds are written into the snapshot by hand, 2 for the old animation and 6 for the
    // other end of the blend.
    chain->bones[0].oldTranslation = qel::Vector4(2.0f, 0.0f, 0.0f, 0.0f);
    chain->bones[0].translationDelta = qel::Vector4(6.0f, 0.0f, 0.0f, 0.0f);
    qel::Vector3 moved;
    qel::Quat turned;
    processor.GetTrack(0)->TransitionRootMotion(700.0f, 900.0f, moved, turned);
    // The span 700 to 900 has its middle at 800, halfway through the fade. The speed is 0.5 x 6 +
    // 0.5 x 2 = 4, and 4 x 200 = 800. Adding half of the delta to the old speed would give 5 and
    // 1000.
    EXPECT_NEAR(moved.x, (0.5f * 6.0f + 0.5f * 2.0f) * 200.0f, 1e-2f) << "the speed at the middle of the span";
    EXPECT_EQ(turned.w, 1.0f);
}

TEST_F(Transitions, TracksGrowOneByOneAndTheFirstKeepsItsSnapshotFlag) {
    EXPECT_EQ(processor.TrackCount(), 1);
    AnimTrack* added = processor.AddTrack(3, 5);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(processor.TrackCount(), 2);
    EXPECT_EQ(processor.TrackCapacity(), 2);
    EXPECT_EQ(added->firstBone, 3);
    EXPECT_EQ(added->boneCount, 5);
    EXPECT_EQ(added->trackIndex, 1);
    EXPECT_EQ(added->processor, &processor);
    EXPECT_EQ(processor.weights[1], 1.0f);
    // The first track is fetched again because growing the array moves it to new storage. A track
    // pointer taken before AddTrack must not be used afterwards.
    EXPECT_EQ(processor.GetTrack(0)->boneCount, 2) << "copied over";

    processor.SetTrackCount(1);
    EXPECT_EQ(processor.TrackCapacity(), 2) << "no reallocation below the capacity";
    // The index is checked against the count and not the capacity, so the storage that is still
    // there for track 1 cannot be reached.
    EXPECT_EQ(processor.GetTrack(1), nullptr);
    EXPECT_TRUE(processor.GetTrack(0)->flags & kAnimTrackHoldsSnapshot);
    EXPECT_EQ(processor.GetTrack(0)->boneCount, 0) << "zeroed";

    // A list that ends early still sets the count; the missing tracks are added
    // cleared.
    AnimRequest r;
    r.Init(0, kAnimRequestRateOne, kAnimPlayOnce, 0, 0, 0, 0, -1, 0, 0, 255, -1, 0);
    // Room for four entries, of which two are filled. The end marker in the second keeps the start
    // from reading the uninitialised rest.
    auto* list = static_cast<AnimRequestListEntry*>(
        qel::GetDefaultAllocator()->Alloc(4 * sizeof(AnimRequestListEntry), qel::kMemTagMisc));
    list[0] = {0, 1, 0};
    list[1] = {kAnimRequestListEnd, 0, 0};
    // Init has already given the request a list, which would leak if it were simply overwritten.
    // The new one comes from the same allocator, and r.Release() below is what gives it back.
    qel::GetDefaultAllocator()->Free(r.listB.Get());
    r.listB = list;
    r.listBCount = 4;
    processor.StartAnimRequest(&r, &g_object, true);
    EXPECT_EQ(processor.TrackCount(), 4);
    for (int32_t i = 1; i < 4; ++i) EXPECT_EQ(processor.GetTrack(i)->animation, nullptr) << i;
    r.Release();

    // TearDown still calls FreeTransitionChain on this processor, so that call has to work after a
    // release as well.
    processor.Release();
    EXPECT_EQ(processor.TrackCount(), 0);
    EXPECT_EQ(processor.GetTrack(0), nullptr);
}

TEST_F(Transitions, PlayRecordsOfEachKindAndThePacketSentOnce) {
    const AnimRequestRecord entry{kAnimPlayEntry, 1};
    EXPECT_NE(processor.PlayAnimRequest(&entry, &g_object, false), 0);
    EXPECT_EQ(processor.GetTrack(0)->animation, b.Data());
    EXPECT_EQ(g_sent.count, 0) << "no send flag";

    // A stored rate of 2048 comes out as 0.5, so rates are fixed point with 4096 as one.
    g_stored.Init(2, 2048, kAnimPlayLoop, 0, 0, 0, 0, -1, 0, 0, 255, -1, 0);
    const AnimRequestRecord request{kAnimPlayRequest, 5};
    const int32_t id = processor.PlayAnimRequest(&request, &g_object, true);
    EXPECT_EQ(id, processor.requestId);
    EXPECT_EQ(processor.GetTrack(0)->animation, c.Data());
    EXPECT_FLOAT_EQ(processor.GetTrack(0)->rate, 0.5f);
    // For a stored request the index reported is that of the request, 5, and not the list entry 2
    // it plays.
    EXPECT_EQ(processor.GetCurrentAnimIndex(), 5);
    EXPECT_EQ(g_sent.count, 0) << "a processor without an instance sends nothing";
    g_stored.Release();

    // The request hook answers index 5 alone. For 6 it returns null, and the play gives the id 0
    // without touching the track.
    const AnimRequestRecord missing{kAnimPlayRequest, 6};
    EXPECT_EQ(processor.PlayAnimRequest(&missing, &g_object, true), 0);
    EXPECT_EQ(processor.GetTrack(0)->animation, c.Data()) << "what played goes on";
}

// Bit 7 is the current track's flag 0x08 (root translation discarded), bit
// 6 its flag 0x100 (root rotation discarded).
TEST_F(Transitions, PacketCarriesTheNetworkIndexAndTheTwoFlags) {
    // Sending needs a processor with a non-null instance. The send hook ignores the pointer, so
    // zeroed and aligned memory is enough.
    alignas(16) unsigned char owner[64] = {};
    processor.instance = reinterpret_cast<Instance*>(owner);
    // The index fills the low bits of the packed byte beside the two flags, so 3 gives 0x03, 0x83,
    // 0x43 and 0xC3 in the four cases. It must stay below 64 to keep clear of bit 6.
    processor.networkIndex = 3;
    const struct {
        uint16_t trackFlags;
        uint8_t packed;
    } cases[] = {{0, 3},
                 {kAnimTrackDiscardRootTranslation, 3 | 0x80},
                 {kAnimTrackDiscardRootRotation, 3 | 0x40},
                 {kAnimTrackDiscardRootRotation | kAnimTrackDiscardRootTranslation, 3 | 0xC0}};
    for (const auto& k : cases) {
        g_sent = {};
        // The flags go on before the play, since the packet reports them as the play finds them.
        // They are taken off again below so that the next case starts without them.
        processor.GetTrack(processor.currentTrack)->flags |= k.trackFlags;
        const AnimRequestRecord entry{kAnimPlayEntry, 2};
        processor.PlayAnimRequest(&entry, &g_object, true);
        EXPECT_EQ(g_sent.count, 1);
        // The record travels as one word with the index in the upper half: entry 2 gives
        // 0x00020000, the entry kind adding nothing to the lower half.
        EXPECT_EQ(g_sent.record, 2u << 16);
        EXPECT_EQ(g_sent.object, &g_object);
        EXPECT_EQ(g_sent.packed, k.packed);
        processor.GetTrack(processor.currentTrack)->flags &= static_cast<uint16_t>(~k.trackFlags);
    }
    // The owner memory is local to this test while the processor lives on into TearDown, so the
    // pointer must not stay behind.
    processor.instance = nullptr;
}

TEST_F(Transitions, AccessorsReportTheCurrentTrack) {
    Start(1, 0, 5);
    EXPECT_EQ(processor.GetCurrentAnimData(), b.Data());
    EXPECT_FLOAT_EQ(processor.GetCurrentAnimTime(), 500.0f);
    // 100 x ((30 x 101 - 1) div 100) = 3000.
    EXPECT_FLOAT_EQ(processor.GetCurrentAnimDuration(), 3000.0f);
    EXPECT_EQ(processor.GetCurrentAnimSpeed(), 0.0f) << "no root motion";
    EXPECT_EQ(processor.SetPlaybackRate(2.0f), 1);
    EXPECT_EQ(processor.GetTrack(0)->rate, 2.0f);
    // The target time is the 3000 of the animation, although the playback rate has just been
    // doubled. Mode 1 aligns the rotation alone; the next test gets mode 3 with a translation as
    // well.
    processor.SetRotationTargetOverAnim(qel::Quat(0.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(processor.alignmentMode, 1);
    EXPECT_FLOAT_EQ(processor.alignmentTargetTime, 3000.0f);
}

TEST_F(Transitions, AnAlignTargetIsReachedInTheMatrixOrientationOverTheAnimation) {
    Start(1, 0, 5);
    qel::Matrix4 matrix;
    qel::Matrix4FromAxisAngle(matrix, qel::Vector3(0.0f, 0.0f, 1.0f), 0.5f);
    processor.SetAlignTarget(qel::Vector4(1.0f, 2.0f, 3.0f, 1.0f), matrix);
    EXPECT_EQ(processor.alignmentMode, 3);
    EXPECT_FLOAT_EQ(processor.alignmentTargetTime, 3000.0f) << "frame time 100 x 30 keys";
    EXPECT_FLOAT_EQ(processor.alignmentTargetTranslation.x, 1.0f);
    EXPECT_FLOAT_EQ(processor.alignmentTargetTranslation.z, 3.0f);
    qel::Quat expected;
    qel::QuatFromAxisAngle(expected, qel::Vector3(0.0f, 0.0f, 1.0f), 0.5f);
    // A quaternion and its negative are the same rotation, and the conversion from a matrix may
    // yield either sign. Comparing the absolute dot product with 1 accepts both.
    const float dot = expected.x * processor.alignmentTargetRotation.x + expected.y * processor.alignmentTargetRotation.y +
                      expected.z * processor.alignmentTargetRotation.z + expected.w * processor.alignmentTargetRotation.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << "the same rotation";
}

TEST_F(Transitions, OwnerAdvanceMovesUnheldTracksAndUpdateInterpolatesTheRate) {
    Start(0, 0, 0);
    processor.AddTrack(0, 2);
    processor.GetTrack(1)->SetAnimation(b.Data(), 1, 0.0f, &g_object, AnimEventList{});
    processor.GetTrack(1)->flags |= kAnimTrackHold;
    // The weight starts at 1 and falls by 0.25 per unit of advance, so it is 0.75 after one step
    // and reaches 0.5 after two.
    processor.SetLayerWeightTarget(0.5f, 0.25f);
    processor.Advance(1.0f);
    // An advance of 1.0 moves a track by 100 time units, here one frame.
    EXPECT_FLOAT_EQ(processor.GetTrack(0)->time, 100.0f);
    EXPECT_FLOAT_EQ(processor.GetTrack(1)->time, 0.0f) << "held";
    EXPECT_FLOAT_EQ(processor.layerWeight, 0.75f);
    processor.Advance(1.0f);
    EXPECT_FLOAT_EQ(processor.layerWeight, 0.5f) << "arrived";
    // The rate is cleared on arrival, so later advances leave the weight at its target.
    EXPECT_EQ(processor.layerWeightRate, 0.0f);

    processor.rateInterpolation = true;
    processor.rateInterpolationStart = 1.0f;
    processor.rateInterpolationEnd = 2.0f;
    // 750 of 3000 is 0.25, and 1 + 0.25 x (2 - 1) = 1.25. The rate follows the position of the
    // track in its animation, not the time since the interpolation was set up.
    processor.GetTrack(0)->time = 750.0f;   // a quarter of the way
    processor.Update();
    EXPECT_FLOAT_EQ(processor.GetTrack(0)->rate, 1.25f);
}
