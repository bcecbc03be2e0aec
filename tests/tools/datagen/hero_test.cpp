// The demo hero's skeleton and animations as datagen writes them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "anim/animation_data.h"
#include "datagen/hero_writer.h"

namespace {

using namespace datagen;

const AnimationSpec& Find(const std::vector<AnimationSpec>& list, int16_t entry) {
    for (const AnimationSpec& a : list)
        if (a.id == kHeroAnimationIdBase + entry) return a;
    static const AnimationSpec none;
    ADD_FAILURE() << "no animation for entry " << entry;
    return none;
}

// Every animation is sound stored data over the whole skeleton.
TEST(HeroAnimations, CheckAndCoverTheSkeleton) {
    const std::vector<ObjectModelSegment> skeleton = HeroSkeleton();
    ASSERT_EQ(skeleton.size(), static_cast<size_t>(kHeroBoneCount));
    for (size_t b = 1; b < skeleton.size(); ++b) EXPECT_LT(skeleton[b].parent, static_cast<int16_t>(b)) << b;
    for (const AnimationSpec& spec : HeroAnimations()) {
        const Bytes bytes = BuildAnimationData(spec);
        std::string why;
        EXPECT_TRUE(AnimationData_Check(bytes.data(), bytes.size(), &why)) << spec.id << ": " << why;
        EXPECT_EQ(reinterpret_cast<const AnimationData*>(bytes.data())->boneCount, kHeroBoneCount) << spec.id;
    }
    const std::vector<int16_t> ids = HeroAnimationIds();
    ASSERT_EQ(ids.size(), static_cast<size_t>(kHeroAnimCount));
    EXPECT_EQ(ids[kHeroAnimIdleVariation], ids[kHeroAnimIdle]) << "the variation breathes as the idle does";
}

// The speed the movement code derives from a cycle (its root translation
// over the whole animation, a frame being 100 time units) is the speed its
// state expects, within 1 %; the starts and stops end and begin at the walk's.
TEST(HeroAnimations, CyclesRootTranslationGivesTheirSpeeds) {
    const std::vector<AnimationSpec> list = HeroAnimations();
    const struct {
        int16_t entry;
        float speed;
    } cycles[] = {{kHeroAnimWalk, kHeroWalkSpeed}, {kHeroAnimRun, kHeroRunSpeed}};
    for (const auto& c : cycles) {
        const Bytes bytes = BuildAnimationData(Find(list, c.entry));
        const auto* a = reinterpret_cast<const AnimationData*>(bytes.data());
        const float span = static_cast<float>(a->frameTime) * static_cast<float>(a->keyCount);
        const float speed = -SampleRootTranslation(a, span).y * 100.0f / span;
        EXPECT_NEAR(speed, c.speed, 0.01f * c.speed) << "entry " << c.entry;
        EXPECT_NEAR(-a->rootTranslation[1] * 100.0f / span, c.speed, 0.01f * c.speed) << "entry " << c.entry;
        EXPECT_TRUE(AnimationData::IsRootAnimated(a));
    }
    // The start's last frame and the stop's first move at the walk's speed.
    const AnimationSpec& start = Find(list, kHeroAnimWalkStart);
    const std::vector<float>& s = start.bones[kHeroRoot].channels[7]->values;
    EXPECT_NEAR(s[s.size() - 2] - s[s.size() - 1], kHeroWalkSpeed, 0.5f);
    const AnimationSpec& stop = Find(list, kHeroAnimWalkStop);
    const std::vector<float>& t = stop.bones[kHeroRoot].channels[7]->values;
    EXPECT_NEAR(-t[0], kHeroWalkSpeed, 0.5f);
    EXPECT_NEAR(t[t.size() - 2], t[t.size() - 1], 0.5f) << "standing at its end";
    // The idle and the turns stay where they stand; so does the running
    // take-off, whose flight the jump's launch velocity carries.
    for (int16_t still : {kHeroAnimIdle, kHeroAnimTurnLeft, kHeroAnimTurnRight, kHeroAnimTurnBack,
                          kHeroAnimRunJumpTakeOff})
        EXPECT_EQ(Find(list, still).rootTranslation[1], 0.0f) << still;
}

// The traversal moves carry the hero by their root translation at the rate
// their states expect, along the axis they move on (x along a ledge, z on a
// ladder, y forward or back), within 1 %; the climb up rises from the hang
// to the top, the drop to the hang comes down as far, and the holds stay put.
TEST(HeroAnimations, TraversalMovesRootTranslationGivesTheirRates) {
    const std::vector<AnimationSpec> list = HeroAnimations();
    const struct {
        int16_t entry;
        int axis;
        float perFrame;
    } moves[] = {
        {kHeroAnimShimmyLeft, 0, kHeroShimmySpeed}, {kHeroAnimShimmyRight, 0, -kHeroShimmySpeed},
        {kHeroAnimLadderUp, 2, kHeroLadderSpeed},   {kHeroAnimLadderDown, 2, -kHeroLadderSpeed},
        {kHeroAnimBeamWalk, 1, -kHeroBeamSpeed},    {kHeroAnimPush, 1, -kHeroPushSpeed},
        {kHeroAnimPull, 1, kHeroPushSpeed},         {kHeroAnimSwim, 1, -kHeroSwimSpeed},
    };
    for (const auto& m : moves) {
        const Bytes bytes = BuildAnimationData(Find(list, m.entry));
        const auto* a = reinterpret_cast<const AnimationData*>(bytes.data());
        const float frames = static_cast<float>(a->keyCount);
        EXPECT_NEAR(a->rootTranslation[m.axis] / frames, m.perFrame, 0.01f * std::fabs(m.perFrame)) << m.entry;
        const float span = static_cast<float>(a->frameTime) * frames;
        const qel::Vector3 sampled = SampleRootTranslation(a, span);
        const float along[3] = {sampled.x, sampled.y, sampled.z};
        EXPECT_NEAR(along[m.axis] / frames, m.perFrame, 0.01f * std::fabs(m.perFrame)) << m.entry;
        EXPECT_TRUE(AnimationData::IsRootAnimated(a)) << m.entry;
    }
    EXPECT_NEAR(Find(list, kHeroAnimClimbUp).rootTranslation[2], kHeroHangDrop, 1e-3f);
    EXPECT_NEAR(Find(list, kHeroAnimDropToHang).rootTranslation[2], -kHeroHangDrop, 1e-3f);
    EXPECT_NEAR(Find(list, kHeroAnimWaterStepOut).rootTranslation[2], kHeroStepOutRise, 1e-3f);
    for (int16_t still : {kHeroAnimJumpToHang, kHeroAnimHang, kHeroAnimBeamBalance, kHeroAnimPushGrab,
                          kHeroAnimPushRelease, kHeroAnimTread})
        for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(Find(list, still).rootTranslation[axis], 0.0f) << still;
    // Every looping move has its request.
    for (int16_t loop : kHeroLoops) EXPECT_GE(HeroLoopRequest(loop), kHeroFirstLoopRequest) << loop;
    EXPECT_EQ(HeroLoopRequests().size(), std::size(kHeroLoops));
}

// Each foot locks on the key its thigh swings furthest forward (the contact
// key) and lets go when the other foot lands.
TEST(HeroAnimations, FootEventsFallOnTheContactKeys) {
    const std::vector<AnimationSpec> list = HeroAnimations();
    for (int16_t entry : {kHeroAnimWalk, kHeroAnimRun}) {
        const AnimationSpec& a = Find(list, entry);
        auto contact = [&](int16_t thigh) {
            const std::vector<float>& v = a.bones[static_cast<size_t>(thigh)].channels[0]->values;
            size_t best = 0;
            for (size_t k = 1; k < v.size(); ++k)
                if (v[k] < v[best] - 1e-6f) best = k;   // forward is a negative pitch
            return static_cast<int16_t>(best);
        };
        const std::vector<HeroFootEvent> events = HeroFootEvents(entry);
        ASSERT_EQ(events.size(), 4u);
        for (const HeroFootEvent& e : events) {
            if (e.command == kHeroLockLeftFoot || e.command == kHeroReleaseRightFoot)
                EXPECT_EQ(e.frame, contact(kHeroThighLeft)) << "entry " << entry;
            if (e.command == kHeroLockRightFoot || e.command == kHeroReleaseLeftFoot)
                EXPECT_EQ(e.frame, contact(kHeroThighRight)) << "entry " << entry;
        }
    }
    EXPECT_TRUE(HeroFootEvents(kHeroAnimIdle).empty());
}

}  // namespace

namespace {

// A cycle whose root motion is not finite, in its header or in its root's
// keys, is refused by the check every animation section passes through.
TEST(HeroAnimations, ANonFiniteRootTranslationIsRefused) {
    AnimationSpec walk = HeroAnimations()[1];
    ASSERT_EQ(walk.id, kHeroAnimationIdBase + kHeroAnimWalk);
    std::string why;
    AnimationSpec header = walk;
    header.rootTranslation[1] = std::nanf("");
    Bytes bytes = BuildAnimationData(header);
    EXPECT_FALSE(AnimationData_Check(bytes.data(), bytes.size(), &why));
    EXPECT_NE(why.find("not finite"), std::string::npos) << why;
    AnimationSpec keys = walk;
    keys.bones[kHeroRoot].channels[7]->values[3] = INFINITY;
    bytes = BuildAnimationData(keys);
    why.clear();
    EXPECT_FALSE(AnimationData_Check(bytes.data(), bytes.size(), &why)) << "a root key past every bound";
}

}  // namespace

namespace {

// The figure stands on the floor and is as tall as the hero; its front
// faces (toward -y) and the rest are drawn in the two colours.
TEST(HeroModel, TheFigureIsTheHerosHeightInTwoColours) {
    const MeshSpec model = HeroModelSpec();
    EXPECT_NEAR(model.boxMin[2], 0.0f, 1e-3f) << "its feet on the floor";
    EXPECT_NEAR(model.boxMax[2], kHeroHeight, 1e-3f);
    ASSERT_EQ(model.groups.size(), 2u);
    ASSERT_EQ(model.textureIds.size(), 2u);
    EXPECT_EQ(model.textureIds[model.groups[0].textures[0]], kHeroFrontTextureId);
    EXPECT_EQ(model.textureIds[model.groups[1].textures[0]], kHeroBackTextureId);
    EXPECT_NE(kHeroFrontColour, kHeroBackColour);
    // Every front triangle lies in a face toward -y: its three corners
    // share the box's smallest y.
    const float* v = reinterpret_cast<const float*>(model.rows[0].vertices.data());
    const uint32_t n = kHeroVertexFloats;
    for (uint32_t t = 0; t < model.groups[0].triangleCount; ++t) {
        const uint16_t* tri = &model.indices[3 * t];
        EXPECT_EQ(v[n * tri[0] + 1], v[n * tri[1] + 1]);
        EXPECT_EQ(v[n * tri[0] + 1], v[n * tri[2] + 1]);
        EXPECT_LT(v[n * tri[0] + 1], 0.0f) << "in front of the bones";
    }
    // Skinned: every vertex rides on a bone of the skeleton that the palette
    // and the bone table name, and the render bones' pivots are the rest
    // offsets.
    EXPECT_EQ(model.flags & qel::kMeshSkinned, qel::kMeshSkinned);
    EXPECT_EQ(model.kind, 1);
    EXPECT_EQ(model.bones.size(), static_cast<size_t>(kHeroBoneCount));
    EXPECT_EQ(model.rows[0].palette.size(), static_cast<size_t>(kHeroBoneCount));
    for (uint32_t i = 0; i < model.rows[0].vertexCount; ++i) {
        const float bone = v[n * i + 3];
        EXPECT_TRUE(bone >= 1.0f && bone < kHeroBoneCount && bone == std::floor(bone)) << i;
    }
    const std::vector<ObjectModelSegment> skeleton = HeroSkeleton();
    const std::vector<ObjectModelSpec::RenderBone> bones = HeroRenderBones();
    ASSERT_EQ(bones.size(), skeleton.size());
    for (size_t b = 0; b < bones.size(); ++b) {
        EXPECT_EQ(bones[b].record.parent, skeleton[b].parent) << b;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(bones[b].record.pivot[k], skeleton[b].offset[k]) << b;
    }
    EXPECT_EQ(model.groups[1].firstIndex, 3 * model.groups[0].triangleCount);
    EXPECT_EQ(model.indices.size(), 3u * (model.groups[0].triangleCount + model.groups[1].triangleCount));
}

}  // namespace
