// Blend weights of a processor's tracks, the pose they sample into and its
// mirror.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_snapshot.h"
#include "anim/anim_track.h"
#include "anim/animation_data.h"
#include "anim/pose_evaluator.h"
#include "datagen/animation_writer.h"
#include "render/backend/model.h"

using datagen::AnimBoneSpec;
using datagen::AnimChannelSpec;
using datagen::AnimationSpec;

namespace {

// Builds animation data and keeps a copy in Vector4 storage, so that it can be read in place with
// 16-byte alignment. The tests declare it ahead of the processor that plays it, so it is destroyed
// after it.
struct Anim {
    explicit Anim(const AnimationSpec& spec) : bytes(datagen::BuildAnimationData(spec)) {
        // Rounds up to whole 16-byte elements: 33 bytes take (33 + 15) / 16 = 3 of them. Rounding
        // down would let the copy run past the end.
        storage.resize((bytes.size() + 15) / 16);
        std::memcpy(storage.data(), bytes.data(), bytes.size());
    }
    // Points into this object's storage, so it is valid only as long as the object lives.
    const AnimationData* Data() const { return reinterpret_cast<const AnimationData*>(storage.data()); }
    datagen::Bytes bytes;
    std::vector<qel::Vector4> storage;
};

// Two bones, bone 1 rotated about x by `rx` at every key.
AnimationSpec TwoBones(uint16_t keys, float rx) {
    AnimationSpec spec;
    spec.keyCount = keys;
    spec.bones.resize(2);
    // Channel 0 is the rotation about x. A constant channel gives the same value at whatever time
    // it is sampled, so the expected poses do not depend on the track time.
    spec.bones[1].channels[0] = AnimChannelSpec{kAnimChannelConstant, {rx}, {}};
    return spec;
}

void Play(AnimProcessor& processor, int32_t track, const AnimationData* data) {
    AnimTrack* t = processor.GetTrack(track);
    t->SetAnimation(data, 0, 0.0f, nullptr, AnimEventList{});
    // Set after the animation to limit the track to the two bones that TwoBones describes.
    t->boneCount = 2;
}

// Starts with rotations of 9, a value that none of the animations here produce, so a bone that was
// never written stands out.
struct PoseBuffer {
    PoseBuffer() {
        for (AnimLocalPose& p : pose) p.rotation = qel::Vector3(9.0f, 9.0f, 9.0f);
    }
    AnimLocalPose pose[kPoseBufferBones];
};

}  // namespace

TEST(AnimBlendWeights, TypesGiveTheirWeights) {
    // Expected weights run from track 0 upward, and tracks beyond the list are expected to be 0.
    struct Case {
        uint8_t type;
        float p, q;
        std::vector<float> expected;
    };
    // Type 9 gives a negative p to track 1, a positive one to track 2, and q likewise to tracks 3
    // and 4. The rest goes to track 0, so -0.2 and -0.3 leave it 0.5. Type 11 gives q to track 3
    // and shares 1 - q among tracks 0 to 2 by p.
    const Case cases[] = {
        {0, 0.3f, 0.3f, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {2, 0.25f, 0.0f, {0.75f, 0.25f, 0, 0, 0, 0, 0, 0, 0}},
        {4, 0.5f, 0.5f, {0.25f, 0.25f, 0.25f, 0.25f, 0, 0, 0, 0, 0}},
        {6, -0.25f, 0.0f, {0.25f, 0.75f, 0, 0, 0, 0, 0, 0, 0}},
        {7, -0.25f, 0.0f, {0.75f, 0.25f, 0, 0, 0, 0, 0, 0, 0}},
        // Past 1 the sum is scaled back: p and q become 4/7 and 3/7.
        {9, 0.8f, 0.6f, {0, 0, 0.8f / 1.4f, 0, 0.6f / 1.4f, 0, 0, 0, 0}},
        {9, -0.2f, -0.3f, {0.5f, 0.2f, 0, 0.3f, 0, 0, 0, 0, 0}},
        // e = 1.5 lies in the upper row of cells, p = 0.5 in the right column.
        {10, 0.5f, 0.75f, {0, 0, 0, 0, 0.25f, 0.25f, 0, 0.25f, 0.25f}},
        // Outside the grid the nearest corner takes everything.
        {10, 3.0f, 5.0f, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {10, -7.0f, -1.0f, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {5, -0.5f, 0.5f, {0.25f, 0.25f, 0, 0.25f, 0.25f, 0, 0, 0, 0}},
        {11, 0.75f, 0.5f, {0, 0.25f, 0.25f, 0.5f, 0, 0, 0, 0, 0}},
        {11, 1.5f, 0.25f, {0, 0, 0.75f, 0.25f, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        float w[12];
        // Filled with -1 so that a weight left unwritten fails. The function has to set the unused
        // tracks to 0 itself.
        std::fill(std::begin(w), std::end(w), -1.0f);
        AnimBlendWeights(c.type, c.p, c.q, 0.5f, w, 12);
        for (size_t i = 0; i < 12; ++i) {
            const float want = i < c.expected.size() ? c.expected[i] : 0.0f;
            EXPECT_NEAR(w[i], want, 1e-5f) << "type " << int{c.type} << " weight " << i;
        }
    }
}

// The array has room for four but the count says two. The -7 values behind it are guards that
// change if a type with more tracks writes its full set.
TEST(AnimBlendWeights, WritesOnlyBelowTheTrackCount) {
    for (uint8_t type : {3, 4, 5, 9, 10, 11}) {
        float w[4] = {-1.0f, -1.0f, -7.0f, -7.0f};
        AnimBlendWeights(type, 0.5f, 0.75f, 0.5f, w, 2);
        EXPECT_EQ(w[2], -7.0f) << "type " << int{type};
        EXPECT_EQ(w[3], -7.0f) << "type " << int{type};
    }
    // Type 10 on two tracks: the cell's weights are in tracks 4-8, so both are 0.
    float w[2] = {-1.0f, -1.0f};
    AnimBlendWeights(10, 0.5f, 0.75f, 0.5f, w, 2);
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[1], 0.0f);
}

TEST(AnimBlend, SynchronisedTypesRunTheTracksInPhase) {
    const Anim a(TwoBones(30, 1.0f));
    const Anim b(TwoBones(60, 2.0f));
    AnimProcessor processor;
    processor.SetTrackCount(2);
    Play(processor, 0, a.Data());
    Play(processor, 1, b.Data());
    processor.blendType = 2;
    processor.blendParams[0] = 0.5f;
    // The common length is the key count weighted by the blend: 0.5 * 30 + 0.5 * 60 = 45. Each
    // rate is the track's own key count over that, so the shorter track slows down and the longer
    // one speeds up.
    EXPECT_TRUE(processor.ComputeWeights(false, false));
    // Weighted key count 45: both end together.
    EXPECT_NEAR(processor.GetTrack(0)->rate, 30.0f / 45.0f, 1e-6f);
    EXPECT_NEAR(processor.GetTrack(1)->rate, 60.0f / 45.0f, 1e-6f);
    // Type 8 has the same weights and leaves the rates alone.
    processor.GetTrack(0)->rate = 1.0f;
    processor.blendType = 8;
    processor.ComputeWeights(false, false);
    // The rate was put to 1 by hand beforehand. Type 2 would bring it back to 30 / 45, so a type
    // that synchronises would show here.
    EXPECT_EQ(processor.GetTrack(0)->rate, 1.0f);
}

TEST(AnimBlend, EvaluatePoseMixesTheTracksByWeight) {
    const Anim a(TwoBones(4, 1.0f));
    const Anim b(TwoBones(4, 2.0f));
    AnimProcessor processor;
    processor.SetTrackCount(2);
    Play(processor, 0, a.Data());
    Play(processor, 1, b.Data());
    processor.blendType = 2;
    // With type 2 the parameter is the weight of track 1 and track 0 gets the rest, so the
    // rotation comes to 0.75 + 0.5 = 1.25.
    processor.blendParams[0] = 0.25f;
    PoseBuffer buffer;
    processor.EvaluatePose(buffer.pose, false, false);
    EXPECT_NEAR(buffer.pose[1].rotation.x, 0.75f * 1.0f + 0.25f * 2.0f, 1e-5f);
    // Evaluating also records the blend type and parameters it used as the previous ones.
    EXPECT_EQ(processor.previousBlendType, 2);
    EXPECT_EQ(processor.previousBlendParams[0], 0.25f);
    for (int32_t t = 0; t < 2; ++t) EXPECT_TRUE(processor.GetTrack(t)->flags & kAnimTrackEvaluated);

    // The processor's own evaluated flag is checked after Evaluate, whereas the flags above belong
    // to the single tracks and come from EvaluatePose.
    processor.Evaluate(buffer.pose);
    EXPECT_TRUE(processor.flags & kAnimProcessorPoseEvaluated);
}

TEST(AnimBlend, AllZeroWeightsSampleTheLastTrackWithWeightZero) {
    const Anim a(TwoBones(4, 1.0f));
    const Anim b(TwoBones(4, 2.0f));
    AnimProcessor processor;
    processor.SetTrackCount(2);
    Play(processor, 0, a.Data());
    Play(processor, 1, b.Data());
    processor.blendType = kAnimBlendTypeCallback;
    // The callback writes the weights straight into the processor. It captures nothing, so the
    // call counter reaches it as an address through blendCallbackData.
    processor.blendCallback = [](const AnimBlendCallbackRecord& record, uintptr_t data) {
        record.processor->weights[0] = 0.0f;
        record.processor->weights[1] = 0.0f;
        *reinterpret_cast<int*>(data) += 1;
        return true;
    };
    int calls = 0;
    processor.blendCallbackData = reinterpret_cast<uintptr_t>(&calls);
    PoseBuffer buffer;
    processor.EvaluatePose(buffer.pose, false, false);
    EXPECT_EQ(calls, 1);
    // Replaced with nothing of the sample: the bind rotation.
    EXPECT_FLOAT_EQ(buffer.pose[1].rotation.x, 0.0f);
    // The buffer held 9 before, so 0 shows that the bone was written even though no track had any
    // weight.
    EXPECT_FLOAT_EQ(buffer.pose[1].rotation.y, 0.0f);
}

TEST(AnimBlend, LayerBlendsOverThePoseOfTheProcessorBelow) {
    const Anim a(TwoBones(4, 1.0f));
    const Anim b(TwoBones(4, 3.0f));
    // Two separate processors share one pose buffer. The base must be evaluated first, because the
    // layer blends over whatever the buffer holds: 1 + 0.5 * (3 - 1) = 2.
    AnimProcessor base;
    Play(base, 0, a.Data());
    AnimProcessor layer;
    Play(layer, 0, b.Data());
    layer.blendMode = 1;
    layer.layerWeight = 0.5f;
    PoseBuffer buffer;
    base.Evaluate(buffer.pose);
    layer.Evaluate(buffer.pose);
    EXPECT_NEAR(buffer.pose[1].rotation.x, 2.0f, 1e-5f);
    // A layer at weight 0 leaves the pose alone.
    layer.layerWeight = 0.0f;
    // Clears the flag left by the first pass. Otherwise the last check could not tell whether the
    // call at weight 0 had set it.
    layer.flags = 0;
    layer.Evaluate(buffer.pose);
    EXPECT_NEAR(buffer.pose[1].rotation.x, 2.0f, 1e-5f);
    EXPECT_FALSE(layer.flags & kAnimProcessorPoseEvaluated);
}

TEST(AnimBlend, MirrorTwiceGivesThePoseBackAndPairsStayInsideTheSpan) {
    ModelSegment segments[6];
    // Bones 1 and 2 swap; the second pair reaches past the span of 4 bones.
    const ModelMirrorEntry table[] = {{1, 2, 1}, {0, 3, 5}, {0, 0, 0}};
    Model model;
    model.segmentCount = 6;
    model.segments = segments;
    // The model is given a bare pointer with no entry count, so the all-zero entry closes the
    // table.
    model.mirrorTable = table;
    AnimProcessor processor;
    processor.model = &model;
    // The bone count of track 0 is the span. The pair from 0 to 3 names five bones, but from bone
    // 3 just one fits into 4.
    processor.GetTrack(0)->boneCount = 4;
    PoseBuffer buffer;
    for (int32_t b = 0; b < 6; ++b) {
        // The whole part names the bone and the fraction the component, so an expected value shows
        // where it came from: 2.1 is x of bone 2.
        buffer.pose[b].rotation = qel::Vector3(b + 0.1f, b + 0.2f, b + 0.3f, 0.0f);
        buffer.pose[b].translation = qel::Vector3(b + 1.0f, 2.0f, 3.0f, 0.0f);
    }
    // A copy by value, taken before the mirroring changes the buffer in place.
    PoseBuffer before = buffer;
    processor.MirrorPose(buffer.pose);
    EXPECT_FLOAT_EQ(buffer.pose[1].rotation.x, 2.1f);
    // Mirroring swaps the paired bones, keeps the x rotation and flips the sign of the y rotation
    // and the x translation. Swaps and sign flips undo themselves, which is why a second pass
    // restores the pose.
    EXPECT_FLOAT_EQ(buffer.pose[1].rotation.y, -2.2f);
    EXPECT_FLOAT_EQ(buffer.pose[1].translation.x, -3.0f);
    EXPECT_FLOAT_EQ(buffer.pose[0].rotation.y, -3.2f) << "bone 3 came over, only one bone of the pair fits";
    EXPECT_FLOAT_EQ(buffer.pose[4].rotation.y, 4.2f) << "past the span: untouched";
    processor.MirrorPose(buffer.pose);
    for (int32_t b = 0; b < 6; ++b) {
        EXPECT_FLOAT_EQ(buffer.pose[b].rotation.y, before.pose[b].rotation.y) << b;
        EXPECT_FLOAT_EQ(buffer.pose[b].translation.x, before.pose[b].translation.x) << b;
    }
}

TEST(AnimBlend, MirroredProcessorEvaluatesInMirroredSpace) {
    AnimationSpec spec = TwoBones(4, 1.0f);
    // Channel 1 is the rotation about y. It is needed because the x rotation keeps its sign under
    // mirroring and would show nothing.
    spec.bones[1].channels[1] = AnimChannelSpec{kAnimChannelConstant, {0.5f}, {}};
    const Anim a(spec);
    AnimProcessor processor;
    Play(processor, 0, a.Data());
    processor.flags |= kAnimProcessorMirrored;
    PoseBuffer buffer;
    processor.Evaluate(buffer.pose);
    EXPECT_FLOAT_EQ(buffer.pose[1].rotation.x, 1.0f);
    EXPECT_FLOAT_EQ(buffer.pose[1].rotation.y, -0.5f);
    // Blending over: the pose below is taken into unmirrored space first, so
    // its mirrored y comes out unchanged.
    processor.blendMode = 1;
    processor.layerWeight = 0.5f;
    for (AnimLocalPose& p : buffer.pose) p.rotation = qel::Vector3(0.0f, -0.5f, 0.0f, 0.0f);
    processor.Evaluate(buffer.pose);
    // The pose below has y = -0.5, which becomes 0.5 unmirrored. Blended half and half with the
    // sampled 0.5 it stays 0.5, and mirroring the result gives -0.5 again.
    EXPECT_NEAR(buffer.pose[1].rotation.y, -0.5f, 1e-5f);
    // The x rotation is untouched by mirroring, so this is the plain blend of 0 and 1 at half
    // weight.
    EXPECT_NEAR(buffer.pose[1].rotation.x, 0.5f, 1e-5f);
}

// A track's state chain takes one block per four entries (its entry count a
// byte, 0 still one block) and, when the pool cannot give them all, none.
TEST(AnimSnapshotPool, ATrackStateChainIsWholeOrNone) {
    const int32_t free = FixedPoolFreeCount();
    ASSERT_GT(free, 4);
    // Leaves exactly two blocks in the pool, one too few for the chain of nine entries below.
    AnimSnapshotBlock* rest = FixedPoolAllocChain(free - 2);
    ASSERT_NE(rest, nullptr);
    AnimProcessor processor;
    AnimTrack* track = processor.GetTrack(0);
    track->boneCount = 9;
    EXPECT_EQ(track->AllocSnapshotChain(), nullptr) << "9 entries need 3 blocks";
    EXPECT_EQ(FixedPoolFreeCount(), 2) << "no partial chain is left behind";
    // A failed allocation must not leave the processor with a chain either.
    EXPECT_EQ(processor.transition.chain, nullptr);
    track->boneCount = 0;
    AnimSnapshotBlock* one = track->AllocSnapshotChain();
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->next, nullptr);
    EXPECT_EQ(FixedPoolFreeCount(), 1);
    // Detaches the chain before it is freed by hand, so the processor does not keep pointing at
    // blocks that are back in the pool.
    processor.transition.chain = nullptr;
    FixedPoolFreeChain(one);
    FixedPoolFreeChain(rest);
    track->boneCount = 9;
    AnimSnapshotBlock* three = track->AllocSnapshotChain();
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(FixedPoolFreeCount(), free - 3);
    processor.transition.chain = nullptr;
    FixedPoolFreeChain(three);
    // The pool is shared by the tests, so each one here that counts blocks ends at the count it
    // started from.
    EXPECT_EQ(FixedPoolFreeCount(), free);
}

TEST(AnimSnapshotPool, AFullPoolGivesNothingAndChainsGoBackWhole) {
    const int32_t free = FixedPoolFreeCount();
    ASSERT_GT(free, 3);
    AnimSnapshotBlock* big = FixedPoolAllocChain(free - 2);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(FixedPoolFreeCount(), 2);
    EXPECT_EQ(FixedPoolAllocChain(3), nullptr) << "three do not fit: none is taken";
    EXPECT_EQ(FixedPoolFreeCount(), 2);
    AnimSnapshotBlock* small = FixedPoolAllocChain(2);
    ASSERT_NE(small, nullptr);
    // Two blocks of four bones hold indices 0 to 7, and 8 is past the end. Index 5 falls into the
    // second block at 5 - 4 = 1.
    EXPECT_NE(AnimSnapshotBoneAt(small, 7), nullptr);
    EXPECT_EQ(AnimSnapshotBoneAt(small, 8), nullptr);
    EXPECT_EQ(AnimSnapshotBoneAt(small, 5), &small->next->bones[1]);
    EXPECT_EQ(FixedPoolFreeCount(), 0);

    // A processor gives its chain back when its track 0 is reset.
    AnimProcessor processor;
    // Sets up a running fade by hand. It ends at 500 and lasts 200, so it began at 300, and a
    // track time of 350 is a quarter of the way in.
    processor.transition.chain = small;
    processor.transition.endTime = 500.0f;
    processor.transition.duration = 200.0f;
    AnimTrack* track = processor.GetTrack(0);
    track->flags |= kAnimTrackHoldsSnapshot;
    track->time = 350.0f;
    // Resetting returns the chain to the pool, clears the end time and moves the track time to
    // that end, here from 350 to 500.
    processor.ResetCurrentTrackCache();
    EXPECT_EQ(FixedPoolFreeCount(), 2);
    EXPECT_EQ(processor.transition.chain, nullptr);
    EXPECT_EQ(processor.transition.endTime, 0.0f);
    EXPECT_EQ(track->time, 500.0f) << "the running fade jumped to its end";
    EXPECT_TRUE(track->flags & kAnimTrackHoldsSnapshot);

    FixedPoolFreeChain(small);   // already back: refused
    EXPECT_EQ(FixedPoolFreeCount(), 2);
    FixedPoolFreeChain(big);
    EXPECT_EQ(FixedPoolFreeCount(), free);
}

TEST(AnimBlend, EvaluateBlendsFromTheSnapshotAlongTheFade) {
    const Anim a(TwoBones(4, 1.0f));
    AnimProcessor processor;
    Play(processor, 0, a.Data());
    // Comes before the fade is set up, because resetting drops the chain and zeroes the end time.
    processor.ResetCurrentTrackCache();
    processor.transition.chain = FixedPoolAllocChain(1);
    ASSERT_NE(processor.transition.chain, nullptr);
    // The pose to fade from. It differs from the animation in both rotation x and translation x,
    // so each is seen to blend.
    PoseBuffer old;
    for (AnimLocalPose& p : old.pose) {
        p.rotation = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
        p.translation = qel::Vector3(4.0f, 0.0f, 0.0f, 0.0f);
    }
    // Needs the chain from above to write into. Its single block has room for four bones, and the
    // track uses two.
    processor.SaveSnapshot(old.pose, 0);
    processor.transition.duration = 100.0f;
    processor.transition.endTime = 100.0f;
    processor.GetTrack(0)->time = 50.0f;   // halfway, straight curve
    PoseBuffer buffer;
    processor.Evaluate(buffer.pose);
    // The fade runs from 0 to 100, so time 50 is half. Rotation goes from 0 to 1 and gives 0.5,
    // and translation goes from 4 to the animation's 0 and gives 2.
    EXPECT_NEAR(buffer.pose[1].rotation.x, 0.5f, 1e-5f);
    EXPECT_NEAR(buffer.pose[1].translation.x, 2.0f, 1e-5f);
    EXPECT_TRUE(processor.flags & kAnimProcessorPoseEvaluated);

    // Blending over at full weight goes through a copy and merges all of it.
    processor.blendMode = 1;
    PoseBuffer below;
    for (AnimLocalPose& p : below.pose) p.rotation = qel::Vector3(3.0f, 0.0f, 0.0f, 0.0f);
    processor.Evaluate(below.pose);
    // The same values as without a pose below: at full weight nothing of its rotation of 3
    // remains.
    EXPECT_NEAR(below.pose[1].rotation.x, 0.5f, 1e-5f);
    EXPECT_NEAR(below.pose[1].translation.x, 2.0f, 1e-5f);
    // Gives the block back, since the other tests draw on the same pool.
    processor.FreeTransitionChain();
}
