/*
 * Runs a vehicle object from birth to teardown: a frame step, a late step, numbered queries and a
 * message handler. VehicleInit builds a VehicleData block and, from the object's record, a body
 * and a Vehicle or Bike. VehicleProcess then animates, warns enemies and raises wheel and steering
 * events, while VehicleLateProcess adds the gravity force and poses the model. Messages arrive in
 * VehicleState, which mounts, dismounts, resets or destroys. These paths share VehicleData, above
 * all rideState, riderLinked and a vehicle pointer that may be null. The rider reads and drives
 * the vehicle through the two hooks installed at the end.
 */
#include "objects/vehicle/vehicle_family.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

#include "ai/instance_proximity_list.h"
#include "anim/anim_component.h"
#include "anim/bone_controllers.h"
#include "core/containers/scratch.h"
#include "core/debug/debug_channels.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/random.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "game/combat/damage.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/statecontrol/sc_ride_actions.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_family.h"
#include "objects/family/object_physics.h"
#include "objects/family/object_state.h"
#include "objects/family/state_object.h"
#include "objects/vehicle/vehicle.h"
#include "objects/vehicle/vehicle_constants.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"

using qel::Vector3;

namespace {

// WheelEvents falls back on this speed when the vehicle is no bike or has no active tuning.
constexpr float kSpeedThreshold = 50.0f;
constexpr float kDegreesPerRadian = 57.2957795f;
constexpr float kResetFriction = 0.3f;
constexpr int32_t kVehicleCollisionClass = 11;
// A hit with this value is still recorded by message 285 but is not passed on to the rider.
constexpr uint8_t kNoDamageForward = 13;
constexpr int32_t kGearKindMountable = 6;
constexpr uint32_t kInstanceMountedFlag = 0x200;   // first flag word: mounted by a rider
constexpr uint8_t kHandlebarKind = 14;
constexpr uint32_t kRecentHitWindowMs = 1000;
constexpr int32_t kWarnBase = 75;
constexpr int32_t kWarnSpread = 50;
constexpr int32_t kPrimitiveSphere = 1;

bool TearingDown(const Instance* instance) { return (instance->flags & kInstanceFlagTearingDown) != 0; }

const char* NameOf(const Instance* instance) {
    return instance->object != nullptr && instance->object->name != nullptr ? instance->object->name : "(unnamed)";
}

Body* BodyOf(const Instance* instance) { return static_cast<Body*>(instance->rigidBody); }

void Raise(Instance* instance, int32_t event, int32_t value) {
    INSTANCE_TriggerAnimEvent(instance, event, value, 0, nullptr);
}

// ---- filters the family gives its vehicle ----------------------------------

bool WheelRayKeeps(const Geometry* geometry, const Body* own) {
    // The null test on own matters: without it a geometry that has no body would equal a null own
    // and be dropped as the vehicle's own.
    if (geometry->GetBody() == own && own != nullptr) return false;
    const uint8_t cls = geometry->GetCollisionClass();
    // Classes 2, 9 and 10 are refused whatever their owner says, 3 and 7 depend on the owner's
    // flags, and any other class is kept.
    if (cls == 2 || cls == 9 || cls == 10) return false;
    if (cls == 3 || cls == 7) {
        const auto* owner = static_cast<const GeometryOwner*>(geometry->GetOwnerData());
        // With no owner there are no flags to judge by, so the geometry counts as ground.
        if (owner == nullptr) return true;
        if (!(owner->primitiveFlags[0] & 0x1)) return false;
        if (const Instance* i = owner->owner; i != nullptr && ((i->flags2 & 0x240000) || (i->flags & 0x48)))
            return false;
    }
    return true;
}

bool GroundKeeps(const VehicleGroundMaterial* material, void*) {
    // A surface without a material is accepted; otherwise any one of the three bits tested below
    // is enough to refuse it.
    if (material == nullptr) return true;
    if ((material->flags[0] & 0x08) || (material->flags[2] & 0x08)) return false;
    return !(material->flags[1] & 0x20);
}

// ---- reading the object's data ------------------------------------------------

const WheelDescriptor* WheelOf(const Instance* instance, const VehicleObjectRecord* record, int32_t i) {
    // Offset 0 marks an empty slot and is skipped without a message. An offset that leads outside
    // the object's data also ends as null, but is reported.
    if (record->wheels[i].Offset() == 0) return nullptr;
    const WheelDescriptor* d = OBJDATA_Ref(instance, record->wheels[i]);
    if (d == nullptr) QEL_DPRINTF(g_dcInstance, "Object %s: vehicle wheel %d lies outside its data\n", NameOf(instance), i);
    return d;
}

// A bone index of the record, or 255 when it names none or a bone past the model's.
// Birth reports a bad one (`what`); the frame steps (what null) skip it quietly.
int16_t BoneOf(const Instance* instance, int16_t bone, const char* what) {
    // The "none" value is tested before the bone count, so a record that names no bone prints
    // nothing even though 255 is past the end of most models.
    if (bone == kVehicleNoBone) return kVehicleNoBone;
    if (bone < 0 || bone >= INSTANCE_GetBoneCount(instance)) {
        if (what != nullptr)
            QEL_DPRINTF(g_dcInstance, "Object %s: vehicle %s bone %d is not a bone of its model\n", NameOf(instance), what,
                    bone);
        return kVehicleNoBone;
    }
    return bone;
}

const VehicleTuning* MaterialsOf(const Instance* instance, const VehicleObjectRecord* record, uint32_t& count) {
    // The count stays 0 until the whole table is known to lie inside the object's data, so callers
    // can loop up to it without testing the returned pointer.
    count = 0;
    if (record->materialCount == 0) return nullptr;
    const VehicleTuning* table = OBJDATA_Ref(instance, record->materials, record->materialCount);
    if (table == nullptr) {
        QEL_DPRINTF(g_dcInstance, "Object %s: vehicle material table (%u entries) lies outside its data\n",
                    NameOf(instance), record->materialCount);
        return nullptr;
    }
    count = record->materialCount;
    return table;
}

// The sphere (kind 1) of the current model with the wheel's id that is not of
// kind 2; null when there is none.
const ObjectBoneSphereRecord* WheelSphere(Instance* instance, int8_t id, uint8_t& bone) {
    // Primitives are searched in model order and the first match wins. The bone is written only on
    // success, so the caller's value stands when null is returned.
    const InstanceModelState* model = INSTANCE_GetModelRecord(instance);
    if (model == nullptr) return nullptr;
    for (int32_t p = 0; p < model->primitiveCount; ++p) {
        const InstancePrimitive& prim = model->primitives[p];
        if (prim.type != kPrimitiveSphere || prim.data == nullptr) continue;
        // The range check has to come before the cast, because the lines below read the record's
        // fields straight from the object's data.
        if (!OBJDATA_Contains(instance, prim.data, sizeof(ObjectBoneSphereRecord))) continue;
        const auto* sphere = reinterpret_cast<const ObjectBoneSphereRecord*>(prim.data);
        // The kind is the high byte of the low 16 bits: flags of 0x0203 give kind 2. Going through
        // uint16_t keeps a sign bit from spreading into the shifted value.
        if ((static_cast<uint16_t>(sphere->flags) >> 8) == kObjectBoneSphereNoBody) continue;
        // Ids are compared as signed bytes, so a stored 0xFF matches a descriptor id of -1.
        if (static_cast<int8_t>(sphere->subId) != id) continue;
        bone = prim.segment;
        return sphere;
    }
    return nullptr;
}

void AddWheels(Instance* instance, const VehicleObjectRecord* record, Vehicle* vehicle) {
    Body* body = BodyOf(instance);
    if (body == nullptr) return;
    for (int32_t i = 0; i < kVehicleWheelSlots; ++i) {
        const WheelDescriptor* d = WheelOf(instance, record, i);
        if (d == nullptr) continue;
        uint8_t bone = 0;
        const ObjectBoneSphereRecord* sphere = WheelSphere(instance, d->primitiveId, bone);
        qel::Matrix4 marker;
        // A wheel whose primitive or marker is missing is not added.
        if (sphere == nullptr || !INSTANCE_GetModelMarkerMatrix(instance, instance->modelIndex, d->markerId, marker))
            continue;
        // The marker matrix keeps its translation in the fourth row, and the point is in world
        // space.
        const Vector3 markerWorld(marker.m[3][0], marker.m[3][1], marker.m[3][2], 0.0f);
        // The hub is handed over in the body's own space, so it stays valid as the body moves and
        // turns.
        const Vector3 hub = body->WorldToLocalPoint(markerWorld);
        const float radius = static_cast<float>(sphere->radius);
        // This is the height of the wheel's lowest point above the instance's origin. With the
        // marker at z 120, the instance at z 100 and a radius of 15, the rest height is 5.
        const float rest = (markerWorld.z - instance->position.z) - radius;
        vehicle->AddWheel(d, hub, rest, radius);
    }
}

// Material 9 primitives let the wheels through.
void MarkGeometries(Instance* instance) {
    Body* body = BodyOf(instance);
    if (body == nullptr) return;
    for (Geometry* g = body->GetFirstGeometry(); g != nullptr; g = g->nextInBody) {
        // The class is set ahead of the checks below, so a geometry without a primitive or an
        // owner still receives it.
        g->SetCollisionClass(kVehicleCollisionClass);
        const InstancePrimitive* prim = PHYSOBJ_GeometryPrimitive(g);
        auto* owner = static_cast<GeometryOwner*>(g->GetOwnerData());
        if (prim == nullptr || prim->data == nullptr || owner == nullptr) continue;
        // Only boxes (type 5) and bone meshes (type 13) whose records lie inside the object's data
        // supply a material. Anything else keeps 0 and is left alone by the test for 9.
        uint8_t material = 0;
        if (prim->type == 5 && OBJDATA_Contains(instance, prim->data, sizeof(ObjectBoxRecord)))
            material = reinterpret_cast<const ObjectBoxRecord*>(prim->data)->material;
        else if (prim->type == 13 && OBJDATA_Contains(instance, prim->data, sizeof(ObjectBoneMeshRecord)))
            material = reinterpret_cast<const ObjectBoneMeshRecord*>(prim->data)->material;
        if (material != 9) continue;
        // Bit 0 of the first byte is cleared and bits 2, 4 and 5 of the second are added; the
        // owner's other bits stay as they were.
        owner->primitiveFlags[0] &= static_cast<uint8_t>(~0x1);
        owner->primitiveFlags[1] |= 0x10 | 0x20 | 0x04;
    }
}

void EnsureHandlebar(Instance* instance, const VehicleObjectRecord* record) {
    const int16_t bone = BoneOf(instance, record->handlebarBone, "handlebar");
    if (bone == kVehicleNoBone || instance->anim == nullptr || instance->anim->processorCount <= 0) return;
    AnimProcessor& p = instance->anim->processors[0];
    // The lookup keeps a repeated call from giving the bone a second controller of this kind.
    // UpdateHandlebar later writes its angles into the one added here.
    if (FindBoneController(static_cast<uint8_t>(bone), kHandlebarKind, p.activeControllers) == nullptr)
        p.AddBoneController(static_cast<uint8_t>(bone), kHandlebarKind);
}

void RemoveHandlebar(Instance* instance, const VehicleObjectRecord* record) {
    // The record may be null, since teardown passes on whatever VEHICLE_GetRecord returned. The
    // bone is checked only against what fits the byte cast below, not against the model's bone
    // count.
    if (record == nullptr || record->handlebarBone == kVehicleNoBone || record->handlebarBone < 0 ||
        record->handlebarBone > 255 || instance->anim == nullptr || instance->anim->processorCount <= 0)
        return;
    instance->anim->processors[0].RemoveBoneController(static_cast<uint8_t>(record->handlebarBone), kHandlebarKind);
}

void VehicleSetup(Instance* instance, VehicleData* data, const VehicleObjectRecord* record) {
    const void* descriptor = record->descriptor.Offset() != 0
                                 ? OBJDATA_Ref(instance, record->descriptor, 1, sizeof(PhysicsBodyRecord))
                                 : nullptr;
    // The body comes into being here, so marking its geometries, building the vehicle around it
    // and placing the wheels all have to follow.
    INSTANCE_CreatePhysicsFromModel(instance, 0, descriptor, nullptr, 0.0f);
    MarkGeometries(instance);
    const VehicleTuning* tuning = OBJDATA_Ref(instance, record->tuning);
    Body* body = BodyOf(instance);
    // Leaving here keeps data->vehicle null while the object lives on. That is why the handlers
    // below test the pointer before they use it.
    if (tuning == nullptr || body == nullptr) {
        QEL_DPRINTF(g_dcInstance, "Object %s: vehicle has no %s\n", NameOf(instance),
                    tuning == nullptr ? "tuning record inside its data" : "body");
        return;
    }
    MultibodySystemImpl* world = body->world;
    // Local -Y is forward. Message 507 and the heading used in VehicleWarnEnemies follow the same
    // convention, so a change here has to be made there too.
    const Vector3 forward(0.0f, -1.0f, 0.0f, 0.0f);
    if (record->kind == kVehicleKindBike)
        data->vehicle = new Bike(instance, world, tuning, body, qel::kWorldUp, forward);
    else
        data->vehicle = new Vehicle(instance, world, tuning, body, qel::kWorldUp, forward);
    // The body goes along as the filter's "own" argument, which makes the wheel rays pass through
    // the vehicle's own geometry.
    data->vehicle->SetWheelRayFilter(&WheelRayKeeps, body);
    data->vehicle->SetGroundFilter(&GroundKeeps, nullptr, 255);
    // Wheel descriptors are read for bikes only; a plain vehicle gets no wheels from its record
    // here.
    if (record->kind == kVehicleKindBike) AddWheels(instance, record, data->vehicle);
    // The results of the next three calls are dropped. They are made for the messages they print
    // about bad data, because the late step looks up the same two bones with a null name and stays
    // quiet.
    uint32_t count = 0;
    MaterialsOf(instance, record, count);
    BoneOf(instance, record->axisBone, "axis");
    BoneOf(instance, record->rearWheelBone, "rear wheel");
    EnsureHandlebar(instance, record);
}

// ---- the stop-and-event step ---------------------------------------------------

void StopAndEvent(Instance* instance, VehicleData* data) {
    Raise(instance, kVehicleEventStopped, 0);
    const float zero[LoopingSound::kControls] = {};
    // Unless the vehicle is idle, the engine sound gets zero in every control but slot 7, which
    // carries the last ground material.
    if (data->rideState != kRideIdle && data->engineSound != nullptr) {
        float controls[LoopingSound::kControls] = {};
        controls[7] = static_cast<float>(data->groundMaterial);
        data->engineSound->Update(instance->position, controls);
    }
    // A dynamic_cast of a null pointer gives null, so this step also works after the vehicle has
    // been destroyed; messages 2 and 12 rely on that.
    if (dynamic_cast<Bike*>(data->vehicle) != nullptr)
        for (VehicleWheelRecord& w : data->vehicle->wheels)
            if (w.sound != nullptr) w.sound->Update(w.attachPoint, zero);
}

void DestroyVehicle(VehicleData* data) {
    delete data->vehicle;
    // Clearing the pointer lets this run twice: after message 2 the teardown in VehicleInit calls
    // it again, and deleting null does nothing.
    data->vehicle = nullptr;
}

Player* PlayerOfInstance(const Instance* instance) {
    return instance != nullptr && instance->extra != nullptr ? instance->extra->player : nullptr;
}

void Mount(Instance* instance, VehicleData* data, const VehicleObjectRecord* record, Instance* rider) {
    // This path goes straight to the ridden animation and state. The stage in between,
    // kRideMounting, is entered only by the player action message.
    if (record != nullptr) INSTANCE_PlayObjectAnimOnce(instance, record->riddenAnim);
    data->rideState = kRideRidden;
    if (data->vehicle != nullptr) data->vehicle->Mount(rider);
    data->rider = rider;
    // Message 505 is used in both directions: VehicleState receives it with the rider as payload,
    // and here the rider receives it with the vehicle.
    INSTANCE_PostMessage(rider, 505, reinterpret_cast<uintptr_t>(instance));
    data->riderLinked = 1;
    // The obstacle goes at once instead of waiting for the next VehicleUpdateObstacle, which
    // builds none while riderLinked is set.
    NAVOBSTACLE_Destroy(&data->obstacle);
}

void Dismount(Instance* instance, VehicleData* data, const VehicleObjectRecord* record) {
    // The end of this animation comes back as message 21, which turns kRideDismounting into
    // kRideParked.
    if (record != nullptr) INSTANCE_PlayObjectAnim(instance, record->dismountAnim);
    if (data->vehicle != nullptr && data->vehicle->GetState() != 0) {
        Raise(instance, kVehicleEventDismountStage, 0);
        data->vehicle->flags &= ~(kVehicleMounted | kVehicleMountStage);
    }
    Raise(instance, kVehicleEventDismount, 0);
    // A vehicle that message 4 has made idle stays idle: it neither enters the dismounting state
    // nor has its Dismount called.
    if (data->rideState != kRideIdle) {
        data->rideState = kRideDismounting;
        if (data->vehicle != nullptr) data->vehicle->Dismount();
    }
    data->riderLinked = 0;
    data->rider = nullptr;
}

void VehicleUpdateObstacle(Instance* instance, VehicleData* data) {
    if (data->riderLinked) {
        NAVOBSTACLE_Destroy(&data->obstacle);
        return;
    }
    const Vehicle* v = data->vehicle;
    // An obstacle is built only once the vehicle has slowed below 1, and one that exists is left
    // as it is. Writing the test as a negated "less than" also turns away a speed that is not a
    // number.
    if (data->obstacle.obstacle != nullptr || v == nullptr || !(v->roundedSpeed < 1.0f)) return;
    NavObstacleBox box;
    box.centre = instance->position;
    box.halfExtents = Vector3(v->halfExtents[0], v->halfExtents[1], v->halfExtents[2], 0.0f);
    qel::QuatFromEuler(box.orientation, instance->rotation);
    NavObstacleParams params;
    data->obstacle.obstacle = NAVOBSTACLE_CreateBox(box, params);
}

void UpdateHandlebar(Instance* instance, VehicleData* data, const VehicleObjectRecord* record) {
    const Vehicle* v = data->vehicle;
    if (dynamic_cast<const Bike*>(v) == nullptr) return;
    const int16_t bar = record->handlebarBone, axisBone = record->axisBone;
    // The bones are tested here without a message because this runs every frame; EnsureHandlebar
    // already reported a bad handlebar bone at birth.
    if (bar == kVehicleNoBone || axisBone == kVehicleNoBone || bar < 0 || axisBone < 0 ||
        bar >= INSTANCE_GetBoneCount(instance) || axisBone >= INSTANCE_GetBoneCount(instance) ||
        instance->boneMatrices == nullptr || instance->anim == nullptr || instance->anim->processorCount <= 0)
        return;
    const qel::Matrix4& m = instance->boneMatrices[axisBone];
    // The turning axis is the bone's third matrix row, negated and flattened onto the ground
    // plane. If that row points straight up or down nothing is left to normalise, and the bar
    // keeps its last angles.
    Vector3 axis(-m.m[2][0], -m.m[2][1], 0.0f, 0.0f);
    if (!qel::Vector3CanNormalize(axis)) return;
    qel::Vector3Normalize(axis);
    qel::Quat q;
    // The turn goes from axis and angle through a quaternion and a matrix to XYZ Euler angles, the
    // form in which the bone controller takes its value.
    qel::QuatFromAxisAngle(q, axis, v->steerAngle);
    qel::Matrix4 r;
    qel::Matrix4FromQuat(r, q);
    Vector3 euler;
    qel::EulerFromMatrix4XYZ(euler, r);
    AnimProcessor& p = instance->anim->processors[0];
    // The controller is missing when EnsureHandlebar could not add one, and the turn is then
    // dropped.
    if (BoneController* c = FindBoneController(static_cast<uint8_t>(bar), kHandlebarKind, p.activeControllers))
        c->value = euler;
}

void WheelEvents(Instance* instance, VehicleData* data, const VehicleObjectRecord* record) {
    Vehicle* v = data->vehicle;
    const uint8_t lastMask = data->fastWheelMask;
    uint8_t mask = 0;
    int32_t touching = 0;
    // Starting from 0 and keeping the smallest value leaves the fastest downward contact; wheels
    // moving upwards do not count.
    float vertical = 0.0f;
    if (v != nullptr) {
        const auto* bike = dynamic_cast<const Bike*>(v);
        const VehicleTuning* t = bike != nullptr ? v->ActiveTuning() : nullptr;
        const float threshold = t != nullptr ? t->wheelEventSpeed : kSpeedThreshold;
        const Body* body = v->body;
        // One speed, that of the body, serves for every wheel, so the wheels differ only in
        // whether they touch the ground.
        const float speed = body != nullptr ? qel::Vector3Length(body->GetLinearVelocity()) : 0.0f;
        // The mask has one bit for each slot and the event ids count up by slot, so the loop stops
        // at four whatever wheelCount says.
        for (int32_t i = 0; i < v->wheelCount && i < kVehicleWheelSlots; ++i) {
            const VehicleWheelRecord& w = v->wheels[i];
            if (!w.inContact) continue;
            ++touching;
            // With a threshold of 50 and a speed of 60, wheels 0 and 2 on the ground give a mask
            // of 5.
            if (speed > threshold) mask |= static_cast<uint8_t>(1u << i);
            if (w.verticalContactSpeed < vertical) vertical = w.verticalContactSpeed;
        }
    }
    const int32_t material = instance->groundMaterial;
    // Downward speeds are negative. With a landing speed of 300, a contact at -350 raises the
    // event and one at -250 does not.
    if (-record->landingSpeed > vertical) Raise(instance, kVehicleEventLanding, material);
    // This is raised on each call with no wheel touching, not just at take-off, and also when
    // there is no Vehicle at all.
    if (touching == 0) Raise(instance, kVehicleEventAirborne, material);

    // Steering crossing the threshold, strictly.
    const float t = record->steerThreshold;
    const float s = v != nullptr ? v->steerAngle * kDegreesPerRadian : 0.0f;
    const float p = data->prevSteerDeg;
    // With a threshold of 20, going from 15 to 25 degrees raises the rise event and going back
    // raises the fall event. The chain lets one event through per call: a swing from 25 to -25
    // raises only kVehicleEventSteerFall.
    if (p < t && t < s) Raise(instance, kVehicleEventSteerRise, 0);
    else if (s < t && t < p) Raise(instance, kVehicleEventSteerFall, 0);
    else if (s < -t && -t < p) Raise(instance, kVehicleEventSteerFallNegative, 0);
    else if (p < -t && -t < s) Raise(instance, kVehicleEventSteerRiseNegative, 0);
    data->prevSteerDeg = s;

    uint8_t before = lastMask;
    // data->groundMaterial still holds the previous call's material here; it is replaced only at
    // the end of the function.
    const bool changed = material != data->groundMaterial;
    // On new ground the fast wheels are first stopped with the old material, then taken out of
    // "before" so the loop below starts them again with the new one. If mask and before are both
    // 3, before becomes 0 and wheels 0 and 1 each get a stop and a start.
    if (changed) {
        for (int32_t i = 0; i < kVehicleWheelSlots; ++i)
            if (mask & (1u << i)) Raise(instance, kVehicleEventWheelStopped + i, data->groundMaterial);
        before = static_cast<uint8_t>(before & ~mask);
    }
    if (mask != before)
        for (int32_t i = 0; i < kVehicleWheelSlots; ++i) {
            const uint32_t bit = 1u << i;
            if ((mask & bit) == (before & bit)) continue;
            // The wheel index is added to the event id, so each wheel has its own start and stop
            // event.
            Raise(instance, ((mask & bit) ? kVehicleEventFastWheel : kVehicleEventWheelStopped) + i, material);
        }
    data->fastWheelMask = mask;
    // The entries of the new material blend in; without one, those of material 0.
    if (auto* bike = dynamic_cast<Bike*>(v); changed && bike != nullptr) {
        uint32_t count = 0;
        const VehicleTuning* table = MaterialsOf(instance, record, count);
        bool matched = false;
        // The loop does not end at a match: if several entries carry this material, each is
        // applied in table order.
        for (uint32_t i = 0; i < count; ++i)
            if (static_cast<int32_t>(table[i].materialId) == material) {
                bike->ApplyMaterialEntry(&table[i], record->materialBlendTime);
                matched = true;
            }
        // The material 0 entries serve as the default. As materialId is unsigned, a negative
        // ground material can match no entry above and ends up here.
        for (uint32_t i = 0; !matched && i < count; ++i)
            if (table[i].materialId == 0) bike->ApplyMaterialEntry(&table[i], record->materialBlendTime);
    }
    // This must stay last, since the change test, the stop events and the blend above compare
    // against or report the old material.
    data->groundMaterial = material;
}

}  // namespace

// Message 59 reads its payload as a VehicleContactList. These checks keep that layout
// interchangeable with a ScratchPair, whose value sits where the count is read.
static_assert(sizeof(VehicleContactList) == sizeof(qel::ScratchPair) &&
              offsetof(VehicleContactList, count) == offsetof(qel::ScratchPair, value));

// ---- queries of other code -----------------------------------------------------------

VehicleData* VEHICLE_GetData(const Instance* instance) {
    // The family has to be confirmed before the cast below, because the state block has the
    // VehicleData layout only for this family.
    if (instance == nullptr || !INSTANCE_HasFamily(instance, kFamilyVehicle) || !PHYSOBJ_HasFamilySetup(instance))
        return nullptr;
    return static_cast<VehicleData*>(OBJSTATE_Get(instance));
}

Vehicle* VEHICLE_GetVehicle(const Instance* instance) {
    const VehicleData* data = VEHICLE_GetData(instance);
    return data != nullptr ? data->vehicle : nullptr;
}

const VehicleObjectRecord* VEHICLE_GetRecord(const Instance* instance) {
    // The family is not checked here, only that a full record fits inside the object's data, so
    // callers pair this with VEHICLE_GetData.
    if (instance == nullptr || instance->objectData == nullptr) return nullptr;
    return OBJDATA_Contains(instance, instance->objectData, sizeof(VehicleObjectRecord))
               ? static_cast<const VehicleObjectRecord*>(instance->objectData)
               : nullptr;
}

ImpulseRecord* ImpulseRecord_Make(int32_t kind, Instance* instance, const Vector3* position, const Vector3* velocity,
                                  const Vector3* force, const Vector3* torque, Instance* other) {
    // Each call returns the same static record, so its contents last only until the next call. It
    // is reset first, so vectors the caller leaves null do not carry over from an earlier impulse.
    static ImpulseRecord s_record;
    s_record = ImpulseRecord{};
    // The position falls back from the argument to the instance's position and then to a default
    // vector.
    s_record.position = position != nullptr ? *position : instance != nullptr ? instance->position : Vector3();
    // The velocity argument ends up in the impulse field, which message 43 applies to the body as
    // an impulse.
    if (velocity != nullptr) s_record.impulse = *velocity;
    if (force != nullptr) s_record.force = *force;
    if (torque != nullptr) s_record.torque = *torque;
    s_record.instance = instance;
    s_record.other = other;
    s_record.kind = kind;
    return &s_record;
}

bool VEHICLE_PlayerVehicleModeIs(const Player* player, int32_t mode) {
    const Instance* ridden = player != nullptr ? player->vehicle.Get() : nullptr;
    // A player on foot matches mode 0. A player whose ridden object has no Vehicle matches no
    // mode, not even 0.
    if (ridden == nullptr) return mode == 0;
    const Vehicle* v = VEHICLE_GetVehicle(ridden);
    return v != nullptr && v->mode == mode;
}

int32_t VehicleWarnEnemies(Instance* caller, const Vector3& position, const Vector3& velocity, int32_t) {
    InstanceProximityList* list = InstanceProximityList::Get();
    if (caller == nullptr || list == nullptr) return 0;
    Vector3 v = velocity;
    v.w = 0.0f;
    const float speed = qel::Vector3Length(v);
    Vector3 dir;
    // At a speed of 1 or less the direction of travel says little, so the heading is used instead;
    // a rotation of 0 about z gives (0, -1, 0).
    if (qel::Vector3CanNormalize(v) && speed > 1.0f) {
        dir = v;
        qel::Vector3Normalize(dir);
    } else {
        // The instance's forward axis: its heading.
        dir = Vector3(std::sin(caller->rotation.z), -std::cos(caller->rotation.z), 0.0f, 0.0f);
    }
    int32_t warned = 0;
    for (int32_t e = 0; e < list->Count(); ++e) {
        Instance* enemy = list->InstanceAt(e);
        if (enemy == nullptr || enemy == caller) continue;
        Vector3 p = enemy->position;
        // An enemy that answers query 347 supplies the point to measure from in place of its
        // instance position.
        if (const auto* q = reinterpret_cast<const Vector3*>(INSTANCE_Query(enemy, 347))) p = *q;
        Vector3 d = p - position;
        d.w = 0.0f;
        VehicleWarningLimits limits;
        // The enemy gets a pointer to a local so that it can put its own limits there. They are
        // read a few lines down, so the message has to be handled before this call returns.
        INSTANCE_PostMessage(enemy, 349, reinterpret_cast<uintptr_t>(&limits));
        const float along = qel::Vector3Dot(d, dir);
        // A still vehicle (speed 0) reaches nothing in time.
        if (!(speed > 0.0f)) continue;
        // At speed 200, an enemy 400 ahead and 50 off the line gives a time of 2, a miss of 50 and
        // a ratio of 0.125. It is warned only if all three lie below its limits.
        const float t = along / speed;
        const Vector3 off = d - Vector3(dir.x * along, dir.y * along, dir.z * along, 0.0f);
        const float miss = qel::Vector3Length(off);
        // Testing for a positive time first leaves out enemies behind the vehicle and guarantees
        // that the division by "along" has a positive divisor.
        if (!(0.0f < t && t < limits.timeWindow && miss < limits.distanceLimit && miss / along < limits.ratioLimit))
            continue;
        VehicleWarning warning;
        warning.attacker = caller;
        INSTANCE_PostMessage(enemy, 325, reinterpret_cast<uintptr_t>(&warning));
        ++warned;
    }
    return warned;
}

void VEHICLE_TraceText(const Instance* instance, char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    // The text is emptied up front, so a caller gets a valid string even when the instance is no
    // vehicle.
    out[0] = '\0';
    const VehicleData* data = VEHICLE_GetData(instance);
    if (data == nullptr) return;
    const Vehicle* v = data->vehicle;
    std::snprintf(out, size, " ride %u mode %d wheels %d speed %.3f obstacle %d", data->rideState,
                  v != nullptr ? v->mode : -1, v != nullptr ? v->wheelCount : 0,
                  v != nullptr ? static_cast<double>(v->roundedSpeed) : 0.0, data->obstacle.obstacle != nullptr ? 1 : 0);
}

// ---- the row's handlers ----------------------------------------------------------

void VehicleInit(Instance* instance, GameTracker*) {
    if (instance == nullptr) return;
    const VehicleObjectRecord* record = VEHICLE_GetRecord(instance);
    // One handler serves both birth and teardown, told apart by the instance's tearing-down flag.
    if (TearingDown(instance)) {
        VehicleData* data = VEHICLE_GetData(instance);
        if (data == nullptr) return;
        NAVOBSTACLE_Destroy(&data->obstacle);
        // The rider is told while the vehicle still exists; the destruction follows below.
        if (data->riderLinked && data->rider != nullptr) INSTANCE_PostMessage(data->rider, 503, 0);
        RemoveHandlebar(instance, record);
        if (data->engineSound != nullptr) {
            data->engineSound->Stop();
            delete data->engineSound;
            data->engineSound = nullptr;
        }
        DestroyVehicle(data);
        if (data->extraBody != nullptr) {
            for (Geometry* g = data->extraBody->GetFirstGeometry(); g != nullptr;) {
                // The next pointer is read first because g must not be touched once
                // DestroyGeometry has taken it.
                Geometry* next = g->nextInBody;
                data->extraBody->world->DestroyGeometry(g);
                g = next;
            }
            data->extraBody->world->DestroyBody(data->extraBody);
            data->extraBody = nullptr;
        }
        data->extraValue = 0.0f;
        // The destructor is called by hand because the object was made by placement new; the
        // memory block itself is not released here.
        data->~VehicleData();
        return;
    }
    // Existing family data means the birth has already run, so a second call changes nothing.
    // Without a valid record no data is made, and the other handlers find none.
    if (instance->familyData != nullptr || record == nullptr) return;
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(VehicleData), qel::kMemTagMisc);
    if (block == nullptr) return;
    auto* data = ::new (block) VehicleData{};
    INSTANCE_EnsureExtraBlock(instance);
    // The block must be attached before the state change below, because VehicleState looks up its
    // data through the instance.
    instance->familyData = data;
    instance->familyMarks |= kFamilyMarkState | kFamilyMarkOwned;
    data->flags = kObjStateFlagsAtBirth;
    INSTANCE_InitAnimTracks(instance, 1);
    // Any physics the instance already has is removed before VehicleSetup creates the body from
    // the model.
    INSTANCE_DestroyPhysics(instance);
    INSTANCE_PlayObjectAnimOnce(instance, record->parkedAnim);
    data->rideState = kRideParked;
    VehicleSetup(instance, data, record);
    if (record->engineSound != 0) {
        data->engineSound = new LoopingSound;
        data->engineSound->soundId = record->engineSound;
    }
    ObjState::ChangeState(instance, &VehicleState, 0);
}

void VehicleProcess(Instance* instance) {
    VehicleData* data = VEHICLE_GetData(instance);
    const VehicleObjectRecord* record = VEHICLE_GetRecord(instance);
    if (data == nullptr || record == nullptr || data->rideState == kRideDestroyed) return;
    INSTANCE_UpdateAnimation(instance);
    if (record->warning != 0 && data->rideState != kRideParked) {
        const uint32_t clock = gGT.gameTimeMs;
        if (clock >= data->nextWarnTime) {
            // The next warning is due 75 ms later plus the remainder of a random draw divided by
            // 50, so a draw of 120 adds 20 and makes it 95 ms.
            data->nextWarnTime = clock + kWarnBase + static_cast<uint32_t>(qel::Rand() % kWarnSpread);
            const Body* body = BodyOf(instance);
            VehicleWarnEnemies(instance, instance->position, body != nullptr ? body->GetLinearVelocity() : Vector3(), 0);
        }
    }
    ObjState::TickTimers(instance, gGT.frameTime);
    // The end of an animation becomes message 21, which moves the ride state on. The flag is
    // cleared first, so each ending is reported once.
    if (data->flags & kObjStateAnimEnded) {
        data->flags &= ~kObjStateAnimEnded;
        INSTANCE_PostMessage(instance, 21, 0);
    }
    if (data->riderLinked && data->rideState == kRideIdle && data->rider != nullptr)
        INSTANCE_PostMessage(data->rider, 4, 0);
    UpdateHandlebar(instance, data, record);
    VehicleUpdateObstacle(instance, data);
    WheelEvents(instance, data, record);
    if (instance->flags & kInstanceMountedFlag) {
        // poseDone works as a latch: the stop step runs once when the mounted flag appears and is
        // armed again when the flag goes away.
        if (data->poseDone == 0) {
            StopAndEvent(instance, data);
            data->poseDone = 1;
        }
    } else {
        data->poseDone = 0;
    }
}

void VehicleLateProcess(Instance* instance) {
    VehicleData* data = VEHICLE_GetData(instance);
    const VehicleObjectRecord* record = VEHICLE_GetRecord(instance);
    if (data == nullptr || record == nullptr || data->rideState == kRideDestroyed) return;
    // The added vertical force is 3 minus the record's gravity: a gravity of 10 pulls down with 7,
    // and a gravity of 3 adds nothing.
    if (Body* body = BodyOf(instance)) body->AddForce(Vector3(0.0f, 0.0f, 3.0f - record->gravity, 0.0f));
    if (data->vehicle != nullptr)
        data->vehicle->PoseModel(BoneOf(instance, record->axisBone, nullptr),
                                 BoneOf(instance, record->rearWheelBone, nullptr));
}

uintptr_t VehicleQuery(Instance* instance, int32_t id) {
    const VehicleData* data = VEHICLE_GetData(instance);
    const VehicleObjectRecord* record = VEHICLE_GetRecord(instance);
    if (data == nullptr || record == nullptr) return STATEOBJ_Query(instance, id);
    switch (id) {
    case 2: return 0x40000;
    case 25: return (data->flags & kObjStateFrozen) ? 0 : 1;
    case 26: return (data->flags & kObjStateFrozen) ? 1 : 0;
    case 85: return reinterpret_cast<uintptr_t>(OBJDATA_Ref(instance, record->engagement, 12, 1));
    case 98: return 0;
    case 217: return reinterpret_cast<uintptr_t>(OBJDATA_Ref(instance, record->descriptor, 1, sizeof(PhysicsBodyRecord)));
    case 227: return data->riderLinked;
    // The window includes its end: a hit at 5000 still counts at a clock of 6000 and no longer at
    // 6001.
    case 246: return data->lastHitTime >= gGT.gameTimeMs - kRecentHitWindowMs ? 1 : 0;
    // The signed values are widened through intptr_t, so a negative one survives when the caller
    // casts the result back.
    case 247: return static_cast<uintptr_t>(static_cast<intptr_t>(data->lastHitType));
    case 248: return static_cast<uintptr_t>(static_cast<intptr_t>(data->spareShort));
    case 249: return static_cast<uintptr_t>(static_cast<intptr_t>(data->lastHitCode));
    case 323: return data->noDismount == 0 ? 1 : 0;
    case 324:
        return data->vehicle != nullptr ? static_cast<uintptr_t>(static_cast<intptr_t>(data->vehicle->groundSpeed)) : 0;
    case 325: return data->userByte;
    default: return STATEOBJ_Query(instance, id);
    }
}

uintptr_t VehicleState(Instance* instance, ObjStateMessage* message) {
    VehicleData* data = VEHICLE_GetData(instance);
    const VehicleObjectRecord* record = VEHICLE_GetRecord(instance);
    if (data == nullptr || record == nullptr) return 0;
    Vehicle* v = data->vehicle;
    Body* body = BodyOf(instance);
    const uintptr_t payload = message->data;
    switch (message->id) {
    case kObjStateMessageEnter:
    case kObjStateMessageLeave:
        return 0;
    case 2:
    case 12:
        // Message 12 destroys the vehicle only with a non-zero payload, while message 2 does so in
        // any case.
        if (message->id == 12 && payload == 0) return 0;
        // Setting this state makes VehicleProcess and VehicleLateProcess return early from now on.
        // It also differs from idle, so StopAndEvent below still quiets the engine sound.
        data->rideState = kRideDestroyed;
        RemoveHandlebar(instance, record);
        // The locals v and body point to destroyed objects after these two calls and must not be
        // used again in this case.
        DestroyVehicle(data);
        INSTANCE_DestroyPhysics(instance);
        StopAndEvent(instance, data);
        return 0;
    case 4:
        data->riderLinked = 0;
        data->rider = nullptr;
        // The event is raised only on the way into idle, so a repeated reset raises it once.
        if (data->rideState != kRideIdle) Raise(instance, kVehicleEventReset, 0);
        data->rideState = kRideIdle;
        if (v != nullptr) v->ReleaseJoints();
        if (body != nullptr)
            for (Geometry* g = body->GetFirstGeometry(); g != nullptr; g = g->nextInBody) g->SetFriction(kResetFriction);
        return 0;
    case 11:
    case 16:
    case 17:
    case 22:
    case 25:
    case 47:
    case 49:
        return OBJSTATE_HandleSharedMessages(instance, message);
    case 21:
        // Each state here waits for its animation to end: mounting leads to ridden, dismounting to
        // parked, and kRideLandingNext to landing. Any other state ignores the message.
        if (data->rideState == kRideMounting) {
            INSTANCE_PlayObjectAnimOnce(instance, record->riddenAnim);
            data->rideState = kRideRidden;
        } else if (data->rideState == kRideDismounting) {
            INSTANCE_PlayObjectAnimOnce(instance, record->parkedAnim);
            data->rideState = kRideParked;
        } else if (data->rideState == kRideLandingNext) {
            INSTANCE_PlayObjectAnimOnce(instance, record->landingAnim);
            data->rideState = kRideLanding;
        }
        return 0;
    case 33:
        if (v != nullptr) v->AddFallHeight(reinterpret_cast<const float*>(payload));
        return 0;
    case 37: NAVOBSTACLE_Destroy(&data->obstacle); return 0;
    case 43: {
        const auto* r = reinterpret_cast<const ImpulseRecord*>(payload);
        if (r == nullptr || body == nullptr) return 0;
        body->Wake();
        // A zero position means none was given, and the loads then act at the body's own position.
        const Vector3 at = qel::Vector3IsZero(r->position) ? body->GetPosition() : r->position;
        if (!qel::Vector3IsZero(r->impulse)) body->ApplyImpulseAtPoint(r->impulse, at);
        if (!qel::Vector3IsZero(r->force)) body->AddForceAtPoint(r->force, at);
        if (!qel::Vector3IsZero(r->torque)) body->AddTorque(r->torque);
        return 0;
    }
    case 59: {
        const auto* list = reinterpret_cast<const VehicleContactList*>(payload);
        if (list == nullptr) return 0;
        // The count is capped at INT32_MAX because the handler takes a signed number, and a larger
        // one would turn negative in the cast.
        VehicleHandleContacts({v, record, data->rideState, data->riderLinked != 0}, list->contacts,
                              static_cast<int32_t>(std::min<uint32_t>(list->count, INT32_MAX)));
        return 0;
    }
    case 60:
        VehicleHandleRiderContact({v, record, data->rideState, data->riderLinked != 0},
                                  reinterpret_cast<const VehicleRiderContact*>(payload));
        return 0;
    case 135: {
        auto* player = reinterpret_cast<Player*>(payload);
        if (player == nullptr) return 0;
        // The same message takes and gives up the vehicle: a player who already holds this
        // instance is released, anyone else is given it.
        if (player->vehicle.Get() == instance) {
            data->riderLinked = 0;
            data->rider = nullptr;
            data->rideState = kRideRidden;
            if (v != nullptr) v->Dismount();
            StopAndEvent(instance, data);
            player->vehicle.Set(nullptr);
        } else {
            player->vehicle.Set(instance);
            if (v != nullptr) v->mode = kVehicleModeTaken;
        }
        return 0;
    }
    // These ids are answered here with 0 so that they do not reach the default handler.
    case 179:
    case 332:
    case 333:
    case 334:
        return 0;
    case 285: {
        const auto* damage = reinterpret_cast<const DamageMessageData*>(payload);
        if (damage == nullptr) return 0;
        // The hit is noted whether or not anyone is riding; queries 246, 247 and 249 answer from
        // these three fields.
        data->lastHitTime = gGT.gameTimeMs;
        data->lastHitType = damage->value;
        // The byte is taken as signed, so 0xFF is stored as -1.
        data->lastHitCode = static_cast<int16_t>(static_cast<int8_t>(damage->bytes[0]));
        // The damage is passed on only to a rider that belongs to a player.
        if (data->rider != nullptr && PlayerOfInstance(data->rider) != nullptr && damage->value != kNoDamageForward)
            INSTANCE_PostMessage(data->rider, 285, payload);
        return 0;
    }
    case kMsgPlayerAction: {
        // The rider is the acting player the record names, not the record.
        Instance* riderInstance = OBJSTATE_PlayerActionInstance(payload);
        const Player* player = PlayerOfInstance(riderInstance);
        const Instance* gear = player != nullptr && player->m_inventory != nullptr
                                   ? player->m_inventory->GetItemInstance(kGearKindMountable)
                                   : nullptr;
        // Without an item of kind 6 in the player's inventory the action does nothing.
        if (gear == nullptr) return 0;
        INSTANCE_PlayObjectAnim(instance, record->mountAnim);
        Raise(instance, kVehicleEventMount, 0);
        Raise(instance, kVehicleEventMountStage, 0);
        if (v != nullptr) v->flags = (v->flags | kVehicleMounted) & ~kVehicleMountStage;
        // This only starts mounting: the end of mountAnim brings message 21, which makes the state
        // ridden. The rider itself is linked by message 505.
        data->rideState = kRideMounting;
        return 0;
    }
    // Query 323 gives the opposite of this value.
    case 435: data->noDismount = payload != 0 ? 1 : 0; return 0;
    case 491: data->userByte = static_cast<uint8_t>(payload & 0xFF); return 0;
    case 505: {
        auto* rider = reinterpret_cast<Instance*>(payload);
        // The link decides what counts: a second rider is ignored while one is linked, and so is a
        // null rider when nobody is.
        if (rider != nullptr && data->riderLinked == 0) Mount(instance, data, record, rider);
        else if (rider == nullptr && data->riderLinked == 1) Dismount(instance, data, record);
        return 0;
    }
    case 507: {
        if (body == nullptr) return 0;
        // The payload is read as a signed 32-bit number, so a negative value drives the vehicle
        // backwards.
        const float n = static_cast<float>(static_cast<int32_t>(payload));
        const Vector3 along = body->LocalToWorldVector(Vector3(0.0f, -1.0f, 0.0f, 0.0f));
        // The inverse scale is about 4.172, so a payload of 60 sets a speed of about 250.3 along
        // the body's forward axis.
        const float s = n * GetVehicleDerivedConstants().inverseSpeedScale;
        // The whole velocity is replaced, so sideways and falling motion is lost as well.
        body->SetLinearVelocity(Vector3(along.x * s, along.y * s, along.z * s, 0.0f));
        return 0;
    }
    default:
        return INSTANCE_HandleFlagMessages(instance, message);
    }
}

// ---- the rider's view and step ----------------------------------------------------

namespace {

bool ReadRiderView(const Instance* instance, PlayerVehicleView* out) {
    const VehicleData* data = VEHICLE_GetData(instance);
    const VehicleObjectRecord* record = VEHICLE_GetRecord(instance);
    const Vehicle* v = data != nullptr ? data->vehicle : nullptr;
    // On false the caller's view is left untouched; it is written in one piece at the end.
    if (v == nullptr || record == nullptr || out == nullptr) return false;
    PlayerVehicleView view;
    view.kind = record->kind;
    view.state = v->mode;
    view.mode = v->mode;
    // The rider reads a waiting impact as flag 0x8 of the word.
    view.flags = v->flags | (v->impactSpeed > 0.0f ? 0x8u : 0u);
    view.groundSpeed = v->groundSpeed;
    view.measuredSpeed = v->roundedSpeed;
    const VehicleTuning* tuning = v->ActiveTuning();
    // Without an active tuning these three fields keep the view's defaults.
    if (tuning != nullptr) {
        view.speedLimit = tuning->speedLimit;
        view.driveMax = tuning->maxRate;
        view.range = tuning->topSpeed;
    }
    view.impactStrength = v->impactSpeed;
    view.impactAngle = v->impactAngle;
    // An impact counts from the bump speed up to a crash.
    view.impactRange = record->crashSpeed;
    view.impactMinimum = record->bumpSpeed;
    view.drive = v->engineRate;
    view.speedValue = v->groundSpeed;
    if (const Body* body = BodyOf(instance)) {
        view.verticalVelocity = body->GetLinearVelocity().z;
        // This is the height part of the side axis in world space, 0 when that axis lies level, so
        // it shows how far the vehicle leans.
        view.axisXZ = qel::QuatRotated(body->GetOrientation(), v->side).z;
    }
    *out = view;
    return true;
}

void StepRidden(Instance* instance, const PlayerVehicleInput& input) {
    Vehicle* v = VEHICLE_GetVehicle(instance);
    if (v == nullptr) return;
    // The impact is cleared once the rider has taken it; otherwise ReadRiderView would go on
    // reporting it through flag 0x8.
    if (input.impactTaken) {
        v->impactSpeed = 0.0f;
        v->impactAngle = 0.0f;
    }
    if (dynamic_cast<Bike*>(v) != nullptr) {
        // Both bits are cleared as well as set, so they mirror the input of this step and do not
        // linger. They are touched only on a bike and must be in place before Step runs.
        v->flags = input.brakeLock ? (v->flags | kBikeBrakeLock) : (v->flags & ~kBikeBrakeLock);
        v->flags = input.stuntEnd ? (v->flags | kBikeStuntEnd) : (v->flags & ~kBikeStuntEnd);
    }
    v->Step(input.time, input.steer, 0, input.throttle, input.reverse, input.brake, input.clutch);
}

}  // namespace

void VEHICLE_InstallRiderHooks() {
    // Both functions are private to this unit, so handing over their addresses here is how the
    // player code gets to them.
    PLAYER_SetVehicleReader(&ReadRiderView);
    PLAYER_SetVehicleStep(&StepRidden);
}
