// The grapple rope's chain of bodies: the user body that stands in for the
// hanging player, the rappel body at the free end of the wrapped part with
// its rope joint, the anchor at the hook and the wrap nodes between.
#include <cmath>

#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "game/gear/grapple_rope.h"
#include "game/player/item_record.h"
#include "game/player/player_manager.h"
#include "instance/messages/instance_message.h"
#include "instance/markup/markup_item.h"
#include "instance/record/instance.h"
#include "instance/record/instance_grapple_info.h"
#include "net/network_manager.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/physics_proxy.h"

using qel::Vector3;

// Builds, moves and tears down the physics bodies and joints behind a grapple rope and keeps its
// list of wrap nodes. The list runs from the user's end at its head to the anchor at its tail, and
// during a rappel the rappel body sits at the head node, or at the anchor body when there are no
// nodes. BeginRappel makes a user body if none exists, then the rappel body, then the rope joint
// between them, and EndRappel takes the rappel down again. When the rappeller is what the anchor
// holds, both turn the chain round through ReanchorOnUser, so the head stays the user's end.
// Adding or removing the head node rebuilds the rappel body and rope joint at the new end.
float g_grappleLengthOverride = -1.0f;

namespace {

// The body table.
constexpr float kUserBodyRadius = 30.0f;
constexpr float kUserFriction = 0.05f;
constexpr float kUserContactCoefficient = 0.1f;
constexpr uint8_t kUserGeometryFlags = 0xF;
constexpr int32_t kUserCollisionClass = 4;
constexpr float kRappelRadius = 3.950625f;
constexpr float kRappelMass = 55.0f;
constexpr float kRappelFriction = 0.01f;
constexpr float kLinkRadius = 4.74075f;   // anchor and bend bodies; the rappel body's inertia
constexpr float kLinkMass = 5.0f;
constexpr float kLinkDamping = 0.02f;
constexpr int32_t kRopeSolverIterations = 20;
// Never asleep: {linear, angular threshold, countdown, may sleep}.
const qel::Vector4 kNeverSleeps(0.5f, 0.01f, 30.0f, 0.0f);
constexpr float kMoveRappelMinSquared = 1.0f;

constexpr int32_t kMessageRopeNotice = 269;
constexpr uintptr_t kNoticeRappelExists = 15;
constexpr uint32_t kPlayerSupportJointFlag = 0x400;   // Player::m_flags
constexpr int32_t kHandMarker = 5;
constexpr int32_t kUpperBodyBone = 1;
constexpr int32_t kReanchorBone = 7;

// Geometries and joints keep pointers to these records as their user data, so the storage has to
// outlive them; being static and shared by the ropes, it does.
GeometryOwner s_userRecords[2];

// Clears w only and keeps z, so a caller that wants a horizontal vector has to zero z itself, as
// ReanchorOnUser does.
Vector3 Flat3(const Vector3& v) { return Vector3(v.x, v.y, v.z, 0.0f); }
GeometryOwner s_userSlot;

// Takes the world from a body the rope already has, so that objects are freed where they were
// made. The result can be null, and the teardown code then skips the world calls and just clears
// its pointers.
MultibodySystemImpl* World(const GrappleRope& rope) {
    if (rope.anchorBody != nullptr && rope.anchorBody->world != nullptr) return rope.anchorBody->world;
    if (rope.m_userBody != nullptr && rope.m_userBody->world != nullptr) return rope.m_userBody->world;
    return PeekMultibodySystem();
}

// For code that creates objects: GetMultibodySystem returns a reference, so the result is never
// null here.
MultibodySystemImpl* WorldOrGame(const GrappleRope& rope) {
    MultibodySystemImpl* world = World(rope);
    return world != nullptr ? world : &GetMultibodySystem();
}

// The body that carries an instance: its physics proxy's, else its rigid body.
Body* CarryingBody(const Instance* instance) {
    if (instance == nullptr) return nullptr;
    if (instance->physicsProxy != nullptr && instance->physicsProxy->body != nullptr) return instance->physicsProxy->body;
    return static_cast<Body*>(instance->rigidBody);
}

// The instance must not be null. Without bone matrices, or with an index outside 0 to count - 1,
// the instance's own position stands in, so callers get a usable point in either case.
Vector3 BoneTranslation(const Instance* instance, int32_t bone) {
    if (instance->boneMatrices == nullptr || bone < 0 || bone >= INSTANCE_GetBoneCount(instance))
        return instance->position;
    const qel::Matrix4& m = instance->boneMatrices[bone];
    return Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// Where the rope leaves `who`: its marker 5, else its second bone.
qel::Vector4 HandPointOf(const Instance* who) {
    qel::Matrix4 m;
    Vector3 at = INSTANCE_GetMarkerMatrixByFirstId(who, kHandMarker, m, false)
                     ? Vector3(m.m[3][0], m.m[3][1], m.m[3][2])
                     : BoneTranslation(who, kUpperBodyBone);
    return qel::Vector4(at.x, at.y, at.z, 1.0f);
}

bool IsPlayer(const Instance* instance) {
    return instance != nullptr && ((instance->flags & kInstanceFlagPlayer) != 0 || INSTANCE_GetPlayer(instance) != nullptr);
}

// Both pointers are references to the caller's fields and end up null even when the world is
// missing, so a second call does nothing. The geometry comes off the body before it is destroyed,
// which leaves the body no pointer to a dead shape, and the ownership and liveness checks let
// objects that are already gone be passed in.
void FreeGeometryAndBody(MultibodySystemImpl* world, Geometry*& geometry, Body*& body) {
    if (world != nullptr) {
        if (geometry != nullptr && world->OwnsGeometry(geometry)) {
            if (body != nullptr) body->RemoveGeometry(geometry);
            world->DestroyGeometry(geometry);
        }
        if (body != nullptr && world->IsLiveBody(body)) world->DestroyBody(body);
    }
    geometry = nullptr;
    body = nullptr;
}

// A sphere of `radius` on a new body of `mass` at `position`; false (nothing
// kept) when the world is out of space.
bool MakeSphereBody(MultibodySystemImpl* world, float radius, float mass, float inertiaRadius, const Vector3& position,
                    Geometry*& geometry, Body*& body) {
    geometry = world->CreateGeometry();
    body = geometry != nullptr ? world->CreateBody() : nullptr;
    if (body == nullptr) {
        if (geometry != nullptr) world->DestroyGeometry(geometry);
        geometry = nullptr;
        return false;
    }
    geometry->InitSphere(radius, Vector3());
    geometry->SetLocalOrientation(qel::kQuatIdentity);
    MassProperties m;
    // The inertia radius is separate from the collision radius: the rappel body collides at
    // 3.950625 but takes its inertia from 4.74075, which is 1.2 times as large.
    m.InitSphere(mass, inertiaRadius);
    body->SetMassProperties(m);
    body->AddGeometry(geometry);
    body->SetOrientation(qel::kQuatIdentity);
    body->SetPosition(position);
    return true;
}

}  // namespace

// Index 0 gives the first record and any other value the second, so an out of range index such as
// 2 or -1 cannot read past the array.
GeometryOwner* GrappleRope_UserRecord(int32_t index) { return &s_userRecords[index == 0 ? 0 : 1]; }
GeometryOwner* GrappleRope_UserSlot() { return &s_userSlot; }

// Clears the joint pointer of the wrap node that owned a destroyed joint, so a later Destroy does
// not work with a stale pointer. The rope joint registers this callback too, but the search is
// limited to fixed joints, the kind the wrap nodes make. The rope comes from the record's data or,
// when that is null, from the grapple hold of the record's owner.
void GrappleRope_JointDestroyed(void* userData, Joint* joint) {
    if (joint == nullptr || joint->GetType() != kJointFixed) return;
    const auto* record = static_cast<const GeometryOwner*>(userData);
    auto* rope = record != nullptr ? static_cast<GrappleRope*>(record->data) : nullptr;
    if (rope == nullptr && record != nullptr && record->owner != nullptr && record->owner->serial != 0)
        rope = PLAYER_GetGrappleHold(record->owner).rope;
    if (rope == nullptr) return;
    for (WrapNode* node = rope->m_wrapNodes; node != nullptr; node = node->next)
        if (node->joint == joint) node->joint = nullptr;
}

// Frees the joint before the body it is attached to, then resets the fields so the link can be
// used again. It leaves list links alone: RemoveWrapNode unlinks a node after destroying it and
// still needs next and prev.
void PhysicsLink::Destroy() {
    MultibodySystemImpl* world = body != nullptr && body->world != nullptr ? body->world : PeekMultibodySystem();
    if (joint != nullptr && world != nullptr && world->IsLiveJoint(joint)) {
        // The callback is cleared first, otherwise destroying the joint would call back into the
        // rope while the link is half torn down.
        joint->SetDestroyCallback(nullptr);
        world->DestroyJoint(joint);
    }
    joint = nullptr;
    FreeGeometryAndBody(world, geometry, body);
    flags = 0;
    counter = 0;
    owner = nullptr;
    instance.Set(nullptr);
    point = qel::Vector4();
    second = qel::Vector4();
}

// Works on local pointers until sphere, body and joint all exist, so a failure leaves the node's
// fields as they were and AddWrapNode can put it back in the pool. With nothing attached, the
// fixed joint gets a null first body.
bool WrapNode::Init(const Vector3& position, const Vector3& bendDirection, Instance* attached, GrappleRope* rope) {
    if (rope == nullptr) return false;
    MultibodySystemImpl* world = WorldOrGame(*rope);
    Geometry* g = nullptr;
    Body* b = nullptr;
    if (!MakeSphereBody(world, kLinkRadius, kLinkMass, kLinkRadius, position, g, b)) return false;
    Joint* j = world->CreateJoint();
    if (j == nullptr) {
        FreeGeometryAndBody(world, g, b);
        return false;
    }
    g->SetFriction(0.0f);
    g->SetContactCoefficient(0.0f);
    g->SetFlags(0);
    g->SetUserData(GrappleRope_UserRecord(0));
    b->SetLinearDamping(kLinkDamping);
    b->SetAngularDamping(kLinkDamping);
    b->SetUserData(s_userRecords[1].owner);
    b->SetName("Bend Body");
    j->InitFixed(static_cast<Body*>(attached != nullptr ? attached->rigidBody : nullptr), b, position);
    j->SetEnabled(false);
    j->SetUserData(GrappleRope_UserRecord(0));
    j->SetDestroyCallback(&GrappleRope_JointDestroyed);
    body = b;
    geometry = g;
    joint = j;
    owner = rope;
    instance.Set(attached);
    point = qel::Vector4(position.x, position.y, position.z, 1.0f);
    second = qel::Vector4(bendDirection.x, bendDirection.y, bendDirection.z, 0.0f);
    counter = 0;
    flags = kGrappleNodeHeld;
    return true;
}

// Serves both the wrap list and the free pool, depending on which head is passed. The head moves
// on before the node's own links are cleared, and the node leaves with both links null, which the
// insertion code relies on.
void WrapNode::Unlink(WrapNode*& head, WrapNode* node) {
    if (node == nullptr) return;
    if (head == node) head = node->next;
    if (node->prev != nullptr) node->prev->next = node->next;
    if (node->next != nullptr) node->next->prev = node->prev;
    node->prev = nullptr;
    node->next = nullptr;
}

// Replaces m_userBody and m_userGeometry without freeing what they held, so callers check that
// there is no user body first. The rope's user should be set by then, because it is written into
// the shared slot and into the body's user data.
Body* GrappleRope::CreateUserBody(const Vector3& position, const qel::Quat& rotation, const UserBodyParams& params) {
    MultibodySystemImpl* world = WorldOrGame(*this);
    Geometry* g = nullptr;
    Body* b = nullptr;
    // A mass of zero or less becomes 1, so the mass properties are never built from a non-positive
    // value.
    const float mass = params.mass > 0.0f ? params.mass : 1.0f;
    if (!MakeSphereBody(world, kUserBodyRadius, mass, kUserBodyRadius, position, g, b)) return nullptr;
    g->SetFriction(kUserFriction);
    g->SetContactCoefficient(kUserContactCoefficient);
    g->SetFlags(kUserGeometryFlags);
    g->SetCollisionClass(kUserCollisionClass);
    g->SetUserData(&s_userSlot);
    s_userSlot.owner = user;
    b->SetLinearDamping(params.linearDamping);
    b->SetAngularDamping(params.angularDamping);
    b->SetUserData(user);
    b->SetName("[GrappleRope] User Body");
    b->SetSleepParameters(kNeverSleeps);
    m_userGeometry = g;
    m_userBody = b;
    // The yaw of the rotation's y axis flattened: atan2(-y, -x) - pi/2.
    qel::Matrix4 m;
    qel::Matrix4FromQuat(m, rotation);
    Vector3 axis(m.m[1][0], m.m[1][1], 0.0f);
    qel::Vector3SafeNormalize(axis);
    // With the identity rotation the y axis is (0, 1), so atan2(-1, -0) gives -pi/2, and taking
    // off another pi/2 gives -pi before the wrap.
    m_userYaw = qel::AngleWrapTwoPi(std::atan2(-axis.y, -axis.x) - static_cast<float>(qel::kPi) * 0.5f);
    return b;
}

// Does nothing when a user body exists already, when there is no player, or before the anchor
// holds something. A player with the support flag also gets a fixed joint to the rigid body of
// what they ride, or to a null body when they ride nothing. If that joint cannot be made, the user
// body stays without it.
void GrappleRope::SpawnUserBody(Instance* player, const UserBodyParams& params) {
    if (m_userBody != nullptr || player == nullptr || anchor.Get() == nullptr) return;
    qel::Quat rotation = qel::kQuatIdentity;
    if (const Body* own = CarryingBody(player)) rotation = own->GetOrientation();
    // Has to come before CreateUserBody, which copies user into the slot and the body.
    if (user == nullptr) user = player;
    if (CreateUserBody(BoneTranslation(player, kUpperBodyBone), rotation, params) == nullptr) return;
    const Player* p = INSTANCE_GetPlayer(player);
    if (m_item.Get() == nullptr || p == nullptr || (p->m_flags & kPlayerSupportJointFlag) == 0) return;
    MultibodySystemImpl* world = WorldOrGame(*this);
    Joint* j = world->CreateJoint();
    if (j == nullptr) return;
    Body* support = static_cast<Body*>(p->ridden.Get() != nullptr ? p->ridden.Get()->rigidBody : nullptr);
    j->InitFixed(support, m_userBody, m_userBody->GetPosition());
    m_supportJoint = j;
}

// Assigns the rope's fields only once sphere, body and joint exist, so a false return leaves them
// untouched. It does not free an earlier set; callers clear that first through DestroyRappelBody
// or, in BeginRappel, refuse to start. The ball joint begins disabled.
bool GrappleRope::CreateRappelBody(const Vector3& position, const qel::Quat& orientation) {
    MultibodySystemImpl* world = WorldOrGame(*this);
    Geometry* g = nullptr;
    Body* b = nullptr;
    if (!MakeSphereBody(world, kRappelRadius, kRappelMass, kLinkRadius, position, g, b)) return false;
    Joint* j = world->CreateJoint();
    if (j == nullptr) {
        FreeGeometryAndBody(world, g, b);
        return false;
    }
    g->SetFriction(kRappelFriction);
    g->SetContactCoefficient(kRappelFriction);
    g->SetFlags(0);
    g->SetUserData(GrappleRope_UserRecord(1));
    b->SetOrientation(orientation);
    b->SetLinearDamping(kLinkDamping);
    b->SetAngularDamping(kLinkDamping);
    b->SetUserData(m_item.Get());
    b->SetName("[GrappleRope] Rappel Body");
    b->SetSleepParameters(kNeverSleeps);
    j->InitBall(nullptr, b, position);
    j->SetEnabled(false);
    j->SetSolverIterations(kRopeSolverIterations);
    j->SetUserData(GrappleRope_UserRecord(1));
    m_rappelGeometry = g;
    m_rappelBody = b;
    m_rappelJoint = j;
    return true;
}

// Returns whether there was a rappel body to free. With a body present neither joint is destroyed
// by name: they are left to go with the body, and both pointers are dropped afterwards.
bool GrappleRope::DestroyRappelBody() {
    MultibodySystemImpl* world = m_rappelBody != nullptr && m_rappelBody->world != nullptr ? m_rappelBody->world
                                                                                                : World(*this);
    if (world != nullptr) {
        // Callbacks are cleared while the joints are still live, so freeing the body below does
        // not call back into the rope.
        if (m_ropeJoint != nullptr && world->IsLiveJoint(m_ropeJoint)) m_ropeJoint->SetDestroyCallback(nullptr);
        if (m_rappelJoint != nullptr && world->IsLiveJoint(m_rappelJoint)) {
            m_rappelJoint->SetDestroyCallback(nullptr);
            // A set made without a body of its own still frees its joint.
            if (m_rappelBody == nullptr) world->DestroyJoint(m_rappelJoint);
        }
    }
    // Read before the next call, which sets m_rappelBody to null.
    const bool freed = m_rappelBody != nullptr;
    FreeGeometryAndBody(world, m_rappelGeometry, m_rappelBody);
    m_rappelJoint = nullptr;
    m_ropeJoint = nullptr;
    return freed;
}

// Ties the rappel body at `at` to the centre of the user body. The joint starts disabled, and
// m_ropeJoint is overwritten, so any former rope joint must be gone already.
bool GrappleRope::CreateRopeJoint(Body* rappelBody, Body* userBodyIn, const Vector3& at) {
    if (rappelBody == nullptr || userBodyIn == nullptr) return false;
    MultibodySystemImpl* world = rappelBody->world != nullptr ? rappelBody->world : WorldOrGame(*this);
    Joint* j = world->CreateJoint();
    if (j == nullptr) return false;
    j->InitRope(rappelBody, userBodyIn, at, userBodyIn->GetPosition(), 0.0f);
    j->SetEnabled(false);
    j->SetSolverIterations(kRopeSolverIterations);
    j->SetUserData(GrappleRope_UserRecord(0));
    j->SetDestroyCallback(&GrappleRope_JointDestroyed);
    m_ropeJoint = j;
    return true;
}

bool GrappleRope::CreateAnchor(Instance* held, const Vector3& point, const Vector3& direction) {
    MultibodySystemImpl* world = WorldOrGame(*this);
    // The centre sits one radius off the hook point along the direction, so the sphere touches the
    // point instead of being centred on it. For a point at z 100 and direction (0, 0, -1) the
    // centre lies at z 95.25925.
    const Vector3 at(point.x + kLinkRadius * direction.x, point.y + kLinkRadius * direction.y,
                     point.z + kLinkRadius * direction.z);
    Geometry* g = nullptr;
    Body* b = nullptr;
    if (!MakeSphereBody(world, kLinkRadius, kLinkMass, kLinkRadius, at, g, b)) return false;
    g->SetFriction(0.0f);
    g->SetContactCoefficient(0.0f);
    g->SetFlags(0);
    g->SetUserData(GrappleRope_UserRecord(0));
    b->SetLinearDamping(kLinkDamping);
    b->SetAngularDamping(kLinkDamping);
    b->SetUserData(m_item.Get());
    b->SetName("Anchor Body");
    anchorGeometry = g;
    anchorBody = b;
    anchorPoint = qel::Vector4(at.x, at.y, at.z, 1.0f);
    segmentStart = anchorPoint;
    anchor.Set(held);
    Body* heldBody = CarryingBody(held);
    anchorDirection = qel::Vector4(direction.x, direction.y, direction.z, 0.0f);
    // Without a body to hang on, the result is false but the anchor body, its point and the held
    // instance stay set; the direction then remains in world space and there is no anchor joint.
    if (heldBody == nullptr) return false;
    // Stored in the held body's space, so the direction can follow that body when it turns.
    const Vector3 local = heldBody->WorldToLocalVector(direction);
    anchorDirection = qel::Vector4(local.x, local.y, local.z, 0.0f);
    Joint* j = world->CreateJoint();
    if (j == nullptr) return false;
    j->InitBall(heldBody, b, at);
    j->SetEnabled(false);
    j->SetUserData(GrappleRope_UserRecord(0));
    anchorJoint = j;
    return true;
}

namespace {

// The anchor link goes: its joint (callback cleared), sphere and body.
void DestroyAnchor(GrappleRope& rope) {
    PhysicsLink link;
    link.body = rope.anchorBody;
    link.joint = rope.anchorJoint;
    link.geometry = rope.anchorGeometry;
    link.Destroy();
    // The link cleared only its own copies of the pointers, so the rope's have to be cleared here
    // as well.
    rope.anchorBody = nullptr;
    rope.anchorJoint = nullptr;
    rope.anchorGeometry = nullptr;
    rope.anchor.Set(nullptr);
}

void SetMarkupEnabled(GrappleRope& rope, bool enabled) {
    // With no markup item the record's flag is left alone too, so the two flags change together.
    // The top bit set means disabled.
    if (rope.m_markupItem == nullptr) return;
    if (enabled) {
        rope.m_markupItem->flags &= ~0x80000000u;
        rope.record.flags &= ~0x80000000u;
    } else {
        rope.m_markupItem->flags |= 0x80000000u;
        rope.record.flags |= 0x80000000u;
    }
}

}  // namespace

// Moves the anchor to the user and reverses the wrap list to match; the caller then swaps user and
// target. If the user or the anchored instance is missing the anchor stays, but the list is still
// reversed.
void GrappleRope::ReanchorOnUser() {
    Instance* holder = user;
    Instance* end = anchor.Get();
    if (holder != nullptr && end != nullptr) {
        // Measured before DestroyAnchor, which clears the anchor. From a bone at (0, 0, 0) to an
        // end at (30, 40, -50) the flattened unit direction is (0.6, 0.8, 0).
        Vector3 d = Flat3(end->position - BoneTranslation(holder, kUpperBodyBone));
        d.z = 0.0f;
        qel::Vector3NormalizeXY(d);
        d.z = 0.0f;
        d.w = 0.0f;
        // Straight below the holder the flattened direction is zero: the
        // holder's own facing stands in.
        if (qel::Vector3IsZero(d)) qel::Vector3FromHeading(d, holder->rotation.z);
        d.w = 0.0f;
        DestroyAnchor(*this);
        CreateAnchor(holder, BoneTranslation(holder, kReanchorBone), d);
    }
    // The list reversed in place: each node's links swapped.
    WrapNode* node = m_wrapNodes;
    WrapNode* last = nullptr;
    for (int32_t guard = nodeCount; node != nullptr && guard-- >= 0;) {
        WrapNode* next = node->next;
        node->next = node->prev;
        node->prev = next;
        last = node;
        node = next;
    }
    // For nodes A, B, C with A at the head, the loop ends on C, whose next is now B, so C becomes
    // the head and A the tail beside the new anchor. An empty list stays empty.
    if (last != nullptr) m_wrapNodes = last;
    // The anchor body has moved to the other end, so the length measured from it has changed.
    m_fixedLength = GetFixedLength();
}

void GrappleRope::BeginRappel(Instance* rappeller, const Vector3& position, const UserBodyParams& params) {
    if (rappeller == nullptr) return;
    // Any one leftover of a former rappel refuses the new one, before the swap state or flags are
    // touched.
    if (m_rappelGeometry != nullptr || m_rappelBody != nullptr || m_rappelJoint != nullptr || m_ropeJoint != nullptr) {
        INSTANCE_PostMessage(rappeller, kMessageRopeNotice, kNoticeRappelExists);
        return;
    }
    m_swapped = 0;
    // With user U, and T as both target and anchored instance, a rappel by T leaves U anchored, T
    // as user and U as target. ReanchorOnUser has to run before the swap, since it anchors to
    // whoever is user at that moment.
    if (rappeller == anchor.Get()) {
        ReanchorOnUser();
        m_swapped = 1;
        Instance* formerUser = user;
        user = target.Get();
        target.Set(formerUser);
        if (user != nullptr) m_handPoint = HandPointOf(user);
    }
    const NetworkManagerPC* net = GetNetworkManager();
    const bool online = net != nullptr && net->IsInOnlineSession();
    flags &= ~kGrappleRopeFlagRappelUserBody;
    // In an online session the bodies are made only for a rappeller with a local controller; for
    // others just the swap, flags and reel state change.
    if (!online || rappeller->localController != nullptr) {
        // A user body the tug already built for this rope is the one the
        // rappel hangs from: a second would leave the swing states on the old.
        if (m_userBody == nullptr) {
            qel::Quat rotation = qel::kQuatIdentity;
            if (const Body* own = CarryingBody(rappeller)) rotation = own->GetOrientation();
            if (CreateUserBody(position, rotation, params) != nullptr) flags |= kGrappleRopeFlagRappelUserBody;
        }
        if (m_userBody != nullptr) {
            Vector3 end;
            // The reversed list must be in place by now, because the end point is normally read
            // from its head node.
            if (!GetEndPoint(m_item.Get(), end)) end = position;
            // The joint holds at the rope's end so that its length is the
            // free rope to the user; held at the user's own bone it would
            // start at nothing and reeling would measure nothing.
            if (CreateRappelBody(end, qel::kQuatIdentity)) CreateRopeJoint(m_rappelBody, m_userBody, end);
        }
    }
    flags |= kGrappleRopeFlagRappelling;
    m_turnRate = 0.0f;
    m_reelStartTick = 0;
    m_reelSpeed = 0.0f;
    SetMarkupEnabled(*this, false);
}

void GrappleRope::EndRappel() {
    MultibodySystemImpl* world = World(*this);
    if (m_supportJoint != nullptr && world != nullptr && world->IsLiveJoint(m_supportJoint)) world->DestroyJoint(m_supportJoint);
    m_supportJoint = nullptr;
    DestroyRappelBody();
    // The user body is freed only if BeginRappel made it; one from SpawnUserBody was there before
    // the rappel and survives it.
    if ((flags & kGrappleRopeFlagRappelUserBody) != 0) {
        FreeGeometryAndBody(world, m_userGeometry, m_userBody);
        s_userSlot.owner = nullptr;
    }
    flags &= ~(kGrappleRopeFlagRappelling | kGrappleRopeFlagRappelUserBody);
    if (m_swapped != 0) {
        // Undoes the swap in the same order as BeginRappel: from T as user and U as target, the
        // anchor returns to T, then U is user and T target again.
        ReanchorOnUser();
        Instance* formerUser = user;
        user = target.Get();
        target.Set(formerUser);
        m_swapped = 0;
        if (user != nullptr) m_handPoint = HandPointOf(user);
    }
    const Instance* held = anchor.Get();
    if (held != nullptr && !IsPlayer(held)) SetMarkupEnabled(*this, true);
}

// Length of the wrapped part, from the anchor body through the nodes to the head; the free stretch
// from there to the user is not counted. With the anchor at (0, 0, 0), the tail at (0, 0, -100)
// and the head at (0, 50, -100) it is 100 + 50 = 150. No anchor body or no nodes gives 0.
float GrappleRope::GetFixedLength() const {
    if (anchorBody == nullptr) return 0.0f;
    const WrapNode* last = m_wrapNodes;
    // The list has no stored tail, so it is walked each time; the guard ends the walk if the links
    // ever form a loop.
    for (int32_t guard = nodeCount; last != nullptr && last->next != nullptr && guard-- > 0;) last = last->next;
    float length = 0.0f;
    Vector3 at = anchorBody->GetPosition();
    for (int32_t guard = nodeCount; last != nullptr && guard-- >= 0; last = last->prev) {
        if (last->body == nullptr) continue;
        const Vector3 p = last->body->GetPosition();
        length += qel::Vector3Distance(at, p);
        at = p;
    }
    return length;
}

// Gives the far end of the free stretch as seen from `who`. The anchored instance looks along the
// rope from the tail and gets the last node, else the user; anyone else gets the head node, else
// the anchor. On false, out is left unset.
bool GrappleRope::GetEndPoint(const Instance* who, Vector3& out) const {
    const Instance* held = anchor.Get();
    if (who != nullptr && who == held) {
        const WrapNode* last = m_wrapNodes;
        for (int32_t guard = nodeCount; last != nullptr && last->next != nullptr && guard-- > 0;) last = last->next;
        if (last != nullptr && last->body != nullptr) out = last->body->GetPosition();
        else if (m_userBody != nullptr) out = m_userBody->GetPosition();
        else if (user != nullptr) out = user->position;
        else return false;
        return true;
    }
    if (m_wrapNodes != nullptr && m_wrapNodes->body != nullptr) {
        out = m_wrapNodes->body->GetPosition();
        return true;
    }
    if (anchorBody != nullptr) {
        out = anchorBody->GetPosition();
        return true;
    }
    if (held != nullptr) {
        // Before the anchor body exists: a held player's upper body, else
        // what the rope holds.
        out = IsPlayer(held) ? BoneTranslation(held, kUpperBodyBone) : held->position;
        return true;
    }
    const Instance* owner = user != nullptr ? user : who;
    if (owner == nullptr) return false;
    out = owner->position;
    return true;
}

void GrappleRope::MoveRappelBody(const Vector3& to) {
    if (m_rappelBody == nullptr) return;
    const Vector3 d = Flat3(to - m_rappelBody->GetPosition());
    // Shifts shorter than 1 unit are ignored: (0.6, 0.6, 0) has squared length 0.72 and leaves the
    // body where it is, while (1, 0, 0) moves it.
    if (qel::Vector3LengthSquared(d) < kMoveRappelMinSquared) return;
    m_rappelBody->SetPosition(to);
    m_rappelBody->SetOrientation(qel::kQuatIdentity);
    // The shift itself becomes the velocity, so a move of 3 along x leaves a velocity of 3 along
    // x. It was measured before SetPosition, after which the difference would be zero.
    m_rappelBody->SetLinearVelocity(d);
}

namespace {

// The rappel body and the rope joint start again at `at`.
void MoveRappelSet(GrappleRope& rope, const Vector3& at) {
    if (rope.m_rappelBody == nullptr) return;
    // The body and joints are replaced rather than moved, so pointers to them taken before this
    // call are stale afterwards.
    rope.DestroyRappelBody();
    if (rope.CreateRappelBody(at, qel::kQuatIdentity) && rope.m_userBody != nullptr)
        rope.CreateRopeJoint(rope.m_rappelBody, rope.m_userBody, at);
}

}  // namespace

// Takes a node from the pool and puts it behind `after`, or at the head when `after` is null.
// Returns false when the pool is empty or the physics objects cannot be made, with the wrap list
// unchanged.
bool GrappleRope::AddWrapNode(const Vector3& at, const Vector3& bendDirection, Instance* touched, WrapNode* after) {
    WrapNode* node = m_freeNodes;
    if (node == nullptr) return false;
    WrapNode::Unlink(m_freeNodes, node);
    if (!node->Init(at, bendDirection, touched, this)) {
        // Unlink left prev null, so the node can go straight back as the head of the pool.
        node->next = m_freeNodes;
        if (m_freeNodes != nullptr) m_freeNodes->prev = node;
        m_freeNodes = node;
        return false;
    }
    if (after == nullptr) {
        // A new head is the new end of the wrapped part, so the rappel body and rope joint restart
        // there; a node further in leaves that end alone.
        MoveRappelSet(*this, at);
        node->next = m_wrapNodes;
        if (m_wrapNodes != nullptr) m_wrapNodes->prev = node;
        m_wrapNodes = node;
    } else {
        node->prev = after;
        node->next = after->next;
        if (after->next != nullptr) after->next->prev = node;
        after->next = node;
    }
    m_fixedLength = GetFixedLength();
    return true;
}

void GrappleRope::RemoveWrapNode(WrapNode* node) {
    if (node == nullptr) return;
    if (node == m_wrapNodes && m_rappelBody != nullptr) {
        // Read while the node is still linked: the rappel end falls back to the next node, or to
        // the anchor when this was the last one.
        const Body* next = node->next != nullptr ? node->next->body : anchorBody;
        if (next != nullptr) MoveRappelSet(*this, next->GetPosition());
    }
    node->Destroy();
    WrapNode::Unlink(m_wrapNodes, node);
    // To the end of the pool.
    WrapNode* tail = m_freeNodes;
    for (int32_t guard = nodeCount; tail != nullptr && tail->next != nullptr && guard-- > 0;) tail = tail->next;
    if (tail == nullptr) {
        m_freeNodes = node;
    } else {
        tail->next = node;
        node->prev = tail;
    }
    m_fixedLength = GetFixedLength();
}

float PLAYER_GrappleItemFloat(const Instance* item, uint32_t offset, float fallback) {
    const uint8_t* bytes = item != nullptr ? ItemObjectBytes(item, offset, 4) : nullptr;
    if (bytes == nullptr) return fallback;
    float f = 0.0f;
    // Copied bytewise because the data is a raw byte pointer that need not be aligned for a float.
    __builtin_memcpy(&f, bytes, 4);
    return f;
}

// The held instance's own range comes first, then the global override, then the item's tuning, and
// 0 if that cannot be read. An override of 500 against an own range of 300 gives 300; the default
// override of -1 is not positive and so is off.
float PLAYER_GetGrappleMaxLength(const Instance* item, Instance* held) {
    if (const GrappleInfo* info = INSTANCE_GetGrappleInfo(held); info != nullptr && info->useOwnRange != 0)
        return info->range;
    if (g_grappleLengthOverride > 0.0f) return g_grappleLengthOverride;
    return PLAYER_GrappleItemFloat(item, kGrappleRopeTuningOffset + kGrappleTuningMaxLength, 0.0f);
}
