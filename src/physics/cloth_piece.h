// The simulation side of cloth: a piece's particles, constraints and colliders
// as one simulation job reads and writes them, and the solver that steps them.
// The job owns a queued piece's buffers until the frame waits for it.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct alignas(16) ClothParticle {
    qel::Vector3 position;
    qel::Vector3 velocity;
    qel::Vector3 anchor;         // where the anchor spring pulls it
    float inverseMass = 0.0f;    // 0: fixed, never moved by the simulation
    uint32_t unused[3] = {};
};
static_assert(sizeof(ClothParticle) == 64);

// An edge's solver state. An edge acts only near its limits: below
// minimum + 0.2 it pushes apart, above maximum - 0.2 it pulls together; a
// limit of 0 is none.
struct alignas(16) ClothEdgeState {
    qel::Vector3 direction;      // from a to b when it last acted
    float bias = 0.0f;           // velocity that removes the length error
    float minLength = 0.0f;
    float maxLength = 0.0f;
    float lower = 0.0f;          // impulse bounds of this substep
    float upper = 0.0f;
    float effectiveMass = 1.0f;  // 1 / (inverse mass a + b), from the owner
    float accumulated = 0.0f;    // warm start, carried across substeps while the edge acts
    float unused = 0.0f;
};
static_assert(sizeof(ClothEdgeState) == 48);

struct alignas(16) ClothCollider {
    static constexpr uint8_t kSphere = 0;
    static constexpr uint8_t kTwoPoint = 1;
    static constexpr uint8_t kPointAxis = 2;
    static constexpr uint8_t kTwoPointAxes = 3;
    static constexpr uint8_t kTestParticles = 0;
    static constexpr uint8_t kTestEdges = 1;

    qel::Vector3 first;
    qel::Vector3 second;
    qel::Vector3 firstVelocity;
    qel::Vector3 secondVelocity;
    qel::Vector3 firstAxis;      // plane normals of kinds 2 and 3
    qel::Vector3 secondAxis;
    int32_t firstBone;           // negative: marker key, stored complemented
    int32_t secondBone;
    float radius;                // spheres and capsules
    float axialSpeed;            // the first plane's own speed along its normal
    uint8_t kind;                // kSphere, kTwoPoint (capsule), kPointAxis (plane), kTwoPointAxes (two planes)
    uint8_t method;              // kTestParticles or kTestEdges (spheres and capsules)
    uint8_t unresolved;          // its bones or markers were not found this frame: it does nothing
    uint8_t pad;
    float reserved[3];
};
static_assert(sizeof(ClothCollider) == 128);

struct ClothEdge {
    float maxLength;             // the position pass shortens the edge to this; 0: never
    uint16_t a;
    uint16_t b;
};
static_assert(sizeof(ClothEdge) == 8);

// The part of a piece the simulation job reads and writes: its first buffer.
// While a job for the piece is queued its owner keeps `busy` clear and leaves
// the piece and its arrays alone; a piece found busy is not simulated.
struct ClothPieceHeader {
    const ClothEdge* edges = nullptr;
    const int16_t* particleOrder = nullptr;   // the order colliders visit particles in
    const int16_t* partners = nullptr;        // not read by the simulation
    ClothParticle* particles = nullptr;
    ClothEdgeState* edgeStates = nullptr;     // one per edge
    ClothCollider* colliders = nullptr;
    int32_t particleCount = 0;
    int32_t edgeCount = 0;
    int32_t colliderCount = 0;
    float time = 0.0f;           // frames to advance per job
    // The solver's settings (per frame, in world units).
    float gravityZ = 0.0f;
    float relaxation = 0.5f;     // fraction of an edge error removed per frame
    int32_t velocityIterations = 6;
    int32_t positionIterations = 1;
    int32_t unused = 0;
    // The time is cut into A x B substeps; none when the product is not positive.
    int32_t substepFactorA = 1;
    int32_t substepFactorB = 1;
    qel::Vector4 externalForce{};  // wind, scaled by each particle's inverse mass
    float anchorStiffness = 0.0f;  // 0 or less: no anchor springs
    int32_t busy = 0;
    float damping = 0.0f;        // velocity fraction lost per frame
    uint8_t cleared[2] = {};     // cleared when queued; the job marks [1] when it has run
};

struct ClothPiece {
    static constexpr uint32_t kFlagActive = 0x1;

    // What the simulation job runs on one piece: substepFactorA x
    // substepFactorB substeps of Step over the header's time. `touched` (one
    // byte per particle, may be null) marks the particles a sphere or capsule
    // reached.
    static void Simulate(ClothPieceHeader& header, uint8_t* touched);
    // One substep of h frames: velocities (damping, gravity, wind, edges
    // warm-started, anchor springs, edges iterated, colliders), positions,
    // then the position pass (over-long edges, colliders). Fixed particles
    // never move; edges naming particles past the count, or joining two
    // fixed particles, are left out.
    static void Step(ClothPieceHeader& header, float h, uint8_t* touched);

    ClothPieceHeader header;
    qel::Vector4 wind;
    float windFactor;
    float weight;                // 0 or less: anchors not updated
    uint32_t flags;
    qel::Vector3* anchors;       // world positions, one per anchor of the piece
    // How its particles drive the bones that stand for it.
    uint8_t boneMode = 0;        // 0 averaged edge rotations, 1 fitted frames, 2 chains
    uint8_t boneBlend = 0;       // non-zero: blended with the animation by the cloth's curve
    uint8_t blendingOut = 0;     // 1: its timer runs down, then the piece is disabled
    float blendOutTimer = 1.0f;  // where the blend curve is read
};
