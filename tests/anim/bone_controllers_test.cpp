// Bone controllers: the pool and its sorted lists, enabling, parking, fading
// and blending, the kind table on the bone-matrix build and on the pose buffer.
#include "anim/bone_controllers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/anim_component.h"
#include "anim/pose_evaluator.h"
#include "render/backend/model.h"

using qel::Matrix4;
using qel::Quat;
using qel::Vector3;

namespace {

// Three bones in a chain, 10 apart along y.
struct Chain {
    // The model points into this array of the same object. A copied Chain would still refer to the
    // segments of the original.
    ModelSegment segments[3];
    Model model;
    Chain() {
        segments[0].parent = -1;
        segments[1].parent = 0;
        segments[1].localTranslation = Vector3(0.0f, 10.0f, 0.0f);
        segments[2].parent = 1;
        segments[2].localTranslation = Vector3(0.0f, 10.0f, 0.0f);
        model.segmentCount = 3;
        model.segments = segments;
    }
};

// A processor on the chain whose owner's current bone matrices are `matrices`
// (entry 0 the root slot).
std::vector<Matrix4> g_matrices(4);
// Skips the root slot, so bone b is entry b + 1 of the vector and index -1 from the returned
// pointer is the root frame. The tests use [-1] on purpose.
Matrix4* OwnerMatrices(Instance*) { return g_matrices.data() + 1; }

// The controller pool is shared by the whole program, so it is set up afresh on both sides of each
// test. The instance hook hands the processor g_matrices as the bone matrices of its owner.
class Controllers : public ::testing::Test {
protected:
    void SetUp() override {
        BoneControllerPool_Setup();
        saved = ANIM_GetInstanceHooks();
        // Changes one hook and keeps the others as they were saved.
        AnimInstanceHooks hooks = saved;
        hooks.getBoneMatrices = &OwnerMatrices;
        ANIM_SetInstanceHooks(hooks);
        g_matrices.assign(4, Matrix4{});
        processor.model = &chain.model;
        // Only the address matters: the processor needs a non-null instance, and OwnerMatrices
        // ignores the one it is given.
        processor.instance = reinterpret_cast<Instance*>(&ownerStandIn);
        processor.GetTrack(0)->boneCount = 3;
    }
    void TearDown() override {
        ANIM_SetInstanceHooks(saved);
        // The processor member is destroyed after this, so its release meets a pool that no longer
        // knows its controllers. The last test of the file checks that this does not disturb the
        // count.
        BoneControllerPool_Setup();
    }
    Matrix4* Bones() { return g_matrices.data() + 1; }
    // The chain's matrices built from its rest pose through the controllers.
    void Build(float frameTime = 1.0f) {
        // The poses are computed anew on each call, so the controllers act on an unchanged rest
        // pose. The matrices are written in place, with the root frame at Bones()[-1] as the
        // parent of bone 0.
        AnimLocalPose poses[3];
        processor.ComputeRestPose(poses, 3);
        processor.BuildBoneMatricesWithControllers(poses, Bones(), 3, nullptr, frameTime);
    }
    AnimInstanceHooks saved;
    Chain chain;
    AnimProcessor processor;
    int ownerStandIn = 0;
};

bool Near(const Vector3& a, const Vector3& b, float tolerance = 1e-4f) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// Row 3 holds the translation and rows 0 to 2 the axes, so m[0] read in the tests below is a
// bone's x axis.
Vector3 Translation(const Matrix4& m) { return Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

}  // namespace

TEST_F(Controllers, PoolTakesRecordZeroAsTheEndAndAFullPoolGivesNoController) {
    const BoneControllerPool& pool = GetBoneControllerPool();
    EXPECT_EQ(pool.used, 1) << "record 0 is the end marker";
    EXPECT_EQ(pool.capacity, kBoneControllerPoolSize);
    // Record 0 is taken from the start, so one fewer than the pool size can be allocated. These
    // records are linked into no processor.
    for (int32_t i = 1; i < kBoneControllerPoolSize; ++i) ASSERT_NE(BoneControllerAlloc(5, 8), 0);
    EXPECT_EQ(BoneControllerAlloc(5, 8), 0);
    EXPECT_EQ(processor.AddBoneController(1, 14), nullptr);
    EXPECT_EQ(processor.activeControllers, 0) << "nothing, not record 0, was linked";
    // Lists link records by index and end at 0, so index 0 has to give null and not the first
    // record.
    EXPECT_EQ(BoneController_FromIndex(0), nullptr);
}

TEST_F(Controllers, EnableReleaseAndQueriesOfControllersInNeitherList) {
    BoneController* c = processor.AddBoneController(1, 14);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->flags, kBoneControllerOrderZYX);
    EXPECT_TRUE(processor.IsBoneControllerActive(1, 14));
    // Enabling looks among the parked controllers alone, so one that is already active counts as a
    // failure.
    EXPECT_FALSE(processor.EnableBoneController(1, 14)) << "not inactive";
    EXPECT_TRUE(processor.ReleaseBoneControllerNow(1, 14));
    EXPECT_FALSE(processor.ReleaseBoneControllerNow(1, 14)) << "not active";
    EXPECT_FALSE(processor.IsBoneControllerActive(1, 14));
    // The pointer is still good after the release: parking moves the record to the other list by
    // its links and leaves it where it is in the pool.
    c->flags |= kBoneControllerKeepX | kBoneControllerDone | kBoneControllerBlending;
    EXPECT_TRUE(processor.EnableBoneController(1, 14));
    EXPECT_EQ(c->flags, kBoneControllerOrderZYX | kBoneControllerKeepX) << "order and keep bits survive";

    // Starts at 7 so that a failed query which wrote to its output would be noticed.
    Vector3 out(7.0f, 7.0f, 7.0f);
    EXPECT_FALSE(processor.GetBoneControllerVector(2, 34, out));
    EXPECT_FLOAT_EQ(out.x, 7.0f);
    EXPECT_FALSE(processor.BlendBoneControllerTo(2, 34, Vector3(1.0f, 1.0f, 1.0f), 5.0f));
    EXPECT_FALSE(processor.BlendBoneControllerRotation(2, 8, qel::kQuatIdentity, 5.0f));
    // Fading a controller that does not exist must do nothing, and in particular must not create
    // one.
    processor.FadeOutBoneController(2, 34, 5.0f);
    EXPECT_FALSE(processor.IsBoneControllerActive(2, 34));
}

// The word a finished blend hands its callback is set on the controller of
// the active list, else on the parked one; a pair in neither list is left.
TEST_F(Controllers, RequestValueGoesToTheActiveThenTheInactiveControllerOfThePair) {
    BoneController* active = processor.AddBoneController(1, 14);
    BoneController* parked = processor.AddBoneController(2, 14);
    ASSERT_NE(active, nullptr);
    ASSERT_NE(parked, nullptr);
    ASSERT_TRUE(processor.ReleaseBoneControllerNow(2, 14));
    processor.SetRequestValue(1, 14, 4);
    processor.SetRequestValue(2, 14, 7);
    processor.SetRequestValue(1, 8, 9);   // same bone, another kind: in neither list
    EXPECT_EQ(active->ownerWord, 4u);
    EXPECT_EQ(parked->ownerWord, 7u);
    EXPECT_EQ(FindBoneController(1, 8, processor.activeControllers), nullptr);
    EXPECT_EQ(FindBoneController(1, 8, processor.inactiveControllers), nullptr) << "nothing was added";
}

TEST_F(Controllers, TimeZeroOrKindThirtyTwoFadesOutAtOnce) {
    // A kind 32 controller parks at once even when given 10 time units. The kinds 34 and 8 park at
    // once for time 0 and otherwise stay in the active list until the fade has run.
    struct Case {
        uint8_t kind;
        float time;
        bool parkedAtOnce;
    } cases[] = {{34, 0.0f, true}, {32, 10.0f, true}, {8, 0.0f, true}, {34, 10.0f, false}, {8, 10.0f, false}};
    for (const Case& k : cases) {
        BoneControllerPool_Setup();
        // Setting up the pool frees the records but does not know the processor's lists, so their
        // heads are cleared here. Otherwise they would point at records handed out again.
        processor.activeControllers = processor.inactiveControllers = 0;
        processor.AddBoneController(1, k.kind);
        processor.FadeOutBoneController(1, k.kind, k.time);
        // False for a fading controller too, although it is still linked in the active list. The
        // inactive list is therefore what tells the two outcomes apart.
        EXPECT_FALSE(processor.IsBoneControllerActive(1, k.kind)) << int(k.kind) << " fading or parked";
        EXPECT_EQ(FindBoneController(1, k.kind, processor.inactiveControllers) != nullptr, k.parkedAtOnce)
            << int(k.kind) << " time " << k.time;
    }
}

TEST_F(Controllers, VectorBlendOfNinetyNineFromZeroToHundredIsFiftyAtFiftyAndEndsAtNinetyNine) {
    BoneController* c = processor.AddBoneController(1, 38);
    ASSERT_TRUE(processor.BlendBoneControllerTo(1, 38, Vector3(100.0f, 0.0f, 0.0f), 99.0f));
    // The velocity is fixed point with 4096 as one and is spread over the duration plus one: 100 x
    // 4096 / (99 + 1) = 4096, which is one unit per time unit. That is why a blend of 99 stops at
    // 99 and not at its target of 100.
    EXPECT_FLOAT_EQ(c->velocity.x, 4096.0f);
    processor.UpdateBoneControllers(0.5f);   // 50 time units
    Vector3 v;
    ASSERT_TRUE(processor.GetBoneControllerVector(1, 38, v));
    EXPECT_FLOAT_EQ(v.x, 50.0f);
    // Brings the time offered to 4 x 50 = 200, well past the duration, to show that the elapsed
    // time is held at 99.
    for (int i = 0; i < 3; ++i) processor.UpdateBoneControllers(0.5f);
    EXPECT_FLOAT_EQ(c->blendElapsed, 99.0f) << "stops at the duration";
    EXPECT_NE(c->flags & kBoneControllerDone, 0);
    c->GetVector(v);
    EXPECT_FLOAT_EQ(v.x, 99.0f);
    ASSERT_TRUE(processor.GetBoneControllerVector(1, 38, v));
    EXPECT_FLOAT_EQ(v.x, 99.0f) << "the query reports where the blend arrived";
}

TEST_F(Controllers, KeepXLeavesTheXComponentOfEveryVectorKindAndABlendClearsIt) {
    const uint8_t kinds[] = {18, 22, 32, 34, 38};
    for (uint8_t kind : kinds) {
        // Applied directly from the stack, outside the pool and the lists, so the result depends
        // on this controller alone.
        BoneController c;
        c.kind = kind;
        c.bone = 1;
        // Chosen so that setting, adding or multiplying by 6 or 7 cannot give back the 2 or 3 of
        // the pose. A component that stays equal was therefore left alone.
        c.value = Vector3(5.0f, 6.0f, 7.0f);
        c.flags |= kBoneControllerKeepX;
        AnimLocalPose pose;
        pose.scale = Vector3(2.0f, 2.0f, 2.0f);
        pose.translation = Vector3(3.0f, 3.0f, 3.0f);
        const AnimLocalPose before = pose;
        Matrix4 bone, parent;
        c.Apply(pose, bone, parent);
        // Kinds 18 and 22 work on the scale, the other three on the translation.
        const bool scale = kind == 18 || kind == 22;
        const Vector3& got = scale ? pose.scale : pose.translation;
        const Vector3& was = scale ? before.scale : before.translation;
        EXPECT_FLOAT_EQ(got.x, was.x) << int(kind);
        EXPECT_NE(got.y, was.y) << int(kind);
        EXPECT_NE(got.z, was.z) << int(kind);
    }
    BoneController* c = processor.AddBoneController(1, 34);
    c->flags |= kBoneControllerKeepX;
    // A blend drives all three components, so it drops the keep bit that would hold x back.
    processor.BlendBoneControllerTo(1, 34, Vector3(1.0f, 1.0f, 1.0f), 10.0f);
    EXPECT_EQ(c->flags & kBoneControllerKeepX, 0);
}

TEST_F(Controllers, TwoControllersOnOneBoneGoInKindOrderAndBothApply) {
    // Added in the reverse of the expected order, so the check below shows that the list is sorted
    // by kind and not by time of insertion.
    BoneController* offset = processor.AddBoneController(1, 38);
    BoneController* turn = processor.AddBoneController(1, 8);
    ASSERT_EQ(BoneController_FromIndex(processor.activeControllers), turn);
    EXPECT_EQ(BoneController_FromIndex(turn->next), offset);
    turn->value = Vector3(0.0f, 0.0f, 1.5707964f);   // a quarter turn about z, in model space
    offset->value = Vector3(0.0f, 5.0f, 0.0f);
    // A turned and shifted root makes a result in model space differ from one relative to the
    // parent. With an identity root both would look the same.
    qel::Matrix4BuildRotationZYX(Bones()[-1], Vector3(0.0f, 0.0f, -0.5f));
    qel::Matrix4SetTranslation(Bones()[-1], Vector3(100.0f, 0.0f, 0.0f));
    Build();
    const Matrix4& m = Bones()[1];
    // The model-space rotation ignores the parents' turn.
    EXPECT_NEAR(m.m[0][0], 0.0f, 1e-5f);
    // Taken relative to the turned root, the x axis would come out near (0.48, 0.88) instead of
    // (0, 1).
    EXPECT_NEAR(m.m[0][1], 1.0f, 1e-5f);
    // The offset rides on the rest offset, turned into the parent frame.
    Vector3 expected;
    // 10 of rest offset and 5 from the controller make 15 along the parent's y axis. The vector is
    // turned by the parent matrix, and the parent's translation is added separately below.
    qel::Matrix4TransformVector(expected, Bones()[0], Vector3(0.0f, 15.0f, 0.0f));
    EXPECT_TRUE(Near(Translation(m), Translation(Bones()[0]) + expected));
}

TEST_F(Controllers, OnBoneZeroModelKindsActOnTheRootFrameNotThePose) {
    // With the root frame at (1, 2, 3), kind 32 replaces the translation, kind 100 adds to it (1 +
    // 4 = 5, 2 + 5 = 7, 3 + 6 = 9), and kind 84 scales the axes, so x grows from 1 to 2 while the
    // translation stays.
    struct Case {
        uint8_t kind;
        Vector3 value;
        Vector3 rootTranslation;
        float rootXAxisX;
    } cases[] = {
        {32, Vector3(4.0f, 5.0f, 6.0f), Vector3(4.0f, 5.0f, 6.0f), 1.0f},
        {100, Vector3(4.0f, 5.0f, 6.0f), Vector3(5.0f, 7.0f, 9.0f), 1.0f},
        {84, Vector3(2.0f, 1.0f, 1.0f), Vector3(1.0f, 2.0f, 3.0f), 2.0f},
        // The rotation kinds keep the frame's translation.
        {8, Vector3(), Vector3(1.0f, 2.0f, 3.0f), 1.0f},
    };
    for (const Case& k : cases) {
        BoneControllerPool_Setup();
        processor.activeControllers = 0;
        processor.AddBoneController(0, k.kind)->value = k.value;
        // The build changes the root frame in place, so the matrices are reset for each case.
        // Without this an added translation would carry over into the next.
        g_matrices.assign(4, Matrix4{});
        qel::Matrix4SetTranslation(Bones()[-1], Vector3(1.0f, 2.0f, 3.0f));
        Build();
        EXPECT_TRUE(Near(Translation(Bones()[-1]), k.rootTranslation)) << int(k.kind);
        EXPECT_FLOAT_EQ(Bones()[-1].m[0][0], k.rootXAxisX) << int(k.kind);
        // Bone 0 has no offset of its own and lands exactly on the root, so a change made after
        // its matrix was built would show up here.
        EXPECT_TRUE(Near(Translation(Bones()[0]), k.rootTranslation)) << int(k.kind) << ": bone 0 follows its parent";
    }
}

TEST_F(Controllers, EnablingSeedsFromTheBonesCurrentMatrices) {
    qel::Matrix4BuildRotationZYX(Bones()[1], Vector3(0.0f, 0.0f, 0.8f));
    qel::Matrix4SetTranslation(Bones()[1], Vector3(3.0f, 4.0f, 5.0f));
    qel::Matrix4BuildRotationZYX(Bones()[0], Vector3(0.0f, 0.0f, 0.3f));
    for (uint8_t kind : {uint8_t(8), uint8_t(32), uint8_t(10)}) {
        processor.AddBoneController(1, kind);
        // Parked first because enabling accepts parked controllers only, and it is the enabling
        // whose seeding is tested.
        processor.ReleaseBoneControllerNow(1, kind);
        ASSERT_TRUE(processor.EnableBoneController(1, kind));
    }
    // Each kind is seeded in its own form: kind 8 with the bone's model-space rotation as a
    // quaternion, kind 32 with its model-space position, and kind 10 with the turn from the
    // parent, 0.8 - 0.3 = 0.5.
    const BoneController* model = FindBoneController(1, 8, processor.activeControllers);
    Quat q;
    qel::QuatFromMatrix4(q, Bones()[1]);
    EXPECT_NEAR(model->targetRotation.z, q.z, 1e-5f);
    EXPECT_NEAR(model->targetRotation.w, q.w, 1e-5f);
    const BoneController* position = FindBoneController(1, 32, processor.activeControllers);
    EXPECT_TRUE(Near(position->value, Vector3(3.0f, 4.0f, 5.0f)));
    const BoneController* local = FindBoneController(1, 10, processor.activeControllers);
    EXPECT_NEAR(local->value.z, 0.5f, 1e-4f) << "the turn relative to the parent";
}

TEST_F(Controllers, RotationBlendEndsOnItsTargetAndFadingKindEightHeadsForTheParent) {
    qel::Matrix4BuildRotationZYX(Bones()[0], Vector3(0.0f, 0.0f, 0.4f));
    BoneController* c = processor.AddBoneController(1, 8);
    // Set away from the parent's 0.4, so the fade has a real distance to cover before it arrives.
    c->value = Vector3(0.0f, 0.0f, 1.0f);
    processor.FadeOutBoneController(1, 8, 20.0f);
    Quat parent;
    qel::QuatFromMatrix4(parent, Bones()[0]);
    EXPECT_NEAR(c->targetRotation.z, parent.z, 1e-5f);
    // A step of 0.1 is 10 time units, so three steps give 30 for a fade of 20. The spare step
    // keeps the result independent of rounding at the exact end.
    for (int i = 0; i < 3; ++i) processor.UpdateBoneControllers(0.1f);
    EXPECT_NE(FindBoneController(1, 8, processor.inactiveControllers), nullptr) << "parked on arrival";
    // A parked controller keeps its last rotation, so the arrival can still be read through the
    // old pointer: it must match the parent, not the 1.0 it started from.
    Matrix4 m;
    c->BuildRotationMatrix(m);
    EXPECT_NEAR(m.m[0][0], Bones()[0].m[0][0], 1e-5f);
    EXPECT_NEAR(m.m[0][1], Bones()[0].m[0][1], 1e-5f);
}

TEST_F(Controllers, PoseValuesCarryTheControllersOnceAFrameAsRotationVectors) {
    BoneController* turn = processor.AddBoneController(1, 14);
    turn->value = Vector3(0.0f, 0.0f, 0.25f);
    BoneController* move = processor.AddBoneController(2, 34);
    move->value = Vector3(1.0f, 2.0f, 3.0f);
    processor.rootTranslationDelta = Vector3(9.0f, 8.0f, 7.0f);
    float rotation[3], scale[3], translation[3], root[3];
    // The mask has one bit per component: 0x7 asks for the rotation, 0x70 for the scale and 0x700
    // for the translation. The return value is the number of floats written.
    ASSERT_EQ(processor.GetBonePoseValues(1, rotation, 0x7), 3);
    EXPECT_NEAR(rotation[0], 0.0f, 1e-6f);
    EXPECT_NEAR(rotation[2], 0.25f, 1e-5f) << "a rotation vector, the pose's own form";
    EXPECT_NE(processor.flags & kAnimProcessorControllersApplied, 0u);
    // Clearing the flag stands for the start of a new frame. Without it the next query would skip
    // the controllers.
    processor.flags &= ~kAnimProcessorControllersApplied;
    ASSERT_EQ(processor.GetBonePoseValues(2, scale, 0x70), 3);
    EXPECT_FLOAT_EQ(scale[0], 1.0f);
    processor.flags &= ~kAnimProcessorControllersApplied;
    ASSERT_EQ(processor.GetBonePoseValues(2, translation, 0x700), 3);
    // The kind 34 controller replaces the rest offset of 10 along y with its own 2.
    EXPECT_FLOAT_EQ(translation[1], 2.0f);
    processor.flags &= ~kAnimProcessorControllersApplied;
    ASSERT_EQ(processor.GetBonePoseValues(0, root, 0x700), 3);
    EXPECT_FLOAT_EQ(root[0], 9.0f) << "bone 0 at the root delta";
    // Applied once a frame: a second call sees the animation alone.
    ASSERT_EQ(processor.GetBonePoseValues(2, translation, 0x700), 3);
    // The flag was left set by the query for bone 0, so the rest offset of 10 comes through
    // instead of the controller's 2.
    EXPECT_FLOAT_EQ(translation[1], 10.0f);
    // The valid bone indices end at kPoseBufferBones - 1. One past that yields no values.
    EXPECT_EQ(processor.GetBonePoseValues(kPoseBufferBones, translation, 0x700), 0);
}

// Removal takes a controller from whichever list holds it and gives its
// record back; a processor that goes gives back every record it still holds.
TEST(BoneControllerRemoval, RemoveFindsTheActiveThenTheInactiveListAndReleaseReturnsTheRest) {
    // This test runs without the fixture, so it sets up the shared pool itself, here and once more
    // at its end.
    BoneControllerPool_Setup();
    const int32_t base = GetBoneControllerPool().used;
    {
        AnimProcessor processor;
        ASSERT_NE(processor.AddBoneController(1, kBoneControllerModelRotation), nullptr);
        ASSERT_NE(processor.AddBoneController(1, kBoneControllerAddedRotation), nullptr);
        ASSERT_NE(processor.AddBoneController(2, kBoneControllerCallback), nullptr);
        ASSERT_TRUE(processor.ReleaseBoneControllerNow(1, kBoneControllerAddedRotation));
        // A parked controller still occupies its record, so all three count as used.
        EXPECT_EQ(GetBoneControllerPool().used, base + 3);
        struct Case {
            uint8_t bone, kind;
            int32_t usedAfter;
        };
        // The cases build on one another and must run in this order: the third repeats the second
        // to show that removing a controller twice frees nothing more.
        const Case cases[] = {
            {1, kBoneControllerModelRotation, base + 2},   // active
            {1, kBoneControllerAddedRotation, base + 1},   // inactive
            {1, kBoneControllerAddedRotation, base + 1},   // gone already: nothing
            {3, kBoneControllerModelRotation, base + 1},   // never there: nothing
        };
        for (const Case& c : cases) {
            processor.RemoveBoneController(c.bone, c.kind);
            EXPECT_EQ(GetBoneControllerPool().used, c.usedAfter) << int(c.bone) << "/" << int(c.kind);
            EXPECT_EQ(FindBoneController(c.bone, c.kind, processor.activeControllers), nullptr);
            EXPECT_EQ(FindBoneController(c.bone, c.kind, processor.inactiveControllers), nullptr);
        }
        EXPECT_NE(FindBoneController(2, kBoneControllerCallback, processor.activeControllers), nullptr);
    }
    // The inner scope has ended, so the processor's destructor has already run and returned the
    // record of the callback controller.
    EXPECT_EQ(GetBoneControllerPool().used, base) << "the processor's last controller went back with it";
    // A record given back once is never given back twice, even by a list
    // kept across a fresh pool.
    AnimProcessor stale;
    // Leaves this processor with a list index that the next setup of the pool makes out of date.
    stale.AddBoneController(4, kBoneControllerModelRotation);
    BoneControllerPool_Setup();
    const int32_t fresh = GetBoneControllerPool().used;
    // The record its list names is free in the fresh pool. Returning it again would pull the used
    // count below its starting value.
    stale.Release();
    EXPECT_EQ(GetBoneControllerPool().used, fresh);
    BoneControllerPool_Setup();
}
