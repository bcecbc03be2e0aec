/*
 * Checks cloth simulation from the scheduling weights down to the solver job, mostly on a
 * hand-built cloth of two particles, one edge and one collider. A test poses the bones, marks the
 * cloth as scheduled and calls the update, which fills the piece from the bones and queues a job.
 * Results may be read once the wait for jobs returns, since until then a worker may still be
 * writing the piece. Frame time and the job log are global, so they are set or cleared before a
 * test relies on them.
 */
#include "instance/model/cloth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "instance/model/instance_pose.h"
#include "instance/model/point_mass.h"
#include "physics/cloth_job.h"
#include "support/bone_fixture.h"
#include "support/worker_scope.h"

using namespace qel;
using testsupport::BoneFixture;

namespace {

// One instance with a one-piece cloth: particle 0 skinned to bone 0 (bind
// offset -1 on x, so it sits one unit along x from the bone), particle 1 free,
// one collider on bone 0.
struct ClothFixture {
    BoneFixture bones{2};
    VectorMap<void*> components;
    ClothInfluence influence{Vector3(-1, 0, 0), 1.0f, 0};
    ClothParticleDesc particleDescs[2] = {{ClothParticleDesc::kSkinned, 1, &influence}, {0, 0, nullptr}};
    ClothAnchor anchor{1, Vector3(0, 0, 1)};
    ClothPieceDesc pieceDesc{0, 1, &anchor, particleDescs};
    // The LOD reaches the piece through an index: it lists one group, the group lists one index,
    // and 0 is the single piece. A second piece would need its own index here as well as its own
    // description.
    int32_t pieceIndex = 0;
    ClothAnchorGroup group{1, &pieceIndex};
    ClothLod lod{1, &group};
    ClothData data{1, &pieceDesc, 1, &lod};
    ClothParticle particles[2] = {};
    ClothEdgeState constraints[1] = {};
    ClothCollider colliders[1] = {};
    int16_t order[2] = {0, 1};
    int16_t partners[2] = {1, 0};
    ClothEdge edges[1] = {{0.0f, 0, 1}};
    Vector3 anchors[1];
    ClothPiece piece{};
    Cloth cloth;

    // Stores pointers to the fixture's own members, so a fixture must stay where it was built: a
    // copy would still point into the old one.
    ClothFixture() {
        piece.header = ClothPieceHeader{};
        piece.header.edges = edges;
        piece.header.particleOrder = order;
        piece.header.partners = partners;
        piece.header.particles = particles;
        piece.header.edgeStates = constraints;
        piece.header.colliders = colliders;
        piece.header.particleCount = 2;
        piece.header.edgeCount = 1;
        piece.header.colliderCount = 1;
        // A scheduled frame is expected to leave 0 and 1 here. Starting from 7 makes an entry that
        // was not written show up.
        piece.header.cleared[0] = piece.header.cleared[1] = 7;
        piece.flags = ClothPiece::kFlagActive;
        piece.weight = 1.0f;
        piece.windFactor = 1.0f;
        piece.anchors = anchors;
        colliders[0].kind = ClothCollider::kPointAxis;
        colliders[0].firstBone = 0;
        cloth.owner = &bones.instance;
        cloth.pieces = &piece;
        cloth.data = &data;
        cloth.lod = 0;
        cloth.initialised = 1;
        components.Insert(kComponentCloth, &cloth);
        bones.instance.components = &components;
        // These are globals that a test may change, so each new fixture puts them back to 1 and
        // does not inherit a value such as the 0.5 used further down.
        gGT.frameTime = 1.0f;
        gGT.speedMultiplierTarget = 1.0f;
    }
    // Runs one scheduled frame to its end. The update clears the scheduled mark, so it has to be
    // set again for each frame, and the wait must come before a test reads the piece.
    void Frame(float dt) {
        cloth.scheduled = 1;
        Cloth::Update(&cloth, dt);
        ClothRegistry::WaitForJobs();
    }
};

}  // namespace

// The band runs from 10 to 20, so a cloth at 15 has t = 0.5. A mid cloth gains t per pass and
// gives up 1 when it runs. After the first pass both hold 1.5 and one drops to 0.5; in the second
// the waiting one reaches 2.0 and runs, ending at 1.0, while the other climbs from 0.5 to 1.0.
TEST(ClothSchedule, NearClothsSimulateEveryFrameAndMidRangeOnesTakeTurns) {
    BoneFixture near(1), mid1(1), mid2(1), far(1);
    near.instance.position = Vector3(1, 0, 0);
    mid1.instance.position = Vector3(15, 0, 0);   // t = 0.5
    mid2.instance.position = Vector3(15, 0, 0);
    far.instance.position = Vector3(50, 0, 0);
    DistanceWeightedInstances registry;
    registry.Add(&near.instance, 10.0f, 20.0f);
    registry.Add(&mid1.instance, 10.0f, 20.0f);
    registry.Add(&mid2.instance, 10.0f, 20.0f);
    registry.Add(&far.instance, 10.0f, 20.0f);
    // Looks an entry up by its instance because scheduling reorders the list. The fallback of -100
    // matches no expected weight, so a lost entry fails the test.
    auto weightOf = [&](const Instance* i) {
        for (const auto& e : registry.entries)
            if (e.instance == i) return e.weight;
        return -100.0f;
    };
    ClothRegistry::Schedule(registry);
    EXPECT_FLOAT_EQ(weightOf(&near.instance), 1.1f);
    EXPECT_FLOAT_EQ(weightOf(&far.instance), 0.0f);
    // Both mid cloths weigh 1.5; the sum of t is 1: one of them is scheduled.
    EXPECT_FLOAT_EQ(weightOf(&mid1.instance) + weightOf(&mid2.instance), 1.5f + 0.5f);
    ClothRegistry::Schedule(registry);
    EXPECT_FLOAT_EQ(weightOf(&near.instance), 1.1f) << "2.1 again, then scheduled";
    EXPECT_FLOAT_EQ(weightOf(&mid1.instance), 1.0f) << "the waiting cloth caught up and ran";
    EXPECT_FLOAT_EQ(weightOf(&mid2.instance), 1.0f);
    EXPECT_EQ(registry.entries[0].instance, &near.instance) << "largest weight first";
}

// A band from 10 to 10 has no width to divide by, and a NaN position gives a NaN distance. A NaN
// weight would also spoil the ordering, since it compares false with everything.
TEST(ClothSchedule, ZeroWidthBandsAndBrokenPositionsGiveNoNaN) {
    BoneFixture edge(1), broken(1);
    edge.instance.position = Vector3(10, 0, 0);
    broken.instance.position = Vector3(std::nanf(""), 0, 0);
    DistanceWeightedInstances registry;
    registry.Add(&edge.instance, 10.0f, 10.0f);
    registry.Add(&broken.instance, 10.0f, 20.0f);
    ClothRegistry::Schedule(registry);
    for (const auto& e : registry.entries) EXPECT_FALSE(std::isnan(e.weight));
    EXPECT_FLOAT_EQ(registry.entries[0].weight, 1.0f) << "t = 1 inside a zero-width band: 1 + 1, scheduled";
}

TEST(ClothUpdate, LongFramesRunTwoIterationsUntil90FramesPass) {
    ClothFixture f;
    f.Frame(1.5f);
    EXPECT_EQ(f.piece.header.substepFactorA, 2);
    EXPECT_EQ(f.cloth.longFrame, 1);
    // One long frame sets the mark, and the count then runs over short ones: after 89 the factor
    // is still 2, the 90th clears the mark, and the frame after that is the one checked for a
    // factor of 1.
    for (int k = 0; k < 89; ++k) f.Frame(1.0f);
    EXPECT_EQ(f.piece.header.substepFactorA, 2);
    f.Frame(1.0f);
    EXPECT_EQ(f.cloth.longFrame, 0);
    f.Frame(1.0f);
    EXPECT_EQ(f.piece.header.substepFactorA, 1);
    f.cloth.highQuality = 1;
    f.Frame(1.0f);
    EXPECT_EQ(f.piece.header.substepFactorA, 15);
    EXPECT_FLOAT_EQ(f.piece.header.time, 15.0f);
}

TEST(ClothUpdate, StepIsClampedToTwoFramesAndQueuedWithItsBuffers) {
    ClothFixture f;
    ClearClothJobLog();
    f.Frame(5.0f);
    EXPECT_FLOAT_EQ(f.piece.header.time, 2.0f);
    EXPECT_FLOAT_EQ(f.piece.header.damping, 0.1f);
    EXPECT_EQ(f.piece.header.cleared[0], 0);
    EXPECT_EQ(f.piece.header.cleared[1], 1) << "the job ran on this piece";
    const ClothJobLog log = GetClothJobLog();
    EXPECT_EQ(log.runs, 1);
    EXPECT_EQ(log.flags & 1u, 1u);
    ASSERT_EQ(log.bufferCount, 4);
    EXPECT_EQ(log.bufferSizes[0], sizeof(ClothPieceHeader));
    EXPECT_EQ(log.bufferSizes[1], 2u * 64u);
    EXPECT_EQ(log.bufferSizes[2], 48u);
    EXPECT_EQ(log.bufferSizes[3], 128u);
    // The read-only sizes follow from the fixture: two lists of two int16_t at 4 bytes each, then
    // the single edge at 8 bytes.
    ASSERT_EQ(log.constBufferCount, 3);
    EXPECT_EQ(log.constBufferSizes[0], 4u);
    EXPECT_EQ(log.constBufferSizes[1], 4u);
    EXPECT_EQ(log.constBufferSizes[2], 8u);
    EXPECT_EQ(f.cloth.scheduled, 0);
}

TEST(ClothUpdate, SkinnedParticlesAndCollidersFollowTheBones) {
    ClothFixture f;
    f.bones.SetOldBone(0, Vector3(0, 0, 0));
    f.bones.SetBone(0, Vector3(0, 2, 0));
    f.bones.SetBone(1, Vector3(0, 0, 5));
    // The particle starts from the previous pose and gets the speed that carries it to the current
    // one: y goes from 0 to 2 in a step of 1, so its velocity is 2. The collider is placed at the
    // current pose at once, with the same velocity.
    f.Frame(1.0f);
    EXPECT_FLOAT_EQ(f.particles[0].position.x, 1.0f) << "the previous pose, one unit along x";
    EXPECT_FLOAT_EQ(f.particles[0].velocity.y, 2.0f);
    EXPECT_FLOAT_EQ(f.colliders[0].first.y, 2.0f);
    EXPECT_FLOAT_EQ(f.colliders[0].firstVelocity.y, 2.0f);
    EXPECT_FLOAT_EQ(f.colliders[0].firstAxis.z, 1.0f);
    EXPECT_FLOAT_EQ(f.anchors[0].z, 6.0f) << "anchor offset carried by its bone";

    // A translated cloth takes its current skinned place at rest, once.
    Cloth::Translate(&f.cloth, Vector3(100, 0, 0));
    EXPECT_EQ(f.cloth.moved, 1);
    // The bones have not changed since the last frame, so the zero velocity comes from the moved
    // mark alone. This frame uses the mark up, and the next one reports 2 again.
    f.Frame(1.0f);
    EXPECT_FLOAT_EQ(f.particles[0].position.y, 2.0f);
    EXPECT_FLOAT_EQ(f.particles[0].velocity.y, 0.0f);
    EXPECT_FLOAT_EQ(f.colliders[0].firstVelocity.y, 0.0f);
    EXPECT_EQ(f.cloth.moved, 0);
    f.Frame(1.0f);
    EXPECT_FLOAT_EQ(f.particles[0].velocity.y, 2.0f);
}

// A collider on a bone the instance does not have is left out of the
// simulation rather than standing where it last was.
TEST(ClothUpdate, CollidersOnMissingBonesSitOutUntilFound) {
    ClothFixture f;
    // The fixture has two bones, so index 5 does not exist, nor does 9 below. The mark is worked
    // out again each frame, which is why a valid index brings the collider back without a reset.
    f.colliders[0].firstBone = 5;
    f.Frame(1.0f);
    EXPECT_EQ(f.colliders[0].unresolved, 1);
    f.colliders[0].firstBone = 0;
    f.Frame(1.0f);
    EXPECT_EQ(f.colliders[0].unresolved, 0);
    f.colliders[0].kind = ClothCollider::kTwoPoint;
    f.colliders[0].secondBone = 9;
    f.Frame(1.0f);
    EXPECT_EQ(f.colliders[0].unresolved, 1) << "a capsule needs both ends";
}

TEST(ClothUpdate, ZeroStepGivesZeroVelocities) {
    ClothFixture f;
    f.bones.SetBone(0, Vector3(0, 2, 0));
    // Calls the two steps directly with a step of zero. Dividing a movement by it would give
    // infinity, or NaN where nothing moved, and either would spread through the solver.
    Cloth::UpdateSkinnedParticles(&f.cloth, f.piece, 0.0f);
    Cloth::UpdateColliders(&f.cloth, f.piece, 0.0f);
    EXPECT_EQ(f.particles[0].velocity.y, 0.0f);
    EXPECT_EQ(f.colliders[0].firstVelocity.y, 0.0f);
    EXPECT_EQ(f.colliders[0].axialSpeed, 0.0f);
}

TEST(ClothUpdate, UnscheduledClothFollowsItsAnchorBoneRigidly) {
    ClothFixture f;
    f.bones.SetOldBone(0, Vector3(0, 0, 0));
    f.bones.SetBone(0, Vector3(3, 0, 0));
    f.particles[1].position = Vector3(0, 1, 0);
    ClearClothJobLog();
    f.cloth.scheduled = 0;
    Cloth::Update(&f.cloth, 1.0f);
    ClothRegistry::WaitForJobs();
    EXPECT_EQ(GetClothJobLog().runs, 0);
    EXPECT_FLOAT_EQ(f.particles[1].position.x, 3.0f);
    EXPECT_FLOAT_EQ(f.particles[1].position.y, 1.0f);
    f.bones.instance.matrixFlags = kMatrixFlagDoubleBuffered;
    // Puts the particle back at the origin, so a move by the bone's 3 units would be seen at once.
    f.particles[1].position = Vector3();
    Cloth::Update(&f.cloth, 1.0f);
    EXPECT_FLOAT_EQ(f.particles[1].position.x, 0.0f) << "without both poses nothing moves";
}

TEST(ClothUpdate, FirstUpdateTranslatesToTheInstanceAndRunsTheSetUpSteps) {
    ClothFixture f;
    f.cloth.initialised = 0;
    f.bones.instance.position = Vector3(0, 0, 10);
    ClearAnimPoseCallCounts();
    // With the cloth unscheduled, the moved mark set by the first translation stays up for the
    // next simulated frame instead of being used here.
    f.cloth.scheduled = 0;
    Cloth::Update(&f.cloth, 1.0f);
    EXPECT_EQ(f.cloth.initialised, 1);
    EXPECT_EQ(GetAnimPoseCallCounts().clothPin, 1);
    EXPECT_EQ(GetAnimPoseCallCounts().clothInitialPose, 1);
    EXPECT_EQ(f.cloth.moved, 1);
}

TEST(ClothUpdateInstance, StepsPointMassSetsFirstAndScalesTimeScaledInstances) {
    ClothFixture f;
    PointMassBoneLink links[1] = {};
    PointMassSet set;
    set.owner = &f.bones.instance;
    set.pointCount = 1;
    set.links = links;
    set.acceleration = Vector3(0, 0, -1);
    PointMassSet::Init(set);
    PointMassSetList list{1, &set};
    f.bones.instance.pointMassSets = &list;
    f.bones.instance.flags2 = kInstanceFlag2PointMasses;
    f.bones.instance.flags = kInstanceFlagTimeScaled;
    // The clock is advanced in unsigned arithmetic because a signed sum that passes the largest
    // int32_t would be undefined behaviour.
    gGT.gameClock = static_cast<int32_t>(static_cast<uint32_t>(gGT.gameClock) + 4096u);
    gGT.frameTime = 1.0f;
    gGT.speedMultiplierTarget = 0.5f;
    f.cloth.scheduled = 1;
    Cloth::UpdateInstance(&f.bones.instance);
    ClothRegistry::WaitForJobs();
    EXPECT_LT(set.position[0].z, 0.0f) << "the point-mass set stepped";
    EXPECT_FLOAT_EQ(f.piece.header.time, 2.0f) << "1 / 0.5";
    PointMassSet::FreeBuffers(set);
}

// Jobs on worker threads: the main thread leaves the pieces alone until the wait.
TEST(ClothJobs, PiecesOfManyClothsSimulateOnWorkersAndAreDoneAfterTheWait) {
    testsupport::WorkerScope workers(3);
    GetDistanceWeightedInstances().ResetChain();
    // The vector is built at its final size, as growing it would move fixtures that hold pointers
    // into themselves.
    std::vector<ClothFixture> cloths(12);
    // Particle 1 of each cloth is free and falls onto the plane of bone 0.
    for (ClothFixture& f : cloths) {
        f.particles[1].inverseMass = 1.0f;
        f.particles[1].position = Vector3(0, 0, 10);
        f.piece.header.gravityZ = -1.0f;
    }
    ClearClothJobLog();
    for (int frame = 0; frame < 5; ++frame) {
        // Queues the jobs of the twelve cloths before a single wait, so that several can be in
        // flight together. Nothing in this loop may read or write a piece that is already queued.
        for (ClothFixture& f : cloths) {
            f.cloth.scheduled = 1;
            Cloth::Update(&f.cloth, 1.0f);
        }
        ClothRegistry::WaitForJobs();
        for (ClothFixture& f : cloths) EXPECT_EQ(f.piece.header.cleared[1], 1);
    }
    EXPECT_EQ(GetClothJobLog().runs, 5 * 12);
    for (ClothFixture& f : cloths) {
        EXPECT_LT(f.particles[1].position.z, 10.0f) << "the solver ran on a worker";
        EXPECT_GE(f.particles[1].position.z, 0.0f) << "and kept it above the plane";
    }
    GetDistanceWeightedInstances().ResetChain();
}
