// What the partner's machine does with an uber object's body states. A
// packet is taken only for an object this machine follows from the partner
// (it holds no local controller for it) and only when it names a section
// that exists; anything else is dropped with a line on the online channel.
#include <cmath>

#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance_pool.h"
#include "net/controller_announce_packets.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "objects/uber/uber_object.h"
#include "physics/body.h"

namespace {

constexpr uint8_t kOwnInstance = 0xFF;

// Only logs; it does not stop the caller, which must return by itself after calling it.
void Drop(const char* packet, const char* reason, uint16_t id) {
    QEL_DPRINTF(g_dcOnlineMP, "%s dropped: %s (network id %u)\n", packet, reason, static_cast<unsigned>(id));
}

// The controller's instance when this machine follows it from the partner.
Instance* FollowedInstance(const char* packet, uint16_t id) {
    // A null manager, id 0 and an id with no instance all end in the same "unknown controller"
    // drop. Past that check the network pointer is known to be non-null, which the IsHost call
    // below relies on.
    NetworkManagerPC* network = GetNetworkManager();
    Instance* instance = network != nullptr && id != 0 ? network->GetInstanceByNetworkId(id, 255) : nullptr;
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
    // For an instance that is no composite the key is ignored, whatever its value. A null result
    // has already been logged here, so the caller must not log it again.
    const UberObjectComposite* composite = GetUberObjectComposite(instance);
    if (composite == nullptr || key == kOwnInstance) return instance;
    Instance* section = composite->GetSectionInstance(key);
    if (section == nullptr) Drop(packet, "no such section", id);
    return section;
}

bool Finite(const qel::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

InstanceNetworkController* ControllerOf(Instance* instance) {
    return instance->netController != nullptr ? instance->netController : instance->localController;
}

}  // namespace

namespace {

// The body's mirroring record of the section, made on first use.
InstanceRemoteController::BodyCorrection& CorrectionOf(InstanceRemoteController* controller, uint8_t section) {
    // Records are found by the packet's key, so 0xFF gets a record of its own. A new one is given
    // only its section; its other fields start at their defaults.
    for (InstanceRemoteController::BodyCorrection& c : controller->bodyCorrections)
        if (c.section == section) return c;
    controller->bodyCorrections.push_back(InstanceRemoteController::BodyCorrection{section});
    return controller->bodyCorrections.back();
}

// A NaN fails both comparisons and comes back unchanged.
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

// Only x, y and z are sent; w is rebuilt from the unit length and is never negative, which loses
// nothing because q and -q are the same rotation. For example (0, 0, 16384) gives z = 0.5 and w =
// sqrt(0.75) = 0.866, a turn of 60 degrees about z.
qel::Quat UBEROBJECT_DecodeOrientation(const int16_t xyz[3]) {
    const float x = xyz[0] / 32767.0f, y = xyz[1] / 32767.0f, z = xyz[2] / 32767.0f;
    const float rest = 1.0f - (x * x + y * y + z * z);
    qel::Quat q(x, y, z, rest > 0.0f ? std::sqrt(rest) : 0.0f);
    // When x, y and z alone are longer than 1, w is 0 and this scales them back: (32767, 32767, 0)
    // becomes (0.707, 0.707, 0, 0).
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(length > 0.0f) || !std::isfinite(length)) return qel::kQuatIdentity;
    return qel::Quat(q.x / length, q.y / length, q.z / length, q.w / length);
}

// The result is at least 1, even with no latency. A clock of 1100 and a stamp of 1000 give 100 *
// 0.03 + 1 = 4.
float UBEROBJECT_BodyExtrapolationTime(uint16_t clockLow, uint16_t stamp) {
    int32_t latency = static_cast<int32_t>(clockLow) - static_cast<int32_t>(stamp);
    if (latency < 0) latency += 65535;
    return static_cast<float>(latency) * 0.03f + 1.0f;
}

void UBEROBJECT_ReceiveBodyState(const BodyPacket& packet) {
    static const char* const kName = "BodyPacket";
    const BodyStateBlock block = packet.Block();
    Instance* followed = FollowedInstance(kName, block.networkId);
    if (followed == nullptr) return;
    InstanceNetworkController* found = ControllerOf(followed);
    InstanceRemoteController* controller = InstanceRemoteController::Cast(found);
    if (controller == nullptr) {
        Drop(kName, "no remote controller", block.networkId);
        return;
    }
    // Set before the section and body are looked up, so a packet dropped for either of those still
    // marks an acknowledgement as pending.
    controller->ackPending = 1;
    Instance* instance = KeyedInstance(kName, followed, block.key, block.networkId);
    auto* body = instance != nullptr ? static_cast<Body*>(instance->rigidBody) : nullptr;
    if (body == nullptr) {
        if (instance != nullptr) Drop(kName, "no body", block.networkId);
        return;
    }
    // Decode.
    const float* anchor = controller->anchor;
    // The packet's position is an offset from the controller's anchor, so it is only meaningful
    // together with that anchor.
    const qel::Vector3 position(anchor[0] + block.position[0], anchor[1] + block.position[1],
                                anchor[2] + block.position[2]);
    // Tested before the body is touched: a bad value would otherwise reach its velocity through
    // the correction below.
    if (!Finite(position)) {
        Drop(kName, "position is not a number", block.networkId);
        return;
    }
    qel::Quat orientation = UBEROBJECT_DecodeOrientation(block.orientation);
    // Fixed point with different scales: a raw 250 is 2.5 as linear velocity but 0.25 as angular.
    qel::Vector3 linear(block.linear[0] * 0.01f, block.linear[1] * 0.01f, block.linear[2] * 0.01f);
    qel::Vector3 angular(block.angular[0] * 0.001f, block.angular[1] * 0.001f, block.angular[2] * 0.001f);
    // Extrapolate over the latency, the body's damping taken off first.
    NetworkManagerPC* network = GetNetworkManager();
    const uint16_t clockLow = network != nullptr ? static_cast<uint16_t>(network->GetHostTime() & 0xFFFFu) : 0;
    const float t = UBEROBJECT_BodyExtrapolationTime(clockLow, static_cast<uint16_t>(block.hostTime));
    // With damping 0.1 and t = 4 the factor is 0.6; with 0.3 it would be -0.2, and the clamp stops
    // the motion instead of reversing it. The damped velocities are used for the prediction and
    // are also what a snap writes to the body.
    angular = angular * Clamp01(1.0f - body->GetAngularDamping() * t);
    linear = linear * Clamp01(1.0f - body->GetLinearDamping() * t);
    const qel::Vector3 ahead = position + linear * t;
    // q' = q + (t / 2) (0, w) q, renormalised.
    const float h = 0.5f * t;
    const qel::Quat& q = orientation;
    // The quaternion product of (angular, 0) and q, with the spin as the left factor; swapping the
    // factors would turn the body about its own axes.
    const qel::Quat spin(angular.x * q.w + angular.y * q.z - angular.z * q.y,
                         angular.y * q.w + angular.z * q.x - angular.x * q.z,
                         angular.z * q.w + angular.x * q.y - angular.y * q.x,
                         -(angular.x * q.x + angular.y * q.y + angular.z * q.z));
    // A first-order step that leaves the quaternion slightly too long, hence the renormalising.
    // From identity with angular z = 0.5 and t = 1 it gives (0, 0, 0.25, 1), about 28.1 degrees
    // against the exact 28.6.
    qel::Quat turned(q.x + h * spin.x, q.y + h * spin.y, q.z + h * spin.z, q.w + h * spin.w);
    const float length = std::sqrt(turned.x * turned.x + turned.y * turned.y + turned.z * turned.z + turned.w * turned.w);
    turned = length > 0.0f && std::isfinite(length)
                 ? qel::Quat(turned.x / length, turned.y / length, turned.z / length, turned.w / length)
                 : orientation;
    // Correct toward it.
    const qel::Vector3 correction = ahead - body->GetPosition() - body->GetLinearVelocity();
    const float error = qel::Vector3Length(correction);
    InstanceRemoteController::BodyCorrection& record = CorrectionOf(controller, block.key);
    const uint32_t now = gGT.gameTimeMs;
    // Snapping needs an earlier packet to have started the timer and the error to have stayed
    // above the threshold in each packet since. One late or odd packet therefore only steers the
    // body. Position and orientation are written in this branch alone.
    if (error > record.threshold && record.since != 0 && now - record.since > record.delay) {
        body->SetPosition(ahead);
        body->SetOrientation(turned);
        body->SetLinearVelocity(linear);
        body->SetAngularVelocity(angular);
        record.since = 0;
    } else {
        body->SetLinearVelocity(body->GetLinearVelocity() + correction * 2.0f);
        // The received spin replaces the body's: its difference is added.
        body->SetAngularVelocity(angular);
        if (error > record.threshold) {
            // Zero means that no timer runs, so a start at game time 0 is stored as 1. A running
            // timer keeps its first time; restarting it with each packet would keep the delay from
            // running out.
            if (record.since == 0) record.since = now != 0 ? now : 1;
        } else {
            record.since = 0;
        }
    }
    body->Wake();
}
