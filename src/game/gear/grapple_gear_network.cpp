// The grapple across the two machines: the partner's hook attaching, the
// grapple's messages handled on both, and the attach told to the partner.
#include <cmath>

#include "core/debug/debug_channels.h"
#include "game/gear/gear_data.h"
#include "game/gear/grapple_gear.h"
#include "game/gear/grapple_rope.h"
#include "game/player/player_manager.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "net/grapple_packets.h"
#include "net/network_manager.h"
#include "objects/small/gear_item.h"
#include "physics/body.h"

namespace {

// Section byte of an attach packet whose target is named by its own id and not as a part of a
// composite.
constexpr uint8_t kOwnInstance = 0xFF;

// Goes from the owner to the item in its grapple hold, then to that item's assist record. Null
// when the item has no gear data or the gear has no device.
GrappleDevice* DeviceOf(Instance* owner) {
    GearData* data = GEAR_Get(PLAYER_GetGrappleHold(owner).item);
    return data != nullptr ? data->grappleAssist : nullptr;
}

bool Online() {
    const NetworkManagerPC* net = GetNetworkManager();
    return net != nullptr && net->IsInOnlineSession();
}

// The partner's player this machine only mirrors.
bool Mirrored(const Instance* owner) {
    const InstanceNetworkController* c = owner->netController;
    return owner->localController == nullptr && c != nullptr &&
           (c->flags & InstanceNetworkController::kFlagPlayerRemote) != 0;
}

// The counterpart of Mirrored: it needs a local controller with the local-player flag, while
// Mirrored needs that controller to be absent. An owner can fail both tests.
InstanceNetworkController* DrivenHere(const Instance* owner) {
    InstanceNetworkController* c = owner->localController;
    return c != nullptr && (c->flags & InstanceNetworkController::kFlagPlayerLocal) != 0 ? c : nullptr;
}

// The player a packet names, with its grapple; null (counted, with a line)
// otherwise.
Instance* NamedOwner(const char* kind, uint16_t id, int32_t& ignored) {
    NetworkManagerPC* net = GetNetworkManager();
    // Id 0 is never looked up; it is dropped as no such player.
    Instance* owner = net != nullptr && id != 0 ? net->GetInstanceByNetworkId(id, 255) : nullptr;
    const char* reason = nullptr;
    // A non-null result promises a session manager, a player and a device, which is why the
    // receive handlers use all three without testing again.
    if (owner == nullptr || INSTANCE_GetPlayer(owner) == nullptr) reason = "no such player";
    else if (DeviceOf(owner) == nullptr) reason = "the player holds no grapple";
    if (reason == nullptr) return owner;
    QEL_DPRINTF(g_dcOnlineMP, "%s dropped: %s (network id %u)\n", kind, reason, static_cast<unsigned>(id));
    ++ignored;
    return nullptr;
}

// Infinities are refused as well as NaN, before a point can reach the rope or the hook's body.
bool Finite(const qel::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

bool GrappleGear::HandleMessage(Instance* owner, uint32_t code, int16_t value) {
    if (owner == nullptr) return false;
    GrappleDevice* device = DeviceOf(owner);
    const bool replayed = device != nullptr && (device->flags & kGrappleReplay) != 0;
    // In a session the mirrored copy acts only on what its own machine reports. The replay flag,
    // set by ReceiveMessage around its call, is what lets such a message through.
    if (Online() && Mirrored(owner) && !replayed) return false;
    // The cast through uint16_t keeps a negative value to 16 bits: -1 is posted as 65535 and not
    // sign-extended to the full width.
    INSTANCE_PostMessage(owner, static_cast<int32_t>(code), static_cast<uintptr_t>(static_cast<uint16_t>(value)));
    // A replayed message stops here; broadcasting it again would send it back and forth between
    // the two machines.
    if (!Online() || replayed) return true;
    if (const InstanceNetworkController* local = DrivenHere(owner))
        if (NetworkManagerPC* net = GetNetworkManager())
            net->BroadcastPacket(GrappleMessagePacket(local->networkId, code, value));
    return true;
}

void GrappleGear::ReceiveMessage(const GrappleMessagePacket& packet) {
    Instance* owner = NamedOwner(GrappleMessagePacket::kName, packet.NetworkId(), GrappleMessagePacket::s_ignored);
    if (owner == nullptr) return;
    GrappleDevice* device = DeviceOf(owner);
    // HandleMessage reads the flag during the call, so it must be set before and cleared straight
    // after. Left set, it would let later local messages pass for replayed ones and keep them from
    // the partner.
    device->flags |= kGrappleReplay;
    HandleMessage(owner, packet.Code(), packet.Value());
    device->flags &= ~kGrappleReplay;
}

void GrappleGear::ReceiveAttach(const GrappleAttachPacket& packet) {
    const char* kName = GrappleAttachPacket::kName;
    int32_t& ignored = GrappleAttachPacket::s_ignored;
    Instance* owner = NamedOwner(kName, packet.PlayerId(), ignored);
    if (owner == nullptr) return;
    const NetworkManagerPC* net = GetNetworkManager();
    Instance* target = net->GetInstanceByNetworkId(packet.TargetId(), packet.Section());
    const qel::Vector3 a(packet.PointA(0), packet.PointA(1), packet.PointA(2));
    const qel::Vector3 b(packet.PointB(0), packet.PointB(1), packet.PointB(2));
    const char* reason = target == nullptr ? "no such target" : !Finite(a) || !Finite(b) ? "a point that is not a number" : nullptr;
    if (reason != nullptr) {
        QEL_DPRINTF(g_dcOnlineMP, "%s dropped: %s (network id %u)\n", kName, reason,
                    static_cast<unsigned>(packet.TargetId()));
        ++ignored;
        return;
    }
    GrappleDevice* device = DeviceOf(owner);
    // The target and both points are stored before the hook is looked for, so they are already on
    // the device when the hook has yet to arrive.
    device->hit.Set(target);
    device->hitPoint = a;
    device->ropePoint = b;
    Instance* hook = device->target.hook.Get();
    if (hook == nullptr) {
        // The hook's arrival here attaches it to what the partner's held.
        device->attachReceived = 1;
        return;
    }
    // The attach is carried out now, so nothing is left waiting for an arrival.
    device->attachReceived = 0;
    // The rope's link between the hook and the target through A, standing off
    // along B (the surface normal the partner found there).
    if (GrappleRope* rope = device->rope) {
        // A hook the rope already holds is kept; only an empty handle is filled.
        if (rope->hook.Get() == nullptr) rope->hook.Set(hook);
        // Only B's way counts: a partner's B of any length stands the anchor
        // off by its own radius.
        qel::Vector3 into(-b.x, -b.y, -b.z);
        qel::Vector3SafeNormalize(into);
        ROPE_Attach(rope, target, a, into);
    }
    // AttachHook itself calls SendAttach, but that sends nothing for an owner this machine does
    // not drive, so a partner's attach is not echoed back.
    AttachHook(owner, GrappleHit{hook, target, a, 0}, device->hook);
    // Woken last, once AttachHook has moved the body and set up its hold.
    if (auto* body = static_cast<Body*>(hook->rigidBody)) body->Wake();
}

void GrappleGear::SendAttach(Instance* owner, const Instance* target, const qel::Vector3& point) {
    // AttachHook calls this for every hit, so the filtering is done here: no session, or an owner
    // not driven on this machine, means no packet.
    if (owner == nullptr || target == nullptr || !Online()) return;
    const InstanceNetworkController* local = DrivenHere(owner);
    NetworkManagerPC* net = GetNetworkManager();
    if (local == nullptr || net == nullptr) return;
    // These starting values mean no name. If GRAPPLE_NameTarget leaves the id at 0xFFFF, the
    // partner could not find the target and nothing is sent.
    uint16_t id = 0xFFFF;
    int16_t section = -1;
    GRAPPLE_NameTarget(target, id, section);
    if (id == 0xFFFF) return;
    const float a[3] = {point.x, point.y, point.z};
    const qel::Vector3 from = GrappleUpperBodyPoint(owner);
    const float b[3] = {from.x, from.y, from.z};
    // Section 3 travels as 3 and -1 as 255, so a real section has to stay below 255 to be told
    // apart from the whole instance.
    const uint8_t index = section < 0 ? kOwnInstance : static_cast<uint8_t>(section);
    net->BroadcastPacket(GrappleAttachPacket(local->networkId, id, index, a, b));
}
