// An enemy's combat process (list "Combat", phase 1, cost 0; it joins the list
// at birth, not at construction): its place in a player's melee queue and
// whether it may fight now, its own reservation of a place around its target,
// its combat meter and hold time, and the melee services the players' combat
// slots call over these records. Least form of the combat bookkeeping: the
// target-slot manager's periodic work is not built, so a turn does nothing.
// Main thread only.
#pragma once
#include <cstdint>

#include "ai/attach_point.h"
#include "ai/enemy_process.h"
#include "ai/melee_position.h"
#include "instance/record/instance_handle.h"

struct Instance;

class EnemyCombat : public EnemyProcess {
public:
    explicit EnemyCombat(Instance* owner) : EnemyProcess(owner) {}
    void Update() override {}
    // Joins "Combat" (phase 1).
    void Register() { RegisterEnemyProcess(Owner(), this, "Combat", 1); }

    // The live enemy's record (its data block's); null for an instance without
    // one.
    static EnemyCombat* Of(const Instance* enemy);

    // A type-2 sense event (a shot) was heard: its time is kept for the
    // combat turns, which react to it once they are built.
    void NoticeSenseEvent(int32_t type) {
        (void)type;
        lastShotHeard = g_enemyTime;
    }

    MeleePositionRecord position;
    GameTime lastShotHeard{};
    uint8_t mayFight = 1;   // 0: the enemy's combat keeps it out of close combat
    // Its reservation of a place around its target, and the byte set when the
    // player's side cancelled it.
    TargetSlotReservation reservation;
    uint8_t slotCancelled = 0;
    qel::InstanceHandle lastAttacker;
    GameTime startStamp{};     // when the combat process starts
    GameTime holdTime{};       // while later than the clock, the two held words stay
    int32_t heldWords[2] = {0, 0};
    int32_t meter = 0;         // the combat meter, never below 0
};

// Installs the melee services over the records: an enemy's position record
// and whether it may fight; the target test passes a live, not killed
// instance. The slot choice, the navigation radius and reach stay the slots'
// own defaults.
void EnemyCombat_InstallMeleeServices();
