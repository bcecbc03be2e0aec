// The player's gear as script values: the inventory slot ("invslot", an
// inventory list number), the upgrade ("playerupgrade", a list of ammunition
// modifiers applied to players' base levels) and the upgrade kind
// ("playerupgradetype"). Main thread only.
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"
#include "data/objects/player_banks.h"
#include "script/native_script_type.h"

// The slot's list number in the first byte of the value's word.
struct NtInvSlot {
    uint8_t list = 0;
    uint8_t pad[3] = {};
};
static_assert(sizeof(NtInvSlot) == 4);
// Native 1: the slot's list number.
int32_t InvSlot_GetIndex(const NtInvSlot& slot);

// An upgrade's entries: {key, value} rows in the modifier format.
struct PlayerUpgradeList {
    uint32_t count;
    qel::Ref32<PlayerAmmoModifier> rows;
};
static_assert(sizeof(PlayerUpgradeList) == 8);
// The value: its entry list (none: null). A compiled value carries no list:
// one comes from another value or from the game.
struct NtPlayerUpgrade {
    qel::Ref32<PlayerUpgradeList> list;
    AmmoModifierList Modifiers() const;
    // Native 1: PlayerAmmo::ApplyUpgrade of the list on player `player` of
    // the player manager, or on every player for -1.
    void Apply(int32_t player) const;
};
static_assert(sizeof(NtPlayerUpgrade) == 4);

namespace qel {
class ScriptDynArrayImpl;
}
// Native 2: empties both arrays, then appends each entry's key to `keys` and
// its value to `values`, in order (nothing more without a list; an array of
// elements that are not one word is left alone).
void PlayerUpgrade_GetEntries(const NtPlayerUpgrade& upgrade, qel::ScriptDynArrayImpl* keys,
                              qel::ScriptDynArrayImpl* values);

struct NtPlayerUpgradeType {
    int32_t kind = 0;
};
static_assert(sizeof(NtPlayerUpgradeType) == 4);

// Joins the three classes to the native class registry (before the native
// types are registered).
void PLAYER_RegisterGearClasses();
