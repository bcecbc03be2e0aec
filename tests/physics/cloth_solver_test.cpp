// The cloth solver on small hand-built pieces: what it does to free and pinned
// particles, edges at and away from their limits, planes and spheres; and the
// job that runs it on a record's buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "physics/cloth_piece.h"
#include "physics/cloth_job.h"

using qel::Vector3;

namespace {

// A piece of n particles (all free unless pinned) with edges and colliders
// added by the case; gravity, damping and wind are off until set.
struct Piece {
    std::vector<ClothParticle> particles;
    std::vector<ClothEdgeState> edges;
    std::vector<ClothEdge> pairs;
    std::vector<ClothCollider> colliders;
    std::vector<int16_t> order;
    std::vector<int16_t> partners;
    std::vector<uint8_t> touched;
    ClothPieceHeader header{};

    explicit Piece(int32_t n) : particles(static_cast<size_t>(n)), touched(static_cast<size_t>(n), 0) {
        for (int32_t i = 0; i < n; ++i) {
            particles[static_cast<size_t>(i)].inverseMass = 1.0f;
            order.push_back(static_cast<int16_t>(i));
            partners.push_back(-1);
        }
        header.damping = 0.0f;
        header.substepFactorA = 1;
        header.time = 1.0f;
    }
    void Pin(int32_t i) { particles[static_cast<size_t>(i)].inverseMass = 0.0f; }
    void Edge(uint16_t a, uint16_t b, float maxLength, float minLength = 0.0f) {
        ClothEdgeState c;
        c.maxLength = maxLength;
        c.minLength = minLength;
        const float sum = particles[a].inverseMass + particles[b].inverseMass;
        c.effectiveMass = sum > 0.0f ? 1.0f / sum : 1.0f;
        edges.push_back(c);
        pairs.push_back(ClothEdge{maxLength, a, b});
    }
    ClothPieceHeader& Header() {
        header.particleOrder = order.data();
        header.partners = partners.data();
        header.edges = pairs.data();
        header.particles = particles.data();
        header.edgeStates = edges.data();
        header.colliders = colliders.data();
        header.particleCount = static_cast<int32_t>(particles.size());
        header.edgeCount = static_cast<int32_t>(edges.size());
        header.colliderCount = static_cast<int32_t>(colliders.size());
        return header;
    }
    void Frames(int32_t count) {
        for (int32_t k = 0; k < count; ++k) ClothPiece::Simulate(Header(), touched.data());
    }
    Vector3 P(int32_t i) const { return particles[static_cast<size_t>(i)].position; }
    Vector3 Vel(int32_t i) const { return particles[static_cast<size_t>(i)].velocity; }
};

float Distance(const Vector3& a, const Vector3& b) { return qel::Vector3Length(b - a); }

}  // namespace

TEST(ClothSolver, PinnedParticlesAndEdgesBetweenThemNeverMove) {
    Piece piece(2);
    piece.Pin(0);
    piece.Pin(1);
    piece.particles[0].velocity = Vector3(3.0f, 0.0f, 0.0f);
    piece.particles[1].position = Vector3(50.0f, 0.0f, 0.0f);
    piece.Edge(0, 1, 10.0f);   // stretched five times over
    // What an owner gives an edge without mass: 1 / (0 + 0).
    piece.edges[0].effectiveMass = std::numeric_limits<float>::infinity();
    piece.header.gravityZ = -3.0f;
    piece.header.externalForce = qel::Vector4(1.0f, 1.0f, 0.0f, 0.0f);
    piece.header.substepFactorA = 7;
    piece.Frames(20);
    EXPECT_EQ(piece.P(0).x, 0.0f);
    EXPECT_EQ(piece.Vel(0).x, 3.0f) << "a pinned particle keeps its velocity too";
    EXPECT_EQ(piece.P(1).x, 50.0f);
    EXPECT_EQ(piece.P(1).z, 0.0f);
    EXPECT_EQ(piece.edges[0].accumulated, 0.0f) << "the edge is left out, not solved";
    EXPECT_EQ(piece.edges[0].bias, 0.0f);
}

TEST(ClothSolver, NoSubstepsOrNoTimeLeaveThePieceUnchanged) {
    struct Case {
        const char* label;
        int32_t factorA;
        int32_t factorB;
        float time;
    } cases[] = {{"zero substeps", 0, 1, 1.0f},        {"negative substeps", -3, 1, 1.0f},
                 {"zero time", 4, 1, 0.0f},            {"A x 0", 3, 0, 1.0f},
                 {"0 x B", 0, 5, 1.0f},                {"negative product", -2, 3, 1.0f}};
    for (const Case& c : cases) {
        Piece piece(1);
        piece.header.gravityZ = -1.0f;
        piece.header.substepFactorA = c.factorA;
        piece.header.substepFactorB = c.factorB;
        piece.header.time = c.time;
        piece.Frames(5);
        EXPECT_EQ(piece.P(0).z, 0.0f) << c.label;
        EXPECT_EQ(piece.Vel(0).z, 0.0f) << c.label;
    }
}

// The time is cut into A x B substeps: 2 x 3 steps as 6 x 1 does, not as 2 or 3.
TEST(ClothSolver, SubstepsAreTheProductOfBothFactors) {
    auto fall = [](int32_t a, int32_t b) {
        Piece piece(1);
        piece.header.gravityZ = -1.0f;
        piece.header.substepFactorA = a;
        piece.header.substepFactorB = b;
        piece.Frames(1);
        return piece.P(0).z;
    };
    // n substeps of 1/n under g = -1: z = -(n + 1) / (2 n).
    EXPECT_FLOAT_EQ(fall(2, 3), fall(6, 1));
    EXPECT_FLOAT_EQ(fall(2, 3), -7.0f / 12.0f);
    EXPECT_NE(fall(2, 3), fall(2, 1));
}

// v += (anchor - p) x stiffness x bias, bias = (1 - (1 - relaxation)^h) / h;
// a fixed particle stays, and no stiffness is no spring.
TEST(ClothSolver, AnchorSpringPullsFreeParticlesTowardTheirAnchors) {
    struct Case {
        const char* label;
        float stiffness;
        float inverseMass;
        float velocityX;
    } cases[] = {{"free particle", 0.5f, 1.0f, 2.5f},  // 10 x 0.5 x 0.5
                 {"heavier particle, same pull", 0.5f, 0.25f, 2.5f},
                 {"fixed particle", 0.5f, 0.0f, 0.0f},
                 {"no stiffness", 0.0f, 1.0f, 0.0f},
                 {"negative stiffness", -1.0f, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        Piece piece(1);
        piece.particles[0].inverseMass = c.inverseMass;
        piece.particles[0].anchor = Vector3(10.0f, 0.0f, 0.0f);
        piece.header.anchorStiffness = c.stiffness;
        piece.header.relaxation = 0.5f;
        piece.Frames(1);
        EXPECT_FLOAT_EQ(piece.Vel(0).x, c.velocityX) << c.label;
        EXPECT_FLOAT_EQ(piece.P(0).x, c.velocityX) << c.label;
    }
    // Held by its spring alone, a strand end settles on its anchor.
    Piece piece(1);
    piece.particles[0].anchor = Vector3(0.0f, 6.0f, -4.0f);
    piece.header.anchorStiffness = 0.2f;
    piece.header.damping = 0.3f;
    piece.Frames(300);
    EXPECT_NEAR(piece.P(0).y, 6.0f, 0.01f);
    EXPECT_NEAR(piece.P(0).z, -4.0f, 0.01f);
}

// v' = v x (1 - damping)^h + (0, 0, g h) + wind x inverse mass x h; p' = p + v' h.
TEST(ClothSolver, FreeParticleTakesDampingGravityAndWindScaledByItsInverseMass) {
    Piece piece(1);
    piece.particles[0].inverseMass = 0.5f;
    piece.particles[0].velocity = Vector3(0.0f, 4.0f, 0.0f);
    piece.header.damping = 0.75f;   // (1 - 0.75)^0.5 = 0.5 per half-frame substep
    piece.header.gravityZ = -2.0f;
    piece.header.externalForce = qel::Vector4(8.0f, 0.0f, 0.0f, 0.0f);
    piece.header.substepFactorA = 2;
    piece.header.time = 1.0f;
    piece.Frames(1);
    // Substep 1: v = (2, 2, -1), p = (1, 1, -0.5); substep 2: v = (3, 1, -1.5), p = (2.5, 1.5, -1.25).
    EXPECT_FLOAT_EQ(piece.Vel(0).x, 3.0f);
    EXPECT_FLOAT_EQ(piece.Vel(0).y, 1.0f);
    EXPECT_FLOAT_EQ(piece.Vel(0).z, -1.5f);
    EXPECT_FLOAT_EQ(piece.P(0).x, 2.5f);
    EXPECT_FLOAT_EQ(piece.P(0).y, 1.5f);
    EXPECT_FLOAT_EQ(piece.P(0).z, -1.25f);
}

// A strand laid out sideways from its pin falls and comes to rest hanging
// straight below it, no longer than its edges.
TEST(ClothSolver, SidewaysStrandSettlesHangingBelowItsPin) {
    Piece piece(4);
    piece.Pin(0);
    for (int32_t i = 0; i < 4; ++i) piece.particles[static_cast<size_t>(i)].position = Vector3(10.0f * i, 0.0f, 0.0f);
    for (uint16_t i = 0; i < 3; ++i) piece.Edge(i, static_cast<uint16_t>(i + 1), 10.0f);
    piece.header.gravityZ = -0.35f;
    piece.header.damping = 0.1f;
    piece.header.velocityIterations = 6;
    piece.header.positionIterations = 2;
    piece.Frames(600);
    for (int32_t i = 1; i < 4; ++i) {
        EXPECT_NEAR(piece.P(i).x, 0.0f, 0.5f) << i;
        EXPECT_NEAR(piece.P(i).z, -10.0f * i, 0.5f) << i;
        EXPECT_LT(Distance(piece.P(i - 1), piece.P(i)), 10.05f) << "edge " << i;
        EXPECT_NEAR(piece.Vel(i).z, 0.0f, 0.05f) << "at rest " << i;
    }
}

TEST(ClothSolver, EdgeWithoutLimitsNeverActsAndMinimumPushesApart) {
    Piece loose(2);
    loose.particles[1].position = Vector3(1.0f, 0.0f, 0.0f);
    loose.particles[1].velocity = Vector3(5.0f, 0.0f, 0.0f);
    loose.Edge(0, 1, 0.0f, 0.0f);
    loose.Frames(3);
    EXPECT_EQ(loose.Vel(0).x, 0.0f);
    EXPECT_EQ(loose.Vel(1).x, 5.0f);
    EXPECT_FLOAT_EQ(loose.P(1).x, 16.0f);

    Piece tight(2);
    tight.Pin(0);
    tight.particles[1].position = Vector3(1.0f, 0.0f, 0.0f);
    tight.Edge(0, 1, 0.0f, 4.0f);
    tight.Frames(60);
    EXPECT_GT(tight.P(1).x, 3.8f) << "pushed out towards its minimum length";
}

// s = (p - A) . n: none at s = 0; below, the normal velocity becomes
// plane speed - s x bias, and the position pass puts the particle on the plane.
TEST(ClothSolver, PlanesPushOutAtThePenetrationRateAndProjectOntoTheirSurface) {
    Piece piece(3);
    piece.particles[0].position = Vector3(0.0f, 0.0f, 0.0f);    // on the plane
    piece.particles[1].position = Vector3(5.0f, 0.0f, -1.0f);   // one below
    piece.particles[2].position = Vector3(9.0f, 0.0f, 3.0f);    // above
    ClothCollider plane{};
    plane.kind = ClothCollider::kPointAxis;
    plane.firstAxis = Vector3(0.0f, 0.0f, 1.0f);
    plane.axialSpeed = 0.25f;
    piece.colliders.push_back(plane);
    piece.header.relaxation = 0.5f;   // bias = (1 - 0.5^1) / 1 = 0.5
    piece.header.positionIterations = 0;
    piece.Frames(1);
    EXPECT_EQ(piece.Vel(0).z, 0.0f);
    EXPECT_FLOAT_EQ(piece.Vel(1).z, 0.25f + 1.0f * 0.5f);
    EXPECT_FLOAT_EQ(piece.P(1).z, -0.25f);
    EXPECT_EQ(piece.Vel(2).z, 0.0f);

    piece.header.positionIterations = 1;
    piece.particles[1].position.z = -2.0f;
    piece.particles[1].velocity.z = -10.0f;
    piece.Frames(1);
    EXPECT_FLOAT_EQ(piece.P(1).z, 0.0f) << "projected onto the plane";

    piece.colliders[0].unresolved = 1;
    piece.particles[1].position.z = -2.0f;
    piece.particles[1].velocity.z = 0.0f;
    piece.Frames(1);
    EXPECT_FLOAT_EQ(piece.P(1).z, -2.0f) << "a collider that was not found does nothing";
}

// Two planes act only on particles behind both, through the plane they are
// less deep behind.
TEST(ClothSolver, TwoPlanesAnswerThroughTheShallowerPlaneOnlyBehindBoth) {
    Piece piece(2);
    piece.particles[0].position = Vector3(-1.0f, 0.0f, -3.0f);   // behind both, less deep behind the second
    piece.particles[1].position = Vector3(2.0f, 0.0f, -1.0f);    // behind the first only
    ClothCollider planes{};
    planes.kind = ClothCollider::kTwoPointAxes;
    planes.firstAxis = Vector3(0.0f, 0.0f, 1.0f);
    planes.secondAxis = Vector3(1.0f, 0.0f, 0.0f);
    piece.colliders.push_back(planes);
    piece.header.relaxation = 0.5f;
    piece.Frames(1);
    EXPECT_FLOAT_EQ(piece.Vel(0).x, 0.5f) << "pushed out of the second plane at 1 x bias";
    EXPECT_EQ(piece.Vel(0).z, 0.0f);
    EXPECT_FLOAT_EQ(piece.P(0).x, 0.0f) << "and projected onto it";
    EXPECT_FLOAT_EQ(piece.P(0).z, -3.0f);
    EXPECT_EQ(piece.Vel(1).z, 0.0f);
    EXPECT_EQ(piece.P(1).z, -1.0f);
}

TEST(ClothSolver, SphereMarksParticlesWithinTwoOfItsRadiusAndSlowsTheirApproach) {
    Piece piece(2);
    piece.particles[0].position = Vector3(11.5f, 0.0f, 0.0f);   // 1.5 outside radius 10
    piece.particles[0].velocity = Vector3(-5.0f, 0.0f, 0.0f);
    piece.particles[1].position = Vector3(0.0f, 30.0f, 0.0f);   // far away
    ClothCollider sphere{};
    sphere.kind = ClothCollider::kSphere;
    sphere.radius = 10.0f;
    piece.colliders.push_back(sphere);
    piece.header.relaxation = 0.5f;
    piece.header.positionIterations = 0;
    piece.Frames(1);
    EXPECT_EQ(piece.touched[0], 1);
    EXPECT_EQ(piece.touched[1], 0);
    EXPECT_FLOAT_EQ(piece.Vel(0).x, -1.5f * 0.5f) << "approach no faster than 1.5 x bias";
    EXPECT_GE(piece.P(0).x, 10.0f);

    // Inside: the position pass puts it back on the surface.
    piece.header.positionIterations = 1;
    piece.particles[0].position = Vector3(6.0f, 0.0f, 0.0f);
    piece.particles[0].velocity = Vector3();
    piece.Frames(1);
    EXPECT_FLOAT_EQ(piece.P(0).x, 10.0f);
}

// Edge test of a capsule: an edge across the capsule's axis is pushed off it
// even though both its particles lie outside the capsule's reach.
TEST(ClothSolver, CapsuleTestingEdgesPushesAnEdgeThatCrossesIt) {
    Piece piece(2);
    piece.particles[0].position = Vector3(-20.0f, 0.0f, 1.0f);
    piece.particles[1].position = Vector3(20.0f, 0.0f, 1.0f);
    piece.Edge(0, 1, 0.0f);
    ClothCollider capsule{};
    capsule.kind = ClothCollider::kTwoPoint;
    capsule.method = ClothCollider::kTestEdges;
    capsule.first = Vector3(0.0f, -10.0f, 0.0f);
    capsule.second = Vector3(0.0f, 10.0f, 0.0f);
    capsule.radius = 3.0f;
    piece.colliders.push_back(capsule);
    piece.header.positionIterations = 0;
    piece.Frames(1);
    EXPECT_GT(piece.Vel(0).z, 0.0f);
    EXPECT_FLOAT_EQ(piece.Vel(0).z, piece.Vel(1).z) << "both ends take the same change";
    EXPECT_EQ(piece.touched[0], 0) << "only particle tests mark";
}

// Indices past the particle count are never followed.
TEST(ClothSolver, EdgesAndOrderEntriesPastTheParticleCountAreSkipped) {
    for (int16_t stray : {int16_t(-1), int16_t(2), int16_t(9)}) {
        Piece piece(2);
        piece.particles[1].position = Vector3(30.0f, 0.0f, 0.0f);
        piece.Edge(0, 1, 10.0f);
        piece.edges.push_back(piece.edges[0]);
        piece.pairs.push_back(ClothEdge{10.0f, 0, 9});
        piece.edges.push_back(piece.edges[0]);
        piece.pairs.push_back(ClothEdge{10.0f, 2, 1});
        piece.order[1] = stray;
        ClothCollider plane{};
        plane.kind = ClothCollider::kPointAxis;
        plane.first = Vector3(0.0f, 0.0f, 5.0f);
        plane.firstAxis = Vector3(0.0f, 0.0f, 1.0f);
        piece.colliders.push_back(plane);
        piece.Frames(10);
        EXPECT_LT(Distance(piece.P(0), piece.P(1)), 30.0f) << "the good edge still pulls; stray " << stray;
        EXPECT_GE(piece.P(0).z, 0.0f) << "ordered particle 0 meets the plane; stray " << stray;
    }
}

// The job simulates only a record whose buffers hold what the header names.
TEST(ClothSolver, JobRunsTheSolverOnlyOnBuffersThatHoldThePiece) {
    for (bool whole : {true, false}) {
        Piece piece(2);
        piece.header.gravityZ = -1.0f;
        ClothPieceHeader& h = piece.Header();
        JobRecord record;
        record.Clear();
        record.AddBuffer(&h, sizeof h);
        record.AddBuffer(h.particles, (whole ? 2u : 1u) * sizeof(ClothParticle));
        record.AddBuffer(h.edgeStates, 0);
        record.AddBuffer(h.colliders, 0);
        record.AddConstBuffer(h.particleOrder, 2 * sizeof(int16_t));
        record.AddConstBuffer(h.partners, 2 * sizeof(int16_t));
        record.AddConstBuffer(h.edges, 0);
        record.m_scratchSize = 16;
        JobHarness_JobClothSimulate::Entry(&record);
        EXPECT_EQ(h.cleared[1], 1) << whole;
        EXPECT_EQ(piece.P(1).z, whole ? -1.0f : 0.0f) << (whole ? "simulated" : "a short buffer is not read");
    }
}
