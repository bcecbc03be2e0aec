// Player-side records the gameplay support routines write: the pad of each
// player and the choice of an ammunition row by what the
// holder carries. Every index is range-checked: a
// value outside its record does nothing (or gives -1).
#pragma once
#include <cstdint>

namespace qel {
struct Matrix4;
}
struct Instance;

// The pad index of a player index; -1 outside the table, and during an online
// session for any player but the local one (index 0).
int32_t GetPlayerPadIndex(int32_t player);
void SetPlayerPadIndex(int32_t player, int32_t pad);
// Replaces the session query (none: the network manager says whether an
// online session runs).
void SetOnlineSessionCheck(bool (*inOnlineSession)());

// Bit 0 of the first word of the instance's object data (the first flag
// word of its object definition); 0 without an instance or a readable
// definition.
int32_t ObjectData_TestFlagBit0(const Instance* instance);

// Inventory query (property 63): answers a pointer to these counts.
constexpr int32_t kInventoryCountsQuery = 63;
struct InventoryCounts {
    int32_t itemCount = 0;
    const int32_t* counts = nullptr;   // itemCount of them
};

struct AmmoRequirement {
    int32_t item = 0;
    int32_t count = 0;
};
struct AmmoRequirementRow {
    static constexpr int32_t kMaxRequirements = 4;
    int32_t result = 0;
    float score = 0.0f;
    int32_t requirementCount = 0;   // 0: always qualifies
    AmmoRequirement requirements[kMaxRequirements];
};
struct AmmoRequirementTable {
    int32_t rowCount = 0;
    const AmmoRequirementRow* rows = nullptr;

    // The result of the best-scoring row whose requirements the inventory of
    // the instance's holder (its attach parent) meets; the first row's without such a row or without
    // an answer. 0 for an empty table.
    static int32_t Select(Instance* instance, const AmmoRequirementTable* table);
};

// A weapon's ammunition row: what the first use loads and what each later use
// takes.
struct AmmoConsumptionRow {
    int32_t count = 0;      // rounds at the first use
    int32_t capacity = 0;   // rounds the weapon holds
    int32_t perUse = 0;     // rounds each later use takes
};
struct AmmoConsumptionState {
    bool started = false;
    int32_t remaining = 0;
    int32_t capacity = 0;
    float remainingValue = 0.0f;   // the remaining count as a float, for the HUD
};
// The first use stores the row's two counts (and the float copy); each later
// use takes the row's amount from the remaining count, not below 0. Null does
// nothing.
void AmmoConsumption_Use(AmmoConsumptionState* state, const AmmoConsumptionRow* row);

// Clears the two stored-height words of the instance's player record. An
// instance without one (or null) changes nothing.
void PLAYER_ClearStoredHeight(Instance* instance);
// Hands the matrix to the player record of an instance that carries the
// player flag (0x8) and has a player record; false, nothing stored, otherwise.
bool PLAYER_HandMatrix(Instance* instance, const qel::Matrix4& matrix);
