/*
 * Makes the player's hit volumes deal damage by hooking two callbacks into the physics world's
 * class-pair table. The first registered component saves the table's old entries and installs the
 * callbacks; the last one released restores them. In between, the filter decides whether a pair
 * may touch, and the response turns a touch into one TakeDamage call on the instance struck. The
 * holder count, the world and the saved entries are shared by every component through one
 * unguarded static record, so calls must stay on one thread.
 */
#include "game/player/player_hit_volumes.h"

#include <utility>

#include "game/combat/damage.h"
#include "game/combat/health_component.h"
#include "instance/record/collision_classes.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "physics/contact.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"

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

// Covers both classes the filter accepts as a volume; the damage path tests for
// kCollisionClassPlayerHit alone, so a launched geometry is filtered here but deals nothing there.
bool IsHitClass(const Geometry* g) {
    return g->collisionClass == kCollisionClassLaunched || g->collisionClass == kCollisionClassPlayerHit;
}

const GeometryOwner* OwnerData(const Geometry* g) {
    return g != nullptr ? static_cast<const GeometryOwner*>(g->GetOwnerData()) : nullptr;
}

Instance* InstanceOf(const Geometry* g) {
    const GeometryOwner* data = OwnerData(g);
    return data != nullptr ? data->owner : nullptr;
}

// The byte's offset depends on the primitive's kind, so the kind is checked before the record is
// read. Without owner data or a record nothing is excluded.
bool ExcludesHitVolumes(const Geometry* g) {
    const GeometryOwner* data = OwnerData(g);
    if (data == nullptr || data->primitiveRecord == nullptr) return false;
    switch (COLLISION_PrimOf(g).kind) {
    case kCollisionPrimBox: return data->primitiveRecord[kBoxHitExclusion] != 0;
    case kCollisionPrimCapsule: return data->primitiveRecord[kCapsuleHitExclusion] != 0;
    default: return false;   // the sphere's byte is its sub id here, the mesh record is shorter
    }
}

int32_t FilterPair(void*, void* a, void* b) {
    return PLAYER_HitVolumeFilter(static_cast<const Geometry*>(a), static_cast<const Geometry*>(b)) ? 1 : 0;
}

int32_t RespondPair(ContactPoint* points, int32_t count) {
    // Every point of one call is the same pair of geometries: one hit.
    if (points != nullptr && count > 0) PLAYER_HitVolumeContact(points[0]);
    return 0;
}

// The registration shared by every player's component.
struct Registration {
    // Components registered now, not pairs: the table is touched only when this goes from 0 to 1
    // or back to 0.
    int32_t count = 0;
    MultibodySystemImpl* world = nullptr;
    // Slot i of both arrays belongs to kHitVolumeStruckClasses[i]; Register and Release must walk
    // that list in the same order.
    MultibodySystemImpl::PairCallback filters[std::size(kHitVolumeStruckClasses)] = {};
    MultibodySystemImpl::PairResponse responses[std::size(kHitVolumeStruckClasses)] = {};
};
Registration s_registration;

}  // namespace

bool PLAYER_HitVolumeFilter(const Geometry* a, const Geometry* b) {
    if (a == nullptr || b == nullptr) return true;
    // Swaps the local pointers so that a is the volume in either argument order. When both are of
    // a hit class the order stays and b counts as the one struck.
    if (!IsHitClass(a)) std::swap(a, b);
    Instance* volume = InstanceOf(a);
    Instance* other = InstanceOf(b);
    if (other != nullptr) {
        // The query's answer is an instance pointer carried as an integer, hence the cast before
        // comparing.
        if (volume != nullptr && reinterpret_cast<Instance*>(INSTANCE_Query(volume, kQueryHeldInstance)) == other)
            return false;
        if ((other->flags & kInstanceFlagPlayer) != 0 && (INSTANCE_ObjectWord(volume) & kObjectWordHitsPlayers) == 0)
            return false;
        if ((other->flags & kInstanceFlagSuspended) != 0 || (other->flags2 & kInstanceFlag2SwitchedOff) != 0)
            return false;
    }
    if ((INSTANCE_ObjectWord(other) & kObjectWordTakesHits) == 0) return false;
    if ((INSTANCE_Query(other, kQueryClassMask) & kClassMaskTakesHits) == 0) return false;
    const GeometryOwner* data = OwnerData(b);
    // The enabled bit is tested only when a primitive record exists; a geometry without one passes
    // this step.
    if (data != nullptr && data->primitiveRecord != nullptr && (data->primitiveFlags[0] & kCollisionPrimEnabled) == 0)
        return false;
    return !ExcludesHitVolumes(b);
}

void PLAYER_HitVolumeContact(const ContactPoint& contact) {
    const Geometry* hitterGeometry = contact.firstGeometry;
    const Geometry* struckGeometry = contact.secondGeometry;
    // The pair can arrive in either order. After the swap the class is tested again, since neither
    // geometry may be of the hit class.
    if (hitterGeometry == nullptr || hitterGeometry->collisionClass != kCollisionClassPlayerHit)
        std::swap(hitterGeometry, struckGeometry);
    if (hitterGeometry == nullptr || hitterGeometry->collisionClass != kCollisionClassPlayerHit) return;
    Instance* hitter = InstanceOf(hitterGeometry);
    // Climbs one level only, so damage is credited to the direct owner, not to the top of a longer
    // chain.
    if (hitter != nullptr && hitter->owner != nullptr &&
        ((hitter->flags & kPartOfOwner) != 0 || INSTANCE_Query(hitter, kQueryStandsForParent) != 0))
        hitter = hitter->owner;
    Instance* struck = InstanceOf(struckGeometry);
    if (struck != nullptr && (struck->flags & kPartOfOwner) != 0 && struck->owner != nullptr &&
        INSTANCE_Query(struck, kQueryStandsForParent) == 0)
        struck = struck->owner;
    // Tested after the climb to the owner, so it is the owner's health and killed flag that count
    // for a struck part.
    if (struck == nullptr || (struck->flags & kInstanceFlagKilled) != 0 || struck->health == nullptr) return;
    qel::DamageInfo damage;
    damage.amount = OwnerData(hitterGeometry)->primitiveSubId;
    damage.damageType = kHitVolumeDamageType;
    damage.hit = contact.position;
    damage.source = hitter;
    damage.repeatDelay = kHitVolumeRepeatDelayMs;
    struck->health->TakeDamage(damage, nullptr);
}

void PlayerHitVolumeContacts::Register() {
    // Makes repeated calls on one component harmless: it adds to the shared count once, and its
    // single Release balances that.
    if (m_registered) return;
    m_registered = true;
    // The count is compared before it grows: the first component sees 0 and goes on, a second sees
    // 1 and stops. Installing twice would save our own callbacks as the old entries.
    if (s_registration.count++ > 0) return;
    MultibodySystemImpl* world = PeekMultibodySystem();
    s_registration.world = world;
    if (world == nullptr) return;
    for (size_t i = 0; i < std::size(kHitVolumeStruckClasses); ++i) {
        const int32_t cls = kHitVolumeStruckClasses[i];
        // The old entries must be read before the Set calls below overwrite them.
        s_registration.filters[i] = world->GetPairFilter(kCollisionClassPlayerHit, cls);
        s_registration.responses[i] = world->GetPairResponse(kCollisionClassPlayerHit, cls);
        world->SetPairFilter(kCollisionClassPlayerHit, cls, &FilterPair);
        world->SetPairResponse(kCollisionClassPlayerHit, cls, &RespondPair);
    }
}

void PlayerHitVolumeContacts::Release() {
    if (!m_registered) return;
    m_registered = false;
    // With two holders the count drops to 1 and the callbacks stay; the next release reaches 0 and
    // restores.
    if (--s_registration.count > 0) return;
    MultibodySystemImpl* world = s_registration.world;
    s_registration.world = nullptr;
    // A world made since then has its own table; leave it.
    if (world == nullptr || world != PeekMultibodySystem()) return;
    for (size_t i = 0; i < std::size(kHitVolumeStruckClasses); ++i) {
        const int32_t cls = kHitVolumeStruckClasses[i];
        // Filter and response are checked separately, so an entry that someone replaced after
        // Register is left as it is while the other is still restored.
        if (world->GetPairFilter(kCollisionClassPlayerHit, cls) == &FilterPair)
            world->SetPairFilter(kCollisionClassPlayerHit, cls, s_registration.filters[i]);
        if (world->GetPairResponse(kCollisionClassPlayerHit, cls) == &RespondPair)
            world->SetPairResponse(kCollisionClassPlayerHit, cls, s_registration.responses[i]);
    }
}

int32_t PlayerHitVolumeContacts::ActiveCount() { return s_registration.count; }
