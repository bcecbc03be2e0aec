// Point-mass secondary motion: parts of an object simulated as points joined by
// distance constraints and pinned to bones of the object's model (hanging
// straps, tails, chains). A definition's point-constraint sets are bound to the
// model once when the definition loads; each instance keeps a simulation state
// per set, stepped at most once per value of the game tracker's clock and
// written back into the instance's bone matrices. Everything runs on the main
// thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "core/memory/ref32.h"
#include "data/objects/object_definition.h"

struct Instance;
struct Model;

// Definition data (the point-constraint set layouts) is in the object
// definition header.

// ---- Simulation state (per instance, in memory) --------------------------

// Bone link of one point.
struct PointMassBoneLink {
    static constexpr uint8_t kPinned = 0x01;     // pinned on every step, else only on a reset
    static constexpr uint8_t kNoOffset = 0x04;   // the point sits on the bone's origin

    int16_t bone;
    uint8_t flags;
    uint8_t pad;
    uint16_t order;              // rotation order of the offset
    uint16_t axisCount;          // Euler axes the offset follows: 0 none, 3 the full rotation
    float offset[3];
};
static_assert(sizeof(PointMassBoneLink) == 20);

// A capsule collider carried by a bone: points within radius of the segment
// a-b (bone frame) are pushed to its surface.
struct PointMassCapsule {
    int32_t bone;
    qel::Vector3 a;
    qel::Vector3 b;
    float radius;
};

// A plane carried by a bone: points behind it are pushed onto it.
struct PointMassBonePlane {
    int32_t bone;
    qel::Vector3 normal;         // bone frame
    float distance;              // along the normal from the bone origin
};

// Point p[3] is kept in front of the triangle p[0], p[1], p[2].
struct PointMassVolume {
    int16_t points[4];
};

struct PointMassSet {
    static constexpr uint32_t kFlagActive = 0x1;
    static constexpr uint32_t kCollisionMask = 0x52C18A3;

    Instance* owner = nullptr;
    uint32_t flags = 0;          // bit 0: initialised and active
    uint32_t setFlags = 0;       // bit 0: the write-back leaves bone 1 and the root alone
    int32_t stamp = 0;           // clock value of the last step
    int32_t startStamp = 0;
    float accumulator = 0.0f;

    // Random impulse.
    float impulseLow = -1.0f;
    float impulseHigh = 0.0f;
    int32_t impulsePoints = 0;
    int32_t nextImpulse = 0;
    int32_t impulseInterval = 0;

    // Solver.
    int32_t pointCount = 0;
    qel::Vector3* position = nullptr;       // swapped with previous every step
    qel::Vector3* previous = nullptr;
    qel::Vector3* contactNormal = nullptr;  // surface normal of the last contact
    qel::Vector3* rest = nullptr;
    uint32_t* contact = nullptr;            // points in contact during the last step
    uint32_t* contactNext = nullptr;        // points in contact during this step
    void* buffer = nullptr;                 // the block behind the arrays above
    int16_t* moving = nullptr;
    int32_t movingCount = 0;
    const PointConstraintCheck* checks = nullptr;
    int32_t checkCount = 0;
    const PointConstraint* constraints = nullptr;   // squared limits
    int32_t constraintCount = 0;
    const PointMassCapsule* capsules = nullptr;
    int32_t capsuleCount = 0;
    const PointMassBonePlane* planes = nullptr;
    int32_t planeCount = 0;
    const PointMassVolume* volumes = nullptr;
    int32_t volumeCount = 0;
    int32_t iterations = 1;
    float damping = 1.0f;
    qel::Vector3 acceleration;
    qel::Vector3 previousAcceleration;
    float previousStep = 1.0f;

    const PointMassBoneLink* links = nullptr;   // one per point
    const PointConstraintRule* rules = nullptr;
    int32_t ruleCount = 0;
    int32_t rootPoint = 0;
    float windStrength = 0.0f;

    // Binds a definition's set to a model: virtual segments resolved, limits
    // squared, runtime state cleared. A set that names a bone, point or virtual
    // segment the model or the set lacks is disabled for good (all counts 0).
    // Returns false when the set was disabled.
    static bool Bind(PointConstraintSet& set, const Model* model);

    // Moves pinned points (every linked point on a reset) onto their bones; a
    // reset also stops every point. 0 when the owner has no bone matrices.
    static int32_t PinToBones(PointMassSet& state, bool reset);
    // The solver arrays for n points in one zero-filled block (fourth lanes 1.0).
    static bool AllocBuffers(PointMassSet& state, int32_t n);
    static void FreeBuffers(PointMassSet& state);
    // Previous step 1.0 and every linked point moved onto its bone, at rest.
    static void ResetPins(PointMassSet& state);
    // Prepares the state for its first step; once.
    static void Init(PointMassSet& state);
    // One step when the clock has moved on since the last (see the .cpp).
    static void Update(PointMassSet& state);
    // The points' result into the owner's bone matrices.
    static void WriteBack(PointMassSet& state);
};

// The point-mass sets of one instance.
struct PointMassSetList {
    int32_t count = 0;
    PointMassSet* sets = nullptr;
};

// Steps every active set of the instance's list and writes each back.
void PointMassSet_UpdateInstance(Instance* instance);

// Binds every point-constraint set of a loaded definition to the object's first
// model; without a model to pin to, every set is disabled. Returns the number of
// sets left enabled.
int32_t PointMassSet_BindDefinition(ObjectDefinition& def, const Model* model);
