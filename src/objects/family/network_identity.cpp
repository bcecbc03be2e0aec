/*
 * Works out the network id, section index and ownership of an instance, falling back to its parent
 * when it has no controller of its own.
 */
#include "objects/family/network_identity.h"

#include "net/packets.h"
#include "objects/uber/uber_object.h"

namespace {
// A local controller wins over a remote one when both are set.
const InstanceNetworkController* ControllerOf(const Instance* instance) {
    if (instance == nullptr) return nullptr;
    return instance->localController != nullptr ? instance->localController : instance->netController;
}
}  // namespace

NetworkIdentity INSTANCE_GetNetworkIdentity(const Instance* instance) {
    NetworkIdentity identity{0, -1, 0};
    if (instance == nullptr) return identity;
    const Instance* parent = instance->parent;
    // Ownership is settled apart from the id: an instance with its own remote controller under a
    // locally controlled parent gets kind 1, yet its id is that of its own controller.
    if (instance->localController != nullptr || (parent != nullptr && parent->localController != nullptr))
        identity.kind = 1;
    else if (instance->netController != nullptr || (parent != nullptr && parent->netController != nullptr))
        identity.kind = 2;
    if (const InstanceNetworkController* own = ControllerOf(instance)) {
        identity.id = own->networkId;
        return identity;
    }
    const InstanceNetworkController* controller = ControllerOf(parent);
    if (controller == nullptr) return identity;
    identity.id = controller->networkId;
    // A section index means something only beside a parent id, so with id 0 it stays -1.
    if (controller->networkId != 0)
        if (const UberObjectComposite* composite = GetUberObjectComposite(parent))
            identity.subPart = composite->FindSectionIndex(instance);
    return identity;
}
