// A rigid body of the physics world and the mass record it takes its mass
// from. Bodies come from the world's fixed pool (MultibodySystemImpl::
// CreateBody) and go back through DestroyBody; game code drives them only
// through the operations below, the world step integrates them. Time is in
// frames, velocities per frame. Game thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/vector.h"

class MultibodySystemImpl;
class Body;
class Geometry;
class Joint;
struct Contact;

// Body flag bits.
inline constexpr uint32_t kBodyAsleep = 0x1;
inline constexpr uint32_t kBodyFrozen = 0x2;          // for this step: no island, no integration
inline constexpr uint32_t kBodyBadMass = 0x4;         // SetMassProperties replaced bad values
inline constexpr uint32_t kBodyVisited = 0x8;         // island builder, transient
inline constexpr uint32_t kBodyNoAngularLimit = 0x10;
inline constexpr uint32_t kBodyFast = 0x20;           // moves probed against collision; cleared when it falls asleep
inline constexpr uint32_t kBodyDisabled = 0x40;
inline constexpr uint32_t kBodyFlag7 = 0x80;
inline constexpr uint32_t kBodyReleased = 0x100;      // object code let it go: skip its callback
inline constexpr uint32_t kBodyFlag9 = 0x200;

// Speed limits of impulses: 80% of the solver's own (600 linear, 1.5 angular).
inline constexpr int32_t kFastBodyPushes = 4;

inline constexpr float kImpulseLinearLimit = 480.0f;
inline constexpr float kImpulseAngularLimit = 1.2f;

// Mass, centre of mass (zero from both initialisers, not read by
// Body::SetMassProperties) and the body-space inertia tensor.
struct MassProperties {
    float mass = 0.0f;
    qel::Vector4 centre;
    qel::Matrix4 inertia;

    // Solid sphere: 0.4 m r^2 on the diagonal.
    void InitSphere(float mass, float radius);
    // Capsule along local z: a cylinder of `length` between two half-sphere
    // caps, radius at least 0.2 x length, mass split by volume.
    void InitCapsule(float mass, float radius, float length);
    // Solid box of full edge lengths (a, b, c), each first raised to at
    // least 0.2 of the longest.
    void InitBox(float mass, const qel::Vector3& size);
    // The mass, a zero centre of mass and the matrix as the inertia.
    void SetFromMatrix(float mass, const qel::Matrix4& inertia);
};

// Inverse of the symmetric 3x3 block of `m` (only the lower triangle is read)
// by cofactors, written to both triangles of `out`; false, leaving `out`
// untouched, when the determinant is below 0.00001.
bool InvertSymmetric3x3(qel::Matrix4& out, const qel::Matrix4& m);

// A joint of the body: its joint and the body at the other end (null for the
// world). Every joint owns two, one per body.
struct JointNode {
    Joint* joint = nullptr;
    Body* other = nullptr;
    JointNode* next = nullptr;
};

// A contact of the body in the current step: its record and the body touched.
struct ContactNode {
    Contact* contact = nullptr;
    Body* other = nullptr;
    ContactNode* next = nullptr;
};

// A record that holds a body and two vectors in the body's frame (the
// steering axes of what a vehicle holds).
struct BodyVectorHolder {
    const Body* body = nullptr;
    qel::Vector3 localA, localB;
};

class Body {
public:
    // The holder's two vectors in world axes (its body's orientation); out
    // is the local vector itself when the holder has no body.
    static void GetRotatedVectorA(const BodyVectorHolder& holder, qel::Vector3& out);
    static void GetRotatedVectorB(const BodyVectorHolder& holder, qel::Vector3& out);

    // Everything but mass and inertia back to a fresh body of `world`.
    void Init(MultibodySystemImpl* world);

    // ---- mass ----
    // Bad values (mass or a diagonal inertia element not above 0) become mass
    // 666 and inertia 66666 x identity with a warning and flag bit 2. The
    // inverse inertia is kept when the determinant is below 0.00001.
    void SetMassProperties(const MassProperties& mass);
    float GetMass() const { return mass; }
    float GetInverseMass() const { return inverseMass; }
    const qel::Matrix4& GetInverseInertia() const { return inverseInertia; }

    // ---- pose and velocity (non-finite input: unchanged, false) ----
    // The pose setters move the body's geometries and their broad-phase boxes.
    const qel::Vector3& GetPosition() const { return position; }
    bool SetPosition(const qel::Vector3& p);
    const qel::Quat& GetOrientation() const { return orientation; }
    // Stored as given, not normalised.
    bool SetOrientation(const qel::Quat& q);
    const qel::Vector3& GetLinearVelocity() const { return linearVelocity; }
    bool SetLinearVelocity(const qel::Vector3& v);
    const qel::Vector3& GetAngularVelocity() const { return angularVelocity; }
    bool SetAngularVelocity(const qel::Vector3& w);
    qel::Vector3 GetPointVelocity(const qel::Vector3& point) const;
    qel::Vector3 LocalToWorldPoint(const qel::Vector3& p) const;
    qel::Vector3 LocalToWorldVector(const qel::Vector3& v) const;
    qel::Vector3 WorldToLocalPoint(const qel::Vector3& p) const;
    qel::Vector3 WorldToLocalVector(const qel::Vector3& v) const;

    // ---- forces and impulses: dropped for non-finite input or a sleeping body ----
    bool AddForce(const qel::Vector3& force);
    bool AddTorque(const qel::Vector3& torque);
    bool AddForceAtPoint(const qel::Vector3& force, const qel::Vector3& point);
    bool ApplyLinearImpulse(const qel::Vector3& impulse);
    bool ApplyImpulseAtPoint(const qel::Vector3& impulse, const qel::Vector3& point);

    // ---- sleep ----
    void Sleep();
    void Wake();
    bool IsAsleep() const { return (flags & kBodyAsleep) != 0; }
    // (linear threshold, angular threshold, countdown reload, may-sleep).
    void SetSleepParameters(const qel::Vector4& p);
    qel::Vector4 GetSleepParameters() const;

    // ---- identity and flags ----
    // At most 31 characters are kept.
    void SetName(const char* text);
    const char* GetName() const { return name; }
    void SetUserData(void* data) { userData = data; }
    void* GetUserData() const { return userData; }
    void SetContactGroup(int32_t value) { contactGroup = value; }
    void SetFlagBit6() { flags |= kBodyDisabled; }
    void ClearFlagBit6() { flags &= ~kBodyDisabled; }
    int32_t IsDisabled() const { return (flags & kBodyDisabled) ? 1 : 0; }
    void SetFlagBit7(bool on) { flags = on ? (flags | kBodyFlag7) : (flags & ~kBodyFlag7); }
    void SetFlagBit8() { flags |= kBodyReleased; }
    void SetFlagBit9() { flags |= kBodyFlag9; }
    void ClearFlagBit9() { flags &= ~kBodyFlag9; }
    float GetLinearDamping() const { return linearDamping; }
    void SetLinearDamping(float d) { linearDamping = d; }
    float GetAngularDamping() const { return angularDamping; }
    void SetAngularDamping(float d) { angularDamping = d; }

    // ---- lists ----
    // Takes the geometry from its former body, pushes it at the head of this
    // body's list and makes it this body's (no longer moving on its own, its
    // pose and box recomputed); a class of 0 (kept for body-less geometry)
    // becomes 1.
    void AddGeometry(Geometry* geometry);
    // Unlinks it (nothing for null or a geometry not in the list).
    void RemoveGeometry(Geometry* geometry);
    Geometry* GetFirstGeometry() const { return firstGeometry; }
    // Null for null, a joint of another body, or the last joint.
    Joint* GetFirstJoint() const { return firstJointNode != nullptr ? firstJointNode->joint : nullptr; }
    // The joint after `joint` in this body's list; null for null, a joint that
    // does not touch the body, or the last joint.
    Joint* GetNextJoint(const Joint* joint) const;
    void RemoveJointNode(JointNode* node);

    // One step of dt frames along the velocities; nothing while asleep. A
    // geometry that would move its centre more than two thirds of its radius
    // marks the body fast (kBodyFast), and a fast body's predicted pose is
    // probed against the collision and pushed back out of it (at most
    // kFastBodyPushes pushes per geometry; one more and the body stays where it
    // is with its velocities cleared). The geometries follow the pose.
    void IntegratePosition(float dt);
    // The orientation after dt frames of the angular velocity, renormalised.
    qel::Quat PredictOrientation(float dt) const;
    // Every geometry of the body to the body's pose.
    void UpdateGeometries();

    qel::Matrix4 inertia;
    qel::Matrix4 inverseInertia;
    qel::Vector3 position;          // of the centre of mass
    qel::Quat orientation;
    qel::Vector3 linearVelocity;
    qel::Vector3 angularVelocity;   // world space
    qel::Vector3 stepForce;         // gravity x mass + user force, this step
    qel::Vector3 stepTorque;
    qel::Vector3 userForce;
    qel::Vector3 userTorque;
    float linearThreshold = 0.01f;
    float angularThreshold = 0.01f;
    float sleepReload = 30.0f;
    uint32_t maySleep = 1;          // only the low byte counts
    char name[32] = "NO NAME";
    MultibodySystemImpl* world = nullptr;
    Body* prevLive = nullptr;
    Body* nextLive = nullptr;       // also the free-list link
    Geometry* firstGeometry = nullptr;
    JointNode* firstJointNode = nullptr;
    ContactNode* firstContactNode = nullptr;
    void* userData = nullptr;
    float mass = 0.0f;
    float inverseMass = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    uint32_t flags = 0;
    float sleepCountdown = 30.0f;
    int32_t islandIndex = 0;
    int32_t worldAnchorMark = 0;
    int32_t contactGroup = 0;

private:
    void LimitLinearSpeed();
    void LimitAngularSpeed();
};
