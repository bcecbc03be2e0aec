// The player's collision classes against the world: what a geometry of
// class 12 (a thrown or launched body of the player's) or class 13 (a hit
// volume of the player's weapons and attacks) may touch, and what a touch
// does. The contact table every player's targeting makes puts these filters
// and handlers into the physics world's class-pair table, and the last one
// released puts back what the table held before; a world made while one is
// held gets them too. Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array12.h"

class Geometry;
class MultibodySystemImpl;
struct ContactPoint;
struct ContactReaction;
struct Instance;

// The classes a hit volume of class 13 strikes (objects, placed instances'
// primitives, object-data classes and enemies).
inline constexpr int32_t kHitVolumeStruckClasses[] = {1, 3, 6, 9};
inline constexpr int32_t kHitVolumeDamageType = 9;
inline constexpr int32_t kHitVolumeRepeatDelayMs = 1000;

// The callbacks of the player's class pairs. Filters answer whether a pair
// is tested; handlers see the pair's contact points and answer whether they
// reach the solver.
struct PlayerContacts {
    // Class 12 against the static meshes (called with the mesh and the
    // geometry): false when the mesh's surface flag byte 0 has 0x8; for a
    // projectile born from a support (kProjFromSupport) false only when byte
    // 4 has 0x10; otherwise false when byte 1 has 0x20 or byte 2 has 0x4.
    static int32_t FilterCharacter(void* mesh, void* ignored, void* geometry);
    // A hit volume against what it strikes: true when either is missing; the
    // geometry of class 12 or 13 is the hit volume. False when the hit
    // volume's instance holds the other one (query 60), the other is a
    // player and the hit volume's object lacks object flag 0x800, the other
    // is switched off or hidden, the other's object word lacks 0x4000 or its
    // class mask (query 1) lacks bit 4, the other's primitive is switched
    // off, or the other's primitive record has its exclusion byte set (box
    // byte 66, capsule byte 54; the sphere and mesh records here keep none).
    static bool FilterProjectile(const Geometry* a, const Geometry* b);
    // Class 12 against objects, placed primitives, object-data classes,
    // characters and platforms: true when either geometry or its instance is
    // missing; false for two pieces of one instance (sections count as their
    // parent), for the launched body's thrower or holder (it leaves their
    // hands without striking them) and for an instance switched off or
    // hidden; true otherwise.
    static int32_t FilterWorld(void* mesh, void* a, void* b);
    // Class 12 against the static meshes: the body's reaction to the touch
    // (CharacterReaction) decides; a surface with a hit sound sounds it
    // through the script hooks (sound, surface material, the body's hit
    // scale x its answer's strength, 1 when the body has the standard
    // collide handler) unless the body's answer is silent (kind 4); the body
    // pairs are recorded and classified and the body's contact stamp taken.
    static int32_t OnCharacterContact(ContactPoint* points, int32_t count);
    // Class 12 against objects and platforms: the body's launched record
    // takes the other's collision material and the point's feature word;
    // both owners get message 59 with the points; the pairs of two bodies are
    // recorded and classified.
    static int32_t OnWorldContact(ContactPoint* points, int32_t count);
    // Class 12 against characters and enemies: the other's physics proxy
    // collects the points, and the body's owner hears of each through its
    // contact record and collide handler, with the push out of the other.
    // The touch reaches the solver when the body gives no contact answer or
    // its answer's collision-enable word is set.
    static int32_t OnBodyContact(ContactPoint* points, int32_t count);
    // A touch of a hit volume of class 13: the instance struck takes the
    // hitting primitive's sub id as damage of type 9 from the hitter, repeat
    // delay 1000 ms, unless it is being destroyed or has no health. The
    // hitter is the volume's instance, or its owner when that instance is a
    // part (flag 0x80000) or stands for its parent (query 372); the one
    // struck is its part's owner (flag 0x80000) unless the part answers query
    // 372 itself. The contact is never kept for the solver.
    static int32_t OnProjectileContact(ContactPoint* points, int32_t count);
    static void HitVolumeContact(const ContactPoint& contact);
    // The instance's contact material from the point: the touched face's
    // (the low byte of its surface bits) when the point's face index is below
    // its mesh's surface record's face count, else the primitive material of
    // its geometry that is not of class 12 (the second first). Nothing for a
    // null argument.
    static void SetContactMaterial(Instance* instance, const ContactPoint* point);
    // Whether the instance's touch stands: false when it gives no answer to
    // query 59; true at once for a spent body (its hit is handled); else its
    // contact material is taken and its answer's kind decides: 2 gives it the
    // standard collide handler, 3 lets the touch stand only when the normal
    // leaving the surface lies within the angle limit of straight up and
    // fewer than the count limit (0: any number) have stood before, each one
    // that stands counted; every other kind stands.
    static bool CharacterReaction(Instance* instance, const ContactPoint* point);
    // The contact block of the instance's query-59 answer; false without one.
    static bool ContactAnswer(Instance* instance, ContactReaction* out);
    // Answers no for a pair that never touches.
    static int32_t ReturnFalse(void* mesh, void* a, void* b);
    static int32_t ReturnFalse(ContactPoint* points, int32_t count);
    // Puts the player's rows into the world's table (the rows' order: the
    // class-12 filters, the class-12 handlers, the class-13 handlers, the
    // class-13 filters); pairs not listed keep what the world set.
    static void InstallPairs(MultibodySystemImpl& world);
};

// The table's seven contact lists: dynamic arrays of 12-byte elements.
using PlayerContactList = DynArray12;
inline constexpr int32_t kPlayerContactListBytes = DynArray12::kElementBytes;
inline constexpr int32_t kPlayerContactLists = 7;

// The targeting's contact table: the owner's seven lists and the
// registration of the player's rows. Counted: the rows go back to what they
// were when the last table is released, and only if the same world still
// holds them.
class PlayerContactTable {
public:
    PlayerContactTable() = default;
    explicit PlayerContactTable(Instance* owner) { Create(owner); }
    ~PlayerContactTable() { Release(); }
    PlayerContactTable(const PlayerContactTable&) = delete;
    PlayerContactTable& operator=(const PlayerContactTable&) = delete;
    // The construction's steps: the lists emptied and reserved for seven,
    // the owner stored, seven empty lists appended, the rows installed.
    void Create(Instance* owner);
    void Release();
    bool Registered() const { return m_registered; }
    // Grows the list storage to n lists when its capacity is smaller.
    void Reserve(int32_t n);
    // Copy-constructs the lists of [first, last) into consecutive slots from
    // `destination`; the end of what was written.
    static PlayerContactList* CopyRange(PlayerContactList* destination, const PlayerContactList* first,
                                        const PlayerContactList* last);
    int32_t ListCount() const { return m_count; }
    int32_t ListCapacity() const { return m_capacity; }
    const PlayerContactList* Lists() const { return m_lists; }
    Instance* Owner() const { return m_owner; }
    // How many tables hold the registration now (tests).
    static int32_t ActiveCount();
    // A world made while a table is held gets the player's rows (the
    // collision classes' installer calls this).
    static void OnWorldMade(MultibodySystemImpl& world);

private:
    void Append();
    void FreeLists();
    PlayerContactList* m_lists = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    Instance* m_owner = nullptr;
    bool m_registered = false;
};
