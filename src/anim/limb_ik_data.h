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

// The most solver passes an object's IK data may ask for a frame: the solve
// runs them for every active limb on the game thread, so a count beyond it
// (10 million passes took seconds of one update) marks the data corrupt.
inline constexpr int32_t kLimbIKMaxIterations = 256;

struct LimbIKData {
    int32_t maxIterations;                  // 0: 0 to kLimbIKMaxIterations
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

// ---- Limb locks ---------------------------------------------------------------
// How a limb is planted on a surface or held at a point: the owner's lock
// definitions and their trigger rows.

inline constexpr uint8_t kLimbLockEnabled = 0x1;
inline constexpr uint8_t kLimbLockAutoActivate = 0x2;
inline constexpr uint8_t kLimbLockAlign = 0x10;        // also an option bit for the owner
inline constexpr uint8_t kLimbLockProbeOnly = 0x20;

inline constexpr uint8_t kLimbLockTriggerLocks = 0x1;

// A row of a definition's trigger table: what a trigger id does to the lock.
struct LimbLockTrigger {
    uint16_t id;                            // 0
    uint16_t pad2;
    int32_t probeMode;                      // 4: 0 the definition's
    int32_t lockKind;                       // 8
    float probeStart;                       // 12
    float probeEnd;                         // 16
    uint8_t blendTime;                      // 20: blend-in for a locking row, blend-out for a releasing one
    uint8_t pad21[3];
    int16_t effectorBone;                   // 24: 0 or less none
    uint16_t pad26;
    float offsets[3];                       // 28: all three 0 keep the definition's
    uint8_t flags;                          // 40: kLimbLockTriggerLocks; 0x2, 0x4, 0x8 the owner's
    uint8_t pad41[7];
};
static_assert(sizeof(LimbLockTrigger) == 48);
static_assert(offsetof(LimbLockTrigger, effectorBone) == 24 && offsetof(LimbLockTrigger, flags) == 40);

struct LimbLockDefinition {
    int32_t limb;                           // 0: limb index in the owner's IK data
    int32_t probeMode;                      // 4: 0 keep the stored target; 1 along bone 0's z axis; 2 its y axis
    int32_t lockKind;                       // 8: 1 and 2 re-probe every update
    uint16_t lockId;                        // 12
    uint16_t releaseId;                     // 14
    float minNormalZ;                       // 16
    float probeStart;                       // 20
    float probeEnd;                         // 24
    float ownerOffsets[2];                  // 28: kept for the owner
    float surfaceOffset;                    // 36: the lock point is lifted this far along the normal
    uint8_t blendIn;                        // 40
    uint8_t pad41[3];
    uint8_t blendOut;                       // 44
    uint8_t pad45[3];
    qel::Ref32<int32_t> blendOutLimbs;      // 48: [blendOutLimbCount] limbs blended out when this lock engages
    uint16_t pad52;
    int16_t effectorBone;                   // 54: 0 or less the limb's own effector
    qel::Ref32<LimbLockTrigger> triggers;   // 56: [triggerCount]
    uint16_t blendOutLimbCount;             // 60
    uint16_t triggerCount;                  // 62
    uint8_t flags;                          // 64: kLimbLock...
    uint8_t pad65[3];
    float maxSlope;                         // 68: degrees; 0 or 180 and above no slope test
};
static_assert(sizeof(LimbLockDefinition) == 72);
static_assert(offsetof(LimbLockDefinition, blendOutLimbs) == 48 && offsetof(LimbLockDefinition, effectorBone) == 54 &&
              offsetof(LimbLockDefinition, triggers) == 56 && offsetof(LimbLockDefinition, flags) == 64 &&
              offsetof(LimbLockDefinition, maxSlope) == 68);

struct LimbLockBlock {
    qel::Ref32<LimbLockDefinition> definitions;   // [definitionCount]
    uint32_t definitionCount;
};
static_assert(sizeof(LimbLockBlock) == 8);
