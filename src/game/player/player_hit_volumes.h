// The player's hit volumes against the world: which pairs a hit volume may
// touch and the damage a touch deals. A hit volume is a geometry of the
// player's hit class (12 or 13); the component every player's targeting
// makes puts the filter and the damage callback into the physics world's
// class-pair table for the hit class against the classes it strikes, and
// the last one released puts back what the table held before. Main thread.
#pragma once
#include <cstdint>

class Geometry;
class MultibodySystemImpl;
struct ContactPoint;

// The classes a hit volume of class 13 strikes (objects, placed instances'
// primitives, object-data classes and enemies).
inline constexpr int32_t kHitVolumeStruckClasses[] = {1, 3, 6, 9};
inline constexpr int32_t kHitVolumeDamageType = 9;
inline constexpr int32_t kHitVolumeRepeatDelayMs = 1000;

// Whether the pair may touch: true when either is missing; the geometry of
// class 12 or 13 is the hit volume (the other is the one struck). False when
// the hit volume's instance holds the other one (query 60), the other is a
// player and the hit volume's object lacks object flag 0x800, the other is
// switched off or hidden, the other's object word lacks 0x4000 or its class
// mask (query 1) lacks bit 4, the other's primitive is switched off, or the
// other's primitive record has its exclusion byte set (box byte 66, capsule
// byte 54; the sphere and mesh records here keep none).
bool PLAYER_HitVolumeFilter(const Geometry* a, const Geometry* b);

// A touch of a hit volume of class 13: the instance struck takes the hitting
// primitive's sub id as damage of type 9 from the hitter, repeat delay
// 1000 ms, unless it is being destroyed or has no health. The hitter is the
// volume's instance, or its owner when that instance is a part (flag
// 0x80000) or stands for its parent (query 372); the one struck is its part's
// owner (flag 0x80000) unless the part answers query 372 itself. The contact
// is never kept for the solver.
void PLAYER_HitVolumeContact(const ContactPoint& contact);

// The targeting's contact-filter component. Registering puts the filter and
// the callback into the world (when one exists); each registration is undone
// by one Release. Counted: the pairs go back to what they were when the last
// one is released, and only if the same world still holds them.
class PlayerHitVolumeContacts {
public:
    PlayerHitVolumeContacts() = default;
    ~PlayerHitVolumeContacts() { Release(); }
    PlayerHitVolumeContacts(const PlayerHitVolumeContacts&) = delete;
    PlayerHitVolumeContacts& operator=(const PlayerHitVolumeContacts&) = delete;
    void Register();
    void Release();
    bool Registered() const { return m_registered; }
    // How many components hold the registration now (tests).
    static int32_t ActiveCount();

private:
    bool m_registered = false;
};
