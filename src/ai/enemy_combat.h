// An enemy's close-combat record: its place in a player's melee queue and
// whether it may fight now, and the melee services the players' combat slots
// call over these records. Least form: the records live in one table keyed
// by the enemy; the enemy's combat behaviour attaches and detaches them.
// Main thread only.
#pragma once
#include <cstdint>

#include "ai/melee_position.h"
#include "instance/record/instance_handle.h"

struct Instance;

struct EnemyCombat {
    static constexpr int32_t kCapacity = 128;

    qel::InstanceHandle owner;
    MeleePositionRecord position;
    uint8_t mayFight = 1;   // 0: the enemy's combat keeps it out of close combat

    // The live enemy's record; null for an instance without one.
    static EnemyCombat* Of(const Instance* enemy);
    // The enemy's record, made fresh when it has none; null for no instance
    // or a full table.
    static EnemyCombat* Attach(Instance* enemy);
    static void Detach(const Instance* enemy);
    // Drops every record (a new level; tests).
    static void DetachAll();
};

// Installs the melee services over the records: an enemy's position record
// and whether it may fight; the target test passes a live, not killed
// instance. The slot choice, the navigation radius and reach stay the slots'
// own defaults.
void EnemyCombat_InstallMeleeServices();
