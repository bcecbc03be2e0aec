// The object data of the limb IK system: the limbs an object can bend toward
// targets, their bone chains and the joint limits of those chains. Read-only
// object data, shared by the data writers and the IK system that reads it;
// pointer slots are Ref32s.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

// One bone of a limb's chain. The first entry is the chain's root, the last
// its effector.
struct LimbIKChainEntry {
    int16_t bone;
    uint16_t pad2;
    float weight;                // 4: the segment's share of each solver turn
    uint8_t middleJoint;         // 8: the analytic bend opens and closes the joint above this entry
    uint8_t pad9[3];
};
static_assert(sizeof(LimbIKChainEntry) == 12);

inline constexpr int32_t kLimbChainTwoSegment = 2;
inline constexpr int32_t kLimbChainThreeSegment = 3;

inline constexpr int32_t kLimbOrientationRest = 0;
inline constexpr int32_t kLimbOrientationAnimated = 1;
inline constexpr int32_t kLimbOrientationPrevious = 2;

struct LimbIKDefinition {
    qel::Ref32<LimbIKChainEntry> entries;   // 0: [entryCount]
    int32_t entryCount;                     // 4
    int32_t chainKind;                      // 8: kLimbChainTwoSegment or kLimbChainThreeSegment
    int32_t solveOrder;                     // 12: 0 root to tip, 1 tip to root
    int32_t orientationSource;              // 16: kLimbOrientation...
    int32_t limitTable;                     // 20: joint-limit table index, -1 none
    float weight;                           // 24: overall weight
    float releaseDistance;                  // 28: 0 = never released for overstretching
    float blendOutTime;                     // 32
    uint32_t pad36;
    int32_t hold;                           // 40: a released limb keeps releasing
};
static_assert(sizeof(LimbIKDefinition) == 44);
static_assert(offsetof(LimbIKDefinition, weight) == 24 && offsetof(LimbIKDefinition, hold) == 40);

inline constexpr uint32_t kJointLimitHinge = 1;
inline constexpr uint32_t kJointLimitHingeTwist = 2;
inline constexpr uint32_t kJointLimitCone = 3;
inline constexpr uint32_t kJointLimitConeTwist = 4;
inline constexpr uint32_t kJointLimitThreeAxes = 5;

// A limit on the joint above `bone` (the joint's child bone); angles in degrees.
struct JointLimitRecord {
    int16_t bone;
    uint16_t pad2;
    uint32_t kind;                          // 4: kJointLimit...
    float axis[3];                          // 8: axis A
    float angles[6];                        // 20
};
static_assert(sizeof(JointLimitRecord) == 44);

struct JointLimitTable {
    qel::Ref32<JointLimitRecord> records;   // [count]
    int32_t count;
};
static_assert(sizeof(JointLimitTable) == 8);

// Limbs of which at most one may be active at a time.
struct LimbExclusionSet {
    qel::Ref32<int32_t> limbs;              // [count] limb indices
    int32_t count;
};
static_assert(sizeof(LimbExclusionSet) == 8);

struct LimbIKData {
    int32_t maxIterations;                  // 0
    float tolerance;                        // 4: world units
    qel::Ref32<float> turnSpeed;            // 8: degrees per frame unit; 0 = no speed limit
    qel::Ref32<LimbIKDefinition> limbs;     // 12: [limbCount]
    int32_t limbCount;                      // 16
    qel::Ref32<JointLimitTable> limitTables;   // 20: [limitTableCount]
    int32_t limitTableCount;                // 24
    uint32_t pad28[2];
    qel::Ref32<LimbExclusionSet> exclusionSets;   // 36: [exclusionSetCount]
    int32_t exclusionSetCount;              // 40
};
static_assert(sizeof(LimbIKData) == 44);
static_assert(offsetof(LimbIKData, limbs) == 12 && offsetof(LimbIKData, limitTables) == 20 &&
              offsetof(LimbIKData, exclusionSets) == 36);
