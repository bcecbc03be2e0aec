// An enemy's data components: the current component set of its object data
// and the chain every reader walks from it (a set leaves a component it does
// not name to its next set), the selection of the current set by key, by
// damage and on birth, and the variant groups that spread the enemies of one
// group over the variants of a variant object. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_object_data.h"

struct Instance;
class EnemyDataBlock;

// The first component of `slot` along the chain from `set`, or null. A chain
// is followed at most kEnemyMaxChain sets (the load check refuses chains that
// loop).
inline constexpr int32_t kEnemyMaxChain = 1024;
const void* ENEMY_FindComponent(const EnemyComponentSet* set, uint32_t slot);
// The first set along the chain from `set` that names `slot`, or null.
const EnemyComponentSet* ENEMY_FindSetWithComponent(const EnemyComponentSet* set, uint32_t slot);
template <class T>
const T* ENEMY_FindComponentAs(const EnemyComponentSet* set, uint32_t slot) {
    return static_cast<const T*>(ENEMY_FindComponent(set, slot));
}

// The enemy object data of an instance: its object data when that starts with
// the magic; else null.
const EnemyObjectDataRecord* ENEMY_GetObjectDataRecord(const Instance* instance);

// The per-instance intro record (the intro's overrides block, its kind word
// first) when at least `bytes` of it lie inside its unit's data; else null.
const uint8_t* ENEMY_GetIntroRecord(const Instance* instance, uint32_t bytes);
inline constexpr uint32_t kEnemyIntroKey = 104;             // u32: the first component set's key
inline constexpr uint32_t kEnemyIntroFlags = 108;           // u32
inline constexpr uint32_t kEnemyIntroVariantObject = 132;   // u16: replaces the data's variant object
inline constexpr uint32_t kEnemyIntroSpawnedLater = 0x40000;
// Where the behaviour's override record keeps its query component.
inline constexpr uint32_t kEnemyOverrideQueryOffset = 148;

// The selector of the data block: the current set, its key and the advance
// permit (set when damage chose the set).
class EnemyComponentSelector {
public:
    // The set with that key becomes current (the first of the set array
    // chosen by key; else the default set), then the weapon drop is rolled
    // again and the senses re-select their parameters. Nothing when the key
    // is current already, unless forced.
    void SelectByKey(Instance* instance, int32_t key, bool force);
    // Damage chooses the set that scores highest above 1 (the earlier of
    // equals): a health band or a matching damage range raises a set's score,
    // a failing one rules it out. The chosen set becomes current with the
    // advance permit set.
    void SelectForDamage(Instance* instance, uint32_t damageType, float amount);
    // The per-frame choice by score: a set scores 0 when its selection word
    // is negative, or when it is exclusive and not the current key; else 2
    // when exclusive, 1 otherwise, plus 1 for a health band it is in (0 when
    // it is out of it) and plus 1 for the advance permit it needs (0 without
    // it). The best score wins, the current set among equals, else the
    // earlier; a set scoring 0 stays only when current; the default set when
    // nothing scores.
    void SelectByScore(Instance* instance);
    // Makes a set current: the target is cleared when it asks, its part mask
    // and animation event apply and the enemy script hears of it; then its
    // key becomes current and the permit is cleared. Nothing when current.
    void Apply(Instance* instance, const EnemyComponentSet* set);

    // The health band test: the health fraction when the band lies within
    // 0..1.5, else the health itself; false without health or a maximum of 0
    // or less.
    static bool HealthInBand(const Instance* instance, float minimum, float maximum);

    const EnemyComponentSet* current = nullptr;
    int32_t currentKey = 0;
    uint8_t advancePermit = 0;
};

// The enemy's current set, or null.
const EnemyComponentSet* ENEMY_GetCurrentComponentSet(const Instance* instance);

// The accessors of the slots, each from the enemy's current set onward.
const EnemyWeaponComponent* GetWeaponComponent(const Instance* instance);
const EnemyHeadBoneComponent* GetHeadBoneComponent(const Instance* instance);
const EnemyHealthComponent* GetHealthDataComponent(const Instance* instance);
const void* GetCombatMoveComponent(const Instance* instance);
const EnemyPhysicsProxyComponent* GetPhysicsProxyComponent(const Instance* instance);
const EnemySpawnComponent* GetSpawnComponent(const Instance* instance);
const EnemyMovementComponent* GetMovementComponent(const Instance* instance);
// An enemy's family data is its data block, so its chain payload flag
// (INSTANCE_ChainPayloadFlag) comes from here: its movement component's
// flag byte at +6 (it walks on its own surface), 0 without one. Installed
// with the class handlers.
void ENEMY_InstallChainPayloadFlag();
const void* GetVaultComponent(const Instance* instance);
const EnemyIdleAnimRecord* GetIdleAnimComponent(const Instance* instance);
const EnemyPostureRecord* GetPostureComponent(const Instance* instance);
const EnemyNapComponent* GetNapComponent(const Instance* instance);
const EnemyPuppetComponent* GetPuppetComponent(const Instance* instance);
const EnemyTargetingParams* GetTargetingParams(const Instance* instance);
// The query data: the behaviour's override record's component (its +148)
// while the block's override flag is set, else the chain's.
const void* GetQueryComponent(const Instance* instance);

// Four groups of {object id (0 free), variant count, 16 use counters}, shared
// by every enemy.
class EnemyVariantGroups {
public:
    static constexpr int32_t kGroups = 4;
    static constexpr int32_t kCounters = 16;
    struct Group {
        int32_t objectId = 0;
        int32_t count = 0;
        int32_t uses[kCounters] = {};
    };
    // The least used of the group's variants (the lowest index of equals),
    // taken once more; a new group starts at variant 0. -1 for an id or count
    // below 1 or with every group taken. Counts above 16 use 16 variants.
    static int32_t Acquire(int32_t objectId, int32_t count);
    // Gives one use back; the group is freed when none is left.
    static void Release(int32_t objectId, int32_t index);
    static const Group& At(int32_t group);
    static void Clear();
};

// The birth step of the component data: the model setup list, the variant
// group, the first selection by the intro's key (forced) and the combat start
// stamp.
void ReadEnemyObjectData(EnemyComponentSelector& selector, Instance* instance);

// The enemy script's component-set event with the new set's key. The enemy
// script types are not bound yet: nothing is called.
void ENEMY_CallComponentSetEvent(Instance* instance, uint32_t key);
