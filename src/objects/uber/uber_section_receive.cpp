// What the partner's machine does with an uber object's replication packets:
// a section's body state and the body's base position. A
// packet is taken only for an object this machine follows from the partner
// (it holds no local controller for it) and only when it names a section
// that exists; anything else is dropped with a line on the online channel.
#include <cmath>

#include "core/debug/debug_channels.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance_pool.h"
#include "net/controller_announce_packets.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "objects/uber/uber_object.h"
#include "physics/body.h"

namespace {

constexpr uint8_t kOwnInstance = 0xFF;

void Drop(const char* packet, const char* reason, uint16_t id) {
    QEL_DPRINTF(g_dcOnlineMP, "%s dropped: %s (network id %u)\n", packet, reason, static_cast<unsigned>(id));
}

// The controller's instance when this machine follows it from the partner.
Instance* FollowedInstance(const char* packet, uint16_t id) {
    NetworkManagerPC* network = GetNetworkManager();
    Instance* instance = network != nullptr && id != 0 ? network->FindInstance(id) : nullptr;
    if (instance == nullptr) {
        Drop(packet, "unknown controller", id);
        return nullptr;
    }
    if (instance->localController != nullptr || network->IsHost()) {
        Drop(packet, "the object is driven here", id);
        return nullptr;
    }
    return instance;
}

// The instance a key names: a composite's section (0xFF or another instance:
// the instance itself).
Instance* KeyedInstance(const char* packet, Instance* instance, uint8_t key, uint16_t id) {
    const UberObjectComposite* composite = GetUberObjectComposite(instance);
    if (composite == nullptr || key == kOwnInstance) return instance;
    Instance* section = composite->GetSectionInstance(key);
    if (section == nullptr) Drop(packet, "no such section", id);
    return section;
}

bool Finite(const qel::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

NetworkController* ControllerOf(Instance* instance) {
    return instance->netController != nullptr ? instance->netController : instance->localController;
}

}  // namespace

void UBEROBJECT_ReceiveBodyState(const BodyPacket& packet) {
    static const char* const kName = "BodyPacket";
    const BodyStateBlock block = packet.Block();
    Instance* followed = FollowedInstance(kName, block.networkId);
    Instance* instance = followed != nullptr ? KeyedInstance(kName, followed, block.key, block.networkId) : nullptr;
    auto* body = instance != nullptr ? static_cast<Body*>(instance->rigidBody) : nullptr;
    if (body == nullptr) {
        if (instance != nullptr) Drop(kName, "no body", block.networkId);
        return;
    }
    NetworkController* controller = ControllerOf(followed);
    if (!controller->baseSet) {
        // The sender's base is where its first send found the body; both
        // machines placed it alike.
        controller->basePosition = body->GetPosition();
        controller->baseSet = true;
    }
    const qel::Vector3& base = controller->basePosition;
    const qel::Vector3 position(base.x + block.position[0], base.y + block.position[1], base.z + block.position[2]);
    const float x = block.orientation[0] / 32767.0f, y = block.orientation[1] / 32767.0f,
                z = block.orientation[2] / 32767.0f;
    // The sender keeps w at or above 0.
    const float w = std::sqrt(std::fmax(0.0f, 1.0f - (x * x + y * y + z * z)));
    body->SetPosition(position);
    body->SetOrientation(qel::Quat(x, y, z, w));
    body->SetLinearVelocity(
        qel::Vector3(block.linear[0] / 100.0f, block.linear[1] / 100.0f, block.linear[2] / 100.0f));
    body->SetAngularVelocity(
        qel::Vector3(block.angular[0] / 1000.0f, block.angular[1] / 1000.0f, block.angular[2] / 1000.0f));
    body->Wake();
}

void UBEROBJECT_ReceiveBaseAnchorPosition(const BaseAnchorPosPacket& packet) {
    static const char* const kName = "BaseAnchorPosPacket";
    const uint16_t id = packet.NetworkId();
    Instance* instance = FollowedInstance(kName, id);
    if (instance == nullptr) return;
    const qel::Vector3 position(packet.Position(0), packet.Position(1), packet.Position(2));
    if (!Finite(position)) {
        Drop(kName, "position is not a number", id);
        return;
    }
    // The sender no longer sends relative to its base: the base is where the
    // body now is, and later body states follow from it.
    NetworkController* controller = ControllerOf(instance);
    controller->basePosition = position;
    controller->baseSet = true;
    controller->anchorMode = 0;
    Instance* target = GetUberObjectComposite(instance) != nullptr ? nullptr : instance;
    if (auto* body = target != nullptr ? static_cast<Body*>(target->rigidBody) : nullptr) body->SetPosition(position);
}
