/*
 * Decides which geometry pairs of collision classes 12 and 13 may touch and what a touch does,
 * through filter and response functions placed in the physics world's pair table. Class 13
 * contacts turn into damage; class 12 contacts set surface materials, post messages, fill contact
 * records and run collide handlers. A response's return value says whether the touch stands. One
 * registration, counted over the contact tables, holds the rows: the first table with an owner
 * installs them and the last one released puts back what the world had. Each table also owns a
 * block of contact lists from the default allocator.
 */
#include "game/player/player_contacts.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "core/containers/scratch.h"
#include "core/memory/allocator.h"

#include "game/combat/damage.h"
#include "game/combat/health_component.h"
#include "instance/record/collision_classes.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/messages/instance_message.h"
#include "physics/contact.h"
#include "physics/geometry.h"
#include "physics/collision_mesh.h"
#include "physics/multibody_system.h"
#include "physics/physics_proxy.h"
#include "physics/physics_world.h"
#include "instance/model/joint_feedback.h"
#include "objects/family/contact_reaction.h"
#include "objects/family/launched_object.h"
#include "objects/family/projectile_family.h"
#include "instance/birth/instance_birth.h"
#include "script/script_hooks.h"

namespace {

constexpr int32_t kQueryHeldInstance = 60;
constexpr int32_t kQueryStandsForParent = 372;
constexpr uint32_t kPartOfOwner = 0x80000;
constexpr uint32_t kObjectWordHitsPlayers = 0x800;
constexpr uint32_t kObjectWordTakesHits = 0x4000;
constexpr uintptr_t kClassMaskTakesHits = 0x10;
// Where a primitive record keeps its byte that keeps hit volumes off.
constexpr uint32_t kBoxHitExclusion = 66;
constexpr uint32_t kCapsuleHitExclusion = 54;

// Does not accept null; FilterProjectile tests both geometries before calling it.
bool IsHitClass(const Geometry* g) {
    return g->collisionClass == kCollisionClassLaunched || g->collisionClass == kCollisionClassPlayerHit;
}

// Null in gives null out, so callers test only the result. The cast relies on a geometry's owner
// data being a GeometryOwner.
const GeometryOwner* OwnerData(const Geometry* g) {
    return g != nullptr ? static_cast<const GeometryOwner*>(g->GetOwnerData()) : nullptr;
}

Instance* InstanceOf(const Geometry* g) {
    const GeometryOwner* data = OwnerData(g);
    return data != nullptr ? data->owner : nullptr;
}

// The exclusion byte sits at a different offset for each primitive kind, so the kind has to be
// known before the record is read. A geometry without a record excludes nothing.
bool ExcludesHitVolumes(const Geometry* g) {
    const GeometryOwner* data = OwnerData(g);
    if (data == nullptr || data->primitiveRecord == nullptr) return false;
    switch (COLLISION_PrimOf(g).kind) {
    case kCollisionPrimBox: return data->primitiveRecord[kBoxHitExclusion] != 0;
    case kCollisionPrimCapsule: return data->primitiveRecord[kCapsuleHitExclusion] != 0;
    default: return false;   // the sphere's byte is its sub id here, the mesh record is shorter
    }
}


constexpr int32_t kQueryContactAnswer = 59;
constexpr int32_t kQueryPushPriority = 113;
constexpr int32_t kFamilyRigidWeapon = 39;
constexpr uint32_t kOwnerBlocked = 0x200000;      // second flag word
constexpr uint32_t kOwnerIgnoredByBodies = 0x8;   // first flag word
// A push priority of 2 on the other side stops the push in OnBodyContact, even when the player's
// own priority is higher.
constexpr int32_t kPushNeverYields = 2;

// Climbs one level, and only when the part flag and a parent are both present; otherwise the
// instance itself comes back, null included. Comparing two results therefore tells whether two
// sections belong to the same object.
Instance* SectionParent(Instance* i) {
    if (i != nullptr && (i->flags & kPartOfOwner) && i->attachment.parentInstance != nullptr)
        return i->attachment.parentInstance;
    return i;
}

bool IsClass12(const Geometry* g) { return g != nullptr && g->collisionClass == kCollisionClassLaunched; }

// The mesh's surface flag bytes (five of them: the level reader checks they
// are there); zeros without any.
void SurfaceFlags(const void* mesh, uint8_t out[5]) {
    // Zeroed before the early returns, so a mesh without flag bytes reads as having no flag set
    // and FilterCharacter lets the pair through.
    std::memset(out, 0, 5);
    const auto* m = static_cast<const CollisionMesh*>(mesh);
    if (m == nullptr || !m->owner) return;
    const auto* owner = static_cast<const CollisionMeshOwner*>(m->owner.Get());
    if (owner->flagBytes) std::memcpy(out, owner->flagBytes.Get(), 5);
}

// The surface record of a mesh contact: the mesh's owner record.
const CollisionMeshOwner* SurfaceOf(const ContactPoint* point) {
    if (point == nullptr || point->mesh == nullptr || !point->mesh->owner) return nullptr;
    return static_cast<const CollisionMeshOwner*>(point->mesh->owner.Get());
}

// A body's touch of a character stands when it gives no contact answer or
// its answer lets it collide.
bool Stands(Instance* body) {
    ContactReaction answer;
    // ContactAnswer has to run first because it fills the answer that the right-hand test reads.
    return !PlayerContacts::ContactAnswer(body, &answer) || answer.collisionEnable != 0;
}

// The first body may be null: OnCharacterContact records the second body alone.
void RecordBodyPair(const ContactPoint& c, Body* first, Body* second) {
    ClassifyContactImpactOrScrape(GetJointFeedback().current.Add(first, second, nullptr), c);
}

// Adapts FilterProjectile to the table's three-pointer signature; the first argument is not used.
int32_t FilterPair(void*, void* a, void* b) {
    return PlayerContacts::FilterProjectile(static_cast<const Geometry*>(a), static_cast<const Geometry*>(b)) ? 1 : 0;
}

using Filter = MultibodySystemImpl::PairCallback;
using Handler = MultibodySystemImpl::PairResponse;
// ReturnFalse has two overloads; the casts name the three-pointer one for filters and the
// points-and-count one for responses.
constexpr Filter kReturnFalseFilter = static_cast<int32_t (*)(void*, void*, void*)>(&PlayerContacts::ReturnFalse);
constexpr Handler kReturnFalseHandler = static_cast<int32_t (*)(ContactPoint*, int32_t)>(&PlayerContacts::ReturnFalse);

// The player's rows, in registration order; a null function leaves that
// half of the pair as the world set it.
struct Row {
    int32_t player, other;
    Filter filter;
    Handler handler;
};
// Rebuilt on each call but with the same content and order, which Uninstall depends on: its row i
// is matched with saved entry i. Pair 12/9 has a response row but no filter row, so its filter
// stays the world's own.
std::vector<Row> Rows() {
    std::vector<Row> filters12, handlers12, handlers13, filters13;
    const auto add = [](std::vector<Row>& to, int32_t p, std::initializer_list<int32_t> others, Filter f, Handler h) {
        for (int32_t o : others) to.push_back(Row{p, o, f, h});
    };
    add(filters12, 12, {0}, &PlayerContacts::FilterCharacter, nullptr);
    add(filters12, 12, {1, 3, 6, 11, 7}, &PlayerContacts::FilterWorld, nullptr);
    add(filters12, 12, {2, 4, 5, 8, 10, 12}, kReturnFalseFilter, nullptr);
    add(handlers12, 12, {0}, nullptr, &PlayerContacts::OnCharacterContact);
    add(handlers12, 12, {1, 3, 6, 11}, nullptr, &PlayerContacts::OnWorldContact);
    add(handlers12, 12, {7, 9}, nullptr, &PlayerContacts::OnBodyContact);
    add(handlers12, 12, {2, 4, 5, 8, 10, 12}, nullptr, kReturnFalseHandler);
    add(handlers13, 13, {1, 3, 6, 9}, nullptr, &PlayerContacts::OnProjectileContact);
    add(handlers13, 13, {0, 2, 4, 5, 7, 8, 10, 11, 12}, nullptr, kReturnFalseHandler);
    add(filters13, 13, {1, 3, 6, 9}, &FilterPair, nullptr);
    add(filters13, 13, {0, 2, 4, 5, 7, 8, 10, 11, 12}, kReturnFalseFilter, nullptr);
    std::vector<Row> all;
    for (auto* part : {&filters12, &handlers12, &handlers13, &filters13}) all.insert(all.end(), part->begin(), part->end());
    return all;
}

// The registration shared by every player's table: the world holding the
// rows and what each of its pairs held before.
struct Registration {
    // Tables now registered, not rows or worlds. The world pointer is null while no rows are
    // recorded as installed.
    int32_t count = 0;
    MultibodySystemImpl* world = nullptr;
    std::vector<Row> saved;
};
Registration s_registration;

// Reads the old functions of all rows before InstallPairs writes any, so no saved entry is one of
// the functions just put in. The world must not hold these rows yet, or they would be saved as its
// earlier state.
void Install(MultibodySystemImpl& world) {
    s_registration.world = &world;
    s_registration.saved.clear();
    for (const Row& row : Rows()) {
        s_registration.saved.push_back(
            Row{row.player, row.other, world.GetPairFilter(row.player, row.other), world.GetPairResponse(row.player, row.other)});
    }
    PlayerContacts::InstallPairs(world);
}

void Uninstall() {
    // The remembered pointer can outlast its world, so it is only compared with the current world
    // until the two match. Clearing the registration first means the early return leaves no stale
    // pointer behind.
    MultibodySystemImpl* world = s_registration.world;
    s_registration.world = nullptr;
    // A world made since then has its own table; leave it.
    if (world == nullptr || world != PeekMultibodySystem()) return;
    const std::vector<Row> rows = Rows();
    // Back in reverse, so a pair listed twice ends with what it held first.
    for (size_t i = rows.size(); i-- > 0;) {
        const Row& row = rows[i];
        const Row& was = s_registration.saved[i];
        // A half is put back only while it still holds this row's function; a function that
        // someone else has set since then stays.
        if (row.filter != nullptr && world->GetPairFilter(row.player, row.other) == row.filter)
            world->SetPairFilter(row.player, row.other, was.filter);
        if (row.handler != nullptr && world->GetPairResponse(row.player, row.other) == row.handler)
            world->SetPairResponse(row.player, row.other, was.handler);
    }
}

}  // namespace

// Works for either argument order: after the swap, a is the hit volume and b the geometry that may
// be struck. A missing geometry lets the pair through; otherwise one failed test refuses it.
bool PlayerContacts::FilterProjectile(const Geometry* a, const Geometry* b) {
    if (a == nullptr || b == nullptr) return true;
    if (!IsHitClass(a)) std::swap(a, b);
    Instance* volume = InstanceOf(a);
    Instance* other = InstanceOf(b);
    if (other != nullptr) {
        // A volume does not strike the instance its own query 60 names.
        if (volume != nullptr && reinterpret_cast<Instance*>(INSTANCE_Query(volume, kQueryHeldInstance)) == other)
            return false;
        // Players are struck only by volumes whose object word carries 0x800, so the default for a
        // volume is to pass through them.
        if ((other->flags & kInstanceFlagPlayer) != 0 && (INSTANCE_ObjectWord(volume) & kObjectWordHitsPlayers) == 0)
            return false;
        if ((other->flags & kInstanceFlagSuspended) != 0 || (other->flags2 & kInstanceFlag2SwitchedOff) != 0)
            return false;
    }
    if ((INSTANCE_ObjectWord(other) & kObjectWordTakesHits) == 0) return false;
    if ((INSTANCE_Query(other, kQueryClassMask) & kClassMaskTakesHits) == 0) return false;
    // The enabled bit counts only for a geometry with a primitive record; without a record there
    // is nothing to switch off.
    const GeometryOwner* data = OwnerData(b);
    if (data != nullptr && data->primitiveRecord != nullptr && (data->primitiveFlags[0] & kCollisionPrimEnabled) == 0)
        return false;
    return !ExcludesHitVolumes(b);
}

// Turns one contact into one TakeDamage call. The sides may come in either order, so they are
// sorted by class first, and a contact without a player hit geometry is ignored.
void PlayerContacts::HitVolumeContact(const ContactPoint& contact) {
    const Geometry* hitterGeometry = contact.firstGeometry;
    const Geometry* struckGeometry = contact.secondGeometry;
    if (hitterGeometry == nullptr || hitterGeometry->collisionClass != kCollisionClassPlayerHit)
        std::swap(hitterGeometry, struckGeometry);
    if (hitterGeometry == nullptr || hitterGeometry->collisionClass != kCollisionClassPlayerHit) return;
    Instance* hitter = InstanceOf(hitterGeometry);
    // Damage is credited to the owner when the hitter is a part or answers query 372, so the
    // source is the wielder rather than the piece that touched.
    if (hitter != nullptr && hitter->owner != nullptr &&
        ((hitter->flags & kPartOfOwner) != 0 || INSTANCE_Query(hitter, kQueryStandsForParent) != 0))
        hitter = hitter->owner;
    Instance* struck = InstanceOf(struckGeometry);
    // The struck side treats query 372 the other way round: a part that answers it takes the
    // damage itself, and other parts pass it to their owner.
    if (struck != nullptr && (struck->flags & kPartOfOwner) != 0 && struck->owner != nullptr &&
        INSTANCE_Query(struck, kQueryStandsForParent) == 0)
        struck = struck->owner;
    if (struck == nullptr || (struck->flags & kInstanceFlagKilled) != 0 || struck->health == nullptr) return;
    qel::DamageInfo damage;
    // The primitive's sub id doubles as the damage amount: a hit primitive with sub id 25 deals an
    // amount of 25.
    damage.amount = OwnerData(hitterGeometry)->primitiveSubId;
    damage.damageType = kHitVolumeDamageType;
    damage.hit = contact.position;
    damage.source = hitter;
    damage.repeatDelay = kHitVolumeRepeatDelayMs;
    struck->health->TakeDamage(damage, nullptr);
}


int32_t PlayerContacts::ReturnFalse(void*, void*, void*) { return 0; }
int32_t PlayerContacts::ReturnFalse(ContactPoint*, int32_t) { return 0; }

// Returns 1 to let the pair collide. The first flag test refuses every body; after it, the flag
// bytes consulted depend on what kind of body it is.
int32_t PlayerContacts::FilterCharacter(void* mesh, void*, void* geometry) {
    uint8_t f[5];
    SurfaceFlags(mesh, f);
    if (f[0] & 0x8) return 0;
    const auto* g = static_cast<const Geometry*>(geometry);
    const GeometryOwner* data = OwnerData(g);
    const ProjectileRecord* record = data != nullptr && data->owner != nullptr ? PROJECTILE_GetRecord(data->owner) : nullptr;
    // A projectile flagged as coming from support looks at byte 4 alone. With f[1] = 0x20 and f[4]
    // = 0 it still collides, while another body is refused by the line below.
    if (record != nullptr && (record->flags & kProjFromSupport)) return (f[4] & 0x10) ? 0 : 1;
    return ((f[1] & 0x20) || (f[2] & 0x4)) ? 0 : 1;
}

// Lets the pair through when a geometry or its instance is missing, because the refusals below
// need both instances.
int32_t PlayerContacts::FilterWorld(void*, void* a, void* b) {
    const auto* ga = static_cast<const Geometry*>(a);
    const auto* gb = static_cast<const Geometry*>(b);
    if (ga == nullptr || gb == nullptr) return 1;
    const Geometry* launched = IsClass12(ga) ? ga : gb;
    // Both sides are raised to their section parents before the comparison, so two sections of one
    // object do not collide with each other.
    Instance* body = SectionParent(InstanceOf(launched));
    Instance* other = SectionParent(InstanceOf(launched == ga ? gb : ga));
    if (body == nullptr || other == nullptr) return 1;
    if (body == other) return 0;
    // A body leaves the hands that threw or fired it without striking them.
    if (const LaunchedObject* launch = PHYSOBJ_GetLaunchedObject(body))
        if (other == launch->thrower.Get() || other == launch->holder.Get()) return 0;
    // Suspended or switched-off instances are passed through, the same rule FilterProjectile
    // applies.
    if ((other->flags & kInstanceFlagSuspended) || (other->flags2 & kInstanceFlag2SwitchedOff)) return 0;
    return 1;
}

int32_t PlayerContacts::OnProjectileContact(ContactPoint* points, int32_t count) {
    // Every point of one call is the same pair of geometries: one hit.
    if (points != nullptr && count > 0) HitVolumeContact(points[0]);
    // Zero even when damage was dealt: a hit volume reports its hit but does not act as a solid
    // contact.
    return 0;
}

// Tries the touched mesh face first, then the material of the primitive that is not class 12. When
// neither gives one, the instance keeps the material it had.
void PlayerContacts::SetContactMaterial(Instance* instance, const ContactPoint* point) {
    if (instance == nullptr || point == nullptr) return;
    // The surface record bounds the face index: the geometry narrow phase's
    // points carry the no-face mark, which no count reaches.
    if (const CollisionMeshOwner* surface = SurfaceOf(point)) {
        if (const CollisionFace* face = surface->SurfaceFace(*point->mesh, point->feature)) {
            // Only the low byte of the face flags is the material: 0x1234 gives 0x34.
            instance->surfaceMaterial = static_cast<uint8_t>(face->surfaceFlags & 0xFF);
            return;
        }
    }
    const Geometry* g = !IsClass12(point->secondGeometry) ? point->secondGeometry : point->firstGeometry;
    if (g == nullptr || IsClass12(g)) return;
    const CollisionPrimView prim = COLLISION_PrimOf(g);
    if (prim.present) instance->surfaceMaterial = prim.material;
}

// The query answers with an address, and the reaction lies at a fixed offset from it. It is copied
// out, so the caller does not hold on to the answering object's memory. On false, out is left
// untouched.
bool PlayerContacts::ContactAnswer(Instance* instance, ContactReaction* out) {
    const uintptr_t answer = instance != nullptr ? INSTANCE_Query(instance, kQueryContactAnswer) : 0;
    if (answer == 0) return false;
    std::memcpy(out, reinterpret_cast<const uint8_t*>(answer) + kContactReactionOffset, sizeof *out);
    return true;
}

// Returns whether the touch stands. An instance without an answer gives false here, whereas Stands
// counts the same case as true.
bool PlayerContacts::CharacterReaction(Instance* instance, const ContactPoint* point) {
    ContactReaction answer;
    if (!ContactAnswer(instance, &answer)) return false;
    LaunchedObject* launch = PHYSOBJ_GetLaunchedObject(instance);
    // A spent body's hit is handled: its touches stand as they are.
    if (launch != nullptr && (launch->flags & kProjectileSpent)) return true;
    SetContactMaterial(instance, point);
    switch (answer.kind) {
    // Setting the handler has later effects: OnCharacterContact reads it to mark a hit as
    // standard, and OnBodyContact fills contact records only for an instance that has one.
    case kContactReactStandard: instance->collideHandler = &INSTANCE_DefaultCollide; return true;
    case kContactReactLimited: {
        if (point == nullptr) return false;
        // The normal as it leaves the surface toward the body.
        const bool bodyFirst = point->firstBody != nullptr && point->firstBody->GetUserData() == instance;
        // The normal's sign depends on which side the body is on, so it is flipped when the body
        // comes first; up is then the upward part of the surface normal.
        const float up = bodyFirst ? -point->normal.z : point->normal.z;
        // The limit is in degrees and the factor turns it into radians. A limit of 60 gives a
        // cosine of 0.5, so a surface with up = 0.6 passes and one with 0.4 is too steep.
        const float cosine = std::cos(answer.angleLimit * 0.0174532924f);
        if (up < cosine) return false;
        // A count limit of 0 means no limit. With 3, counts 0, 1 and 2 pass and the next is
        // refused. The increment follows the tests, so refused touches are not counted.
        if (answer.countLimit != 0 && launch != nullptr && launch->contactCount >= answer.countLimit) return false;
        if (launch != nullptr) ++launch->contactCount;
        return true;
    }
    default: return true;
    }
}

// An empty call returns 1 and leaves the contact alone; a body that cannot be found or is blocked
// returns 0 before anything is recorded.
int32_t PlayerContacts::OnCharacterContact(ContactPoint* points, int32_t count) {
    if (points == nullptr || count <= 0) return 1;
    const ContactPoint& first = points[0];
    // The moving body is on the second side. Its user data names the instance; a geometry without
    // a body falls back to its owner data.
    Instance* x = first.secondBody != nullptr ? static_cast<Instance*>(first.secondBody->GetUserData())
                                              : InstanceOf(first.secondGeometry);
    x = SectionParent(x);
    if (x == nullptr || (x->flags2 & kOwnerBlocked)) return 0;
    bool stands = true;
    const CollisionMeshOwner* surface = SurfaceOf(&first);
    LaunchedObject* launch = PHYSOBJ_GetLaunchedObject(x);
    for (int32_t i = 0; i < count; ++i) {
        stands = CharacterReaction(x, &first);
        ContactReaction answer;
        // A broadcast needs a surface with a hit sound, a launched object to supply the scale, and
        // a reaction that is not silent.
        if (surface != nullptr && surface->hitSound != 0 && launch != nullptr && ContactAnswer(x, &answer) &&
            answer.kind != kContactReactSilent) {
            // Read after CharacterReaction, which may have just set this handler.
            const uint32_t standard = x->collideHandler == &INSTANCE_DefaultCollide ? 1 : 0;
            // The two factors multiply: a hit scale of 0.5 and a strength of 2 are sent as 1.0,
            // packed into a script word.
            SCRIPTHOOK_BroadcastHit(surface->hitSound, surface->hitMaterial,
                                    SCRIPTHOOK_FloatWord(launch->hitScale * answer.strength), standard);
        }
        if (points[i].secondBody != nullptr) RecordBodyPair(points[i], nullptr, points[i].secondBody);
    }
    // Stamps the physics step of this contact, so it can be told from older ones by comparing
    // counters.
    x->lastContactFrame = GetPhysicsStepState().counter;
    return stands ? 1 : 0;
}

// Handles a class 12 body against classes 1, 3, 6 and 11. The refusals come before the side
// effects, so a refused touch changes no material, posts no message and records no feedback.
int32_t PlayerContacts::OnWorldContact(ContactPoint* points, int32_t count) {
    if (points == nullptr || count <= 0) return 1;
    const ContactPoint& first = points[0];
    // The geometries can arrive in either order; p is the class 12 side and w the other.
    const Geometry* p = IsClass12(first.firstGeometry) ? first.firstGeometry : first.secondGeometry;
    const Geometry* w = p == first.firstGeometry ? first.secondGeometry : first.firstGeometry;
    Instance* player = SectionParent(InstanceOf(p));
    Instance* world = SectionParent(InstanceOf(w));
    if (player != nullptr && (player->flags2 & kOwnerBlocked)) return 0;
    if (world != nullptr && ((world->flags & kOwnerIgnoredByBodies) || INSTANCE_HasFamily(world, kFamilyRigidWeapon)))
        return 0;
    const GeometryOwner* worldData = OwnerData(w);
    // Only launched objects with surface data on the other side note what they hit: byte 3 of that
    // data and the contact's feature number.
    if (LaunchedObject* launch = PHYSOBJ_GetLaunchedObject(player);
        launch != nullptr && worldData != nullptr && worldData->data != nullptr) {
        launch->contactMaterial = static_cast<const uint8_t*>(worldData->data)[3];
        launch->contactWord = first.feature;
        INSTANCE_Query(player, kQueryContactAnswer);
    }
    SetContactMaterial(player, &first);
    // Called once per message, so each receiver gets its own ring entry instead of sharing one.
    const auto payload = [&] {
        return reinterpret_cast<uintptr_t>(qel::ScratchRing_AllocPair(points, static_cast<uint32_t>(count)));
    };
    COLLISION_PostMessage(world, kMessageContact, payload());
    COLLISION_PostMessage(player, kMessageContact, payload());
    // Feedback is kept for pairs of bodies; a point against geometry without a body is skipped.
    for (int32_t i = 0; i < count; ++i)
        if (points[i].firstBody != nullptr && points[i].secondBody != nullptr)
            RecordBodyPair(points[i], points[i].firstBody, points[i].secondBody);
    return 1;
}

// Handles a class 12 body against classes 7 and 9. It fills the player's contact record for each
// point and runs the collide handler on it; the final result comes from the contact answer, not
// from the handler.
int32_t PlayerContacts::OnBodyContact(ContactPoint* points, int32_t count) {
    if (points == nullptr || count <= 0) return 1;
    const ContactPoint& first = points[0];
    const Geometry* p = IsClass12(first.firstGeometry) ? first.firstGeometry : first.secondGeometry;
    const Geometry* o = p == first.firstGeometry ? first.secondGeometry : first.firstGeometry;
    const GeometryOwner* otherData = OwnerData(o);
    // Done before the early returns, so the proxy gets the contacts even when the player's side is
    // missing or blocked.
    if (otherData != nullptr && otherData->proxy != nullptr) otherData->proxy->CollectContacts(points, count);
    Instance* player = InstanceOf(p);
    if (player == nullptr) return 1;
    if (player->flags2 & kOwnerBlocked) return 0;
    SetContactMaterial(player, &first);
    const GeometryOwner* own = OwnerData(p);
    const auto* data = own != nullptr ? static_cast<const uint8_t*>(own->data) : nullptr;
    // Without primitive data or a handler, or for a part of an owner, there is nothing to fill or
    // run, and the answer alone decides.
    if (data == nullptr || (player->flags & kPartOfOwner) || player->collideHandler == nullptr) return Stands(player) ? 1 : 0;
    Instance* other = InstanceOf(o);
    // A priority of 0, also used when there is no other instance, keeps that side out of pushing.
    const int32_t mine = static_cast<int32_t>(INSTANCE_Query(player, kQueryPushPriority));
    const int32_t theirs = other != nullptr ? static_cast<int32_t>(INSTANCE_Query(other, kQueryPushPriority)) : 0;
    for (int32_t i = 0; i < count; ++i) {
        const ContactPoint& c = points[i];
        InstanceContactRecord* r = INSTANCE_EnsureContactRecord(player);
        // Without a record the remaining points are dropped, but the return value is still worked
        // out below.
        if (r == nullptr) break;
        *r = InstanceContactRecord{};
        // The primitive data gives the kind in byte 2 and the index in byte 3.
        r->kind = data[2];
        r->primitiveIndex = data[3];
        r->primitive = data;
        r->self = player;
        r->other = other;
        r->vectors[0] = c.position;
        r->vectors[1] = c.normal;
        // Points into the caller's array, so it must not be relied on after this response returns.
        r->point = &c;
        const qel::Vector3 fromCentre = c.position - p->worldPosition;
        // Equal priorities push too: 1 against 1 and 3 against 1 do, 1 against 3 does not, and 3
        // against 2 does not because 2 never yields. A zero offset has no direction, so it gives
        // no push.
        if (mine != 0 && theirs != 0 && mine >= theirs && theirs != kPushNeverYields && !qel::Vector3IsZero(fromCentre))
            r->pushOut = fromCentre * p->GetBoundingRadius() + fromCentre;
        // Runs inside the loop because the next point overwrites the record.
        player->collideHandler(player);
    }
    return Stands(player) ? 1 : 0;
}

// Overwrites without saving; Install takes the old functions down first so that Uninstall can
// restore them.
void PlayerContacts::InstallPairs(MultibodySystemImpl& world) {
    for (const Row& row : Rows()) {
        if (row.filter != nullptr) world.SetPairFilter(row.player, row.other, row.filter);
        if (row.handler != nullptr) world.SetPairResponse(row.player, row.other, row.handler);
    }
}

// May be called again on a live table: the old lists go first, and the registered flag keeps the
// table from being counted twice. Reserving the full number up front lets the appends below run
// without growing the block.
void PlayerContactTable::Create(Instance* owner) {
    FreeLists();
    Reserve(kPlayerContactLists);
    m_owner = owner;
    for (int32_t i = 0; i < kPlayerContactLists; ++i) Append();
    // A table without an owner gets its lists but does not keep the pair rows alive.
    if (m_registered || owner == nullptr) return;
    m_registered = true;
    // Only the step from 0 to 1 installs; a second player's table just raises the count. If there
    // is no world yet, OnWorldMade does the installing later.
    if (s_registration.count++ > 0) return;
    if (MultibodySystemImpl* world = PeekMultibodySystem()) Install(*world);
}

void PlayerContactTable::Append() {
    // Doubles when full, so the capacity runs 1, 2, 4, 8 from an empty table.
    if (m_count == m_capacity) Reserve(m_capacity == 0 ? 1 : m_capacity * 2);
    m_lists[m_count++] = PlayerContactList{};
}

// Grows only. When the allocation fails, the old block, count and capacity stay as they were.
void PlayerContactTable::Reserve(int32_t n) {
    if (m_capacity >= n) return;
    auto* block = static_cast<PlayerContactList*>(
        qel::GetDefaultAllocator()->Alloc(static_cast<size_t>(n) * sizeof(PlayerContactList), qel::kMemTagMisc));
    if (block == nullptr) return;
    // Copied before the originals are freed, so a list's copy must not depend on storage that the
    // original's Free lets go.
    CopyRange(block, m_lists, m_lists + m_count);
    for (int32_t i = 0; i < m_count; ++i) m_lists[i].Free();
    if (m_capacity != 0 && m_lists != nullptr) qel::GetDefaultAllocator()->Free(m_lists);
    m_lists = block;
    m_capacity = n;
}

PlayerContactList* PlayerContactTable::CopyRange(PlayerContactList* destination, const PlayerContactList* first,
                                                 const PlayerContactList* last) {
    // The destination is raw memory, so the lists are constructed in place; assignment would treat
    // unset bytes as a live list. The ranges must not overlap.
    for (; first != last; ++first, ++destination) ::new (static_cast<void*>(destination)) PlayerContactList(*first);
    return destination;
}

// Leaves the table empty with a null block, so calling it twice is harmless and Create can start
// from it.
void PlayerContactTable::FreeLists() {
    for (int32_t i = 0; i < m_count; ++i) m_lists[i].Free();
    if (m_capacity != 0 && m_lists != nullptr) qel::GetDefaultAllocator()->Free(m_lists);
    m_lists = nullptr;
    m_count = m_capacity = 0;
}

void PlayerContactTable::Release() {
    FreeLists();
    m_owner = nullptr;
    // A second Release, or one on a table that was never registered, stops here and cannot lower
    // the shared count.
    if (!m_registered) return;
    m_registered = false;
    // With two tables registered, the first release goes from 2 to 1 and keeps the rows; the
    // second reaches 0 and restores the world.
    if (--s_registration.count > 0) return;
    Uninstall();
}

// Counts registered tables, not the lists inside one.
int32_t PlayerContactTable::ActiveCount() { return s_registration.count; }

// A new world starts without the rows, so they go in again while tables are registered. With none,
// the next Create installs them.
void PlayerContactTable::OnWorldMade(MultibodySystemImpl& world) {
    if (s_registration.count > 0) Install(world);
}
