/*
 * Turns a launch description into motion. PHYSOBJ_ComputeLaunchVelocity derives a velocity from a
 * target, a point or the thrower's facing, and writes nothing but its result. PHYSOBJ_Launch takes
 * a finished velocity, copies the launch into the launched record (and the projectile record if
 * there is one), then replaces the instance's physics body with a new one that carries the
 * velocity. When no body can be built, the instance's motion block carries it instead. The state
 * request comes last, so the state starts with records and motion already filled in.
 */
#include "objects/family/object_launch.h"

#include <cmath>

#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance_geometries.h"
#include "instance/messages/instance_message.h"
#include "objects/family/launch_aim.h"
#include "objects/family/launched_object.h"
#include "objects/family/object_physics.h"
#include "objects/family/object_state.h"
#include "objects/family/projectile_family.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"

using qel::Vector3;

namespace {

constexpr int32_t kQueryLaunchTuning = 59;
constexpr int32_t kQueryPhysicsDescriptor = 217;
constexpr float kTwoPi = 6.28318531f;
constexpr float kPi = 3.14159265f;

Vector3 Position(const Instance* instance) { return instance->position; }

// The point a launch aims at on a target: its default aim point (its
// position) plus the launch's offset.
Vector3 AimPoint(const Instance* target, const LaunchData& launch) {
    Vector3 p = Position(target) + launch.aimOffset;
    p.w = 0.0f;
    return p;
}

float ThrowerYaw(const Instance* thrower) {
    // fmod keeps the sign of its input, so a negative remainder is shifted up one turn: -1.57
    // becomes about 4.71.
    float yaw = std::fmod(thrower->rotation.z, kTwoPi);
    if (yaw < 0.0f) yaw += kTwoPi;
    return yaw;
}

}  // namespace

// The negative arcTime selects the single-speed solver, and a zero leadFactor with a zero maxLead
// means a moving target is not led.
LaunchData::LaunchData()
    : factor(1.0f), spare0(0), speed(0.0f), secondSpeed(0.0f), thirdSpeed(0.0f), pitch(0.0f), targetBone(-1),
      spare1(-1.0f), arcTime(-1.0f), spare2(0), leadFactor(0.0f), maxLead(0.0f), spare3(-1.0f), spare4(-1),
      hasTargetPoint(0), keepUpright(0), spare5(0) {}

void PHYSOBJ_Launch(Instance* instance, const LaunchData* launchData, const Vector3& velocity) {
    LaunchedObject* record = PHYSOBJ_GetLaunchedObject(instance);
    if (record == nullptr || launchData == nullptr) return;
    const LaunchData& launch = *launchData;
    // Zeroed fields matter: unless an own tuning is copied in below, verticalOffset is 0 and
    // pathCheck is off, so projectiles skip the path check.
    LaunchTuning tuning{};
    // Without a tuning of its own the object falls as the world makes it fall.
    tuning.gravity = GetMultibodySystem().GetGravity().z;
    ProjectileRecord* projectile = PROJECTILE_GetRecord(instance);
    if (projectile != nullptr) {
        // A projectile's section is not a launch tuning: only its lift reads alike.
        if (const ProjectileData* data = PROJECTILE_GetData(instance)) tuning.gravity = data->verticalForce;
        projectile->owner = launch.thrower;
        // A launch without a live holder keeps the launcher already recorded.
        projectile->launcher = launch.holder.Get() != nullptr ? launch.holder : projectile->launcher;
        projectile->aimPoint = launch.hasTargetPoint ? launch.targetPoint : Vector3();
        projectile->aimOffset = Vector3();
        // Both flags are cleared first so that a second launch doesn't inherit them. The offset
        // flag comes back only when a live target and a target point are both given.
        projectile->flags &= ~(kProjAimAtPoint | kProjAimOffsetValid);
        if (launch.hasTargetPoint) projectile->flags |= kProjAimAtPoint;
        if (const Instance* target = launch.target.Get(); target != nullptr && launch.hasTargetPoint) {
            // Kept relative to the target: a target at (100, 0, 0) and a point at (100, 0, 50)
            // store (0, 0, 50).
            projectile->aimOffset = launch.targetPoint - target->position;
            projectile->aimOffset.w = 0.0f;
            projectile->flags |= kProjAimOffsetValid;
        }
    } else if (const auto* own = reinterpret_cast<const LaunchTuning*>(INSTANCE_Query(instance, kQueryLaunchTuning))) {
        // Replaces the whole tuning, including the world gravity set above.
        tuning = *own;
    }
    Instance* thrower = launch.thrower.Get();
    record->thrower = launch.thrower;
    record->holder = launch.holder;
    record->target = launch.target;
    record->factor = launch.factor;
    if (launch.hasTargetPoint) {
        record->launchFlags |= kLaunchHasTargetPoint;
        record->targetPoint = launch.targetPoint;
        // The body's start is raised by the same offset below, so start and target point shift
        // together.
        record->targetPoint.z += tuning.verticalOffset;
        record->relativePoint = Vector3();
        if (const Instance* target = launch.target.Get()) {
            record->relativePoint = record->targetPoint - target->position;
            record->relativePoint.w = 0.0f;
            record->launchFlags |= kLaunchTargetRelative;
        }
    } else {
        record->launchFlags &= ~kLaunchHasTargetPoint;
        record->relativePoint = Vector3();
    }
    if (launch.keepUpright)
        record->launchFlags |= kLaunchKeepUpright;
    else
        record->launchFlags &= ~kLaunchKeepUpright;
    for (int i = 0; i < 3; ++i) instance->extent[i] = kLaunchExtent;
    instance->extent[3] = 0.0f;
    instance->ownerIntroID = thrower != nullptr ? thrower->introUniqueID : 0;
    INSTANCE_Detach(&instance->attachment);
    // Cleared because a body will carry the velocity; the branch without a body fills these in
    // again.
    instance->motion[kInstanceMotionVelocity] = 0.0f;
    instance->motion[kInstanceMotionVelocity + 1] = 0.0f;
    // A projectile's lift is a force on its body; flying without one it keeps
    // no acceleration of the launch's.
    instance->motion[kInstanceMotionGravity] = projectile != nullptr ? 0.0f : tuning.gravity;
    // Must come before the new body is made: creation overwrites the rigidBody pointer without
    // freeing what it held.
    INSTANCE_DestroyPhysics(instance);
    const void* descriptor = reinterpret_cast<const void*>(INSTANCE_Query(instance, kQueryPhysicsDescriptor));
    // The zero mass leaves the weight to the sum of the model's primitives.
    if (INSTANCE_CreatePhysicsFromModel(instance, 0, descriptor, nullptr, 0.0f)) {
        auto* body = static_cast<Body*>(instance->rigidBody);
        body->SetFlagBit8();
        // The body's position is its centre of mass, not the instance's position.
        Vector3 at = body->GetPosition();
        at.z += tuning.verticalOffset;
        body->SetPosition(at);
        record->bodyPosition = body->GetPosition();
        body->SetLinearVelocity(velocity);
        // Scaling by mass gives light and heavy objects the same acceleration. With gravity -900
        // and mass 10 the force is (-900 + 3) x 10 = -8970, so it points down whenever gravity is
        // below -3.
        body->AddForce(Vector3(0.0f, 0.0f, (tuning.gravity + kLaunchLift) * body->GetMass(), 0.0f));
        body->SetFlagBit7(true);
        for (Geometry* g = body->GetFirstGeometry(); g != nullptr; g = g->nextInBody) {
            g->SetFlags(kLaunchGeometryFlags);
            g->SetCollisionClass(kLaunchCollisionClass);
        }
        AlignProjectileToVelocity(instance);
    } else {
        instance->motion[kInstanceMotionVelocity] = velocity.x;
        instance->motion[kInstanceMotionVelocity + 1] = velocity.y;
        instance->motion[kInstanceMotionVelocity + 2] = velocity.z;
        if (InstanceGeometryTable* table = instance->geometryTable)
            for (int32_t i = 0; i < table->count; ++i) {
                table->geometries[i]->SetFlags(kLaunchExtraGeometryFlags);
                table->geometries[i]->SetCollisionClass(kLaunchCollisionClass);
            }
    }
    // When the check returns true the launch ends here and no state is requested.
    if (tuning.pathCheck && PHYSOBJ_CheckLaunchPath(instance, record, &tuning, launch)) return;
    ObjState::RequestState(instance, projectile != nullptr ? &PROJECTILE_StateFlying : &PHYSOBJ_LaunchedState);
}

// A live target wins over a target point, and the thrower's facing is used only when neither is
// given. A null launch yields zero. `out` is cleared before `origin` is read, so the two must not
// be the same object.
Vector3& PHYSOBJ_ComputeLaunchVelocity(Vector3& out, const LaunchData* launchData, const Vector3& origin, float gravity) {
    out = Vector3();
    if (launchData == nullptr) return out;
    const LaunchData& launch = *launchData;
    Vector3 aim;
    Vector3 lead;
    if (const Instance* target = launch.target.Get()) {
        aim = AimPoint(target, launch);
        lead = GetTargetVelocity(target) * launch.leadFactor;
        lead.w = 0.0f;
        const float length = qel::Vector3Length(lead);
        // Shortens the lead but keeps its direction: a lead of 200 with maxLead 50 is scaled by
        // 0.25. The inner test avoids dividing by zero when maxLead is negative and the lead is
        // zero.
        if (length > launch.maxLead) lead = length > 0.0f ? lead * (launch.maxLead / length) : Vector3();
        lead.w = 0.0f;
    } else if (launch.hasTargetPoint) {
        aim = launch.targetPoint + launch.aimOffset;
        aim.w = 0.0f;
    } else {
        const Instance* thrower = launch.thrower.Get();
        // Facing at yaw 0 is along -y.
        Vector3 v(0.0f, -launch.speed, 0.0f, 0.0f);
        if (launch.pitch != 0.0f) {
            // Normalising afterwards keeps the total speed: pitch 30 at speed 100 gives (0, -100,
            // 50), rescaled to about (0, -89.4, 44.7).
            v.z = std::sin(launch.pitch * kDegreesToRadians) * launch.speed;
            qel::Vector3Normalize(v);
            v = v * launch.speed;
        }
        // A player throws along the view, which looks the other way round.
        const float yaw = thrower == nullptr ? 0.0f
                          : INSTANCE_GetPlayer(thrower) != nullptr ? thrower->rotation.z + kPi
                                                       : ThrowerYaw(thrower);
        const float c = std::cos(yaw), s = std::sin(yaw);
        // Turns the vector about z: at yaw of a quarter turn, (0, -100) becomes (100, 0).
        out = Vector3(v.x * c - v.y * s, v.x * s + v.y * c, v.z, 0.0f);
        if (thrower != nullptr && INSTANCE_GetPlayer(thrower) != nullptr) {
            // A player's own motion is added, so the result can be faster or slower than
            // launch.speed.
            out = out + GetTargetVelocity(thrower);
            out.w = 0.0f;
        }
        return out;
    }
    // Zero counts as a tolerance here; only a negative arcTime takes the single-speed solver.
    if (launch.arcTime >= 0.0f)
        out = AimWithFallbacks(origin, aim, lead, launch.speed, launch.secondSpeed, launch.thirdSpeed, gravity,
                               launch.arcTime);
    else
        out = SolveLaunchVelocity(origin, aim, launch.speed, gravity, lead);
    return out;
}
