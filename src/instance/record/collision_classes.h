// The game's collision classes and what the physics world does with each pair
// of them: a filter that decides whether two geometries are tested and a
// response that sees their contact points. The world knows only class bytes;
// this fills its table when the world is made.
#pragma once
#include <cstdint>

class Geometry;
class MultibodySystemImpl;
struct ContactPoint;
struct Instance;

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
    kCollisionClassPlayerHit = 13,    // the hit volumes of a player's weapons and attacks
};

// Messages the contact responses post to owner instances.
inline constexpr int32_t kMessageContact = 59;          // {contacts, count}; to an attached owner's parent
inline constexpr int32_t kMessageHandledContact = 54;
inline constexpr int32_t kMessageTouch = 60;            // {contacts, count}; never to an attached owner
inline constexpr int32_t kMessageHit = 38;              // a five-word hit record
inline constexpr int32_t kMessageProxyTouch = 39;       // {other owner, contacts, count}   // the other geometry's class, or 0 against a mesh
// Two objects touch fast enough for messages when some point's relative
// velocity has at least this squared length.
inline constexpr float kContactFastSpeedSquared = 25.0f;

// What a geometry's collision primitive says: present when its maker built it
// from a primitive's own record; kind by the geometry's type (1 sphere,
// 5 box, 10 capsule); materials 9 and 7 attack, 8 and 6 receive hits.
inline constexpr int32_t kCollisionPrimSphere = 1;
inline constexpr int32_t kCollisionPrimBox = 5;
inline constexpr int32_t kCollisionPrimCapsule = 10;
inline constexpr uint8_t kCollisionPrimEnabled = 0x1;   // GeometryOwner::primitiveFlags[0]
struct CollisionPrimView {
    bool present = false;
    bool enabled = false;
    int32_t kind = 0;
    uint8_t material = 0;
    uint8_t flags[2] = {0, 0};   // the entry's two flag bytes
};
inline constexpr int32_t kCollisionPrimShape = 13;
CollisionPrimView COLLISION_PrimOf(const Geometry* geometry);
// The material byte of a primitive of the kind (its record's byte 2 for a
// sphere, 50 for a box, 34 for a capsule); 0 for any other kind or no record.
uint8_t CollisionPrimGetMaterial(int32_t kind, const uint8_t* record);
// False when both instances' objects are characters (object word bit 2) and
// a's object is on the exclusion list of the first node of b's family-data
// chain that has one; true otherwise.
bool ContactExclusionFilter(const Instance* a, const Instance* b);
// The first word of the instance's object data (0 without any): bit 2 a
// character's side, bit 11 player contacts and projectile hits on characters.
uint32_t INSTANCE_ObjectWord(const Instance* instance);
// The pointer as an instance when it is a record of the instance pool, else null.
Instance* InstanceFromOwner(const void* pointer);
// The geometry's collision primitive has material 9.
bool GeometryHasMaterial9(const Geometry* geometry);
// Whether instance a's primitive pa may touch instance b's primitive pb
// (asked both ways by the primitive pair filter): pa must be an enabled
// sphere with byte-1 bit 0x04, pb enabled with byte-1 bit 0x04; two spheres
// both with bit 0x20 pass unless b's material is 2 or an attacker (9, 7)
// meets material 4; a box passes when pa has bit 0x10 and pb bit 0x20.
bool InstancePrimitivePairFilter(const Instance* a, const Instance* b, const CollisionPrimView& pb,
                                 const CollisionPrimView& pa);

// The owner's part of the game's segment filter, for owned geometries of the
// classes whose owners have a say (flags = the ray flags Q): a box
// primitive's exclusion bytes (66 with Q 0x2000000, 65 with Q 0x20000); the
// owner and up to three attachment parents must not be players unless Q
// 0x200; with Q 0x800000 the object word needs bit 2 and not 0x10000000; an
// object word with 0x100 refuses unless Q 0x40000000; second flag word
// 0x240000 and the ray-ignored flag refuse; the first of Q 0x40, 0x8, 0x20,
// 0x10, 0x10000000 that is set needs object word bit 0x800, 0x1000, 0x8000,
// 0x4000, 0x20000 in turn; with Q 0x8000000 an owner whose body is awake
// refuses.
bool COLLISION_SegmentOwnerTest(const Geometry& geometry, uint32_t flags);

// Reports a contact with another instance's collision primitive to the game
// notifier and to both scripts, for the side of the contact's first geometry
// (selfIsFirst) or its second; nothing without both owners, for a primitive
// without a sub id, or when the other side's owner does not answer to it.
void ReportPrimitiveContact(const ContactPoint* contact, int32_t unused, bool selfIsFirst);

// Every message the physics callbacks post goes through here (trace
// "physics": "post <message> <name>").
uintptr_t COLLISION_PostMessage(Instance* instance, int32_t message, uintptr_t data);

// The instance a character's player record names as its current interaction
// object (null when none), installed by the player code; the player-platform
// filter lets a character pass through the platform it interacts with.
using InteractionObjectLookup = const Instance* (*)(const Instance* character);
void COLLISION_SetInteractionObjectLookup(InteractionObjectLookup lookup);

// Fills the world's pair table with the game's filters and responses: a pair
// is tested unless its filter refuses, and its points reach the solver unless
// its response refuses; pairs without an entry are always tested.
void COLLISION_InstallPairCallbacks(MultibodySystemImpl& world);
// The game's own rows for a world just made (the player's classes), run at
// the end of COLLISION_InstallPairCallbacks; installed at game start.
using PairRowsInstaller = void (*)(MultibodySystemImpl& world);
void COLLISION_SetGamePairRowsInstaller(PairRowsInstaller installer);

// The world's joint hooks: a joint that reaches a limit with limit events on
// adds a feedback record for its bodies, filled from the event's rate at the
// registration's point (1 when one was made); a destroyed
// joint leaves the feedback registry, so nothing keeps it.
uint32_t COLLISION_OnJointEvent(class Joint* joint, float value, uint32_t word1, uint32_t word2);
void COLLISION_OnJointDestroyed(class Joint* joint);
