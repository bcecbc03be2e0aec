// Local poses into world bone matrices: the identity shortcut, root-motion
// extraction, bone controllers and the evaluation of a whole instance.
#include "anim/pose_evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/bone_controllers.h"
#include "anim/anim_track.h"
#include "built_animation.h"
#include "instance/record/instance.h"
#include "instance/model/instance_pose.h"
#include "physics/body.h"
#include "physics/multibody_system.h"
#include "physics/ragdoll_physics.h"
#include "render/backend/model.h"

using qel::Matrix4;
using qel::Vector3;
using qel::Quat;

namespace {

// Gives a matrix with both rotation and translation, so a wrong or partial copy shows. The seed
// changes only the x angle and the x position: seed 2 gives 0.6 and 20.
Matrix4 Sample(float seed) {
    Matrix4 m;
    qel::Matrix4BuildRotationXYZ(m, Vector3(0.3f * seed, -0.2f, 0.7f));
    qel::Matrix4SetTranslation(m, Vector3(10.0f * seed, -4.0f, 2.5f));
    return m;
}

// With the default tolerance of 0 the elements must be equal; pass a tolerance where the two
// matrices are calculated by different routes.
void ExpectSame(const Matrix4& a, const Matrix4& b, float tolerance = 0.0f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << r << "," << c;
}

// The angle is in radians about z; scale keeps its default.
AnimLocalPose Turned(float angle, Vector3 translation) {
    AnimLocalPose p;
    p.rotation = Vector3(0.0f, 0.0f, angle);
    p.translation = translation;
    return p;
}

// A chain of three bones (the third names a parent after itself: damaged data).
struct Skeleton {
    ModelSegment segments[3];
    Model model;
    // The model points into this object's own segments array, so a copied Skeleton would still
    // refer to the array of the one it was copied from. Keep it in place.
    Skeleton() {
        segments[0].parent = -1;
        segments[1].parent = 0;
        segments[1].localTranslation = Vector3(0.0f, 10.0f, 0.0f);
        // Bone 2 names itself as parent. A usable parent has a lower index, because its matrix
        // must be built before the child's; the build hangs this bone on the root slot instead.
        segments[2].parent = 2;
        segments[2].localTranslation = Vector3(0.0f, 5.0f, 0.0f);
        model.segmentCount = 3;
        model.segments = segments;
    }
};

}  // namespace

TEST(BoneWorldMatrix, IdentityPoseCopiesTheParentExactlyAndNoExtractionLeavesItAlone) {
    Matrix4 parent = Sample(1.0f);
    const Matrix4 before = parent;
    Matrix4 world;
    AnimLocalPose nearIdentity;
    // 1/32768 is 2^-15, half the limit, so the pose counts as identity and the parent is copied
    // bit for bit instead of being multiplied by a tiny rotation.
    nearIdentity.rotation = Vector3(1.0f / 32768.0f, 0.0f, 0.0f);   // inside 2^-14
    BoneWorldMatrix(world, parent, false, false, nearIdentity);
    ExpectSame(world, before);
    // A pose well outside the limit takes the full calculation, and with both extraction arguments
    // false the parent must still come out unchanged.
    BoneWorldMatrix(world, parent, false, false, Turned(0.5f, Vector3(1, 2, 3)));
    ExpectSame(parent, before);
}

TEST(BoneWorldMatrix, LocalPoseIsCarriedByTheParentAsRowVectors) {
    Matrix4 parent;
    qel::Matrix4SetTranslation(parent, Vector3(100.0f, 0.0f, 0.0f));
    Matrix4 world;
    AnimLocalPose pose = Turned(static_cast<float>(M_PI / 2), Vector3(0.0f, 10.0f, 0.0f));
    pose.scale = Vector3(2.0f, 1.0f, 1.0f);
    BoneWorldMatrix(world, parent, false, false, pose);
    // The parent only translates, so the parts add up: 100 + 0 in x and 0 + 10 in y.
    EXPECT_NEAR(world.m[3][0], 100.0f, 1e-4f);
    EXPECT_NEAR(world.m[3][1], 10.0f, 1e-4f);
    // A quarter turn about z takes x to y; the scale lengthens the first column.
    EXPECT_NEAR(world.m[0][1], 1.0f, 1e-6f);
    // Before scaling, row 1 is (-1, 0, 0) and row 0 is (0, 1, 0). Doubling the first column
    // changes only row 1; scaling rows instead would have made m[0][1] equal to 2.
    EXPECT_NEAR(world.m[1][0], -2.0f, 1e-6f);
}

TEST(BoneWorldMatrix, ExtractedRootHandsItsPartsToTheParent) {
    struct Case {
        bool translation, rotation;
    } cases[] = {{true, true}, {true, false}, {false, true}};
    for (const Case& c : cases) {
        // Built anew for each case because the call writes into the parent.
        Matrix4 parent = Sample(2.0f);
        const Matrix4 before = parent;
        Matrix4 world;
        BoneWorldMatrix(world, parent, c.translation, c.rotation, Turned(0.4f, Vector3(3, 4, 5)));
        for (int r = 0; r < 4; ++r) {
            // Row 3 holds the translation and the rows above it the rotation, so each part is
            // handed over separately. With translation only, row 3 comes from world and rows 0 to
            // 2 stay as they were.
            const bool fromWorld = r == 3 ? c.translation : c.rotation;
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(parent.m[r][k], fromWorld ? world.m[r][k] : before.m[r][k]) << c.translation << c.rotation;
        }
    }
}

TEST(BuildBoneMatrices, WalksTheMaskAndHangsBadParentsOnTheRoot) {
    Skeleton s;
    AnimProcessor processor;
    processor.model = &s.model;
    // Three bones plus the root slot in front of them, which is reached as bones[-1].
    std::vector<Matrix4> buffer(4);
    Matrix4* bones = buffer.data() + 1;
    qel::Matrix4SetTranslation(bones[-1], Vector3(0.0f, 0.0f, 7.0f));
    AnimLocalPose poses[3];
    // No animation is playing, so the poses come from the segments' own translations: y 10 for
    // bone 1 and y 5 for bone 2.
    processor.ComputeLocalPose(poses, 3);
    processor.BuildBoneMatrices(poses, bones, 3, nullptr);
    EXPECT_FLOAT_EQ(bones[1].m[3][1], 10.0f);
    EXPECT_FLOAT_EQ(bones[1].m[3][2], 7.0f);
    // Hung on the root slot, the bone has only its own 5 in y.
    EXPECT_FLOAT_EQ(bones[2].m[3][1], 5.0f) << "a parent at or after the bone is the root";

    // Bit n stands for bone n, so 0x4 selects bone 2 alone. The root then moves from z 7 to z 1 to
    // show which bones are rebuilt: bone 1 stays at 7, bone 2 goes to 1.
    const uint32_t onlyBoneTwo = 0x4;
    qel::Matrix4SetTranslation(bones[-1], Vector3(0.0f, 0.0f, 1.0f));
    processor.BuildBoneMatrices(poses, bones, 3, &onlyBoneTwo);
    EXPECT_FLOAT_EQ(bones[1].m[3][2], 7.0f) << "masked-out bones keep their matrix";
    EXPECT_FLOAT_EQ(bones[2].m[3][2], 1.0f);
}

namespace {

// Writes the bone's matrix itself and answers that the build must leave it alone. The second
// matrix argument is the bone's own.
uint32_t WriteAndKeep(BoneController*, AnimLocalPose&, Matrix4&, Matrix4& bone, uintptr_t) {
    qel::Matrix4SetIdentity(bone);
    qel::Matrix4SetTranslation(bone, Vector3(42.0f, 0.0f, 0.0f));
    return kBoneControllerKeepMatrix;
}

struct Completion {
    int count = 0;
    int32_t track = -1, kind = 0;
    intptr_t a = 0, b = 0;
    uintptr_t word = 0;
};
Completion g_completion;
// The count is raised first and then passed into the new record, because the assignment replaces
// the whole struct and would otherwise reset it.
void CountCompletion(AnimProcessor*, int32_t, const void*, int32_t track, int32_t kind, intptr_t a, intptr_t b,
                     uintptr_t word) {
    ++g_completion.count;
    g_completion = Completion{g_completion.count, track, kind, a, b, word};
}

class BoneControllers : public ::testing::Test {
protected:
    void SetUp() override {
        // The controller pool is shared by the processors, so it is set up before each test and
        // again afterwards, leaving no controllers behind for other tests.
        BoneControllerPool_Setup();
        g_completion = Completion{};
    }
    void TearDown() override { BoneControllerPool_Setup(); }
};

}  // namespace

TEST_F(BoneControllers, ControllersAnsweringKeepMatrixKeepWhatTheyWrote) {
    Skeleton s;
    AnimProcessor processor;
    processor.model = &s.model;
    processor.AddBoneController(1, kBoneControllerCallback)->callback = &WriteAndKeep;
    std::vector<Matrix4> buffer(4);
    Matrix4* bones = buffer.data() + 1;
    bones[-1] = Sample(1.0f);
    AnimLocalPose poses[3];
    processor.ComputeLocalPose(poses, 3);
    // A full build would put this scale into the matrix. The expected matrix has none, which shows
    // that the build was skipped for this bone.
    poses[1].scale = Vector3(3.0f, 3.0f, 3.0f);
    processor.BuildBoneMatricesWithControllers(poses, bones, 3, nullptr, 1.0f);
    Matrix4 expected;
    qel::Matrix4SetTranslation(expected, Vector3(42.0f, 0.0f, 0.0f));
    ExpectSame(bones[1], expected);
}

TEST_F(BoneControllers, ControllersClearingKeepMatrixGetTheFullBuildWithTheParentsTransform) {
    Skeleton s;
    AnimProcessor processor;
    processor.model = &s.model;
    // The callback writes nothing, so bones[1] can match the plain build only if the processor
    // builds it after the callback returns.
    processor.AddBoneController(1, kBoneControllerCallback)->callback =
        [](BoneController*, AnimLocalPose&, Matrix4&, Matrix4&, uintptr_t) { return 7u; };
    std::vector<Matrix4> buffer(4);
    Matrix4* bones = buffer.data() + 1;
    bones[-1] = Sample(1.0f);
    AnimLocalPose poses[3];
    processor.ComputeLocalPose(poses, 3);
    processor.BuildBoneMatricesWithControllers(poses, bones, 3, nullptr, 1.0f);
    // The reference: the same poses and root slot, built by a processor that has no controllers.
    std::vector<Matrix4> plainBuffer(4);
    Matrix4* plain = plainBuffer.data() + 1;
    plain[-1] = bones[-1];
    AnimProcessor uncontrolled;
    uncontrolled.model = &s.model;
    uncontrolled.BuildBoneMatrices(poses, plain, 3, nullptr);
    ExpectSame(bones[1], plain[1], 1e-4f);
}

TEST_F(BoneControllers, BlendReachesItsDurationWithoutOvershootAndReportsOnce) {
    AnimProcessor processor;
    processor.SetCallbackForAllTracks(&CountCompletion, 0);
    processor.GetTrack(0)->boneCount = 4;
    BoneController* blended = processor.AddBoneController(0, kBoneControllerAddedPosition);
    // Handed back unchanged as the last argument of the completion callback.
    blended->ownerWord = 0x1234;
    ASSERT_TRUE(processor.BlendBoneControllerTo(0, kBoneControllerAddedPosition, Vector3(1.0f, 0.0f, 0.0f), 1.0f));
    BoneController* fading = processor.AddBoneController(3, kBoneControllerLocalPosition);
    // Its duration equals one step of the update below, so this fade ends while the other blend is
    // still running.
    processor.FadeOutBoneController(3, kBoneControllerLocalPosition, 0.4f);

    // An update of 0.004 moves the blend on by 0.4, so a duration of 1.0 is reached in the third
    // update: 0.4, 0.8, then 1.2 cut to 1.0.
    processor.UpdateBoneControllers(0.004f);   // 0.4 a step
    EXPECT_FLOAT_EQ(blended->blendElapsed, 0.4f);
    // The fade has already arrived here, but parking a faded controller is not reported as a
    // completion.
    EXPECT_EQ(g_completion.count, 0);
    EXPECT_EQ(FindBoneController(3, kBoneControllerLocalPosition, processor.inactiveControllers), fading)
        << "the fading one arrived and was parked";
    EXPECT_EQ(fading->flags & kBoneControllerFadingOut, 0);
    // The second of these four updates reaches the end. The last two check that the elapsed time
    // stays at exactly 1.0 and that no second report follows.
    for (int i = 0; i < 4; ++i) processor.UpdateBoneControllers(0.004f);
    EXPECT_EQ(blended->blendElapsed, 1.0f);
    EXPECT_EQ(g_completion.count, 1);
    EXPECT_EQ(g_completion.track, 0);
    EXPECT_EQ(g_completion.kind, 4);
    EXPECT_EQ(g_completion.a, kBoneControllerAddedPosition);
    EXPECT_EQ(g_completion.b, 0);
    EXPECT_EQ(g_completion.word, 0x1234u);
}

TEST_F(BoneControllers, ListStaysOrderedByBoneThenKindAndABrokenLinkEndsTheWalk) {
    AnimProcessor processor;
    // Added out of order on purpose: bone 3 first, then bone 1 with kind 14 before kind 10. The
    // list must read 1/10, 1/14, 2/8, 3/8.
    BoneController* b3 = processor.AddBoneController(3, 8);
    BoneController* b1 = processor.AddBoneController(1, 14);
    BoneController* b1first = processor.AddBoneController(1, 10);
    BoneController* b2 = processor.AddBoneController(2, 8);
    EXPECT_EQ(BoneController_FromIndex(processor.activeControllers), b1first);
    // Links are pool indices, not pointers, so they must be turned into records before they are
    // compared.
    EXPECT_EQ(BoneController_FromIndex(b1first->next), b1);
    EXPECT_EQ(BoneController_FromIndex(b1->next), b2);
    EXPECT_EQ(BoneController_FromIndex(b2->next), b3);
    EXPECT_EQ(b3->next, 0) << "record 0 ends the list";
    // A loop in the links (damaged state) must not hang the walks.
    b3->next = BoneController_IndexOf(b1);
    processor.UpdateBoneControllers(1.0f);
    // Bone 7 sorts after each record in the list, so the search cannot stop early and has to get
    // past the bad link.
    EXPECT_EQ(FindBoneController(7, 8, processor.activeControllers), nullptr);
}

namespace {

// An instance with one animation processor and a three-bone skeleton. The component is owned here,
// and the instance only points to it and to the buffer.
struct PosedInstance {
    Skeleton skeleton;
    AnimComponent* anim = AnimComponent::Create(1);
    std::vector<Matrix4> buffer = std::vector<Matrix4>(4);
    Instance instance;
    PosedInstance() {
        anim->processors[0].model = &skeleton.model;
        instance.anim = anim;
        instance.boneMatrices = buffer.data() + 1;
        // Must agree with the buffer: four matrices less the root slot leave three bones.
        instance.boneCountOverride = 3;
        instance.position = Vector3(1.0f, 2.0f, 3.0f);
    }
    // Destroys whatever anim points to at the end, so a test that swaps the component must destroy
    // the first one itself and store the new one here.
    ~PosedInstance() { AnimComponent::Destroy(anim); }
    // Takes the pointers, bone count and placement as they are at the call, so change the instance
    // first and call this afterwards.
    PoseEvaluator Evaluator() {
        PoseEvaluator e;
        e.component = anim;
        e.boneMatrices = instance.boneMatrices;
        e.boneCount = INSTANCE_GetBoneCount(&instance);
        e.position = instance.position;
        e.rotation = instance.rotation;
        return e;
    }
};

}  // namespace

TEST(PoseEvaluator, RootMotionIsTakenOutOfTheExtractingModelsPose) {
    PosedInstance p;
    AnimProcessor& processor = p.anim->processors[0];
    AnimLocalPose override[1];
    override[0] = Turned(0.3f, Vector3(4.0f, 0.0f, 0.0f));
    processor.poseOverride = override;
    processor.poseOverrideCount = 1;
    // With 0x80 alone, as further down, the rotation is taken out as well; adding 0x100 leaves it
    // in the pose.
    processor.modelFlags = 0x80 | 0x100;   // translation extracted, rotation not
    processor.GetSection(0)->changed = 1;
    processor.GetSection(0)->flags = kAnimSectionRootTouched;
    PoseEvaluator e = p.Evaluator();
    e.rootMotionScale = 0.5f;
    e.Evaluate();
    EXPECT_FLOAT_EQ(processor.extractedTranslation.x, 4.0f);
    // The scale acts here and not on extractedTranslation: 4 * 0.5 = 2. RootPose is read through
    // the class, not the evaluator, so check it before evaluating again.
    EXPECT_FLOAT_EQ(PoseEvaluator::RootPose().translation.x, 2.0f);
    EXPECT_FALSE(processor.flags & kAnimProcessorRootTranslationZero);
    EXPECT_FALSE(processor.flags & kAnimProcessorRootRebased) << "rotation is not extracted by this model";
    // The scaled root motion moves the root slot, the rebuild's position
    // write-back reads it there, and bone 0 stands at the moved root.
    EXPECT_FLOAT_EQ(p.instance.boneMatrices[-1].m[3][0], 2.0f) << "the root slot took the scaled root motion";
    // The translation has left the local pose; had it stayed, bone 0 would stand at 2 + 4 = 6.
    EXPECT_FLOAT_EQ(p.instance.boneMatrices[0].m[3][0], 2.0f) << "bone 0 stands at the root";
    EXPECT_EQ(processor.GetSection(0)->changed, 2);
    EXPECT_EQ(processor.GetSection(0)->flags & kAnimSectionRootTouched, 0u);

    processor.modelFlags = 0x80;   // both extracted
    e.Evaluate();
    EXPECT_TRUE(processor.flags & kAnimProcessorRootRebased);
    // The scale of 0.5 is still set on the evaluator, yet the angle comes out whole: it applies to
    // the translation only.
    EXPECT_NEAR(PoseEvaluator::RootPose().rotation.z, 0.3f, 1e-5f);
}

// Without a pose given from outside, the root motion is what the tracks
// advanced since the last build, taken once: a second build in the same frame
// moves nothing.
TEST(PoseEvaluator, TheTracksAdvanceIsTheRootMotionAndIsTakenOnce) {
    PosedInstance p;
    AnimProcessor& processor = p.anim->processors[0];
    processor.modelFlags = 0x80 | 0x100;
    // Set by hand in place of playing tracks; the evaluation consumes it and leaves zero behind.
    processor.rootTranslationDelta = Vector3(0.0f, -5.0f, 0.0f);
    PoseEvaluator e = p.Evaluator();
    e.Evaluate();
    EXPECT_FLOAT_EQ(processor.extractedTranslation.y, -5.0f);
    // The move starts from the matrix in the slot, here at 0. The instance's own y of 2 has no
    // part in it.
    EXPECT_FLOAT_EQ(p.instance.boneMatrices[-1].m[3][1], -5.0f);
    EXPECT_FLOAT_EQ(processor.rootTranslationDelta.y, 0.0f);
    // Puts the root back where the first build found it, so both builds start alike.
    qel::Matrix4SetIdentity(p.instance.boneMatrices[-1]);
    e.Evaluate();
    EXPECT_FLOAT_EQ(processor.extractedTranslation.y, 0.0f) << "the advance was taken by the first build";
    EXPECT_TRUE(processor.flags & kAnimProcessorRootTranslationZero);
}

// A layer above the first samples its animation's root key into bone 0, where
// its root stands inside the animation: an extracting model would be moved by
// that whole offset on every build (a walk's 10 a key growing frame by frame).
// Only the first processor's advance moves the root.
TEST(PoseEvaluator, LayersAboveTheFirstAddNoRootMotion) {
    datagen::AnimationSpec spec;
    spec.keyCount = 10;
    spec.frameTime = 100;
    spec.bones.resize(1);
    datagen::AnimChannelSpec x{kAnimChannelPerKey, {}, {}};
    // The keys run from 10 to 100 and none is 0, so the layer would visibly shift the root in x at
    // any key.
    for (int i = 0; i < 10; ++i) x.values.push_back(10.0f * static_cast<float>(i + 1));
    spec.bones[0].channels[6] = x;
    const BuiltAnimation walk(spec);
    // The zero case matters as well: when the first processor does not move, the layer's root key
    // must not step in for it.
    for (const float delta : {-5.0f, 0.0f}) {
        PosedInstance p;
        // The fixture starts with one processor, and this test needs two. The new component goes
        // into both p.anim, which is destroyed at the end, and the instance, which only refers to
        // it.
        AnimComponent::Destroy(p.anim);
        p.anim = AnimComponent::Create(2);
        p.instance.anim = p.anim;
        for (int32_t n = 0; n < 2; ++n) {
            p.anim->processors[n].model = &p.skeleton.model;
            // Both processors extract the translation, so the flags alone do not keep the layer
            // from moving the root.
            p.anim->processors[n].modelFlags = 0x80 | 0x100;
        }
        AnimTrack* layer = p.anim->processors[1].AddTrack(0, 3);
        ASSERT_NE(layer, nullptr);
        layer->SetAnimation(walk.Data(), 0, 500.0f, nullptr, {});
        p.anim->processors[0].rootTranslationDelta = Vector3(0.0f, delta, 0.0f);
        PoseEvaluator e = p.Evaluator();
        e.Evaluate();
        EXPECT_FLOAT_EQ(p.instance.boneMatrices[-1].m[3][0], 0.0f) << "the upper layer's root key moved the root";
        EXPECT_FLOAT_EQ(p.instance.boneMatrices[-1].m[3][1], delta) << "the first processor's advance";
        EXPECT_FLOAT_EQ(p.anim->processors[0].extractedTranslation.x, 0.0f);
    }
}

TEST(PoseEvaluator, WritesNoMoreBonesThanTheInstanceBufferHolds) {
    PosedInstance p;
    // The skeleton still has three bones, and the buffer still has room for them, so a write past
    // the limit shows up as a changed third matrix.
    p.instance.boneCountOverride = 2;
    p.instance.boneMatrices[1] = Sample(3.0f);
    const Matrix4 third = p.instance.boneMatrices[2] = Sample(4.0f);
    p.Evaluator().Evaluate();
    ExpectSame(p.instance.boneMatrices[2], third);
}

TEST(PoseEvaluator, RagdollPoseIsLaidOverTheAnimation) {
    PosedInstance p;
    // With the instance at the origin, the body's z of 30 can be compared directly with the bone
    // matrix.
    p.instance.position = Vector3();
    MultibodySystemImpl* world = MultibodySystem::Create(nullptr);
    RagdollSettings settings;
    settings.world = world;
    // Ties ragdoll bones 0 and 1 to model bones 0 and 1; the end marker closes the list. AddBone
    // must return the same indices, as checked below.
    const uint8_t segments[] = {0, 1, kRagdollSegmentListEnd};
    RagdollRecord record(segments);
    RagdollPhysics set;
    set.Configure(settings);
    record.physics = &set;
    RagdollBone bone;
    bone.radius = 1.0f;
    bone.mass = 1.0f;
    bone.end = Vector3(0.0f, 0.0f, 1.0f);
    ASSERT_EQ(set.AddBone(bone), 0);
    bone.parent = 0;
    ASSERT_EQ(set.AddBone(bone), 1);
    // One body is only moved and the other only turned, so position and rotation are each checked
    // on a bone of their own.
    set.GetBone(0)->body->SetPosition(Vector3(0.0f, 0.0f, 30.0f));
    Quat turn;
    qel::QuatFromAxisAngle(turn, Vector3(0, 0, 1), 0.5f);
    set.GetBone(1)->body->SetOrientation(turn);
    PoseEvaluator e = p.Evaluator();
    e.ragdoll = &record;
    e.Evaluate();
    EXPECT_NEAR(p.instance.boneMatrices[0].m[3][2], 30.0f, 1e-4f);
    Matrix4 expected;
    qel::Matrix4FromAxisAngle(expected, Vector3(0, 0, 1), 0.5f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p.instance.boneMatrices[1].m[r][c], expected.m[r][c], 1e-5f);
    // Bodies go before the world they live in. The record is declared before the set and so
    // outlives it, which is why its pointer is cleared here.
    set.DestroyBodies();
    record.physics = nullptr;
    MultibodySystem::Destroy(world);
}

// The per-frame transform rebuild of the animation code is the evaluation of
// the instance's pose.
TEST(PoseEvaluator, TheTransformRebuildEvaluatesTheInstancesPose) {
    PosedInstance p;
    AnimLocalPose override[1];
    override[0] = Turned(0.0f, Vector3(4.0f, 0.0f, 0.0f));
    p.anim->processors[0].poseOverride = override;
    p.anim->processors[0].poseOverrideCount = 1;
    // Fills bone 0 with an unrelated matrix, so the checks below cannot pass on values left from
    // before the rebuild.
    p.instance.boneMatrices[0] = Sample(2.0f);
    // The counter is shared and may already have counted other calls, so only the difference is
    // checked.
    const int32_t before = GetAnimPoseCallCounts().rebuildTransforms;
    INSTANCE_RebuildTransforms(&p.instance);
    EXPECT_EQ(GetAnimPoseCallCounts().rebuildTransforms, before + 1);
    // This model does not extract root motion, so the 4 stays in the local pose. Measuring from
    // the root slot keeps the check independent of where the rebuild puts the root.
    EXPECT_FLOAT_EQ(p.instance.boneMatrices[0].m[3][0], p.instance.boneMatrices[-1].m[3][0] + 4.0f)
        << "bone 0 rebuilt from its local pose under the root slot";
    EXPECT_FLOAT_EQ(p.instance.boneMatrices[0].m[0][0], p.instance.boneMatrices[-1].m[0][0]);
}
