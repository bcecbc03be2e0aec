/*
 * Holds the pad table and the session check as file state; the rest works on records passed in. A
 * pad lookup for a player other than 0 uses both, and asks the network manager when no check is
 * installed. Ammunition is handled in two separate steps: a row is chosen from the counts the
 * holder answers to a query, and use is counted in a state record the caller keeps. The last two
 * functions write straight into the instance's player record.
 */
#include "game/player/player_support.h"

#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "game/player/player_manager.h"
#include "net/network_manager.h"

namespace {
int32_t s_pads[PlayerManager::kMaxPlayers] = {0, 1};
bool (*s_inOnlineSession)() = nullptr;

// Without an installed check the network manager's session decides.
bool InOnlineSession() {
    if (s_inOnlineSession != nullptr) return s_inOnlineSession();
    const NetworkManagerPC* network = GetNetworkManager();
    return network != nullptr && network->IsInOnlineSession();
}

// The requirements must hold together. Owning exactly the needed count is enough: a need of 5 is
// met by 5 and not by 4.
bool RowMet(const AmmoRequirementRow& row, const InventoryCounts& inventory) {
    const int32_t n = row.requirementCount;
    if (n < 0 || n > AmmoRequirementRow::kMaxRequirements) return false;   // a broken row never qualifies
    for (int32_t r = 0; r < n; ++r) {
        const AmmoRequirement& need = row.requirements[r];
        // An item number beyond the inventory's list fails the row, even if the needed count is 0.
        if (need.item < 0 || need.item >= inventory.itemCount || inventory.counts == nullptr) return false;
        if (inventory.counts[need.item] < need.count) return false;
    }
    return true;
}
}  // namespace

int32_t ObjectData_TestFlagBit0(const Instance* instance) {
    return instance != nullptr && (INSTANCE_GetObjectClassFlags(instance) & 1u) != 0 ? 1 : 0;
}

int32_t GetPlayerPadIndex(int32_t player) {
    if (player < 0 || player >= PlayerManager::kMaxPlayers) return -1;
    if (player != 0 && InOnlineSession()) return -1;
    return s_pads[player];
}

void SetPlayerPadIndex(int32_t player, int32_t pad) {
    if (player >= 0 && player < PlayerManager::kMaxPlayers) s_pads[player] = pad;
}

// Null removes the check and hands the decision back to the network manager.
void SetOnlineSessionCheck(bool (*inOnlineSession)()) { s_inOnlineSession = inOnlineSession; }

int32_t AmmoRequirementTable::Select(Instance* instance, const AmmoRequirementTable* table) {
    if (table == nullptr || table->rows == nullptr || table->rowCount <= 0) return 0;
    const int32_t first = table->rows[0].result;
    Instance* holder = instance != nullptr ? instance->attachment.parentInstance : nullptr;
    if (holder == nullptr) return first;
    const auto* inventory = reinterpret_cast<const InventoryCounts*>(INSTANCE_Query(holder, kInventoryCountsQuery));
    if (inventory == nullptr) return first;
    const AmmoRequirementRow* best = nullptr;
    for (int32_t i = 0; i < table->rowCount; ++i) {
        const AmmoRequirementRow& row = table->rows[i];
        if (!RowMet(row, *inventory)) continue;
        // The strict comparison keeps the earlier row on a tie: scores 2, 5, 5 give the second
        // row. The first qualifying row is taken whatever its score.
        if (best == nullptr || row.score > best->score) best = &row;
    }
    return best != nullptr ? best->result : first;
}

// With count 30 and perUse 4, successive calls leave 30, 26, 22. The started flag alone decides
// between loading and taking, so an emptied state stays at 0 until that flag is cleared.
void AmmoConsumption_Use(AmmoConsumptionState* state, const AmmoConsumptionRow* row) {
    if (state == nullptr || row == nullptr) return;
    if (!state->started) {
        state->started = true;
        state->remaining = row->count;
        state->capacity = row->capacity;
    } else {
        // A negative amount would refill past the row; it takes nothing.
        const int64_t left = int64_t(state->remaining) - (row->perUse > 0 ? row->perUse : 0);
        state->remaining = left > 0 ? static_cast<int32_t>(left) : 0;
    }
    state->remainingValue = static_cast<float>(state->remaining);
}

void PLAYER_ClearStoredHeight(Instance* instance) {
    if (instance == nullptr || INSTANCE_GetPlayer(instance) == nullptr) return;
    INSTANCE_GetPlayer(instance)->storedHeights[0] = 0.0f;
    INSTANCE_GetPlayer(instance)->storedHeightWord = 0;
}

// There is room for one matrix: a second call replaces the one before.
bool PLAYER_HandMatrix(Instance* instance, const qel::Matrix4& matrix) {
    if (instance == nullptr || (instance->flags & kInstanceFlagPlayer) == 0 || INSTANCE_GetPlayer(instance) == nullptr) return false;
    INSTANCE_GetPlayer(instance)->handedMatrix = matrix;
    INSTANCE_GetPlayer(instance)->matrixHanded = true;
    return true;
}
