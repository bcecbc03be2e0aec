// An object definition's pose-sample descriptors, cloth set-up, secondary
// bone motion and point-constraint sets.
// object_definition.h includes it; its layout rules hold here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

// ---- Pose-sample descriptors ------------------------------------------------
// How to fit a model from pose features (a marker's or bone's position,
// heading, pitch, distance) to the two blend parameters of an aiming blend: the
// object's own animation is sampled over a grid of parameter values at the
// first birth, or the coefficients are given.
struct PoseSampleFeature {
    uint8_t kind;                // 0-2 x, y, z; 3 heading; 4 heading by the first parameter's sign; 5 pitch; 6 distance
    uint8_t pad[3];
    float weight;
};
static_assert(sizeof(PoseSampleFeature) == 8);
static_assert(offsetof(PoseSampleFeature, weight) == 4);

struct PoseSampleDescriptor {
    uint8_t reserved0;
    uint8_t source;                          // 1: no model
    uint16_t pad2;
    int32_t animEntry;                       // 4: the object's animation to sample
    uint8_t degreeKind;                      // 8: 1 or 2 add quadratic and cubic terms (1 leaves cubic 0)
    uint8_t pad9[3];
    int32_t featureCount;                    // 12
    qel::Ref32<PoseSampleFeature> features;  // 16: [featureCount]
    int32_t keepAnimByte;                    // 20: 0 replaces the animation's loop byte while sampling
    uint8_t animByteValue;                   // 24
    uint8_t pad25[3];
    int32_t firstRange;                      // 28: 0 [-1, 1], 1 [0, 1]
    uint8_t firstCount;                      // 32
    uint8_t pad33[3];
    int32_t secondRange;                     // 36
    uint8_t secondCount;                     // 40
    uint8_t pad41[3];
    uint8_t directionCount;                  // 44: samples along the pointing direction
    uint8_t pad45[3];
    float directionStep;                     // 48
    uint32_t reserved52;
    uint8_t zeroConstant;                    // 56: coefficient (0, 0) forced to 0
    uint8_t pointSource;                     // 57: 0 marker A, 1 A and B, 2 B by the processor flag, 3 bone A, 4 bone B - A
    uint8_t pad58[6];
    uint16_t idA;                            // 64: marker first id or bone index
    uint16_t idB;                            // 66
    uint8_t given;                           // 68: coefficients given
    uint8_t pad69[7];
    qel::Ref32<float> coefficients;          // 76: one pair per term
};
static_assert(sizeof(PoseSampleDescriptor) == 80);
static_assert(offsetof(PoseSampleDescriptor, features) == 16);
static_assert(offsetof(PoseSampleDescriptor, firstRange) == 28);
static_assert(offsetof(PoseSampleDescriptor, directionStep) == 48);
static_assert(offsetof(PoseSampleDescriptor, pointSource) == 57);
static_assert(offsetof(PoseSampleDescriptor, idA) == 64);
static_assert(offsetof(PoseSampleDescriptor, given) == 68);
static_assert(offsetof(PoseSampleDescriptor, coefficients) == 76);
inline constexpr int32_t kPoseSampleMaxFeatures = 16;

// Terms of a fit with n inputs: the constant, the linear terms, then (degree
// kinds 1 and 2) every product x_i x_j (i <= j) and x_i x_j x_k (i <= j <= k).
inline int32_t PoseModel_QuadraticTerms(int32_t n, int32_t degreeKind) {
    return (degreeKind == 1 || degreeKind == 2) ? n * (n + 1) / 2 : 0;
}
inline int32_t PoseModel_CubicTerms(int32_t n, int32_t degreeKind) {
    return (degreeKind == 1 || degreeKind == 2) ? n * (n + 1) * (n + 2) / 6 : 0;
}
inline int32_t PoseModel_TermCount(int32_t n, int32_t degreeKind) {
    return 1 + n + PoseModel_QuadraticTerms(n, degreeKind) + PoseModel_CubicTerms(n, degreeKind);
}

// ---- Cloth set-up -----------------------------------------------------------
// Which of the model's cloth strands simulate, grouped with their physical
// values, and the colliders the groups hang on bones.
struct ClothColliderDescriptor {
    uint8_t kind;                // copied to the collider
    uint8_t pad1[3];
    uint32_t word;               // 4: copied; its low byte too
    uint8_t firstMode;           // 8: 2 = the index names a marker (stored complemented)
    uint8_t pad9;
    uint16_t firstIndex;         // 10
    uint8_t secondMode;          // 12
    uint8_t pad13;
    uint16_t secondIndex;        // 14
    float radius;                // 16
};
static_assert(sizeof(ClothColliderDescriptor) == 20);
static_assert(offsetof(ClothColliderDescriptor, firstIndex) == 10);
static_assert(offsetof(ClothColliderDescriptor, secondIndex) == 14);

struct ClothCollisionSet {
    uint32_t count;
    qel::Ref32<ClothColliderDescriptor> colliders;
};
static_assert(sizeof(ClothCollisionSet) == 8);

struct ClothGroup {
    float gravityScale;
    uint32_t damping;
    uint32_t stiffness[3];
    uint32_t collision;          // the collision sets it uses, one bit per set index
    float limits[2];
    uint32_t flags;
    uint32_t strandCount;
    qel::Ref32<uint16_t> strands;    // model strand indices
};
static_assert(sizeof(ClothGroup) == 44);

struct ClothConfiguration {
    uint32_t groupCount;
    qel::Ref32<uint16_t> groups;     // group indices
};
static_assert(sizeof(ClothConfiguration) == 8);

struct ClothSetupData {
    int32_t defaultConfiguration;    // -1: none
    uint32_t configurationCount;
    qel::Ref32<ClothConfiguration> configurations;
    uint32_t groupCount;
    qel::Ref32<ClothGroup> groups;
    uint32_t collisionSetCount;
    qel::Ref32<ClothCollisionSet> collisionSets;
};
static_assert(sizeof(ClothSetupData) == 28);

// A cloth strand of a model: particles (48-byte records: rest position in the
// first 16 bytes, flag word at 28, level at 32) and constraint pairs (two
// particle indices each).
struct ClothModelParticle {
    float rest[4];
    uint32_t reserved16[3];
    uint32_t flags;              // 28: non-zero pins the particle
    uint32_t level;              // 32: distance from the root in links
    uint32_t reserved36[3];
};
static_assert(sizeof(ClothModelParticle) == 48);
static_assert(offsetof(ClothModelParticle, flags) == 28);
static_assert(offsetof(ClothModelParticle, level) == 32);

// The bones a strand's particles drive (ClothStrandDescriptor::bones): one
// entry per particle, in particle order.
struct ClothBoneTripleRecord {
    float offset[4];             // in the bone's frame
    float weight;                // 16
    int32_t bone;                // 20
    uint32_t reserved24[2];
};
static_assert(sizeof(ClothBoneTripleRecord) == 32);

// The fitting matrices of a bone of a mode-1 strand, rows of W0 then of W1.
struct ClothBoneFitRecord {
    float w[2][4][4];
};
static_assert(sizeof(ClothBoneFitRecord) == 128);

struct ClothBoneEntryRecord {
    uint16_t bone;               // 0: the bone the entry drives
    uint8_t fixed;               // 2: non-zero: follows its triples' bones, not its particle
    uint8_t pad3;
    uint16_t tripleCount;        // 4
    uint16_t pairCount;          // 6: particle indices, two per neighbour pair (mode 1)
    qel::Ref32<ClothBoneTripleRecord> triples;   // 8: [tripleCount]
    qel::Ref32<uint16_t> pairs;                  // 12: [pairCount]
    qel::Ref32<ClothBoneFitRecord> fit;          // 16: mode 1 only
};
static_assert(sizeof(ClothBoneEntryRecord) == 20);
static_assert(offsetof(ClothBoneEntryRecord, triples) == 8);

inline constexpr uint8_t kClothBoneModeAveraged = 0;   // averaged edge rotations
inline constexpr uint8_t kClothBoneModeFitted = 1;     // frames fitted to the neighbours
inline constexpr uint8_t kClothBoneModeChain = 2;      // chains down the particle levels
struct ClothStrandBones {
    int32_t rootBone;            // 0: the bone whose rotation the particles are read in
    uint8_t mode;                // 4: kClothBoneMode...
    uint8_t blend;               // 5: non-zero: blended with the animation
    uint16_t entryCount;         // 6
    qel::Ref32<ClothBoneEntryRecord> entries;    // 8: [entryCount]
};
static_assert(sizeof(ClothStrandBones) == 12);

struct ClothStrandDescriptor {
    qel::Ref32<ClothModelParticle> particles;    // 0: [particleCount]
    qel::Ref32<uint16_t> constraints;            // 4: [constraintCount * 2]
    qel::Ref32<ClothStrandBones> bones;          // 8: null: the strand drives no bones
    uint16_t particleCount;                      // 12
    uint16_t constraintCount;                    // 14
    uint16_t levelCount;                         // 16
    uint16_t pad18;
};
static_assert(sizeof(ClothStrandDescriptor) == 20);
static_assert(offsetof(ClothStrandDescriptor, particleCount) == 12);
static_assert(offsetof(ClothStrandDescriptor, levelCount) == 16);

// ---- Secondary bone motion ---------------------------------------------------
// Bone chains: runs of bones from a start bone down to an end bone that the
// animation code moves as one, with parameter rows the object can switch
// between (6 + 6 + 4 + 4 values: the four parameter sets of a chain record).
// Set 0 drives the swing: [0] damping (share of the motion lost per frame,
// 0..1), [1] gravity (fall per frame squared, world units), [2] stiffness
// (share of the way back to the rest shape per frame, 0..1); its other values
// and sets 1-3 are kept with the chain and not read by the swing.
inline constexpr int32_t kBoneChainParamSets = 4;
inline constexpr int32_t kBoneChainDamping = 0;
inline constexpr int32_t kBoneChainGravity = 1;
inline constexpr int32_t kBoneChainStiffness = 2;
inline constexpr int32_t kBoneChainParamCounts[kBoneChainParamSets] = {6, 6, 4, 4};
inline constexpr int32_t kBoneChainRowValues = 20;

struct BoneChainDescriptor {
    int16_t startBone;
    int16_t endBone;
    uint32_t reference;          // handle word kept with the chain
};
static_assert(sizeof(BoneChainDescriptor) == 8);

struct BoneChainRow {
    float values[kBoneChainRowValues];   // the four sets one after the other
};
static_assert(sizeof(BoneChainRow) == 80);

struct BoneChainData {
    uint32_t chainCount;
    qel::Ref32<BoneChainDescriptor> chains;      // 4: [chainCount]
    uint32_t linkCount;
    qel::Ref32<int16_t> links;                   // 12: [linkCount], per bone; -1 = none
    float defaults[2];                           // 16
    int32_t defaultRow;                          // 24: -1 = none
    uint32_t rowCount;
    qel::Ref32<BoneChainRow> rows;               // 32: [rowCount]
};
static_assert(sizeof(BoneChainData) == 36);
static_assert(offsetof(BoneChainData, defaults) == 16);
static_assert(offsetof(BoneChainData, rows) == 32);

// Bone springs: chains of links, each turning bone A about its model parent
// with a damped angular spring pulled by gravity and by the motion of its end
// bone B. Groups name the chains that run together.
struct BoneSpringLink {
    int16_t boneA;               // 0: the bone the link turns
    int16_t boneB;               // 2: the link's end bone
    uint32_t pad4;
    float frequency;             // 8: w
    float damping;               // 12: damping ratio z
    float gravity;               // 16: g
    float drag;                  // 20: k, response to the motion of the end
    float maxSpeed;              // 24: per component of the angular velocity
    float maxAngle;              // 28: radians from rest
};
static_assert(sizeof(BoneSpringLink) == 32);
static_assert(offsetof(BoneSpringLink, frequency) == 8 && offsetof(BoneSpringLink, maxAngle) == 28);

struct BoneSpringChain {
    uint32_t linkCount;
    qel::Ref32<BoneSpringLink> links;            // 4: [linkCount], in chain order
};
static_assert(sizeof(BoneSpringChain) == 8);

struct BoneSpringGroup {
    uint32_t chainCount;
    qel::Ref32<int32_t> chains;                  // 4: [chainCount] indices into the chain table
    uint32_t pad8[2];
};
static_assert(sizeof(BoneSpringGroup) == 16);

inline constexpr uint32_t kBoneSpringMaxScratch = 0x10000;
struct BoneSpringData {
    uint32_t groupCount;
    qel::Ref32<BoneSpringGroup> groups;          // 4: [groupCount]
    uint32_t scratchSize;                        // 8: bytes the simulation works in; at most kBoneSpringMaxScratch
    qel::Ref32<BoneSpringChain> chains;          // 12: [chainCount]
    uint32_t chainCount;                         // 16
};
static_assert(sizeof(BoneSpringData) == 20);
static_assert(offsetof(BoneSpringData, chains) == 12);

// ---- Point-mass secondary motion --------------------------------------------
// Point-constraint sets: parts of the object simulated as points on distance
// constraints, pinned to bones of its first model (bound when the object loads).

struct PointConstraintPoint {
    int16_t bone;                // negative -v: virtual segment v of the model
    int16_t field2;              // kept as read
    int32_t field3;              // kept as read
    float offset[3];             // from the bone, in its frame
};
static_assert(sizeof(PointConstraintPoint) == 20);
static_assert(offsetof(PointConstraintPoint, offset) == 8);

// Per-point runtime record; binding clears its state.
struct PointConstraintRuntime {
    uint32_t words[2];
    float state[6];
};
static_assert(sizeof(PointConstraintRuntime) == 32);

struct PointConstraint {
    int16_t a;
    int16_t b;
    float lower;                 // distance; negative: the rest length. Squared once bound.
    float upper;
};
static_assert(sizeof(PointConstraint) == 12);

// A segment cast against the world from `first` to `second` each step.
struct PointConstraintCheck {
    int16_t first;
    int16_t second;
};
static_assert(sizeof(PointConstraintCheck) == 4);

// Orientation of a bone from simulated points (see PointMassSet::WriteBack).
struct PointConstraintRule {
    int16_t bone;
    uint8_t kind;                // 0 to 8
    uint8_t flags;               // bits 0-2 clamp the x, y, z angle relative to the parent
    int16_t points[4];           // direction points (kinds 3-5 use the first two)
    int16_t positionPoint;       // the bone's translation; -1: rest offset from the parent
    uint16_t order;              // Euler order of the clamp
    float lower[3];
    float upper[3];
};
static_assert(sizeof(PointConstraintRule) == 40);
static_assert(offsetof(PointConstraintRule, lower) == 16);

struct PointConstraintSet {
    uint16_t pointCount;
    uint16_t runtimeCount;
    uint16_t constraintCount;
    uint16_t checkCount;
    uint16_t ruleCount;
    uint16_t pad;
    qel::Ref32<PointConstraintPoint> points;
    qel::Ref32<PointConstraintRuntime> runtime;
    qel::Ref32<PointConstraint> constraints;
    qel::Ref32<PointConstraintCheck> checks;
    qel::Ref32<PointConstraintRule> rules;
};
static_assert(sizeof(PointConstraintSet) == 32);
static_assert(offsetof(PointConstraintSet, points) == 12);
