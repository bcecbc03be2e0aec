// The limb IK system of one instance: after the animation has posed the bones,
// each active limb (a chain of bone segments ending in an effector) is bent
// toward its target by cyclic coordinate descent within its joint limits,
// blended with the animation by its weight, held to a turning speed and
// written back into the bone matrices. Game thread only.
//
// The system works on the owner's bone matrices as an array indexed by bone;
// a bone whose parent is -1 hangs from the root frame handed in with them.
// Other instances (targets given as a marker or a bone of another instance)
// are reached through the target hooks the instance code installs.
#pragma once
#include <cstdint>
#include <vector>

#include "anim/limb_ik_data.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/vector.h"

inline constexpr int32_t kLimbActive = 0;
inline constexpr int32_t kLimbOff = 1;
inline constexpr int32_t kLimbReleasing = 2;

inline constexpr int32_t kLimbBlendStill = 0;
inline constexpr int32_t kLimbBlendIn = 1;
inline constexpr int32_t kLimbBlendOut = 2;

inline constexpr int32_t kLimbTargetPosition = 0;
inline constexpr int32_t kLimbTargetAim = 2;
inline constexpr int32_t kLimbTargetAimFromMarker = 3;
inline constexpr int32_t kLimbTargetMarker = 4;
inline constexpr int32_t kLimbTargetBone = 5;

inline constexpr int32_t kLimbMatrixNone = 0;
inline constexpr int32_t kLimbMatrixRelative = 1;   // the end segment oriented relative to its parent
inline constexpr int32_t kLimbMatrixLocal = 2;      // the end segment's local rotation set directly

// The lock request a limb lock controller hands a limb.
struct LimbIKRecord {
    int32_t positionKind = 1;            // 0 in the owner's frame; 1, 2, 3 a world position
    qel::Vector3 position;
    int32_t orientationMode = 0;         // 0 none; 1 matrix in the owner's frame; 2 world matrix; 4 local rotation
    qel::Matrix4 matrix;
    int32_t bone = -1;
    void* targetInstance = nullptr;      // with its serial: a recycled record is not the target
    int32_t targetSerial = 0;
};

struct LimbIKLimb {
    const LimbIKDefinition* definition = nullptr;
    float distance = -1.0f;
    float change = 0.0f;
    int32_t targetKind = kLimbTargetPosition;
    qel::Vector3 aimTarget;
    int32_t orientationKind = 0;
    int32_t targetBone = -1;
    void* targetInstance = nullptr;      // opaque: read only through the target hooks
    int32_t targetSerial = 0;
    qel::Vector3 effectorTarget;
    int32_t state = kLimbOff;
    float blendRate = 0.0f;
    float weight = 0.0f;
    int32_t blendDirection = kLimbBlendStill;
    int32_t targetMatrixMode = kLimbMatrixNone;
    qel::Matrix4 targetMatrix;
    int32_t chainLength = 0;
    int32_t effectorSegment = 0;
    float length = 0.0f;
    int32_t lastSegment = 0;
    LimbIKRecord record;
    uint8_t reset = 0;
    int32_t tag = 0;
};

struct LimbIKSegment {
    qel::Quat worldRotation;
    qel::Quat localRotation;
    qel::Vector3 worldPosition;
    qel::Vector3 localOffset;
    qel::Quat animatedRotation;
    qel::Quat animationOffset;
    qel::Quat previousRotation;
    int32_t parent = -1;
    float blendWeight = 1.0f;
    const float* speedOverride = nullptr;   // null: the system's limit
    uint8_t inChain = 0;
    uint8_t previousValid = 0;
};

// How the system reaches other instances. Each hook brings the instance's
// matrices up to date before reading and answers false when the instance is
// gone (its serial no longer `serial`) or has no such marker or bone.
struct LimbIKTargetHooks {
    bool (*markerMatrix)(void* instance, int32_t serial, int32_t marker, qel::Matrix4& out) = nullptr;
    bool (*boneMatrix)(void* instance, int32_t serial, int32_t bone, qel::Matrix4& out) = nullptr;
};
void LimbLockData_SetTargetHooks(const LimbIKTargetHooks& hooks);

class LimbLockData {
public:
    // From the object's IK data and the owner's current pose: `parents` per
    // bone (-1: the root frame), `bones` the current bone matrices. Limbs whose
    // chain names bones the model does not have, or bones that do not hang one
    // below the other, limbs naming a limit table the data does not have,
    // limits on bones the model does not have and exclusion sets naming limbs
    // the data does not have are dropped with a line naming `objectName`.
    LimbLockData(const LimbIKData* data, int32_t boneCount, const int32_t* parents, const qel::Matrix4* bones,
                 const qel::Matrix4& rootFrame, const char* objectName);

    // The IK step of the pose pass: runs Solve when a limb is active and
    // answers whether it did (the owner then re-poses its attached children).
    // `frameTime` in frame units.
    bool Update(qel::Matrix4* bones, const qel::Matrix4& rootFrame, float frameTime);
    void Solve(qel::Matrix4* bones, const qel::Matrix4& rootFrame, float frameTime);

    bool MarkSharedSegments();
    void LoadSegmentsFromPose(const qel::Matrix4* bones, const qel::Matrix4& rootFrame);
    bool TestReach(LimbIKLimb& limb);
    void SolveChain2(LimbIKLimb& limb, int32_t iteration);
    void SolveChain3(LimbIKLimb& limb, int32_t iteration);
    void SolveSegmentCCD(int32_t position, LimbIKLimb& limb, int32_t iteration);
    void SolveSegmentCCD3(int32_t position, LimbIKLimb& limb, int32_t iteration);
    void AimSegment(LimbIKLimb& limb, bool byMarker);
    void ApplyJointLimit(const LimbIKLimb& limb, int32_t chainPosition);
    void PoseChainFrom(int32_t segment, int32_t last);
    void StartDefinedBlendOuts();
    void UpdateBlend(float frameTime);
    void BlendWithAnimation();
    void LimitTurnSpeed(float frameTime);
    void ApplyTargetOrientations();
    void StoreAnimationOffsets();
    void CommitSegments();
    void WriteBoneMatrices(qel::Matrix4* bones);

    // Limb operations of the lock controllers. Limb indices out of range do
    // nothing (and report false).
    bool SelectEffector(int32_t limb, int32_t bone);
    void SetLimbRecord(int32_t limb, const LimbIKRecord& record);
    void BlendInLimb(int32_t limb, float time, int32_t tag);
    void BlendOutLimb(int32_t limb, float time, int32_t tag);
    void ActivateLimbNow(int32_t limb);
    bool IsExcludedByActiveLimb(int32_t limb) const;
    bool IsLimbActive(int32_t limb) const;
    bool GetLimbBlendState(int32_t limb, bool& blendingIn, bool& blendingOut, float& weight) const;

    int32_t LimbCount() const { return static_cast<int32_t>(limbs.size()); }
    int32_t SegmentCount() const { return static_cast<int32_t>(segments.size()); }
    LimbIKLimb* GetLimb(int32_t limb);
    // The limit on the joint above `bone` in a table, or null.
    const JointLimitRecord* FindJointLimit(int32_t table, int32_t bone) const;

    const LimbIKData* data = nullptr;
    std::vector<LimbIKLimb> limbs;
    std::vector<LimbIKSegment> segments;
    std::vector<LimbIKSegment> restSegments;
    std::vector<std::vector<const JointLimitRecord*>> limitLookups;   // per table, per bone
    std::vector<const LimbExclusionSet*> exclusionSets;
    int32_t maxIterations = 0;
    float tolerance = 0.0f;
    std::vector<uint8_t> sharedSegments;
    std::vector<uint8_t> sharingLimbs;
    int32_t solveMode = 1;               // 0 normal, 1 shared segments frozen
    const float* speedLimit = nullptr;   // degrees per frame unit
    int32_t lastPasses = 0;              // solver passes of the last Solve
    // The owner's place, for requests given in the owner's frame.
    qel::Vector3 ownerPosition;
    qel::Vector3 ownerRotation;          // Euler angles, z-y-x order

private:
    void ChainWorld(int32_t parent, qel::Quat& rotation, qel::Vector3& position) const;
    void ClearLimbSegments(int32_t limb);
    void TurnToward(LimbIKSegment& segment, const LimbIKLimb& limb, float factor);
    void ResolveTargets(LimbIKLimb& limb);
    qel::Quat rootRotation;
    qel::Vector3 rootPosition;
    std::vector<int32_t> limbFirstBones;
};
