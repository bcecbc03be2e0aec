// The level-info natives that read the current level set and the players'
// level progress, the objective value that names an item, part objective or
// flag objective of a level, and the HUD events both raise. Main thread only.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace qel {

// NtObjective: {level, kind, index, extra}; extra is the part number of a
// part objective (1 when made by a level-info native).
struct NtObjective {
    int32_t level;
    int32_t kind;
    int32_t index;
    int32_t extra;
};
static_assert(sizeof(NtObjective) == 16);
constexpr int32_t kObjectiveItem = 0;
constexpr int32_t kObjectivePart = 1;
constexpr int32_t kObjectiveFlag = 2;

// Flag objectives are bits 0-14 of an entry's flag word.
constexpr int32_t kMaxFlagObjectives = 15;

// Level-info natives 4-47 (rows bound after 0-3).
const std::vector<std::pair<uint32_t, uint32_t>>& LevelInfoNativeRows();

// Whether the objective is achieved for a player (0-2), or for the session
// (negative: player 0 alone, both players in a session of two). Levels past
// the level count are never achieved.
bool IsObjectiveAchieved(int32_t level, int32_t kind, int32_t index, int32_t player);

// Raises an event on the HUD menu's screen object; nothing without one.
void RaiseHudEvent(uint32_t event, int32_t argc, const uint32_t* args);
// The HUD message-shown flag of ShowMessage / UpdateMessage / HideMessage.
bool HudMessageShown();
void ResetHudMessage();

}  // namespace qel
