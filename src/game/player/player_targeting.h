// A player's targeting record as the script and item-use code read it: the
// state bit set, the state flags of the current action, the target it holds,
// its pick per item list and the charge entry. Least form: the targeting code
// fills these in. Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "instance/instance_handle.h"

class Geometry;

// One of the player's hit volumes: its collision geometry (null: the
// definition has no shape), the definition's offset in the object data and
// its index.
struct PlayerHitVolumeEntry {
    Geometry* geometry = nullptr;
    uint32_t definitionOffset = 0;
    int32_t index = 0;
};

struct PlayerTargetingState {
    int8_t sign = 0;      // negative: the player leans into the aim
    uint32_t bits = 0;    // 0x200: the action was spent
    void Reset() { *this = PlayerTargetingState{}; }
};

// Targeting flag 24: a finishing grab is running.
inline constexpr int32_t kTargetingFlagFinishingGrab = 24;

class PlayerTargeting {
public:
    static constexpr int32_t kStateBits = 64;
    static constexpr int32_t kLists = 18;
    // Bit n of the state bit set; false outside 0-63.
    bool TestFlag(int32_t n) const { return n >= 0 && n < kStateBits && ((stateBits >> n) & 1u) != 0; }
    void SetFlag(int32_t n, bool on) {
        if (n < 0 || n >= kStateBits) return;
        if (on)
            stateBits |= uint64_t{1} << n;
        else
            stateBits &= ~(uint64_t{1} << n);
    }
    bool TestFlag32() const { return TestFlag(32); }
    // Whether the player moves as in combat: in-use list 2 or 3 yes, 7 or 12
    // no; else flags 9, 10, 30, 21 or 24, or an item in use with flag 32.
    bool IsInCombatMove(int32_t inUseList) const;
    // The close-combat operations animations start at chosen frames. Least
    // forms until the melee code is there: the links are counted, the held
    // object and the radial damage of the current attack are left alone.
    void StartSecondaryLink() { ++secondaryLinks; }
    void EndSecondaryLink() {
        if (secondaryLinks > 0) --secondaryLinks;
    }
    void DamageHeldObject() {}
    void ApplyAttackRadialDamage() {}
    int32_t secondaryLinks = 0;
    // The instance picked for an item list; null outside 0-17.
    Instance* PickFor(int32_t list) const { return list >= 0 && list < kLists ? picks[list].Get() : nullptr; }

    uint64_t stateBits = 0;
    int32_t mode = 0;                     // the targeting mode word
    int32_t aimWord = 0;   // non-zero while the player aims (the combat reset clears it)
    uint32_t stateFlags = 0;              // 0x40: the action plays an animation event; 0x80: and is spent
    // What the state properties set: two mode words (A, B), the option word
    // and the value word.
    int32_t modeWordA = 0, modeWordB = 0;
    int32_t optionWord = 0;
    uint32_t valueWord = 0;
    // The limits word of the two targeting sub-records (the state's and the
    // second state's), kept apart from their action bits, which resets clear.
    int32_t limits[2] = {};
    qel::InstanceHandle target;           // read while state bit 8 is set
    qel::InstanceHandle picks[kLists];
    float charge = 0.0f;                  // the charge entry
    PlayerTargetingState state;
    PlayerTargetingState secondState;
    int32_t refreshRequests = 0;          // raised for the targeting code's next update
    qel::DynArray<PlayerHitVolumeEntry> hitVolumes;   // one per hit-volume definition
    // The targets in contact with the player, at most four.
    static constexpr int32_t kMaxContacts = 4;
    int32_t contactCount = 0;
    qel::InstanceHandle contacts[kMaxContacts];
    // The targets the player's events impose: the override target (preferred
    // while alive) and the forced one.
    qel::InstanceHandle overrideTarget;
    qel::InstanceHandle forcedTarget;
    // Who hurt the player last and when (the game tracker's time count).
    qel::InstanceHandle attacker;
    uint32_t attackerTime = 0;
    // The two aim records: a value that builds up to its maximum.
    struct AimRecord {
        float value = 0.0f;
        float maximum = 0.0f;
        bool initialised = false;   // the value was set once; later inits move only the maximum
    } aimRecords[2];
    // The object the targeting holds linked (a grabbed or guided one); let
    // go at a knock-down.
    qel::InstanceHandle linkedObject;
    void ReleaseLinkedObject() { linkedObject.Set(nullptr); }
    // The range of the primary and the secondary target marker: a drawn
    // weapon's range.
    float markerRanges[2] = {};
};
