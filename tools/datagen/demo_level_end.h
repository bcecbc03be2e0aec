// The demo's level end in a co-op session. "demolevelend", held by
// demoglobals, waits until the level holds two players and player 0's
// character is in, rewards player 0 (its own object as the reward's place),
// commits the level's results through a "uisavemenu" value (CommitResults
// true) and posts them through a "leaderboards" value (PostLevelResults),
// then prints "demo: level results posted". The host's board file of the
// level then holds its user's row. A level played alone never ends this way.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "datagen/script_writer.h"

namespace datagen {

constexpr uint32_t kDemoSaveMenuValueId = 12510;
constexpr uint32_t kDemoLeaderboardsValueId = 12511;
constexpr uint32_t kDemoLevelEndScriptId = 12512;
// The points of the level-end reward: the level's score.
constexpr uint32_t kDemoLevelEndReward = 250;

// The two value types and the class, in file order (the class last); empty
// with `why` when a function does not assemble.
std::vector<ScriptTypeBuilder> DemoLevelEndTypes(uint32_t coreId, uint32_t multiPlayerDataId, uint32_t playerRefId,
                                                 std::string* why);

}  // namespace datagen
