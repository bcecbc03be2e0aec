/*
 * Decides which pairs of geometry may touch and what follows when they do.
 * COLLISION_InstallPairCallbacks writes two tables into the physics world by collision class:
 * filters, which answer whether a pair is tested at all, and responses, which get the contact
 * points, post messages, feed physics proxies, run collide handlers and answer whether the solver
 * sees the points (0 keeps them from it). Both kinds reach the instances through a geometry's user
 * data. The shared state is two pointers: s_interactionObject, read while filtering, and
 * s_gamePairRows, read at install and so set beforehand.
 */
#include "instance/record/collision_classes.h"

#include <cstdio>
#include <utility>

#include "core/containers/scratch.h"
#include "core/debug/trace.h"
#include "data/stream/stream_unit.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/family_data.h"
#include "instance/record/game_notifier.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance_pool.h"
#include "instance/model/joint_feedback.h"
#include "instance/model/sway_volume.h"
#include "physics/collision_mesh.h"
#include "physics/contact.h"
#include "physics/multibody_system.h"
#include "physics/physics_proxy.h"
#include "physics/physics_world.h"
#include "script/script_caller.h"

namespace {

int32_t Never(void*, void*, void*) { return 0; }
int32_t Always(void*, void*, void*) { return 1; }
// Player-player points are seen but never reach the solver.
int32_t DropPoints(ContactPoint*, int32_t) { return 0; }

struct ClassPair {
    int32_t a, b;
};

// Pairs that get the Never filter. They are installed ahead of kFilters and the game's own rows,
// so a row there for the same pair takes over.
constexpr ClassPair kNeverTested[] = {{0, 0}, {7, 7}, {11, 10}, {5, 10}, {10, 10}, {5, 4}, {8, 7}, {8, 4}, {9, 8}, {7, 4}};

// Bits of the object word, the first 32 bits of an owner's objectData as INSTANCE_ObjectWord reads
// them. An owner without object data reads as 0, so a test that needs one of these bits fails for
// it.
constexpr uint32_t kObjectWordPrimContacts = 0x8000;   // bit 15
constexpr uint32_t kObjectWordPlayerContacts = 0x800;  // bit 11
constexpr uint32_t kObjectWordEnemyContacts = 0x1000;  // bit 12
constexpr uint32_t kObjectWordMeshAttack = 0x2;        // bit 1
constexpr uint32_t kObjectWordRagdollSide = 0x4;       // bit 2
constexpr uint32_t kOwnerBlocked = 0x200000;           // second flag word
// The mask holds three bits, 0x200000, 0x40000 and 0x400, and one of them is enough to refuse a
// pair. The first is kOwnerBlocked, so a blocked owner is refused here too; the player mask below
// lacks only 0x40000.
constexpr uint32_t kOwnerNoPrimPairs = 0x240400;       // second flag word
constexpr uint32_t kOwnerNoPlayerPairs = 0x200400;     // second flag word

Instance* OwnerOf(const Geometry* g) {
    const auto* r = g != nullptr ? static_cast<const GeometryOwner*>(g->userData) : nullptr;
    return r != nullptr ? r->owner : nullptr;
}

bool Attached(const Instance* i) { return i != nullptr && (i->flags & kInstanceFlagAttachedPart) != 0; }
bool Blocked(const Instance* i) { return i != nullptr && (i->flags2 & kOwnerBlocked) != 0; }

// The instance an owner's messages of contact go to: its parent while it is
// attached to another (null when it has none), else itself.
Instance* MessageOwner(Instance* i) {
    // Goes up one step only: a parent that is itself attached still gets the message.
    if (!Attached(i)) return i;
    return i->attachment.parentInstance;
}

bool HasObjectWord(const Instance* i) { return i != nullptr && i->objectData != nullptr; }
uint32_t ObjectWord(const Instance* i) { return INSTANCE_ObjectWord(i); }

// The mesh's three collision flag bytes (m0, m1, m2); zero without any.
struct MeshFlags {
    uint8_t m0 = 0, m1 = 0, m2 = 0;
};
// A missing link on the way from mesh to owner to bytes leaves the flags at zero. The mesh filters
// refuse on set bits, so a mesh without flag bytes is solid to them unless the geometry's own
// material refuses.
MeshFlags MeshFlagsOf(const void* mesh) {
    MeshFlags f;
    const auto* m = static_cast<const CollisionMesh*>(mesh);
    if (m == nullptr || !m->owner) return f;
    const auto* owner = static_cast<const CollisionMeshOwner*>(m->owner.Get());
    if (!owner->flagBytes) return f;
    const uint8_t* b = owner->flagBytes.Get();
    f.m0 = b[0];
    f.m1 = b[1];
    f.m2 = b[2];
    return f;
}
constexpr bool Bit(uint8_t byte, int n) { return (byte >> n) & 1; }

// Passes unless m0 bit 3, m2 bit 3 or m1 bit 5 is set; m1 = 0x20 alone is enough to refuse. The
// filters for instance primitives, players and enemies do not use it and treat m1 differently.
bool MeshFinalTest(const MeshFlags& f) { return !(Bit(f.m0, 3) || Bit(f.m2, 3) || Bit(f.m1, 5)); }

// Each side of a pair: its geometry, owner record and owner.
struct Side {
    Geometry* g;
    const GeometryOwner* record;
    Instance* owner;
    CollisionPrimView prim;
};
// Gathers what the filters and responses need from one geometry. A null geometry or one without an
// owner record gives a null record and owner, so both need a check before they are followed.
Side SideOf(void* geometry) {
    auto* g = static_cast<Geometry*>(geometry);
    const auto* r = g != nullptr ? static_cast<const GeometryOwner*>(g->userData) : nullptr;
    return Side{g, r, r != nullptr ? r->owner : nullptr, COLLISION_PrimOf(g)};
}
// Orders a pair so the geometry of class `cls` comes first.
void OrderByClass(Side& a, Side& b, int32_t cls) {
    const bool aIs = a.g != nullptr && a.g->collisionClass == cls;
    const bool bIs = b.g != nullptr && b.g->collisionClass == cls;
    // Swaps only when b alone has the class. When neither has it the order stays, so a filter that
    // depends on the class must still test it, as FilterObjectVsPlatform does.
    if (!aIs && bIs) std::swap(a, b);
}

// ---- mesh filters: (mesh, null, geometry) ----

int32_t FilterMeshDefault(void* mesh, void*, void* geometry) {
    const auto* g = static_cast<const Geometry*>(geometry);
    const MeshFlags f = MeshFlagsOf(mesh);
    const int32_t cls = g != nullptr ? g->collisionClass : 0;
    // With m2 bit 1 set only platforms can meet the mesh. The next line adds two more bits, m1 bit
    // 7 and m2 bit 2, that let launched geometry pass while they leave other classes alone.
    if (Bit(f.m2, 1) && cls != kCollisionClassPlatform) return 0;
    if (cls == kCollisionClassLaunched && (Bit(f.m1, 7) || Bit(f.m2, 2))) return 0;
    return MeshFinalTest(f);
}

int32_t FilterMeshNoAttack(void* mesh, void*, void* geometry) {
    const auto* g = static_cast<const Geometry*>(geometry);
    if (GeometryHasMaterial9(g)) return 0;
    const MeshFlags f = MeshFlagsOf(mesh);
    if (Bit(f.m2, 1) && (g == nullptr || g->collisionClass != kCollisionClassPlatform)) return 0;
    return MeshFinalTest(f);
}

int32_t FilterMeshInstancePrim(void* mesh, void*, void* geometry) {
    const MeshFlags f = MeshFlagsOf(mesh);
    if (Bit(f.m0, 3) || Bit(f.m2, 3) || Bit(f.m2, 1)) return 0;
    // m1 bit 5 refuses only owners whose object word has bit 1, while MeshFinalTest refuses on it
    // whatever the owner. With m1 = 0x20 an owner word of 0x2 passes through the mesh and a word
    // of 0 meets it.
    if ((ObjectWord(OwnerOf(static_cast<Geometry*>(geometry))) & kObjectWordMeshAttack) && Bit(f.m1, 5)) return 0;
    return 1;
}

// Looks at the mesh alone. It differs from FilterMeshEnemy in one bit: m1 bit 3 opens the mesh
// here, m1 bit 2 there, so m1 = 0x08 stops enemies and lets players through.
int32_t FilterMeshPlayer(void* mesh, void*, void*) {
    const MeshFlags f = MeshFlagsOf(mesh);
    return !(Bit(f.m0, 3) || Bit(f.m2, 3) || Bit(f.m2, 1) || Bit(f.m1, 3));
}

int32_t FilterMeshEnemy(void* mesh, void*, void*) {
    const MeshFlags f = MeshFlagsOf(mesh);
    return !(Bit(f.m0, 3) || Bit(f.m2, 3) || Bit(f.m2, 1) || Bit(f.m1, 2));
}

// ---- pair filters: (null, geometry, geometry) ----

int32_t FilterPrimVsObject(void*, void* a, void* b) {
    Side p = SideOf(a), o = SideOf(b);
    OrderByClass(p, o, kCollisionClassInstancePrim);
    // The primitive's side decides alone: it must be enabled and its owner present, not blocked
    // and carrying bit 15 of the object word. The object is not asked.
    return p.prim.enabled && p.owner != nullptr && !Blocked(p.owner) && (ObjectWord(p.owner) & kObjectWordPrimContacts);
}

int32_t FilterPlayerVsObject(void*, void* a, void* b) {
    Side p = SideOf(a), o = SideOf(b);
    OrderByClass(p, o, kCollisionClassPlayer);
    if (o.owner == nullptr || Blocked(o.owner)) return 0;
    return (ObjectWord(o.owner) & kObjectWordPlayerContacts) != 0;
}

int32_t FilterEnemyVsObject(void*, void* a, void* b) {
    Side e = SideOf(a), o = SideOf(b);
    OrderByClass(e, o, kCollisionClassEnemy);
    if (Blocked(e.owner) || Blocked(o.owner)) return 0;
    // A side without a primitive passes; only one that is present and disabled refuses. The next
    // test works the same way: an object without an object word passes, one whose word lacks bit
    // 12 does not.
    if ((e.prim.present && !e.prim.enabled) || (o.prim.present && !o.prim.enabled)) return 0;
    if (HasObjectWord(o.owner) && !(ObjectWord(o.owner) & kObjectWordEnemyContacts)) return 0;
    return 1;
}

int32_t FilterObjectVsPlatform(void*, void* a, void* b) {
    Side p = SideOf(a), o = SideOf(b);
    OrderByClass(p, o, kCollisionClassPlatform);
    // Without a platform in the pair there is nothing to ask, so it collides; with one, a platform
    // primitive of material 9 lets the object through.
    if (p.g == nullptr || p.g->collisionClass != kCollisionClassPlatform) return 1;
    return !GeometryHasMaterial9(p.g);
}

int32_t FilterEnemyVsPlatform(void*, void* a, void* b) {
    Side p = SideOf(a), o = SideOf(b);
    OrderByClass(p, o, kCollisionClassPlatform);
    if (o.g == nullptr || o.g->collisionClass != kCollisionClassEnemy || o.g->body == nullptr) return 1;
    // Instances are taken from the bodies' user data here, not from the owner records. An enemy
    // whose attachment parent is the platform does not collide with it; a side without a body
    // cannot be matched, so the pair collides.
    const auto* enemy = static_cast<Instance*>(o.g->body->GetUserData());
    const Instance* platform = p.g != nullptr && p.g->body != nullptr ? static_cast<Instance*>(p.g->body->GetUserData()) : nullptr;
    return !(enemy != nullptr && platform != nullptr && enemy->attachment.parentInstance == platform);
}

Instance* BodyOwner(const Geometry* g) {
    return g != nullptr && g->body != nullptr ? static_cast<Instance*>(g->body->GetUserData()) : nullptr;
}

// Maps a player to the one platform it passes through in FilterPlayerVsPlatform. While this is
// null, that test is skipped.
InteractionObjectLookup s_interactionObject = nullptr;

int32_t FilterPlayerVsPlatform(void*, void* a, void* b) {
    Side p = SideOf(a), o = SideOf(b);
    OrderByClass(p, o, kCollisionClassPlatform);
    const Instance* platform = BodyOwner(p.g);
    if (o.owner != nullptr && (o.owner->flags & kInstanceFlagPlayer) && s_interactionObject != nullptr &&
        platform != nullptr && s_interactionObject(o.owner) == platform)
        return 0;
    // An enemy in place of the player gets the same parent test as in FilterEnemyVsPlatform, with
    // the addition that a platform of material 9 is refused below.
    if (o.g != nullptr && o.g->collisionClass == kCollisionClassEnemy) {
        const Instance* rider = BodyOwner(o.g);
        if (rider != nullptr && platform != nullptr && rider->attachment.parentInstance == platform) return 0;
    }
    return !GeometryHasMaterial9(p.g);
}

// Sway volumes never collide; they hear of what moves through them.
constexpr float kSwayEnergyScale = 0.75f;
constexpr float kSwayEnergyBase = 150.0f;
// The work is done while filtering: OnContact is called from here and the answer is 0 on every
// path, so the pair never goes on to a collision.
int32_t FilterSwayVolume(void*, void* a, void* b) {
    Side v = SideOf(a), o = SideOf(b);
    OrderByClass(v, o, kCollisionClassSwayVolume);
    if (v.g == nullptr || o.g == nullptr || v.g->collisionClass != kCollisionClassSwayVolume ||
        o.g->collisionClass == kCollisionClassSwayVolume)
        return 0;
    SwayVolume* handler = SWAYVOLUME_Of(v.owner);
    if (handler == nullptr || o.owner == nullptr) return 0;
    // Speed comes from the body when there is one, else the move since the previous position
    // stands in for it. A squared length of 400 gives 400 x 0.75 + 150 = 450, and something at
    // rest still pushes with 150.
    float v2 = 0.0f;
    if (o.g->body != nullptr)
        v2 = qel::Vector3LengthSquared(o.g->body->GetLinearVelocity());
    else
        v2 = qel::Vector3LengthSquared(o.owner->position - o.owner->previousPosition);
    SwayVolume::OnContact(handler, o.owner, v2 * kSwayEnergyScale + kSwayEnergyBase);
    return 0;
}

int32_t FilterPrimVsPrim(void*, void* a, void* b) {
    const Side x = SideOf(a), y = SideOf(b);
    if ((x.owner != nullptr && (x.owner->flags2 & kOwnerNoPrimPairs)) ||
        (y.owner != nullptr && (y.owner->flags2 & kOwnerNoPrimPairs)))
        return 0;
    // The pair filter is one-sided, since its pa must be a sphere, so it is tried both ways round:
    // a sphere against a box can pass in just one of them. Mind the argument order: the primitives
    // follow the owners in reverse.
    return InstancePrimitivePairFilter(x.owner, y.owner, y.prim, x.prim) ||
           InstancePrimitivePairFilter(y.owner, x.owner, x.prim, y.prim);
}

// An owner hangs on the other through the instance model's attachment link.
bool AttachedTo(const Instance* child, const Instance* parent) {
    return child != nullptr && parent != nullptr && child->attachment.parentInstance == parent;
}

int32_t FilterClass5VsObject(void*, void* a, void* b) {
    Side r = SideOf(a), o = SideOf(b);
    OrderByClass(r, o, kCollisionClassRagdoll);
    // Two sides without owners compare equal here and are refused just as two parts of one owner
    // are.
    if (r.owner == o.owner) return 0;
    if ((r.owner != nullptr && (r.owner->flags & kInstanceFlagKilled)) ||
        (o.owner != nullptr && (o.owner->flags & kInstanceFlagKilled)))
        return 0;
    if (AttachedTo(r.owner, o.owner) || AttachedTo(o.owner, r.owner)) return 0;
    if (!HasObjectWord(r.owner) || !HasObjectWord(o.owner)) return 1;
    const uint32_t wa = ObjectWord(r.owner), wb = ObjectWord(o.owner);
    // A side with bit 2 in its word needs bit 2 or bit 12 on the other, and the return line asks
    // the same the other way round. Words 0x4 and 0x1000 collide, 0x4 and 0 do not, and two words
    // without bit 2 do.
    if ((wa & kObjectWordRagdollSide) && !(wb & (kObjectWordRagdollSide | kObjectWordEnemyContacts))) return 0;
    return !(wb & kObjectWordRagdollSide) || (wa & (kObjectWordRagdollSide | kObjectWordEnemyContacts));
}

int32_t FilterPrimVsPlayer(void*, void* a, void* b) {
    Side p = SideOf(a), o = SideOf(b);
    OrderByClass(p, o, kCollisionClassInstancePrim);
    if (p.owner == nullptr || o.owner == nullptr || p.owner == o.owner) return 0;
    if ((p.owner->flags2 & kOwnerNoPlayerPairs) || (o.owner->flags2 & kOwnerNoPlayerPairs)) return 0;
    return p.prim.enabled && (ObjectWord(p.owner) & kObjectWordPlayerContacts);
}

constexpr int16_t kFamilyPlayerA = 0;
constexpr int16_t kFamilyPlayerB = 39;
bool PlayerFamily(const Instance* i) {
    return i != nullptr && (INSTANCE_HasFamily(i, kFamilyPlayerA) || INSTANCE_HasFamily(i, kFamilyPlayerB));
}

int32_t FilterPrimVsEnemy(void*, void* a, void* b) {
    Side p = SideOf(a), e = SideOf(b);
    OrderByClass(p, e, kCollisionClassInstancePrim);
    if (p.owner == e.owner) return 0;
    if ((p.owner != nullptr && (p.owner->flags2 & kOwnerNoPlayerPairs)) ||
        (e.owner != nullptr && (e.owner->flags2 & kOwnerNoPlayerPairs)))
        return 0;
    if (!(ObjectWord(p.owner) & kObjectWordEnemyContacts) || !p.prim.enabled) return 0;
    // When a player family owns one of the sides, only that side's primitives of material 9
    // collide. The primitive's owner is asked first, so if both are of a player family the enemy
    // side's material does not matter.
    if (PlayerFamily(p.owner)) return p.prim.material == 9;
    if (PlayerFamily(e.owner)) return e.prim.material == 9;
    return 1;
}

int32_t FilterEnemyVsEnemy(void*, void* a, void* b) {
    const Side x = SideOf(a), y = SideOf(b);
    return x.owner != y.owner && (!x.prim.present || x.prim.enabled) && (!y.prim.present || y.prim.enabled);
}

constexpr int32_t kQueryIgnoresPlayer = 401;
constexpr int32_t kQueryPlayerPassThrough = 106;
int32_t FilterEnemyVsPlayer(void*, void* a, void* b) {
    Side e = SideOf(a), p = SideOf(b);
    OrderByClass(e, p, kCollisionClassEnemy);
    if (e.owner != nullptr && INSTANCE_Query(e.owner, kQueryIgnoresPlayer) != 0) return 0;
    // The player's query is made only when the enemy side has a physics proxy and the other owner
    // carries the player flag; either query refuses with a nonzero answer.
    if (e.record != nullptr && e.record->proxy != nullptr && p.owner != nullptr && (p.owner->flags & kInstanceFlagPlayer) &&
        INSTANCE_Query(p.owner, kQueryPlayerPassThrough) != 0)
        return 0;
    return 1;
}

int32_t FilterLaunchedVsEnemy(void* mesh, void* a, void* b) {
    Side l = SideOf(a), e = SideOf(b);
    OrderByClass(e, l, kCollisionClassEnemy);
    // Materials 9 and 7, the two that Attacks names, are refused before the common enemy test.
    // That test gets the geometries in the order they came, as it orders them itself.
    if (!e.prim.enabled || e.prim.material == 9 || e.prim.material == 7) return 0;
    return FilterEnemyVsObject(mesh, a, b);
}

// ---- responses ----

void StampContact(Instance* owner) {
    if (owner != nullptr) owner->lastContactFrame = GetPhysicsStepState().counter;
}

// Message data is a single word, so the points and their count travel as a pair in the scratch
// ring. Each call takes a fresh pair, one per message.
uintptr_t PointsPayload(ContactPoint* points, int32_t count) {
    return reinterpret_cast<uintptr_t>(qel::ScratchRing_AllocPair(points, static_cast<uint32_t>(count)));
}

int32_t RespondObjectVsMesh(ContactPoint* points, int32_t count) {
    if (count > 0 && points[0].secondBody != nullptr) {
        Instance* owner = MessageOwner(static_cast<Instance*>(points[0].secondBody->GetUserData()));
        if (owner != nullptr) {
            COLLISION_PostMessage(owner, kMessageContact, PointsPayload(points, count));
            StampContact(owner);
        }
    }
    RecordContactEvents(points, count);
    return 1;
}

// One point with a squared relative speed at or over the limit makes the whole contact fast, and
// only fast contacts post messages. Slow ones are still recorded and solved.
int32_t RespondObjectVsObject(ContactPoint* points, int32_t count) {
    bool fast = false;
    for (int32_t i = 0; i < count && !fast; ++i)
        fast = qel::Vector3LengthSquared(points[i].relativeVelocity) >= kContactFastSpeedSquared;
    RecordContactEvents(points, count);
    if (fast && count > 0) {
        Instance* first = MessageOwner(OwnerOf(points[0].firstGeometry));
        Instance* second = MessageOwner(OwnerOf(points[0].secondGeometry));
        if (first != second) {
            COLLISION_PostMessage(first, kMessageContact, PointsPayload(points, count));
            ReportPrimitiveContact(&points[0], 0, true);
            COLLISION_PostMessage(second, kMessageContact, PointsPayload(points, count));
            ReportPrimitiveContact(&points[0], 0, false);
        }
    }
    return 1;
}

// Works point by point, so three points between a handled geometry and one of class 5 post three
// messages with 5 as data. If both sides are handled, each owner hears of the other's class. A
// point with no first body but a second one posts 0.
int32_t RespondHandledObject(ContactPoint* points, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const ContactPoint& c = points[i];
        if (c.firstBody != nullptr) {
            const Geometry* sides[2] = {c.firstGeometry, c.secondGeometry};
            for (int k = 0; k < 2; ++k) {
                const Geometry* self = sides[k];
                const Geometry* other = sides[1 - k];
                if (self == nullptr || self->collisionClass != kCollisionClassHandled || self->body == nullptr) continue;
                auto* owner = static_cast<Instance*>(self->body->GetUserData());
                if (owner == nullptr || Attached(owner)) continue;
                COLLISION_PostMessage(owner, kMessageHandledContact, other != nullptr ? other->collisionClass : 0u);
            }
        } else if (c.secondBody != nullptr) {
            auto* owner = static_cast<Instance*>(c.secondBody->GetUserData());
            if (owner != nullptr && !Attached(owner)) COLLISION_PostMessage(owner, kMessageHandledContact, 0);
        }
    }
    return 1;
}

int32_t RespondHandledThenMesh(ContactPoint* points, int32_t count) {
    RespondHandledObject(points, count);
    return RespondObjectVsMesh(points, count);
}

int32_t RespondHandledThenObject(ContactPoint* points, int32_t count) {
    RespondHandledObject(points, count);
    return RespondObjectVsObject(points, count);
}

// The side of a contact whose geometry has the class (the first when neither
// or both have it), and the other.
void SidesOf(const ContactPoint& c, int32_t cls, Side& mine, Side& other) {
    mine = SideOf(c.firstGeometry);
    other = SideOf(c.secondGeometry);
    OrderByClass(mine, other, cls);
}
PhysicsProxy* ProxyOf(const Side& s) { return s.record != nullptr ? s.record->proxy : nullptr; }

// A hit record (message 38): attacking primitive, victim owner, victim
// primitive (or null), contact count and contacts, from the scratch ring.
uintptr_t HitRecord(const Side& attacker, Instance* victim, const void* victimPrim, ContactPoint* points, int32_t count) {
    // The record holds addresses, not copies: the points and primitives it names must still exist
    // when the message is read.
    return reinterpret_cast<uintptr_t>(qel::ScratchRing_AllocFiveWords(
        reinterpret_cast<uintptr_t>(attacker.record != nullptr ? attacker.record->data : nullptr),
        reinterpret_cast<uintptr_t>(victim), reinterpret_cast<uintptr_t>(victimPrim), static_cast<uintptr_t>(count),
        reinterpret_cast<uintptr_t>(points)));
}

// Materials 9 and 7 strike, 8 and 6 are struck, in every combination, so 9 against 6 counts as a
// hit. RespondEnemyVsEnemy is narrower and takes just 9 against 8.
bool Attacks(const CollisionPrimView& p) { return p.material == 9 || p.material == 7; }
bool Receives(const CollisionPrimView& p) { return p.material == 8 || p.material == 6; }
bool Round(const CollisionPrimView& p) { return p.kind == kCollisionPrimSphere || p.kind == kCollisionPrimCapsule; }

// Messages that are never posted to an owner attached to another instance.
void PostUnlessAttached(Instance* owner, int32_t message, uintptr_t data) {
    if (owner != nullptr && !Attached(owner)) COLLISION_PostMessage(owner, message, data);
}

int32_t RespondPlayerVsMesh(ContactPoint* points, int32_t count) {
    if (count <= 0) return 1;
    Side player, mesh;
    SidesOf(points[0], kCollisionClassPlayer, player, mesh);
    StampContact(player.owner);
    if (PhysicsProxy* proxy = ProxyOf(player)) {
        proxy->CollectContacts(points, count);
        return 0;   // the proxy's drive answers for them, not the solver
    }
    return 1;
}

int32_t RespondEnemyVsMesh(ContactPoint* points, int32_t count) {
    if (count <= 0) return 1;
    Side enemy, mesh;
    SidesOf(points[0], kCollisionClassEnemy, enemy, mesh);
    // Unlike a player with a proxy, an enemy's points go to the proxy and to the solver as well.
    if (PhysicsProxy* proxy = ProxyOf(enemy)) proxy->CollectContacts(points, count);
    StampContact(enemy.owner);
    return 1;
}

int32_t RespondPlayerVsObject(ContactPoint* points, int32_t count) {
    if (count <= 0) return 1;
    const Side sides[2] = {SideOf(points[0].firstGeometry), SideOf(points[0].secondGeometry)};
    bool anyProxy = false;
    for (const Side& s : sides) {
        PhysicsProxy* proxy = ProxyOf(s);
        if (proxy == nullptr) continue;
        anyProxy = true;
        proxy->CollectContacts(points, count);
        ReportPrimitiveContact(&points[0], 0, &s == &sides[0]);
    }
    for (const Side& s : sides) PostUnlessAttached(s.owner, kMessageTouch, PointsPayload(points, count));
    // One proxy on either side is enough to keep the points from the solver. By then both owners
    // have been sent the touch message, unless attached, whether they have a proxy or not.
    return anyProxy ? 0 : 1;
}

int32_t RespondEnemyVsObject(ContactPoint* points, int32_t count) {
    if (count <= 0) return 1;
    Side enemy, other;
    SidesOf(points[0], kCollisionClassEnemy, enemy, other);
    // Leaves before any proxy or message is touched: contacts within one owner, or with a side
    // that has no record, are dropped here and kept from the solver.
    if (enemy.record == nullptr || other.record == nullptr || enemy.owner == other.owner) return 0;
    if (PhysicsProxy* proxy = ProxyOf(enemy)) proxy->CollectContacts(points, count);
    PostUnlessAttached(enemy.owner, kMessageTouch, PointsPayload(points, count));
    PostUnlessAttached(other.owner, kMessageTouch, PointsPayload(points, count));
    const CollisionPrimView& pe = enemy.prim;
    const CollisionPrimView& po = other.prim;
    if (pe.enabled && po.enabled && Round(pe) && Round(po)) {
        // At most one hit comes of a contact. If the enemy's primitive strikes and the other
        // receives, the enemy's owner is told; the reverse is tried only when that fails.
        if (Attacks(pe) && Receives(po))
            COLLISION_PostMessage(enemy.owner, kMessageHit, HitRecord(enemy, other.owner, other.record->data, points, count));
        else if (Attacks(po) && Receives(pe))
            COLLISION_PostMessage(other.owner, kMessageHit, HitRecord(other, enemy.owner, enemy.record->data, points, count));
    }
    return 1;
}

int32_t RespondEnemyVsPlatform(ContactPoint* points, int32_t count) {
    if (count <= 0) return 1;
    Side enemy, platform;
    SidesOf(points[0], kCollisionClassEnemy, enemy, platform);
    if (PhysicsProxy* proxy = ProxyOf(enemy)) proxy->CollectContacts(points, count);
    PostUnlessAttached(enemy.owner, kMessageTouch, PointsPayload(points, count));
    PostUnlessAttached(platform.owner, kMessageTouch, PointsPayload(points, count));
    return 1;
}

constexpr int32_t kQueryPlayerTakesEnemyContacts = 350;
int32_t RespondEnemyVsPlayer(ContactPoint* points, int32_t count) {
    if (count <= 0) return 1;
    Side enemy, player;
    SidesOf(points[0], kCollisionClassEnemy, enemy, player);
    Instance* enemyOwner = InstanceFromOwner(enemy.owner);
    Instance* playerOwner = InstanceFromOwner(player.owner);
    // The player's primitive is not asked for a receiving material, so an enabled striking
    // primitive of the enemy is enough for a hit.
    if (enemyOwner != nullptr && enemy.prim.enabled && Attacks(enemy.prim))
        COLLISION_PostMessage(enemyOwner, kMessageHit,
                              HitRecord(enemy, playerOwner, player.record != nullptr ? player.record->data : nullptr,
                                        points, count));
    PhysicsProxy* enemyProxy = ProxyOf(enemy);
    PhysicsProxy* playerProxy = ProxyOf(player);
    // {other owner, contacts, count}: native words, the contacts being a pointer.
    auto touched = [&](Instance* owner, Instance* other) {
        if (owner != nullptr)
            COLLISION_PostMessage(owner, kMessageProxyTouch,
                                  reinterpret_cast<uintptr_t>(qel::ScratchRing_AllocFiveWords(
                                      reinterpret_cast<uintptr_t>(other), reinterpret_cast<uintptr_t>(points),
                                      static_cast<uintptr_t>(count), 0, 0)));
    };
    // Each owner hears of the touch only if its own side has a proxy, while the points are
    // collected only when both have one.
    if (enemyProxy != nullptr) touched(enemyOwner, playerOwner);
    if (playerProxy != nullptr) touched(playerOwner, enemyOwner);
    if (enemyProxy != nullptr && playerProxy != nullptr) {
        enemyProxy->CollectContacts(points, count);
        playerProxy->CollectContacts(points, count);
    }
    return playerOwner != nullptr && INSTANCE_Query(playerOwner, kQueryPlayerTakesEnemyContacts) != 0;
}

int32_t RespondEnemyVsEnemy(ContactPoint* points, int32_t count) {
    if (count <= 0) return 1;
    const Side x = SideOf(points[0].firstGeometry), y = SideOf(points[0].secondGeometry);
    PhysicsProxy* px = ProxyOf(x);
    PhysicsProxy* py = ProxyOf(y);
    if (px != nullptr && py != nullptr) {
        px->CollectContacts(points, count);
        py->CollectContacts(points, count);
    }
    if (!x.prim.present || !y.prim.present || x.owner == nullptr || y.owner == nullptr) return 1;
    const Side* attacker = nullptr;
    const Side* victim = nullptr;
    if (x.prim.material == 9 && y.prim.material == 8) {
        attacker = &x;
        victim = &y;
    } else if (y.prim.material == 9 && x.prim.material == 8) {
        attacker = &y;
        victim = &x;
    }
    // ContactExclusionFilter can still call the hit off when the victim's family lists the
    // striker's object. The record names no victim primitive.
    if (attacker != nullptr && ContactExclusionFilter(attacker->owner, victim->owner))
        COLLISION_PostMessage(attacker->owner, kMessageHit, HitRecord(*attacker, victim->owner, nullptr, points, count));
    return 1;
}

// ---- contacts of placed instances' collision primitives ----

constexpr int32_t kQueryPushPriority = 113;
constexpr uint32_t kObjectWordMeshReports = 0x2000;   // bit 13
constexpr uint8_t kPrimMeshReports = 0x2;             // second flag byte, bit 1
constexpr int32_t kPushPriorityNeverYields = 2;

// How readily an owner is pushed out of what it touches (its answer to
// query 113); an attached owner is never pushed.
int32_t PushPriority(Instance* owner) {
    if (owner == nullptr || Attached(owner)) return 0;
    return static_cast<int32_t>(INSTANCE_Query(owner, kQueryPushPriority));
}

// Must hold before ReportPoint is called, since that runs collideHandler without a test of its
// own.
bool Reportable(const Instance* owner) { return owner != nullptr && !Attached(owner) && owner->collideHandler != nullptr; }

int32_t PrimIndexOf(const Side& s) {
    if (!s.prim.present || s.record == nullptr || s.record->data == nullptr) return -1;
    return static_cast<const uint8_t*>(s.record->data)[3];
}
const void* PrimDataOf(const Side& s) { return s.record != nullptr ? s.record->data : nullptr; }

// The side gives way when it is pushed at all, at least as readily as the
// other, the other is not one that never yields, and the point is off its centre.
bool GivesWay(int32_t mine, int32_t theirs, const qel::Vector3& fromCentre) {
    // Two owners that both answer 1 both give way. With 2 against 1 the 2 gives way and the 1 does
    // not, as 1 is less than 2; with 2 against 2 neither does.
    return mine != 0 && mine >= theirs && theirs != kPushPriorityNeverYields && !qel::Vector3IsZero(fromCentre);
}

// The report of one point as `own` sees it, written to `receiver`'s contact
// record before its collide handler runs. `ownIsFirst` picks the push rule:
// the contact's first side is pushed along the normal by its bounding
// radius from the point, the second back by the depth. A blank other side
// has kind and primitive 0 and always gives the two world positions.
void ReportPoint(Instance* receiver, const Side& own, const Side& other, const ContactPoint& c, int32_t mine,
                 int32_t theirs, bool ownIsFirst, bool blankOther = false) {
    if (own.g == nullptr || other.g == nullptr) return;
    // The receiver's record is cleared for each point, so the handler has to take what it needs
    // before the next report overwrites it.
    InstanceContactRecord* r = INSTANCE_EnsureContactRecord(receiver);
    if (r == nullptr) return;
    *r = InstanceContactRecord{};
    r->kind = static_cast<uint8_t>(own.prim.kind);
    r->otherKind = blankOther ? 0 : other.prim.kind;
    r->primitiveIndex = PrimIndexOf(own);
    r->primitive = PrimDataOf(own);
    r->otherPrimitive = blankOther ? nullptr : PrimDataOf(other);
    r->self = own.owner;
    r->other = other.owner;
    if (!blankOther && own.prim.kind == kCollisionPrimSphere && other.prim.kind == kCollisionPrimBox) {
        r->vectors[0] = c.normal;
    } else {
        r->vectors[0] = own.g->worldPosition;
        r->vectors[1] = other.g->worldPosition;
    }
    r->point = &c;
    const qel::Vector3 fromCentre = c.position - own.g->worldPosition;
    // Both rules lead out of the same overlap. With the centre at the origin, radius 10, the point
    // at (-8, 0, 0), normal (1, 0, 0) and depth 2, the first side is pushed by (2, 0, 0) and the
    // second side of that contact by (-2, 0, 0). A side that does not give way keeps the cleared
    // pushOut.
    if (GivesWay(mine, theirs, fromCentre))
        r->pushOut = ownIsFirst ? fromCentre + c.normal * own.g->GetBoundingRadius() : c.normal * -c.depth;
    receiver->collideHandler(receiver);
}

// Two spheres: an attacking one against a receiving one makes a hit for the
// attacker's owner (the first side's attack wins).
void HitBetweenSpheres(const Side& a, const Side& b, ContactPoint* point) {
    if (a.prim.kind != kCollisionPrimSphere || b.prim.kind != kCollisionPrimSphere) return;
    if (Attacks(a.prim) && Receives(b.prim))
        COLLISION_PostMessage(a.owner, kMessageHit, HitRecord(a, b.owner, PrimDataOf(b), point, 1));
    else if (Attacks(b.prim) && Receives(a.prim))
        COLLISION_PostMessage(b.owner, kMessageHit, HitRecord(b, a.owner, PrimDataOf(a), point, 1));
}

// Spheres of placed instances against the static meshes report to owners
// that ask for it; nothing reaches the solver.
int32_t RespondPrimVsMesh(ContactPoint* points, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const ContactPoint& c = points[i];
        Side prim, mesh;
        SidesOf(c, kCollisionClassInstancePrim, prim, mesh);
        Instance* owner = prim.owner;
        // An owner gets nothing unless its object word has bit 13 and its contact pointer is
        // already set; this response does not create a record for one that lacks it.
        if (owner == nullptr || !(ObjectWord(owner) & kObjectWordMeshReports) || owner->contact == nullptr) continue;
        if ((owner->flags2 & kOwnerNoPrimPairs) || STREAM_GetLevelWithID(owner->streamUnitID) == nullptr) continue;
        if (!Attached(owner) && prim.prim.enabled && (prim.prim.flags[1] & kPrimMeshReports) &&
            prim.prim.kind == kCollisionPrimSphere) {
            InstanceContactRecord* r = INSTANCE_EnsureContactRecord(owner);
            *r = InstanceContactRecord{};
            r->kind = kCollisionPrimSphere;
            r->otherKind = kInstanceContactMeshFace;
            r->primitiveIndex = PrimIndexOf(prim);
            r->primitive = PrimDataOf(prim);
            r->self = owner;
            if (c.mesh != nullptr) {
                r->meshMaterial = c.mesh->owner.Get();
                if (c.feature != kContactFeatureGeometry && c.mesh->faces) r->face = c.mesh->faces.Get() + c.feature;
            }
            r->point = &c;
            // Unlike in ReportPoint, the offset is taken from the owner's position and aims one
            // unit clear of the surface: with radius 10 and depth 3 the target lies 10 + 1 - 3 = 8
            // units along the normal from the point.
            r->pushOut = c.position + c.normal * (prim.g->GetRadius() + 1.0f - c.depth) - owner->position;
            if (owner->collideHandler != nullptr) owner->collideHandler(owner);
        }
        // The stamp is set even when the primitive was attached, disabled or not a reporting
        // sphere; only owners skipped at the top of the loop miss it.
        StampContact(owner);
    }
    return 0;
}

// Two placed instances' primitives: each owner hears of every point from its
// own side, then two spheres may make a hit. The solver never sees them.
int32_t RespondPrimVsPrim(ContactPoint* points, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const ContactPoint& c = points[i];
        const Side a = SideOf(c.firstGeometry), b = SideOf(c.secondGeometry);
        // Both priorities are fetched before either handler runs, so the two reports go by the
        // same pair of answers.
        const int32_t pa = PushPriority(a.owner), pb = PushPriority(b.owner);
        if (Reportable(a.owner)) ReportPoint(a.owner, a, b, c, pa, pb, true);
        if (Reportable(b.owner)) ReportPoint(b.owner, b, a, c, pb, pa, false);
        HitBetweenSpheres(a, b, &points[i]);
    }
    return 0;
}

int32_t RespondPrimVsObject(ContactPoint* points, int32_t count) {
    if (count <= 0) return 1;
    Side prim, other;
    SidesOf(points[0], kCollisionClassInstancePrim, prim, other);
    COLLISION_PostMessage(MessageOwner(prim.owner), kMessageContact, PointsPayload(points, count));
    COLLISION_PostMessage(MessageOwner(other.owner), kMessageContact, PointsPayload(points, count));
    if (!other.prim.present) return 1;
    // Asked before the handlers run, because it also settles the return value: priority 0 leaves
    // the points to the solver, and any other answer keeps them from it.
    const int32_t primPriority = PushPriority(prim.owner);
    if (Reportable(prim.owner)) {
        for (int32_t i = 0; i < count; ++i) {
            // Told from the contact's first geometry, whichever side that is.
            const ContactPoint& c = points[i];
            const Side f = SideOf(c.firstGeometry), s = SideOf(c.secondGeometry);
            // When the primitive is the contact's second geometry, the record's self is the other
            // instance, though the handler still runs on the primitive's owner.
            ReportPoint(prim.owner, f, s, c, PushPriority(f.owner), PushPriority(s.owner), true);
            HitBetweenSpheres(f, s, &points[i]);
        }
    }
    Instance* a = MessageOwner(prim.owner);
    Instance* b = MessageOwner(other.owner);
    if (a != b) {
        COLLISION_PostMessage(a, kMessageContact, PointsPayload(points, count));
        ReportPrimitiveContact(&points[0], 0, true);
        COLLISION_PostMessage(b, kMessageContact, PointsPayload(points, count));
        ReportPrimitiveContact(&points[0], 0, false);
    }
    return primPriority == 0;
}

int32_t RespondHandledThenPrimVsObject(ContactPoint* points, int32_t count) {
    RespondHandledObject(points, count);
    return RespondPrimVsObject(points, count);
}

bool IsProxyPrimGeometry(const PhysicsProxy* proxy, const Geometry* g) {
    for (const CollisionPrim* p = proxy->prims; p != nullptr; p = p->next)
        if (p->geometry == g) return true;
    return false;
}

int32_t RespondPrimVsPlayer(ContactPoint* points, int32_t count) {
    if (count <= 0) return 1;
    Side prim, player;
    SidesOf(points[0], kCollisionClassInstancePrim, prim, player);
    if (PhysicsProxy* proxy = ProxyOf(player)) {
        proxy->CollectContacts(points, count);
        // When the touched geometry is one of the proxy's own primitives, collecting the points is
        // all that happens: no hit, no report, and the solver still gets them.
        if (IsProxyPrimGeometry(proxy, player.g)) return 1;
    }
    // The player's material is not tested here. A hit ends the response, so a striking sphere
    // makes no contact report and no push.
    if (prim.prim.kind == kCollisionPrimSphere && Attacks(prim.prim)) {
        COLLISION_PostMessage(prim.owner, kMessageHit, HitRecord(prim, player.owner, PrimDataOf(player), points, count));
        return 0;
    }
    if (points[0].secondBody != nullptr && points[0].secondBody->GetUserData() != nullptr)
        ReportPrimitiveContact(&points[0], 0, false);
    if (prim.prim.present && Reportable(prim.owner)) {
        const int32_t mine = PushPriority(prim.owner), theirs = PushPriority(player.owner);
        // The player is passed as a blank other side, so the record shows kind 0 and no primitive
        // for it, while its other field still names the player's owner.
        for (int32_t i = 0; i < count; ++i) ReportPoint(prim.owner, prim, player, points[i], mine, theirs, true, true);
    }
    return 0;
}

int32_t RespondPrimVsEnemy(ContactPoint* points, int32_t count) {
    if (count <= 0) return 1;
    Side prim, enemy;
    SidesOf(points[0], kCollisionClassInstancePrim, prim, enemy);
    if (prim.prim.kind == kCollisionPrimSphere && Attacks(prim.prim)) {
        if (enemy.prim.kind == kCollisionPrimSphere) return RespondPrimVsPrim(points, count);
        COLLISION_PostMessage(prim.owner, kMessageHit, HitRecord(prim, enemy.owner, nullptr, points, count));
        return 0;
    }
    // A strike by the enemy does not end the response, unlike one by the primitive: the report and
    // the proxy below still follow.
    if (enemy.prim.enabled && enemy.prim.kind == kCollisionPrimSphere && Attacks(enemy.prim)) {
        if (Instance* attacker = InstanceFromOwner(enemy.owner))
            COLLISION_PostMessage(attacker, kMessageHit, HitRecord(enemy, prim.owner, PrimDataOf(prim), points, count));
    }
    const bool secondHasOwner = points[0].secondBody != nullptr && points[0].secondBody->GetUserData() != nullptr;
    if (secondHasOwner || (enemy.record != nullptr && enemy.record->owner != nullptr))
        ReportPrimitiveContact(&points[0], 0, points[0].firstGeometry == enemy.g);
    if (PhysicsProxy* proxy = ProxyOf(enemy)) proxy->CollectContacts(points, count);
    return 1;
}

struct FilterEntry {
    int32_t a, b;
    MultibodySystemImpl::PairCallback f;
};
struct ResponseEntry {
    int32_t a, b;
    MultibodySystemImpl::PairResponse f;
};

// In order: a later entry for a pair replaces an earlier one.
const FilterEntry kFilters[] = {
    {1, 0, FilterMeshDefault},      {6, 0, FilterMeshDefault},       {5, 0, FilterMeshDefault},
    {8, 0, FilterMeshDefault},      {12, 0, FilterMeshDefault},      {11, 0, FilterMeshNoAttack},
    {3, 0, FilterMeshInstancePrim}, {7, 0, FilterMeshPlayer},        {4, 0, FilterMeshPlayer},
    {9, 0, FilterMeshEnemy},        {3, 1, FilterPrimVsObject},      {3, 11, FilterPrimVsObject},
    {7, 1, FilterPlayerVsObject},   {7, 6, FilterPlayerVsObject},    {9, 1, FilterEnemyVsObject},
    {7, 11, FilterPlayerVsPlatform},
    {9, 11, FilterEnemyVsPlatform}, {1, 11, FilterObjectVsPlatform},
    {10, 11, FilterSwayVolume},     {10, 9, FilterSwayVolume},       {10, 7, FilterSwayVolume},
    {10, 3, FilterSwayVolume},      {10, 1, FilterSwayVolume},       {12, 9, FilterLaunchedVsEnemy},
    {3, 3, FilterPrimVsPrim},       {5, 3, FilterClass5VsObject},    {5, 1, FilterClass5VsObject},
    {5, 5, Always},                 {3, 4, FilterPrimVsPlayer},      {3, 7, FilterPrimVsPlayer},
    {3, 9, FilterPrimVsEnemy},      {9, 9, FilterEnemyVsEnemy},      {9, 7, FilterEnemyVsPlayer},
};

const ResponseEntry kResponses[] = {
    {1, 0, RespondObjectVsMesh},     {11, 0, RespondObjectVsMesh},      {1, 1, RespondObjectVsObject},
    {11, 1, RespondObjectVsObject},  {11, 11, RespondObjectVsObject},   {7, 7, DropPoints},
    {8, 11, RespondHandledObject},   {8, 5, RespondHandledObject},      {8, 6, RespondHandledObject},
    {8, 8, RespondHandledObject},    {8, 0, RespondHandledThenMesh},    {8, 1, RespondHandledThenObject},
    {5, 0, RecordContactEvents},     {5, 1, RecordContactEvents},       {7, 0, RespondPlayerVsMesh},
    {9, 0, RespondEnemyVsMesh},      {7, 11, RespondPlayerVsObject},    {7, 1, RespondPlayerVsObject},
    {7, 6, RespondPlayerVsObject},   {9, 1, RespondEnemyVsObject},      {9, 6, RespondEnemyVsObject},
    {9, 11, RespondEnemyVsPlatform}, {9, 7, RespondEnemyVsPlayer},   {9, 9, RespondEnemyVsEnemy},
    {3, 0, RespondPrimVsMesh},       {3, 1, RespondPrimVsObject},       {11, 3, RespondPrimVsObject},
    {3, 3, RespondPrimVsPrim},       {3, 8, RespondHandledThenPrimVsObject},
    {3, 7, RespondPrimVsPlayer},     {3, 9, RespondPrimVsEnemy},
};

}  // namespace

// Builds the view that the filters and responses test. Without an owner record or a primitive
// record it stays at its defaults; otherwise the kind comes from the geometry's type and must be
// known before the material, whose place in the record depends on it.
CollisionPrimView COLLISION_PrimOf(const Geometry* g) {
    CollisionPrimView v;
    const auto* r = g != nullptr ? static_cast<const GeometryOwner*>(g->userData) : nullptr;
    if (r == nullptr || r->primitiveRecord == nullptr) return v;
    v.present = true;
    v.enabled = (r->primitiveFlags[0] & kCollisionPrimEnabled) != 0;
    v.flags[0] = r->primitiveFlags[0];
    v.flags[1] = r->primitiveFlags[1];
    switch (g->type) {
    case Geometry::kTypeSphere: v.kind = kCollisionPrimSphere; break;
    case Geometry::kTypeBox: v.kind = kCollisionPrimBox; break;
    case Geometry::kTypeCapsule: v.kind = kCollisionPrimCapsule; break;
    case Geometry::kTypeShape: v.kind = kCollisionPrimShape; break;
    default: break;
    }
    v.material = CollisionPrimGetMaterial(v.kind, r->primitiveRecord);
    return v;
}

// The material byte sits at a different offset for each kind: 2 for a sphere, 50 for a box, 34 for
// a capsule. A shape or unknown kind gives 0, which is neither a striking nor a receiving
// material.
uint8_t CollisionPrimGetMaterial(int32_t kind, const uint8_t* record) {
    if (record == nullptr) return 0;
    switch (kind) {
    case kCollisionPrimSphere: return record[2];
    case kCollisionPrimBox: return record[50];
    case kCollisionPrimCapsule: return record[34];
    default: return 0;
    }
}

// True means the contact counts. It is false only when both object words have bit 2 and b's family
// lists a's object id; a's own family is not looked at, so swapping the arguments can change the
// answer.
bool ContactExclusionFilter(const Instance* a, const Instance* b) {
    if (a == nullptr || b == nullptr || a->object == nullptr) return true;
    if (!(ObjectWord(a) & kObjectWordRagdollSide) || !(ObjectWord(b) & kObjectWordRagdollSide)) return true;
    if (b->familyData == nullptr) return true;
    const auto* family = static_cast<const FamilyData*>(b->familyData);
    for (const FamilyChainNode* node = &family->chain; node != nullptr; node = node->next) {
        if (node->exclusions == nullptr) continue;
        for (int32_t i = 0; i < node->exclusionCount; ++i)
            if (node->exclusions[i].objectId == a->object->objectId) return false;
        return true;   // only the first list counts
    }
    return true;
}

// Tells whether a ray with flag word q meets this geometry. Some bits of q add a condition, while
// 0x200 and 0x40000000 lift one. Geometry without an owner record is met, and so is one without an
// owner once the box bytes have been checked.
bool COLLISION_SegmentOwnerTest(const Geometry& g, uint32_t q) {
    const auto* data = static_cast<const GeometryOwner*>(g.userData);
    if (data == nullptr) return true;
    // Only the box record (80 bytes) keeps its exclusion bytes where the
    // segment test looks; the sphere and capsule records here are shorter or
    // keep their sub id there, so theirs read as clear.
    constexpr size_t kBoxExclusionA = 66, kBoxExclusionB = 65;
    if (data->primitiveRecord != nullptr && g.type == Geometry::kTypeBox) {
        if ((q & 0x2000000) && data->primitiveRecord[kBoxExclusionA] != 0) return false;
        if ((q & 0x20000) && data->primitiveRecord[kBoxExclusionB] != 0) return false;
    }
    const Instance* owner = data->owner;
    if (owner == nullptr) return true;
    if (!(q & 0x200)) {
        // Looks at the owner and up to three parents above it, so what hangs on a player is
        // ignored along with the player. The fixed limit also ends the walk if the links form a
        // ring.
        const Instance* level = owner;
        for (int32_t n = 0; n < 4 && level != nullptr; ++n, level = level->attachment.parentInstance)
            if (level->flags & kInstanceFlagPlayer) return false;
    }
    const uint32_t word = ObjectWord(owner);
    if ((q & 0x800000) && (!(word & kObjectWordRagdollSide) || (word & 0x10000000))) return false;
    if ((word & 0x100) && !(q & 0x40000000)) return false;
    if (owner->flags2 & 0x240000) return false;
    if (owner->flags & kInstanceFlagRayIgnored) return false;
    // What the ray stands for decides which objects it meets: the one that
    // probes as the player meets what the player collides with, and so on.
    struct Need {
        uint32_t ray, word;
    };
    constexpr Need kNeeds[] = {{0x40, kObjectWordPlayerContacts},
                               {0x8, kObjectWordEnemyContacts},
                               {0x20, kObjectWordPrimContacts},
                               {0x10, 0x4000},
                               {0x10000000, 0x20000}};
    for (const Need& n : kNeeds) {
        // The first row whose ray bit is set settles it, so the order of kNeeds is a ranking: q =
        // 0x48 tests only the player bit of row 0x40 and never reaches row 0x8.
        if (!(q & n.ray)) continue;
        if (!(word & n.word)) return false;
        break;
    }
    const auto* body = static_cast<const Body*>(owner->rigidBody);
    // A ray with this bit skips owners with an awake body; an owner without a body, or with one
    // asleep, is still met.
    if ((q & 0x8000000) && body != nullptr && !body->IsAsleep()) return false;
    return true;
}

Instance* InstanceFromOwner(const void* pointer) {
    auto* instance = static_cast<Instance*>(const_cast<void*>(pointer));
    // The pointer comes in untyped, so it counts as an instance only if INSTANCE_GetSlot finds a
    // slot for it; otherwise the result is null.
    return INSTANCE_GetSlot(instance) >= 0 ? instance : nullptr;
}

bool GeometryHasMaterial9(const Geometry* g) { return COLLISION_PrimOf(g).material == 9; }

// Decides one direction of a primitive pair: a's primitive must be a sphere, b's a sphere or a
// box. The parameters take b's view before a's, and a caller that accepts either side as the
// sphere has to call twice, as FilterPrimVsPrim does.
bool InstancePrimitivePairFilter(const Instance* a, const Instance* b, const CollisionPrimView& pb,
                                 const CollisionPrimView& pa) {
    constexpr uint32_t kExcluded = 0x04;
    if (a == nullptr || b == nullptr) return false;
    if ((a->flags & kExcluded) || (b->flags & kExcluded) || a == b) return false;
    if (!(a->flags & kInstanceFlagAttachedPart) && a->attachment.parentInstance == b) return false;
    if (!(b->flags & kInstanceFlagAttachedPart) && b->attachment.parentInstance == a) return false;
    if (a->object == nullptr || b->object == nullptr) return false;
    if (INSTANCE_HaveSameRoot(a, b)) return false;
    if (!pa.present || !pb.present) return false;
    if (!(pa.flags[0] & 0x01) || !(pa.flags[1] & 0x04) || pa.kind != kCollisionPrimSphere) return false;
    if (!(pb.flags[0] & 0x01) || !(pb.flags[1] & 0x04)) return false;
    if (pb.kind == kCollisionPrimSphere && (pa.flags[1] & 0x20) && (pb.flags[1] & 0x20)) {
        // Material 4 against a striking 9 or 7 is refused from both sides, so turning the pair
        // round does not let it through.
        const uint8_t mb = pb.material, ma = pa.material;
        if (mb == 2) return false;
        if ((ma == 9 || ma == 7) && mb == 4) return false;
        if ((mb == 9 || mb == 7) && ma == 4) return false;
        return true;
    }
    // Against a box the sphere needs bit 0x10 instead of 0x20, while the box still needs 0x20.
    // Capsules and shapes as b end here with false.
    return pb.kind == kCollisionPrimBox && (pa.flags[1] & 0x10) && (pb.flags[1] & 0x20);
}

namespace {

constexpr int32_t kQueryStandsForParent = 372;
constexpr int32_t kQueryTakesPrimitiveContacts = 375;
constexpr int32_t kQueryReportsPrimitiveContacts = 376;
constexpr int32_t kQueryScriptEventData = 249;

// Who a contact is reported as: an attached part's parent (nobody answers
// for it), the parent of an instance that says it stands for it (that
// instance answering), else the instance itself.
struct Reported {
    Instance* root;
    Instance* answering;
};
Reported ReportedAs(Instance* i) {
    if (i->flags & kInstanceFlagAttachedPart) return {i->attachment.parentInstance, nullptr};
    if (INSTANCE_Query(i, kQueryStandsForParent) != 0) return {i->attachment.parentInstance, i};
    return {i, nullptr};
}

}  // namespace

// Tells the game notifier and then both scripts that self touched a numbered primitive of other.
// The id and material come from the other side, so a caller that wants both directions calls twice
// with selfIsFirst turned round.
void ReportPrimitiveContact(const ContactPoint* contact, int32_t, bool selfIsFirst) {
    if (contact == nullptr) return;
    const Geometry* selfGeometry = selfIsFirst ? contact->firstGeometry : contact->secondGeometry;
    const Geometry* otherGeometry = selfIsFirst ? contact->secondGeometry : contact->firstGeometry;
    Instance* self = OwnerOf(selfGeometry);
    Instance* other = OwnerOf(otherGeometry);
    if (self == nullptr || other == nullptr) return;
    const Reported otherAs = ReportedAs(other);
    const Reported selfAs = ReportedAs(self);
    if (otherAs.root == nullptr || selfAs.root == nullptr) return;
    const auto* otherRecord = static_cast<const GeometryOwner*>(otherGeometry->userData);
    const uint16_t id = otherRecord->primitiveSubId;
    if (id == 0) return;
    if ((selfAs.root->flags & kInstanceFlagPlayer) && INSTANCE_Query(other, kQueryTakesPrimitiveContacts) == 0) return;
    if (INSTANCE_Query(other, kQueryReportsPrimitiveContacts) == 0) return;
    const int32_t material = COLLISION_PrimOf(otherGeometry).material;
    // The notifier runs ahead of the script test, so it hears of the contact even when one side
    // has no script object. The id goes out as a float, which holds a 16-bit value exactly.
    GetGameNotifier()->OnPrimitiveContact(selfAs.answering != nullptr ? selfAs.answering : selfAs.root, otherAs.root, 0,
                                          self, static_cast<float>(id), contact, material);
    qel::ScriptObject* otherScript = otherAs.root->scriptObject;
    qel::ScriptObject* selfScript = selfAs.root->scriptObject;
    if (otherScript == nullptr || selfScript == nullptr) return;
    const auto otherData = static_cast<int32_t>(
        INSTANCE_Query(otherAs.answering != nullptr ? otherAs.answering : otherAs.root, kQueryScriptEventData));
    const auto selfData = static_cast<uint32_t>(
        INSTANCE_Query(selfAs.answering != nullptr ? selfAs.answering : selfAs.root, kQueryScriptEventData));
    const auto buffer = qel::Ref32<void>::FromOffset(selfData);
    qel::ScriptCaller(otherScript).CallInstanceEvent(otherScript, selfScript, otherData, buffer);
    qel::ScriptCaller(selfScript).CallInstanceEvent(otherScript, selfScript, otherData, buffer);
}

// A null instance is ignored and gives 0, which lets responses such as RespondObjectVsObject post
// to a message owner without testing it.
uintptr_t COLLISION_PostMessage(Instance* instance, int32_t message, uintptr_t data) {
    if (instance == nullptr) return 0;
    if (qel::TraceEnabled("physics")) {
        const char* name = instance->object != nullptr && instance->object->name != nullptr ? instance->object->name : "";
        qel::TracePrint("physics", "post %d %s%02u", message, name, instance->nameNumber);
    }
    return INSTANCE_PostMessage(instance, message, data);
}

static PairRowsInstaller s_gamePairRows = nullptr;

void COLLISION_SetInteractionObjectLookup(InteractionObjectLookup lookup) { s_interactionObject = lookup; }

void COLLISION_InstallPairCallbacks(MultibodySystemImpl& world) {
    // Order matters: refusals first, then the filters that may replace them, and the game's rows
    // last so that they can override both filters and responses.
    for (const ClassPair& p : kNeverTested) world.SetPairFilter(p.a, p.b, &Never);
    for (const FilterEntry& e : kFilters) world.SetPairFilter(e.a, e.b, e.f);
    for (const ResponseEntry& e : kResponses) world.SetPairResponse(e.a, e.b, e.f);
    if (s_gamePairRows != nullptr) s_gamePairRows(world);
}

void COLLISION_SetGamePairRowsInstaller(PairRowsInstaller installer) { s_gamePairRows = installer; }

// Turns a joint event into a feedback sample. It gives 0 and fills nothing when the joint is not
// registered, its registration has no handler or no sample could be added; 1 means the sample was
// filled.
uint32_t COLLISION_OnJointEvent(Joint* joint, float value, uint32_t, uint32_t) {
    if (joint == nullptr) return 0;
    JointFeedback& feedback = GetJointFeedback();
    const JointFeedback::Registration* r = feedback.FindJoint(joint);
    if (r == nullptr || r->handler == nullptr) return 0;
    JointFeedbackRecord* sample = feedback.current.Add(joint->GetFirstBody(), joint->GetSecondBody(), r->handler);
    if (sample == nullptr) return 0;
    EffectSample::FillFromJointEvent(*sample, joint, value, r->pointMode);
    return 1;
}

// Drops the registration, so a later joint at the same address is not taken for this one.
void COLLISION_OnJointDestroyed(Joint* joint) { GetJointFeedback().UnregisterJoint(joint); }

uint32_t INSTANCE_ObjectWord(const Instance* instance) {
    return instance != nullptr && instance->objectData != nullptr ? *static_cast<const uint32_t*>(instance->objectData)
                                                                   : 0u;
}
