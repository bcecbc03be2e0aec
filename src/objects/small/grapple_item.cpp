/*
 * Answers queries about the grapple by reading the item's gear record, the device it points to and
 * that device's rope, and changes none of them. A query it has no answer for, or a use query while
 * the device is not ready, falls through to the generic gear query. Readiness is decided in two
 * steps: first the device's own state, then the rope's flags together with what the owner is
 * allowed to do.
 */
#include "objects/small/grapple_item.h"

#include "game/gear/grapple_rope.h"
#include "game/player/player_manager.h"
#include "game/statecontrol/sc_support_routines.h"
#include "instance/record/instance.h"
#include "objects/small/gear_item.h"
#include "physics/body.h"

uint8_t g_grappleUseBlocked = 0;

namespace {

constexpr int32_t kPropertyRopeReuse = 210;
constexpr int32_t kEitherAgent = 2;

GrappleDevice* DeviceOf(const GearData* data) { return data != nullptr ? data->grappleAssist : nullptr; }

// Who carries the device: its owner, else its holder.
Instance* DeviceOwner(const GearData& data) {
    if (Instance* owner = data.owner.Get()) return owner;
    return data.holder.Get();
}

uintptr_t Yes(bool v) { return v ? 1 : 0; }

// 314 for a device ready to answer: a player owner with property 210 may
// fire again once the rope let go; otherwise the hook must be in.
uintptr_t UsableAnswer(const GearData& data, const GrappleRope& rope) {
    // A rope that is still out normally answers 0. If it has also let go and the player has
    // property 210, the answer is 1 instead.
    Instance* owner = DeviceOwner(data);
    const Player* player = owner != nullptr ? INSTANCE_GetPlayer(owner) : nullptr;
    if (player != nullptr && player->GetSCPropertyBool(kPropertyRopeReuse, kEitherAgent) &&
        (rope.flags & kGrappleRopeFlagLetGo) != 0)
        return 1;
    return Yes((rope.flags & kGrappleRopeFlagOut) == 0);
}

// Any single busy bit or a nonzero pending value is enough to refuse, even with the ready bit set.
bool DeviceReady(const GrappleDevice& device) {
    return (device.flags & kGrappleDeviceReady) != 0 && (device.flags & kGrappleDeviceBusy) == 0 &&
           device.pending == 0;
}

}  // namespace

uintptr_t GrappleItem_Query(Instance* instance, int32_t query) {
    GearData* data = GEAR_Get(instance);
    const GrappleDevice* device = DeviceOf(data);
    // The pointers are chained: a rope that is not null implies a device and a gear record, which
    // is why the cases below dereference data after testing only the rope.
    const GrappleRope* rope = device != nullptr ? device->rope : nullptr;
    switch (query) {
    case 314:
        if (g_grappleUseBlocked == 0 && rope != nullptr && DeviceReady(*device)) return UsableAnswer(*data, *rope);
        break;
    case 315:
    case 385:
        return Yes(rope != nullptr && (rope->flags & kGrappleRopeFlagOut) != 0);
    case 381:
        return 1;
    case 383:
        return reinterpret_cast<uintptr_t>(rope);
    case 384:
        return reinterpret_cast<uintptr_t>(rope != nullptr ? rope->hook.Get() : nullptr);
    case 386: {
        // Without something held the height is not looked at, and the answer is 0.
        if (rope == nullptr || rope->anchor.Get() == nullptr) return 0;
        const Body* body = PlayerSC_RopeBody(rope);
        const Instance* owner = DeviceOwner(*data);
        // The comparison is strict: a body at the same height as the owner answers 0.
        return Yes(body != nullptr && owner != nullptr && body->GetPosition().z > owner->position.z);
    }
    case 389:
        return reinterpret_cast<uintptr_t>(rope != nullptr ? rope->anchor.Get() : nullptr);
    case 390:
        return Yes(rope != nullptr && (rope->flags & kGrappleRopeFlagLetGo) != 0);
    default:
        break;
    }
    return GEAR_BaseQuery(instance, query);
}

uint32_t GrappleItem_AimTargetWord(const Instance* item) {
    const GearData* data = GEAR_Get(item);
    return data != nullptr ? data->flags : 0;
}
