// The per-enemy record every part of the enemy code reaches through
// ENEMY_GetData: its flag set, the selection of its data components, its
// senses and targeting, and the variant it holds. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_components.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_targeting.h"
#include "ai/game_time.h"
#include "instance/instance_handle.h"

struct Instance;
struct MarkupItem;

// Bits of the 64-bit enemy flag set.
enum EnemyFlagBit : int32_t {
    kEnemyFlagDisabled = 0,
    kEnemyFlagScript4 = 4,
    kEnemyFlagMessage377 = 5,
    kEnemyFlagDropsWeapon = 6,
    kEnemyFlagHostAnimation = 8,
    kEnemyFlagHostAnimationNow = 9,
    kEnemyFlagInvulnerable = 11,
    kEnemyFlagMessage221 = 12,
    kEnemyFlagProxyOff = 13,
    kEnemyFlagNoProxy = 14,
    kEnemyFlagStopAfterKillPlane = 17,
    kEnemyFlagRestoredDead = 19,
    kEnemyFlagCollisionPrimsOff = 21,
    kEnemyFlagGrapplePull = 23,
    kEnemyFlagCannotVault = 31,
    kEnemyFlagDrownDeath = 33,
    kEnemyFlagTimeScaleExempt = 34,
    kEnemyFlagHiddenByDisable = 36,
    kEnemyFlagRemote = 37,
    kEnemyFlagRemoteSwitch = 38,
    kEnemyFlagBoss = 39,
};

struct EnemyFlagSet {
    uint32_t words[2] = {0, 0};
    bool Test(int32_t bit) const { return bit >= 0 && bit < 64 && ((words[bit >> 5] >> (bit & 31)) & 1u) != 0; }
    void Set(int32_t bit) {
        if (bit >= 0 && bit < 64) words[bit >> 5] |= 1u << (bit & 31);
    }
    void Clear(int32_t bit) {
        if (bit >= 0 && bit < 64) words[bit >> 5] &= ~(1u << (bit & 31));
    }
    uint64_t Value() const { return static_cast<uint64_t>(words[1]) << 32 | words[0]; }
};

// The variant an enemy holds in its group (EnemyVariantGroups).
struct EnemyVariantRegistration {
    int32_t objectId = 0;                        // 0 = none
    int32_t index = -1;                          // -1 = none
    const qel::Ref32<void>* variants = nullptr;  // the group's variant list
    const void* entry = nullptr;                 // the chosen variant's entry
};

class EnemyDataBlock {
public:
    explicit EnemyDataBlock(Instance* instance);
    ~EnemyDataBlock() = default;
    EnemyDataBlock(const EnemyDataBlock&) = delete;
    EnemyDataBlock& operator=(const EnemyDataBlock&) = delete;

    // Markup the enemies use: the item's flags carry any of 0x0E000000.
    static bool AcceptsMarkup(const MarkupItem* item);

    qel::InstanceHandle owner;    // set last in construction
    EnemyFlagSet flags;
    EnemyComponentSelector selector;
    EnemySensesControl senses;
    EnemyTargeting targeting;
    EnemyVariantRegistration variant;
    // When the combat process starts: the enemy clock's start plus the data's
    // combat start delay.
    GameTime combatStartStamp;
    // The behaviour's override record: while the flag is set, its query
    // component (+148) replaces the chain's.
    const uint8_t* overrideRecord = nullptr;
    uint8_t overrideActive = 0;
};

// The enemy's block: null for an instance without an extra-data link block,
// one that is not of the enemy class, or before birth and after teardown.
EnemyDataBlock* ENEMY_GetData(const Instance* instance);
