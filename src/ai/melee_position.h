// What an enemy keeps of its place in a player's melee queue, and the enemy-side
// services the player's combat slots call. The enemy combat code installs the
// services; with none installed no instance counts as an enemy with a melee
// position, so the slots serve nobody and probe an open floor.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
class CombatSlots;

// States of a position request.
inline constexpr int32_t kMeleePositionNew = 0;       // reset, nothing asked
inline constexpr int32_t kMeleePositionWaiting = 1;   // queued for a slot
inline constexpr int32_t kMeleePositionPlaced = 2;    // holds a slot

struct MeleePositionRecord {
    int32_t state = kMeleePositionNew;
    int32_t ring = 0;      // the ring it asks for
    int32_t slot = -1;     // its slot choice: a sector 0-31, -1 for any
    uint8_t flags[2] = {0, 0};
    // Back to state 0 (or 1 for a queued request); the choice is kept.
    void Reset(int32_t newState) { state = newState; }
};

struct EnemyMeleeServices {
    // The live enemy's melee position record; null for anything else.
    MeleePositionRecord* (*positionRecord)(Instance* enemy) = nullptr;
    // Whether the enemy's combat record lets it fight now.
    bool (*mayFight)(Instance* enemy) = nullptr;
    // Whether the player is a target the enemy may fight in close combat.
    bool (*isValidMeleeTarget)(Instance* enemy, Instance* player) = nullptr;
    // The enemy's own slot choice on the player's slots; true once served.
    // Null: the slots hand out the first free sector of the asked ring.
    bool (*trySlotChoice)(Instance* enemy, MeleePositionRecord& record, CombatSlots& slots) = nullptr;
    // The enemy's navigation radius; below 0 when the instance is no enemy.
    float (*navigationRadius)(const Instance* instance) = nullptr;
    // How far one can walk from `from` toward `to`, the reached point in out.
    // Null: the floor is open and `to` is reached.
    float (*navigationReach)(const qel::Vector3& from, const qel::Vector3& to, qel::Vector3& out) = nullptr;
    // Whether a player can stand at the point. Null: anywhere.
    bool (*canStand)(const qel::Vector3& point) = nullptr;
};

// The one installed set (all null until the enemy code installs its own).
EnemyMeleeServices& GetEnemyMeleeServices();
