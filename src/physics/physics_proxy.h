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

class PhysicsProxy {
public:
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
