/*
 * Resolves the hit of a launched object at launch by ray cast, before it has moved.
 * LaunchInstantHit casts the line, turns the body and fills a ProjectileAttachRecord, then passes
 * it on: a mesh face goes to ProjectileHitSurface, a character or character-sided owner to
 * ProjectileHitInstance, other geometry to ProjectileHitObject. The last two find their victim
 * differently: ProjectileHitInstance reads it from stuckIn, which must be set first, while
 * ProjectileHitObject takes it from the geometry. World, object and grapple hits are rewritten as
 * a ContactPoint so that the projectile family answers them with its physics contact code. Once
 * kProjectileSpent is set, ProjectileHitInstance refuses further hits.
 */
#include "objects/family/projectile_hit.h"

#include <memory>
#include <vector>

#include "core/math/quat.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_post_physics.h"
#include "instance/record/collision_classes.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "objects/family/corner_placement.h"
#include "objects/family/launched_object.h"
#include "objects/family/object_launch.h"
#include "objects/family/projectile_damage.h"
#include "objects/family/projectile_family.h"
#include "physics/contact.h"
#include "physics/body.h"
#include "physics/collision_mesh.h"
#include "physics/collision_ray.h"
#include "physics/geometry.h"

using qel::Vector3;

namespace {

constexpr int32_t kHitQueryProjectileData = 59;
// Tested on the instance hit: it selects ProjectileHitInstance for something that is not a
// character, and the achievement requires it.
constexpr uint32_t kHitObjectWordCharacterSide = 0x4;      // bit 2
// Tested on the projectile: without it a character hit is dropped before deflection and damage,
// and the projectile is not spent.
constexpr uint32_t kHitObjectWordHitsCharacters = 0x800;   // bit 11
// A bit of LaunchedObject::flags, not of the ProjectileRecord word that hides it by name and has
// its own 0x2.
constexpr uint32_t kProjectileAttachedState = 0x2;
constexpr int32_t kHitOnHitStuck = 2;
constexpr int32_t kHitOnHitStuckAttached = 3;
constexpr int32_t kHitOnHitGrapple = 4;
constexpr int32_t kHitOnHitObjectAction = 5;
constexpr uint8_t kHitAnimEventAllSections = 255;

bool HitIsCharacter(const Instance* i) { return (i->flags & kInstanceFlagPlayer) != 0; }
bool HitBlocked(const Instance* i) { return (i->flags2 & kInstanceFlag2SwitchedOff) != 0; }

// Relies on userData being either null or a GeometryOwner; the cast cannot check it. Null means
// that nobody owns the geometry.
Instance* HitGeometryOwner(const Geometry* g) {
    const auto* r = g != nullptr ? static_cast<const GeometryOwner*>(g->userData) : nullptr;
    return r != nullptr ? r->owner : nullptr;
}

// Locally, unless an online game runs and the shooter is driven from the
// partner's machine: then the partner is told to give it.
void GiveAimedHitAchievement(Instance* shooter) {
    NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr || !net->IsInOnlineSession() ||
        PLAYER_ActiveController(shooter, InstanceNetworkController::kStateRemoteControlled) == nullptr) {
        ACHIEVEMENT_GiveAchievement(shooter, kAchievementAimedHit);
        return;
    }
    if (const InstanceNetworkController* controller = INSTANCE_GetNetController(shooter))
        net->BroadcastPacket(AchievementPacket(controller->networkId, kAchievementAimedHit));
}

}  // namespace

// Every false return comes before the first write to the object or its family, so the caller can
// carry on with a normal launch. True means only that a cast hit something: a handler may still
// have refused the hit.
bool LaunchInstantHit(Instance* object, LaunchedObject* family, const LaunchTuning* settings, const LaunchData& launch) {
    if (object == nullptr || family == nullptr || settings == nullptr || !settings->pathCheck) return false;
    if ((family->flags & kFamilyFlagNoInstantHit) != 0 || object->rigidBody == nullptr) return false;
    const Instance* target = launch.target.Get();
    if (target == nullptr) return false;
    auto* body = static_cast<Body*>(object->rigidBody);
    Vector3 p = body->GetPosition();
    Vector3 t = target->position;
    const float h = launch.hasTargetPoint ? launch.targetPoint.z : p.z;
    // Both ends share one height, so the cast is horizontal. With a target point at z 120 and the
    // object at z 80, the line runs at 120.
    p.z = t.z = h;
    p.w = t.w = 0.0f;
    CollisionHit hit;
    Vector3 aim = launch.targetPoint;
    aim.w = 0.0f;
    // With a target point, h is its z, so all three points are level and the distances compared
    // are horizontal. Example along x: target 0, object -500, aim 100 gives 10000 < 250000, so the
    // aim is nearer.
    const bool aimNearer = launch.hasTargetPoint &&
                           qel::Vector3LengthSquared(aim - t) < qel::Vector3LengthSquared(p - t);
    if (aimNearer) {
        // The target stands between the thrower and the aim point: what lies
        // between it and the thrower counts, and so does what lies just past
        // the aim point, where the object would have flown on to.
        if (!CollisionRayCast(kInstantHitRayFlags, t, p, hit, object)) {
            Vector3 on = aim - t;
            on.w = 0.0f;
            // An aim point straight above or below the target leaves no direction to extend, and
            // normalizing a zero vector would be meaningless.
            if (!(qel::Vector3LengthSquared(on) > 0.0f)) return false;
            qel::Vector3Normalize(on);
            // p is replaced, so the direction computed below follows the cast that really hit.
            // With the target at x 0 and the aim at 100, the line ends at 289.63.
            p = aim + on * kInstantHitReach;
            p.z = h;
            p.w = 0.0f;
            if (!CollisionRayCast(kInstantHitRayFlags, t, p, hit, object)) return false;
        }
    } else if (!CollisionRayCast(kInstantHitRayFlags, t, p, hit, object)) {
        return false;
    }

    Vector3 along = p - t;
    along.w = 0.0f;
    qel::Quat q;
    // Turns the body's local -Y onto the line from the target to p, so its +Y looks from p toward
    // the target. Only the orientation is set here, not the position.
    qel::QuatFromTwoVectors(q, Vector3(0.0f, -1.0f, 0.0f, 0.0f), along);
    body->SetOrientation(q);

    ProjectileAttachRecord attach;
    attach.position = hit.position;
    attach.normal = hit.normal;
    attach.body = body;
    attach.bodyGeometry = body->GetFirstGeometry();
    if (hit.kind == CollisionHit::kFace) {
        attach.mesh = hit.mesh;
        attach.face = hit.face;
        // The index is the face's distance from the start of the mesh's own array, so hit.face
        // must point into hit.mesh. Without both, it stays -1.
        if (hit.mesh != nullptr && hit.face != nullptr)
            attach.faceIndex = static_cast<int32_t>(hit.face - hit.mesh->faces.Get());
        ProjectileHitSurface(object, attach);
    } else if (hit.kind == CollisionHit::kGeometry) {
        attach.geometry = hit.geometry;
        Instance* owner = HitGeometryOwner(hit.geometry);
        // Must precede the handlers, as ProjectileHitInstance takes its victim from stuckIn.
        // Geometry without an owner stores null here and goes to ProjectileHitObject.
        family->stuckIn.Set(owner);
        // The handlers read the way the object came in (a deflection mirrors
        // it), so it is the new one before they run.
        family->launchDirection = along;
        if (owner != nullptr && (HitIsCharacter(owner) || (INSTANCE_ObjectWord(owner) & kHitObjectWordCharacterSide) != 0))
            ProjectileHitInstance(object, attach);
        else
            ProjectileHitObject(attach, object);
    }
    return true;
}

void PROJECTILE_Deflect(Instance* object, LaunchedObject* family, const LaunchTuning& data, Instance* character,
                        const qel::Vector4& normal) {
    family->flags |= data.deflectionSetsFlag2000 ? kProjectileDeflected2000 : kProjectileDeflected8000;
    // With a body, the incoming direction is launchDirection, which must be current by now;
    // without one, it is the instance's motion velocity.
    Vector3 g = object->rigidBody != nullptr
                    ? family->launchDirection
                    : Vector3(object->motion[kInstanceMotionVelocity], object->motion[kInstanceMotionVelocity + 1],
                              object->motion[kInstanceMotionVelocity + 2], 0.0f);
    const Vector3 n(normal.x, normal.y, normal.z, 0.0f);
    // Mirror formula g - 2(g·n)n, which keeps the length only for a unit n. Example: g (10, 0, -5)
    // and n (-1, 0, 0) give a dot of -10 and the result (-10, 0, -5).
    family->deflectionDirection = g - n * (2.0f * qel::Vector3Dot(g, n));
    family->deflectionDirection.w = 0.0f;
    if (Player* player = INSTANCE_GetPlayer(character))
        if (const PlayerObjectData* od = PLAYER_GetObjectData(character))
            player->TriggerAnimEvent(od->damage.blockEvent, kHitAnimEventAllSections, 0);
    // With no target left, the aimed-hit test in ProjectileHitInstance can no longer match the
    // instance first aimed at.
    family->target = qel::InstanceHandle{};
    family->shooter.Set(character);
    // Makes ProjectileHitInstance skip the character who has just turned the projectile aside.
    object->ignoreInstance = character;
    family->flags |= kProjectileSpent;
}

void ProjectileHitInstance(Instance* object, const ProjectileAttachRecord& attach) {
    if (object == nullptr) return;
    const auto* data = reinterpret_cast<const LaunchTuning*>(INSTANCE_Query(object, kHitQueryProjectileData));
    LaunchedObject* family = PHYSOBJ_GetLaunchedObject(object);
    if (data == nullptr || family == nullptr || (family->flags & kProjectileSpent) != 0) return;
    // Recorded before the checks below, so a hit they refuse still updates previousHit.
    family->previousHit = family->stuckIn;
    Instance* r = family->stuckIn.Get();
    if (r == nullptr || HitBlocked(object) || HitBlocked(r) || r == object->ignoreInstance) return;

    if (HitIsCharacter(r)) {
        if ((INSTANCE_ObjectWord(object) & kHitObjectWordHitsCharacters) == 0) return;
        Player* player = INSTANCE_GetPlayer(r);
        if (data->mayDeflect && player != nullptr) {
            ProjectileReaction reaction;
            reaction.Init();
            reaction.damageType = data->damageType;
            reaction.shooter = family->shooter.Get();
            reaction.vectors[0] = qel::Vector4(attach.position);
            // Handed to ReactToProjectile for the surface normal. Were it still zero,
            // PROJECTILE_Deflect would leave the direction unchanged.
            qel::Vector4 n(0.0f, 0.0f, 0.0f, 0.0f);
            if (player->ReactToProjectile(reaction, n)) {
                // Returning here means a deflected projectile deals no damage and skips its on-hit
                // behaviour.
                PROJECTILE_Deflect(object, family, *data, r, n);
                return;
            }
        }
    }

    ApplyProjectileDamage(object, r);

    Instance* shooter = family->shooter.Get();
    if (shooter != nullptr && HitIsCharacter(shooter) && (INSTANCE_ObjectWord(r) & kHitObjectWordCharacterSide) != 0 &&
        (family->flags & kProjectileGivesAchievement) != 0 && r == family->target.Get())
        GiveAimedHitAchievement(shooter);

    // The stuck states are the projectile families'; without them the
    // projectile keeps its state and is only marked.
    switch (data->onHitBehaviour) {
    case kHitOnHitStuck:
        family->flags |= kProjectileSpent;
        break;
    case kHitOnHitStuckAttached:
        // kProjectileStuckAttached is what PROJECTILE_IsAttachedTo looks for, together with
        // stuckIn.
        family->flags |= kProjectileStuckAttached | kProjectileAttachedState | kProjectileSpent;
        break;
    case kHitOnHitGrapple:
        // A launched object outside the projectile family has no record: it skips the grapple
        // response but is still spent.
        if (ProjectileRecord* projectile = PROJECTILE_GetRecord(object)) {
            ContactPoint contact;
            PROJECTILE_ContactFromAttach(contact, attach);
            projectile->m_hitInstance.Set(r);
            projectile->m_contactPoint = attach.position;
            projectile->m_contactNormal = attach.normal;
            PROJECTILE_HandleGrappleResponse(object, &contact);
        }
        family->flags |= kProjectileSpent;
        break;
    case kHitOnHitObjectAction:
        // Not marked spent, so a later hit still gets through the check at the top.
        break;   // the object's own action decides what becomes of it
    default:
        family->flags |= kProjectileSpent;
        break;
    }
}

// Starts from a blank contact, so nothing from an earlier use of out survives.
void PROJECTILE_ContactFromAttach(ContactPoint& out, const ProjectileAttachRecord& attach) {
    out = ContactPoint{};
    out.position = attach.position;
    out.normal = attach.normal;
    out.firstBody = attach.body;
    out.firstGeometry = attach.bodyGeometry;
    out.secondGeometry = const_cast<Geometry*>(attach.geometry);
    out.secondBody = attach.geometry != nullptr ? attach.geometry->body : nullptr;
    out.mesh = attach.mesh;
    // The feature is unsigned, so -1 would become 4294967295; it is stored as 0 instead. As face 0
    // also gives 0, the mesh pointer tells whether a face was hit.
    out.feature = attach.faceIndex >= 0 ? static_cast<uint32_t>(attach.faceIndex) : 0;
}

void ProjectileHitSurface(Instance* projectile, const ProjectileAttachRecord& attach) {
    ProjectileRecord* record = PROJECTILE_GetRecord(projectile);
    if (record == nullptr) return;
    ContactPoint contact;
    PROJECTILE_ContactFromAttach(contact, attach);
    // A world face has no instance; clearing the handle keeps an earlier victim from being taken
    // for this one.
    record->m_hitInstance = qel::InstanceHandle{};
    record->m_contactPoint = attach.position;
    record->m_contactNormal = attach.normal;
    PROJECTILE_RespondToWorldContact(projectile, &contact);
}

void ProjectileHitObject(const ProjectileAttachRecord& attach, Instance* projectile) {
    ProjectileRecord* record = PROJECTILE_GetRecord(projectile);
    if (record == nullptr) return;
    ContactPoint contact;
    PROJECTILE_ContactFromAttach(contact, attach);
    // Becomes null when the geometry has no owner, and the response still runs.
    record->m_hitInstance.Set(HitGeometryOwner(attach.geometry));
    record->m_contactPoint = attach.position;
    record->m_contactNormal = attach.normal;
    PROJECTILE_RespondToInstanceContact(&contact, projectile);
}

bool PROJECTILE_IsAttachedTo(const Instance* projectile, const Instance* instance) {
    if (projectile == nullptr || instance == nullptr) return false;
    const LaunchedObject* family = PHYSOBJ_GetLaunchedObject(const_cast<Instance*>(projectile));
    if (family != nullptr && family->stuckIn.Get() == instance &&
        (family->flags & kProjectileStuckAttached) == kProjectileStuckAttached)
        return true;
    // A projectile of the projectile family stuck in the instance and carried
    // by it (linked to one of its segments).
    const ProjectileRecord* record = PROJECTILE_GetRecord(const_cast<Instance*>(projectile));
    // Both conditions count: a projectile stuck in the instance but not linked to it as its parent
    // is not attached.
    return record != nullptr && record->stuckTo.Get() == instance && projectile->attachment.parentInstance == instance;
}
