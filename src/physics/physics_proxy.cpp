#include "physics/physics_proxy.h"

#include <new>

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
