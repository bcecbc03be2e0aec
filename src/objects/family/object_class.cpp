/*
 * Removes instances, passes creation to an installed function and copies body poses onto instances
 * after the physics step. ObjectClass_Create gives null until SetObjectClassCreator has run.
 * Kills, component updates and child animation starts are tallied in file-level records that the
 * getters return. INSTANCE_SyncFromPhysics walks the active list and, in an online session, also
 * sends body states.
 */
#include "objects/family/object_class.h"

#include "core/tracker/game_tracker.h"
#include "core/util/time_util.h"
#include "instance/record/body_transform.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "objects/uber/uber_object.h"
#include "physics/body.h"

namespace {
ObjectCreateFn s_creator = nullptr;
ChildAnimationCall s_animLog;
ObjectFamilyCalls s_familyCalls;
}  // namespace

void ObjectClass_Kill(Instance* instance) {
    // A serial of 0 counts as no live instance, so such a call is neither tallied nor released.
    if (instance == nullptr || instance->serial == 0) return;
    ++s_familyCalls.kills;
    s_familyCalls.lastKilled = instance;
    if (INSTANCE_GetMiniSlot(instance) >= 0) {
        INSTANCE_ReturnMiniToPool(instance);
        return;
    }
    // The id and category links go first: once the record is back in its pool it can be handed out
    // again, and stale links would then name the wrong instance.
    INSTANCE_UnregisterUniqueID(instance);
    INSTANCE_UnlinkCategory(instance);
    INSTANCE_ReturnToPool(instance);
}

void ObjectFamily_UpdateComponent(Instance*) { ++s_familyCalls.componentUpdates; }

const ObjectFamilyCalls& GetObjectFamilyCalls() { return s_familyCalls; }
void ClearObjectFamilyCalls() { s_familyCalls = ObjectFamilyCalls{}; }

void SetObjectClassCreator(ObjectCreateFn creator) { s_creator = creator; }

Instance* ObjectClass_Create(int32_t unitId, const qel::Vector3& position, const qel::Vector3& rotation,
                             uint16_t objectId) {
    return s_creator ? s_creator(unitId, position, rotation, objectId) : nullptr;
}

void INSTANCE_PlayAnimChildStart(Instance* instance, int32_t animation, int32_t playMode) {
    ++s_animLog.count;
    s_animLog.instance = instance;
    s_animLog.animation = animation;
    s_animLog.playMode = playMode;
}

ChildAnimationCall& GetChildAnimationLog() { return s_animLog; }

void INSTANCE_SyncFromPhysics() {
    const NetworkManagerPC* network = GetNetworkManager();
    const bool online = network != nullptr && network->IsInOnlineSession();
    const uint32_t now = gGT.gameTimeMs;
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = i->next) {
        const auto* body = static_cast<const Body*>(i->rigidBody);
        if (body == nullptr) continue;
        // A sleeping body leaves the transform alone, but online its state is still sent below.
        if (!body->IsAsleep()) SetInstanceTransformFromBody(i, body);
        if (!online) continue;
        // The controller that owns the body tells the partner (a section's
        // through its composite's, keyed by its index).
        if (i->localController != nullptr) {
            SendBodyState(i, i->localController, 0xFF, now);
        } else if (const UberObjectComposite* c = GetUberObjectComposite(i->parent);
                   c != nullptr && i->parent->localController != nullptr) {
            const int32_t index = c->FindSectionIndex(i);
            // Cast to a byte, -1 would become 255, the 0xFF passed above for an instance's own
            // body, so a negative index sends nothing.
            if (index >= 0) SendBodyState(i->parent, i->parent->localController, static_cast<uint8_t>(index), now);
        }
    }
}
