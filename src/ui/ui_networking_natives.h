// The menu and HUD scripts' way into the network session: the value type
// NtUINetworking (a lobby list page, its selection and the host names found)
// and its 114 natives, with the session values the set-up screens exchange
// with the partner. Every native tolerates a missing network manager.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/ref32.h"

// Lobbies on one page of the list.
inline constexpr int32_t kLobbyListPageSize = 20;
// What a lobby's host name and level text keep of the other machine's data.
inline constexpr size_t kLobbyNameLimit = 31;
inline constexpr size_t kLobbyLevelTextLimit = 127;
// The localised texts of the gameplay start: the countdown (its "%d" the
// whole seconds left) and the wait for the partner.
inline constexpr int32_t kTextGameplayCountdown = 5201;
inline constexpr int32_t kTextGameplayWaiting = 5202;

// The host names of the found lobbies, owned by one value.
struct UiLobbyNameList {
    std::vector<std::string> names;
};

// The script value: 16 bytes, as the compiled scripts lay it out.
struct NtUINetworking {
    int32_t page = 0;
    int32_t selection = -1;
    uint32_t seenGeneration = 0;
    qel::Ref32<UiLobbyNameList> names;
};
static_assert(sizeof(NtUINetworking) == 16);

// The level texts of the found lobbies, in step with every value's names.
std::vector<std::string>& UI_LobbyLevelTexts();

// The list operations of the value (natives 31-43 and 45), for callers and
// tests; each works on `value` alone.
namespace ui_networking {
int32_t PageCount(const NtUINetworking& value);
int32_t ListCount(const NtUINetworking& value);
void RefreshLobbyList(NtUINetworking& value);
bool HasNewLobbyList(const NtUINetworking& value);
int32_t SetSelection(NtUINetworking& value, int32_t index);
int32_t SelectPrevious(NtUINetworking& value);
int32_t SelectNext(NtUINetworking& value);
int32_t SetPage(NtUINetworking& value, int32_t page);
int32_t PreviousPage(NtUINetworking& value);
int32_t NextPage(NtUINetworking& value);
std::string GetLobbyName(const NtUINetworking& value, int32_t index);
bool JoinListEntry(NtUINetworking& value, int32_t row);
int32_t JoinRandomGame(NtUINetworking& value);
void SortLobbyListByLevel(NtUINetworking& value);
void SortLobbyListByName(NtUINetworking& value);
// The level number of a level text: its "(%d)", else 0.
int32_t LevelNumberOf(const std::string& levelText);
// Whether level number `number` (1-based, in the level set's order) counts
// as done for the colouring of the lobby list.
bool LevelNumberDone(int32_t number);
// The chat entries as the lobby screen shows them.
std::string GetLobbyChatText();
// The countdown or waiting text of the gameplay start.
std::string GetGameplayStartText();
// Sends a chat message to the lobby, censored; false when nothing was sent.
bool SendLobbyChatMessage(const char* text);
// The value's construct, destruct and copy operations.
void Construct(NtUINetworking& value);
void Destruct(NtUINetworking& value);
void Copy(NtUINetworking& to, const NtUINetworking& from);
}  // namespace ui_networking

// Adds the NtUINetworking class and its natives to the native class registry.
void UI_RegisterNetworkingClass();
