// Shared pieces of the multiplayer data item rows (86-172), split over
// several files.
#pragma once
#include <cstdint>

#include "game/progress/multiplayer_data.h"
#include "game/player/player_manager.h"
#include "script/native_args.h"

namespace qel {
namespace mpdata {

// Player `args[i]`; null without one.
inline Player* PlayerArg(int32_t argc, const uint32_t* args, int32_t i = 0) {
    return PlayerManager::GetPlayer(ArgI(argc, args, i));
}

// The gear slot a reference argument names: false when the reference is
// absent (the native then does nothing and leaves its result unwritten).
// Slots above 17 are kept: they name no item.
inline bool GearSlotArg(int32_t argc, const uint32_t* args, int32_t i, int32_t* slot) {
    const auto* value = ArgRef<uint8_t>(argc, args, i);
    if (value == nullptr) return false;
    *slot = *value;
    return true;
}

// The kind word of the object of entry n's first item instance of a list
// (n < 0: the selected entry) while that instance is alive and not killed;
// 0 otherwise.
int32_t GearEntryKind(const Player* player, int32_t list, int32_t n);

// Rows 112-126 (gear items, levels, use) and 127-161, 166 (ammunition,
// progress, messages, the item-name list, the player block and meter).
void MULTIPLAYERDATA_AddGearNatives(MultiPlayerDataRows& rows);
void MULTIPLAYERDATA_AddProgressNatives(MultiPlayerDataRows& rows);

}  // namespace mpdata
}  // namespace qel
