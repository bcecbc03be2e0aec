// A joint of the physics world: a constraint between two bodies, or between one
// body (the second) and the fixed world. Records come from the world's fixed
// pool (MultibodySystemImpl::CreateJoint hands out a reset record, the creation
// operations of each type fill it) and go back through DestroyJoint. Beside
// the solver's fields the record carries what the joint feedback reads of the
// last step's motion. Game thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "physics/body.h"
#include "physics/solver_rows.h"

// Values of the type byte.
enum JointType : uint8_t {
    kJointNone = 0,   // a reset record
    kJointRevolute = 1,
    kJointCylindrical = 2,
    kJointPrismatic = 3,
    kJointPlanar = 4,
    kJointBall = 5,
    kJointRope = 6,
    kJointPulley = 7,
    kJointUniversal = 8,
    kJointThreeAxis = 9,
    kJointBallAxes = 10,
    kJointFixed = 11,
    kJointLinearMotor = 12,
    kJointLink = 13,
    kJointPointFriction = 14,
    kJointWheel = 15,
    kJointCone = 16,
    kJointCallback = 17,
    kJointAngularMotor = 18,
    kJointRagdollBone = 19,
};
inline constexpr int32_t kJointTypeCount = 20;

// Joint flag bits.
inline constexpr uint32_t kJointContactsAllowed = 0x1;
inline constexpr uint32_t kJointLimitEvents = 0x800;
inline constexpr uint32_t kJointLimitMotorCoupling = 0x1000;
inline constexpr uint32_t kJointVisited = 0x2000;       // island search marks (two bits)
inline constexpr uint32_t kJointVisitedB = 0x4000;
inline constexpr uint32_t kJointLinkFirstLinear = 0x80;
inline constexpr uint32_t kJointLinkSecondLinear = 0x100;
inline constexpr uint32_t kJointLinkFirstAngular = 0x200;
inline constexpr uint32_t kJointLinkSecondAngular = 0x400;
inline constexpr uint32_t kJointLinkEngaged = 0x8000;
constexpr uint32_t JointLimitBit(int32_t axis) { return 2u << axis; }
constexpr uint32_t JointMotorBit(int32_t axis) { return 16u << axis; }

// What a joint reports of its motion in the last step, for the joint feedback.
struct JointMotion {
    bool rotating = false;
    bool linear = false;
    float rotationSpeed = 0.0f;
    float linearA = 0.0f;
    float linearB = 0.0f;
    float rotationPosition[4] = {};
    float linearPosition[4] = {};
};

struct JointLimit {
    float low = 0.0f;
    float high = 0.0f;
    float value = 0.0f;   // kept by the step preparation
    int32_t state = 0;    // 0 inside, 1 at or below low, 2 at or above high
};

struct JointMotor {
    float velocity = 0.0f;
    float maxForce = 0.0f;
};

class Joint;
// Callback joints supply the target of their rows through this.
using JointRowCallback = void (*)(void* target, Joint* joint, float dt);
using JointDestroyCallback = void (*)(void* userData, Joint* joint);

class Joint {
public:
    static constexpr int32_t kLimitAxes = 3;

    // Every field a creation operation relies on back to a fresh record; the
    // reference vectors and type parameters are left to the creation operation.
    void Reset();
    // Stores both bodies and links node 1 into body 1's list (when there is
    // one) and node 2 into body 2's.
    void AttachBodies(Body* first, Body* second);
    // Unlinks both nodes and clears the bodies.
    void DetachBodies();

    uint8_t GetType() const { return type; }
    Body* GetFirstBody() const { return body1; }
    Body* GetSecondBody() const { return body2; }
    void SetUserData(void* data) { userData = data; }
    void* GetUserData() const { return userData; }
    void SetDestroyCallback(JointDestroyCallback f) { destroyCallback = f; }

    void SetContactsAllowed(bool on) { SetFlag(kJointContactsAllowed, on); }
    bool AllowsContacts() const { return (flags & kJointContactsAllowed) != 0; }
    void SetLimitEvents(bool on) { SetFlag(kJointLimitEvents, on); }
    void SetLimitMotorCoupling(bool on) { SetFlag(kJointLimitMotorCoupling, on); }
    void SetSolverIterations(int32_t count) { iterations = static_cast<uint8_t>(count); }
    // Clamped to 0..1.
    void SetWarmStartFactor(float x);
    void SetRowSoftness(const float softness[6]);

    // The limit and motor axes each type accepts.
    static bool HasLimitAxis(int32_t type, int32_t axis);
    static bool HasMotorAxis(int32_t type, int32_t axis);
    // Stores the pair; an axis outside 0-2 names no pair and is ignored.
    void SetLimits(int32_t axis, float low, float high);
    // False, changing nothing, for an axis the type cannot limit.
    bool EnableLimit(int32_t axis, bool on);
    bool IsLimitEnabled(int32_t axis) const;
    void SetMotorVelocity(int32_t axis, float v);
    void SetMotorMaxForce(int32_t axis, float f);
    // Switching a motor keeps baseRows at the type's rows plus one per enabled
    // motor (a rope's one row stays one). False for an axis the type lacks.
    bool EnableMotor(int32_t axis, bool on);
    bool IsMotorEnabled(int32_t axis) const;

    // The solver's calls for each step: PrepareStep sets `rows`, BuildRows
    // fills that many rows from row `first`. No joint type has rows yet, so
    // every joint gives none.
    void PrepareStep(const SolverStepInfo& info);
    void BuildRows(ConstraintRow* jacobian, float* error, float* target, float* low, float* high, int32_t first,
                   const SolverStepInfo& info);

    void GetFeedbackForce(qel::Vector3& out) const { out = feedbackForce; }
    void GetFeedbackTorque(qel::Vector3& out) const { out = feedbackTorque; }
    float GetRowImpulse0() const { return rowImpulse[0]; }
    // A body's anchor in world space; anchor 1 itself without a first body.
    void GetAnchorWorld1(qel::Vector3& out) const;
    void GetAnchorWorld2(qel::Vector3& out) const;

    // Ignored unless positive.
    void SetRopeLength(float x) {
        if (x > 0.0f) param[4] = x;
    }
    float GetRopeLength() const { return param[4]; }
    void EngageLink();
    void DisengageLink() { flags &= ~kJointLinkEngaged; }

    qel::Vector3 anchor1;   // body-1 frame (a world point without body 1)
    qel::Vector3 anchor2;
    qel::Vector3 ref1A, ref1B, axis1;
    qel::Vector3 ref2A, ref2B, axis2;
    float param[5] = {};
    JointRowCallback rowCallback = nullptr;
    qel::Vector3 feedbackForce;
    qel::Vector3 feedbackTorque;
    JointNode node1;   // in body 1's list, other = body 2
    JointNode node2;   // in body 2's list, other = body 1 (or null)
    JointLimit limit[kLimitAxes];
    JointMotor motor[kLimitAxes];
    float rowSoftness[6] = {};
    float rowImpulse[6] = {};
    float warmStart = 1.0f;
    float linearError = 0.0f;
    float angularError = 0.0f;
    Joint* prev = nullptr;
    Joint* next = nullptr;   // also the free-list link
    Body* body1 = nullptr;
    Body* body2 = nullptr;
    Joint* linkJoint1 = nullptr;
    Joint* linkJoint2 = nullptr;
    void* userData = nullptr;
    JointDestroyCallback destroyCallback = nullptr;
    uint32_t flags = 0;
    uint8_t type = kJointNone;
    uint8_t baseRows = 0;
    uint8_t rows = 0;
    uint8_t iterations = 0;

    // The joint feedback's view of the last step, and the feedback pass that
    // last measured the joint.
    JointMotion motion;
    float rotationPlacement[4] = {};
    float linearPlacement[4] = {};
    uint32_t feedbackPass = 0;

private:
    void SetFlag(uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
};
