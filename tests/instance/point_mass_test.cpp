/*
 * Drives a set of simulated points through its whole life and checks positions, flags and bone
 * matrices against values worked out by hand. Bind resolves the references and limits of loaded
 * data, Init allocates the buffers and puts the points on the bones, Update moves them once per
 * clock value, and WriteBack turns them into bone matrices. Most tests skip Bind and hang their
 * constraints, colliders or rules straight on the state after Init. The clock and frame time in
 * gGT are global, as are the collision world and the random seed, so tests set what they depend
 * on.
 */
#include "instance/model/point_mass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/math/euler.h"
#include "core/math/random.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "instance/model/instance_pose.h"
#include "physics/multibody_system.h"
#include "support/bone_fixture.h"

using namespace qel;
using testsupport::BoneFixture;

namespace {

// A simulation state over the fixture's instance with one link per point.
struct StateFixture {
    // The state points into bones and links, so both are declared first and outlive it, and a copy
    // of the fixture would still point into the original.
    BoneFixture bones;
    std::vector<PointMassBoneLink> links;
    PointMassSet state;

    StateFixture(int32_t boneCount, std::vector<PointMassBoneLink> pointLinks)
        : bones(boneCount), links(std::move(pointLinks)) {
        state.owner = &bones.instance;
        state.pointCount = static_cast<int32_t>(links.size());
        state.links = links.data();
        gGT.gameClock = 100;
        gGT.frameTime = 1.0f;
    }
    // Frees the simulation buffers only; the links belong to the vector.
    ~StateFixture() { PointMassSet::FreeBuffers(state); }
    // Moves the clock by 4096 and updates once. The clock has to change, because Update ignores a
    // value it has already seen. The sum is done unsigned, since signed overflow is undefined in
    // C++.
    void Step(float frameTime = 1.0f) {
        gGT.gameClock = static_cast<int32_t>(static_cast<uint32_t>(gGT.gameClock) + 4096u);  // wraps like the game clock
        gGT.frameTime = frameTime;
        PointMassSet::Update(state);
    }
};

PointMassBoneLink Link(int16_t bone, uint8_t flags, uint16_t axes = 3, Vector3 offset = Vector3()) {
    PointMassBoneLink l{};
    l.bone = bone;
    l.flags = flags;
    l.axisCount = axes;
    l.offset[0] = offset.x;
    l.offset[1] = offset.y;
    l.offset[2] = offset.z;
    return l;
}

void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Copies the items into a block of the default allocator that the caller must free. An empty list
// still gets room for one item, so the request is not for zero bytes. The bytes are copied raw, so
// T has to be a plain data type.
template <class T>
T* ArenaCopy(const std::vector<T>& items) {
    const size_t bytes = sizeof(T) * (items.empty() ? 1 : items.size());
    T* block = static_cast<T*>(GetDefaultAllocator()->Alloc(bytes, kMemTagMisc));
    if (!items.empty()) std::memcpy(static_cast<void*>(block), items.data(), sizeof(T) * items.size());
    return block;
}

}  // namespace

TEST(PointMassPins, AxisCountChoosesHowMuchOfTheBoneTurnsTheOffset) {
    // The three links share a bone and an offset and differ in how the offset is used: turned with
    // the bone, added unturned, or left out.
    StateFixture f(2, {Link(1, PointMassBoneLink::kPinned, 3, Vector3(1, 0, 0)),
                       Link(1, PointMassBoneLink::kPinned, 0, Vector3(1, 0, 0)),
                       Link(1, PointMassBoneLink::kPinned | PointMassBoneLink::kNoOffset, 3, Vector3(1, 0, 0))});
    ASSERT_TRUE(PointMassSet::AllocBuffers(f.state, 3));
    // The fixture's matrices start with the root copy, which is bone -1, so bone 1 is at index 2.
    Matrix4& bone = f.bones.current[2];
    Matrix4BuildRotationXYZ(bone, Vector3(0, 0, 1.5707964f));  // a quarter turn about z
    Matrix4SetTranslation(bone, Vector3(5, 6, 7));
    EXPECT_EQ(PointMassSet::PinToBones(f.state, false), 1);
    Vector3 turned;
    // The expected offset is turned by the same matrix, so the check does not depend on which way
    // a positive angle turns. The second point gets it unturned, 5 + 1 = 6 in x.
    Matrix4TransformVector(turned, bone, Vector3(1, 0, 0));
    ExpectNear(f.state.position[0], Vector3(5, 6, 7) + turned);
    ExpectNear(f.state.position[1], Vector3(6, 6, 7));
    ExpectNear(f.state.position[2], Vector3(5, 6, 7));
}

TEST(PointMassPins, UnpinnedLinksMoveOnlyOnResetAndResetStopsEveryPoint) {
    StateFixture f(1, {Link(0, PointMassBoneLink::kPinned), Link(0, 0)});
    ASSERT_TRUE(PointMassSet::AllocBuffers(f.state, 2));
    f.bones.SetBone(0, Vector3(3, 0, 0));
    f.state.position[1] = Vector3(9, 9, 9);
    // A previous position that differs from the current one is a velocity. Ordinary pinning leaves
    // it alone, even for the pinned point.
    f.state.previous[0] = Vector3(-1, -1, -1);
    PointMassSet::PinToBones(f.state, false);
    ExpectNear(f.state.position[1], Vector3(9, 9, 9));
    ExpectNear(f.state.previous[0], Vector3(-1, -1, -1));
    // A reset moves the free point to its bone as well and makes previous equal to position, so no
    // point has any speed left.
    PointMassSet::PinToBones(f.state, true);
    for (int32_t i = 0; i < 2; ++i) {
        ExpectNear(f.state.position[i], Vector3(3, 0, 0));
        ExpectNear(f.state.previous[i], f.state.position[i]);
    }
    // Without bone matrices there is nothing to pin to, and the call reports 0 even for a reset.
    f.bones.instance.boneMatrices = nullptr;
    EXPECT_EQ(PointMassSet::PinToBones(f.state, true), 0);
}

TEST(PointMassSet, AllocBuffersZeroesTheArraysWithUnitFourthLanes) {
    PointMassSet state;
    // Forty points need 40 / 32 + 1 = 2 contact words per array, so this also covers the step past
    // a single word.
    ASSERT_TRUE(PointMassSet::AllocBuffers(state, 40));
    for (int32_t i = 0; i < 40; ++i) {
        EXPECT_EQ(state.position[i].w, 1.0f);
        EXPECT_EQ(state.rest[i].w, 1.0f);
        EXPECT_EQ(state.previous[i].x, 0.0f);
    }
    EXPECT_EQ(state.contact[0] | state.contact[1] | state.contactNext[0] | state.contactNext[1], 0u);
    // contactNext is the last array, so its end gives the size of the whole block: (2 + 320) * 8 =
    // 2576 bytes, or 64 for each point and 16 for the contact words.
    EXPECT_EQ(reinterpret_cast<char*>(state.contactNext + 2) - static_cast<char*>(state.buffer),
              static_cast<ptrdiff_t>((40 / 32 + 1 + 8 * 40) * 8));
    PointMassSet::FreeBuffers(state);
}

TEST(PointMassSet, InitRunsOnceAndStartsAtRestOnTheBones) {
    StateFixture f(1, {Link(0, PointMassBoneLink::kPinned), Link(0, 0)});
    // The rebuild poses the bones from the placement.
    f.bones.instance.position = Vector3(1, 2, 3);
    // Only the addresses of these two are compared; they merely serve as two distinct transform
    // sets.
    int transformSets[2];
    f.bones.instance.transformSets[0] = &transformSets[0];
    f.bones.instance.transformSets[1] = &transformSets[1];
    // The counts are global and may hold calls from earlier tests.
    ClearAnimPoseCallCounts();
    PointMassSet::Init(f.state);
    EXPECT_EQ(GetAnimPoseCallCounts().rebuildTransforms, 2) << "no previous transform set: rebuilt twice";
    EXPECT_EQ(f.bones.instance.currentTransformSet, nullptr) << "the borrowed set is handed back";
    EXPECT_EQ(f.bones.instance.previousTransformSet, &transformSets[0]);
    EXPECT_TRUE(f.state.flags & PointMassSet::kFlagActive);
    EXPECT_EQ(f.state.stamp, gGT.gameClock);
    EXPECT_EQ(f.state.previousStep, 1.0f);
    // One of the two points is pinned, so one is left to move.
    EXPECT_EQ(f.state.movingCount, 1);
    ExpectNear(f.state.position[1], Vector3(1, 2, 3));
    // The set is active by now, so a second Init must not rebuild the transforms again.
    PointMassSet::Init(f.state);
    EXPECT_EQ(GetAnimPoseCallCounts().rebuildTransforms, 2);
}

TEST(PointMassSet, StepsOncePerClockValueAndNotOnEmptyFrames) {
    StateFixture f(1, {Link(0, PointMassBoneLink::kPinned), Link(0, 0)});
    PointMassSet::Init(f.state);
    f.state.acceleration = Vector3(0, 0, -1);
    f.Step();
    const Vector3 once = f.state.position[1];
    EXPECT_LT(once.z, 0.0f);
    PointMassSet::Update(f.state);  // same clock value: a second update in the frame
    ExpectNear(f.state.position[1], once);
    // Zero, negative and NaN frame times must not move the points, but the clock value still
    // counts as handled.
    for (float frame : {0.0f, -1.0f, std::nanf("")}) {
        const int32_t before = f.state.stamp;
        f.Step(frame);
        EXPECT_NE(f.state.stamp, before) << "the stamp moves on";
        ExpectNear(f.state.position[1], once);
        EXPECT_TRUE(std::isfinite(f.state.position[1].z));
    }
    // A normal frame afterwards falls on as before, which shows that none of the bad frame times
    // was kept and spoiled the next step.
    f.Step(1.0f);
    EXPECT_LT(f.state.position[1].z, once.z);
    EXPECT_TRUE(std::isfinite(f.state.position[1].z));
}

TEST(PointMassSet, RandomImpulseOnlyWithAValidRange) {
    StateFixture f(1, {Link(0, 0), Link(0, 0)});
    PointMassSet::Init(f.state);
    f.state.impulsePoints = 4;
    f.state.impulseInterval = 1;
    // The range from -1 to 5 begins below zero and is refused, so five steps with an impulse due
    // each time leave both points in place. Raising the low end to 1 makes it valid.
    f.state.impulseLow = -1.0f;
    f.state.impulseHigh = 5.0f;
    for (int k = 0; k < 5; ++k) f.Step();
    ExpectNear(f.state.position[0], Vector3());
    ExpectNear(f.state.position[1], Vector3());
    f.state.impulseLow = 1.0f;
    SeedRand(7);
    f.Step();
    // The impulse pushes downwards by at least the low end of the range. Which point it hits is
    // random, so the lower of the two is checked.
    EXPECT_LE(std::fmin(f.state.position[0].z, f.state.position[1].z), -1.0f);

    // Across the clock's wrap the next impulse is still due one interval later.
    for (int32_t i = 0; i < 2; ++i) f.state.position[i] = f.state.previous[i] = Vector3();
    // The interval is two steps of 4096, so an impulse is due on every second step.
    f.state.impulseInterval = 8192;
    // One step on, 0x7FFFF000 + 0x1000 gives 0x80000000, the most negative clock value. Comparing
    // the times as plain signed numbers would go wrong here.
    gGT.gameClock = 0x7FFFF000;
    f.Step();   // wraps to a negative clock value; the stamp before it is long past
    const float kicked = std::fmin(f.state.position[0].z, f.state.position[1].z);
    EXPECT_LT(kicked, 0.0f);
    // Clearing both position and previous takes away the speed of the last impulse, so any
    // movement after this comes from a new one.
    for (int32_t i = 0; i < 2; ++i) f.state.position[i] = f.state.previous[i] = Vector3();
    f.Step();   // half an interval later: not yet
    ExpectNear(f.state.position[0], Vector3());
    ExpectNear(f.state.position[1], Vector3());
    f.Step();
    EXPECT_LT(std::fmin(f.state.position[0].z, f.state.position[1].z), 0.0f);
}

TEST(PointMassSet, DistanceConstraintsHoldTheFreePointAtTheLimit) {
    StateFixture f(1, {Link(0, PointMassBoneLink::kPinned), Link(0, 0)});
    PointMassSet::Init(f.state);
    // The limits are squared distances, 1 and 4 for 1 and 2 units. Bind normally squares them, but
    // this test does not go through it.
    PointConstraint c{0, 1, 1.0f, 4.0f};  // between 1 and 2 units
    f.state.constraints = &c;
    f.state.constraintCount = 1;
    f.state.position[1] = Vector3(5, 0, 0);
    f.state.previous[1] = Vector3(5, 0, 0);
    f.Step();
    // The pinned end cannot give way, so the free point takes the whole correction, from 5 down to
    // 2.
    ExpectNear(f.state.position[0], Vector3());
    ExpectNear(f.state.position[1], Vector3(2, 0, 0));
}

TEST(PointMassSet, SegmentChecksCastWithTheGameplayMaskAndPutThePointOnTheSurface) {
    // The collision world is shared, so geometry left by other tests is removed before the ray is
    // cast.
    GetMultibodySystem().Reset();
    Geometry* ball = GetMultibodySystem().CreateGeometry();
    // The ball spans z -4 to -2. The segment from the pinned point at the origin down to the free
    // point at its centre enters it at -2, where the point must end up.
    ball->InitSphere(1.0f, Vector3(0, 0, -3));
    ball->SetCollisionClass(0);
    Instance other;
    GeometryOwner record{&other, nullptr, 0, nullptr};
    ball->SetUserData(&record);
    StateFixture f(1, {Link(0, PointMassBoneLink::kPinned), Link(0, 0)});
    PointMassSet::Init(f.state);
    PointConstraintCheck check{0, 1};
    f.state.checks = &check;
    f.state.checkCount = 1;
    f.state.position[1] = f.state.previous[1] = Vector3(0, 0, -3);
    // The log is cleared after Init, so the count covers the one step below.
    ClearCollisionRayQueryLog();
    f.Step();
    EXPECT_EQ(GetCollisionRayQueryLog().count, 1);
    EXPECT_EQ(GetCollisionRayQueryLog().lastMask, 0x52C18A3u);
    EXPECT_EQ(GetCollisionRayQueryLog().lastFilter, &f.bones.instance);
    ExpectNear(f.state.position[1], Vector3(0, 0, -2));
    // The contact bits are numbered by point: bit 1 is point 1.
    EXPECT_EQ(f.state.contact[0] & 2u, 2u);
    // The ball refers to the local record, so it is removed before that goes out of scope.
    GetMultibodySystem().Reset();
}

TEST(PointMassBind, ResolvesVirtualSegmentsAndSquaresTheLimits) {
    BoneFixture bones(3);
    bones.segments[1].localTranslation = Vector3(0, 0, 2);
    bones.segments[2].localTranslation = Vector3(0, 0, 2);
    ModelVirtualSegment tip{2, 7, 0, {1.0f, 0.0f, 0.0f}};
    bones.segments[2].virtuals = &tip;
    bones.segments[2].virtualCount = 1;
    // A negative bone is the negated number of a virtual segment: -7 finds tip, number 7 on bone
    // 2. Bind rewrites the point to bone 2 with tip's offset of 1 in x.
    std::vector<PointConstraintPoint> points = {{0, 0, 0, {0, 0, 0}}, {-7, 0, 0, {0, 0, 0}}};
    std::vector<PointConstraint> constraints = {{0, 1, -1.0f, 3.0f}, {1, 0, 0.5f, -2.0f}};
    std::vector<PointConstraintRuntime> runtime(2);
    // Leftover runtime state that Bind has to clear.
    runtime[1].state[5] = 9.0f;
    PointConstraintSet set{};
    set.pointCount = 2;
    set.constraintCount = 2;
    set.runtimeCount = 2;
    PointConstraintPoint* p = ArenaCopy(points);
    PointConstraint* c = ArenaCopy(constraints);
    PointConstraintRuntime* r = ArenaCopy(runtime);
    set.points = p;
    set.constraints = c;
    set.runtime = r;
    ASSERT_TRUE(PointMassSet::Bind(set, &bones.model));
    EXPECT_EQ(p[1].bone, 2);
    EXPECT_EQ(p[1].offset[0], 1.0f);
    // The bones stand at z 2 and 4 and the tip is 1 aside in x, so the squared rest length is 17.
    // It replaces a negative limit at either end, while the others are squared: 3 becomes 9 and
    // 0.5 becomes 0.25.
    const float rest = 1.0f + 16.0f;  // (1, 0, 4) from the root
    EXPECT_FLOAT_EQ(c[0].lower, rest) << "a negative lower distance keeps the rest length";
    EXPECT_FLOAT_EQ(c[0].upper, 9.0f);
    EXPECT_FLOAT_EQ(c[1].lower, 0.25f);
    EXPECT_FLOAT_EQ(c[1].upper, rest);
    EXPECT_EQ(r[1].state[5], 0.0f);
    for (void* block : {static_cast<void*>(p), static_cast<void*>(c), static_cast<void*>(r)})
        GetDefaultAllocator()->Free(block);
}

TEST(PointMassBind, ReferencesOutsideTheModelOrTheSetDisableItForGood) {
    BoneFixture bones(2);
    // Each row breaks one reference and leaves the rest valid. The limits are the first index not
    // allowed for the two-bone model and the two-point set, or one well beyond it.
    struct Case {
        const char* what;
        int16_t pointBone;
        PointConstraint constraint;
        PointConstraintCheck check;
        int16_t rulePoint;
    } cases[] = {
        {"missing virtual segment", -3, {0, 1, 1, 1}, {0, 1}, 0},
        {"point bone past the model", 2, {0, 1, 1, 1}, {0, 1}, 0},
        {"constraint point past the set", 0, {0, 2, 1, 1}, {0, 1}, 0},
        {"check pair past the set", 0, {0, 1, 1, 1}, {1, 5}, 0},
        {"rule point past the set", 0, {0, 1, 1, 1}, {0, 1}, 9},
    };
    for (const Case& k : cases) {
        std::vector<PointConstraintPoint> points = {{k.pointBone, 0, 0, {}}, {1, 0, 0, {}}};
        PointConstraintRule rule{};
        rule.bone = 1;
        rule.points[0] = 0;
        rule.points[1] = 1;
        rule.points[2] = 0;
        rule.points[3] = k.rulePoint;
        // -1 means that the rule takes its position from no point, so it does not count as a bad
        // reference.
        rule.positionPoint = -1;
        PointConstraintPoint* p = ArenaCopy(points);
        PointConstraint* c = ArenaCopy(std::vector<PointConstraint>{k.constraint});
        PointConstraintCheck* ch = ArenaCopy(std::vector<PointConstraintCheck>{k.check});
        PointConstraintRule* ru = ArenaCopy(std::vector<PointConstraintRule>{rule});
        PointConstraintSet set{};
        set.pointCount = 2;
        set.constraintCount = 1;
        set.checkCount = 1;
        set.ruleCount = 1;
        set.points = p;
        set.constraints = c;
        set.checks = ch;
        set.rules = ru;
        EXPECT_FALSE(PointMassSet::Bind(set, &bones.model)) << k.what;
        // One bad reference empties the whole set: all the counts go to zero, those of the sound
        // arrays too.
        EXPECT_EQ(set.pointCount + set.constraintCount + set.checkCount + set.ruleCount + set.runtimeCount, 0)
            << k.what;
        // Bind leaves the arrays allocated when it fails, so they are freed here as after a
        // success.
        for (void* block : {static_cast<void*>(p), static_cast<void*>(c), static_cast<void*>(ch),
                            static_cast<void*>(ru)})
            GetDefaultAllocator()->Free(block);
    }
}

TEST(PointMassWriteBack, RootPointMovesBoneOneAndTheRootCopy) {
    StateFixture f(3, {Link(0, 0), Link(2, PointMassBoneLink::kPinned)});
    PointMassSet::Init(f.state);
    // The bone moves after Init, so point 1 can only reach (4, 4, 4) if WriteBack reads the bone
    // again.
    f.bones.SetBone(2, Vector3(4, 4, 4));
    f.state.position[0] = Vector3(7, 8, 9);
    // Index 2 is bone 1. The fourth component is set by hand to show that writing the translation
    // leaves it as it was.
    f.bones.current[2].m[3][3] = 1.0f;
    PointMassSet::WriteBack(f.state);
    ExpectNear(f.state.position[1], Vector3(4, 4, 4));  // a pinned point takes its bone's place
    // The first point places bone 1, bone 0 and the root copy at -1 alike.
    for (int32_t bone : {1, 0, -1}) {
        const Matrix4& m = f.bones.instance.boneMatrices[bone];
        EXPECT_EQ(m.m[3][0], 7.0f);
        EXPECT_EQ(m.m[3][2], 9.0f);
        EXPECT_EQ(m.m[3][3], 1.0f) << "fourth components kept";
    }
    f.state.setFlags = 1;
    f.state.position[0] = Vector3(1, 1, 1);
    PointMassSet::WriteBack(f.state);
    EXPECT_EQ(f.bones.instance.boneMatrices[1].m[3][0], 7.0f) << "flag bit 0 leaves the root alone";
}

TEST(PointMassWriteBack, OrientationRulesBuildTheBoneFrameFromPoints) {
    StateFixture f(3, {Link(2, 0), Link(2, 0), Link(2, 0), Link(2, 0)});
    // Set before anything is written back, so the points used for the directions do not also move
    // the root.
    f.state.setFlags = 1;
    PointMassSet::Init(f.state);
    f.state.position[0] = Vector3(0, 0, 0);
    f.state.position[1] = Vector3(0, 2, 0);   // first direction +y
    f.state.position[2] = Vector3(0, 0, 0);
    f.state.position[3] = Vector3(0, 0, 3);   // second direction +z
    // The bone stands 1 above its parent at rest. With the parent at (10, 0, 0) a rule without a
    // position point must place it at (10, 0, 1).
    f.bones.segments[2].localTranslation = Vector3(0, 0, 1);
    f.bones.SetBone(1, Vector3(10, 0, 0));
    PointConstraintRule rule{};
    rule.bone = 2;
    rule.points[0] = 0;
    rule.points[1] = 1;
    rule.points[2] = 2;
    rule.points[3] = 3;
    rule.positionPoint = -1;
    f.state.rules = &rule;
    f.state.ruleCount = 1;
    // The first direction runs from point 0 to 1, the second from 2 to 3. Kind 0 makes them x and
    // y, kind 1 makes them y and z, and kind 6 is kind 0 with x alone negated. Kind 3 uses just
    // the first: it turns the parent's frame a quarter turn about z, so y becomes -x.
    struct Case { uint8_t kind; Vector3 x; Vector3 y; Vector3 z; } cases[] = {
        {0, Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 0, 0)},
        {1, Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)},
        {6, Vector3(0, -1, 0), Vector3(0, 0, 1), Vector3(1, 0, 0)},
        {3, Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(0, 0, 1)},   // parent x turned onto +y
    };
    for (const Case& c : cases) {
        // The state holds a pointer to this rule, so changing it here is enough for the next
        // WriteBack.
        rule.kind = c.kind;
        PointMassSet::WriteBack(f.state);
        const Matrix4& m = f.bones.instance.boneMatrices[2];
        ExpectNear(Vector3(m.m[0][0], m.m[0][1], m.m[0][2]), c.x);
        ExpectNear(Vector3(m.m[1][0], m.m[1][1], m.m[1][2]), c.y);
        ExpectNear(Vector3(m.m[2][0], m.m[2][1], m.m[2][2]), c.z);
        ExpectNear(Vector3(m.m[3][0], m.m[3][1], m.m[3][2]), Vector3(10, 0, 1));  // rest offset from the parent
    }
    rule.kind = 3;
    // Now the bone is placed at point 1, (0, 2, 0), instead of at its rest offset.
    rule.positionPoint = 1;
    rule.flags = 4;  // clamp z into [-0.5, 0.5]
    rule.order = 0;
    rule.upper[2] = 0.5f;
    rule.lower[2] = -0.5f;
    PointMassSet::WriteBack(f.state);
    const Matrix4& m = f.bones.instance.boneMatrices[2];
    Vector3 angles;
    EulerFromMatrix4XYZ(angles, m);
    // Unclamped, the angle would be 1.571; the limit brings it down to 0.5.
    EXPECT_NEAR(angles.z, 0.5f, 1e-4f) << "a quarter turn clamped";
    ExpectNear(Vector3(m.m[3][0], m.m[3][1], m.m[3][2]), Vector3(0, 2, 0));
}

TEST(PointMassSet, ContactDampsTheNextStepAndWindPushesFreePoints) {
    StateFixture f(1, {Link(0, 0), Link(0, 0)});
    PointMassSet::Init(f.state);
    // Both points move one unit a step; point 1 was in contact during the last step.
    for (int32_t i = 0; i < 2; ++i) {
        // Position less previous is the speed, here 1 in x for both points.
        f.state.position[i] = Vector3(0, 0, 0, 1.0f);
        f.state.previous[i] = Vector3(-1, 0, 0, 1.0f);
    }
    f.state.contact[0] = 2u;
    f.Step();
    EXPECT_FLOAT_EQ(f.state.position[0].x, 1.0f);
    // A contact in the last step takes off 5 percent of the speed: 1 becomes 0.95.
    EXPECT_FLOAT_EQ(f.state.position[1].x, 0.95f);
    EXPECT_EQ(f.state.contact[0], 0u) << "contacts are kept for one step only";

    // At clock 0 the gust terms are 0: what is left is the jitter, which with
    // RAND_MAX 0x7FFF lies in [-0.2, -0.1) times the strength. It moves the point
    // before the integration, so it also counts as the step's velocity: twice.
    for (int32_t i = 0; i < 2; ++i) f.state.previous[i] = f.state.position[i] = Vector3();
    f.state.windStrength = 1.0f;
    // The step adds 4096 and brings the clock to exactly 0.
    gGT.gameClock = -4096;
    f.Step();  // clock 0
    for (int32_t i = 0; i < 2; ++i) {
        // Twice the jitter lies from -0.4 up to -0.2. The small margin allows for rounding at the
        // upper end.
        EXPECT_LT(f.state.position[i].x, -0.2f + 1e-6f);
        EXPECT_GE(f.state.position[i].x, -0.4f);
    }
}

TEST(PointMassSet, CollidersPushPointsOutOfCapsulesPlanesAndVolumes) {
    StateFixture f(2, {Link(0, 0), Link(0, 0), Link(0, 0), Link(0, 0)});
    PointMassSet::Init(f.state);
    f.bones.SetBone(1, Vector3(10, 0, 0));
    // The capsule stands along z at bone 1 with radius 2. A point at x 10.5 is half a unit from
    // its axis and is pushed straight out to 12, keeping its z of 3.
    PointMassCapsule capsule{1, Vector3(0, 0, -5), Vector3(0, 0, 5), 2.0f};
    PointMassBonePlane plane{0, Vector3(0, 0, 1), 1.0f};   // z >= 1 at bone 0
    PointMassVolume volume{{0, 1, 2, 3}};
    auto place = [&](const Vector3 (&at)[4]) {
        // Position and previous are set alike, so the points start without speed and any movement
        // comes from the collider.
        for (int32_t i = 0; i < 4; ++i) f.state.position[i] = f.state.previous[i] = at[i];
    };
    f.state.capsules = &capsule;
    f.state.capsuleCount = 1;
    place({Vector3(10.5f, 0, 3), Vector3(0, 0, 5), Vector3(1, 0, 5), Vector3(0, 1, 5)});
    f.Step();
    EXPECT_NEAR(f.state.position[0].x, 12.0f, 1e-5f) << "onto the capsule's surface";
    EXPECT_NEAR(f.state.position[0].z, 3.0f, 1e-5f);
    // Each collider is switched off before the next is tried, so just one acts at a time.
    f.state.capsuleCount = 0;

    f.state.planes = &plane;
    f.state.planeCount = 1;
    // The first point is below the plane and is lifted straight up to z 1. The others are at z 5,
    // already on the right side.
    place({Vector3(3, 3, -2), Vector3(0, 0, 5), Vector3(1, 0, 5), Vector3(0, 1, 5)});
    f.Step();
    ExpectNear(f.state.position[0], Vector3(3, 3, 1));
    f.state.planeCount = 0;

    f.state.volumes = &volume;
    f.state.volumeCount = 1;
    // Points 0 to 2 form a triangle in the plane z = 0, and point 3 lies half a unit behind it. It
    // is mirrored to +0.5, and its previous position with it, as otherwise the jump would count as
    // speed.
    place({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0.2f, 0.2f, -0.5f)});
    f.Step();
    EXPECT_NEAR(f.state.position[3].z, 0.5f, 1e-5f) << "reflected in front of the triangle";
    EXPECT_NEAR(f.state.previous[3].z, 0.5f, 1e-5f) << "its previous position too";
}

// Binding at load goes over every set of the definition: a sound set binds, a
// broken one is disabled, and without a model to pin to none stays enabled.
TEST(PointMassBind, BindDefinitionBindsEachSetAndDisablesAllWithoutAModel) {
    BoneFixture bones(2);
    bones.segments[1].localTranslation = Vector3(0, 0, 3);
    for (bool withModel : {true, false}) {
        // The arrays are made afresh in each round, since binding rewrites the limits and the
        // counts.
        PointConstraintPoint* p = ArenaCopy(std::vector<PointConstraintPoint>{{0, 0, 0, {}}, {1, 0, 0, {}}});
        PointConstraintPoint* bad = ArenaCopy(std::vector<PointConstraintPoint>{{5, 0, 0, {}}});
        PointConstraint* c = ArenaCopy(std::vector<PointConstraint>{{0, 1, -1.0f, 4.0f}});
        std::vector<PointConstraintSet> sets(2);
        // Everything not filled in below is zero, so the unused arrays have no entries.
        std::memset(static_cast<void*>(sets.data()), 0, sizeof(PointConstraintSet) * 2);
        sets[0].pointCount = 2;
        sets[0].constraintCount = 1;
        sets[0].points = p;
        sets[0].constraints = c;
        sets[1].pointCount = 1;
        sets[1].points = bad;
        PointConstraintSet* arenaSets = ArenaCopy(sets);
        ObjectDefinition def{};
        def.pointSetCount = 2;
        def.pointSets = arenaSets;

        // The result is the number of sets that were bound. With the model that is 1 of the 2,
        // since bone 5 does not exist among two bones.
        EXPECT_EQ(PointMassSet_BindDefinition(def, withModel ? &bones.model : nullptr), withModel ? 1 : 0);
        EXPECT_EQ(arenaSets[0].pointCount, withModel ? 2 : 0);
        EXPECT_EQ(arenaSets[1].pointCount, 0);
        if (withModel) {
            // Bone 1 is 3 units from the root, so the negative lower limit becomes 3 * 3 = 9.
            EXPECT_FLOAT_EQ(c[0].lower, 9.0f) << "rest length squared";
        }
        for (void* block : {static_cast<void*>(p), static_cast<void*>(bad), static_cast<void*>(c),
                            static_cast<void*>(arenaSets)})
            GetDefaultAllocator()->Free(block);
    }
}
