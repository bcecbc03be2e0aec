/*
 * Lets a player grip an object's rigid body and push or pull it with the stick, and supplies
 * attach, force and blend helpers for the ball roll. AttachEntry joins a small proxy body to the
 * object and fills the player's m_pushPull, which the later steps read. Process turns the stick
 * into an angle, a direction class and a wanted velocity, then drives the body with a capped
 * force. FollowObject, installed by Start, keeps the player at the grip, and DetachEntry undoes
 * the hold. A replica, a player controlled from another machine, gets no proxy and no force, only
 * animation.
 */
#include "game/statecontrol/sc_push_pull.h"

#include <algorithm>
#include <cmath>

#include "anim/anim_component.h"
#include "camera/camera_manager.h"
#include "core/containers/scratch.h"
#include "core/debug/debug_channels.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "data/objects/object_tracker.h"
#include "game/player/player_components.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_post_physics.h"
#include "game/player/sc_activity_reads.h"
#include "game/statecontrol/sc_push_pull_shared.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/values/instance_natives.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "net/object_attach_packet.h"
#include "objects/small/engagement_object.h"
#include "objects/uber/uber_object.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"

using qel::Vector3;

namespace {

constexpr float kDegreesPerRadian = 57.2958f;
constexpr float kHalfTurn = 3.14159265f;
// The cross product of a unit axis with up has the sine of the angle between them as its length,
// so 0.05 means within about 3 degrees of vertical.
constexpr float kUprightAxisLimit = 0.05f;
// Force per unit of mass for each unit of velocity error, before the caps in
// PLAYER_PushPullApplyForce.
constexpr float kDriveGain = 0.25f;
constexpr float kBlendQuarterTurn = 1.5708f;
constexpr int32_t kQueryEngagementProperties = 85;

}  // namespace

// ---- shared by the push-pull and ball-roll halves ----

const char* PushPull_NameOf(const Instance* instance) {
    // Never returns null, so the result can go straight to a %s in a debug line.
    return instance != nullptr && instance->object != nullptr && instance->object->name != nullptr
               ? instance->object->name
               : "(none)";
}


const PlayerPushPullTuning* PushPull_Tuning(const Agent* agent) {
    // The agent's own data comes first, and the owner is asked only when there is none. The result
    // points into that data, so it is not the caller's to free, and it can be null.
    const PlayerObjectData* data = agent->objectData;
    if (data == nullptr && agent->owner != nullptr) data = PLAYER_GetObjectData(agent->owner);
    return data != nullptr ? &data->pushPull : nullptr;
}

bool PushPull_IsReplica(const Instance* instance) {
    // Offline this is false for everyone, and the controller is not even looked up.
    return IsOnlineGameActive() && PLAYER_ActiveController(instance, InstanceNetworkController::kStateRemoteControlled) != nullptr;
}

Instance* PushPull_Live(const qel::InstanceHandle& handle) { return handle.Get(); }

int32_t PushPull_EngagementValue(Instance* object) {
    const auto* properties = reinterpret_cast<const EngagementProperties*>(INSTANCE_Query(object, kQueryEngagementProperties));
    // An object without engagement properties reports 0, the same as one whose id is 0.
    return properties != nullptr ? properties->id : 0;
}

Body* PushPull_EngagedBody(const Player* player, const Instance* object) {
    const PlayerEngagement* engagement = player->m_engagement;
    // The body recorded by the engagement wins over the object's own rigid body. The result may
    // still be null, which AttachEntry handles as a failed attach.
    if (engagement != nullptr && engagement->engagedBody != nullptr) return engagement->engagedBody;
    return object != nullptr ? static_cast<Body*>(object->rigidBody) : nullptr;
}

MultibodySystemImpl* PushPull_WorldOf(const Body* body) {
    // Only the game's world is trusted: a body of a world already gone (a
    // level left while attached) is never followed.
    MultibodySystemImpl* world = gMultibodySystem;
    // A null body yields the world itself, so a non-null answer does not prove that the body
    // exists. PushPull_LiveBody tests the body first for this reason.
    if (world == nullptr || body == nullptr) return world;
    return world->IsPoolBody(body) ? world : nullptr;
}

Vector3 PushPull_Facing(const Instance* instance) {
    Vector3 facing;
    // Built from the z rotation alone, so pitch and roll do not tilt the facing.
    qel::Vector3FromHeading(facing, instance->rotation.z);
    facing.w = 0.0f;
    return facing;
}

// Stored body pointers go through here before use, because the attachment can outlast the world
// its bodies belonged to.
Body* PushPull_LiveBody(Body* body) { return body != nullptr && PushPull_WorldOf(body) != nullptr ? body : nullptr; }

void PushPull_SetPlaybackRate(Agent* agent, float rate) {
    if (AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0)) processor->SetPlaybackRate(rate);
}

void PushPull_StoreBlend(Agent* agent, float* store, const float blend[2]) {
    // The caller's copy is written even when there is no processor, so the stored blend stays
    // valid without an animation to show it.
    store[0] = blend[0];
    store[1] = blend[1];
    if (AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0)) {
        processor->blendParams[0] = blend[0];
        processor->blendParams[1] = blend[1];
    }
}

void PushPull_Released(Instance* object, int32_t kind) {
    INSTANCE_PostMessage(object, kMessageReleased, static_cast<uintptr_t>(kind));
    // PushPull_Refuse turns away any object with this flag, so a hold that ended without clearing
    // it would block every later attach. It drops before the release event is raised, so code run
    // by the event sees the object as free.
    object->flags &= ~kObjectFlagHeldByPlayer;
    NsInstance_RaiseReleaseEvent(object, -1, kind);
}

void PushPull_Attached(Instance* playerInstance, Instance* object, int32_t kind, int32_t value) {
    // A message carries one argument, so the player, the kind and the value travel as a pointer to
    // a triple from the scratch ring. The triple holds the kind before the value, while the event
    // below takes them the other way round.
    INSTANCE_PostMessage(object, kMessageAttached,
                         reinterpret_cast<uintptr_t>(qel::ScratchRing_AllocTriple(playerInstance, static_cast<uint32_t>(kind),
                                                                                  static_cast<uint32_t>(value))));
    object->flags |= kObjectFlagHeldByPlayer;
    NsInstance_RaiseEvent70(object, value, kind);
}

bool PushPull_Refuse(Player* player, Instance* object) {
    // True means refused. No object at all is refused just like one already held, so after a false
    // result the caller may use the object without a null test.
    if (object != nullptr && (object->flags & kObjectFlagHeldByPlayer) == 0) return false;
    INSTANCE_PostMessage(player->m_instance, kMessageAttachRefused, 0);
    return true;
}

namespace {

InstanceNetworkController* NetControllerOf(const Instance* instance) {
    if (instance == nullptr) return nullptr;
    // The local controller is preferred, and the net controller is used only when there is none. A
    // null instance is allowed, which lets callers pass a parent that may not exist.
    return instance->localController != nullptr ? instance->localController : instance->netController;
}

}  // namespace

bool PushPull_AnnounceAttach(Player* player, Instance* object, Body* objectBody, const char* caller) {
    // The result says whether this machine may go on with the attach, not whether a packet was
    // sent: offline it is true with nothing sent, and only a replica gets false.
    if (!IsOnlineGameActive()) return true;
    if (PLAYER_ActiveController(player->m_instance, InstanceNetworkController::kStateRemoteControlled) != nullptr) return false;
    // DetachEntry clears this bit again in an online game, so the two calls have to stay paired.
    if (objectBody != nullptr) objectBody->SetFlagBit9();
    uint16_t id = 0;
    uint8_t section = ObjectAttachPacket::kNoSection;
    if (const InstanceNetworkController* own = NetControllerOf(object)) {
        id = own->networkId;
    } else if (const InstanceNetworkController* parent = NetControllerOf(object->parent)) {
        id = parent->networkId;
        if (INSTANCE_Query(object->parent, kQueryUberComposite) != 0)
            if (const UberObjectComposite* composite = GetUberObjectComposite(object->parent)) {
                const int32_t s = composite->FindSectionIndex(object);
                if (s >= 0 && s < ObjectAttachPacket::kNoSection) section = static_cast<uint8_t>(s);
            }
    }
    const InstanceNetworkController* self = NetControllerOf(player->m_instance);
    NetworkManagerPC* net = GetNetworkManager();
    // An id of 0 means neither the object nor its parent could be named, so there is nothing to
    // send and the attach stays local.
    if (id != 0 && net != nullptr) {
        net->BroadcastPacket(ObjectAttachPacket(self != nullptr ? self->networkId : 0, section, id));
        QEL_DPRINTF(g_dcOnlineMP, "[%s] Attach Packet Sent. Player: %s, Object: : %s\n", caller, PushPull_NameOf(player->m_instance),
                    PushPull_NameOf(object));
    }
    return true;
}

void PushPull_DestroyProxy(MultibodySystemImpl* world, Geometry*& geometry, Body*& body, bool markReleased) {
    // Copes with a half-built proxy, which AttachEntry relies on when creation fails partway.
    if (world != nullptr) {
        if (world->OwnsGeometry(geometry)) world->DestroyGeometry(geometry);
        if (body != nullptr) {
            if (markReleased) body->SetFlagBit8();
            world->DestroyBody(body);
        }
    }
    // The pointers are cleared even without a world, so the attachment does not keep addresses
    // into one that is gone. They are references, so the caller's own fields are reset.
    geometry = nullptr;
    body = nullptr;
}

Geometry* PushPull_CreateProxyGeometry(MultibodySystemImpl* world, float radius, AttachmentUserData* userData) {
    // Null when there is no world or the world gives no geometry; callers must test for it.
    Geometry* geometry = world != nullptr ? world->CreateGeometry() : nullptr;
    if (geometry == nullptr) return nullptr;
    geometry->InitSphere(radius, Vector3(0.0f, 0.0f, 0.0f));
    geometry->SetLocalOrientation(qel::kQuatIdentity);
    // AttachEntry hands over the address of the userData inside the attachment and fills it in
    // later, so that storage must stay in place as long as the geometry exists.
    geometry->SetUserData(userData);
    // Without friction, the proxy does not drag on what it touches and so does not resist the
    // push.
    geometry->SetFriction(0.0f);
    geometry->SetContactCoefficient(kAttachProxyContact);
    geometry->SetFlags(kAttachProxyFlags);
    geometry->SetCollisionClass(kAttachProxyClass);
    return geometry;
}

Body* PushPull_CreateProxyBody(MultibodySystemImpl* world, Geometry* geometry, float mass, float radius,
                               Instance* playerInstance, const char* name, const Vector3& position) {
    Body* body = world != nullptr ? world->CreateBody() : nullptr;
    // On failure the geometry has not been added to any body and is still the caller's to destroy.
    if (body == nullptr) return nullptr;
    MassProperties properties;
    properties.InitSphere(mass, radius);
    body->SetMassProperties(properties);
    body->AddGeometry(geometry);
    // With both dampings at 0 the proxy has no slowing of its own; it moves as the joint, contacts
    // and forces make it.
    body->SetLinearDamping(0.0f);
    body->SetAngularDamping(0.0f);
    body->SetUserData(playerInstance);
    body->SetName(name);
    body->SetPosition(position);
    body->SetOrientation(qel::kQuatIdentity);
    return body;
}

// Installed as the joint's destroy callback and does nothing there; DetachEntry resets the joint
// pointer itself.
void PushPull_NoJointCallback(void*, Joint*) {}

// ---- helpers of the drive ----

PushPullCones PushPullCones::FromWidths(float push, float pull) {
    // The arguments are full cone widths in degrees and the limits are signed angles from the
    // facing. Widths of 90 and 90 give 45, -45, 135 and -135: push within 45 degrees of straight
    // ahead, pull beyond 135, and a side sector on each hand between them.
    PushPullCones c;
    c.limits[0] = push * 0.5f;
    c.limits[1] = -push * 0.5f;
    c.limits[2] = 180.0f - pull * 0.5f;
    c.limits[3] = pull * 0.5f - 180.0f;
    return c;
}

int32_t PLAYER_ClassifyPushAngle(float angle, const PushPullCones& cones) {
    // Classes are 0 push, 1 pull, 2 the negative side and 3 the positive side. With limits of 45
    // and 135, an angle of 30 is 0, 90 is 3, -90 is 2 and 170 is 1. A limit itself belongs to the
    // sector farther from the facing, so 45 is already 3 and 135 is 1.
    const float* l = cones.limits;
    if (angle > 0.0f) {
        if (angle < l[0]) return 0;
        if (angle < l[2]) return 3;
        return 1;
    }
    if (l[1] < angle) return 0;
    if (l[3] < angle) return 2;
    return 1;
}

float PushPull_SignedInputAngle(const Vector3& facing, const Vector3& side, const Vector3& input) {
    // A centred stick reports 0, straight ahead, which does no harm because the push is later
    // scaled by the stick's magnitude.
    if (qel::Vector3IsZero(input)) return 0.0f;
    const float lengths = qel::Vector3Length(facing) * qel::Vector3Length(input);
    float c = lengths > 0.0f ? qel::Vector3Dot(facing, input) / lengths : 1.0f;
    // Rounding can put the cosine just past 1, where acos would give a NaN.
    c = std::clamp(c, -1.0f, 1.0f);
    const float angle = std::acos(c) * kDegreesPerRadian;
    // Input toward side is negative. Facing (0, 1) with side (-1, 0) and input (1, 0) gives +90
    // degrees. The signs must agree with the limits of PushPullCones.
    return qel::Vector3Dot(input, side) >= 0.0f ? -angle : angle;
}

namespace {

// The fraction of a side sector an angle has crossed; 0 for a sector of no
// width (the push direction).
float SectorFraction(float angle, float from, float to) {
    // Holds for both hands, because the signs cancel: from 45 to 135 an angle of 90 gives 0.5, and
    // so does -90 from -45 to -135.
    const float width = to - from;
    return width != 0.0f ? (angle - from) / width : 0.0f;
}

Vector3 TurnedAboutUp(const Vector3& v, float degrees) {
    qel::Quat q;
    qel::QuatFromAxisAngle(q, qel::kWorldUp, degrees * (kHalfTurn / 180.0f));
    Vector3 out;
    qel::QuatRotateVector(q, out, v);
    out.w = 0.0f;
    return out;
}

float StickMagnitude(const Player* player) {
    return player != nullptr && player->m_stateControl != nullptr ? player->m_stateControl->moveStick.magnitude : 0.0f;
}

// The turned push direction of a side class, or the push/pull direction.
Vector3 ClassDirection(const Vector3& push, float angle, int32_t directionClass, const PushPullCones& cones) {
    // A side sector sweeps the whole half turn from push to pull, so the direction does not jump
    // at its borders. With limits of 45 and 135, an angle of 60 is a sixth of the way and turns
    // the push by -30 degrees; at 135 the turn would reach 180, which is the pull.
    const float* l = cones.limits;
    switch (directionClass) {
        case 0: return push;
        case 1: return push * -1.0f;
        case 2: return TurnedAboutUp(push, SectorFraction(angle, l[1], l[3]) * 180.0f);
        case 3: return TurnedAboutUp(push, -SectorFraction(angle, l[0], l[2]) * 180.0f);
        default: return Vector3();
    }
}

}  // namespace

Vector3 PushPull_DesiredVelocity(const Player* player, float angle, float speed, int32_t directionClass,
                                 const Vector3& axis, const PushPullCones& cones) {
    Vector3 a = axis;
    a.w = 0.0f;
    Vector3 upright;
    qel::Vector3Cross(upright, a, qel::kWorldUp);
    // A nearly vertical axis gives no usable horizontal direction, so the reversed facing takes
    // its place. It is reversed because the next step negates the axis, which makes the push go
    // along the facing.
    if (qel::Vector3Length(upright) < kUprightAxisLimit && player != nullptr && player->m_instance != nullptr)
        a = PushPull_Facing(player->m_instance) * -1.0f;
    // The stick's magnitude scales the push, so a half-tilted stick asks for half the speed.
    const Vector3 push = a * -StickMagnitude(player);
    Vector3 out = ClassDirection(push, angle, directionClass, cones) * speed;
    out.w = 0.0f;
    return out;
}

Vector3 PLAYER_BallRollTargetVelocity(const PushPullCones& cones, const Player* player, float angle, int32_t cap,
                                      int32_t directionClass, const Vector3& offset) {
    Vector3 m;
    // The cross product with up gives a horizontal direction at right angles to the offset. It is
    // too short to use when the offset is close to vertical, and the reversed facing then stands
    // in, as in PushPull_DesiredVelocity.
    qel::Vector3Cross(m, offset, qel::kWorldUp);
    m.w = 0.0f;
    if (qel::Vector3Length(m) < kUprightAxisLimit && player != nullptr && player->m_instance != nullptr)
        m = PushPull_Facing(player->m_instance) * -1.0f;
    Vector3 out = ClassDirection(m * -StickMagnitude(player), angle, directionClass, cones);
    out.w = 0.0f;
    // Normalizing drops the stick's magnitude, so any tilt asks for the full cap, unlike in the
    // push-pull drive. A zero direction is left alone, since it has no length to divide by.
    if (!qel::Vector3IsZero(out)) qel::Vector3Normalize(out);
    out = out * static_cast<float>(cap);
    out.w = 0.0f;
    return out;
}

void PLAYER_PushPullApplyForce(Agent* agent, Body* body, const Vector3& point, const Vector3& target) {
    Player* player = agent->player;
    const PlayerPushPullTuning* t = PushPull_Tuning(agent);
    // A replica's object is not driven here; its player is controlled from another machine.
    if (body == nullptr || player == nullptr || t == nullptr || PushPull_IsReplica(agent->owner)) return;
    const float mass = body->GetMass();
    // The limit grows with the body's mass and the player's strength. A positive ceiling then
    // bounds it for heavy bodies, and a ceiling of 0 or less leaves it unbounded.
    float max = mass * t->forcePerMass * player->m_strength;
    if (t->forceCeiling > 0.0f) max = std::min(max, t->forceCeiling * player->m_strength);
    // Proportional to the velocity still missing at the contact point: a mass of 100 that is 4
    // units too slow gets 100 * 0.25 * 4 = 100. The force fades as the target is reached and turns
    // into a brake beyond it.
    Vector3 force = (target - body->GetPointVelocity(point)) * (mass * kDriveGain);
    // The vertical part is dropped before the length is measured, so the drive neither lifts the
    // object nor presses it down, and the cap applies to the horizontal force alone.
    force.z = 0.0f;
    force.w = 0.0f;
    const float length = qel::Vector3LengthXY(force);
    // The whole vector is scaled, so the cap weakens the push without turning it.
    if (length > max) force = force * (max / length);
    body->Wake();
    body->AddForceAtPoint(force, point);
}

void PLAYER_BallRollApplyForce(Agent* agent, Body* body, const Vector3& point, const Vector3& target, float cap) {
    Player* player = agent->player;
    if (body == nullptr || player == nullptr || PushPull_IsReplica(agent->owner)) return;
    const float k = body->GetMass() * 0.15f;
    const Vector3 v = body->GetPointVelocity(point);
    // Half the velocity error goes into the force. With strength 1, a mass of 100 and an error of
    // 4, k is 15 and the force is 2 * 15 = 30.
    Vector3 w = (target - v) * 0.5f;
    const float speed = qel::Vector3Length(v);
    // A ball already faster than its target and above 10 gets only 0.3 of the correction, so it is
    // slowed gently instead of being stopped hard.
    if (speed > qel::Vector3Length(target) && speed > 10.0f) w = w * 0.3f;
    Vector3 force = w * (k * player->m_strength);
    force.w = 0.0f;
    const float length = qel::Vector3Length(force);
    // The cap is an absolute force here, not scaled by mass or strength, and the vertical part
    // counts toward it.
    if (length > cap && length > 0.0f) force = force * (cap / length);
    body->Wake();
    body->AddForceAtPoint(force, point);
}

void PLAYER_PushPullBlend(const Vector3& right, const Vector3& up, const Vector3& velocity, float out[2],
                          float fullScale, const Vector3& heading) {
    (void)up;
    // A full scale of 0 would divide by zero below, so it gives the neutral blend.
    if (fullScale == 0.0f) {
        out[0] = out[1] = 0.0f;
        return;
    }
    const Vector3 local(qel::Vector3Dot(velocity, heading), qel::Vector3Dot(velocity, right), 0.0f);
    Vector3 turned;
    qel::Vector3RotateAboutZ(turned, local, kBlendQuarterTurn);
    // The quarter turn swaps the two parts: the sideways speed ends up in out[0] and the speed
    // along the heading in out[1]. Each is a share of full scale, so a speed of 300 against 200 is
    // held at 1.
    out[0] = std::clamp(turned.x / fullScale, -1.0f, 1.0f);
    out[1] = std::clamp(-turned.y / fullScale, -1.0f, 1.0f);
}

float PushPull_PlaybackRate(float speed, float fullSpeed, float rateAtRest, float rateAtFull) {
    // At a speed of 1 or less the animation plays at its normal rate, not at rateAtRest.
    if (speed <= 1.0f) return 1.0f;
    // With a full speed of 100 and rates of 0.8 and 1.2, a speed of 50 gives 0.8 + 0.5 * 0.4 =
    // 1.0. A full speed of 0 picks rateAtFull without dividing.
    const float t = fullSpeed != 0.0f ? std::clamp(speed / fullSpeed, 0.0f, 1.0f) : 1.0f;
    return rateAtRest + t * (rateAtFull - rateAtRest);
}

// ---- push-pull ----

void PlayerSC_PushPull::AttachEntry(Agent* agent) {
    Player* player = agent->player;
    Instance* me = agent->owner;
    const PlayerPushPullTuning* t = PushPull_Tuning(agent);
    if (player == nullptr || me == nullptr || t == nullptr) return;
    Instance* object = player->engagedObject;
    // Past this point the object is known to exist and not to be held yet.
    if (PushPull_Refuse(player, object)) return;
    Body* objectBody = PushPull_EngagedBody(player, object);
    // The partner's replica is attached by the attach packet's receiver.
    if (PushPull_IsReplica(me)) return;
    PushPullAttachment& a = player->m_pushPull;
    const PlayerEngagement* engagement = player->m_engagement;
    MultibodySystemImpl* world = PushPull_WorldOf(objectBody);
    const float radius = t->proxyRadius;
    // The grip takes its x and y from the engagement and its height from the player, so the joint
    // sits at the player's level whatever the height of the engaged point.
    Vector3 e = engagement != nullptr ? Vector3(engagement->worldPoint.x, engagement->worldPoint.y, me->position.z)
                                      : me->position;
    e.w = 0.0f;
    // The grip leaves the proxy half its radius along the player's own y axis.
    qel::Matrix4 r;
    qel::Matrix4BuildRotationZYX(r, me->rotation);
    const Vector3 yAxis(r.m[1][0], r.m[1][1], r.m[1][2]);
    const Vector3 proxyAt = qel::Vector3SumXYZ(e, yAxis * (radius / 2.0f));
    // Each part is made only if the one before it was, so a null joint stands for any failure, a
    // missing object body or world included. The code after the joint test can therefore use
    // objectBody and world without testing them again.
    Geometry* geometry = objectBody != nullptr ? PushPull_CreateProxyGeometry(world, radius, &a.userData) : nullptr;
    Body* body = geometry != nullptr ? PushPull_CreateProxyBody(world, geometry, objectBody->GetMass() * t->proxyMassFraction,
                                                                radius, me, "PushPull Proxy", proxyAt)
                                     : nullptr;
    Joint* joint = body != nullptr ? world->CreateJoint() : nullptr;
    if (joint == nullptr) {
        // Out of room in the world: nothing is left behind and nothing is held.
        PushPull_DestroyProxy(world, geometry, body, false);
        INSTANCE_PostMessage(me, kMessageAttachRefused, 0);
        return;
    }
    // Only an attach that holds is announced to the partner.
    PushPull_AnnounceAttach(player, object, objectBody, "PlayerSC_PushPull::AttachEntry");
    a.object.Set(object);
    a.objectBody = objectBody;
    a.localContactPoint = engagement != nullptr ? engagement->gripVector : qel::Vector4();
    // Grip and axis are stored in the object body's own space, so FollowObject and Process find
    // them again after the body has moved or turned.
    Vector3 gripLocal = objectBody->WorldToLocalPoint(e);
    a.localGripPoint = qel::Vector4(gripLocal.x, gripLocal.y, gripLocal.z, 0.0f);
    Vector3 forward;
    qel::QuatRotateVector(engagement != nullptr ? engagement->orientation : qel::kQuatIdentity, forward,
                          qel::kWorldForward);
    const Vector3 axisLocal = objectBody->WorldToLocalVector(forward);
    a.localAxis = qel::Vector4(axisLocal.x, axisLocal.y, axisLocal.z, 0.0f);
    a.userData = AttachmentUserData{};
    a.userData.words[0] = object;
    a.geometry = geometry;
    a.body = body;
    joint->SetDestroyCallback(&PushPull_NoJointCallback);
    // The order of the bodies matters: Process gets the object's body back as the joint's second
    // body.
    joint->InitFixed(body, objectBody, e);
    joint->SetSolverIterations(t->jointIterations);
    a.joint = joint;
    a.blendX = a.blendY = 0.0f;
    PushPull_Attached(me, object, kAttachKindPushPull, PushPull_EngagementValue(object));
    if (player->m_cameraManager != nullptr)
        player->m_cameraManager->BeginObjectCamera(object, engagement != nullptr ? engagement->handles[0].Get() : nullptr);
    // DetachEntry does nothing while this is 0, so it is set once everything it has to undo is in
    // place.
    a.attached = 1;
}

void PlayerSC_PushPull::DetachEntry(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    PushPullAttachment& a = player->m_pushPull;
    // Makes a repeated detach, or one after a refused attach, do nothing.
    if (a.attached == 0) return;
    Instance* object = PushPull_Live(a.object);
    // A replica has no proxy, joint or object camera to undo, so it takes its own shorter path.
    if (PushPull_IsReplica(agent->owner)) {
        if (object == nullptr || (object->flags & kObjectFlagTornDown) != 0) return;
        if (PlayerRemoteController* remote = PlayerRemoteController::Of(agent->owner)) remote->holdFlag = 1;
        // Both players may hold the same object: the local player's hold stays.
        const Player* local = PushPull_FirstLocalPlayer();
        if (local == nullptr || PushPull_Live(local->m_pushPull.object) != object) {
            INSTANCE_PostMessage(object, kMessageReleased, kAttachKindPushPull);
            object->flags &= ~kObjectFlagHeldByPlayer;
        }
        NsInstance_RaiseReleaseEvent(object, -1, kAttachKindPushPull);
        a.object.Set(nullptr);
        PushPull_SetPlaybackRate(agent, 1.0f);
        if (Body* body = PushPull_LiveBody(a.objectBody)) body->SetFlagBit8();
        a.localContactPoint = qel::Vector4();
        a.objectBody = nullptr;
        a.localGripPoint = qel::Vector4();
        a.localAxis = qel::Vector4();
        a.attached = 0;
        return;
    }
    if (Body* body = PushPull_LiveBody(a.objectBody); body != nullptr && IsOnlineGameActive()) body->ClearFlagBit9();
    // When the proxy's world is gone this is null, and the call below then only drops the
    // pointers.
    MultibodySystemImpl* world = PushPull_WorldOf(a.body);
    PushPull_DestroyProxy(world, a.geometry, a.body, true);
    a.joint = nullptr;
    // An object being torn down gets no release message or event. The local pointer was resolved
    // at the top, so it can still be used after the handle is cleared below.
    if (object != nullptr && (object->flags & kObjectFlagTornDown) == 0) PushPull_Released(object, kAttachKindPushPull);
    if (player->m_cameraManager != nullptr) player->m_cameraManager->ClearObjectCameraSettings();
    a.object.Set(nullptr);
    a.objectBody = nullptr;
    a.attached = 0;
    PushPull_SetPlaybackRate(agent, 1.0f);
    if (object != nullptr && IsOnlineGameActive() && !IsNetworkHost() && agent->owner->localController != nullptr) {
        // A client that is not the host passes control on after letting go. The controller is the
        // object's own or else its parent's, the same fallback PushPull_AnnounceAttach uses to
        // name the object.
        InstanceNetworkController* controller = object->localController;
        if (controller == nullptr && object->parent != nullptr) controller = object->parent->localController;
        if (NetworkManagerPC* net = GetNetworkManager(); net != nullptr && controller != nullptr)
            net->TransferInstanceControl(controller);
    }
}

// The player's position is updated by this state callback and not by Process, which only drives
// the object and the animation.
void PlayerSC_PushPull::Start(Agent* agent) { agent->SetStateCallback(&PlayerSC_PushPull::FollowObject); }

void PlayerSC_PushPull::Process(Agent* agent) {
    Player* player = agent->player;
    Instance* me = agent->owner;
    const PlayerPushPullTuning* t = PushPull_Tuning(agent);
    if (player == nullptr || me == nullptr || t == nullptr) return;
    PushPullAttachment& a = player->m_pushPull;
    if (PushPull_IsReplica(me)) {
        // A replica only keeps the body awake and animates; stick, force and proxy are left out.
        if (PushPull_Live(a.object) == nullptr || PushPull_LiveBody(a.objectBody) == nullptr) return;
        if (a.objectBody->IsAsleep()) a.objectBody->Wake();
        UpdateAnimation(agent, a.objectBody, Vector3());
        return;
    }
    // Without a live proxy there is no local hold, and this also covers a call before AttachEntry
    // has succeeded.
    if (PushPull_LiveBody(a.body) == nullptr) return;
    a.body->AddForce(Vector3(0.0f, 0.0f, kAttachProxyLift));
    const Vector3 facing = PushPull_Facing(me);
    const Vector3 side(facing.y * -1.0f, facing.x, 0.0f);   // up x facing
    Vector3 input;
    qel::Vector3FromHeading(input, player->m_stateControl != nullptr ? player->m_stateControl->moveStick.stickWorldHeading : 0.0f);
    input.w = 0.0f;
    input = input * StickMagnitude(player);
    const float angle = PushPull_SignedInputAngle(facing, side, input);
    const PushPullCones cones = PushPullCones::FromWidths(t->pushCone, t->pullCone);
    Body* objectBody = a.joint != nullptr ? a.joint->GetSecondBody() : nullptr;
    if (objectBody == nullptr) return;
    float speed = t->speed * player->m_strength;
    const float mass = objectBody->GetMass();
    // Limits the speed by momentum, so heavy objects move slower: a budget of 1000 with strength 1
    // allows a mass of 50 a speed of 20. A budget of 0 or less switches this off.
    if (t->momentumBudget > 0.0f && mass > 0.0f) speed = std::min(speed, t->momentumBudget * player->m_strength / mass);
    const Vector3 contact = objectBody->LocalToWorldPoint(Vector3(a.localContactPoint));
    // PushPull_DesiredVelocity negates the axis again through the stick's magnitude, so the two
    // signs cancel and a push goes along the stored axis. Change both or neither.
    const Vector3 axis = objectBody->LocalToWorldVector(Vector3(a.localAxis)) * -1.0f;
    const int32_t directionClass = PLAYER_ClassifyPushAngle(angle, cones);
    const Vector3 desired = PushPull_DesiredVelocity(player, angle, speed, directionClass, axis, cones);
    PLAYER_PushPullApplyForce(agent, objectBody, contact, desired);
    UpdateAnimation(agent, objectBody, desired);
}

void PlayerSC_PushPull::UpdateAnimation(Agent* agent, Body* objectBody, const Vector3&) {
    Player* player = agent->player;
    const PlayerPushPullTuning* t = PushPull_Tuning(agent);
    if (player == nullptr || objectBody == nullptr || t == nullptr) return;
    PushPullAttachment& a = player->m_pushPull;
    const Vector3 contact = objectBody->LocalToWorldPoint(Vector3(a.localContactPoint));
    // The blend and the rate follow the body's real velocity at the contact point, not the wanted
    // one, so straining against an object that will not move does not play as walking.
    const Vector3 velocity = objectBody->GetPointVelocity(contact);
    float blend[2] = {0.0f, 0.0f};
    const PlayerRemoteController* remote =
        PushPull_IsReplica(agent->owner) ? PlayerRemoteController::Of(agent->owner) : nullptr;
    if (remote != nullptr) {
        // The replicated blend is used as received; the playback rate below is still worked out
        // from this machine's copy of the body.
        blend[0] = remote->replicatedBlend[0];
        blend[1] = remote->replicatedBlend[1];
    } else {
        const Vector3 facing = PushPull_Facing(agent->owner);
        const Vector3 right(facing.y * -1.0f, facing.x, 0.0f);
        PLAYER_PushPullBlend(right, qel::kWorldUp, velocity, blend, t->speed, facing);
    }
    float stored[2];
    PushPull_StoreBlend(agent, stored, blend);
    a.blendX = stored[0];
    a.blendY = stored[1];
    PushPull_SetPlaybackRate(
        agent, PushPull_PlaybackRate(qel::Vector3LengthXY(velocity), t->rateFullSpeed, t->rateAtRest, t->rateAtFull));
}

void PlayerSC_PushPull::FollowObject(Agent* agent) {
    Player* player = agent->player;
    Instance* me = agent->owner;
    if (player == nullptr || me == nullptr) return;
    const PushPullAttachment& a = player->m_pushPull;
    Body* body = PushPull_LiveBody(a.objectBody);
    if (body == nullptr) return;
    const Vector3 grip = body->LocalToWorldPoint(Vector3(a.localGripPoint));
    // Only x and y follow the grip; the player's height is left to other code.
    me->position.x = grip.x;
    me->position.y = grip.y;
    me->moved = 1;
    Vector3 dir = body->LocalToWorldVector(Vector3(a.localAxis));
    dir.z = 0.0f;
    dir.w = 0.0f;
    // An axis with no horizontal part has no yaw, so the player keeps the rotation it had.
    if (qel::Vector3IsZeroXY(dir)) return;
    qel::Vector3NormalizeXY(dir);
    PushPull_FaceYaw(me, qel::Vector3ToYaw(dir));
}

void PushPull_FaceYaw(Instance* instance, float yaw) {
    qel::Quat q;
    qel::QuatFromAxisAngle(q, qel::kWorldUp, yaw);
    Vector3 euler;
    qel::EulerFromQuat(euler, q);
    // The whole rotation is replaced, so any pitch or roll the instance had is lost.
    instance->rotation = Vector3(euler.x, euler.y, euler.z);
}

Player* PushPull_FirstLocalPlayer() {
    const InstanceNetworkController* controller = PlayerManager::FindPlayerController();
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        Player* p = PlayerManager::GetPlayer(i);
        if (p == nullptr || p->m_instance == nullptr) continue;
        // With a player controller, the player whose net controller matches it is the local one.
        // Without one, the first player that is not remote controlled is taken. Null when nobody
        // fits, which DetachEntry allows for.
        if (controller != nullptr ? INSTANCE_GetNetController(p->m_instance) == controller
                                  : PLAYER_ActiveController(p->m_instance, InstanceNetworkController::kStateRemoteControlled) == nullptr)
            return p;
    }
    return nullptr;
}
