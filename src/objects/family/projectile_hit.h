// The first hit of a launched object found at launch: the line from the
// target back to the launch point is cast before the object flies, and when
// it crosses something the object is turned toward the target, stuck there
// and its hit handled at once. A hit on a character or on a character-sided
// object is handled here (deflection, damage, the aimed-hit achievement,
// the on-hit behaviour). Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

class Body;
class Geometry;
struct CollisionFace;
struct CollisionMesh;
struct Instance;
struct LaunchData;
struct LaunchTuning;
struct LaunchedObject;

// Where and into what a projectile stuck. Memory only.
struct ProjectileAttachRecord {
    qel::Vector3 position;
    qel::Vector3 normal;
    Body* firstBody = nullptr;
    Body* body = nullptr;                    // the projectile's
    Geometry* bodyGeometry = nullptr;        // its first geometry
    const Geometry* geometry = nullptr;      // hit: the geometry
    const CollisionMesh* mesh = nullptr;     // hit: the mesh, the face's index in it and the face
    int32_t faceIndex = -1;
    const CollisionFace* face = nullptr;
};

// The segment flags of the launch's casts and how far beyond the aim point
// the second one reaches.
inline constexpr uint32_t kInstantHitRayFlags = 0x4AC19A3;
inline constexpr float kInstantHitReach = 189.63f;
inline constexpr int32_t kAchievementAimedHit = 4;

// True when the launch's line already crosses something and the object was
// stuck and handled. False (and nothing done) when the tuning does not ask
// for the check, the family bars instant hits, the object has no body or
// the launch no target, or the casts miss. With a target point nearer the
// target than the object is, the line is cast from the target to the object,
// then, if clear, from the target to a point past the aim point.
bool LaunchInstantHit(Instance* object, LaunchedObject* family, const LaunchTuning* settings, const LaunchData& launch);

// A projectile stuck in the instance of its family's stuckIn: nothing when it
// is spent, the instance is gone, either side is blocked or the instance is
// what the projectile ignores. A character may turn it aside; else its damage,
// the aimed-hit achievement and its on-hit behaviour.
void ProjectileHitInstance(Instance* object, const ProjectileAttachRecord& attach);

// A character turned the projectile aside on a surface of normal n: marked
// deflected, its way on mirrored about n, the character's block event, and
// the character is its shooter and what it ignores from now; spent.
void PROJECTILE_Deflect(Instance* object, LaunchedObject* family, const LaunchTuning& data, Instance* character,
                        const qel::Vector4& normal);

// The projectiles that stay stuck in what they hit and are carried by it,
// and the persistent projectiles: one list per projectile kind, kept up to
// the kind's maximum (a kind without a row, or with maximum -1, is not kept).
class ProjectileManager {
public:
    // Every kept projectile attached to the instance (PROJECTILE_IsAttachedTo)
    // is exploded and leaves its list; the others stay in their order.
    // Nothing for null.
    static void DestroyAllPersistentProjectilesAttachedToThisInstance(Instance* instance);
    // Keeps a projectile that came to rest; true when it is kept (also when
    // it already was). Under the maximum it is appended; at the maximum it is
    // appended and the first entry (after ordering) is exploded and dropped;
    // a list already over its maximum keeps nothing more.
    static bool AddPersistent(Instance* projectile);
    // The configuration row of a kind (maximum -1: not kept).
    static void SetMaximum(int32_t kind, int32_t maximum);
    // Every row and list gone.
    static void Reset();
    static int32_t Count(int32_t kind);
    static bool Holds(const Instance* projectile);
    // The persistent order, -1, 1 or 0: a gone instance first, then the one
    // fewer players hang on, then the smaller age key.
    static int32_t ComparePersistent(const qel::InstanceHandle& a, uint32_t ageA, const qel::InstanceHandle& b,
                                     uint32_t ageB);
};

// Whether the projectile is stuck in the instance and carried by it: a
// launched object stuck there with kProjectileStuckAttached, or a projectile
// of the projectile family stuck there and linked to it.
bool PROJECTILE_IsAttachedTo(const Instance* projectile, const Instance* instance);

// The hit found at launch as a physics contact record: the projectile's
// geometry first, the hit's second, the face index as the feature.
struct ContactPoint;
void PROJECTILE_ContactFromAttach(ContactPoint& out, const ProjectileAttachRecord& attach);
// The hit handlers at launch: a collision-mesh face, an instance that is not
// a character. A projectile of the projectile family answers them as it
// answers a physics contact (the world, an instance); any other launched
// object stays where it stuck.
void ProjectileHitSurface(Instance* projectile, const ProjectileAttachRecord& attach);
void ProjectileHitObject(const ProjectileAttachRecord& attach, Instance* projectile);
