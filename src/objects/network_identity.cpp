/*
 * Looks up an instance's network id through its controllers, and through its parent's when it has
 * none itself.
 */
#include "objects/network_identity.h"

#include "net/packets.h"

namespace {
bool FromControllers(const Instance* instance, NetworkIdentity& out) {
    if (instance->localController != nullptr) {
        out.id = instance->localController->networkId;
        out.kind = 1;
        return true;
    }
    if (instance->netController != nullptr) {
        out.id = instance->netController->networkId;
        out.kind = 2;
        return true;
    }
    return false;
}
}  // namespace

NetworkIdentity INSTANCE_GetNetworkIdentity(const Instance* instance) {
    NetworkIdentity identity{0, -1, 0};
    if (instance == nullptr) return identity;
    // The local controller wins over the remote one. The search goes up one level only, and an
    // unsuccessful one leaves id and kind 0.
    if (!FromControllers(instance, identity) && instance->parent != nullptr) FromControllers(instance->parent, identity);
    return identity;
}

