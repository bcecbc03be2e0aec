// The simulation side of cloth: a piece's particles, constraints and colliders
// as one simulation job reads and writes them, and the solver that steps them.
// The job owns a queued piece's buffers until the frame waits for it.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct alignas(16) ClothParticle {
    qel::Vector3 position;
    qel::Vector3 velocity;
    qel::Vector3 previous;       // position before the last rigid follow
    qel::Vector3 reserved;       // x: inverse mass (0: pinned, never moved by the simulation)
};
static_assert(sizeof(ClothParticle) == 64);

// A constraint's solver state. An edge acts only near its limits: below
// minimum + 0.2 it pushes apart, above maximum - 0.2 it pulls together; a
// limit of 0 is none.
struct alignas(16) ClothConstraint {
    qel::Vector3 direction;      // from a to b when it last acted
    float bias = 0.0f;           // velocity that removes the length error
    float minLength = 0.0f;
    float maxLength = 0.0f;
    float lower = 0.0f;          // impulse bounds of this substep
    float upper = 0.0f;
    float effectiveMass = 1.0f;  // 1 / (inverse mass a + b)
    float accumulated = 0.0f;    // warm start, carried across substeps while the edge acts
    float unused = 0.0f;
};
static_assert(sizeof(ClothConstraint) == 48);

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

struct ClothConstraintPair {
    uint16_t a;
    uint16_t b;
    float maxLength;             // the position pass shortens the edge to this; 0: never
};
static_assert(sizeof(ClothConstraintPair) == 8);

// The part of a piece the simulation job reads and writes: its first buffer.
struct ClothPieceHeader {
    const uint16_t* indexA;
    const uint16_t* indexB;
    const ClothConstraintPair* pairs;
    ClothParticle* particles;
    ClothConstraint* constraints;
    ClothCollider* colliders;
    int32_t particleCount;
    int32_t constraintCount;
    int32_t colliderCount;
    float timeStep;              // frames to advance
    float damping;               // velocity fraction lost per frame
    int32_t iterations;          // substeps the time step is cut into; 0 or less: the piece stays
    uint8_t cleared[2];          // cleared when queued; the job marks [1] when it has run
    // The solver's settings (per frame, in world units).
    float gravityZ = 0.0f;
    float relaxation = 0.5f;     // fraction of a constraint error removed per frame
    int32_t velocityIterations = 6;
    int32_t positionIterations = 1;
    qel::Vector4 externalForce{};  // wind, scaled by each particle's inverse mass
};

struct ClothPiece {
    static constexpr uint32_t kFlagActive = 0x1;

    // What the simulation job runs on one piece: `iterations` substeps of
    // Step over the header's time step. `touched` (one byte per particle, may
    // be null) marks the particles a sphere or capsule reached.
    static void Simulate(ClothPieceHeader& header, uint8_t* touched);
    // One substep of h frames: velocities (damping, gravity, wind, constraints
    // warm-started and iterated, colliders), positions, then the position
    // pass (over-long edges, colliders). Pinned particles never move.
    static void Step(ClothPieceHeader& header, float h, uint8_t* touched);

    ClothPieceHeader header;
    qel::Vector4 wind;
    float windFactor;
    float weight;                // 0 or less: anchors not updated
    uint32_t flags;
    qel::Vector3* anchors;       // world positions, one per anchor of the piece
};
