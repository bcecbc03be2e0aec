/*
 * Gives scripts a numbered table of natives for online play: browsing and joining lobbies, choices
 * before a game, chat, pauses and texts. A script value holds its page, selection and a list of
 * lobby names, while the level texts, level choice and sort directions are shared by all values.
 * RefreshLobbyList fills names and level texts in the network manager's order, and sorting swaps
 * all three together, because joining passes a list index straight to the manager. The natives are
 * thin wrappers that check their arguments and the manager, then call ui_networking or send a
 * packet.
 */
#include "ui/ui_networking_natives.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/math/random.h"
#include "core/memory/allocator.h"
#include "core/shell/shell_services.h"
#include "core/tracker/game_flow_state.h"
#include "core/tracker/game_tracker.h"
#include "core/util/time_util.h"
#include "data/objects/level_info_bank.h"
#include "data/objects/player_banks.h"
#include "game/player/player_progress.h"
#include "net/network_manager.h"
#include "net/packet_kinds.h"
#include "net/packets.h"
#include "net/pause_screen_packet.h"
#include "net/screen_packets.h"
#include "net/session_packets.h"
#include "net/voice_chat.h"
#include "platform/online/online_hub.h"
#include "script/native_args.h"
#include "ui/flow/menu_state_manager.h"
#include "ui/flow/menu_states.h"
#include "ui/lobby_chat_filter.h"
#include "ui/online_menu.h"
#include "ui/option_screen_texts.h"
#include "ui/text/text_widget.h"
#include "ui/ui_native_types.h"
#include "ui/widgets/super_widget.h"
#include "ui/widgets/ui_menu_entry.h"

namespace {

// Runs parallel to the names of the value that refreshed last: entry i of both describes lobby i
// of the network manager. Another value's refresh replaces it, so readers check its size as well.
std::vector<std::string> s_levelTexts;
int32_t s_levelSelection = 0;
// The flag and the value travel with the level selection: their setters just store them, and
// SetLevelSelection sends all three. Set them first.
uint8_t s_levelSelectionFlag = 0;
int32_t s_levelSelectionValue = 0;
uint64_t s_snapshotHostTime = 0;
bool s_snapshotHost = false;
// The direction of the next sort, shared by all values. The first sort ascends, and a refresh of
// the list does not reset it.
bool s_levelSortDescending = false;
bool s_nameSortDescending = false;

// The filler after the waiting text, one to three times.
constexpr const char* kWaitingFiller = ". ";
constexpr int32_t kChatWideColumns = 64;
constexpr int32_t kChatNarrowColumns = 32;
constexpr uint32_t kResumeRequested = kStateFlagLeaveGameplay;

NetworkManagerPC* Network() { return GetNetworkManager(); }

bool InOnlineSession() {
    const NetworkManagerPC* network = Network();
    return network != nullptr && network->IsInOnlineSession();
}

// Sends what is ready and runs one network step, so a request leaves now
// (the pause menus hold the frame that would send it).
void FlushAndUpdate(NetworkManagerPC* network) {
    network->FlushSendBuffers();
    network->Update();
}

// Null when the list could not be allocated or the value was destructed, so callers test it before
// use.
std::vector<std::string>* Names(NtUINetworking& value) {
    return value.names.IsNull() ? nullptr : &value.names.Get()->names;
}
const std::vector<std::string>* Names(const NtUINetworking& value) {
    return value.names.IsNull() ? nullptr : &value.names.Get()->names;
}

UiLobbyNameList* NewNameList() {
    // The list lives in the default allocator's memory, so Destruct must run its destructor and
    // free it there; a plain delete would not match.
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(UiLobbyNameList), qel::kMemTagMisc);
    return block != nullptr ? new (block) UiLobbyNameList() : nullptr;
}

// Another machine's text, cut to what the lists keep.
std::string Bounded(const char* text, size_t limit) { return std::string(text, strnlen(text, limit)); }

int32_t CurrentMenu() {
    const UiMenuStateManager* menus = GetUiMenuStateManager();
    return menus != nullptr ? menus->CurrentState() : -1;
}

}  // namespace

std::vector<std::string>& UI_LobbyLevelTexts() { return s_levelTexts; }

namespace ui_networking {

void Construct(NtUINetworking& value) {
    // Overwrites the names pointer without freeing it. The address must therefore hold no live
    // value; CopyValue destructs first for this reason.
    value = NtUINetworking{};
    value.names = NewNameList();
}

void Destruct(NtUINetworking& value) {
    if (UiLobbyNameList* list = value.names.Get()) {
        list->~UiLobbyNameList();
        qel::GetDefaultAllocator()->Free(list);
    }
    // Leaves a null list behind, so a second call does nothing.
    value.names = nullptr;
}

void Copy(NtUINetworking& to, const NtUINetworking& from) {
    // The copy is deep: the target keeps or makes its own list, so the two values can be refreshed
    // and destructed independently. The shared level texts are not part of it. If no list can be
    // made, the target has page and selection but counts zero entries.
    if (&to == &from) return;
    to.page = from.page;
    to.selection = from.selection;
    to.seenGeneration = from.seenGeneration;
    if (to.names.IsNull()) to.names = NewNameList();
    std::vector<std::string>* names = Names(to);
    const std::vector<std::string>* source = Names(from);
    if (names != nullptr) *names = source != nullptr ? *source : std::vector<std::string>{};
}

int32_t ListCount(const NtUINetworking& value) {
    const std::vector<std::string>* names = Names(value);
    return names != nullptr ? static_cast<int32_t>(names->size()) : 0;
}

int32_t PageCount(const NtUINetworking& value) {
    // Rounds up: an empty list has 0 pages, one entry makes 1, and a full page plus one entry
    // makes 2.
    return (ListCount(value) + kLobbyListPageSize - 1) / kLobbyListPageSize;
}

void RefreshLobbyList(NtUINetworking& value) {
    std::vector<std::string>* names = Names(value);
    // Both lists are emptied before the manager is tested, so a refresh without a network leaves
    // no old lobbies on show. Page and selection are not touched here; SetPage and SetSelection
    // bring them back into range.
    if (names != nullptr) names->clear();
    s_levelTexts.clear();
    NetworkManagerPC* network = Network();
    if (network == nullptr) return;
    // Remembers which list was read, so HasNewLobbyList answers false until the manager's
    // generation changes again.
    value.seenGeneration = network->ListGeneration();
    for (int32_t i = 0; i < network->GetLobbyCount(); ++i) {
        NetworkGameInfo info{};
        // A lobby whose data never came is listed under the name the manager
        // gives it ("Unknown") with no level.
        network->GetGameInfo(&info, i);
        // A text that fills its whole array has no terminator, so the last byte is made zero
        // before Bounded cuts it to the list's own limit.
        info.name[sizeof info.name - 1] = '\0';
        info.levelText[sizeof info.levelText - 1] = '\0';
        // Without a name list the level texts are still filled, so the two can differ in length.
        // SortInStep and FillLobbyPageEntry allow for that.
        if (names != nullptr) names->push_back(Bounded(info.name, kLobbyNameLimit));
        s_levelTexts.push_back(Bounded(info.levelText, kLobbyLevelTextLimit));
    }
}

bool HasNewLobbyList(const NtUINetworking& value) {
    const NetworkManagerPC* network = Network();
    // A test for difference rather than order, so a counter that wraps still reads as new.
    return network != nullptr && network->ListGeneration() != value.seenGeneration;
}

int32_t SetSelection(NtUINetworking& value, int32_t index) {
    const int32_t count = ListCount(value);
    // The result is -1 for an empty list, and an index outside falls back to the first entry, not
    // the nearest. In a list of 5, index 3 stays 3 while 7 and -2 both give 0.
    if (count == 0) return value.selection = -1;
    return value.selection = index >= 0 && index < count ? index : 0;
}

int32_t SelectPrevious(NtUINetworking& value) {
    if (ListCount(value) == 0) return value.selection = -1;
    // Stops at the first entry instead of wrapping to the last; no selection (-1) also becomes 0.
    return value.selection = value.selection > 0 ? value.selection - 1 : 0;
}

// Stops at the last entry instead of wrapping. With 3 entries, repeated calls from -1 give 0, 1, 2
// and then 2 again.
int32_t SelectNext(NtUINetworking& value) {
    const int32_t count = ListCount(value);
    if (count == 0) return value.selection = -1;
    // A selection left past a list that shrank comes back to its last entry.
    if (value.selection >= count - 1) return value.selection = count - 1;
    return value.selection = value.selection < 0 ? 0 : value.selection + 1;
}

int32_t SetPage(NtUINetworking& value, int32_t page) {
    // An empty list has no pages, so page 0 comes out whatever is asked for.
    return value.page = page >= 0 && page < PageCount(value) ? page : 0;
}

int32_t PreviousPage(NtUINetworking& value) {
    // A page left outside the list, as after a refresh with fewer lobbies, restarts at 0 instead
    // of stepping back from there.
    if (value.page < 0 || value.page >= PageCount(value)) return value.page = 0;
    return value.page = value.page > 0 ? value.page - 1 : 0;
}

int32_t NextPage(NtUINetworking& value) {
    const int32_t pages = PageCount(value);
    if (value.page < 0 || value.page >= pages) return value.page = 0;
    // With 3 pages the steps from 0 are 1, 2 and then 2 again; a stored page of 5 would have gone
    // back to 0 above.
    return value.page = value.page < pages - 1 ? value.page + 1 : value.page;
}

std::string GetLobbyName(const NtUINetworking& value, int32_t index) {
    const std::vector<std::string>* names = Names(value);
    // A bad index or a missing list gives a visible text, not an empty one, so callers that want
    // blanks check the range themselves.
    if (names == nullptr || index < 0 || index >= static_cast<int32_t>(names->size())) return "non-valid index";
    return (*names)[static_cast<size_t>(index)];
}

bool JoinListEntry(NtUINetworking& value, int32_t row) {
    // The row counts from the top of the current page. The sum is made in 64 bits so that an
    // extreme row or page from a script cannot overflow before the range test.
    const int64_t index = int64_t{row} + int64_t{value.page} * kLobbyListPageSize;
    NetworkManagerPC* network = Network();
    if (network == nullptr || index < 0 || index >= ListCount(value)) return false;
    NetworkGameInfo info{};
    // No data, no join: a lobby whose members are not known is not tried.
    if (!network->GetGameInfo(&info, static_cast<int32_t>(index))) return false;
    // A full lobby is refused here without a join request.
    if (info.memberCount == info.memberLimit) return false;
    // The list index is used as the manager's lobby index, which holds because sorting swaps the
    // manager's lobbies too. A negative answer means the join did not start.
    return network->JoinGameByIndex(static_cast<int32_t>(index)) >= 0;
}

// Draws a row up to as many times as there are lobbies and stops at the first join that starts.
// The result is the number of failed draws before it, so 0 means the first one worked, and -1
// means none did. Draws can repeat, so one lobby may be tried twice and another not at all. With
// no lobbies the loop body, and so the modulo by the count, is not reached.
int32_t JoinRandomGame(NtUINetworking& value) {
    NetworkManagerPC* network = Network();
    if (network == nullptr) return -1;
    const int32_t count = network->GetLobbyCount();
    for (int32_t attempt = 0; attempt < count; ++attempt) {
        const int32_t row = static_cast<int32_t>(qel::GlobalRandomGenerator().Next() % static_cast<uint32_t>(count));
        if (JoinListEntry(value, row)) return attempt;
    }
    return -1;
}

int32_t LevelNumberOf(const std::string& levelText) {
    int32_t number = 0;
    // Reads a number after an opening bracket at the start of the text: "(12) Name" gives 12,
    // "Name" gives 0. LevelNumberDone treats 0 as not done, so a lobby without a level text is not
    // shown as finished.
    return std::sscanf(levelText.c_str(), "(%d)", &number) == 1 ? number : 0;
}

namespace {

// Sorts the three lists together by `key`, ascending or descending; a plain
// exchange sort, as the lists are short and must swap in step.
template <class Key>
void SortInStep(NtUINetworking& value, bool descending, Key key) {
    std::vector<std::string>* names = Names(value);
    NetworkManagerPC* network = Network();
    if (names == nullptr) return;
    // The shorter list sets the bound, since another value's refresh may have left the level texts
    // with a different length.
    const size_t count = std::min(names->size(), s_levelTexts.size());
    for (size_t i = 0; i + 1 < count; ++i) {
        for (size_t j = i + 1; j < count; ++j) {
            // The keys are read anew for each pair because a swap puts another entry at i.
            // Ascending from 5, 3, 4: the first pass swaps to 3, 5, 4 and the second to 3, 4, 5.
            const int32_t a = key(i), b = key(j);
            // Equal keys stay where they are, in both directions, which saves needless swaps of
            // three lists.
            if (descending ? a >= b : a <= b) continue;
            std::swap((*names)[i], (*names)[j]);
            std::swap(s_levelTexts[i], s_levelTexts[j]);
            // The manager's lobbies must follow, or a row would show one lobby and join another.
            if (network != nullptr) network->SwapFoundLobbies(static_cast<int32_t>(i), static_cast<int32_t>(j));
        }
    }
}

}  // namespace

void SortLobbyListByLevel(NtUINetworking& value) {
    SortInStep(value, s_levelSortDescending, [](size_t i) { return LevelNumberOf(s_levelTexts[i]); });
    // Flipped after the sort, so choosing the same column again reverses it.
    s_levelSortDescending = !s_levelSortDescending;
}

void SortLobbyListByName(NtUINetworking& value) {
    const std::vector<std::string>* names = Names(value);
    // Returns before the direction flips, so a value without a list does not change how the next
    // sort runs.
    if (names == nullptr) return;
    // Compares the first byte alone, so names that start alike are not ordered among themselves
    // and capitals come before small letters ('Z' is 90, 'a' is 97). The unsigned cast puts bytes
    // above 127 after plain letters instead of before them; an empty name counts as 0. Holding the
    // list pointer is fine during the sort, as swaps exchange strings but do not move the list.
    SortInStep(value, s_nameSortDescending, [names](size_t i) {
        const std::string& name = (*names)[i];
        return name.empty() ? 0 : static_cast<int32_t>(static_cast<unsigned char>(name[0]));
    });
    s_nameSortDescending = !s_nameSortDescending;
}

bool LevelNumberDone(int32_t number) {
    // Level numbers start at 1 and the order table at 0, so number 1 reads entry 0. Zero and
    // negative numbers give -1 and are not done.
    const int32_t level = number >= 1 ? LevelInfo_GetOrderEntry(number - 1) : -1;
    // Level ids of 40 and above have no progress entry: never done.
    if (level < 0 || level >= level_progress::kEntries) return false;
    const auto done = [level](int32_t player) {
        return PlayerProgressData::TestLevelFlag(player, level, 0, level_progress::kBitWordCount);
    };
    const NetworkManagerPC* network = Network();
    // A pending network error still counts as online, so the stricter test below stays in force
    // when a session has just failed.
    const bool online = network != nullptr && (network->IsInLobby() || network->IsInOnlineSession() ||
                                               network->ErrorState() != 0);
    // Offline, either player's progress is enough. Online with two players both must have done the
    // level; with any other count, or without the hook, player 0 decides.
    if (!online) return done(0) || done(1);
    const UiMenuGameHooks& hooks = UiMenu_GameHooks();
    const int32_t players = hooks.sessionPlayerCount != nullptr ? hooks.sessionPlayerCount() : 1;
    return players == 2 ? done(0) && done(1) : done(0);
}

std::string GetLobbyChatText() {
    const NetworkManagerPC* network = Network();
    if (network == nullptr) return "";
    // The wide layout needs the play state, a menu other than the main one and both width bytes at
    // zero; otherwise lines break at half the width.
    const bool wide = GameFlow::GetCurrentStateId() == GameFlow::kStatePlayGame && CurrentMenu() != GameFlow::kMenuMain &&
                      gGT.chatWidthBytes[0] == 0 && gGT.chatWidthBytes[1] == 0;
    const size_t width = static_cast<size_t>(wide ? kChatWideColumns : kChatNarrowColumns);
    std::string text;
    for (int32_t i = 0; i < network->ChatCount(); ++i) {
        const NetworkManagerPC::ChatEntry& entry = network->Chat(i);
        // The length is bounded by the array, so an entry that fills it without a terminator is
        // not read past its end.
        std::string line(entry.text, strnlen(entry.text, sizeof entry.text));
        if (line.size() > width) {
            // A long line becomes two rows at most and the rest is cut. At width 64, a line of 200
            // characters is cut to 128, and the break goes in at index 63, giving 129 characters
            // in all. The break is inserted after the cut, so it does not cost a character of the
            // message.
            line.resize(std::min(line.size(), 2 * width));
            line.insert(width - 1, 1, '\n');
        }
        text += line;
        text += '\n';
    }
    return text;
}

std::string GetGameplayStartText() {
    const NetworkManagerPC* network = Network();
    if (network == nullptr || !network->IsInOnlineSession()) return "";
    // A running timer shows a countdown, with the milliseconds divided down to seconds; once it is
    // not above zero, the waiting text takes over.
    if (network->GameplayTimer() > 0)
        return UI_FormatNumberText(ShellLocalText(kTextGameplayCountdown), network->GameplayTimer() / 1000);
    std::string text = ShellLocalText(kTextGameplayWaiting);
    // The filler count changes once a second with the clock, so the text moves without any stored
    // state: at 7000 ms it is 7 % 3 + 1 = 2, at 8000 it is 3 and at 9000 it is 1.
    const uint64_t copies = qel::GetTimeMilliseconds() / 1000 % 3 + 1;
    for (uint64_t i = 0; i < copies; ++i) text += kWaitingFiller;
    return text;
}

bool SendLobbyChatMessage(const char* text) {
    NetworkManagerPC* network = Network();
    // An empty message or one outside a session is refused before the filter runs.
    if (text == nullptr || text[0] == '\0' || network == nullptr || !network->IsInSession()) return false;
    // The text is censored before it is sent, so the manager is given the filtered words rather
    // than the typed ones.
    const std::string censored = ChatFilter_Censor(text, ChatFilter_Words());
    return network->SendLobbyChatMessage(censored.c_str());
}

}  // namespace ui_networking

namespace ui_networking_natives {

using namespace qel;
using Result = Ref32<void>;

// The script hands over the address of the value itself in the object parameter, so this is a
// plain cast. It checks nothing; the natives test for null before they use the result.
NtUINetworking* Self(ScriptObject* self) { return reinterpret_cast<NtUINetworking*>(self); }

// ---- fixed answers (0-3, 16-20, 44, 49, 50, 75-77, 97-100) ----
void Nothing(ScriptObject*, int32_t, const uint32_t*, Result) {}
// The fixed answers write the result slot, unlike Nothing, which leaves it as it was. Choose
// between them by whether the script reads a result from the row.
void ReturnFalse(ScriptObject*, int32_t, const uint32_t*, Result result) { ResultB(result, false); }
void ReturnZero(ScriptObject*, int32_t, const uint32_t*, Result result) { ResultI(result, 0); }
void ReturnMinusOne(ScriptObject*, int32_t, const uint32_t*, Result result) { ResultI(result, -1); }
void ReturnEmptyText(ScriptObject*, int32_t, const uint32_t*, Result result) { ResultStr(result, ""); }

// ---- online menu notices (4-15) ----
void Raise(OnlineMenuNotice notice, int32_t code = 0) { NET_NotifyOnlineMenu(notice, code); }
void RaiseOnlineFlag(ScriptObject*, int32_t argc, const uint32_t* args, Result) {
    Raise(OnlineMenuNotice::kOnlineFlag, ArgB(argc, args, 0) ? 1 : 0);
}
// The menu hears the notice first, then the settings are sent; a change of members does the same
// in the same order.
void RaiseLobbyJoined(ScriptObject*, int32_t, const uint32_t*, Result) {
    Raise(OnlineMenuNotice::kLobbyJoined);
    SettingsPacket::Send();
}
void RaiseSessionLeft(ScriptObject*, int32_t, const uint32_t*, Result) { Raise(OnlineMenuNotice::kSessionLeft); }
void RaiseLobbyMembersChanged(ScriptObject*, int32_t, const uint32_t*, Result) {
    Raise(OnlineMenuNotice::kLobbyMembersChanged);
    SettingsPacket::Send();
}
void RaiseMemberLeft(ScriptObject*, int32_t, const uint32_t*, Result) {
    Raise(OnlineMenuNotice::kMemberLeft);
    // Besides the notice, the departure is recorded in the error manager, which needs a network
    // manager to hold it.
    if (NetworkManagerPC* network = Network()) network->ErrorManager().MarkPartnerLeft(true);
}
void RaiseWaitForPlayersRemoved(ScriptObject*, int32_t, const uint32_t*, Result) {
    Raise(OnlineMenuNotice::kWaitForPlayersRemoved);
}
void RaiseLobbyCreated(ScriptObject*, int32_t argc, const uint32_t* args, Result) {
    Raise(OnlineMenuNotice::kLobbyCreated, ArgI(argc, args, 0));
}
void RaiseLobbyListReceived(ScriptObject*, int32_t argc, const uint32_t* args, Result) {
    Raise(OnlineMenuNotice::kLobbyListReceived, ArgI(argc, args, 0));
}
void RaiseJoinFailed(ScriptObject*, int32_t argc, const uint32_t* args, Result) {
    Raise(OnlineMenuNotice::kJoinFailed, ArgI(argc, args, 0));
}
void RaiseLobbyDataUpdated(ScriptObject*, int32_t, const uint32_t*, Result) { Raise(OnlineMenuNotice::kLobbyDataUpdated); }
void RaisePartnerCharacterChanged(ScriptObject*, int32_t, const uint32_t*, Result) {
    Raise(OnlineMenuNotice::kPartnerCharacterChanged);
}
void RaisePartnerLevelChanged(ScriptObject*, int32_t, const uint32_t*, Result) {
    Raise(OnlineMenuNotice::kPartnerLevelChanged);
}

// ---- session queries ----
void IsInOnlineSession(ScriptObject*, int32_t, const uint32_t*, Result result) { ResultB(result, InOnlineSession()); }
void IsHost(ScriptObject*, int32_t, const uint32_t*, Result result) { ResultB(result, IsNetworkHost()); }
void IsOnlineGameActive(ScriptObject*, int32_t, const uint32_t*, Result result) {
    ResultB(result, ::IsOnlineGameActive());
}
void IsInSession(ScriptObject*, int32_t, const uint32_t*, Result result) { ResultB(result, NETWORK_IsInSession()); }
void DidCreateGameFail(ScriptObject*, int32_t, const uint32_t*, Result result) {
    const NetworkManagerPC* network = Network();
    ResultB(result, network != nullptr && network->GetCreateGameFailed());
}
void IsWaitingForPlayers(ScriptObject*, int32_t, const uint32_t*, Result result) {
    // The session is tested first, so a waiting state left over outside a session does not count.
    ResultB(result, InOnlineSession() && NET_IsWaitingForPlayers());
}
void IsPartnerPaused(ScriptObject*, int32_t, const uint32_t*, Result result) { ResultB(result, NET_IsPartnerPaused()); }
void GetPlayerCount(ScriptObject*, int32_t, const uint32_t*, Result result) {
    const NetworkManagerPC* network = Network();
    ResultI(result, network != nullptr ? network->LocalPlayerCount() + network->RemotePlayerCount() : 0);
}
void GetMaxPlayers(ScriptObject*, int32_t, const uint32_t*, Result result) { ResultI(result, 2); }

// ---- session operations ----
template <int32_t (NetworkManagerPC::*Operation)()>
void Operate(ScriptObject*, int32_t, const uint32_t*, Result result) {
    NetworkManagerPC* network = Network();
    // The operation's own result is dropped: the script learns only whether there was a manager to
    // ask. A failed creation is read later through DidCreateGameFail.
    if (network != nullptr) (network->*Operation)();
    ResultB(result, network != nullptr);
}
void CreateGame(ScriptObject* s, int32_t c, const uint32_t* a, Result r) { Operate<&NetworkManagerPC::CreateGame>(s, c, a, r); }
void LeaveGame(ScriptObject* s, int32_t c, const uint32_t* a, Result r) { Operate<&NetworkManagerPC::LeaveGame>(s, c, a, r); }
void FindGames(ScriptObject* s, int32_t c, const uint32_t* a, Result r) { Operate<&NetworkManagerPC::FindGames>(s, c, a, r); }
void LeaveGameAlt1(ScriptObject*, int32_t, const uint32_t*, Result) {
    // Leaves the game like LeaveGame but writes no result, so the script's slot keeps its old
    // content.
    if (NetworkManagerPC* network = Network()) network->LeaveGame();
}
void LeaveGameAlt2(ScriptObject*, int32_t, const uint32_t*, Result) {
    if (NetworkManagerPC* network = Network()) network->LeaveGame();
}
void LeaveGameBase(ScriptObject*, int32_t, const uint32_t*, Result) {
    // The qualified name calls the base class's LeaveGame directly and passes by whatever
    // NetworkManagerPC defines under that name.
    if (NetworkManagerPC* network = Network()) network->NetworkManager::LeaveGame();
}

// ---- player names and characters ----
void GetPlayerName(ScriptObject*, int32_t argc, const uint32_t* args, Result result) {
    const bool remote = ArgB(argc, args, 0);
    const NetworkManagerPC* network = Network();
    if (network == nullptr) {
        ResultStr(result, remote ? "GamerTag Remote" : "GamerTag Local");
        return;
    }
    // A missing remote player falls back to the local one, so asking for the partner while alone
    // gives the local name. Without a local player the zeroed buffer yields an empty text.
    const NetworkPlayer* player = remote ? network->GetRemotePlayer(0) : nullptr;
    if (player == nullptr) player = network->GetLocalPlayer(0);
    char name[128] = {};
    if (player != nullptr) player->GetName(name, sizeof name);
    ResultStr(result, name);
}
void GetLocalCharacterId(ScriptObject*, int32_t, const uint32_t*, Result result) {
    const NetworkManagerPC* network = Network();
    const NetworkPlayer* local = network != nullptr ? network->GetLocalPlayer(0) : nullptr;
    ResultI(result, local != nullptr ? local->GetCharacterID() : 0);
}
void SetLocalCharacter(ScriptObject*, int32_t argc, const uint32_t* args, Result) {
    if (argc < 1) return;
    // The id is cut to 16 bits, so 65537 would be stored and sent as 1.
    const auto id = static_cast<uint16_t>(ArgI(argc, args, 0));
    NetworkManagerPC* network = Network();
    NetworkPlayer* local = network != nullptr ? network->GetLocalPlayer(0) : nullptr;
    if (local == nullptr) return;
    // Stored locally before the broadcast, and neither happens without a local player.
    local->SetCharacterID(id);
    network->BroadcastPacket(CharacterPacket(id, true));
}
void GetCharacterName(ScriptObject*, int32_t argc, const uint32_t* args, Result result) {
    // The low byte alone is compared, so 258 finds the same character as 2.
    const auto id = static_cast<uint8_t>(ArgI(argc, args, 0));
    // The bank is walked until it answers null, so no count is needed; an id that is not found
    // gives an empty text.
    for (int32_t i = 0; const PlayerCharacterEntry* entry = PlayerBank_Character(i); ++i) {
        if (entry->id != id) continue;
        ResultStr(result, ShellLocalText(entry->nameTextId));
        return;
    }
    ResultStr(result, "");
}

// ---- pre-game values ----
void GetLocalControllerState(ScriptObject*, int32_t, const uint32_t*, Result result) {
    ResultI(result, UI_GetLocalSlotValues().controllerState);
}
void SetLocalControllerState(ScriptObject*, int32_t argc, const uint32_t* args, Result) {
    if (argc < 1) return;
    // Stored before Send, which is given no value to send.
    UI_GetLocalSlotValues().controllerState = ArgI(argc, args, 0);
    UpdateControllerStatePacket::Send();
}
// The partner's values mean nothing without a session to have them from.
void GetPartnerControllerState(ScriptObject*, int32_t, const uint32_t*, Result result) {
    ResultI(result, Network() != nullptr ? UI_GetPartnerSlotValues().controllerState : 0);
}
void PartnerControllerStateDiffers(ScriptObject*, int32_t argc, const uint32_t* args, Result result) {
    // Without a network manager the partner counts as 0, so any argument other than 0 is reported
    // as different.
    const int32_t partner = Network() != nullptr ? UI_GetPartnerSlotValues().controllerState : 0;
    ResultB(result, ArgI(argc, args, 0) != partner);
}
void SetLocalReady(ScriptObject*, int32_t argc, const uint32_t* args, Result) {
    if (argc < 1) return;
    UI_GetLocalSlotValues().ready = ArgB(argc, args, 0) ? 1 : 0;
    PlayerReadyPacket::Send(UI_GetLocalSlotValues().ready);
}
void AreBothPlayersReady(ScriptObject*, int32_t, const uint32_t*, Result result) {
    // The manager test comes first, so ready bytes kept from earlier do not count without a
    // network.
    ResultB(result, Network() != nullptr && UI_GetLocalSlotValues().ready != 0 && UI_GetPartnerSlotValues().ready != 0);
}
void GetLocalCostumeIndex(ScriptObject*, int32_t, const uint32_t*, Result result) {
    ResultI(result, UI_GetLocalSlotValues().costumeIndex);
}
void SetLocalCostumeIndex(ScriptObject*, int32_t argc, const uint32_t* args, Result) {
    if (argc < 1) return;
    UI_GetLocalSlotValues().costumeIndex = ArgI(argc, args, 0);
    UpdateCostumeIndexPacket::Send(UI_GetLocalSlotValues().costumeIndex);
}
void GetPartnerCostumeIndex(ScriptObject*, int32_t, const uint32_t*, Result result) {
    ResultI(result, Network() != nullptr ? UI_GetPartnerSlotValues().costumeIndex : 0);
}
void ResetPlayerSlotStates(ScriptObject*, int32_t argc, const uint32_t* args, Result) {
    ::ResetPlayerSlotStates(ArgB(argc, args, 0), ArgB(argc, args, 1));
}
// Clears the number alone: the flag and the value keep their content, and nothing is sent.
void ClearLevelSelection(ScriptObject*, int32_t, const uint32_t*, Result) { s_levelSelection = 0; }
void GetLevelSelection(ScriptObject*, int32_t, const uint32_t*, Result result) { ResultI(result, s_levelSelection); }
void SetLevelSelection(ScriptObject*, int32_t argc, const uint32_t* args, Result result) {
    if (argc < 1) return;
    s_levelSelection = ArgI(argc, args, 0);
    NetworkManagerPC* network = Network();
    // The host alone sends; a client still stores the number locally and gets false. A host that
    // sets the flag, then the value, then level 5 sends one packet holding all three. A call
    // without an argument leaves the result slot untouched.
    const bool send = network != nullptr && network->IsHost();
    if (send) LevelSelectionPacket::Send(s_levelSelection, s_levelSelectionFlag, s_levelSelectionValue);
    ResultB(result, send);
}
void SetLevelSelectionFlag(ScriptObject*, int32_t argc, const uint32_t* args, Result) {
    if (argc > 0) s_levelSelectionFlag = ArgB(argc, args, 0) ? 1 : 0;
}
void GetLevelSelectionFlag(ScriptObject*, int32_t, const uint32_t*, Result result) {
    ResultB(result, s_levelSelectionFlag != 0);
}
void SetLevelSelectionValue(ScriptObject*, int32_t argc, const uint32_t* args, Result) {
    if (argc > 0) s_levelSelectionValue = ArgI(argc, args, 0);
}
void GetLevelSelectionValue(ScriptObject*, int32_t, const uint32_t*, Result result) {
    ResultI(result, s_levelSelectionValue);
}
void SendSettings(ScriptObject*, int32_t, const uint32_t*, Result) { SettingsPacket::Send(); }
void SetPushToTalk(ScriptObject*, int32_t argc, const uint32_t* args, Result) {
    if (argc > 0) VOICE_SetPushToTalkLatch(ArgB(argc, args, 0));
}

// ---- lobby options ----
void SetLobbyPublic(ScriptObject*, int32_t argc, const uint32_t* args, Result) {
    if (NetworkManagerPC* network = Network(); network != nullptr && argc > 0) network->SetPublicLobby(ArgB(argc, args, 0));
}
void IsLobbyPublic(ScriptObject*, int32_t, const uint32_t*, Result result) {
    const NetworkManagerPC* network = Network();
    ResultB(result, network != nullptr && network->PublicLobby());
}
void GetLobbyTypeText(ScriptObject*, int32_t, const uint32_t*, Result result) {
    const NetworkManagerPC* network = Network();
    // Without a manager the text is "Public", although IsLobbyPublic answers false in the same
    // case.
    ResultStr(result, network == nullptr || network->PublicLobby() ? "Public" : "Private");
}
void SetRanked(ScriptObject*, int32_t argc, const uint32_t* args, Result) {
    if (NetworkManagerPC* network = Network(); network != nullptr && argc > 0) network->SetRanked(ArgB(argc, args, 0));
}
void IsRanked(ScriptObject*, int32_t, const uint32_t*, Result result) {
    const NetworkManagerPC* network = Network();
    ResultB(result, network != nullptr && network->Ranked());
}
void GetGameTypeText(ScriptObject*, int32_t, const uint32_t*, Result result) {
    const NetworkManagerPC* network = Network();
    ResultStr(result, network != nullptr && network->Ranked() ? "Ranked" : "Standard");
}

// ---- the lobby list ----
void RefreshLobbyList(ScriptObject* self, int32_t, const uint32_t*, Result) {
    if (self != nullptr) ui_networking::RefreshLobbyList(*Self(self));
}
void HasNewLobbyList(ScriptObject* self, int32_t, const uint32_t*, Result result) {
    ResultB(result, self != nullptr && ui_networking::HasNewLobbyList(*Self(self)));
}
void GetLobbyListCount(ScriptObject* self, int32_t, const uint32_t*, Result result) {
    ResultI(result, self != nullptr ? ui_networking::ListCount(*Self(self)) : 0);
}
void GetSelectedIndex(ScriptObject* self, int32_t, const uint32_t*, Result result) {
    // Turns the selection into an index of the whole list by adding the current page's offset:
    // selection 2 is entry 2 on page 0, and entry 2 plus one page size on page 1.
    if (self != nullptr) ResultI(result, Self(self)->selection + Self(self)->page * kLobbyListPageSize);
}
void GetSelection(ScriptObject* self, int32_t, const uint32_t*, Result result) {
    if (self != nullptr) ResultI(result, Self(self)->selection);
}
void SetSelection(ScriptObject* self, int32_t argc, const uint32_t* args, Result result) {
    if (self != nullptr) ResultI(result, ui_networking::SetSelection(*Self(self), ArgI(argc, args, 0)));
}
void SelectPrevious(ScriptObject* self, int32_t, const uint32_t*, Result result) {
    if (self != nullptr) ResultI(result, ui_networking::SelectPrevious(*Self(self)));
}
void SelectNext(ScriptObject* self, int32_t, const uint32_t*, Result result) {
    if (self != nullptr) ResultI(result, ui_networking::SelectNext(*Self(self)));
}
void GetPage(ScriptObject* self, int32_t, const uint32_t*, Result result) {
    if (self != nullptr) ResultI(result, Self(self)->page);
}
void GetPageCount(ScriptObject* self, int32_t, const uint32_t*, Result result) {
    ResultI(result, self != nullptr ? ui_networking::PageCount(*Self(self)) : 0);
}
void SetPage(ScriptObject* self, int32_t argc, const uint32_t* args, Result result) {
    if (self != nullptr) ResultI(result, ui_networking::SetPage(*Self(self), ArgI(argc, args, 0)));
}
void PreviousPage(ScriptObject* self, int32_t, const uint32_t*, Result result) {
    if (self != nullptr) ResultI(result, ui_networking::PreviousPage(*Self(self)));
}
void NextPage(ScriptObject* self, int32_t, const uint32_t*, Result result) {
    if (self != nullptr) ResultI(result, ui_networking::NextPage(*Self(self)));
}
void GetLobbyName(ScriptObject* self, int32_t argc, const uint32_t* args, Result result) {
    // The name is a temporary string that ends with this statement, so its pointer must not be
    // kept beyond the call.
    if (self != nullptr) ResultStr(result, ui_networking::GetLobbyName(*Self(self), ArgI(argc, args, 0)).c_str());
}
void JoinListEntry(ScriptObject* self, int32_t argc, const uint32_t* args, Result result) {
    ResultB(result, self != nullptr && ui_networking::JoinListEntry(*Self(self), ArgI(argc, args, 0)));
}
void JoinRandomGame(ScriptObject* self, int32_t, const uint32_t*, Result result) {
    ResultI(result, self != nullptr ? ui_networking::JoinRandomGame(*Self(self)) : -1);
}
void SortLobbyListByLevel(ScriptObject* self, int32_t, const uint32_t*, Result) {
    if (self != nullptr) ui_networking::SortLobbyListByLevel(*Self(self));
}
void SortLobbyListByName(ScriptObject* self, int32_t, const uint32_t*, Result) {
    if (self != nullptr) ui_networking::SortLobbyListByName(*Self(self));
}

// ---- list entries: a widget whose first two string-text children show a
// lobby's name and level ----

// The entry widget a handle argument names; null for a missing argument or
// a handle that names no widget.
UIWidgetBase* ArgEntryWidget(int32_t argc, const uint32_t* args, int32_t i) {
    // The argument refers to a 32-bit handle word, not to the widget itself. The word is copied
    // out bytewise, which asks nothing of its alignment, and then turned into a pointer.
    const auto* handle = ArgRef<const uint32_t>(argc, args, i);
    if (handle == nullptr) return nullptr;
    uint32_t word = 0;
    std::memcpy(&word, handle, 4);
    return static_cast<UIWidgetBase*>(ArenaPointer(word));
}

// The first two children of the entry that show a text of their own.
void EntryTexts(UIWidgetBase* entry, UIDebugText* texts[2]) {
    // Slots stay null when the entry has fewer than two texts, so users test each one.
    texts[0] = texts[1] = nullptr;
    int32_t found = 0;
    const auto take = [&](UIWidgetBase* child) {
        // Children of other types are passed over without using up a slot: with a text, an image
        // and a text, the first and third children are taken.
        if (auto* text = dynamic_cast<UIDebugText*>(child); text != nullptr && found < 2) texts[found++] = text;
    };
    // Menu entries are walked by index and other containers through their child list. A widget of
    // neither kind leaves both slots null, and FillEntry then just shows or hides it.
    if (auto* menuEntry = dynamic_cast<UIMenuEntry*>(entry)) {
        for (int32_t n = 0; n < menuEntry->WidgetCount(); ++n) take(menuEntry->WidgetAt(n));
    } else if (auto* container = dynamic_cast<UISuperWidget*>(entry)) {
        for (UIWidgetBase* child : container->Children()) take(child);
    }
}

// Fills the entry (shown and enabled) or empties it (hidden and disabled).
void FillEntry(UIWidgetBase* entry, bool valid, const char* first, const char* second) {
    // The entry must not be null, which the callers check. Texts are emptied as well as hidden, so
    // an old lobby's name cannot reappear when the entry is shown again.
    UIDebugText* texts[2];
    EntryTexts(entry, texts);
    if (texts[0] != nullptr) texts[0]->SetText(valid ? first : "");
    if (texts[1] != nullptr) texts[1]->SetText(valid ? second : "");
    if (valid) {
        entry->Show();
        entry->Enable();
    } else {
        entry->Hide();
        entry->Disable();
    }
}

void FillLobbyEntry(ScriptObject* self, int32_t argc, const uint32_t* args, Result result) {
    UIWidgetBase* entry = ArgEntryWidget(argc, args, 1);
    if (self == nullptr || entry == nullptr) return;
    const int32_t index = ArgI(argc, args, 0);
    // The index counts from the start of the whole list, unlike the page-relative row of
    // FillLobbyPageEntry. An index past the end is normal when a screen has more entries than
    // lobbies: it empties the entry and answers false.
    const bool valid = index >= 0 && index < ui_networking::ListCount(*Self(self));
    // The temporary name lives until FillEntry returns, so passing its pointer is sound here.
    FillEntry(entry, valid, valid ? ui_networking::GetLobbyName(*Self(self), index).c_str() : "", "");
    ResultB(result, valid);
}
void FillEntryWithText(ScriptObject* self, int32_t argc, const uint32_t* args, Result result) {
    UIWidgetBase* entry = ArgEntryWidget(argc, args, 1);
    if (self == nullptr || entry == nullptr) return;
    const int32_t index = ArgI(argc, args, 0);
    const char* text = ArgStr(argc, args, 2);
    // The index decides just whether the entry shows; the words come from the third argument, and
    // a missing text becomes an empty one.
    const bool valid = index >= 0 && index < ui_networking::ListCount(*Self(self));
    FillEntry(entry, valid, text != nullptr ? text : "", "");
    ResultB(result, valid);
}
void FillLobbyPageEntry(ScriptObject* self, int32_t argc, const uint32_t* args, Result result) {
    UIWidgetBase* entry = ArgEntryWidget(argc, args, 1);
    if (self == nullptr || entry == nullptr) return;
    const NtUINetworking& value = *Self(self);
    const int64_t index = int64_t{ArgI(argc, args, 0)} + int64_t{value.page} * kLobbyListPageSize;
    // Both lists are checked, because the level texts are shared and may have been replaced by a
    // shorter list since this value was refreshed.
    const bool valid = index >= 0 && index < ui_networking::ListCount(value) &&
                       index < static_cast<int64_t>(s_levelTexts.size());
    if (!valid) {
        FillEntry(entry, false, "", "");
        ResultB(result, false);
        return;
    }
    const std::string& level = s_levelTexts[static_cast<size_t>(index)];
    FillEntry(entry, true, ui_networking::GetLobbyName(value, static_cast<int32_t>(index)).c_str(), level.c_str());
    UIDebugText* texts[2];
    // FillEntry keeps its texts to itself, so the level text is looked up again to be coloured.
    EntryTexts(entry, texts);
    if (texts[1] != nullptr) {
        // A finished level is shown in full white and any other in grey, with 0.36 on all three
        // colour channels. A level text without a number also comes out grey.
        const float shade = ui_networking::LevelNumberDone(ui_networking::LevelNumberOf(level)) ? 1.0f : 0.36f;
        texts[1]->SetColor(shade, shade, shade, 1.0f);
    }
    ResultB(result, true);
}

// ---- chat and texts ----
void SendLobbyChatMessage(ScriptObject*, int32_t argc, const uint32_t* args, Result) {
    // The send's answer is dropped, so a script cannot tell here whether the message was accepted.
    ui_networking::SendLobbyChatMessage(ArgStr(argc, args, 0));
}
void GetLobbyChatText(ScriptObject*, int32_t, const uint32_t*, Result result) {
    ResultStr(result, ui_networking::GetLobbyChatText().c_str());
}
void GetGameplayStartText(ScriptObject*, int32_t, const uint32_t*, Result result) {
    ResultStr(result, ui_networking::GetGameplayStartText().c_str());
}

// ---- pauses, screens and pop-ups ----
void RequestPartnerPause(ScriptObject*, int32_t, const uint32_t*, Result) {
    NetworkManagerPC* network = Network();
    // This pause needs an online session, while SendPause needs just a manager and also clears the
    // local waiting state.
    if (network == nullptr || !network->IsInOnlineSession()) return;
    network->BroadcastPacket(PauseScreenPacket(1, 0));
    FlushAndUpdate(network);
}
void SendPause(ScriptObject*, int32_t, const uint32_t*, Result) {
    NetworkManagerPC* network = Network();
    if (network == nullptr) return;
    network->BroadcastPacket(PauseScreenPacket(0, 1));
    FlushAndUpdate(network);
    NET_SetWaitingToUnpause(false, false);
}
void SetWaitingToUnpause(ScriptObject*, int32_t, const uint32_t*, Result result) {
    // The first argument picks a side: this call sets the false side and only reads and clears the
    // true one.
    NET_SetWaitingToUnpause(false, true);
    if (NetworkManagerPC* network = Network()) {
        network->BroadcastPacket(WaitingUnpausePacket());
        // The network step runs before the other side is read, so whatever it changes there counts
        // in this same call.
        FlushAndUpdate(network);
    }
    const bool both = NET_IsWaitingToUnpause(true);
    // Both sides are cleared together once both wait, so the next pause starts afresh. Until then
    // the answer is false, and the local side stays set for IsWaitingToUnpause.
    if (both) {
        NET_SetWaitingToUnpause(false, false);
        NET_SetWaitingToUnpause(true, false);
    }
    ResultB(result, both);
}
void IsWaitingToUnpause(ScriptObject*, int32_t, const uint32_t*, Result result) {
    ResultB(result, NET_IsWaitingToUnpause(false));
}
void ChangePartnerScreen(ScriptObject*, int32_t argc, const uint32_t* args, Result) {
    // The screen id is passed by reference, so a missing argument shows as null and nothing is
    // sent, instead of screen 0.
    const auto* id = ArgRef<const int32_t>(argc, args, 0);
    NetworkManagerPC* network = Network();
    if (id == nullptr || network == nullptr) return;
    network->BroadcastPacket(ChangeScreenPacket(*id, false));
    FlushAndUpdate(network);
}
// The packet type and its state are fixed at compile time, so each popup row is a one-line
// wrapper; the script's argument supplies the packet's second value as 1 or 0. The packet goes to
// the host rather than to everyone, so it needs an online session with a known host player.
template <class Kind, uint8_t State>
void SendPopupState(ScriptObject*, int32_t argc, const uint32_t* args, Result) {
    NetworkManagerPC* network = Network();
    if (network == nullptr || !network->IsInOnlineSession() || network->HostPlayer() == nullptr) return;
    network->SendToHost(Kind(State, ArgB(argc, args, 0) ? 1 : 0));
    FlushAndUpdate(network);
}
void SendObjectivePopupOpened(ScriptObject* s, int32_t c, const uint32_t* a, Result r) {
    SendPopupState<ObjectivePopupPacket, 1>(s, c, a, r);
}
void SendObjectivePopupClosed(ScriptObject* s, int32_t c, const uint32_t* a, Result r) {
    SendPopupState<ObjectivePopupPacket, 0>(s, c, a, r);
}
void SendTutorialPopupState1(ScriptObject* s, int32_t c, const uint32_t* a, Result r) {
    SendPopupState<TutorialPopupPacket, 1>(s, c, a, r);
}
void SendTutorialPopupState0(ScriptObject* s, int32_t c, const uint32_t* a, Result r) {
    SendPopupState<TutorialPopupPacket, 0>(s, c, a, r);
}
void SendTutorialPopupState2(ScriptObject* s, int32_t c, const uint32_t* a, Result r) {
    SendPopupState<TutorialPopupPacket, 2>(s, c, a, r);
}
void RestorePauseFlags(ScriptObject*, int32_t, const uint32_t*, Result) {
    // Raises the same flag as the menu manager's update does when nothing holds the pause any
    // more. Outside the paused menu mode it is left alone, so a late call cannot end normal play.
    if (gGT.gameMode == kGameModePausedMenu) gGT.stateFlags |= kResumeRequested;
}

// ---- overlays ----
void ShowPartnerProfile(ScriptObject*, int32_t, const uint32_t*, Result) {
    const NetworkManagerPC* network = Network();
    // The cast gives null for a missing partner and for a player of another class, so one test
    // below covers both.
    const auto* remote = network != nullptr ? dynamic_cast<const NetworkPlayerPC*>(network->GetRemotePlayer(0)) : nullptr;
    if (stm::ISteamFriends* friends = stm::SteamFriends(); friends != nullptr && remote != nullptr)
        friends->ActivateGameOverlayToUser("steamid", remote->SteamId());
}
void ShowInviteOverlay(ScriptObject*, int32_t, const uint32_t*, Result result) {
    // The overlay writes its own invitation text.
    if (NetworkManagerPC* network = Network()) network->ShowInviteOverlay();
    // Answers true even without a manager, so it does not tell whether the overlay opened.
    ResultB(result, true);
}

// ---- the host snapshot ----
void SnapshotHostState(ScriptObject*, int32_t, const uint32_t*, Result) {
    const NetworkManagerPC* network = Network();
    s_snapshotHostTime = network != nullptr ? network->GetHostTime() : 0;
    // Without a manager or a login the machine counts as host, since it then decides for itself.
    // The state is frozen here because the host role can no longer be asked for after the session
    // ends.
    s_snapshotHost = network == nullptr || !network->IsLoggedOn() || network->IsHost();
}
void WasHostOrOffline(ScriptObject*, int32_t, const uint32_t*, Result result) {
    // Reads the frozen role but the current session: a machine that was a client gets false while
    // the session lasts and true once it is gone.
    ResultB(result, s_snapshotHost || !InOnlineSession());
}

const NativeRowList& Rows() {
    // Built once, at the first call, and the same list is returned from then on.
    static const NativeRowList rows = [] {
        // The position in the table is the row number that scripts call, so names must not be
        // reordered and unused rows keep a filler. Dropping one name would still compile, yet it
        // would shift the later rows by one and leave the last empty.
        const ImmediateNative table[114] = {
            Nothing, Nothing, Nothing, Nothing,                                     // 0-3
            RaiseOnlineFlag, RaiseLobbyJoined, RaiseSessionLeft, RaiseLobbyMembersChanged,  // 4-7
            RaiseMemberLeft, RaiseWaitForPlayersRemoved, RaiseLobbyCreated, RaiseLobbyListReceived,  // 8-11
            RaiseJoinFailed, RaiseLobbyDataUpdated, RaisePartnerCharacterChanged, RaisePartnerLevelChanged,  // 12-15
            Nothing, Nothing, ReturnFalse, ReturnFalse, ReturnZero,                 // 16-20
            IsInOnlineSession, IsHost, IsOnlineGameActive, CreateGame,             // 21-24
            JoinListEntry, JoinRandomGame, LeaveGame, FindGames,                   // 25-28
            GetPlayerCount, GetPlayerName, RefreshLobbyList, HasNewLobbyList,      // 29-32
            GetLobbyListCount, GetSelectedIndex, GetSelection, SetSelection,       // 33-36
            SelectPrevious, SelectNext, GetPage, GetPageCount,                     // 37-40
            SetPage, PreviousPage, NextPage, ReturnEmptyText,                      // 41-44
            GetLobbyName, FillLobbyEntry, FillLobbyPageEntry, FillEntryWithText,   // 45-48
            ReturnMinusOne, ReturnMinusOne, GetLocalCharacterId, SetLocalCharacter,  // 49-52
            GetMaxPlayers, GetCharacterName, GetLocalControllerState, SetLocalControllerState,  // 53-56
            GetPartnerControllerState, PartnerControllerStateDiffers, RequestPartnerPause,  // 57-59
            ChangePartnerScreen, SetLocalReady, AreBothPlayersReady, ResetPlayerSlotStates,  // 60-63
            ClearLevelSelection, ShowPartnerProfile, GetLevelSelection, SetLevelSelection,  // 64-67
            SetLobbyPublic, IsLobbyPublic, GetLobbyTypeText, SetRanked,            // 68-71
            IsRanked, GetGameTypeText, ShowInviteOverlay, ReturnFalse,             // 72-75
            ReturnFalse, Nothing, RestorePauseFlags, SetWaitingToUnpause,          // 76-79
            IsWaitingToUnpause, SendObjectivePopupOpened, SendObjectivePopupClosed,  // 80-82
            SendTutorialPopupState1, SendTutorialPopupState0, SendTutorialPopupState2,  // 83-85
            GetLocalCostumeIndex, SetLocalCostumeIndex, GetPartnerCostumeIndex, SendSettings,  // 86-89
            LeaveGameAlt1, LeaveGameAlt2, LeaveGameBase, SetLevelSelectionFlag,    // 90-93
            GetLevelSelectionFlag, SetLevelSelectionValue, GetLevelSelectionValue,  // 94-96
            ReturnFalse, ReturnFalse, ReturnZero, ReturnFalse,                     // 97-100
            SnapshotHostState, WasHostOrOffline, SendLobbyChatMessage, GetLobbyChatText,  // 101-104
            IsInSession, DidCreateGameFail, IsWaitingForPlayers, GetGameplayStartText,  // 105-108
            SendPause, SetPushToTalk, SortLobbyListByLevel, SortLobbyListByName,   // 109-112
            IsPartnerPaused,                                                       // 113
        };
        return UiRowsOf(table);
    }();
    return rows;
}

// Replaces the word-value operations because this value owns a list: copying its words alone would
// give two values one list, which would then be freed twice. Null addresses are ignored, and the
// real work is in ui_networking's Construct, Destruct and Copy.
class NtUINetworkingScriptType final : public UiWordValueScriptType {
public:
    using UiWordValueScriptType::UiWordValueScriptType;
    void ConstructValue(void* address, const void*) override {
        if (address != nullptr) ui_networking::Construct(*static_cast<NtUINetworking*>(address));
    }
    void DestructValue(void* address) override {
        if (address != nullptr) ui_networking::Destruct(*static_cast<NtUINetworking*>(address));
    }
    void CopyValue(void* destination, const void* source) override {
        if (destination == nullptr) return;
        auto& to = *static_cast<NtUINetworking*>(destination);
        if (source == nullptr) {
            // A null source means a fresh value. The old list is freed first, since Construct
            // overwrites the pointer to it.
            ui_networking::Destruct(to);
            ui_networking::Construct(to);
            return;
        }
        ui_networking::Copy(to, *static_cast<const NtUINetworking*>(source));
    }
};

NativeScriptType* MakeType(const NativeTypeRow& row) { return new NtUINetworkingScriptType(row); }

}  // namespace ui_networking_natives

void UI_RegisterNetworkingClass() {
    // The factory gives the class its own type object in place of the plain word-valued one. The
    // rows are passed as a function, so the table need not exist until they are asked for.
    qel::RegisterNativeClassFactory("NtUINetworking", &ui_networking_natives::MakeType);
    qel::AddNativeRows("NtUINetworking", &ui_networking_natives::Rows);
}
