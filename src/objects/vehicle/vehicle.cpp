/*
 * Simulates a ridden vehicle as one rigid body on ray-cast wheels, and turns its collisions into
 * impacts, knocks and damage. UpdateWheels casts a world ray and a ground ray per wheel, applies
 * the drive force and keeps a wheel joint for each wheel standing on ground that is not too steep.
 * The wheel records it fills are shared state: MeasureSpeed reads their ground bodies, PoseModel
 * their spin and suspension, and the speeds measured feed back into tracks, sounds and hit damage.
 * The two contact handlers work from the same vehicle plus an object record holding thresholds.
 * Joints point back at the vehicle and its wheel records, so they have to be destroyed before the
 * vehicle is.
 */
#include "objects/vehicle/vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/random.h"
#include "core/math/scalar.h"
#include "game/combat/damage.h"
#include "game/combat/health_component.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "objects/family/object_state.h"
#include "objects/family/shared_routines.h"
#include "objects/vehicle/vehicle_constants.h"
#include "physics/body.h"
#include "physics/contact.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/physics_math.h"
#include "render/backend/model.h"
#include "render/layer/particle_system.h"

using qel::Quat;
using qel::Vector3;

namespace {

constexpr float kDegreesToRadians = 0.0174532923847f;
constexpr float kPerFrame = 0.209439516f;   // 2 pi / 30: Hz to radians per time unit
constexpr float kTwoPi = 6.28318548f;
constexpr float kPi = 3.14159274f;
constexpr float kTrackHalfLength = 15.8024997711f;
constexpr float kTrackHalfWidthFront = 31.6049995f;
constexpr float kTrackHalfWidthOther = 69.5309982f;
// Added to the height of the line from the second wheel to the first, which tips the wheelie push
// upwards. With level wheels 1500 apart the push rises at 45 degrees, and closer wheels make it
// steeper.
constexpr float kWheelieLift = 1500.0f;
constexpr float kCrashSpread = 200.0f;
constexpr float kCrashGeometryFriction = 0.3f;
constexpr float kImpactMassFactor = 5.0f;
constexpr int32_t kDamageTypeVehicle = 16;
// Bounds the fixed arrays in PoseModel. Bones from index 20 on are not touched by the posing code
// here.
constexpr int32_t kPosedBones = 20;

// While this is null the ground ray falls back to MeshGroundRay; once set, it replaces that cast
// for the wheels and for VEHICLE_CastGroundRay alike.
VehicleGroundRay s_groundRay = nullptr;
// Null sends track marks to ParticleTrackSink.
VehicleTrackSink s_trackSink = nullptr;

// Guards against a parent matrix whose inverse blew up: one infinite or NaN element rejects the
// whole matrix.
bool AllFinite(const qel::Matrix4& m) {
    for (const auto& row : m.m)
        for (float v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

// The default wheel filter. The wheel rays start at the hub, which can lie inside the vehicle's
// own shapes, so the vehicle's body has to be skipped or a wheel could stand on itself.
bool AnyOtherBody(const Geometry* geometry, const Body* body) { return geometry->GetBody() != body; }

// The data pointer must be the Vehicle casting the ray, as UpdateWheels passes it. A null wheel
// filter accepts every geometry, the vehicle's own included.
bool WorldRayFilter(const Geometry* geometry, void* data) {
    const auto* vehicle = static_cast<const Vehicle*>(data);
    return vehicle->wheelRayFilter == nullptr || vehicle->wheelRayFilter(geometry, vehicle->wheelRayBody);
}

// The default ground: the world's collision meshes, without materials.
// The ground filter of the ray under way (the mesh filter takes no user
// data; the game thread casts one ray at a time).
struct GroundRayFilter {
    VehicleGroundFilter filter = nullptr;
    void* user = nullptr;
};
GroundRayFilter s_groundRayFilter;

// Judges a mesh by its material alone; without a filter every mesh counts as ground.
bool GroundMeshFilter(const CollisionMesh* mesh, uint32_t) {
    return s_groundRayFilter.filter == nullptr ||
           s_groundRayFilter.filter(CollisionMesh_Material(mesh), s_groundRayFilter.user);
}

// Writes the hit only when it returns true, so a caller's defaults survive a miss.
bool MeshGroundRay(const MultibodySystemImpl& world, const Vector3& start, const Vector3& end, VehicleGroundFilter filter,
                   void* user, uint8_t mask, VehicleGroundHit& hit) {
    MultibodySystemImpl::MeshRayHit mesh;
    // The earlier filter is put back after the cast instead of being cleared, so a cast made from
    // inside a filter does not strip the outer cast of its own.
    const GroundRayFilter saved = s_groundRayFilter;
    s_groundRayFilter = GroundRayFilter{filter, user};
    const bool found = world.RayCastMeshes(mesh, start, end, &GroundMeshFilter, 0, mask);
    s_groundRayFilter = saved;
    if (!found) return false;
    hit.point = mesh.position;
    hit.normal = mesh.normal;
    hit.material = CollisionMesh_Material(mesh.mesh);
    hit.word = mesh.face != nullptr ? mesh.face->surfaceFlags : 0u;
    return true;
}

// How long a track stays on the ground, in frames.
constexpr int32_t kTrackLifeFrames = 300;

// A track is a ground decal of the particle system: its quad's corners, the
// track's colour and its kind as the update kind.
bool ParticleTrackSink(const VehicleTrackMark& mark) {
    Particle* p = GetParticleSystem().NewParticle();
    // With no particle free the mark is dropped and the caller carries on.
    if (p == nullptr) return false;
    p->position = mark.position;
    for (int32_t c = 0; c < 4; ++c) p->corners[c] = mark.corners[c];
    p->colour = p->startColour = p->endColour = mark.colour;
    // Splices two values into one byte: the bits under the mask come from the mark's kind, the
    // rest from the decal constant.
    p->kind = static_cast<uint8_t>((kParticleKindDecal & ~kParticleKindMask) | (mark.kind & kParticleKindMask));
    p->life = p->lifetime = kTrackLifeFrames;
    GetParticleSystem().LinkNew(p);
    return true;
}

// Runs when something other than VehicleDestroyJoint destroys the joint, for instance when the
// ground body goes. Clearing the pointer makes UpdateWheels create a fresh joint instead of
// updating a dead one, and the ground body is forgotten because it may be gone too.
void WheelJointDestroyed(void* data, Joint*) {
    auto* wheel = static_cast<VehicleWheelRecord*>(data);
    wheel->joint = nullptr;
    wheel->groundBody = nullptr;
    wheel->inContact = 0;
}

// The body went first (its joints go with it): the vehicle forgets the joint.
void UprightJointDestroyed(void* data, Joint*) { static_cast<Vehicle*>(data)->uprightJoint = nullptr; }

Vector3 Scaled(const Vector3& v, float s) { return Vector3(v.x * s, v.y * s, v.z * s, 0.0f); }

// Gives the zero vector when the input is too short to normalize, so callers can test for zero or
// scale the result without meeting NaN.
Vector3 Unit(const Vector3& v) {
    Vector3 out = v;
    out.w = 0.0f;
    if (qel::Vector3CanNormalize(out)) qel::Vector3Normalize(out);
    else out = Vector3();
    return out;
}

// Rounds to three decimals, halves upwards: 1.2346 becomes 1235.1 before the floor and ends as
// 1.235. Negative values go through the same floor, so -0.0006 ends as -0.001.
float RoundThousandths(float v) { return std::floor(v * 1000.0f + 0.5f) / 1000.0f; }

// Brings an angle into -pi to pi by whole turns; 4.0 becomes about -2.283.
float WrapPi(float a) {
    while (a > kPi) a -= kTwoPi;
    while (a < -kPi) a += kTwoPi;
    return a;
}

}  // namespace

// The caller's pointer is cleared and the destroy callback removed before the joint goes.
// Otherwise swapping a wheel's joint inside UpdateWheels would run WheelJointDestroyed and reset
// the inContact that step has just set. With a null world nothing happens and the pointer stays as
// it was.
void VehicleDestroyJoint(MultibodySystemImpl* world, Joint*& joint) {
    if (joint == nullptr || world == nullptr) return;
    Joint* j = joint;
    joint = nullptr;
    j->SetDestroyCallback(nullptr);
    world->DestroyJoint(j);
}

float VEHICLE_SpeedScale() { return GetVehicleDerivedConstants().speedScale; }

void VEHICLE_SetGroundRay(VehicleGroundRay ray) { s_groundRay = ray; }
void VEHICLE_SetTrackSink(VehicleTrackSink sink) { s_trackSink = sink; }

// ---- construction ----------------------------------------------------------------

Vehicle::Vehicle(Instance* owner_, MultibodySystemImpl* world_, const VehicleTuning* tuning_, Body* body_,
                 const Vector3& up_, const Vector3& forward_)
    : owner(owner_), up(up_), forward(forward_), world(world_), body(body_), tuning(tuning_) {
    up.w = forward.w = 0.0f;
    // Every later use of forward, side and up is in the body's own frame; UpdateWheels and
    // PoseModel rotate them as needed.
    qel::Vector3Cross(side, forward, up);
    side.w = 0.0f;
    // The world comes from the argument first, then from the body, then from the global system, so
    // later code can use it without a null check.
    if (world == nullptr && body != nullptr) world = body->world;
    if (world == nullptr) world = &GetMultibodySystem();
    wheelRayFilter = &AnyOtherBody;
    wheelRayBody = body;
    // A vehicle without a body stops here with no upright joint and zero extents; AddWheel then
    // refuses wheels for it.
    if (body == nullptr) return;
    float area = 0.0f;
    for (const Geometry* g = body->GetFirstGeometry(); g != nullptr; g = g->nextInBody) {
        area += g->GetSurfaceArea();
        // Half sizes along the geometry's own axes, with a capsule lying along z: radius 10 and
        // length 40 give 10, 10 and 30. Unknown shapes add nothing here, though their surface area
        // still counts. The loop below keeps the largest value per axis and ignores how a geometry
        // is placed on the body.
        float e[3] = {0.0f, 0.0f, 0.0f};
        switch (g->GetType()) {
        case Geometry::kTypeBox: e[0] = g->size.x * 0.5f, e[1] = g->size.y * 0.5f, e[2] = g->size.z * 0.5f; break;
        case Geometry::kTypeCapsule: e[0] = e[1] = g->GetRadius(), e[2] = g->GetRadius() + g->GetLength() * 0.5f; break;
        case Geometry::kTypeSphere: e[0] = e[1] = e[2] = g->GetRadius(); break;
        default: break;
        }
        for (int32_t a = 0; a < 3; ++a) halfExtents[a] = std::max(halfExtents[a], e[a]);
    }
    // A quarter of the total surface area, which for a single sphere is exactly its cross-section.
    sizeTerm = 0.25f * area;
    // Seeds MeasureSpeed, whose first call would otherwise take the distance from the origin as
    // movement.
    lastPosition = body->GetPosition();
    // The joint's frame is taken with the body upright.
    const Quat orientation = body->GetOrientation();
    body->SetOrientation(qel::kQuatIdentity);
    if ((uprightJoint = world->CreateJoint()) != nullptr) {
        const float tilt = tuning != nullptr ? tuning->tiltAngle * kDegreesToRadians : 0.0f;
        uprightJoint->InitCone(nullptr, body, up, up, tilt);
        // It limits tilt only: the body still meets the ground.
        uprightJoint->SetContactsAllowed(true);
        uprightJoint->SetEnabled(true);
        uprightJoint->SetUserData(this);
        uprightJoint->SetDestroyCallback(&UprightJointDestroyed);
    }
    body->SetOrientation(orientation);
}

// The joints go first because their callbacks and user data point into this object. The looping
// sounds were created by AddWheel and are owned here, so each is stopped before it is deleted.
Vehicle::~Vehicle() {
    VehicleDestroyJoint(world, uprightJoint);
    for (VehicleWheelRecord& wheel : wheels) {
        VehicleDestroyJoint(world, wheel.joint);
        if (wheel.sound != nullptr) {
            wheel.sound->Stop();
            delete wheel.sound;
            wheel.sound = nullptr;
        }
    }
}

// A bike can switch to another tuning while it runs; wheel and track code must ask here and not
// read the tuning member directly, or it would miss the switch.
const VehicleTuning* Vehicle::ActiveTuning() const {
    if (const auto* bike = dynamic_cast<const Bike*>(this); bike != nullptr && bike->activeTuning != nullptr)
        return bike->activeTuning;
    return tuning;
}

// ---- the virtual operations -----------------------------------------------------

void Vehicle::Step(float, float, uint32_t, float, uint8_t, uint8_t, uint32_t) {}
void Vehicle::OnModeChange(int32_t) {}
void Vehicle::Idle() {}
// Flips the bit and returns the whole new flag word, not just the bit.
uint32_t Vehicle::ToggleFlag() { return flags ^= kVehicleMounted; }
// Packs flag bit 9 into bit 0 and the flags from bit 17 up into bit 8 and above. Flags of 0x20200
// give 0x101.
uint32_t Vehicle::GetState() const { return ((flags >> 17) << 8) | ((flags >> 9) & 1u); }
bool Vehicle::CanStunt() const { return true; }
float Vehicle::GetFloatFactor() const { return 1.0f; }
void Vehicle::AddFallHeight(const float*) {}
float Vehicle::GetLongitudinalFriction(const WheelDescriptor* d) const { return d != nullptr ? d->longitudinal : 0.0f; }
float Vehicle::GetLateralFriction(const WheelDescriptor* d) const { return d != nullptr ? d->lateral : 0.0f; }

// Null when there is no rider or when the rider belongs to no player, so callers can pass either
// without checking first.
Player* VEHICLE_RiderPlayer(const Instance* rider) {
    for (int32_t i = 0; rider != nullptr && i < PlayerManager::GetPlayerCount(); ++i)
        if (Player* p = PlayerManager::GetPlayer(i); p != nullptr && p->m_instance == rider) return p;
    return nullptr;
}

namespace {
constexpr int32_t kRiderGearList = 6;
constexpr uint32_t kGearItemArmed = 0x4000;

// The player rider's gear item of inventory list 6.
Instance* RiderGearItem(const Instance* rider) {
    const Player* player = VEHICLE_RiderPlayer(rider);
    return player != nullptr && player->m_inventory != nullptr ? player->m_inventory->GetItemInstance(kRiderGearList)
                                                                : nullptr;
}
}  // namespace

void Vehicle::Mount(Instance* rider_) {
    mode = kVehicleModeStopped;
    // The mode hook runs before the new rider is stored, so an override still sees the previous
    // value of rider here.
    OnModeChange(mode);
    rider = rider_;
    Instance* item = RiderGearItem(rider);
    if (item != nullptr) {
        const ObjState* state = OBJSTATE_Get(item);
        // Remembers whether the item was armed at the moment of mounting. The flag is read before
        // message 327 is posted, and Dismount uses it to decide whether to post 412.
        flags = state != nullptr && (state->flags & kGearItemArmed) ? (flags | kVehicleRiderGear) : (flags & ~kVehicleRiderGear);
        INSTANCE_PostMessage(item, 327, 0);
    } else {
        flags &= ~kVehicleRiderGear;
    }
}

void Vehicle::Dismount() {
    mode = kVehicleModeFree;
    // The hook runs while the rider is still set; the pointer is also needed below to find the
    // gear item, so it is cleared last.
    OnModeChange(mode);
    if (rider != nullptr && (flags & kVehicleRiderGear))
        if (Instance* item = RiderGearItem(rider)) INSTANCE_PostMessage(item, 412, 0);
    rider = nullptr;
}

// Lets the body tumble freely while the vehicle object, its wheel records and its sounds live on.
// The released mode also changes where UpdateWheels applies its forces, should it run afterwards.
void Vehicle::ReleaseJoints() {
    VehicleDestroyJoint(world, uprightJoint);
    for (VehicleWheelRecord& wheel : wheels) VehicleDestroyJoint(world, wheel.joint);
    rider = nullptr;
    mode = kVehicleModeReleased;
}

// ---- wheels -------------------------------------------------------------------------

bool Vehicle::AddWheel(const WheelDescriptor* descriptor, const Vector3& hubOffset, float restOffset, float radius) {
    // A refused wheel changes nothing. The order of calls matters: the first wheel added becomes
    // index 0, which alone gets the wheelie, the throttle-released front brake and the narrow
    // track. The descriptor is kept by pointer and has to outlive the vehicle.
    if (descriptor == nullptr || wheelCount >= kVehicleWheelSlots || body == nullptr) return false;
    VehicleWheelRecord& wheel = wheels[wheelCount];
    descriptors[wheelCount] = descriptor;
    wheel.hubOffset = hubOffset;
    wheel.hubOffset.w = 0.0f;
    wheel.restOffset = restOffset;
    wheel.radius = radius;
    wheel.hubOrientation = body->GetOrientation();
    const Vector3 down = Scaled(physics_math::Rotate(wheel.hubOrientation, up), descriptor->suspensionLength + radius);
    // The wheel starts as if hanging at full stretch: with a suspension length of 20 and a radius
    // of 30 the attach point lies 50 below the hub. This gives the first step a sensible previous
    // point.
    wheel.attachPoint = body->LocalToWorldPoint(wheel.hubOffset) - down;
    wheel.attachPoint.w = 0.0f;
    wheel.inContact = 0;
    wheel.spinAngle = 0.0f;
    if (descriptor->soundId != 0) {
        wheel.sound = new LoopingSound;
        wheel.sound->soundId = descriptor->soundId;
    }
    ++wheelCount;
    return true;
}

void Vehicle::SetWheelRayFilter(VehicleWheelRayFilter filter, const Body* filterBody) {
    wheelRayFilter = filter;
    wheelRayBody = filterBody;
}

// Applies to the ground ray only; the world ray has its own filter, set by SetWheelRayFilter.
void Vehicle::SetGroundFilter(VehicleGroundFilter filter, void* user, uint8_t mask) {
    groundFilter = filter;
    groundUser = user;
    groundMask = mask;
}

int32_t Vehicle::UpdateWheels(float time, const Quat& orientation, const Vector3& upW, const Vector3&, const Vector3&,
                              float throttle, float drive) {
    // Saved before anything else, so that landing or take-off can be told by comparing the two
    // counts after the call.
    prevContactCount = contactCount;
    const int32_t n = std::min(wheelCount, kVehicleWheelSlots);
    const VehicleTuning* t = ActiveTuning();
    // Without wheels there is nothing to share the body's weight between.
    if (n <= 0 || body == nullptr || t == nullptr) {
        contactCount = 0;
        return 0;
    }
    const float scale = VEHICLE_SpeedScale();
    const float m = body->GetMass();
    const float w = t->frequency * kPerFrame;
    // Spring and damper for one wheel, from a frequency in hertz and a damping ratio, with mass
    // shared evenly. For mass 100, two wheels, 1 hertz and ratio 1, w is 0.2094, k0 is 50 *
    // 0.04386 = 2.19 and c0 is 20.94.
    const float k0 = (m / static_cast<float>(n)) * (w * w);
    const float c0 = w * m * (2.0f / static_cast<float>(n)) * t->dampingRatio;
    // The smallest upward part of a normal that still carries a wheel: a slope angle of 60 degrees
    // gives 0.5.
    const float slopeLimit = std::cos(t->slopeAngle * kPi / 180.0f);
    const Vector3 upUnit = Unit(upW);
    flags &= ~kVehicleSteep;
    int32_t touching = 0;
    int32_t steep = 0;
    for (int32_t i = 0; i < n; ++i) {
        VehicleWheelRecord& wheel = wheels[i];
        const WheelDescriptor* d = descriptors[i];
        if (d == nullptr) continue;
        wheel.hubOrientation = orientation;
        // Steering turns the wheel about the vehicle's up axis on top of the body's orientation.
        // The descriptor's flag picks the sign, so wheels can turn opposite ways from one steer
        // angle.
        if (d->flags & kWheelSteered) {
            Quat turn;
            qel::QuatFromAxisAngle(turn, upUnit, (d->flags & kWheelTurnsPositive) ? steerAngle : -steerAngle);
            wheel.hubOrientation = qel::QuatProduct(turn, orientation);
        }
        const Vector3 wheelForward = physics_math::Rotate(wheel.hubOrientation, forward);
        const Vector3 wheelSide = physics_math::Rotate(wheel.hubOrientation, side);
        Vector3 hub = body->LocalToWorldPoint(wheel.hubOffset);
        hub.w = 0.0f;
        const Vector3 end = hub - Scaled(upUnit, d->suspensionLength + wheel.radius);

        bool hit = false;
        // The defaults describe a wheel hanging free at full length. They stay in force if both
        // rays miss.
        Vector3 point = end;
        Vector3 normal = upUnit;
        Body* ground = nullptr;
        const VehicleGroundMaterial* material = nullptr;
        uint32_t word = 0;
        MultibodySystemImpl::RayHit rayHit;
        if (world->RayCast(rayHit, hub, end, 3, &WorldRayFilter, this)) {
            hit = true;
            point = rayHit.position;
            normal = rayHit.normal;
            ground = rayHit.geometry != nullptr ? rayHit.geometry->GetBody() : nullptr;
        }
        VehicleGroundHit groundHit;
        bool groundHitFound = false;
        if (s_groundRay != nullptr ? s_groundRay(hub, end, groundFilter, groundUser, groundMask, groundHit)
                                   : MeshGroundRay(*world, hub, end, groundFilter, groundUser, groundMask, groundHit)) {
            // The later ray's hit wins.
            hit = groundHitFound = true;
            point = groundHit.point;
            normal = groundHit.normal;
            // Mesh ground has no body, so the wheel's joint is made against null and ground
            // velocity counts as zero.
            ground = nullptr;
            material = groundHit.material;
            word = groundHit.word;
            // A steered wheel reports the surface for the whole vehicle. The value persists in the
            // air, and the sound controls of every touching wheel read it.
            if ((d->flags & kWheelSteered) && material != nullptr && owner != nullptr)
                owner->groundMaterial = static_cast<int8_t>(material->type);
        }
        point.w = normal.w = 0.0f;
        wheel.groundMaterial = material;
        wheel.groundWord = word;
        // Must come before the attach point is overwritten, since the track's direction runs from
        // the old point to the new one. The speed tested is the one left by the last MeasureSpeed.
        if (groundHitFound && material != nullptr && ((flags & kVehicleTrackAlways) || groundSpeed > 3.0f))
            LeaveTrack(i, point, wheel.attachPoint, normal, material);
        wheel.previousAttach = wheel.attachPoint;
        wheel.attachPoint = point;
        wheel.inContact = hit ? 1 : 0;
        if (hit) {
            ++touching;
            wheel.contactNormal = normal;
            // With several wheels down, the last touching one decides the value.
            flatness = normal.z;
        }
        const float measured = qel::Vector3Dot(hub - point, upUnit);
        // A wheel on ground that is too steep still counts as touching but gets neither joint nor
        // drive, so the vehicle slides off.
        if (hit && normal.z > slopeLimit) {
            const float time30 = time;
            // The timer counts frames spent on the ground while braking, and the ramps are in
            // seconds at 30 frames each: a ramp of 0.5 fills at 15. Any other mode resets it, so
            // the next braking starts soft again. The order of the tests has to match the friction
            // choice further down.
            if (mode == kVehicleModeStopped) {
                wheel.groundTimer = std::min(wheel.groundTimer + time30, t->brakeRamp * 30.0f);
            } else if (mode == kVehicleModeStunt) {
                wheel.groundTimer = std::min(wheel.groundTimer + time30, t->stuntRamp * 30.0f);
            } else if (flags & kVehicleBrakeHold) {
                wheel.groundTimer = std::min(wheel.groundTimer + time30, t->holdRamp * 30.0f);
            } else if (mode == kVehicleModeBraking) {
                wheel.groundTimer = std::min(wheel.groundTimer + time30, t->brakeRamp * 30.0f);
            } else {
                wheel.groundTimer = 0.0f;
            }
            wheel.suspensionLength = measured - wheel.radius;
            // Negative when compressed. With a rest length of 20, a radius of 30 and ground 45
            // below the hub, the suspension is 15 long and the stretch is -5.
            const float stretch = wheel.suspensionLength - d->suspensionLength;
            // Forces normally act above the contact, at a fraction of the hub's height: 60 to the
            // ground with a fraction of 0.5 puts them 30 up. A released vehicle takes them at the
            // contact itself.
            const Vector3 forcePoint =
                mode == kVehicleModeReleased ? point : point + Scaled(upUnit, measured * t->heightFraction);
            Vector3 v = body->GetPointVelocity(hub);
            // On moving ground the slip is measured against the ground, so a vehicle parked on a
            // platform does not skid as it is carried along.
            if (ground != nullptr) v = v - ground->GetPointVelocity(point);
            v.w = 0.0f;
            wheel.lateralSlip = qel::Vector3Dot(wheelSide, v) * scale;
            wheel.verticalContactSpeed = qel::Vector3Dot(upUnit, v) * scale;
            // Left unscaled, unlike the two speeds above, because dividing it by the radius must
            // give radians per time unit for the spin.
            wheel.forwardSpeed = qel::Vector3Dot(wheelForward, v);
            if ((mode == 2 || mode == 4 || mode == 6) && wheel.radius != 0.0f) {
                // Turns the drive into a force at the rim: drive 600, a share of 0.5 and a radius
                // of 30 push with 10. The zero-radius test guards this division.
                const Vector3 f = Scaled(wheelForward, d->driveShare * drive / wheel.radius);
                body->AddForceAtPoint(f, forcePoint);
                driveSum = driveSum + f;
            }
            // A launch raises the front only once, and only if wheel 0 is standing on usable
            // ground when it runs.
            if ((t->flagByte & kTuningAllowsWheelie) && (flags & kVehicleLaunchRunning) && !(flags & kVehicleWheelie) &&
                i == 0) {
                wheelieProgress = 0.0f;
                wheelieRate = t->wheelieRate;
                flags |= kVehicleWheelie;
            }
            float lon = GetLongitudinalFriction(d);
            const float lat = GetLateralFriction(d);
            const bool hold = (flags & kVehicleBrakeHold) != 0;
            if (mode == kVehicleModeFree) {
                lon = d->brake;
            } else if (mode == kVehicleModeStopped) {
                lon = d->brake;
                // The brake grows in proportion to the timer: 3 frames into a ramp of 0.5 seconds
                // gives 3 / 15, a fifth of it. A ramp of zero skips the division and brakes fully
                // at once.
                if (t->brakeRamp > 0.0f) lon *= wheel.groundTimer / (t->brakeRamp * 30.0f);
            } else if (hold || mode == kVehicleModeBraking) {
                // The stunt ramp needs both the hold flag and the stunt mode. Stunt mode without
                // the flag goes on to the front-wheel case below.
                const bool stunt = hold && mode == kVehicleModeStunt;
                const float ramp = stunt ? t->stuntRamp : hold ? t->holdRamp : t->brakeRamp;
                lon = stunt ? GetLongitudinalFriction(d) : hold ? d->holdBrake : d->brake;
                if (ramp > 0.0f) lon *= wheel.groundTimer / (ramp * 30.0f);
            } else if (mode != 2 && i == 0) {
                // Easing off the throttle brakes the front wheel: throttle 0.25 with a front brake
                // of 2 gives 1.5, and full throttle gives none.
                lon = (1.0f - throttle) * t->frontBrake;
            }
            // Stiffness takes the square of the scale and damping the scale itself, which shifts
            // the frequency but keeps the damping ratio. A scale of 2 gives four times k and twice
            // c.
            const float k = d->stiffnessScale * d->stiffnessScale * k0;
            const float c = d->stiffnessScale * c0;
            // A joint ties two fixed bodies, so stepping onto another ground body needs a new one.
            // The comparison relies on groundBody still holding the last step's value; it is
            // updated after the joint is settled.
            if (wheel.joint != nullptr && wheel.groundBody != ground) VehicleDestroyJoint(world, wheel.joint);
            if (wheel.joint != nullptr) {
                wheel.groundVerticalSpeed =
                    ground != nullptr ? qel::Vector3Dot(upUnit, ground->GetLinearVelocity()) : 0.0f;
                wheel.joint->SetWheelParameters(forcePoint, wheelForward, wheelSide, lon, lat, upUnit, stretch, k, c);
            } else {
                wheel.groundVerticalSpeed = 0.0f;
                // No joint free: this step the wheel carries nothing.
                if (Joint* j = world->CreateJoint()) {
                    j->InitWheel(ground, body, forcePoint, wheelForward, wheelSide, lon, lat, upUnit, stretch, k, c);
                    j->SetDestroyCallback(&WheelJointDestroyed);
                    // The joint keeps the address of the wheel record, so the records must stay in
                    // place while joints exist.
                    j->SetUserData(&wheel);
                    wheel.joint = j;
                }
            }
            wheel.groundBody = ground;
        } else {
            if (hit) ++steep;
            VehicleDestroyJoint(world, wheel.joint);
            wheel.groundBody = nullptr;
            wheel.groundVerticalSpeed = wheel.verticalContactSpeed = wheel.groundTimer = 0.0f;
            // Forward speed is not reset here, so a wheel in the air keeps spinning at the rate it
            // had when it last gripped.
            wheel.suspensionLength = hit ? measured - wheel.radius : d->suspensionLength;
        }
        if ((flags & kVehicleWheelie) && i == 0) {
            // Once a falling wheelie has left the top, its rate is replaced by the tuning's fall
            // rate, whatever negative rate started the descent. The rates are added per call and
            // not multiplied by the time step.
            if (wheelieProgress < 1.0f && wheelieRate < 0.0f) wheelieRate = -t->wheelieFallRate;
            if (wheelieRate >= 0.0f || wheelieProgress >= 0.0f)
                wheelieProgress = std::clamp(wheelieProgress + wheelieRate, 0.0f, 1.0f);
            if (wheelieRate < 0.0f && wheelieProgress <= 0.0f) flags &= ~kVehicleWheelie;
            // Wheel 1 has not been handled yet when wheel 0 is, so its attach point is the last
            // step's. With a single wheel the difference is zero and the push is straight up.
            const Vector3 lift = wheels[0].attachPoint - wheels[n > 1 ? 1 : 0].attachPoint +
                                 Vector3(0.0f, 0.0f, kWheelieLift, 0.0f);
            const Vector3 f = Scaled(Unit(lift), t->wheelieForce * wheelieProgress);
            body->AddForceAtPoint(f, wheels[0].attachPoint);
            driveSum = driveSum + f;
        }
        wheel.spinRate = wheel.radius != 0.0f ? wheel.forwardSpeed / wheel.radius : 0.0f;
        // While charging a launch or turning on the spot, the wheels behind the first show the
        // launch spin instead of the rolling speed.
        if (i != 0 && ((flags & kVehicleLaunchCharging) || mode == kVehicleModeDonut)) wheel.spinRate = launchSpin;
        const float spin = std::fmod(wheel.spinRate * time + wheel.spinAngle, kTwoPi);
        // A non-finite result is dropped and the last angle kept; stored once, it would spoil
        // every later angle.
        if (std::isfinite(spin)) wheel.spinAngle = spin;
        if (wheel.sound != nullptr) {
            // The first three controls are set even in the air. The rest start at zero and are
            // filled only while the wheel touches, so contact sounds get zeros otherwise.
            float controls[LoopingSound::kControls] = {engineRate, driveMagnitude, groundSpeed};
            if (wheel.inContact) {
                controls[3] = wheel.spinRate;
                controls[4] = wheel.verticalContactSpeed;
                controls[5] = qel::Vector3Dot(wheel.attachPoint - wheel.previousAttach, wheelForward);
                controls[6] = wheel.lateralSlip;
                controls[7] = owner != nullptr ? static_cast<float>(owner->groundMaterial) : 0.0f;
            }
            wheel.sound->Update(wheel.attachPoint, controls);
        }
    }
    // One wheel against a steep face, such as a kerb, is not enough; two must stand on ground past
    // the limit.
    if (steep >= 2) flags |= kVehicleSteep;
    contactCount = touching;
    // A wheelie with no wheel down still reports one contact, so the caller does not take it for a
    // jump. The member contactCount keeps the true zero.
    return (flags & kVehicleWheelie) && touching == 0 ? 1 : touching;
}

void Vehicle::LeaveTrack(int32_t wheel, const Vector3& hit, const Vector3& previous, const Vector3& normal,
                         const VehicleGroundMaterial* material) {
    const VehicleTuning* t = ActiveTuning();
    // Ground tilted by more than 60 degrees takes no track.
    if (normal.z < 0.5f || material == nullptr || t == nullptr) return;
    int32_t kind = 3;
    uint32_t colour = 0;
    // Some materials load the counter, half the track length for 5 and 9 and all of it for 10 and
    // 15, and other ground then uses it up. The counter belongs to the vehicle, not the wheel, so
    // two rolling wheels run it down twice as fast as one.
    switch (material->type) {
    case 5:
    case 9:
        trackCounter = t->trackLength / 2;
        kind = 4;
        colour = 0x40808080u;
        break;
    case 10:
    case 15:
        trackCounter = t->trackLength;
        kind = 5;
        colour = 0x8049636Cu;
        break;
    default: {
        // A running track fades out over the track length (none without one).
        if (trackCounter <= 0 || t->trackLength <= 0) return;
        --trackCounter;
        const int32_t d = 4096 * trackCounter / t->trackLength;
        colour = static_cast<uint32_t>(std::min(2 * d, 2048) / 32) * 0x1000000u + 0xFF808080u;
        break;
    }
    }
    VehicleTrackMark mark;
    mark.position = hit;
    mark.colour = colour;
    mark.kind = kind;
    mark.wheel = wheel;
    const Vector3 n = Unit(normal);
    Vector3 heading = hit - previous;
    // The part along the normal is removed so the quad lies flat on the ground. A wheel that has
    // not moved leaves no direction, and the body's forward axis stands in.
    heading = heading - Scaled(n, qel::Vector3Dot(heading, n));
    heading = Unit(heading);
    if (qel::Vector3IsZero(heading)) heading = body != nullptr ? Unit(body->LocalToWorldVector(forward)) : forward;
    Vector3 across;
    qel::Vector3Cross(across, heading, n);
    across.w = 0.0f;
    const float hw = wheel == 0 ? kTrackHalfWidthFront : kTrackHalfWidthOther;
    // The four corners go round the quad's edge in order, two behind and two ahead, so its sides
    // do not cross.
    const float sx[4] = {-hw, hw, hw, -hw};
    const float sy[4] = {-kTrackHalfLength, -kTrackHalfLength, kTrackHalfLength, kTrackHalfLength};
    for (int32_t c = 0; c < 4; ++c) mark.corners[c] = hit + Scaled(across, sx[c]) + Scaled(heading, sy[c]);
    (s_trackSink != nullptr ? s_trackSink : &ParticleTrackSink)(mark);
}

// Derives three speeds: along the body's forward axis, the same relative to what the wheels stand
// on, and along the actual path moved. It uses the ground bodies of the last UpdateWheels and is
// meant to run once per step, since it compares with the position of the previous call.
void Vehicle::MeasureSpeed() {
    if (body == nullptr) return;
    const float s = VEHICLE_SpeedScale();
    Vector3 worldForward = body->LocalToWorldVector(forward);
    worldForward.w = 0.0f;
    Vector3 v = body->GetLinearVelocity();
    v.w = 0.0f;
    roundedSpeed = RoundThousandths(s * qel::Vector3Dot(v, worldForward));
    Vector3 groundV;
    int32_t standing = 0;
    for (int32_t i = 0; i < wheelCount && i < kVehicleWheelSlots; ++i)
        if (wheels[i].groundBody != nullptr) {
            groundV = groundV + wheels[i].groundBody->GetLinearVelocity();
            ++standing;
        }
    // The mean covers just the wheels standing on a body. One wheel on a platform moving at 10 and
    // one on static ground give 10, not 5.
    if (standing > 0) groundV = Scaled(groundV, 1.0f / static_cast<float>(standing));
    groundV.w = 0.0f;
    groundSpeed = s * qel::Vector3Dot(v - groundV, worldForward);
    const Vector3 position = body->GetPosition();
    Vector3 moved = position - lastPosition;
    moved.w = 0.0f;
    // Stays zero if the body has not moved since the last call, even when its velocity is not
    // zero, for instance when it pushes against a wall.
    travelSpeed = 0.0f;
    if (qel::Vector3CanNormalize(moved)) {
        qel::Vector3Normalize(moved);
        const float along = RoundThousandths(s * qel::Vector3Dot(v, moved));
        if (std::isfinite(along)) travelSpeed = along;
    }
    lastPosition = position;
}

// Angles are in degrees from -180 to 180. The four ranges overlap, so a hit near a border feeds
// two slots: 90 adds to slots 0 and 2, 0 to slots 0 and 1, 180 to slots 2 and 3. Each slot is
// capped at 1.
void Vehicle::AddImpact(float weight, float angle) {
    if (-10.0f < angle && angle < 100.0f) impacts[0] += weight;
    if (-100.0f < angle && angle < 10.0f) impacts[1] += weight;
    if (angle > 80.0f || angle < -170.0f) impacts[2] += weight;
    if (angle > 170.0f || angle < -80.0f) impacts[3] += weight;
    for (float& a : impacts) a = std::min(a, 1.0f);
}

bool VEHICLE_PoseInstanceFromBody(Instance* owner, const Body* body) {
    if (owner == nullptr || body == nullptr) return false;
    const Quat q = body->GetOrientation();
    // The offset is stored in the body's frame and has to be turned with it before it is taken
    // off, or the model would swing away from the body as it leans.
    Vector3 offset = physics_math::Rotate(q, owner->bodyOffset);
    Vector3 position = body->GetPosition() - offset;
    position.w = 0.0f;
    qel::Matrix4 m;
    qel::Matrix4FromQuatAndPosition(m, q, position);
    Vector3 euler;
    qel::EulerFromMatrix4XYZ(euler, m);
    // Tested before the first write, so a broken body leaves the instance where it last stood. A
    // false result further down is different: by then position and rotation are already updated
    // and only the bones are left.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return false;
    owner->position = position;
    owner->rotation = euler;
    // Bone 0 carries the body; the bones below it follow through their parents.
    const int32_t bones = std::min(INSTANCE_GetBoneCount(owner), kPosedBones);
    if (owner->boneMatrices == nullptr || bones <= 0) return false;
    owner->boneMatrices[0] = m;
    return true;
}

bool VEHICLE_CastGroundRay(const Vector3& start, const Vector3& end, VehicleGroundHit& hit) {
    // Casts with no filter and all mask bits set, so a vehicle's own ground filter does not apply
    // here.
    if (s_groundRay != nullptr) return s_groundRay(start, end, nullptr, nullptr, 0xFF, hit);
    MultibodySystemImpl* world = PeekMultibodySystem();
    return world != nullptr && MeshGroundRay(*world, start, end, nullptr, nullptr, 0xFF, hit);
}

// Bone 0 gives -1. For any other bone the result is an index from 0 up to the bone before it, and
// missing model data hangs the bone on bone 0, so callers can index with it directly.
int32_t VEHICLE_PoseParent(const Model* model, int32_t bone) {
    if (bone <= 0) return -1;
    if (model == nullptr || model->segments == nullptr || bone >= model->segmentCount) return 0;
    const int32_t parent = model->segments[bone].parent;
    // The pass runs in bone order: only an earlier bone can carry this one.
    return parent >= 0 && parent < bone ? parent : 0;
}

// Expects the bone matrices to hold the animation's pose or the last one, since each bone's local
// placement is taken from them. It should run after the physics values of the step are settled.
void Vehicle::PoseModel(int16_t frontWheelBone, int16_t rearWheelBone) {
    if (owner == nullptr || body == nullptr || owner->boneMatrices == nullptr) return;
    const int32_t bones = std::min(INSTANCE_GetBoneCount(owner), kPosedBones);
    if (bones <= 0) return;
    // The pose the bones stood in before this step (the animation's, or the
    // last step's): a bone the physics does not place keeps its place
    // relative to its parent from it.
    qel::Matrix4 before[kPosedBones];
    std::copy(owner->boneMatrices, owner->boneMatrices + bones, before);
    if (!VEHICLE_PoseInstanceFromBody(owner, body)) return;
    qel::Matrix4* world = owner->boneMatrices;
    bool moved[kPosedBones] = {};
    // An unmoved body leaves every bone untouched unless a wheel bone is placed, which also avoids
    // small errors building up from repeated inversion.
    moved[0] = std::memcmp(&world[0], &before[0], sizeof(qel::Matrix4)) != 0;
    // A bike's wheel bones come from their wheels, in the body's frame
    // whatever their parent is.
    bool fromWheel[kPosedBones] = {};
    qel::Matrix4 wheelPose[kPosedBones];
    if (dynamic_cast<const Bike*>(this) != nullptr) {
        qel::Matrix4 bodyMatrix;
        qel::Matrix4FromQuatAndPosition(bodyMatrix, body->GetOrientation(), body->GetPosition());
        const int16_t wheelBones[2] = {frontWheelBone, rearWheelBone};
        for (int32_t w = 0; w < 2 && w < wheelCount; ++w) {
            const int16_t bone = wheelBones[w];
            // Bone 0 carries the body and cannot be a wheel; zero or a negative index therefore
            // means no bone for this wheel.
            if (bone <= 0 || bone >= bones || descriptors[w] == nullptr) continue;
            const VehicleWheelRecord& wheel = wheels[w];
            Quat turn;
            qel::QuatFromAxisAngle(turn, side, wheel.spinAngle);
            if (descriptors[w]->flags & kWheelSteered) {
                Quat steer;
                const float angle = (descriptors[w]->flags & kWheelTurnsPositive) ? steerAngle : -steerAngle;
                qel::QuatFromAxisAngle(steer, up, angle);
                // The spin comes first and the steering after it, so the axle turns with the
                // steering. The other order would make a steered wheel wobble about the body's
                // side axis.
                turn = qel::QuatProduct(steer, turn);
            }
            // The wheel centre hangs below the hub by the current suspension length, so it moves
            // up and down with the ground found by UpdateWheels.
            Vector3 hub = wheel.hubOffset - Scaled(up, wheel.suspensionLength);
            hub.w = 0.0f;
            qel::Matrix4 local;
            qel::Matrix4FromQuatAndPosition(local, turn, hub);
            qel::Matrix4Multiply(wheelPose[bone], bodyMatrix, local);   // the wheel, then the body
            fromWheel[bone] = true;
        }
    }
    // The parent pass: each bone after the first is its local matrix carried
    // by its parent's, so a bone follows whatever moved above it.
    for (int32_t i = 1; i < bones; ++i) {
        const int32_t parent = VEHICLE_PoseParent(owner->model, i);
        if (fromWheel[i]) {
            world[i] = wheelPose[i];
            moved[i] = true;
            continue;
        }
        // A parent that stands where it stood leaves the bone as it is.
        if (!moved[parent]) continue;
        qel::Matrix4 inverseParent, local;
        // The old parent matrix has to be used, since world[parent] already holds the new pose at
        // this point.
        qel::Matrix4Invert(inverseParent, before[parent]);
        qel::Matrix4Multiply(local, inverseParent, before[i]);   // the bone, then its parent undone
        qel::Matrix4 placed;
        qel::Matrix4Multiply(placed, world[parent], local);      // the local matrix, then the parent
        // A bone that cannot be placed keeps its old matrix and is not marked as moved, so the
        // bones below it stay as well.
        if (!AllFinite(placed)) continue;
        world[i] = placed;
        moved[i] = true;
    }
}

// ---- collision reactions ---------------------------------------------------------------

void VehicleHandleContacts(const VehicleReactionContext& context, ContactPoint* contacts, int32_t count) {
    Vehicle* vehicle = context.vehicle;
    const VehicleObjectRecord* record = context.record;
    if (context.rideState == 0 || vehicle == nullptr || record == nullptr || vehicle->body == nullptr ||
        contacts == nullptr || count <= 0)
        return;
    Body* body = vehicle->body;
    float sign = 0.0f;
    // The first contact decides for the whole list which side the vehicle is on. The sign turns
    // the impact vector for a vehicle that is the second body; the vector's length does not depend
    // on it.
    if (contacts[0].firstBody == body) sign = 1.0f;
    else if (contacts[0].secondBody == body) sign = -1.0f;
    else return;
    const float slope = vehicle->tuning != nullptr ? vehicle->tuning->slopeAngle : 0.0f;
    const float cone = std::cos(slope * kDegreesToRadians);
    // True for walls: contacts whose normal is further from vertical than the slope angle. At 60
    // degrees the cone is 0.5, so a floor with z of 1 is out and an upright wall with z of 0 is
    // in.
    auto inCone = [cone](const ContactPoint& c) { return c.normal.z > -cone && c.normal.z < cone; };
    ContactPoint* kept = nullptr;
    float keptQ = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        ContactPoint& c = contacts[i];
        if (!inCone(c)) {
            // Floors and ceilings lose their friction here, since grip on the ground comes from
            // the wheel joints and a scraping body would brake the vehicle as well.
            c.frictionLimit = 0.0f;
            c.contactCoefficient = 0.0f;
            continue;
        }
        PhysObjContactPair pair;
        pair.point = c.position;
        pair.normal = c.normal;
        pair.relativeVelocity = c.relativeVelocity;
        pair.bodyA = c.firstBody;
        pair.bodyB = c.secondBody;
        const float q = PHYSOBJ_ContactImpulse(pair);
        if (kept == nullptr || std::fabs(q) > std::fabs(keptQ)) kept = &c, keptQ = q;
    }
    const float mass = body->GetMass();
    // A body without positive mass takes no impact.
    if (kept == nullptr || !(mass > 0.0f) || kImpactMassFactor * mass > std::fabs(keptQ)) return;
    // Impulse over mass is a change of velocity; the speed scale brings it to the units of the
    // record's crash and bump speeds.
    const Vector3 impactVector = Scaled(kept->normal, keptQ * VEHICLE_SpeedScale() * sign / mass);
    const float impact = qel::Vector3Length(impactVector);
    if (impact > record->crashSpeed) {
        // A crash overrides every contact, including the floor ones set to zero friction above.
        for (int32_t i = 0; i < count; ++i) {
            contacts[i].frictionLimit = record->crashFriction;
            contacts[i].contactCoefficient = 0.0f;
        }
        if (vehicle->owner != nullptr) INSTANCE_TriggerAnimEvent(vehicle->owner, kVehicleEventCrash, 0, 0, nullptr);
        // The new friction stays on the body's geometries; nothing here puts the old value back.
        for (Geometry* g = body->GetFirstGeometry(); g != nullptr; g = g->nextInBody) g->SetFriction(kCrashGeometryFriction);
        qel::RandomGenerator& random = qel::GlobalRandomGenerator();
        const float x = random.NextFloat(-1.0f, 1.0f);
        const float y = random.NextFloat(-1.0f, 1.0f);
        // The upward kick lands up to 200 off the centre in x and y, so it also throws the body
        // into a random roll.
        const Vector3 at = body->GetPosition() + Vector3(x * kCrashSpread, y * kCrashSpread, 0.0f, 0.0f);
        body->ApplyImpulseAtPoint(Vector3(0.0f, 0.0f, record->crashKick, 0.0f), at);
        // The angles 0 and 180 together reach all four impact slots, so a crash fills every one.
        vehicle->AddImpact(1.0f, 0.0f);
        vehicle->AddImpact(1.0f, 180.0f);
        return;
    }
    const Vector3 centre = body->GetPosition();
    const float softening = vehicle->tuning != nullptr ? vehicle->tuning->softening : 1.0f;
    for (int32_t i = 0; i < count; ++i) {
        ContactPoint& c = contacts[i];
        if (!inCone(c)) continue;
        // Pulls wall contacts towards the body's centre to shorten their lever: a softening of 0.5
        // moves a contact 40 away to 20, so the push turns the body less. A value of 1 changes
        // nothing.
        c.position = Scaled(c.position - centre, softening) + centre;
    }
    if (impact > record->bumpSpeed && context.riderLinked && vehicle->rider != nullptr) {
        // Stores just the part above the bump threshold: an impact of 12 with a threshold of 8
        // gives 4.
        vehicle->impactSpeed = impact - record->bumpSpeed;
        const Instance* rider = vehicle->rider;
        // The angle looks at the first contact point; the strongest one only
        // decided whether there was a bump.
        const Vector3 toContact = contacts[0].position - rider->position;
        // Zero yaw points along negative y: an offset of (0, -1) gives 0 and (1, 0) gives pi / 2.
        const float yaw = std::atan2(toContact.x, -toContact.y);
        const float a = WrapPi(yaw - rider->rotation.z);
        vehicle->impactAngle = std::floor(a * 100.0f + 0.5f) / 100.0f;
        vehicle->AddImpact(record->impactWeight, vehicle->impactAngle * kJointRadiansToDegrees);
    }
}

void VehicleHandleRiderContact(const VehicleReactionContext& context, const VehicleRiderContact* contact) {
    Vehicle* vehicle = context.vehicle;
    const VehicleObjectRecord* record = context.record;
    if (context.rideState == 0 || vehicle == nullptr || record == nullptr || contact == nullptr) return;
    Instance* other = contact->other;
    // Something without health takes no damage and causes no wobble or impact either.
    if (other == nullptr || other->health == nullptr) return;
    const Instance* rider = vehicle->rider != nullptr ? vehicle->rider : vehicle->owner;
    float heading = 0.0f;
    if (rider != nullptr) {
        // The direction runs from the contact back to the rider, so a contact straight ahead gives
        // a heading near pi and one behind gives a heading near 0.
        const Vector3 toRider = rider->position - contact->point;
        heading = WrapPi(std::atan2(toRider.x, -toRider.y) - rider->rotation.z);
    }
    float result = 0.0f;
    if (context.rideState == 13) {
        result = (vehicle->travelSpeed - record->hitThreshold13) * record->hitFactor13;
    } else if (context.rideState == 14) {
        // In this state just contacts in the half ahead of the rider count. Without a rider or
        // owner the heading stays 0 and nothing is hit.
        if (!(std::fabs(heading) > 1.57079637f)) return;
        result = (vehicle->travelSpeed - record->hitThreshold14) * record->hitFactor14;
    } else {
        // Damage grows with the speed above a threshold: speed 30, threshold 10 and factor 0.5
        // give 10. This case uses the forward speed, while the two above use the speed along the
        // path moved.
        result = (vehicle->roundedSpeed - record->hitThreshold) * record->hitFactor;
    }
    // Written as a negated test so that NaN is turned away together with zero and negative
    // results.
    if (!(result > 0.0f)) return;
    Vector3 knock = Scaled(contact->normal, -1.0f);
    if (record->knockAngle != 0.0f) {
        // The knock is turned to one side or the other according to the sign of the heading.
        const float turn = (heading >= 0.0f ? -record->knockAngle : record->knockAngle) * kDegreesToRadians;
        qel::Vector3RotateAboutZ(knock, Vector3(knock), turn);
    }
    knock.w = 0.0f;
    if (record->knockDivisor != 0 && qel::Vector3CanNormalize(knock)) {
        qel::Vector3Normalize(knock);
        // The upper bound is raised to the lower one if the record has them reversed, because
        // clamp needs them in order. With result 10, factor 3 and bounds 50 and 200 the amount is
        // 50, and a divisor of 5 leaves a knock of 10. A zero divisor skips this and keeps the
        // unscaled direction.
        const float amount = std::clamp(result * record->knockFactor, static_cast<float>(record->knockMin),
                                        static_cast<float>(std::max(record->knockMin, record->knockMax)));
        knock = Scaled(knock, amount / static_cast<float>(record->knockDivisor));
    }
    qel::DamageInfo damage;
    // The fraction is cut off, so a result of 0.7 deals 0 damage but still passes on the knock,
    // the wobble and the impact.
    damage.amount = qel::TruncateToInt32Saturated(result);
    damage.damageType = kDamageTypeVehicle;
    damage.hit = contact->point;
    damage.force = knock;
    damage.source = vehicle->owner;
    other->health->TakeDamage(damage, nullptr);
    if (auto* bike = dynamic_cast<Bike*>(vehicle)) bike->StartWobble(true, heading, result);
    vehicle->AddImpact(record->impactWeight, heading * kJointRadiansToDegrees);
}
