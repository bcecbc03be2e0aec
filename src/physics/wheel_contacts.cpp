/*
 * Casts a ray down the suspension of each wheel and keeps a joint between body and ground in step
 * with what it meets. Spring constants and body axes are worked out once and shared by the wheel
 * loop. A grounded wheel updates or creates its joint and measures its rolling speed, while an
 * airborne one gives its joint up. Joints and spin carry over, so the same VehicleState must be
 * passed every frame.
 */
#include "physics/wheel_contacts.h"

#include <cmath>

#include "core/tracker/game_tracker.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/physics_math.h"

using physics_math::Flat;
using qel::Vector3;

void WheelContacts::Update(Instance* vehicle, VehicleState& state, const VehicleDesc& desc) {
    Update(vehicle, state, desc, gGT.frameTime);
}

void WheelContacts::Update(Instance*, VehicleState& state, const VehicleDesc& desc, float frameTime) {
    Body* body = state.body;
    const int32_t n = state.wheelCount < kVehicleMaxWheels ? state.wheelCount : kVehicleMaxWheels;
    if (body == nullptr || n <= 0) return;
    MultibodySystemImpl& world = body->world != nullptr ? *body->world : GetMultibodySystem();
    const VehicleWheelHooks noHooks;
    const VehicleWheelHooks& hooks = desc.hooks != nullptr ? *desc.hooks : noHooks;
    const float mass = body->GetMass();
    const float omega = desc.frequency * kWheelFrequencyToPerFrame;
    // Each wheel takes an equal share of spring and damper, so together they act on the whole
    // mass. A frequency of 1.5 gives omega 0.314; with mass 1200, four wheels and a damping ratio
    // of 0.5, k is about 29.6 and c about 94.2.
    const float k = omega * omega * mass / float(n);
    const float c = 2.0f * omega * mass / float(n) * desc.dampingRatio;
    const qel::Quat q = body->GetOrientation();
    const Vector3 d = physics_math::Rotate(q, qel::kWorldUp);
    const Vector3 forward = physics_math::Rotate(q, qel::kWorldForward);
    const Vector3 side = physics_math::Rotate(q, qel::kWorldAxisX);
    const float step = frameTime < kWheelMaxFrameTime ? frameTime : kWheelMaxFrameTime;
    for (int32_t i = 0; i < n; ++i) {
        VehicleWheelState& ws = state.wheels[i];
        VehicleWheel& w = ws.wheel;
        const VehicleWheelDesc& wd = desc.wheels[i];
        ws.orientation = q;
        const Vector3 a = Flat(body->LocalToWorldPoint(ws.attachPoint));
        Vector3 end = a - d * (w.radius + wd.restLength);
        Body* ground = nullptr;
        bool hit = false;
        MultibodySystemImpl::RayHit rayHit;
        if (world.RayCast(rayHit, a, end, 3, hooks.geometryFilter, hooks.filterData)) {
            hit = true;
            ground = rayHit.geometry != nullptr ? rayHit.geometry->body : nullptr;
            end = Flat(rayHit.position);
            ws.contactNormal = Flat(rayHit.normal);
        }
        MultibodySystemImpl::MeshRayHit meshHit;
        // This ray ends at the geometry hit, if there was one, so a mesh hit is the nearer of the
        // two and replaces it.
        if (world.RayCastMeshes(meshHit, a, end, hooks.meshFilter, hooks.meshRayFlags, hooks.meshRayMode)) {
            hit = true;
            ground = nullptr;
            end = Flat(meshHit.position);
            ws.contactNormal = Flat(meshHit.normal);
        }
        ws.contactPoint = end;
        w.onGround = hit ? 1 : 0;
        float rolling = 0.0f;
        if (hit) {
            const float s = qel::Vector3Dot(a - end, d);
            w.suspensionLength = s - w.radius;
            // With radius 0.4 and rest length 0.3, ground 0.6 below the attach point gives a
            // suspension length of 0.2 and a spring of -0.1, which is compression.
            const float spring = w.suspensionLength - wd.restLength;
            Vector3 contactVelocity = body->GetPointVelocity(a);
            // Without this a wheel standing on a moving body would spin with that body's speed.
            if (ground != nullptr) contactVelocity = contactVelocity - ground->GetPointVelocity(end);
            rolling = qel::Vector3Dot(contactVelocity, forward);
            if (w.joint != nullptr) {
                w.load = qel::Vector3Dot(w.joint->feedbackForce, d);
                w.joint->SetWheelParameters(end, forward, side, wd.friction0, wd.friction1, d, spring, k, c);
            } else {
                w.load = 0.0f;
                // No joint free: the wheel tries again next frame.
                if (Joint* j = world.CreateJoint()) {
                    j->InitWheel(ground, body, end, forward, side, wd.friction0, wd.friction1, d, spring, k, c);
                    j->SetDestroyCallback(hooks.wheelJointDestroyed);
                    j->SetUserData(&ws);
                    w.joint = j;
                }
            }
        } else {
            if (w.joint != nullptr) {
                Joint* j = w.joint;
                // The record lets go first, so a destroy callback that reads it finds no joint.
                w.joint = nullptr;
                world.DestroyJoint(j);
            }
            w.load = 0.0f;
            w.suspensionLength = wd.restLength;
        }
        w.groundBody = ground;
        // A wheel without a radius cannot roll; spin stays in 0..2 pi either way.
        if (w.radius > 0.0f) {
            // fmod keeps the sign of its input, so rolling backwards can give a negative angle: -1
            // becomes about 5.28. A result that is not finite leaves the old spin.
            float spin = std::fmod(w.spin + rolling / w.radius * step, kJointTwoPi);
            if (spin < 0.0f) spin += kJointTwoPi;
            if (std::isfinite(spin)) w.spin = spin;
        }
    }
    if (desc.kind <= 1 && hooks.groundProbe != nullptr) {
        const float scale = hooks.scale != 0.0f ? hooks.scale : 1.0f;
        state.probePoint = Flat(body->GetPosition()) + Flat(hooks.probeOffset) * (1.0f / scale);
        Vector3 normal;
        if (hooks.groundProbe(state.probePoint, normal)) {
            normal = Flat(normal);
            if (!qel::Vector3IsZero(normal)) normal = physics_math::Normalized(normal);
            // Ground steeper than about 38 degrees, or a zero normal, leaves the last accepted
            // normal in place.
            if (normal.z > kWheelGroundNormalMinZ) state.groundNormal = normal;
        }
    }
    if (qel::Vector3IsZero(state.groundNormal)) state.groundNormal = qel::kWorldUp;
}
