#include "physics/physics_proxy.h"

#include <new>

#include <algorithm>

#include "physics/contact.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"

namespace {
// A geometry of the world's pool goes back to it; anything else is left alone.
void ReturnGeometry(Geometry* geometry) {
    MultibodySystemImpl& world = GetMultibodySystem();
    if (world.OwnsGeometry(geometry)) world.DestroyGeometry(geometry);
}
}  // namespace

PhysicsProxy::~PhysicsProxy() {
    while (attachments != nullptr) RemoveAttachment(attachments->id);
}

int32_t PhysicsProxy::AddAttachment(Geometry* geometry) {
    if (geometry == nullptr) return -1;
    auto* node = new (std::nothrow) AttachmentNode{nextAttachmentId, geometry, attachments};
    if (node == nullptr) return -1;
    attachments = node;
    ++attachmentCount;
    return nextAttachmentId++;
}

void PhysicsProxy::RemoveAttachment(int32_t id) {
    for (AttachmentNode** link = &attachments; *link != nullptr; link = &(*link)->next) {
        AttachmentNode* node = *link;
        if (node->id != id) continue;
        *link = node->next;
        ReturnGeometry(node->geometry);
        delete node;
        --attachmentCount;
        return;
    }
}

void PhysicsProxy::GetBodyOffset(qel::Vector3& out) const {
    if (!body) {
        out = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    qel::Vector3 turned;
    qel::QuatRotateVector(baseOrientationUsed, turned, currentOffset);
    out = body->position - turned;
    out.w = 0.0f;
}

bool PhysicsProxy::OwnsGeometry(const Geometry* g) const {
    if (g == nullptr) return false;
    if (g == geometry) return true;
    for (const AttachmentNode* n = attachments; n != nullptr; n = n->next)
        if (n->geometry == g) return true;
    return false;
}

void PhysicsProxy::MakeContactView(ProxyContact& out, const PhysicsProxy& proxy, const ContactPoint& c) {
    if (!proxy.OwnsGeometry(c.firstGeometry)) {
        out.normal = c.normal;
        out.velocity = c.relativeVelocity;
        out.other = c.firstGeometry;
    } else {
        out.normal = qel::Vector3(-c.normal.x, -c.normal.y, -c.normal.z, 0.0f);
        out.velocity = qel::Vector3(-c.relativeVelocity.x, -c.relativeVelocity.y, -c.relativeVelocity.z, 0.0f);
        out.other = c.secondGeometry;
    }
    out.point = c.position;
    out.separation = c.depth;
    out.face = static_cast<int16_t>(c.feature);
    out.mesh = c.mesh;
    out.group = c.meshGroup;
}

void PhysicsProxy::CollectContacts(const ContactPoint* points, int32_t count) {
    if (body == nullptr || points == nullptr) return;
    for (int32_t i = 0; i < count && contactCount < kMaxContacts; ++i) {
        const ContactPoint& c = points[i];
        const Geometry* other = c.firstGeometry != geometry ? c.firstGeometry : c.secondGeometry;
        if (contactFilter != nullptr && !contactFilter(geometry, other)) continue;
        ProxyContact& out = contacts[contactCount];
        MakeContactView(out, *this, c);
        minSeparation = std::min(minSeparation, out.separation);
        ++contactCount;
    }
    if (joint != nullptr)
        for (int32_t axis = 0; axis < 3; ++axis) joint->SetMotorMaxForce(axis, touchForce);
}

void PhysicsProxy::DriveBody(float frameFactor) {
    if (body == nullptr || !(frameFactor > 0.0f)) return;
    const float step = std::min(frameFactor, kMaxDriveStep);
    bodyPosition = body->position;
    driveScale = step / frameFactor;
    if (joint != nullptr) {
        const float v[3] = {(bodyTarget.x - bodyPosition.x) / step, (bodyTarget.y - bodyPosition.y) / step,
                            (bodyTarget.z - bodyPosition.z) / step};
        const float force = contactCount < 1 ? freeForce : touchForce;
        for (int32_t axis = 0; axis < 3; ++axis) {
            joint->SetMotorVelocity(axis, v[axis]);
            joint->SetMotorMaxForce(axis, force);
        }
    }
    minSeparation = 0.0f;
    contactCount = 0;
}
