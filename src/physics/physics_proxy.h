// The proxy that ties an object to its body and collision geometry. Least
// form: the body offset, the settings a character proxy is configured with
// and the list of geometries attached to it.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "physics/body.h"
#include "physics/geometry.h"

// Whether two geometries collide (a the proxy's, b the other); installed by
// the proxy's owner.
using PhysicsProxyGeometryFilter = bool (*)(const Geometry* a, const Geometry* b);

struct PhysicsProxyConfig {
    Instance* instance = nullptr;
    int32_t proxyClass = 0;
    float capsuleHeight = 0.0f;
    float radius = 0.0f;
    int32_t steps = 0;
    float tuning[2] = {};
    int32_t mode = 0;
    int32_t enabled = 0;
    int32_t flags = 0;
    PhysicsProxyGeometryFilter filter = nullptr;
};

struct ContactPoint;
struct CollisionMesh;
class Joint;

// One contact the proxy's capsule collected, turned so its normal points away
// from the proxy.
struct ProxyContact {
    qel::Vector3 normal;
    qel::Vector3 point;
    qel::Vector3 velocity;        // the contact's relative velocity, negated with the normal
    float separation = 0.0f;
    const Geometry* other = nullptr;
    int16_t face = 0;
    const CollisionMesh* mesh = nullptr;
    int32_t group = -1;
};

class PhysicsProxy {
public:
    static constexpr int32_t kMaxContacts = 20;
    static constexpr float kMaxDriveStep = 2.0f;

    PhysicsProxy() = default;
    // Frees the attachment nodes; their geometries go back to the world.
    ~PhysicsProxy();
    PhysicsProxy(const PhysicsProxy&) = delete;
    PhysicsProxy& operator=(const PhysicsProxy&) = delete;

    void Configure(const PhysicsProxyConfig& settings) { config = settings; }
    void Activate() { active = true; }
    // Attaches a geometry (null is refused with -1); returns its id.
    int32_t AddAttachment(Geometry* geometry);
    // Unlinks the first attachment with the id, returns its geometry to the
    // physics world and frees the node; nothing when no attachment has it.
    void RemoveAttachment(int32_t id);
    int32_t AttachmentCount() const { return attachmentCount; }

    // The body's position minus the reference offset turned by the base
    // orientation; zero without a body.
    void GetBodyOffset(qel::Vector3& out) const;

    // The response of the capsule's class pairs: up to 20 contacts a step
    // (the rest ignored), turned away from the proxy, their least separation
    // kept; then the motors take the touching force limit. Nothing without a body.
    void CollectContacts(const ContactPoint* points, int32_t count);
    static void MakeContactView(ProxyContact& out, const PhysicsProxy& proxy, const ContactPoint& contact);
    // Drives the body toward bodyTarget over min(frameFactor, 2.0) frames
    // (driveScale = that step / frameFactor) with the free force limit when the
    // last step brought no contact, else the touching one; clears the count.
    void DriveBody(float frameFactor);
    // Whether the geometry is the capsule or one of the attached ones.
    bool OwnsGeometry(const Geometry* g) const;

    ProxyContact contacts[kMaxContacts];
    int32_t contactCount = 0;
    float minSeparation = 0.0f;
    qel::Vector3 bodyTarget;
    qel::Vector3 bodyPosition;
    float freeForce = 0.0f;
    float touchForce = 0.0f;
    float driveScale = 1.0f;
    Joint* joint = nullptr;   // the motor joint whose three motors drive the body
    bool (*contactFilter)(const Geometry* own, const Geometry* other) = nullptr;

    Body* body = nullptr;
    Geometry* geometry = nullptr;   // collision shape, or null
    qel::Vector3 currentOffset;
    qel::Quat baseOrientationUsed;
    PhysicsProxyConfig config;
    bool active = false;
    struct AttachmentNode {
        int32_t id;
        Geometry* geometry;
        AttachmentNode* next;
    };
    AttachmentNode* attachments = nullptr;
    int32_t attachmentCount = 0;
    int32_t nextAttachmentId = 0;
};
