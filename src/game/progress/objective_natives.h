// The objective value's natives and the achieving of an objective: the
// progress change for each player, the HUD events, the achievements and, in a
// co-op session, the request that keeps host and partner in step. Main thread
// only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "game/progress/level_natives.h"

class ObjectiveRequestPacket;

namespace qel {

// NtObjective natives 0-10.
const std::vector<std::pair<uint32_t, uint32_t>>& ObjectiveNativeRows();

// Achieves the objective for a player (negative: the session's players).
// In an online session a client acts only when forced (the host's request),
// and the host sends its own achievements to the partner. True when it acted.
bool SetObjectiveAchieved(const NtObjective& objective, int32_t player, bool forced);

// A partner's request: one naming anything outside the level set is dropped
// with a diagnostic.
void ReceiveObjectiveRequest(const ObjectiveRequestPacket& packet);

}  // namespace qel

// Adds the level-info rows past 3 and the objective rows to their value types
// and routes the partner's objective requests here; call before the script
// manager is made.
void PLAYER_RegisterLevelNatives();
