/*
 * Stands between gameplay code and the object families: creation goes through an installed
 * function, killing returns an instance to its pool, and awake bodies pass their transforms back
 * to their instances. The file's static records note kills, component updates and the latest child
 * animation call for callers to read.
 */
#include "objects/object_class.h"

#include "instance/body_transform.h"
#include "instance/instance.h"
#include "instance/instance_message.h"
#include "instance/instance_pool.h"
#include "physics/body.h"

namespace {
ObjectCreateFn s_creator = nullptr;
ChildAnimationCall s_animLog;
ObjectFamilyCalls s_familyCalls;
}  // namespace

void ObjectClass_Kill(Instance* instance) {
    if (instance == nullptr || instance->serial == 0) return;
    ++s_familyCalls.kills;
    s_familyCalls.lastKilled = instance;
    if (INSTANCE_GetMiniSlot(instance) >= 0) {
        INSTANCE_ReturnMiniToPool(instance);
        return;
    }
    // The id and the category link go before the return to the pool, so that neither still leads
    // to a slot that may be handed out again.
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
    // Until a creator is set, creation gives null, which callers must expect.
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
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = i->next) {
        const auto* body = static_cast<const Body*>(i->rigidBody);
        // Instances of sleeping bodies keep the transform they have.
        if (body == nullptr || body->IsAsleep()) continue;
        SetInstanceTransformFromBody(i, body);
    }
}
