// The game's collision classes and what the physics world does with each pair
// of them: a filter that decides whether two geometries are tested and a
// response that sees their contact points. The world knows only class bytes;
// this fills its table when the world is made.
#pragma once
#include <cstdint>

class MultibodySystemImpl;

// Collision classes of the game's geometries.
enum CollisionClass : int32_t {
    kCollisionClassMesh = 0,          // static collision meshes (terrain)
    kCollisionClassObject = 1,        // the default; physical objects
    kCollisionClassMarkupBox = 2,     // markup box volumes: ray casts only
    kCollisionClassInstancePrim = 3,  // collision primitives of placed instances
    kCollisionClassGear = 4,
    kCollisionClassRagdoll = 5,
    kCollisionClassObjectData = 6,    // taken from the creating object's data
    kCollisionClassPlayer = 7,
    kCollisionClassHandled = 8,       // objects handled by messages, projectiles
    kCollisionClassEnemy = 9,
    kCollisionClassSwayVolume = 10,   // report touching instances, never collide
    kCollisionClassPlatform = 11,
    kCollisionClassLaunched = 12,
};

// The filters and responses of the class pairs that need nothing of the game
// beyond their classes: pairs never tested, pairs always tested, and the
// player pair whose points are dropped. The other pairs keep no entry (always
// tested, points kept) until their callbacks exist.
void COLLISION_InstallPairCallbacks(MultibodySystemImpl& world);

// The world's joint hooks: a joint that reaches a limit with limit events on
// adds a feedback record for its bodies (1 when one was made); a destroyed
// joint leaves the feedback registry, so nothing keeps it.
uint32_t COLLISION_OnJointEvent(class Joint* joint, float value, uint32_t word1, uint32_t word2);
void COLLISION_OnJointDestroyed(class Joint* joint);
