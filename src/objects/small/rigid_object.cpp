/*
 * Gives an instance one physics body built from its model, plus a small state block for the last
 * damage and an optional navigation obstacle. RIGIDOBJ_Init sets these up at birth;
 * RIGIDOBJ_Process then refreshes the joint watches and the obstacle before handing over to the
 * general state object code. RIGIDOBJ_StateMain changes the body, flags and damage fields on
 * messages, and RIGIDOBJ_Query reports on them by number. The settings are reached through
 * RecordOf, which can return null, so its callers test for that.
 */
#include "objects/small/rigid_object.h"

#include <new>

#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_family.h"
#include "objects/family/object_joints.h"
#include "objects/family/object_state.h"
#include "objects/family/state_object.h"
#include "physics/body.h"
#include "physics/physics_proxy.h"

namespace {

constexpr uint32_t kObjectPhysicsFlag = 0x20;   // the object asks for a body from its model
constexpr uint32_t kInstanceFrozen = 0x80000000u;
constexpr uint32_t kInstanceFlag55 = 0x2000000;
// Turns a velocity per second into one per 30th of a second: 30 becomes 1.
constexpr float kPerFrame = 1.0f / 30.0f;

bool TearingDown(const Instance* instance) { return (instance->flags & kInstanceFlagTearingDown) != 0; }

// The cast through void* makes no base adjustment, so ObjState has to stay at offset 0 of
// RigidObject.
RigidObject* DataOf(const Instance* instance) {
    return static_cast<RigidObject*>(static_cast<void*>(OBJSTATE_Get(instance)));
}

// The family record, only when it lies whole inside the object's data.
const RigidObjectRecord* RecordOf(const Instance* instance) {
    // The record is 28 bytes: in data of 40 bytes it fits at offset 12 (12 + 28 = 40) but not at
    // 16. Testing at < base first keeps the subtraction from going negative and wrapping when cast
    // to size_t.
    const ObjectTrackerEntry* object = instance->object;
    const auto* at = static_cast<const uint8_t*>(instance->objectData);
    if (object == nullptr || object->objectData == nullptr || at == nullptr) return nullptr;
    const auto* base = static_cast<const uint8_t*>(object->objectData);
    if (at < base || static_cast<size_t>(at - base) + sizeof(RigidObjectRecord) > object->dataSize) return nullptr;
    return reinterpret_cast<const RigidObjectRecord*>(at);
}

const PhysicsBodyRecord* DescriptorOf(const Instance* instance) {
    const RigidObjectRecord* record = RecordOf(instance);
    return record != nullptr ? OBJDATA_Ref(instance, record->descriptor) : nullptr;
}

Body* BodyOf(const Instance* instance) { return static_cast<Body*>(instance->rigidBody); }


}  // namespace

void RIGIDOBJ_Init(Instance* instance, GameTracker*) {
    if (instance == nullptr) return;
    // Tear-down comes through the same entry point and must leave before the birth code; only the
    // obstacle is destroyed here, and the block and body are not touched.
    if (TearingDown(instance)) {
        if (RigidObject* data = DataOf(instance)) NAVOBSTACLE_Destroy(&data->obstacle);
        return;
    }
    // An instance that already has family data keeps it, so a second call builds nothing twice.
    if (instance->familyData != nullptr) return;
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(RigidObject), qel::kMemTagMisc);
    // Without memory the instance gets no state and no body from here, which is why the handlers
    // below test both for null.
    if (block == nullptr) return;
    auto* data = ::new (block) RigidObject{};
    INSTANCE_EnsureExtraBlock(instance);
    // The block is attached and marked before ChangeState, because the state function looks its
    // data up through the instance.
    instance->familyData = data;
    instance->familyMarks |= kFamilyMarkState | kFamilyMarkOwned;
    data->flags = kObjStateFlagsAtBirth;
    ObjState::ChangeState(instance, &RIGIDOBJ_StateMain, 0);
    // -1 means no damage yet; query 246 relies on it.
    data->damageShorts[0] = data->damageShorts[1] = -1;
    // Whatever physics the instance already has goes first, so that the body made below does not
    // come on top of it.
    INSTANCE_DestroyPhysics(instance);
    const RigidObjectRecord* record = RecordOf(instance);
    const PhysicsBodyRecord* descriptor = DescriptorOf(instance);
    const ObjectDefinitionBlock* block0 = INSTANCE_GetDefinitionBlock(instance);
    // A body needs the descriptor, the definition block and the block's physics flag together;
    // otherwise this step makes none.
    if (descriptor != nullptr && block0 != nullptr && (block0->flags & kObjectPhysicsFlag))
        INSTANCE_CreatePhysicsFromModel(instance, 0, descriptor, nullptr, 0.0f);
    if (record != nullptr) PHYSOBJ_ScaleBodyMass(BodyOf(instance), record->mass);
    if (record != nullptr && record->obstacle != 0) NAVOBSTACLE_Init(&data->obstacle, instance, false, -1);
}

void RIGIDOBJ_Process(Instance* instance) {
    RigidObject* data = DataOf(instance);
    const RigidObjectRecord* record = RecordOf(instance);
    // Its multibody data: the watches scripts set on its joints.
    PHYSOBJ_UpdateJointWatches(instance);
    if (data != nullptr && record != nullptr && record->obstacle != 0) NAVOBSTACLE_Update(&data->obstacle, instance);
    STATEOBJ_Process(instance, &gGT);
}

// The family is tested before DataOf, since another family's state block read as a RigidObject
// would give a meaningless obstacle pointer.
bool RIGIDOBJ_HoldsObstacle(const Instance* instance) {
    const RigidObject* data = instance != nullptr && INSTANCE_HasFamily(instance, kFamilyRigidObject) ? DataOf(instance)
                                                                                                      : nullptr;
    return data != nullptr && data->obstacle.obstacle != nullptr;
}

uintptr_t RIGIDOBJ_StateMain(Instance* instance, ObjStateMessage* message) {
    RigidObject* data = DataOf(instance);
    Body* body = BodyOf(instance);
    switch (message->id) {
    case kObjStateMessageEnter:
    case kObjStateMessageLeave:
        return 0;
    // Carries the hide value as a bare word; it is repacked as message 85, so both ways of hiding
    // end in the same case below.
    case 7: {
        RigidObjectHideMessage hide{-1, static_cast<int32_t>(message->data)};
        INSTANCE_PostMessage(instance, 85, reinterpret_cast<uintptr_t>(&hide));
        return 0;
    }
    case 16:
    case 17:
    case 47:
    case 49:
        return OBJSTATE_HandleSharedMessages(instance, message);
    case 43: PHYSOBJ_ApplyContactPush(instance, reinterpret_cast<const RigidObjectPush*>(message->data)); return 0;
    case 55: instance->flags |= kInstanceFlag55; return 0;
    case 56: instance->flags &= ~kInstanceFlag55; return 0;
    case 85: {
        const auto* hide = reinterpret_cast<const RigidObjectHideMessage*>(message->data);
        if (hide != nullptr) PHYSOBJ_SetHidden(instance, hide->hide != 0);
        return 0;
    }
    case 285: {
        const auto* damage = reinterpret_cast<const RigidObjectDamage*>(message->data);
        if (damage == nullptr || data == nullptr) return 0;
        data->damageTime = gGT.gameTimeMs;
        data->damageType = damage->damageType;
        // Only the first short is written; the second keeps the -1 from birth, which query 249
        // reports.
        data->damageShorts[0] = damage->value;
        return 0;
    }
    // Swallowed on purpose of the switch: returning here keeps these ids from the flag handling in
    // the default case.
    case 332:
    case 333:
    case 334:
    case 346:
        return 0;
    case 401: {
        const auto* v = reinterpret_cast<const qel::Vector3*>(message->data);
        if (v != nullptr && body != nullptr) body->SetLinearVelocity(*v * kPerFrame);
        return 0;
    }
    // Non-zero data wakes the body, zero puts it to sleep.
    case 406:
        if (body == nullptr) return 0;
        if (message->data != 0)
            body->Wake();
        else
            body->Sleep();
        return 0;
    default:
        return INSTANCE_HandleFlagMessages(instance, message);
    }
}

uintptr_t RIGIDOBJ_Query(Instance* instance, int32_t query) {
    const RigidObject* data = DataOf(instance);
    const RigidObjectRecord* record = RecordOf(instance);
    switch (query) {
    case 1: return 32;
    case 30: return (instance->flags & kInstanceFrozen) ? 0 : 100;
    case 85: return record != nullptr ? reinterpret_cast<uintptr_t>(OBJDATA_Ref(instance, record->engagement, 12, 1)) : 0;
    case 95:
    case 98: return 0;
    case 217: return reinterpret_cast<uintptr_t>(DescriptorOf(instance));
    // True for under a second after a hit: one at 5000 ms still counts at 5999 and no longer at
    // 6000. The -1 test is needed because damageTime starts at 0, which would otherwise look like
    // a hit during the game's first second.
    case 246: return data != nullptr && data->damageShorts[0] != -1 && gGT.gameTimeMs - data->damageTime < 1000 ? 1 : 0;
    case 247: return data != nullptr ? static_cast<uintptr_t>(data->damageType) : 0;
    // Widened with its sign, so -1 comes back with all bits set and the caller has to read the
    // result as signed.
    case 248: return data != nullptr ? static_cast<uintptr_t>(static_cast<intptr_t>(data->damageShorts[0])) : 0;
    case 249: return data != nullptr ? static_cast<uintptr_t>(static_cast<intptr_t>(data->damageShorts[1])) : 0;
    case 251: return BodyOf(instance) != nullptr && BodyOf(instance)->IsAsleep() ? 1 : 0;
    default: return STATEOBJ_Query(instance, query);
    }
}
