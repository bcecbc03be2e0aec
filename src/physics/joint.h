// A joint of the physics world: a constraint between two bodies, or between one
// body (the second) and the fixed world. Records come from the world's fixed
// pool (MultibodySystemImpl::CreateJoint hands out a reset record, the creation
// operations of each type fill it) and go back through DestroyJoint. Beside
// the solver's fields the record carries what the joint feedback reads of the
// last step's motion. Game thread only.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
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

struct EffectSampleValues;
struct JointEffectRegistration;
class Joint;
class MultibodySystemImpl;

// What a callback joint's row callback fills each step: where body 2's anchor
// should be and how body 2 should be turned, an optional drive along a unit
// direction (zero: none) and the bounds of the rows.
struct JointTarget {
    qel::Vector3 position;
    qel::Quat orientation;
    qel::Vector3 direction;
    float driveSpeed = 0.0f;
    float driveMinForce = 0.0f;
    float driveMaxForce = 0.0f;
    float lateralMaxForce = 0.0f;
    float maxTorque = 0.0f;
};

// Handed to the world's joint-event hook when a limit is reached: the rate of
// the limited coordinate, the limit's axis and its side (0 low, 1 high).
struct JointLimitEvent {
    Joint* joint = nullptr;
    float speed = 0.0f;
    int32_t axis = 0;
    int32_t side = 0;
};

// One limited or driven axis for the limit and motor rows: a unit world axis,
// the lever arms of a linear axis and the step's margins.
struct LimitMotorAxis {
    qel::Vector3 axis;
    qel::Vector3 lever1;
    qel::Vector3 lever2;
    float invErrorReduction = 0.0f;
    float angularMargin = 0.0f;
    float linearMargin = 0.0f;
    int32_t axisIndex = 0;
};

// A ragdoll bone's joint as the ragdoll describes it (world values).
struct RagdollBoneJointDesc {
    qel::Vector3 anchor;
    qel::Vector3 twistAxis1;
    qel::Vector3 twistAxis2;
    Body* body1 = nullptr;   // may be null
    Body* body2 = nullptr;
    float coneAngle = 0.0f;
    float twistLow = 0.0f;
    float twistHigh = 0.0f;
    float maxTorque = 0.0f;
};

// Where a builder writes its rows: the solver's arrays from row `row`, at
// most up to `end` (the joint's row count for the step).
struct JointRowSink {
    ConstraintRow* jacobian = nullptr;
    float* error = nullptr;
    float* target = nullptr;
    float* low = nullptr;
    float* high = nullptr;
    int32_t row = 0;
    int32_t end = 0;

    // The next row, or null when the count is used up; error, target and
    // bounds start at 0 and free.
    ConstraintRow* Next(float error, float target, float low, float high);
};

using JointRowCallback = void (*)(JointTarget* target, Joint* joint, float dt);
using JointDestroyCallback = void (*)(void* userData, Joint* joint);

inline constexpr float kJointTwoPi = 6.2831855f;
inline constexpr float kJointPi = 3.1415927f;
inline constexpr float kJointAngularMargin = 0.035f;
inline constexpr float kJointDegreesToRadians = 0.017453293f;
inline constexpr float kJointRadiansToDegrees = 57.29577791868204f;
inline constexpr float kJointAngularRateToScript = 1718.8733375604613f;
inline constexpr float kJointLinearRateToScript = 29.999998092651367f;
inline constexpr float kJointMinRopeLength = 0.001f;
inline constexpr float kJointMaxConeAngle = 3.0543263f;          // 175 degrees
inline constexpr float kJointMaxRagdollConeAngle = 1.4835298f;   // 85 degrees

// a plus the turn from a's own angle to b that is shortest: keeps a
// multi-turn angle continuous while following a measured angle in (-pi, pi].
float UnwrapAngleNear(float a, float b);

// A joint of `type` (1-5, 8-12) taken from body 2's world (the game's world
// when body 2 has none) and made from a frame of rows X, Y, Z and a position
// W. Any other type ends the process with "physics: invalid joint type %d",
// before a record is taken. Null when the world gives no record.
Joint* CreateJointOfType(int32_t type, Body* body1, Body* body2, const qel::Vector3 frame[4]);

class Joint {
public:
    static constexpr int32_t kLimitAxes = 3;
    static constexpr int32_t kMaxRows = 6;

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
    // A disabled joint stays attached to its bodies but makes no rows: the
    // step leaves it out of its islands and it carries no force. A record
    // from the pool starts enabled.
    void SetEnabled(bool on);
    bool IsEnabled() const { return enabled; }
    // Clamped to 0..1.
    void SetWarmStartFactor(float x);
    void SetRowSoftness(const float softness[6]);
    // The type's row slots of `out` get the linear or the angular value;
    // slots the type does not name keep what they held.
    static void BuildRowSoftness(float linear, float angular, const Joint* joint, float out[6]);
    float GetLinearSoftness() const;
    float GetAngularSoftness() const;

    // The limit and motor axes each type accepts.
    static bool HasLimitAxis(int32_t type, int32_t axis);
    static bool HasMotorAxis(int32_t type, int32_t axis);
    // Stores the pair; an axis outside 0-2 names no pair and is ignored.
    void SetLimits(int32_t axis, float low, float high);
    // Zeroes for an axis outside 0-2.
    void GetLimits(int32_t axis, float& low, float& high) const;
    // False, changing nothing, for an axis the type cannot limit.
    bool EnableLimit(int32_t axis, bool on);
    bool IsLimitEnabled(int32_t axis) const;
    // A limit given in script units (degrees for angular axes) in the
    // joint's; 0 for an axis the type lacks.
    static float ConvertLimitValue(const Joint* joint, int32_t axis, float x);
    void SetMotorVelocity(int32_t axis, float v);
    void SetMotorMaxForce(int32_t axis, float f);
    // Switching a motor keeps baseRows at the type's rows plus one per enabled
    // motor (a rope's one row stays one). False for an axis the type lacks.
    bool EnableMotor(int32_t axis, bool on);
    bool IsMotorEnabled(int32_t axis) const;
    // The last solve's multiplier of the motor's row; 0 for a motor that is
    // off or an axis the type lacks.
    float GetMotorImpulse(int32_t axis) const;

    void GetFeedbackForce(qel::Vector3& out) const { out = feedbackForce; }
    void GetFeedbackTorque(qel::Vector3& out) const { out = feedbackTorque; }
    float GetRowImpulse0() const { return rowImpulse[0]; }
    // A body's anchor in world space; anchor 1 itself without a first body.
    void GetAnchorWorld1(qel::Vector3& out) const;
    void GetAnchorWorld2(qel::Vector3& out) const;
    // Moves the body-1 anchor (the world anchor without a first body) to a world point.
    void SetAnchorWorld1(const qel::Vector3& point);
    // Mode 0 the body-1 anchor in world space, 1 the body-2 anchor, 2 their
    // midpoint (any other mode: the midpoint).
    static void GetAnchorPoint(const Joint* joint, int32_t mode, qel::Vector3& out);
    // For a pulley (its ref1A and ref2A hold world points): the velocity of
    // body 1 (or 2) at its anchor along the unit direction from the world
    // point to the anchor; 0 when the two coincide (every lane within 2^-14)
    // or the body is missing.
    static float GetWorldPointRadialSpeed1(const Joint* joint);
    static float GetWorldPointRadialSpeed2(const Joint* joint);
    // The sample of a joint registered for effects: its joint key, the anchor
    // point of the registration's mode and the values of its type (slide A and
    // turn T, turns in degrees, each with weight 1; hasSlide when written).
    static void FillEffectSample(EffectSampleValues& sample, const JointEffectRegistration& registration);
    void GetLocalAnchor1(qel::Vector3& out) const { out = anchor1; }
    void GetLocalAnchor2(qel::Vector3& out) const { out = anchor2; }
    void GetBody1Axes(qel::Vector3& a, qel::Vector3& b, qel::Vector3& axis) const;
    void GetBody2Axes(qel::Vector3& a, qel::Vector3& b, qel::Vector3& axis) const;
    // Body 2's angular velocity less body 1's.
    void GetRelativeAngularVelocity(qel::Vector3& out) const;
    // A prismatic joint on the world keeps its world anchor within 50000
    // units of body 2 by moving it along the slide.
    void RecenterPrismaticAnchor();

    // Ignored unless positive.
    void SetRopeLength(float x) {
        if (x > 0.0f) param[4] = x;
    }
    float GetRopeLength() const { return param[4]; }
    void EngageLink();
    void DisengageLink() { flags &= ~kJointLinkEngaged; }
    // A link joint's ratio of its second joint's motion to its first's.
    float GetLinkRatio() const { return param[2]; }
    void SetLinkRatio(float ratio) { param[2] = ratio; }
    void SetLinkPositions(float a, float b);
    void GetPositionPair(float& a, float& b) const {
        a = param[0];
        b = param[1];
    }

    // Per-axis read-outs in script units (axes count from 1); 0 for a type
    // or axis without one.
    static float GetAxisPosition(const Joint* joint, int32_t axis);
    static float GetAxisSpeed(const Joint* joint, int32_t axis);
    // The joint's first readout: a callback joint's speed of body 2 along its
    // drive direction (per step), else the first axis position.
    static float GetReadout0(const Joint* joint);

    // ---- creation, one operation per type (world values in, body-local stored) ----
    void InitRevolute(Body* first, Body* second, const qel::Vector3& anchor, const qel::Vector3& axis);
    void InitCylindrical(Body* first, Body* second, const qel::Vector3& anchor, const qel::Vector3& axis);
    void InitPrismatic(Body* first, Body* second, const qel::Vector3& anchor, const qel::Vector3& axis);
    void InitPlanar(Body* first, Body* second, const qel::Vector3& anchor, const qel::Vector3& u,
                    const qel::Vector3& v);
    void InitBall(Body* first, Body* second, const qel::Vector3& anchor);
    // A length not above 0 is the anchors' distance, at least 0.001 (shorter
    // ones are reported).
    void InitRope(Body* first, Body* second, const qel::Vector3& anchor1World, const qel::Vector3& anchor2World,
                  float length);
    void InitUniversal(Body* first, Body* second, const qel::Vector3& anchor, const qel::Vector3& a,
                       const qel::Vector3& b);
    void InitThreeAxis(Body* first, Body* second, const qel::Vector3& anchor, const qel::Vector3& a,
                       const qel::Vector3& b);
    void InitBallWithAxes(Body* first, Body* second, const qel::Vector3& anchor);
    void InitFixed(Body* first, Body* second, const qel::Vector3& anchor);
    void InitLinearMotor(Body* first, Body* second, const qel::Vector3& anchor1World,
                         const qel::Vector3& anchor2World);
    // Couples two revolute or prismatic joints (others add nothing), engaged.
    void InitLink(Joint* first, Joint* second, float ratio);
    // A wheel's ground contact; every value is a world value and stored as
    // given: contact point, forward, side, the two friction coefficients, the
    // suspension direction, suspension length less rest length, stiffness
    // and damping.
    void InitWheel(Body* first, Body* second, const qel::Vector3& point, const qel::Vector3& forward,
                   const qel::Vector3& side, float friction0, float friction1, const qel::Vector3& up, float spring,
                   float stiffness, float damping);
    void SetWheelParameters(const qel::Vector3& point, const qel::Vector3& forward, const qel::Vector3& side,
                            float friction0, float friction1, const qel::Vector3& up, float spring, float stiffness,
                            float damping);
    // Axes in each body's own frame; the angle is clamped to 0..175 degrees.
    void InitCone(Body* first, Body* second, const qel::Vector3& a, const qel::Vector3& b, float angle);
    void InitCallback(Body* body, const qel::Vector3& anchor, JointRowCallback callback);
    // The axis in body 2's own frame.
    void InitAngularMotor(Body* first, Body* second, const qel::Vector3& axis);
    void InitRagdollBone(const RagdollBoneJointDesc& desc);

    // ---- joint coordinates (radians, units, per time unit) ----
    float HingeAngle() const;
    float HingeAngleRate() const;
    float SlidePosition() const;
    float SlideRate() const;
    float PlanarSlide1() const;
    float PlanarSlide2() const;
    float PlanarSlide1Rate() const;
    float PlanarSlide2Rate() const;
    float PlanarTurnRate() const;
    float UniversalAngle1() const;
    float UniversalAngle1Rate() const;
    float UniversalAngle2() const;
    float ThreeAxisSlide() const;
    float ThreeAxisSlideRate() const;
    float ThreeAxisTurn1Rate() const;
    float ThreeAxisAngle2() const;
    float ThreeAxisAngle2Rate() const;
    qel::Vector3 AnchorSeparation() const;
    qel::Vector3 AnchorRelativeVelocity() const;

    // The solver's calls for each step: PrepareStep sets `rows` (at most 6)
    // and the limit states, BuildRows fills exactly that many rows from row
    // `first` (rows a builder leaves unwritten carry nothing).
    void PrepareStep(const SolverStepInfo& info);
    // The joint's motion for the joint feedback (called by PrepareStep): how
    // fast it turns (degrees a frame) and slides (units a frame), as
    // magnitudes, placed at the anchors' midpoint.
    void MeasureMotion();
    void BuildRows(ConstraintRow* jacobian, float* error, float* target, float* low, float* high, int32_t first,
                   const SolverStepInfo& info);
    // One row for a limited and/or driven axis, or none: the count written.
    int32_t AddAngularLimitMotorRow(JointRowSink& out, const LimitMotorAxis& axis);
    int32_t AddLinearLimitMotorRow(JointRowSink& out, const LimitMotorAxis& axis);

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
    bool enabled = true;

    // The joint feedback's view of the last step, and the feedback pass that
    // last measured the joint.
    JointMotion motion;
    float rotationPlacement[4] = {};
    float linearPlacement[4] = {};
    uint32_t feedbackPass = 0;

private:
    void SetFlag(uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
    // The limit bookkeeping of one axis for the step: returns true when the
    // limit was reached this step from inside (its event sent).
    bool UpdateLimitState(int32_t axis, float value, float rate, int32_t eventAxis, int32_t eventSide);
    void PrepareRagdollBone();

    void BuildRevoluteRows(JointRowSink& out, const SolverStepInfo& info);
    void BuildCylindricalRows(JointRowSink& out, const SolverStepInfo& info);
    void BuildPrismaticRows(JointRowSink& out, const SolverStepInfo& info);
    void BuildPlanarRows(JointRowSink& out, const SolverStepInfo& info);
    void BuildBallRows(JointRowSink& out, const SolverStepInfo& info);
    void BuildUniversalRows(JointRowSink& out, const SolverStepInfo& info);
    void BuildThreeAxisRows(JointRowSink& out, const SolverStepInfo& info);
    void BuildBallAxesRows(JointRowSink& out, const SolverStepInfo& info);
    void BuildFixedRows(JointRowSink& out, const SolverStepInfo& info);
    void BuildRopeRows(JointRowSink& out, const SolverStepInfo& info);
    void BuildPulleyRows(JointRowSink& out, const SolverStepInfo& info);
    void BuildLinearMotorRows(JointRowSink& out, const SolverStepInfo& info);
    void BuildLinkRows(JointRowSink& out, const SolverStepInfo& info);
    void BuildPointFrictionRows(JointRowSink& out, const SolverStepInfo& info);
    void BuildWheelRows(JointRowSink& out, const SolverStepInfo& info);
    void BuildConeRows(JointRowSink& out, const SolverStepInfo& info);
    void BuildCallbackRows(JointRowSink& out, const SolverStepInfo& info);
    void BuildAngularMotorRow(JointRowSink& out, const SolverStepInfo& info);
    void BuildRagdollBoneRows(JointRowSink& out, const SolverStepInfo& info);
    LimitMotorAxis MakeAxis(const qel::Vector3& axis, int32_t index, const SolverStepInfo& info) const;
};
