// The demo's lobby screens and the lobby chat's word list. "uinetworking",
// the value type of "game/script/ui/ui" through which the menu scripts reach
// the session (rows 0-113; 28 FindGames, 31 RefreshLobbyList, 40
// GetPageCount and 45 GetLobbyName are used). The demo online screen, bound
// to the join menu (22) and the lobby menu (5), holds one: its open event
// starts a lobby search, and once the list is in (events 7 and 9) it takes
// the list and prints "demo: lobby <GetLobbyName(0)> pages <GetPageCount>".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "datagen/res_writer.h"
#include "datagen/script_writer.h"

namespace datagen {

constexpr uint32_t kDemoUiNetworkingId = 12371;

// The chat filter's data item of the words (one a line; see
// ui/lobby_chat_filter.h), and the demo's handful of words.
ResSectionSpec BuildChatFilterSection(uint32_t id, const std::vector<std::string>& words);
const std::vector<std::string>& DemoChatFilterWords();

ScriptTypeBuilder DemoNetworkingValueType();
// Adds the networking value at data offset `at` of the online screen, its
// two texts after it, its open event and its two list events; false with
// `why` when a function does not assemble.
bool AddDemoLobbySearch(ScriptTypeBuilder& screen, uint32_t coreId, uint16_t at, std::string* why);

}  // namespace datagen
