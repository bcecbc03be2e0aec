// The grapple gear's frame: its state step, the shot, the reticle and the
// two co-op packets that tell a partner what the grapple tracks and whom it
// lets go.
#include <cmath>

#include "ai/enemy_grapple.h"
#include "anim/anim_component.h"
#include "core/debug/debug_channels.h"
#include "game/gear/gear_data.h"
#include "game/gear/grapple_gear.h"
#include "game/gear/grapple_rope.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_accessors.h"
#include "game/player/player_manager.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_targeting.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "net/grapple_packets.h"
#include "net/network_manager.h"
#include "objects/small/gear_item.h"
#include "objects/family/launched_object.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_launch.h"
#include "objects/family/projectile_birth.h"
#include "objects/uber/uber_object.h"
#include "physics/body.h"
#include "physics/multibody_system.h"
#include "physics/physics_proxy.h"
#include "ui/hud_elements.h"

using qel::Vector3;

namespace {

constexpr int32_t kPropertyStaysGrappled = 212;
constexpr int32_t kEitherAgent = 2;
constexpr uint32_t kPlayerClosingIn = 0x10000;   // Player::m_grappleFlags
constexpr uint16_t kNoNetworkId = 0xFFFF;
constexpr int16_t kNoSection = -1;
constexpr int32_t kQueryLaunchTuning = 59;
constexpr uint16_t kNoAnimationId = 0xFFFF;

GrappleDevice* DeviceOf(const Instance* gear) {
    GearData* data = GEAR_Get(gear);
    return data != nullptr ? data->grappleAssist : nullptr;
}

Instance* OwnerOf(const GearData& data) {
    if (Instance* owner = data.owner.Get()) return owner;
    return data.holder.Get();
}

bool Online() {
    const NetworkManagerPC* net = GetNetworkManager();
    return net != nullptr && net->IsInOnlineSession();
}

InstanceNetworkController* ControllerOf(const Instance* instance) {
    if (instance == nullptr) return nullptr;
    return instance->localController != nullptr ? instance->localController : instance->netController;
}

bool LocallyControlled(const Instance* instance) {
    const InstanceNetworkController* c = instance != nullptr ? instance->localController : nullptr;
    return c != nullptr && (c->flags & InstanceNetworkController::kStateLocallyControlled) != 0;
}

bool RemoteUnder(const Instance* instance, uint16_t id) {
    const InstanceNetworkController* c = instance != nullptr ? instance->netController : nullptr;
    return instance != nullptr && instance->localController == nullptr && c != nullptr && c->networkId == id &&
           (c->flags & InstanceNetworkController::kStateRemoteControlled) != 0;
}

// The grapple's notices to its owner go through its message handler, which
// mirrors them between the machines.
void Notice(Instance* owner, uintptr_t value) {
    GrappleGear::HandleMessage(owner, kGrappleNoticeMessage, static_cast<int16_t>(value));
}

// Whether the player holds `action` down this frame (input enabled).
bool ActionHeld(Player* player, int32_t action) {
    if (player == nullptr || !player->IsInputEnabled()) return false;
    const InputController* c = player->GetInputController();
    if (c == nullptr || c->actionMap == nullptr || c->actionMap->actions == nullptr || action < 0 ||
        action >= kInputActionRecords)
        return false;
    return (c->actionMap->actions[action].state & kActionDown) != 0;
}

// The tracked target's marker in the world; false for a dead target or a
// marker it lacks.
bool TargetPoint(const GrappleTargetRecord& target, Vector3& out) {
    const Instance* instance = target.instance.Get();
    return instance != nullptr && INSTANCE_GetMarkerWorldPosition(out, instance, target.markerKey);
}

// A target was tracked and its instance has gone.
bool TargetDied(const GrappleTargetRecord& target) {
    return target.instance.instance != nullptr && target.instance.Get() == nullptr;
}

void ClearTarget(GrappleTargetRecord& target) {
    target.instance.Set(nullptr);
    target.markerKey = -1;
    target.flags = 0;
}

// {network id, section} naming a target to the partner: its own controller's
// id, else its parent's with its section in the parent's composite.
void NameTarget(const Instance* target, uint16_t& id, int16_t& section) {
    id = kNoNetworkId;
    section = kNoSection;
    if (const InstanceNetworkController* own = ControllerOf(target)) {
        id = own->networkId;
        return;
    }
    const Instance* parent = target->parent;
    const InstanceNetworkController* theirs = ControllerOf(parent);
    if (theirs == nullptr) return;
    id = theirs->networkId;
    if (INSTANCE_Query(const_cast<Instance*>(parent), kQueryUberComposite) == 0) return;
    if (const UberObjectComposite* composite = GetUberObjectComposite(parent)) {
        const int32_t s = composite->FindSectionIndex(target);
        if (s >= 0 && s < 0x7FFF) section = static_cast<int16_t>(s);
    }
}

// State 1: point list 1 picks the target; a new one is told to the partner;
// the player aims at its marker.
void TrackTarget(GrappleDevice& device, Instance* owner, Player* player) {
    if (player == nullptr || player->m_pointLists == nullptr) return;
    if (Online() && !LocallyControlled(owner)) return;
    Instance* picked = player->m_pointLists->PickTarget(kGrapplePointList);
    const PointRecord* point = picked != nullptr ? player->m_pointLists->PickPoint(kGrapplePointList) : nullptr;
    const int32_t key = point != nullptr ? point->value : -1;
    const bool changed = device.target.instance.Get() != picked || device.target.markerKey != key;
    if (picked == nullptr) {
        ClearTarget(device.target);
        return;
    }
    device.target.instance.Set(picked);
    device.target.markerKey = key;
    const InstanceNetworkController* mine = ControllerOf(owner);
    NetworkManagerPC* net = GetNetworkManager();
    // Told once per new target: the packet is reliable, the partner keeps it.
    if (changed && mine != nullptr && net != nullptr && Online()) {
        uint16_t id = kNoNetworkId;
        int16_t section = kNoSection;
        NameTarget(picked, id, section);
        const int16_t marker = id == kNoNetworkId ? int16_t{-1} : static_cast<int16_t>(key);
        net->BroadcastPacket(GrappleTargetPacket(mine->networkId, id, section, marker));
    }
    Vector3 at;
    if (TargetPoint(device.target, at)) player->m_grappleAimPoint = at;
}

// The body that carries an instance: its own, else its physics proxy's.
const Body* CarryingBody(const Instance* instance) {
    if (instance->rigidBody != nullptr) return static_cast<const Body*>(instance->rigidBody);
    return instance->physicsProxy != nullptr ? instance->physicsProxy->body : nullptr;
}

// State 6: what the hook holds falling fast, or a grappled player closing in,
// tells the owner; a held instance without a body ends the grapple.
void WatchHeld(Instance* gear, GrappleDevice& device, Instance* owner) {
    Instance* held = device.hit.Get();
    if (held == nullptr) return;
    const Body* body = CarryingBody(held);
    if (body != nullptr && body->GetLinearVelocity().z < -kGrappleFallSpeed) Notice(owner, kGrappleNoticeFalling);
    if (const Player* grappled = INSTANCE_GetPlayer(held))
        if ((grappled->m_grappleFlags & kPlayerClosingIn) != 0) Notice(owner, kGrappleNoticeFalling);
    if (body == nullptr) ENEMY_ReleaseGrapple(gear);
}

// A grappled player whose state control does not keep it grappled is let go.
void ReleaseUnwillingPlayer(const GrappleDevice& device, Instance* owner) {
    Instance* grappled = device.target.instance.Get();
    const Player* player = grappled != nullptr ? INSTANCE_GetPlayer(grappled) : nullptr;
    if (player == nullptr || player->GetSCPropertyBool(kPropertyStaysGrappled, kEitherAgent)) return;
    if (!Online()) {
        Notice(owner, kGrappleNoticeDisarmed);
        return;
    }
    const InstanceNetworkController* c = ControllerOf(grappled);
    if (c == nullptr) return;
    if (owner == grappled) {
        Notice(owner, kGrappleNoticeDisarmed);
        return;
    }
    if (NetworkManagerPC* net = GetNetworkManager())
        net->BroadcastPacket(GrappleReleasePacket(c->networkId,
                                                                    static_cast<int16_t>(kGrappleNoticeDisarmed)));
}

// A player owner whose object data names a firing animation plays it on its
// first processor.
void PlayFireAnimation(Instance* owner) {
    const PlayerObjectData* data = PLAYER_GetObjectData(owner);
    if (data == nullptr || data->grappleFireAnimation.id == kNoAnimationId || owner->anim == nullptr) return;
    if (AnimProcessor* processor = owner->anim->GetProcessor(0))
        processor->PlayAnimRequest(&data->grappleFireAnimation, nullptr, false);
}

void Refuse(const char* packet, const char* reason, unsigned id, int32_t& ignored) {
    QEL_DPRINTF(g_dcOnlineMP, "%s dropped: %s (network id %u)\n", packet, reason, id);
    ++ignored;
}

}  // namespace

void GrappleGear::ReleaseTarget(Instance* gear) {
    if (GrappleDevice* device = DeviceOf(gear)) ClearTarget(device->target);
}

void GrappleGear::Update(Instance* gear) {
    GearData* data = GEAR_Get(gear);
    GrappleDevice* device = data != nullptr ? data->grappleAssist : nullptr;
    Instance* owner = data != nullptr ? OwnerOf(*data) : nullptr;
    if (device == nullptr || owner == nullptr) return;
    Player* player = INSTANCE_GetPlayer(owner);

    switch (device->state) {
    case kGrappleIdle:
        break;
    case kGrappleTracking:
        TrackTarget(*device, owner, player);
        if ((device->flags & kGrappleHandOff) != 0) PlayerGrappleRoutine(player, gear);
        break;
    case kGrappleFiring: {
        const bool mayFire = !Online() || LocallyControlled(owner) || (device->flags & kGrappleForceFire) != 0;
        // A request that cannot become a shot ends the grapple.
        Instance* hook = (device->flags & kGrappleFireRequested) != 0 && mayFire ? Fire(gear) : nullptr;
        if (hook == nullptr) ENEMY_ReleaseGrapple(gear);
        break;
    }
    case kGrappleTravelling: {
        Instance* hook = device->target.hook.Get();
        Instance* hit = device->hit.Get();
        // The hook arrives once: later frames of the state find it held.
        const bool held = (device->hook.flags & (kGrappleHookAttached | kGrappleHookOnPlayer)) != 0;
        if (hook != nullptr && hit != nullptr && !held) {
            // A partner's attach kept for the hook's arrival links the rope
            // through its two points.
            if (device->attachReceived != 0 && device->rope != nullptr) {
                const Vector3& b = device->ropePoint;
                Vector3 into(-b.x, -b.y, -b.z);
                qel::Vector3SafeNormalize(into);
                ROPE_Attach(device->rope, hit, device->hitPoint, into);
            }
            AttachHook(owner, GrappleHit{hook, hit, device->hitPoint, device->hitData}, device->hook);
            device->attachReceived = 0;
        }
        break;
    }
    case kGrappleAttached:
        WatchHeld(gear, *device, owner);
        break;
    case kGrappleRetracting:
        if ((device->flags & kGrappleRetractDone) != 0) device->state = kGrappleReleasing;
        break;
    case kGrappleReleasing:
        ENEMY_ReleaseGrapple(gear);
        device->flags &= ~kGrappleClearedOnRelease;
        ClearTarget(device->target);
        device->state = kGrappleIdle;
        break;
    default:
        ENEMY_ReleaseGrapple(gear);
        break;
    }

    // The player's own grapple code holds the grapple until the hand-off
    // ends (a release clears the flag).
    if ((device->flags & kGrappleHandOff) == 0) PlayerGrappleRelease(player, device);
    if (player != nullptr) {
        Vector3 point;
        const bool below = TargetPoint(device->target, point) && gear->position.z < point.z;
        device->flags = below ? device->flags | kGrappleBelowPoint : device->flags & ~kGrappleBelowPoint;
    }
    const uint32_t state = device->state;
    if (state >= kGrappleTracking && state <= kGrappleAttached) {
        if ((device->flags & kGrappleArmed) == 0)
            Notice(owner, kGrappleNoticeDisarmed);
        else if ((device->flags & kGrappleBelowPoint) != 0)
            Notice(owner, kGrappleNoticeBelow);
    }
    if (player != nullptr) {
        if (!ActionHeld(player, kGrappleKeepFiredAction)) device->flags &= ~kGrappleFired;
        if (ControllerOf(owner) == nullptr && state >= kGrappleTravelling && state <= kGrappleAttached &&
            !ActionHeld(player, kGrappleHoldAction))
            Notice(owner, kGrappleNoticeButton);
    }
    ReleaseUnwillingPlayer(*device, owner);
    // The target's own update: a target that died is dropped.
    if (TargetDied(device->target)) ClearTarget(device->target);
    UpdateReticle(gear);
}

Instance* GrappleGear::Fire(Instance* gear) {
    GearData* data = GEAR_Get(gear);
    GrappleDevice* device = data != nullptr ? data->grappleAssist : nullptr;
    Instance* owner = data != nullptr ? OwnerOf(*data) : nullptr;
    const GearObjectRecord* record = GEAR_Record(gear);
    const GearLaunchRecord* launch = record != nullptr ? OBJDATA_Ref(gear, record->launch) : nullptr;
    if (device == nullptr || owner == nullptr || launch == nullptr) return nullptr;

    Player* player = INSTANCE_GetPlayer(owner);
    Instance* hook = PROJECTILE_BirthFromObject(gear, launch->projectileId, launch->origin);
    if (hook == nullptr) return nullptr;

    GrappleAim aim;
    aim.origin = owner->position;
    aim.heading = owner->rotation.z;
    aim.launchHeight = hook->position.z;
    Vector3 targetPoint;
    Instance* target = nullptr;
    if (player != nullptr && player->m_targeting != nullptr && player->m_targeting->TestFlag11()) {
        aim.storedAim = &player->m_grappleAimPoint;
    } else if (TargetPoint(device->target, targetPoint)) {
        target = device->target.instance.Get();
        aim.target = &targetPoint;
        aim.range = ResolveTuningFloatOverride(gear, target);
    } else {
        if (TargetDied(device->target)) ClearTarget(device->target);
        if (player != nullptr) {
            const float x = player->GetAimAxisX(), y = player->GetAimAxisY();
            aim.stickMagnitude = std::sqrt(x * x + y * y);
            if (aim.stickMagnitude > kGrappleStickDeadZone && player->m_targeting != nullptr)
                aim.stickDirection = player->m_targeting->ScreenToWorld(x, y);
        }
    }
    const Vector3 aimPoint = AimPoint(aim);

    LaunchData launchData;
    launchData.holder.Set(gear);
    launchData.thrower.Set(owner);
    launchData.target.Set(target);
    launchData.targetPoint = aimPoint;
    launchData.hasTargetPoint = 1;
    launchData.speed = launch->speed;
    const auto* tuning = reinterpret_cast<const LaunchTuning*>(INSTANCE_Query(hook, kQueryLaunchTuning));
    const float gravity = tuning != nullptr ? tuning->gravity : GetMultibodySystem().GetGravity().z;
    Vector3 velocity;
    PHYSOBJ_ComputeLaunchVelocity(velocity, &launchData, hook->position, gravity);
    PHYSOBJ_Launch(hook, &launchData, velocity);

    data->launched.Set(hook);
    device->target.hook.Set(hook);
    device->target.flags |= kGrappleTargetShot;
    if (player != nullptr) PlayFireAnimation(owner);
    if (device->rope != nullptr) device->rope->hook.Set(hook);
    device->hook = GrappleHookData{};
    device->hit.Set(nullptr);
    device->state = kGrappleTravelling;
    device->flags = (device->flags & ~kGrappleFireRequested) | kGrappleFired;
    return hook;
}

void GrappleGear::UpdateReticle(Instance* gear) {
    GearData* data = GEAR_Get(gear);
    GrappleDevice* device = data != nullptr ? data->grappleAssist : nullptr;
    Instance* owner = data != nullptr ? OwnerOf(*data) : nullptr;
    const Player* player = owner != nullptr ? INSTANCE_GetPlayer(owner) : nullptr;
    if (device == nullptr || player == nullptr) return;
    if ((device->flags & kGrappleArmed) == 0 || (device->flags & kGrappleBelowPoint) != 0) return;
    if (device->target.hook.Get() != nullptr) return;
    Vector3 world;
    if (!TargetPoint(device->target, world)) return;
    Vector3 screen;
    bool onScreen = false, inFront = false;
    player->GetReticleScreenPosition(screen, &onScreen, &inFront, world);
    if (!onScreen) return;
    HUD_SetReticlePosition(screen.x * kGrappleReticleScaleX, screen.y * kGrappleReticleScaleY);
    HUD_SetElementVisible(kGrappleReticleElement, false);
}

void GrappleGear::ReceiveTarget(const GrappleTargetPacket& packet) {
    static const char* const kName = "GrappleTargetPacket";
    int32_t& ignored = GrappleTargetPacket::s_ignored;
    NetworkManagerPC* net = GetNetworkManager();
    const uint16_t ownerId = packet.OwnerId();
    Instance* owner = net != nullptr && ownerId != 0 ? net->GetInstanceByNetworkId(ownerId, 255) : nullptr;
    Player* player = owner != nullptr ? INSTANCE_GetPlayer(owner) : nullptr;
    if (player == nullptr) return Refuse(kName, "no such player", ownerId, ignored);
    // Only the partner tells what the player it controls tracks.
    if (!RemoteUnder(owner, ownerId))
        return Refuse(kName, "the player is not the partner's", ownerId, ignored);
    GrappleDevice* device = DeviceOf(PLAYER_GetGrappleHold(owner).item);
    if (device == nullptr) return Refuse(kName, "the player holds no grapple", ownerId, ignored);
    const uint16_t targetId = packet.TargetId();
    Instance* target = nullptr;
    if (targetId != kNoNetworkId && targetId != 0) {
        const int16_t section = packet.Section();
        if (section == kNoSection) {
            target = net->GetInstanceByNetworkId(targetId, 255);
        } else if (section >= 0 && section < 0xFF) {
            UberObjectSection* s = UBEROBJECT_PacketSection(targetId, static_cast<uint8_t>(section));
            target = s != nullptr ? s->instance : nullptr;
        }
    }
    if (target == nullptr) return Refuse(kName, "no such target", targetId, ignored);
    device->target.instance.Set(target);
    device->target.markerKey = packet.MarkerKey();
    if (player->m_pointLists != nullptr) player->m_pointLists->ChooseInstance(kGrapplePointList, target);
}

void GrappleGear::ReceiveRelease(const GrappleReleasePacket& packet) {
    static const char* const kName = "GrappleReleasePacket";
    int32_t& ignored = GrappleReleasePacket::s_ignored;
    NetworkManagerPC* net = GetNetworkManager();
    const uint16_t id = packet.NetworkId();
    Instance* instance = net != nullptr && id != 0 ? net->GetInstanceByNetworkId(id, 255) : nullptr;
    if (instance == nullptr || INSTANCE_GetPlayer(instance) == nullptr)
        return Refuse(kName, "no such player", id, ignored);
    const InstanceNetworkController* c = ControllerOf(instance);
    if (c == nullptr || c->networkId != id)
        return Refuse(kName, "the id is not the player's controller", id, ignored);
    // The values a release carries: the button (2) or the state control (6).
    const int16_t value = packet.Reason();
    if (value != 2 && value != static_cast<int16_t>(kGrappleNoticeDisarmed))
        return Refuse(kName, "unknown release value", id, ignored);
    INSTANCE_PostMessage(instance, kGrappleNoticeMessage, static_cast<uintptr_t>(value));
}

void GrappleGear::InstallPacketHandlers() {
    GrappleTargetPacket::s_receiveHandler = &GrappleGear::ReceiveTarget;
    GrappleReleasePacket::s_receiveHandler = &GrappleGear::ReceiveRelease;
    GrappleAttachPacket::s_receiveHandler = &GrappleGear::ReceiveAttach;
    GrappleMessagePacket::s_receiveHandler = &GrappleGear::ReceiveMessage;
}

void GRAPPLE_NameTarget(const Instance* target, uint16_t& id, int16_t& section) { NameTarget(target, id, section); }

bool GRAPPLE_AttachRopeOnHit(Instance* gear, const GrappleHitEvent& event) {
    GrappleDevice* device = DeviceOf(gear);
    GrappleRope* rope = device != nullptr ? device->rope : nullptr;
    if (rope == nullptr || event.instance == nullptr) return false;
    bool attached = false;
    if (rope->anchorBody == nullptr || rope->anchor.Get() != event.instance) {
        if (event.hook != nullptr && rope->hook.Get() == nullptr) rope->hook.Set(event.hook);
        // The event's normal faces out of what was caught; the rope is given
        // the way into it.
        Vector3 into(-event.normal.x, -event.normal.y, -event.normal.z);
        qel::Vector3SafeNormalize(into);
        attached = ROPE_Attach(rope, event.instance, Vector3(event.point.x, event.point.y, event.point.z), into);
    }
    // The hook that arrived holds by its rope from now on (a partner's
    // attach may have linked the rope already): the grapple is attached.
    if (device->state == kGrappleTravelling && rope->anchorBody != nullptr && rope->anchor.Get() == event.instance)
        device->state = kGrappleAttached;
    return attached;
}
