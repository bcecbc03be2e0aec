/*
 * Drives carts along a spline by a physics joint, and lets them break loose, tumble and disappear.
 * A track message copies the spline and starts the cart, which creates a motor joint; the joint
 * then gets its target position, speed, force bounds and orientation from SplineVehiclePathDrive.
 * Each frame SplineVehicleProcess refreshes wheels and ground, and SplineVehicleLateProcess
 * derives speeds and sound, all through the shared SplineVehicleData. A null motorJoint marks a
 * cart that is not driven. SplineVehicleDetach takes it off the path after a strong contact, a
 * throw, a lost puller or rider, or a new track.
 */
#include "objects/vehicle/spline_vehicle.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "ai/enemy_services.h"
#include "camera/camera_view.h"
#include "core/containers/scratch.h"
#include "core/debug/debug_channels.h"
#include "core/math/matrix.h"
#include "core/math/random.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "game/combat/damage.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/birth/spline_player.h"
#include "objects/pieced/articulated_queries.h"
#include "objects/vehicle/nearby_family_link.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_family.h"
#include "objects/family/object_physics.h"
#include "objects/family/object_state.h"
#include "objects/family/shared_routines.h"
#include "objects/family/state_object.h"
#include "objects/vehicle/vehicle.h"
#include "objects/vehicle/vehicle_family.h"
#include "physics/body.h"
#include "physics/contact.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/physics_proxy.h"

using qel::Vector3;

namespace {

constexpr uint32_t kBirthSecondFlags = 0x200000;
constexpr uint32_t kBirthFirstFlags = 0x8200;
constexpr uint32_t kSuspendedFlag = 0x80000000u;
constexpr uint32_t kObjectPhysicsFlag = 0x20;
constexpr int32_t kPrimitiveSphere = 1;
constexpr uint16_t kFrontBoxSubId = 2;
constexpr uint32_t kObjectFlagPushes = 0x4;
constexpr int32_t kDamageTypeCart = 13;
constexpr int32_t kImpulseKindThrow = 6;
constexpr uint32_t kEnemyClassAnswer = 512;
constexpr float kDetachSpread = 140.0f;
constexpr float kThrowLift = 150.0f;
constexpr float kThrowBack = 200.0f;
constexpr float kZoneSpeedBound = 500.0f;
constexpr float kAccelerationStep = 0.0333f;
constexpr float kPerStep = 0.0333333f;
constexpr float kMaxTurnValue = 0.99f;
constexpr float kProbeReach = 2048.0f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr uint32_t kRecentHitMs = 1000;

float Dot(const Vector3& a, const Vector3& b) { return qel::Vector3Dot(a, b); }
Vector3 Flat(const Vector3& v) { return Vector3(v.x, v.y, v.z); }
Vector3 Cross(const Vector3& a, const Vector3& b) {
    Vector3 out;
    qel::Vector3Cross(out, a, b);
    out.w = 0.0f;
    return out;
}
// Gives the zero vector for zero length, and for a length that is not a number because the test is
// a negation. Callers can multiply by the result unchecked: the term drops out.
Vector3 Unit(const Vector3& v) {
    const float s = qel::Vector3LengthSquared(v);
    if (!(s > 0.0f)) return Vector3();
    const float r = 1.0f / std::sqrt(s);
    return Vector3(v.x * r, v.y * r, v.z * r);
}
bool IsZero(const Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// a / b, 0 when the quotient is not finite (a zero range or limit).
float Ratio(float a, float b) {
    const float r = a / b;
    return std::isfinite(r) ? r : 0.0f;
}

Body* BodyOf(const Instance* instance) { return instance != nullptr ? static_cast<Body*>(instance->rigidBody) : nullptr; }

bool TearingDown(const Instance* instance) { return (instance->flags & kInstanceFlagTearingDown) != 0; }

Instance* Puller(const SplineVehicleData* data) { return data->puller.Get(); }
Instance* Rider(const SplineVehicleData* data) { return data->rider.Get(); }

bool Gone(const Instance* i) { return i == nullptr || (i->flags & kInstanceFlagKilled) != 0; }

// The puller or rider has gone: killed, tipped over, or an enemy whose query
// 30 answers 0 (a negative answer still counts as alive).
bool LinkGone(Instance* i) {
    if (Gone(i)) return true;
    // In an unscaled rotation this element is the cosine of the tilt away from upright: -0.5 is
    // 120 degrees, so a tilt of 90 still counts as present and one of 130 does not.
    if (i->boneMatrices != nullptr && i->boneMatrices[0].m[2][2] < -0.5f) return true;
    return INSTANCE_Query(i, 1) == kEnemyClassAnswer && static_cast<uint32_t>(INSTANCE_Query(i, 30)) == 0;
}

float LeanLimit(const SplineVehicleObjectRecord* record) { return record->leanLimit * kDegreesToRadians; }

float ClampLean(float lean, float limit) {
    // A zero, negative or not-a-number limit means no lean at all; it also keeps std::clamp from
    // getting a low bound above its high one.
    if (!(limit > 0.0f)) return 0.0f;
    return std::clamp(lean, -limit, limit);
}

// The rotation whose matrix rows are side, forward and up.
qel::Quat RotationOfRows(const Vector3& side, const Vector3& forward, const Vector3& up) {
    qel::Matrix4 m = qel::kMatrix4Identity;
    const Vector3 rows[3] = {side, forward, up};
    for (int32_t r = 0; r < 3; ++r) {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
    }
    qel::Quat q;
    qel::QuatFromMatrix4(q, m);
    return q;
}

// Looks through the model's primitives for the sphere whose sub id, cut to a signed byte, equals
// the id a probe descriptor names. Null when there is none, and the probe is then left out.
const ObjectBoneSphereRecord* ProbeSphere(Instance* instance, int8_t id) {
    const InstanceModelState* model = INSTANCE_GetModelRecord(instance);
    if (model == nullptr) return nullptr;
    for (int32_t p = 0; p < model->primitiveCount; ++p) {
        const InstancePrimitive& prim = model->primitives[p];
        if (prim.type != kPrimitiveSphere || prim.data == nullptr) continue;
        if (!OBJDATA_Contains(instance, prim.data, sizeof(ObjectBoneSphereRecord))) continue;
        const auto* sphere = reinterpret_cast<const ObjectBoneSphereRecord*>(prim.data);
        if (static_cast<int8_t>(sphere->subId) == id) return sphere;
    }
    return nullptr;
}

// Turns the record's wheel descriptors into probes fixed to the body. Skipped descriptors leave no
// gap, so probes[i] need not belong to descriptors[i]. Without a body nothing is added, so it has
// to run after the physics is created.
void AddProbes(Instance* instance, SplineVehicleData* data, const SplineVehicleObjectRecord* record) {
    Body* body = BodyOf(instance);
    const SplineVehicleProbeDescriptor* descriptors =
        body != nullptr ? OBJDATA_Ref(instance, record->probes, kSplineVehicleProbes) : nullptr;
    if (descriptors == nullptr) return;
    for (int32_t i = 0; i < kSplineVehicleProbes; ++i) {
        const SplineVehicleProbeDescriptor& d = descriptors[i];
        const ObjectBoneSphereRecord* sphere = ProbeSphere(instance, d.primitiveId);
        qel::Matrix4 marker;
        // A probe whose primitive or marker is missing is not added.
        if (sphere == nullptr || !INSTANCE_GetModelMarkerMatrix(instance, instance->modelIndex, d.markerId, marker))
            continue;
        SplineVehicleProbe& p = data->probes[data->probeCount++];
        const Vector3 markerWorld(marker.m[3][0], marker.m[3][1], marker.m[3][2]);
        p.hubOffset = body->WorldToLocalPoint(markerWorld);
        p.orientation = body->GetOrientation();
        p.radius = static_cast<float>(sphere->radius);
        // Height of the marker over the instance's origin less the radius: a marker 60 above the
        // origin with radius 20 gives restOffset 40, and the attach point then lies 40 + 20 = 60
        // below the hub along the body's up axis.
        p.restOffset = (markerWorld.z - instance->position.z) - p.radius;
        // This is the body's up axis in the world, despite the name; subtracting a multiple of it
        // goes down.
        const Vector3 down = qel::QuatRotated(p.orientation, Vector3(0.0f, 0.0f, 1.0f));
        p.attachPoint = Flat(body->LocalToWorldPoint(p.hubOffset) - down * (p.restOffset + p.radius));
    }
}

// Values 0 and 1 run the path once, 2 loops it, and any other value passes mode 0 to the player.
void ApplyLoopByte(SplineVehicleData* data, uint8_t loop) {
    data->loopMode = loop;
    PathPlayer player{data->path};
    player.SetEndMode(loop == 2 ? kSplineModeLoop : loop <= 1 ? kSplineModeOnce : 0);
}

// Adds one to the sender's counter and forgets its address, so a cart counts at most once per
// message 413 though both the removal in SplineVehicleProcess and message 34 call this.
void CountDone(SplineVehicleData* data) {
    if (data->doneCounter != nullptr) ++*data->doneCounter;
    data->doneCounter = nullptr;
}

// The path is the cart's own copy, made by the track message. The drive reads it through the motor
// joint, so that joint has to be destroyed before the path is freed.
void FreePath(SplineVehicleData* data) {
    if (data->path != nullptr) qel::GetDefaultAllocator()->Free(data->path);
    data->path = nullptr;
}

// Clears the caller's pointer before anything else and touches the joint only while the world
// still lists it as live. With the callback removed MotorJointDestroyed is not run, so a caller
// that holds the same joint under a second name, as linkJoint does, must clear that one itself.
void DestroyJoint(Joint*& joint) {
    if (joint == nullptr) return;
    Joint* j = joint;
    joint = nullptr;
    MultibodySystemImpl* world = PeekMultibodySystem();
    if (world != nullptr && world->IsLiveJoint(j)) {
        j->SetDestroyCallback(nullptr);
        world->DestroyJoint(j);
    }
}

// The cart forgets a motor joint the world destroyed.
void MotorJointDestroyed(void* user, Joint* joint) {
    auto* instance = static_cast<Instance*>(user);
    SplineVehicleData* data = SPLINEVEHICLE_GetData(instance);
    // Each pointer is tested on its own because motorJoint and linkJoint can name the same joint,
    // and both must go.
    if (data != nullptr && data->motorJoint == joint) data->motorJoint = nullptr;
    if (data != nullptr && data->uprightJoint == joint) data->uprightJoint = nullptr;
    if (data != nullptr && data->linkJoint == joint) data->linkJoint = nullptr;
}

// Moves instance, body and physics proxy together, so none is left at the old place. The instance
// keeps its own position.w; the body sits at the position plus bodyOffset turned by the new
// rotation.
void PlaceBody(Instance* instance, Body* body, const Vector3& position, const Vector3& rotation) {
    instance->position = Vector3(position.x, position.y, position.z, instance->position.w);
    instance->rotation = rotation;
    if (body != nullptr) {
        qel::Quat q;
        qel::QuatFromEuler(q, rotation);
        body->SetOrientation(q);
        body->SetPosition(Vector3(position.x, position.y, position.z) + qel::QuatRotated(q, instance->bodyOffset));
    }
    if (instance->physicsProxy != nullptr) {
        instance->physicsProxy->SetPosition(instance->position);
        instance->physicsProxy->Snap();
    }
}

}  // namespace

// ---- Records ----------------------------------------------------------------

SplineVehicleData* SPLINEVEHICLE_GetData(const Instance* instance) {
    // The block is only read as a SplineVehicleData when the instance is of this family and its
    // set-up has run; otherwise the cast below could meet another layout. Callers get null instead
    // and must test for it.
    if (instance == nullptr || !INSTANCE_HasFamily(instance, kFamilySplineVehicle) || !PHYSOBJ_HasFamilySetup(instance))
        return nullptr;
    return static_cast<SplineVehicleData*>(OBJSTATE_Get(instance));
}

const SplineVehicleObjectRecord* SPLINEVEHICLE_GetRecord(const Instance* instance) {
    if (instance == nullptr || instance->objectData == nullptr) return nullptr;
    return OBJDATA_Contains(instance, instance->objectData, sizeof(SplineVehicleObjectRecord))
               ? static_cast<const SplineVehicleObjectRecord*>(instance->objectData)
               : nullptr;
}

PathPlayer SPLINEVEHICLE_PathPlayer(const Instance* instance) {
    const SplineVehicleData* data = SPLINEVEHICLE_GetData(instance);
    return PathPlayer{data != nullptr ? data->path : nullptr};
}

// ---- Birth and tear-down ----------------------------------------------------

void SplineVehicleInit(Instance* instance, GameTracker*) {
    if (instance == nullptr) return;
    if (TearingDown(instance)) {
        if (SplineVehicleData* data = SPLINEVEHICLE_GetData(instance)) {
            // linkJoint only borrows the motor joint, so it is cleared and not destroyed. Both
            // joints go before FreePath, because the motor joint's drive reads the path.
            data->linkJoint = nullptr;
            DestroyJoint(data->motorJoint);
            DestroyJoint(data->uprightJoint);
            FreePath(data);
            if (data->sound != nullptr) {
                data->sound->Stop();
                delete data->sound;
                data->sound = nullptr;
            }
        }
        return;
    }
    // Data already present means the set-up has run; a second call must not replace it and lose
    // its joints, path and sound.
    if (instance->familyData != nullptr) return;
    const SplineVehicleObjectRecord* record = SPLINEVEHICLE_GetRecord(instance);
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(SplineVehicleData), qel::kMemTagMisc);
    if (block == nullptr) return;
    auto* data = ::new (block) SplineVehicleData{};
    INSTANCE_EnsureExtraBlock(instance);
    instance->familyData = data;
    instance->familyMarks |= kFamilyMarkState | kFamilyMarkOwned;
    data->flags = kObjStateFlagsAtBirth;
    data->zoneTimer = static_cast<float>(qel::Rand() % 30);
    // Until a ground probe succeeds the drive uses the height the cart was born at, and the first
    // lean is measured from its birth yaw.
    data->groundHeight = instance->position.z;
    data->prevYaw = instance->rotation.z;
    if (record != nullptr && record->soundId != 0) {
        data->sound = new LoopingSound;
        data->sound->soundId = record->soundId;
    }
    // Track 0 carries the ready, end and detach animations, limited to the
    // model's frames; the instance's own callback stays on it.
    if (instance->anim != nullptr) {
        INSTANCE_InitAnimTracks(instance, 1);
        const ObjectModelHeader* model = INSTANCE_GetModelData(instance);
        const int32_t segments = model != nullptr ? model->segmentCount : 1;
        INSTANCE_SetAnimTrackFrameRange(instance, 0, 0, std::max(segments - 1, 0));
    }
    ObjState::ChangeState(instance, &SplineVehicleState, 0);
    const ObjectDefinitionBlock* definition = INSTANCE_GetDefinitionBlock(instance);
    const PhysicsBodyRecord* descriptor = record != nullptr ? OBJDATA_Ref(instance, record->descriptor) : nullptr;
    if (definition != nullptr && (definition->flags & kObjectPhysicsFlag)) {
        // The physics is made anew with the descriptor of the record; AddProbes comes after it
        // because the probes are stored in the body's frame.
        INSTANCE_DestroyPhysics(instance);
        INSTANCE_CreatePhysicsFromModel(instance, 0, descriptor, nullptr, 0.0f);
    }
    if (record != nullptr) AddProbes(instance, data, record);
}

// ---- Start, motor set-up and the path drive ---------------------------------

void SplineVehicleStart(Instance* instance) {
    SplineVehicleData* data = SPLINEVEHICLE_GetData(instance);
    const SplineVehicleObjectRecord* record = SPLINEVEHICLE_GetRecord(instance);
    if (data == nullptr || record == nullptr || data->path == nullptr) return;
    const PathPlayer player{data->path};
    if (!player.HasPosition() && !player.HasRotation()) {
        SplineVehicleDetach(instance, kSplineDetachPlain);
        return;
    }
    Body* body = BodyOf(instance);
    if (body == nullptr) return;
    MultibodySystemImpl* world = body->world != nullptr ? body->world : &GetMultibodySystem();
    Joint* joint = world->CreateJoint();
    if (joint == nullptr) return;   // none free: no motor joint until the next path
    // Fills data->settings, which the lines below read, so it has to come before the iterations,
    // the warm start factor and the force.
    SplineVehicleSetupMotor(joint, instance, body);
    const float tuning[6] = {0, 0, 0, 0, 0, 0};
    joint->SetRowSoftness(tuning);
    joint->SetSolverIterations(data->settings.iterations);
    joint->SetWarmStartFactor(data->settings.fraction);
    // The joint stays enabled: here a disabled joint makes no rows, and the
    // drive would never pull the cart.
    joint->SetLimitMotorCoupling(true);
    const float force = data->settings.driveForce > 0.0f ? data->settings.driveForce : kSplineVehicleUnbounded;
    joint->SetMotorVelocity(0, force);
    joint->SetMotorMaxForce(0, force);
    joint->EnableMotor(0, true);
    // The drive finds its cart through this pointer and does nothing while it is null, so it must
    // be set before the joint is first solved.
    joint->SetUserData(instance);
    joint->SetDestroyCallback(&MotorJointDestroyed);
    data->motorJoint = joint;
    // A cart whose record gives a coupling reach couples through its motor
    // joint to the carts of its kind already on their paths around it.
    if (record->couplingReach > 0.0f) {
        // Set before the search because LinkNearbyFamilyObjects returns at once for a cart without
        // a linkJoint, and because neighbours starting later accept this cart only if it has one.
        data->linkJoint = joint;
        LinkNearbyFamilyObjects(FamilyLinkRange{{record->couplingReach, record->couplingReach}, record->kind}, instance,
                                data);
    }
    if (record->readyAnim != kSplineVehicleNoAnim)
        INSTANCE_PlayObjectAnimOnce(instance, record->readyAnim);
    else
        INSTANCE_SetAnimPlayMode(instance, 0, 0);
}

// Resets the run-time values from the record, then ties the body to the path with a callback
// joint. What messages 402 to 404 set earlier is replaced here, so a sender has to repeat them
// after a new track.
void SplineVehicleSetupMotor(Joint* joint, Instance* instance, Body* body) {
    SplineVehicleData* data = SPLINEVEHICLE_GetData(instance);
    const SplineVehicleObjectRecord* record = SPLINEVEHICLE_GetRecord(instance);
    if (joint == nullptr || data == nullptr || record == nullptr || body == nullptr) return;
    data->settings = record->motor;
    ApplyLoopByte(data, data->settings.loopByte);
    data->probeMode = data->settings.probeByte;
    // A target speed that is already positive survives, so a cart given a new track keeps its
    // pace; otherwise it starts at minSpeed.
    if (!(data->targetSpeed > 0.0f)) data->targetSpeed = data->settings.minSpeed;
    data->driveForce = data->settings.driveForce < 0.0f ? kSplineVehicleUnbounded : data->settings.driveForce;
    PathPlayer player{data->path};
    const Vector3 keptPosition = instance->position;
    const Vector3 keptRotation = instance->rotation;
    Vector3 anchor = Flat(body->GetPosition());
    if (player.HasPosition()) {
        Vector3 at = player.Position();
        // These two kinds ride on the ground, so the path gives only x and y and the ground below
        // gives z. On a miss the path's own height is kept.
        if (record->kind == kSplineCart || record->kind == kSplineRiderCart) {
            float height = 0.0f;
            Vector3 normal;
            uint32_t material = 0;
            if (SplineVehicleProbeGround(at, &height, &normal, &material)) {
                at.z = height;
                data->groundHeight = height;
                data->groundNormal = normal;
                data->groundMaterial = material;
            }
        }
        // The body stands at the path point, with its yaw kept and no other tilt, only while
        // InitCallback runs with that point as anchor. The second PlaceBody puts instance and body
        // back, and the drive then pulls the cart to the path.
        PlaceBody(instance, body, at, Vector3(0.0f, 0.0f, instance->rotation.z, instance->rotation.w));
        anchor = at;
    }
    const PathPlayer view{data->path};
    data->pathEnd = view.AtStart() ? 1 : view.AtEnd() ? 2 : 0;
    joint->InitCallback(body, anchor, &SplineVehiclePathDrive);
    joint->rows = joint->baseRows;
    data->state = kSplineVehicleDriving;
    PlaceBody(instance, body, keptPosition, keptRotation);
    // The upright joint made by an earlier detach would fight the drive, which sets the
    // orientation itself.
    DestroyJoint(data->uprightJoint);
}

// Fills the joint's target from the path. With probeMode 4 the body's own place on the path leads
// and the speed is controlled here; in other modes the path's cursor leads and the length of its
// tangent is the speed. Lean, target speed, zone, sway and timer carry over from call to call, so
// an additional call changes the motion.
void SplineVehiclePathDrive(JointTarget* target, Joint* joint, float x) {
    auto* instance = joint != nullptr ? static_cast<Instance*>(joint->GetUserData()) : nullptr;
    SplineVehicleData* data = SPLINEVEHICLE_GetData(instance);
    const SplineVehicleObjectRecord* record = SPLINEVEHICLE_GetRecord(instance);
    if (target == nullptr || data == nullptr || record == nullptr) return;
    const SplineVehicleMotorSettings& s = data->settings;
    PathPlayer player{data->path};
    Body* body = BodyOf(instance);
    const float L = LeanLimit(record);

    // 1. Bounds.
    target->driveMinForce = -data->driveForce;
    target->driveMaxForce = data->driveForce;
    target->lateralMaxForce = s.limits[0] < 0.0f ? kSplineVehicleUnbounded : s.limits[0];
    target->maxTorque = s.limits[1] < 0.0f ? kSplineVehicleUnbounded : s.limits[1];

    if (!player.HasPosition()) {
        // 2. Nothing to follow: hold where the transform record says.
        target->position = instance->transformOverride != nullptr
                               ? Vector3(instance->transformOverride->m[3][0], instance->transformOverride->m[3][1],
                                         instance->transformOverride->m[3][2])
                               : Vector3();
        target->direction = Vector3();
        target->driveSpeed = 0.0f;
    } else if (data->probeMode != 4) {
        // 3. Ride the cursor.
        target->position = player.Position();
        const Vector3 tangent = player.Tangent();
        target->direction = Unit(tangent);
        target->driveSpeed = std::sqrt(qel::Vector3LengthSquared(tangent));
    } else {
        // 4. Follow the body along the path.
        Vector3 anchor;
        joint->GetAnchorWorld2(anchor);
        target->position = player.Project(anchor);
        const Vector3 direction = Unit(player.Tangent());
        target->direction = direction;
        if (body != nullptr) data->lastVelocity = Flat(body->GetLinearVelocity()) * 30.0f;
        if (record->kind == kSplineCart) {
            const float yaw = qel::Vector3ToYaw(direction);
            // The lean grows with the change of yaw since the last call and with the share of
            // maxSpeed, then is smoothed. With L 0.5 and a steady turn of 0.2, lean starting from
            // 0 goes to 0.05, then 0.75 * 0.05 + 0.05 = 0.0875, and nears 0.2.
            const float turn =
                (data->prevYaw - yaw) * record->leanFactor * Ratio(data->targetSpeed, s.maxSpeed);
            data->lean = 0.75f * data->lean + 0.25f * (L > 0.0f ? std::clamp(turn, -L, L) : 0.0f);
            if (!std::isfinite(data->lean)) data->lean = 0.0f;
            data->prevYaw = yaw;
            // Maps lean from -L..L to 0..1 with 0.5 as straight: lean 0.05 with L 0.5 gives 0.55.
            // The cap below keeps full lean at 0.99.
            float value = 0.5f + 0.5f * Ratio(data->lean, L);
            if (!(value > 0.0f)) value = 0.0f;
            if (value >= kMaxTurnValue) value = kMaxTurnValue;
            data->turnValue = value;
            if (Instance* puller = Puller(data); !Gone(puller))
                INSTANCE_PostMessage(puller, kMessagePullerTurn, reinterpret_cast<uintptr_t>(&data->turnValue));
        }
        // 5. Zones, decided now and then.
        if (data->zoneTimer <= 1.0f) {
            data->zoneTimer += x;
        } else {
            data->zoneTimer = 0.0f;
            // The override is read through the sender's pointer at every decision, so the sender
            // can change it while the cart runs; a null pointer or a stored 0 falls back to the
            // record.
            const float low = data->zoneLowOverride != nullptr && *data->zoneLowOverride != 0
                                  ? static_cast<float>(*data->zoneLowOverride)
                                  : record->zoneLow;
            const float high = data->zoneHighOverride != nullptr && *data->zoneHighOverride != 0
                                   ? static_cast<float>(*data->zoneHighOverride)
                                   : record->zoneHigh;
            // The place the cart will reach at its present velocity is measured along the
            // direction of travel. Position 1000 along it, speed 300 and lookAhead 0.5 give d =
            // 1150.
            const Vector3 ahead = Flat(instance->position) + data->lastVelocity * record->lookAhead;
            const float d = Dot(ahead, direction);
            if (d > high)
                data->zone = kSplineZoneSlowDown;
            else if (d < low)
                data->zone = kSplineZoneSpeedUp;
            else if (data->targetSpeed < -kZoneSpeedBound)
                data->zone = kSplineZoneSpeedUp;
            else if (data->targetSpeed > kZoneSpeedBound)
                data->zone = kSplineZoneSlowDown;
            else
                data->zone = kSplineZoneHold;
        }
        // A pending bit overrides the zone once and is then cleared. With both set, the speed-up
        // goes first and the slow-down waits for the next call.
        if (data->pathFlags & 1) {
            data->pathFlags &= static_cast<uint8_t>(~1u);
            data->zone = kSplineZoneSpeedUp;
        } else if (data->pathFlags & 2) {
            data->pathFlags &= static_cast<uint8_t>(~2u);
            data->zone = kSplineZoneSlowDown;
        }
        // 6. Target speed.
        const bool swings = record->kind == kSplinePulledCart;
        // leanFactor has two uses: for kSplineCart it multiplies the change of yaw, for the pulled
        // cart it is the fixed amount its lean moves per call.
        const float step = record->leanFactor;
        if (data->speedOverride != nullptr && *data->speedOverride > 0) {
            // Moves one hundredth of the way per call: 100 with an override of 200 becomes 101.
            // The zone, minSpeed and maxSpeed play no part while the override is positive.
            data->targetSpeed = 0.01f * static_cast<float>(*data->speedOverride) + 0.99f * data->targetSpeed;
        } else if (data->zone == kSplineZoneSpeedUp && data->targetSpeed < s.maxSpeed) {
            // With x 1 and acceleration 30 a call adds 0.999. A pulled cart leans one way while
            // gaining speed and the other way while losing it.
            data->targetSpeed += x * kAccelerationStep * s.acceleration;
            if (swings) data->lean = ClampLean(data->lean + step, L);
        } else if (data->zone == kSplineZoneSlowDown && data->targetSpeed > s.minSpeed) {
            data->targetSpeed -= x * kAccelerationStep * s.acceleration;
            if (swings) data->lean = ClampLean(data->lean - step, L);
        } else if (swings) {
            if (data->lean > 0.01f)
                data->lean = ClampLean(data->lean - step, L);
            else if (data->lean < 0.01f)
                data->lean = ClampLean(data->lean + step, L);
        }
        // 7. Speed per step, never past an end.
        float speed = data->targetSpeed * kPerStep;
        // At the start the speed may not be negative, and the forward force loses its bound; the
        // end mirrors this with a speed of at most 0 and the backward force unbounded.
        if (player.AtStart()) {
            target->driveMaxForce = kSplineVehicleUnbounded;
            speed = std::max(speed, 0.0f);
        }
        if (player.AtEnd()) {
            target->driveMinForce = -kSplineVehicleUnbounded;
            speed = std::min(speed, 0.0f);
            if (record->endAnim != kSplineVehicleNoAnim) INSTANCE_PlayObjectAnim(instance, record->endAnim);
        }
        target->driveSpeed = std::isfinite(speed) ? speed : 0.0f;
    }
    // 8.
    data->pathEnd = player.AtStart() ? 1 : player.AtEnd() ? 2 : 0;

    // 9. Orientation inputs.
    const Vector3 t = player.HasPosition() ? Flat(player.Tangent()) : Vector3();
    const Vector3 unitT = Unit(t);
    if (record->kind == kSplineCart || record->kind == kSplineRiderCart) {
        target->position.z = data->groundHeight;
    } else if (record->kind == kSplinePulledCart) {
        // Each component is 100 times the sum of two waves of different rates, so it stays within
        // 200 either way. With swayPhase at 2, sway.x is (0.971 + 0.374) * 100, about 134.5.
        data->swayPhase += 2.0f;
        const float p = data->swayPhase;
        data->sway.x = (std::cos(0.03141f * p + 0.179f) + std::sin(0.0297f * p + 0.324f)) * 100.0f;
        data->sway.y = (std::cos(0.00291f * p + 0.877f) - std::sin(0.0117f * p + 0.024f)) * 100.0f;
        data->sway.z = (std::sin(0.0271f * p + 0.169f) - std::cos(0.008641f * p + 0.521f)) * 100.0f;
        target->position = Flat(target->position) + Flat(data->sway);
    }
    // 10. Up.
    const Vector3 worldUp(0.0f, 0.0f, 1.0f);
    Vector3 up = worldUp;
    if (record->kind == kSplineCart) {
        // Slow carts stay upright and fast ones follow the ground: with speeds 100 to 500 and a
        // target of 300, f is 0.5 and up lies halfway between. Equal limits give f = 0 through
        // Ratio, so up is the world's.
        const float f = Ratio(data->targetSpeed - s.minSpeed, s.maxSpeed - s.minSpeed);
        up = Flat(data->groundNormal) * f + worldUp * (1.0f - f);
        if (!IsZero(t)) {
            qel::Quat turn;
            qel::QuatFromAxisAngle(turn, unitT, data->lean);
            up = Flat(qel::QuatRotated(turn, up));
        }
        if (!IsZero(up)) up = Unit(up);
    } else if (record->kind == kSplinePulledCart) {
        // The pulled cart tips around its sideways axis, nose up or down, rather than rolling. A
        // vertical path has no such axis and keeps the world's up.
        const Vector3 axis = Cross(unitT, worldUp);
        if (!IsZero(axis)) {
            qel::Quat turn;
            qel::QuatFromAxisAngle(turn, Unit(axis), -data->lean);
            up = Flat(qel::QuatRotated(turn, worldUp));
        }
    } else {
        up = Flat(data->groundNormal);
    }
    // 11. Rotation.
    target->orientation = qel::kQuatIdentity;
    if (!IsZero(t)) {
        // Side is at right angles to path and up; forward is then rebuilt from up and side, so on
        // a slope it is the tangent with its part along up removed.
        Vector3 side = Cross(unitT, up);
        // For unit vectors this is the squared sine of their angle: below 0.0001, about 0.57
        // degrees, path and up are nearly parallel, side would be noise, and the identity rotation
        // stays.
        if (!(qel::Vector3LengthSquared(side) < 0.0001f)) {
            side = Unit(side);
            const Vector3 forward = Unit(Cross(up, side));
            target->orientation = RotationOfRows(side, forward, up);
        }
    }
}

// ---- Detach, contacts, puller and rider -------------------------------------

void SplineVehicleReleasePuller(Instance* instance) {
    SplineVehicleData* data = SPLINEVEHICLE_GetData(instance);
    const SplineVehicleObjectRecord* record = SPLINEVEHICLE_GetRecord(instance);
    Instance* puller = data != nullptr ? Puller(data) : nullptr;
    if (record == nullptr || Gone(puller) || record->kind == kSplineRiderCart) return;
    // This points along the travel, so subtracting it below puts the throw 200 behind and 150
    // above the puller. With no velocity recorded it is zero and the point lies straight above.
    const Vector3 back = Unit(data->lastVelocity);
    const Vector3 at = Flat(puller->position) + Vector3(0.0f, 0.0f, kThrowLift) - back * kThrowBack;
    const Vector3 impulse(0.0f, 0.0f, record->throwImpulse);
    ImpulseRecord* throwRecord = ImpulseRecord_Make(kImpulseKindThrow, puller, &at, &impulse, nullptr, nullptr, instance);
    ENEMY_HandleMessage(puller, EnemyMessage{nullptr, 43, reinterpret_cast<uintptr_t>(throwRecord)});
    if (INSTANCE_Query(puller, 1) == kEnemyClassAnswer) ENEMY_Kill(puller, &back, 0, 0, 0, 0, true, instance);
}

void SplineVehicleDetach(Instance* instance, int32_t type) {
    SplineVehicleData* data = SPLINEVEHICLE_GetData(instance);
    const SplineVehicleObjectRecord* record = SPLINEVEHICLE_GetRecord(instance);
    if (data == nullptr || record == nullptr) return;
    // Releasing the links tells the cart its children left (message 36); it
    // still knows its puller, which goes with it once it is finished.
    const qel::InstanceHandle puller = data->puller, rider = data->rider;
    if (Instance* p = puller.Get(); p != nullptr && p->attachment.parentInstance == instance)
        INSTANCE_Detach(&p->attachment);
    if (Instance* r = rider.Get(); r != nullptr && r->attachment.parentInstance == instance)
        INSTANCE_Detach(&r->attachment);
    // Message 36 clears data->puller for a puller that leaves, hence the copies;
    // SplineVehicleProcess needs the handle later to remove the puller.
    data->puller = puller;
    data->rider = rider;
    Body* body = BodyOf(instance);
    // Without a motor joint the state stays as it is and no kick is given, so a second detach does
    // not push the cart again.
    if (data->motorJoint != nullptr) {
        // DestroyJoint removes the callback that would clear this pointer, so it is done by hand.
        if (data->linkJoint == data->motorJoint) data->linkJoint = nullptr;
        DestroyJoint(data->motorJoint);
        data->state = kSplineVehicleFinished;
        if (type > kSplineDetachPlain && body != nullptr) {
            qel::RandomGenerator& random = qel::GlobalRandomGenerator();
            const auto draw = [&random] {
                return 2.0f * (static_cast<float>(random.Next() & 0x7FFFFFu) / 8388607.0f) - 1.0f;
            };
            // Drawn in two statements so that x surely gets the first number; the order of
            // arguments within one call is not fixed in C++.
            const float dx = draw();
            const float dy = draw();
            const Vector3 spread = Unit(Vector3(dx, dy, 0.0f));
            body->Wake();
            // An upward push 140 to one random side of the body's position lifts the cart and
            // makes it tumble. Two zero draws give no direction, and the push goes to the position
            // itself.
            body->ApplyImpulseAtPoint(Vector3(0.0f, 0.0f, record->kickImpulse),
                                      Flat(body->GetPosition()) + spread * kDetachSpread);
            const uint8_t anim = type == kSplineDetachSoftHit   ? record->softAnim
                                 : type == kSplineDetachHardHit ? record->hardAnim
                                                                : kSplineVehicleNoAnim;
            if (anim != kSplineVehicleNoAnim) INSTANCE_PlayObjectAnim(instance, anim);
        }
    }
    // Off its path the cart is held upright by a cone joint to the world: the body axis that
    // points up at this moment may lean by tiltAngle degrees. A tiltAngle of 0 leaves the cart
    // free. The next motor set-up destroys the joint.
    if (data->uprightJoint == nullptr && record->tiltAngle > 0.0f && body != nullptr) {
        MultibodySystemImpl* world = body->world != nullptr ? body->world : &GetMultibodySystem();
        if (Joint* upright = world->CreateJoint()) {
            const Vector3 up(0.0f, 0.0f, 1.0f);
            upright->InitCone(nullptr, body, up, body->WorldToLocalVector(up), record->tiltAngle * kDegreesToRadians);
            upright->rows = upright->baseRows;
            upright->SetEnabled(true);
            upright->SetUserData(instance);
            upright->SetDestroyCallback(&MotorJointDestroyed);
            data->uprightJoint = upright;
        }
    }
}

// Does two jobs: reports the hit to the other party of the first contact, with or without a motor
// joint, and then looks for a contact strong enough to knock the cart off its path.
void SplineVehicleHandleContacts(Instance* instance, const ContactPoint* contacts, int32_t count) {
    SplineVehicleData* data = SPLINEVEHICLE_GetData(instance);
    const SplineVehicleObjectRecord* record = SPLINEVEHICLE_GetRecord(instance);
    Body* body = BodyOf(instance);
    if (data == nullptr || record == nullptr || contacts == nullptr || count <= 0) return;
    const auto speedOf = [](const ContactPoint& c) { return std::fabs(Dot(c.relativeVelocity, c.normal)); };
    // The other party of the first contact is told of the hit.
    const ContactPoint& first = contacts[0];
    const Body* otherBody = first.firstBody == body ? first.secondBody : first.firstBody;
    Instance* other = otherBody != nullptr ? static_cast<Instance*>(otherBody->GetUserData()) : nullptr;
    // A hit on an attached instance is reported to its parent; a puller or rider of this very cart
    // can thereby resolve to the cart, and the next test drops it.
    if (other != nullptr && other->attachment.parentInstance != nullptr && (other->flags2 & kInstanceFlag2Attached))
        other = other->attachment.parentInstance;
    if (other != nullptr && other != instance) {
        DamageMessageData* damage = DamageMessageData_Create(nullptr, nullptr, nullptr, instance, nullptr,
                                                             kDamageTypeCart, nullptr, nullptr, 0.0f, nullptr, nullptr);
        if (damage != nullptr) {
            // The speed is cut to a whole number, 12.9 to 12; the bound of 2.0e9 keeps the
            // conversion within int32_t, whose maximum is 2147483647.
            damage->amount = static_cast<float>(static_cast<int32_t>(std::min(speedOf(first), 2.0e9f)));
            INSTANCE_PostMessage(other, 285, reinterpret_cast<uintptr_t>(damage));
        }
    }
    MultibodySystemImpl* world = PeekMultibodySystem();
    const float minimum = world != nullptr ? world->GetSolverValueA() : 0.0f;
    for (int32_t i = 0; i < count && data->motorJoint != nullptr; ++i) {
        const ContactPoint& c = contacts[i];
        if (!(speedOf(c) >= minimum)) continue;
        PhysObjContactPair pair;
        pair.point = c.position;
        pair.normal = c.normal;
        pair.relativeVelocity = c.relativeVelocity;
        pair.bodyA = c.firstBody;
        pair.bodyB = c.secondBody;
        const float q = std::fabs(PHYSOBJ_ContactImpulse(pair));
        // With a softImpulse of 0 or less contacts do not detach the cart. With soft 100 and hard
        // 400 an impulse of 250 is a soft hit and 450 a hard one. The first contact over the soft
        // limit decides, not the strongest.
        if (record->softImpulse > 0.0f && q > record->softImpulse) {
            data->hitTime = gGT.gameTimeMs;
            data->hitType = q > record->hardImpulse ? kSplineDetachHardHit : kSplineDetachSoftHit;
            SplineVehicleDetach(instance, data->hitType);
            break;
        }
    }
}

void SplineVehicleLinkRider(Instance* instance, Instance* rider) {
    if (instance == nullptr || rider == nullptr) return;
    // The rider hangs on the cart at its offset in the cart's frame; the
    // attachment tells the cart (message 32).
    qel::Matrix4 cart;
    qel::Matrix4BuildRotationZYX(cart, instance->rotation);
    const Vector3 d = Flat(rider->position) - Flat(instance->position);
    // The rows of the matrix are the cart's axes in the world, so each dot product is the distance
    // along one axis. If the cart's X axis points along world Y, a rider 100 along world Y gets
    // local.x 100.
    const Vector3 local(Dot(d, Vector3(cart.m[0][0], cart.m[0][1], cart.m[0][2])),
                        Dot(d, Vector3(cart.m[1][0], cart.m[1][1], cart.m[1][2])),
                        Dot(d, Vector3(cart.m[2][0], cart.m[2][1], cart.m[2][2])));
    INSTANCE_AttachTo(&rider->attachment, instance, 0, -1, 0, static_cast<int32_t>(instance->introUniqueID));
    qel::Matrix4& offset = rider->attachment.linkMatrices[0];
    offset = qel::kMatrix4Identity;
    offset.m[3][0] = local.x;
    offset.m[3][1] = local.y;
    offset.m[3][2] = local.z;
}

namespace {

// Packs three flag bytes with the first lowest: 0x01, 0x02, 0x03 become 0x030201. No material
// gives 0.
uint32_t MaterialFlags(const VehicleGroundMaterial* material) {
    return material != nullptr ? static_cast<uint32_t>(material->flags[0]) |
                                     static_cast<uint32_t>(material->flags[1]) << 8 |
                                     static_cast<uint32_t>(material->flags[2]) << 16
                               : 0u;
}

bool OtherBody(const Geometry* geometry, void* self) {
    return geometry != nullptr && geometry->GetBody() != static_cast<const Body*>(self);
}

}  // namespace

// Casts one vertical ray through the point, from 2048 above to 2048 below, and writes the results
// asked for; null outputs are skipped. On a miss it leaves the outputs as they were, so callers
// can keep earlier values.
bool SplineVehicleProbeGround(const Vector3& point, float* height, Vector3* normal, uint32_t* material) {
    VehicleGroundHit hit;
    if (!VEHICLE_CastGroundRay(Vector3(point.x, point.y, point.z + kProbeReach),
                               Vector3(point.x, point.y, point.z - kProbeReach), hit))
        return false;
    if (height != nullptr) *height = hit.point.z;
    if (normal != nullptr) *normal = Flat(hit.normal);
    if (material != nullptr) *material = MaterialFlags(hit.material);
    return true;
}

// Recomputes each wheel from the body's present pose: first a ray against other bodies, then, if
// that misses, the ground height. Only the spin carries over from the last call.
void SplineVehicleStepProbes(Instance* instance, float time) {
    SplineVehicleData* data = SPLINEVEHICLE_GetData(instance);
    Body* body = BodyOf(instance);
    if (data == nullptr || body == nullptr) return;
    MultibodySystemImpl* world = body->world != nullptr ? body->world : PeekMultibodySystem();
    const qel::Quat q = body->GetOrientation();
    const Vector3 up = Flat(qel::QuatRotated(q, Vector3(0.0f, 0.0f, 1.0f)));
    const Vector3 forward = Flat(qel::QuatRotated(q, Vector3(0.0f, -1.0f, 0.0f)));
    const int32_t count = std::min<int32_t>(data->probeCount, kSplineVehicleProbes);
    for (int32_t i = 0; i < count; ++i) {
        SplineVehicleProbe& p = data->probes[i];
        const Vector3 hub = Flat(body->LocalToWorldPoint(p.hubOffset));
        // With restOffset 40, radius 20 and an upright body whose hub is at height 100, attach is
        // at 40 and reach at 20: ground at 25 counts as contact, ground at 10 does not.
        const Vector3 attach = hub - up * (p.restOffset + p.radius);
        // The wheel touches what lies within one radius below its attach point.
        const Vector3 reach = attach - up * p.radius;
        p.attachPoint = attach;
        p.contact = 0;
        p.material = 0;
        p.groundBody = nullptr;
        Vector3 groundVelocity;
        MultibodySystemImpl::RayHit hit;
        if (world != nullptr && world->RayCast(hit, hub, reach, 3, &OtherBody, body)) {
            p.contact = 1;
            p.attachPoint = Flat(hit.position);
            p.groundBody = hit.geometry != nullptr ? hit.geometry->GetBody() : nullptr;
            // The wheel's speed is taken relative to what it stands on, so a cart at rest on a
            // moving platform does not spin its wheels.
            if (p.groundBody != nullptr) groundVelocity = Flat(p.groundBody->GetPointVelocity(p.attachPoint));
        } else {
            float height = 0.0f;
            uint32_t material = 0;
            if (SplineVehicleProbeGround(attach, &height, nullptr, &material) && height >= reach.z) {
                p.contact = 1;
                p.material = material;
                p.attachPoint.z = height;
            }
        }
        // On the ground the wheel rolls with the speed over it; in the air it
        // keeps the spin it had.
        if (p.contact != 0) {
            const float along = Dot(Flat(body->GetPointVelocity(hub)) - groundVelocity, forward);
            const float rate = p.radius > 0.0f ? along / p.radius : 0.0f;
            p.spinRate = std::isfinite(rate) ? rate : 0.0f;
        }
        // Taken modulo a full turn so the angle stays small; fmod keeps the sign, so rolling
        // backwards can give negative angles.
        const float angle = std::fmod(p.spinAngle + p.spinRate * time, 6.28318548f);
        p.spinAngle = std::isfinite(angle) ? angle : 0.0f;
    }
}

// Looks below the path point, not below the cart, since the result feeds the target the drive
// pulls towards.
void SplineVehicleProbePath(Instance* instance) {
    SplineVehicleData* data = SPLINEVEHICLE_GetData(instance);
    const SplineVehicleObjectRecord* record = SPLINEVEHICLE_GetRecord(instance);
    if (data == nullptr || record == nullptr || data->motorJoint == nullptr) return;
    if (record->kind != kSplineCart && record->kind != kSplineRiderCart) return;
    const PathPlayer player{data->path};
    if (!player.HasPosition()) return;
    float height = 0.0f;
    Vector3 normal;
    uint32_t material = 0;
    // No ground under the path point: the last height and normal stay.
    if (!SplineVehicleProbeGround(player.Position(), &height, &normal, &material)) return;
    if (!std::isfinite(height) || !std::isfinite(normal.x) || !std::isfinite(normal.y) || !std::isfinite(normal.z))
        return;
    data->groundHeight = height;
    data->groundNormal = normal;
    data->groundMaterial = material;
}

// ---- Frame --------------------------------------------------------------------

void SplineVehicleProcess(Instance* instance) {
    SplineVehicleData* data = SPLINEVEHICLE_GetData(instance);
    if (data == nullptr) return;
    INSTANCE_UpdateAnimation(instance);
    SplineVehicleStepProbes(instance, gGT.frameTime);
    SplineVehicleProbePath(instance);
    STATEOBJ_Process(instance, &gGT);
    // The raw pointer tells that a puller was linked; Puller may still resolve to null, which
    // LinkGone treats as gone. The rider is checked inside this test, so only while a puller is
    // set.
    if (data->motorJoint != nullptr && data->puller.instance != nullptr) {
        if (LinkGone(Puller(data))) {
            SplineVehicleDetach(instance, kSplineDetachPullerGone);
        } else if (data->rider.instance != nullptr && LinkGone(Rider(data))) {
            SplineVehicleDetach(instance, kSplineDetachPullerGone);
        }
    }
    if (data->rider.instance != nullptr && Gone(Rider(data))) data->rider = qel::InstanceHandle{};
    // A finished cart stays until it is behind the camera. Seen from the origin with forward (0,
    // 1, 0), a cart at (0, -50, 0) gives -1 and is removed; one at (0, 50, 0) gives 1 and stays.
    if (data->state == kSplineVehicleFinished && BodyOf(instance) != nullptr) {
        const qel::Matrix4 camera = CAMERA_GetInstanceCameraTransform(instance);
        const Vector3 eye(camera.m[3][0], camera.m[3][1], camera.m[3][2]);
        const Vector3 forward(camera.m[2][0], camera.m[2][1], camera.m[2][2]);
        const Vector3 d = Unit(Flat(instance->position) - eye);
        if (Dot(d, forward) < 0.0f) {
            // The handle is emptied before the cart itself is killed, so message 34 finds no
            // puller to throw. The cart's own kill comes last, and data is not used after it.
            if (Instance* puller = Puller(data); !Gone(puller)) INSTANCE_Kill(puller);
            data->puller = qel::InstanceHandle{};
            CountDone(data);
            INSTANCE_Kill(instance);
        }
    }
}

void SplineVehicleCollide(Instance* instance) {
    const InstanceContactRecord* contact = instance != nullptr ? instance->contact : nullptr;
    const Instance* partner = contact != nullptr ? contact->other : nullptr;
    const ObjectDefinitionBlock* block = partner != nullptr ? INSTANCE_GetDefinitionBlock(partner) : nullptr;
    // Only partners whose objects push others move the cart apart.
    if (block != nullptr && (block->flags & kObjectFlagPushes)) PHYSOBJ_GenericCollide(instance);
}

void SplineVehicleLateProcess(Instance* instance) {
    SplineVehicleData* data = SPLINEVEHICLE_GetData(instance);
    const SplineVehicleObjectRecord* record = SPLINEVEHICLE_GetRecord(instance);
    if (data == nullptr || record == nullptr) return;
    Body* body = BodyOf(instance);
    PathPlayer player{data->path};
    if (data->motorJoint == nullptr) {
        data->probeMode = 2;
        data->jointValue = data->pathSpeed = 0.0f;
        if (data->sound != nullptr) data->sound->Stop();
    } else {
        data->jointValue = Joint::GetReadout0(data->motorJoint);
        const Body* second = data->motorJoint->GetSecondBody();
        data->pathSpeed = player.HasPosition() && second != nullptr
                              ? Dot(second->GetLinearVelocity(), Unit(player.Tangent()))
                              : 0.0f;
        if (data->sound != nullptr && body != nullptr) {
            const float scale = VEHICLE_SpeedScale();
            const Vector3 axis = Flat(qel::QuatRotated(body->GetOrientation(), Vector3(0.0f, -1.0f, 0.0f)));
            const Vector3 velocity = Flat(body->GetLinearVelocity());
            data->forwardSpeed = Dot(velocity, axis) * scale;
            // The mean velocity of the bodies under the wheels is taken off, so relativeSpeed is
            // the speed over a moving platform. Bodies moving at 10 and 20 give 15; wheels on
            // plain ground are not counted.
            Vector3 ground;
            int32_t standing = 0;
            float spin = 0.0f;
            uint32_t materials = 0;
            for (int32_t i = 0; i < data->probeCount; ++i) {
                const SplineVehicleProbe& p = data->probes[i];
                spin += p.spinRate;
                materials |= p.material;
                // A body removed since the probe saw it no longer counts.
                const MultibodySystemImpl* world = body->world != nullptr ? body->world : PeekMultibodySystem();
                if (p.contact != 0 && p.groundBody != nullptr && world != nullptr && world->IsLiveBody(p.groundBody)) {
                    ground = ground + Flat(p.groundBody->GetLinearVelocity());
                    ++standing;
                }
            }
            if (standing > 0) ground = ground * (1.0f / static_cast<float>(standing));
            data->relativeSpeed = Dot(velocity - ground, axis) * scale;
            // The brake fades in over ten calls and out over five, and stays within 0 to 1.
            data->brakeBlend = std::clamp(data->brakeBlend + (data->zone == kSplineZoneSlowDown ? 0.1f : -0.2f), 0.0f, 1.0f);
            // The engine: the rate the current gear gives the target speed,
            // shifting up or down past the shift rates.
            const int32_t gears = std::clamp<int32_t>(record->gearCount, 1, 6);
            const auto rateOf = [&](int32_t gear) {
                // Ratios are relative to the top gear. With maxRate 6000, half the top speed and
                // ratios 3 and 1, the first gear gives 9000 and the second 3000.
                const float ratio = Ratio(record->gearRatios[std::clamp(gear, 0, gears - 1)], record->gearRatios[gears - 1]);
                return record->maxRate * Ratio(data->targetSpeed, data->settings.maxSpeed) * ratio;
            };
            data->gear = std::clamp(data->gear, 0, gears - 1);
            const float before = data->engineRate;
            float rate = rateOf(data->gear);
            // An upshift needs a rising rate and a downshift one that is not rising, with at most
            // one shift per call. In the example 9000 over an upShiftRate of 5000 shifts to 3000;
            // at the same speed the next call finds 3000 not rising and stays unless it is under
            // downShiftRate.
            const bool rose = rate > before;
            if (rose && rate > record->upShiftRate && data->gear < gears - 1) {
                rate = rateOf(++data->gear);
            } else if (!rose && rate < record->downShiftRate && data->gear > 0) {
                rate = rateOf(--data->gear);
            }
            // std::clamp needs its low bound not above the high one, so an idleRate over maxRate
            // is cut down.
            const float low = std::min(record->idleRate, record->maxRate);
            data->engineRate = std::isfinite(rate) ? std::clamp(rate, low, record->maxRate) : low;
            const float controls[LoopingSound::kControls] = {data->forwardSpeed, data->relativeSpeed, data->engineRate,
                                                             0.0f, data->brakeBlend, spin, 0.0f,
                                                             static_cast<float>(materials)};
            data->sound->Update(instance->position, controls);
        }
    }
    // Runs for carts on and off the path, so a tumbling cart is still posed from its body.
    VEHICLE_PoseInstanceFromBody(instance, body);
}

// ---- Queries and messages -----------------------------------------------------

uintptr_t SplineVehicleQuery(Instance* instance, int32_t id) {
    SplineVehicleData* data = SPLINEVEHICLE_GetData(instance);
    const SplineVehicleObjectRecord* record = SPLINEVEHICLE_GetRecord(instance);
    if (id >= 255 && id <= 287 && id != 255) {
        // The motor joint's measurements, the ones a cart answers.
        switch (id) {
        case 256: case 257: case 258: case 259: case 260: case 261: case 262: case 263: case 264: case 265:
        case 266: case 267: case 268: case 269: case 270: case 271: case 278: case 279: case 280: case 281: {
            bool handled = false;
            return data != nullptr ? ARTIC_JointMeasurementQuery(data->motorJoint, id, &handled) : 0;
        }
        default: return STATEOBJ_Query(instance, id);
        }
    }
    switch (id) {
    case 1: return 32;
    case 95:
    case 98: return 0;
    case 217: return record != nullptr ? reinterpret_cast<uintptr_t>(OBJDATA_Ref(instance, record->descriptor)) : 0;
    // Offset of the box with sub id 2, turned into world directions but without the instance's
    // position; the zero vector when the model has no such box.
    case 221: {
        Vector3 offset;
        const InstanceModelState* model = INSTANCE_GetModelRecord(instance);
        for (int32_t p = 0; model != nullptr && p < model->primitiveCount; ++p) {
            const InstancePrimitive& prim = model->primitives[p];
            if (prim.type != kPrimitiveBox || prim.data == nullptr ||
                !OBJDATA_Contains(instance, prim.data, sizeof(ObjectBoxRecord)))
                continue;
            const auto* box = reinterpret_cast<const ObjectBoxRecord*>(prim.data);
            if (box->subId != kFrontBoxSubId) continue;
            qel::Matrix4 turn;
            qel::Matrix4BuildRotationZYX(turn, instance->rotation);
            qel::Matrix4TransformVector(offset, turn, Vector3(box->position[0], box->position[1], box->position[2]));
            break;
        }
        return reinterpret_cast<uintptr_t>(qel::ScratchRing_AllocVector3(offset.x, offset.y, offset.z));
    }
    // hitTime 0 stands for no hit. A hit at 5000 answers 1 until 5999 and 0 from 6000 on.
    case 246: return data != nullptr && data->hitTime != 0 && gGT.gameTimeMs - data->hitTime < kRecentHitMs ? 1 : 0;
    case 247: return data != nullptr ? static_cast<uintptr_t>(static_cast<intptr_t>(data->hitType)) : 0;
    case 248: return data != nullptr ? static_cast<uintptr_t>(static_cast<intptr_t>(data->hitCodes[0])) : 0;
    case 249: return data != nullptr ? static_cast<uintptr_t>(static_cast<intptr_t>(data->hitCodes[1])) : 0;
    case 251: return BodyOf(instance) != nullptr && BodyOf(instance)->IsAsleep() ? 1 : 0;
    // Answers 1 while the cart has no motor joint, which is also so before its first track.
    case 255: return data != nullptr && data->motorJoint == nullptr ? 1 : 0;
    case 300: return data != nullptr ? data->pathEnd : 0;
    case 301: return data != nullptr ? data->probeMode : 0;
    case 302: return data != nullptr ? ARTIC_QueryInt(data->pathSpeed) : 0;
    case 303: return data != nullptr ? ARTIC_QueryInt(data->jointValue) : 0;
    default: return STATEOBJ_Query(instance, id);
    }
}

namespace {

int32_t Word(uintptr_t payload, int32_t index) {
    const auto* words = reinterpret_cast<const int32_t*>(payload);
    return words != nullptr ? words[index] : 0;
}

// Detaching the old puller makes message 36 clear the handle, so the new puller is stored only
// afterwards. A null puller just unlinks.
void LinkPuller(Instance* instance, SplineVehicleData* data, const SplineVehicleObjectRecord* record, Instance* puller) {
    if (Instance* old = Puller(data); old != nullptr && old->attachment.parentInstance == instance)
        INSTANCE_Detach(&old->attachment);
    data->puller.Set(puller);
    if (puller == nullptr) return;
    INSTANCE_AttachTo(&puller->attachment, instance, 1, record->pullerSegment, 0, -1);
    // The puller now hangs on the cart, and its own geometry could otherwise collide with it.
    if (puller->physicsProxy != nullptr) puller->physicsProxy->DisableGeometry();
}

void LinkRider(Instance* instance, SplineVehicleData* data, const SplineVehicleObjectRecord* record, Instance* rider) {
    data->rider.Set(rider);
    if (rider == nullptr) return;
    qel::Matrix4 marker;
    // The rider is moved to the marker first, because SplineVehicleLinkRider computes the offset
    // from its position; without the marker it is linked where it stands.
    if (INSTANCE_GetMarkerMatrixByFirstId(instance, record->riderMarker, marker, false)) {
        rider->position = Vector3(marker.m[3][0], marker.m[3][1], marker.m[3][2], rider->position.w);
    }
    SplineVehicleLinkRider(instance, rider);
    if (rider->physicsProxy != nullptr) rider->physicsProxy->DisableGeometry();
}

}  // namespace

uintptr_t SplineVehicleState(Instance* instance, ObjStateMessage* message) {
    SplineVehicleData* data = SPLINEVEHICLE_GetData(instance);
    const SplineVehicleObjectRecord* record = SPLINEVEHICLE_GetRecord(instance);
    if (data == nullptr || record == nullptr) return reinterpret_cast<uintptr_t>(message);
    const uintptr_t payload = message->data;
    Body* body = BodyOf(instance);
    switch (message->id) {
    case 7:
    case 85:
        if (Word(payload, 1) != 0) {
            instance->flags2 |= kBirthSecondFlags;
            instance->flags |= kBirthFirstFlags;
        } else {
            instance->flags2 &= ~kBirthSecondFlags;
            instance->flags &= ~kBirthFirstFlags;
        }
        return 0;
    case 11:
    case 16:
    case 17:
    case 22:
    case 25:
    case 47:
    case 49: return OBJSTATE_HandleSharedMessages(instance, message);
    case 34: {
        Instance* puller = Puller(data);
        // kSplineCart throws its puller, the rider cart kills puller and rider, and the pulled
        // cart touches neither. Handles are cleared so that a repeated message finds nobody.
        if (record->kind == kSplineCart) {
            SplineVehicleReleasePuller(instance);
            data->puller = qel::InstanceHandle{};
        } else if (record->kind == kSplineRiderCart) {
            if (!Gone(puller)) ENEMY_Kill(puller, nullptr, 0, 0, 0, 0, true, instance);
            data->puller = qel::InstanceHandle{};
            if (Instance* rider = Rider(data); !Gone(rider)) INSTANCE_Kill(rider);
            data->rider = qel::InstanceHandle{};
        }
        CountDone(data);
        return 0;
    }
    case 36:
        // Compares the raw pointer, so another child leaving does not unlink the puller.
        if (reinterpret_cast<Instance*>(payload) == data->puller.instance) data->puller = qel::InstanceHandle{};
        return 0;
    case 43: {
        const auto* r = reinterpret_cast<const ImpulseRecord*>(payload);
        if (r == nullptr) return 0;
        if (body != nullptr) {
            body->Wake();
            const Vector3 at = qel::Vector3IsZero(r->position) ? body->GetPosition() : r->position;
            if (!qel::Vector3IsZero(r->impulse)) body->ApplyImpulseAtPoint(r->impulse, at);
            if (!qel::Vector3IsZero(r->force)) body->AddForceAtPoint(r->force, at);
            if (!qel::Vector3IsZero(r->torque)) body->AddTorque(r->torque);
        }
        // Comes after the impulse, so the cart gets both that and the kick of SplineVehicleDetach;
        // other kinds of impulse push it but leave it on its path.
        if (r->kind == kImpulseKindThrow && data->motorJoint != nullptr) SplineVehicleDetach(instance, kSplineDetachHardHit);
        return 0;
    }
    case 59: {
        const auto* list = reinterpret_cast<const VehicleContactList*>(payload);
        if (list != nullptr)
            SplineVehicleHandleContacts(instance, list->contacts, static_cast<int32_t>(std::min<uint32_t>(list->count, INT32_MAX)));
        return 0;
    }
    case 285:
        // The pulled cart hands the damage message on to its puller; the other kinds ignore it.
        if (record->kind == kSplinePulledCart)
            if (Instance* puller = Puller(data); !Gone(puller)) INSTANCE_PostMessage(puller, 285, payload);
        return 0;
    case 399:
        if (data->motorJoint != nullptr) data->motorJoint->SetMotorMaxForce(0, static_cast<float>(Word(payload, 2)));
        return 0;
    case 402: {
        const auto n = static_cast<int32_t>(static_cast<intptr_t>(payload));
        // The drive reads this at its next call, and it holds until a new track loads the record's
        // force again.
        data->driveForce = n < 0 ? kSplineVehicleUnbounded : static_cast<float>(n);
        return 0;
    }
    case 403: ApplyLoopByte(data, static_cast<uint8_t>(payload)); return 0;
    case 404: data->probeMode = static_cast<uint8_t>(payload); return 0;
    // The address is kept, not the number, so the sender's counter must stay valid until the cart
    // has counted. The overrides of messages 416, 417 and 420 are kept by address too.
    case 413: data->doneCounter = reinterpret_cast<int32_t*>(payload); return 0;
    case 414: LinkPuller(instance, data, record, reinterpret_cast<Instance*>(payload)); return 0;
    case 415: LinkRider(instance, data, record, reinterpret_cast<Instance*>(payload)); return 0;
    case 416: data->zoneHighOverride = reinterpret_cast<const int32_t*>(payload); return 0;
    case 417: data->zoneLowOverride = reinterpret_cast<const int32_t*>(payload); return 0;
    case 420: data->speedOverride = reinterpret_cast<const int32_t*>(payload); return 0;
    case kMessageSplineVehicleTrack: {
        // The order matters: the detach destroys the joint that reads the path, and only then is
        // the path freed. A null track or spline therefore just takes the cart off its path.
        SplineVehicleDetach(instance, kSplineDetachPlain);
        FreePath(data);
        const auto* track = reinterpret_cast<const SplineVehicleTrackMessage*>(payload);
        if (track == nullptr || track->spline == nullptr) return 0;
        void* block = qel::GetDefaultAllocator()->Alloc(sizeof(LevelSplineData), qel::kMemTagMisc);
        if (block == nullptr) return 0;
        // The cart gets its own copy because the player's changes, such as SetTime below and the
        // end mode, go into it and must not alter the sender's spline.
        std::memcpy(block, track->spline, sizeof(LevelSplineData));
        data->path = static_cast<LevelSplineData*>(block);
        PathPlayer{data->path}.SetTime(0.0f);
        data->pathWord = track->nameNumber;
        SplineVehicleStart(instance);
        return 0;
    }
    default: return INSTANCE_HandleFlagMessages(instance, message);
    }
}
