/*
 * Turns a player's base and bonus levels into health and pool maximums, regeneration and scaled
 * amounts. Every read goes through FindEntry and clamps the stored level to the type's row, so the
 * arrays themselves may hold values outside the row's limits. Upgrades, content rows and AddLoaded
 * raise base levels and run Recompute, which pushes the result to the health component, the
 * inventory and the HUD. A bonus change runs no Recompute, so the maximums show it only after the
 * next one. ApplyRates works apart from this, once a frame, with its own carried fractions.
 */
#include "game/player/player_ammo.h"

#include <algorithm>
#include <cmath>

#include "data/fs/archive_mount.h"
#include "data/objects/level_info_bank.h"
#include "game/combat/health_component.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_progress.h"
#include "instance/record/instance.h"
#include "ui/ui_managers.h"

namespace {

// Modifier kinds 0-13 are ammunition types themselves, so these type numbers and the kinds share
// one number space; from 15 on a kind names a group of types or a gift.
constexpr int32_t kTypeHealth = 0;
constexpr int32_t kTypePool = 1;
constexpr int32_t kTypeHealthRate = 12;
constexpr int32_t kTypePoolRate = 13;
constexpr int32_t kKindAll = 15;
constexpr int32_t kKindCore = 16;
constexpr int32_t kKindWeapon = 17;
constexpr int32_t kKindArtifact = 18;
constexpr int32_t kKindRelic = 19;

bool IntParamType(uint32_t type) { return type == kTypeHealth || type == kTypePool; }
bool FloatParamType(uint32_t type) { return type == kTypeHealthRate || type == kTypePoolRate; }

// Members of the two type groups of the modifier kinds 15 and 16.
bool InGroup(int32_t kind, int32_t type) {
    // Of the 14 types this leaves 12 for kind 15 and 8 for any other kind; ApplyModifiers passes
    // only 15 or 16.
    if (kind == kKindAll) return type != 7 && type != 10;
    return type <= 6 || type == 8;
}

// NaN is the one value unequal to itself and becomes 0, since casting it to an integer is
// undefined. A double holds both int32 limits exactly, so the clamp is exact. The cast drops the
// fraction toward zero: -1.5 gives -1, which is why ApplyRates floors first.
int32_t ClampToInt(double v) {
    if (!(v == v)) return 0;
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

}  // namespace

const PlayerAmmoTypeRow* PlayerAmmo::FindEntry(int32_t type) const {
    // Callers index base and bonus with the same type once they hold a row, so this range check
    // guards those arrays too. With duplicate rows the first one wins.
    if (!ValidType(type) || typeRows == nullptr) return nullptr;
    for (uint32_t i = 0; i < typeCount; ++i)
        if (typeRows[i].type == static_cast<uint32_t>(type)) return &typeRows[i];
    return nullptr;
}

int32_t PlayerAmmo::GetEntryValue(int32_t type) const {
    const PlayerAmmoTypeRow* row = FindEntry(type);
    return row != nullptr ? row->capacity : 0;
}

int32_t PlayerAmmo::GetEntryParam(int32_t type) const {
    const PlayerAmmoTypeRow* row = FindEntry(type);
    if (row == nullptr) return 0;
    if (IntParamType(row->type)) return row->paramInt;
    // The fraction is lost here: 0.75 reads as 0. GetScaledValue multiplies before it converts, so
    // four levels at 0.75 give 3 there.
    if (FloatParamType(row->type)) return ClampToInt(row->paramFloat);
    return 0;
}

float PlayerAmmo::GetEntryFloat(int32_t type) const {
    const PlayerAmmoTypeRow* row = FindEntry(type);
    if (row == nullptr) return 0.0f;
    const uint32_t kind = row->type;
    const bool carriesFloat = kind >= 2 && kind <= 13 && kind != 3 && kind != 5 && kind != 8 && kind != 10;
    return carriesFloat ? row->paramFloat : 0.0f;
}

bool PlayerAmmo::RelicPowerActive() const { return owner != nullptr && owner->m_score.awardFlag != 0; }

int32_t PlayerAmmo::GetLoadedAmmo(int32_t type) const {
    const PlayerAmmoTypeRow* row = FindEntry(type);
    if (row == nullptr || (row->locked != 0 && !RelicPowerActive())) return 0;
    // The stored base may pass the capacity: 7 against a capacity of 5 reads 5, and taking one
    // away leaves 6, which still reads 5.
    return std::max(0, std::min(base[type], row->capacity));
}

int32_t PlayerAmmo::GetSpareAmmo(int32_t type) const {
    const PlayerAmmoTypeRow* row = FindEntry(type);
    if (row == nullptr || (row->locked != 0 && !RelicPowerActive())) return 0;
    // The minimum is applied last, so it wins if the two limits cross. It may be negative: a bonus
    // of -3 with limits -2 and 4 reads -2, which can turn a rate into a drain.
    return std::max(std::min(bonus[type], row->bonusMax), row->bonusMin);
}

int32_t PlayerAmmo::GetScaledValue(int32_t type) const {
    const PlayerAmmoTypeRow* row = FindEntry(type);
    if (row == nullptr) return 0;
    // Summed in 64 bits and multiplied as double, so neither step can overflow before ClampToInt
    // brings the result into range.
    const int64_t n = static_cast<int64_t>(GetLoadedAmmo(type)) + GetSpareAmmo(type);
    if (IntParamType(row->type)) return ClampToInt(static_cast<double>(n) * row->paramInt);
    if (FloatParamType(row->type)) return ClampToInt(static_cast<double>(row->paramFloat) * static_cast<double>(n));
    return 0;
}

float PlayerAmmo::GetRate(int32_t type) const {
    const PlayerAmmoTypeRow* row = FindEntry(type);
    // A locked type needs no test here: its loaded and spare levels both read 0, which makes the
    // rate 0.
    if (row == nullptr || type < 2 || type == 10) return 0.0f;
    const float rate = static_cast<float>(GetTotalAmmo(type)) * row->paramFloat;
    return std::isfinite(rate) ? rate : 0.0f;
}

void PlayerAmmo::ApplyModifiers(const AmmoModifierList& list, bool toBonus, int32_t sign) {
    if (list.rows == nullptr) return;
    auto change = [&](int32_t type, int32_t value) {
        // 64 bits, because negating the lowest int32 value would overflow in 32.
        const int64_t delta = static_cast<int64_t>(sign) * value;
        int32_t& level = toBonus ? bonus[type] : base[type];
        // The raw sum is stored without the row's limits so that adding and removing gear cancel
        // out. With a bonusMax of 5, a bonus of 4 plus 3 is kept as 7 and reads 5; taking 3 off
        // gives 4 again, where a stored 5 would have dropped to 2.
        level = ClampToInt(static_cast<double>(level) + static_cast<double>(delta));
        if (!toBonus) Recompute();
    };
    for (uint32_t i = 0; i < list.count; ++i) {
        const PlayerAmmoModifier& m = list.rows[i];
        if (ValidType(m.kind)) {
            change(m.kind, m.value);
        } else if (m.kind == kKindAll || m.kind == kKindCore) {
            for (int32_t type = 0; type < kTypes; ++type)
                if (InGroup(m.kind, type)) change(type, m.value);
        } else if (m.kind >= kKindWeapon && m.kind <= kKindRelic && sign > 0) {
            // Gifts depend on the sign alone, not on toBonus, so equipping gear can give them too,
            // while removing it takes nothing back. Without an inventory the row is skipped and
            // the later rows still run.
            Inventory* inventory = owner != nullptr ? owner->m_inventory : nullptr;
            if (inventory == nullptr) continue;
            if (m.kind == kKindWeapon) inventory->AddWeaponByIndex(m.value);
            else if (m.kind == kKindArtifact) inventory->AddArtifact(m.value);
            else inventory->AddRelic(m.value);
        }
    }
}

uint32_t PLAYER_PresentContentColumns() {
    uint32_t columns = 0;
    // Mounted layers 0 and 3 give 1 + 8 = 9. The lower of the two limits ends the loop, so bits
    // past it stay 0.
    for (int32_t pack = 0; pack < kLevelSetSlots && pack < kPlayerContentColumns; ++pack)
        if (IsArchiveLayerMounted(pack)) columns |= 1u << pack;
    return columns;
}

namespace {
// An empty list comes back with null rows whichever part was missing, so callers test rows alone.
AmmoModifierList ListOf(qel::Ref32<PlayerAmmoModifier> rows, uint32_t count) {
    if (rows.IsNull() || count == 0) return {};
    return {rows.Get(), count};
}

bool EntryComplete(const PlayerContentLevelEntry& entry, int32_t e, int32_t progressPlayer) {
    // An entry without flags counts as incomplete; otherwise the loop below would pass it at once
    // and grant its upgrade. The upper limit keeps the index inside the flags array.
    if (entry.flagCount == 0 || entry.flagCount > static_cast<uint32_t>(kPlayerContentLevelFlags)) return false;
    for (uint32_t f = 0; f < entry.flagCount; ++f) {
        const PlayerContentFlag& flag = entry.flags[f];
        if (flag.word >= kPlayerContentFlagWords || flag.bit > 31) return false;
        if (!PlayerProgressData::TestLevelFlag(progressPlayer, e, flag.bit, flag.word)) return false;
    }
    return true;
}
}  // namespace

int32_t PlayerAmmo::ApplyContentRows(const PlayerGearTables& gear, uint32_t presentColumns, int32_t progressPlayer) {
    // A null table returns before the latch is set, so a later call that brings the rows can still
    // apply them.
    if (contentRowsApplied || gear.contentRows.IsNull()) return 0;
    // Set before any row is read, so the call counts as done even if nothing matched. A column or
    // level entry that becomes available later gives nothing until the latch is cleared.
    contentRowsApplied = true;
    // Only a table of its own: a negative one would read both players'.
    const bool progress = progressPlayer >= 0 && progressPlayer <= 1;
    const uint32_t rows = std::min<uint32_t>(gear.contentRowCount, kPlayerContentRows);
    int32_t applied = 0;
    for (uint32_t r = 0; r < rows; ++r) {
        const PlayerContentRow& row = gear.contentRows.Get()[r];
        const AmmoModifierList ammo = ListOf(row.ammoUpgrade, row.ammoUpgradeCount);
        for (int32_t column = 0; column < kPlayerContentColumns; ++column)
            if ((row.columns & presentColumns & (1u << column)) != 0 && ammo.rows != nullptr) {
                // The same list is applied once per matching column: row columns 0b0110 with
                // 0b0111 present apply it twice and add 2 to the count.
                ApplyUpgrade(ammo);
                ++applied;
            }
        const AmmoModifierList level = ListOf(row.levelUpgrade, row.levelUpgradeCount);
        if (!progress || level.rows == nullptr || row.levelEntries.IsNull()) continue;
        // The entry index is also the level number tested in the progress table, so the order of
        // the entries carries meaning.
        const int32_t entries = std::min<int32_t>(row.levelEntryCount, kPlayerContentLevelEntries);
        for (int32_t e = 0; e < entries; ++e)
            if (EntryComplete(row.levelEntries.Get()[e], e, progressPlayer)) {
                ApplyUpgrade(level);
                ++applied;
            }
    }
    return applied;
}

void PlayerAmmo::Recompute() {
    if (owner == nullptr) return;
    Instance* instance = owner->m_instance;
    // A health component without health data has no base maximum to add
    // the levels to: its health is left as it is.
    qel::HealthComponent* health = instance != nullptr ? instance->health : nullptr;
    if (health != nullptr && health->m_healthData != nullptr) {
        // Starts from the health data, not from the current maximum, so repeated calls do not
        // stack the levels.
        const int32_t baseMaximum = health->m_healthData->maximum;
        const int64_t levels = static_cast<int64_t>(GetSpareAmmo(kTypeHealth)) + GetLoadedAmmo(kTypeHealth);
        const int32_t maximum = ClampToInt(static_cast<double>(baseMaximum) +
                                           static_cast<double>(GetEntryParam(kTypeHealth)) * static_cast<double>(levels));
        // Current health moves by as much as the maximum, read here before it is overwritten: 70
        // of 100 becomes 90 of 120. With unchanged levels the difference is 0, and the result is
        // capped at the new maximum.
        const int64_t moved = static_cast<int64_t>(health->m_health) + (static_cast<int64_t>(maximum) - health->m_maximum);
        health->m_maximum = maximum;
        health->m_health = ClampToInt(static_cast<double>(std::min<int64_t>(moved, maximum)));
    }
    if (Inventory* inventory = owner->m_inventory) {
        // The inventory is handed a difference, not a total: 150 units wanted against a maximum of
        // 120 passes 30.
        const int64_t delta = static_cast<int64_t>(owner->GetPoolUnits(0)) - inventory->counterMax[0];
        inventory->AddPoolCapacity(ClampToInt(static_cast<double>(delta)));
    }
    if (PlayerManager::Get() != nullptr)
        if (HudMenuScreen* hud = GetHudMenuScreen()) hud->FireLevelsChanged(PlayerManager::GetPlayer(0) == owner ? 0 : 1);
}

void PlayerAmmo::AddLoaded(int32_t type, int32_t delta) {
    if (!ValidType(type)) return;
    // The level is not capped at the row's capacity here; GetLoadedAmmo does that when reading.
    base[type] = ClampToInt(static_cast<double>(base[type]) + delta);
    Recompute();
}

void PlayerAmmo::ApplyRates() {
    if (owner == nullptr) return;
    // Whole units only: the fraction waits for the next frame, and floor
    // takes -1.5 to -2 so a drain keeps the same pace as a gain.
    poolRegenCarry += GetRate(kTypePoolRate);
    if (!std::isfinite(poolRegenCarry)) poolRegenCarry = 0.0f;
    if ((poolRegenCarry > 1.0f || poolRegenCarry < -1.0f) && owner->m_inventory != nullptr) {
        // After the floor the carry lies from 0 up to 1: 1.5 hands over 1 and keeps 0.5, -1.5
        // hands over -2 and also keeps 0.5. A carry of exactly 1 waits, and without an inventory
        // it goes on growing.
        const float whole = std::floor(poolRegenCarry);
        owner->m_inventory->AddCounterClamped(0, ClampToInt(whole));
        poolRegenCarry -= whole;
    }
    healthRegenCarry += GetRate(kTypeHealthRate);
    if (!std::isfinite(healthRegenCarry)) healthRegenCarry = 0.0f;
    qel::HealthComponent* health = owner->m_instance != nullptr ? owner->m_instance->health : nullptr;
    // At zero health or below nothing is handed over, so regeneration does not revive the player,
    // but the carry still builds up. With a drain the amount passed to Heal is negative.
    if (health != nullptr && health->m_health > 0 && (healthRegenCarry > 1.0f || healthRegenCarry < -1.0f)) {
        const int32_t whole = ClampToInt(std::floor(healthRegenCarry));
        health->Heal(whole);
        healthRegenCarry -= static_cast<float>(whole);
    }
}

void PlayerAmmo::AddOneOfType0(Instance* pickup) {
    Instance* holder = pickup != nullptr ? pickup->owner : nullptr;
    // Going through AddLoaded makes the health maximum and the HUD follow at once.
    if (Player* player = INSTANCE_GetPlayer(holder)) player->m_ammo.AddLoaded(kTypeHealth, 1);
}

int32_t PlayerAmmo::GetTotalOfType2(const Instance* player) {
    const Player* p = INSTANCE_GetPlayer(player);
    return p != nullptr ? p->m_ammo.GetTotalAmmo(2) : 0;
}

int32_t Player::GetPoolUnits(int32_t kind) const {
    const PlayerObjectData* data = PLAYER_GetObjectData(m_instance);
    const int64_t total = static_cast<int64_t>(m_ammo.GetScaledValue(1)) + (data != nullptr ? data->movement.poolBaseCount : 0);
    // Negative spare levels can pull the sum below zero; the pool then counts as empty.
    const int32_t pool = ClampToInt(static_cast<double>(total < 0 ? 0 : total));
    if (kind == 0) return pool;
    const PlayerPoolUnitRow* rows = data != nullptr ? data->movement.poolUnits.Get() : nullptr;
    for (uint32_t r = 0; rows != nullptr && r < data->movement.poolUnitCount; ++r) {
        if (rows[r].unitKind != kind) continue;
        // The first row of the kind decides. Integer division drops the rest: a pool of 100 with a
        // unit size of 30 gives 3. A size of 0 or less gives 0 and avoids the division.
        return rows[r].unitSize > 0 ? pool / rows[r].unitSize : 0;
    }
    return 0;
}

int32_t Player::GetAmmoScaledValue(const Instance* reference) {
    const Player* player = INSTANCE_GetPlayer(reference);
    const PlayerObjectData* data = player != nullptr ? PLAYER_GetObjectData(player->m_instance) : nullptr;
    if (data == nullptr) return 1;
    const PlayerAmmo& ammo = player->m_ammo;
    // Uses the type's capacity instead of the levels the player has, so this is the pool at full
    // base levels: a base count of 100, 25 per level and a capacity of 4 give 200. Locks and bonus
    // levels play no part.
    return ClampToInt(static_cast<double>(data->movement.poolBaseCount) +
                      static_cast<double>(ammo.GetEntryParam(1)) * ammo.GetEntryValue(1));
}
