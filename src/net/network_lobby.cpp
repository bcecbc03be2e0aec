// The session's lobbies: creating one and publishing its data keys, finding
// lobbies through a filtered list, joining a found one, an invitation or the
// start-up's lobby through the checked join, and the lobby chat. What the
// online service answers arrives in the frame step's callbacks.
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/debug/debug_channels.h"
#include "core/tracker/game_flow_state.h"
#include "data/stream/intro_deps_manager.h"
#include "net/content_packs.h"
#include "net/network_manager.h"
#include "net/voice_chat.h"
#include "platform/online/online_hub.h"
#include "platform/os/clock.h"

namespace {

// The pointers may be null, and each use has its own fallback: -1 for the highest level and an
// empty text for names.
SessionDataHooks g_dataHooks;

// A wait for lobby data reads up to 50 times with 49 sleeps of 5 ms between, so it can hold the
// calling thread for about 245 ms.
constexpr int32_t kDataAttempts = 50;
constexpr uint32_t kDataRetryMs = 5;
constexpr int32_t kMenuJoin = 5;
constexpr int32_t kMenuMultiplayer = 19;
constexpr int32_t kMenuOnlineLobby = 22;

const char* NoticeName(OnlineNotice notice) {
    switch (notice) {
        case OnlineNotice::kContentPackMissing: return "content pack missing";
        case OnlineNotice::kInviteQuestion: return "invite question";
        case OnlineNotice::kDisconnected: return "disconnected";
        default: break;
    }
    return "notice";
}

void CancelNotice(OnlineNotice notice) {
    if (NET_SessionMenuHooks().cancelNotice != nullptr) NET_SessionMenuHooks().cancelNotice(notice);
}

// Cancelled first, so a notice already queued is not shown twice.
void ShowNotice(OnlineNotice notice, void (*closed)()) {
    CancelNotice(notice);
    if (NET_SessionMenuHooks().showNotice != nullptr)
        NET_SessionMenuHooks().showNotice(notice, closed);
    else
        QEL_DPRINTF(g_dcOnlineMP, "notice: %s\n", NoticeName(notice));
}

// Without a question hook the answer never comes, so callers must not count on it.
void AskQuestion(OnlineNotice notice, void (*answer)(bool)) {
    CancelNotice(notice);
    if (NET_SessionMenuHooks().showQuestion != nullptr)
        NET_SessionMenuHooks().showQuestion(notice, answer);
    else
        QEL_DPRINTF(g_dcOnlineMP, "question: %s\n", NoticeName(notice));
}

void RequestMenu(int32_t id) {
    if (NET_SessionMenuHooks().requestMenuState != nullptr) NET_SessionMenuHooks().requestMenuState(id);
}

// Lobby data are the other machine's text: an integer is a whole optional
// sign and decimal digits within 32 bits; anything else counts as no value.
bool ParseInteger(const std::string& text, int32_t* out) {
    // Eleven characters fit the longest valid value, -2147483648. The caller's value is left alone
    // whenever this returns false.
    if (text.empty() || text.size() > 11) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    // A lone minus sign is no number.
    if (i == text.size()) return false;
    // Checked before the conversion because strtoll would also take leading spaces, a plus sign,
    // or the 12 of "12abc".
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    // strtoll sets errno on overflow but never clears it, so an old error would otherwise make a
    // good number fail.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    // Eleven digits such as 99999999999 pass the length test and are caught here.
    if (errno != 0 || value < INT32_MIN || value > INT32_MAX) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

// A missing matchmaking interface looks the same as a key without a value: both give an empty
// text.
std::string Data(uint64_t lobby, const char* key) {
    const stm::ISteamMatchmaking* lobbies = stm::SteamMatchmaking();
    return lobbies != nullptr ? lobbies->GetLobbyData(lobby, key) : std::string();
}

}  // namespace

void NET_SetSessionDataHooks(const SessionDataHooks& hooks) { g_dataHooks = hooks; }

// GetGameInfo waits until each key it reads has a value, so these keys must stay non-empty or the
// other machine lists the game as Unknown. An empty host name also makes OnFoundLobbyData drop the
// lobby.
void NetworkManagerPC::WriteLobbyData(uint64_t lobby) {
    stm::ISteamMatchmaking* lobbies = stm::SteamMatchmaking();
    const stm::ISteamFriends* friends = stm::SteamFriends();
    if (lobbies == nullptr || lobby == 0) return;
    const std::string persona = friends != nullptr ? friends->GetPersonaName() : std::string();
    char text[300];
    lobbies->SetLobbyData(lobby, "hostname", persona.c_str());
    std::snprintf(text, sizeof text, "%s's lobby", persona.c_str());
    lobbies->SetLobbyData(lobby, "lobbyname", text);
    lobbies->SetLobbyData(lobby, "levelid", "-1");
    lobbies->SetLobbyData(lobby, "levelname", "Lobby");
    // The -1 used without a hook is a readable number, which GetGameInfo raises to level 0.
    const int32_t highest = g_dataHooks.highestLevelId != nullptr ? g_dataHooks.highestLevelId() : -1;
    std::snprintf(text, sizeof text, "%d", highest);
    lobbies->SetLobbyData(lobby, "highestlevelid", text);
    // A searching machine keeps this lobby only if the same pack is selected there.
    std::snprintf(text, sizeof text, "%d", NET_SelectedContentPack());
    lobbies->SetLobbyData(lobby, "contentpackID", text);
}

// Only starts the request. The result is 0 even without a matchmaking interface; success or
// failure shows later in OnLobbyCreated.
int32_t NetworkManagerPC::CreateGame() {
    if (stm::ISteamMatchmaking* lobbies = stm::SteamMatchmaking()) {
        const stm::CallHandle handle =
            lobbies->CreateLobby(PublicLobby() ? stm::LobbyType::kPublic : stm::LobbyType::kFriendsOnly, 2);
        m_lobbyCreated.Set(handle, this, &NetworkManagerPC::OnLobbyCreated);
    }
    m_createFailed = 0;
    Init();
    NetworkManager::CreateGame();
    return 0;
}

void NetworkManagerPC::OnLobbyCreated(stm::LobbyCreated_t* record, bool /*ioFailure*/) {
    if (record->result == stm::Result::kOK) {
        VoiceChat::StartPlayback();
        m_createFailed = 0;
        ErrorManager().StopOperationTimer();
        WriteLobbyData(record->lobbyId);
        // FindGames filters on this key by exact match, so both places must use the same two
        // words.
        if (stm::ISteamMatchmaking* lobbies = stm::SteamMatchmaking())
            lobbies->SetLobbyData(record->lobbyId, "gametype", Ranked() ? "ranked" : "standard");
        QEL_DPRINTF(g_dcOnlineMP, "lobby %016" PRIx64 " created\n", record->lobbyId);
        return;
    }
    VoiceChat::StopPlayback();
    m_createFailed = 1;
    RaiseSessionEvent(OnlineMenuNotice::kLobbyCreated, 0);
    // A failed creation ends the operation. If the timer kept running, the error watch would later
    // report a wait that is already over.
    SetSessionOperation(kOperationNone);
    ErrorManager().StopOperationTimer();
}

int32_t NetworkManagerPC::FindGames() {
    if (stm::ISteamMatchmaking* lobbies = stm::SteamMatchmaking()) {
        // The filter applies to the next list request, so it has to be added before
        // RequestLobbyList.
        lobbies->AddRequestLobbyListStringFilter("gametype", Ranked() ? "ranked" : "standard",
                                                 stm::LobbyComparison::kEqual);
        m_lobbyMatchList.Set(lobbies->RequestLobbyList(), this, &NetworkManagerPC::OnLobbyMatchListCallback);
    }
    NetworkManager::FindGames();
    return 0;
}

void NetworkManagerPC::OnLobbyMatchListCallback(stm::LobbyMatchList_t* record, bool ioFailure) {
    // Cleared before the outcome is looked at, so a failed search leaves no lobbies of the last
    // one behind.
    m_foundLobbies.clear();
    if (ioFailure) {
        SetSessionOperation(kOperationNone);
        ErrorManager().StopOperationTimer();
        RaiseSessionEvent(OnlineMenuNotice::kLobbyListReceived, 0);
        return;
    }
    if (record->lobbiesMatching == 0) {
        // An empty list is a valid answer and counts as a new generation, while a failed request
        // above leaves the generation as it was.
        ++m_listGeneration;
        SetSessionOperation(kOperationNone);
        RaiseSessionEvent(OnlineMenuNotice::kLobbyDataUpdated);
        return;
    }
    // Registered before data is requested, so the answers find their receiver. The search stays
    // open until OnFoundLobbyData has heard about the listed lobbies.
    m_lobbyDataUpdate.Register(this, &NetworkManagerPC::OnFoundLobbyData);
    stm::ISteamMatchmaking* lobbies = stm::SteamMatchmaking();
    if (lobbies == nullptr) return;
    for (uint32_t i = 0; i < record->lobbiesMatching; ++i) {
        FoundLobby found;
        found.lobby = lobbies->GetLobbyByIndex(static_cast<int32_t>(i));
        // Listed before its data is requested, because OnFoundLobbyData ignores a lobby it cannot
        // find in the list.
        m_foundLobbies.push_back(found);
        lobbies->RequestLobbyData(found.lobby);
    }
}

void NetworkManagerPC::OnFoundLobbyData(stm::LobbyDataUpdate_t* record) {
    size_t index = 0;
    while (index < m_foundLobbies.size() && m_foundLobbies[index].lobby != record->lobbyId) ++index;
    // A lobby not in the list changes nothing.
    if (index == m_foundLobbies.size()) return;
    FoundLobby& found = m_foundLobbies[index];
    found.dataReceived = 1;
    const std::string pack = Data(found.lobby, "contentpackID");
    const std::string host = Data(found.lobby, "hostname");
    std::snprintf(found.hostName, sizeof found.hostName, "%s", host.c_str());
    int32_t packId = 0;
    const bool packGiven = ParseInteger(pack, &packId);
    found.contentPack = packId;
    // A lobby stays only with a readable pack number, a host name, and a pack that is both
    // available here and the one selected. The erase ends the life of the reference found, which
    // must not be used after it.
    if (!packGiven || host.empty() || NET_ContentPackState(packId) != kContentPackAvailable ||
        packId != NET_SelectedContentPack())
        m_foundLobbies.erase(m_foundLobbies.begin() + static_cast<std::ptrdiff_t>(index));
    // The list is announced only when no lobby in it still waits. With three lobbies and the
    // second dropped, the answer for the last of the other two completes it; if all are dropped,
    // the empty list is announced too.
    for (const FoundLobby& f : m_foundLobbies)
        if (f.dataReceived == 0) return;
    ++m_listGeneration;
    SetSessionOperation(kOperationNone);
    RaiseSessionEvent(OnlineMenuNotice::kLobbyDataUpdated);
}

// Needs a list that OnLobbyMatchListCallback has filled. A null target or an index outside the
// list returns false with nothing written.
bool NetworkManagerPC::GetGameInfo(NetworkGameInfo* out, int32_t index) {
    if (out == nullptr || index < 0 || index >= GetLobbyCount()) return false;
    const uint64_t lobby = m_foundLobbies[static_cast<size_t>(index)].lobby;
    std::string host, level, levelId, highest, pack;
    for (int32_t attempt = 0;; ++attempt) {
        host = Data(lobby, "hostname");
        level = Data(lobby, "levelname");
        levelId = Data(lobby, "levelid");
        highest = Data(lobby, "highestlevelid");
        pack = Data(lobby, "contentpackID");
        int32_t value = 0;
        // The pack must be a number, but the highest level need only be present here; its format
        // is looked at after the loop.
        if (!host.empty() && !level.empty() && !levelId.empty() && !highest.empty() && ParseInteger(pack, &value))
            break;
        if (attempt + 1 >= kDataAttempts) {
            // Giving up writes just the name and the level text; the member counts keep what the
            // caller had in them.
            std::snprintf(out->name, sizeof out->name, "%s", "Unknown");
            out->levelText[0] = '\0';
            return false;
        }
        qel::SleepMilliseconds(kDataRetryMs);
    }
    const stm::ISteamMatchmaking* lobbies = stm::SteamMatchmaking();
    std::snprintf(out->name, sizeof out->name, "%s", host.c_str());
    out->memberLimit = lobbies != nullptr ? lobbies->GetLobbyMemberLimit(lobby) : 0;
    out->memberCount = lobbies != nullptr ? lobbies->GetNumLobbyMembers(lobby) : 0;
    int32_t id = 0;
    if (!ParseInteger(highest, &id)) {
        // Not a level index: no level to name.
        std::snprintf(out->levelText, sizeof out->levelText, "(0) ");
        return true;
    }
    // Level ids start at 0 and the text counts from 1: "4" gives "(5)" and the level's name, and
    // the host's -1 becomes 0 and gives "(1)".
    if (id < 0) id = 0;
    const char* name = g_dataHooks.levelName != nullptr ? g_dataHooks.levelName(id) : nullptr;
    std::snprintf(out->levelText, sizeof out->levelText, "(%d) %s", id + 1, name != nullptr ? name : "");
    return true;
}

int32_t NetworkManagerPC::JoinGameByIndex(int32_t index) {
    m_joinIndex = index;
    return JoinGame();
}

int32_t NetworkManagerPC::JoinGame() {
    // The index may come from an older list, so it is tested against the present one. The function
    // returns 0 whether or not a join was sent.
    if (m_joinIndex < 0 || m_joinIndex >= GetLobbyCount()) {
        QEL_DPRINTF(g_dcOnlineMP, "JoinGame: no found lobby %d of %d\n", m_joinIndex, GetLobbyCount());
        return 0;
    }
    // This refers into m_foundLobbies and is read again for JoinLobby, so nothing in between may
    // change that list.
    const FoundLobby& found = m_foundLobbies[static_cast<size_t>(m_joinIndex)];
    if (!IsValidSteamId(found.lobby) || NET_ContentPackState(found.contentPack) != kContentPackAvailable) return 0;
    NET_SelectContentPack(found.contentPack);
    Init();
    NetworkManager::JoinGame();
    if (stm::ISteamMatchmaking* lobbies = stm::SteamMatchmaking()) lobbies->JoinLobby(found.lobby);
    return 0;
}

void NetworkManagerPC::AcceptInvite(uint64_t lobby, const void*) {
    SetJoinRequestedLobby(lobby);
    // JoinLobbyChecked does not ask twice about the pending lobby. Clearing it here lets a renewed
    // invitation to the same lobby bring up the question again.
    if (lobby == PendingInviteLobby()) SetPendingInviteLobby(0);
    // The join itself waits for the lobby's data, because the content pack has to be known first.
    m_lobbyDataUpdate.Register(this, &NetworkManagerPC::OnInviteLobbyData);
    if (stm::ISteamMatchmaking* lobbies = stm::SteamMatchmaking()) lobbies->RequestLobbyData(lobby);
}

// Only the answer about the lobby asked for joins (not a data change of the
// lobby this machine is in, say).
void NetworkManagerPC::OnInviteLobbyData(stm::LobbyDataUpdate_t* record) {
    if (record->lobbyId == JoinRequestedLobby()) JoinLobbyChecked(record->lobbyId);
}

namespace {

void AnswerInvite(bool yes) {
    if (NetworkManagerPC* network = GetNetworkManager()) network->OnInviteConfirmed(yes);
}

}  // namespace

// Sends the join at once outside play and asks the player first during play. The result is false
// on every path, even after JoinLobby was called, so it says nothing about the outcome.
bool NetworkManagerPC::JoinLobbyChecked(uint64_t lobby) {
    std::string pack;
    int32_t packId = 0;
    for (int32_t attempt = 0;; ++attempt) {
        pack = Data(lobby, "contentpackID");
        if (ParseInteger(pack, &packId)) break;
        if (attempt + 1 >= kDataAttempts) return false;
        qel::SleepMilliseconds(kDataRetryMs);
    }
    if (NET_ContentPackState(packId) != kContentPackAvailable) {
        ShowNotice(OnlineNotice::kContentPackMissing, nullptr);
        return false;
    }
    // While a level loads the request goes no further, and neither the pending lobby nor the
    // current one changes.
    if (STREAM_IsLevelLoading()) return false;
    const int32_t flow = GameFlow::GetCurrentStateId();
    const int32_t menu = NET_CurrentMenuState();
    // Reached outside play, or in play with the main menu open.
    if (flow != GameFlow::kStatePlayGame || menu == GameFlow::kMenuMain || flow == GameFlow::kStateMainMenu ||
        flow == GameFlow::kStateFrontEndUIFlow) {
        if (NET_SessionMenuHooks().dismissNotices != nullptr) NET_SessionMenuHooks().dismissNotices();
        SetPendingInviteLobby(0);
        // Already in this lobby or joining it: leaving and joining again would only break the
        // session.
        if (lobby == m_currentLobby) return false;
        LeaveGame();
        if (!IsValidSteamId(lobby)) return false;
        // Set before the service answers, so a second data update for the same lobby stops at the
        // test above.
        m_currentLobby = lobby;
        Init();
        if (stm::ISteamMatchmaking* lobbies = stm::SteamMatchmaking()) lobbies->JoinLobby(lobby);
        NET_SelectContentPack(packId);
        // With the join screen already open the menus stay as they are.
        if (menu != kMenuJoin) {
            const SessionMenuHooks& hooks = NET_SessionMenuHooks();
            if (hooks.closeDialogScreens != nullptr) hooks.closeDialogScreens();
            if (hooks.clearMenuHistory != nullptr) hooks.clearMenuHistory();
            NET_CloseMenus();
            if (hooks.updateMenus != nullptr) hooks.updateMenus();
            // The back history then leads from the join screen to the main menu.
            for (const int32_t id : {GameFlow::kMenuMain, kMenuMultiplayer, kMenuOnlineLobby, kMenuJoin}) RequestMenu(id);
        }
        return false;
    }
    // During play the player is asked, once per lobby.
    if (lobby == PendingInviteLobby()) return false;
    if (NET_FrameHooks().stopMovie != nullptr) NET_FrameHooks().stopMovie();
    // OnInviteLobbyData can run again for each data change of the lobby; noting the lobby before
    // asking keeps those calls from repeating the question.
    SetPendingInviteLobby(lobby);
    AskQuestion(OnlineNotice::kInviteQuestion, &AnswerInvite);
    return false;
}

void NetworkManagerPC::OnInviteConfirmed(bool yes) {
    if (!yes) {
        // Forgetting the lobby lets a later invitation to it be asked about again.
        SetPendingInviteLobby(0);
        return;
    }
    if (NET_IsOnlineMenuState(NET_CurrentMenuState())) {
        LeaveGame();
        if (NET_SessionMenuHooks().resetSlotStates != nullptr) NET_SessionMenuHooks().resetSlotStates();
    }
    // On a yes the pending lobby stays noted, since nothing here joins it and the main menu still
    // needs to know which one was accepted.
    SetOnlineStatusCode(0);
    // Play is left for the front end, whose main menu takes the invitation.
    GameFlow::SetLeavePlayCode(GameFlow::kLeaveToFrontEnd);
    RequestMenu(GameFlow::kMenuMain);
    LeaveGame();
}

bool NetworkManagerPC::SendLobbyChatMessage(const char* text) {
    stm::ISteamMatchmaking* lobbies = stm::SteamMatchmaking();
    if (lobbies == nullptr || text == nullptr || m_currentLobby == 0) return false;
    // The length includes the closing zero, so "hi" goes out as 3 bytes.
    return lobbies->SendLobbyChatMsg(m_currentLobby, text, static_cast<int32_t>(std::strlen(text) + 1));
}

void NetworkManagerPC::OnLobbyChatMsg(stm::LobbyChatMsg_t* record) {
    // Messages from another lobby and entries that are not chat text are ignored, as is everything
    // while this machine is in no lobby.
    if (record->lobbyId != m_currentLobby || m_currentLobby == 0 || record->entryType != stm::ChatEntryType::kChatMessage)
        return;
    const stm::ISteamMatchmaking* lobbies = stm::SteamMatchmaking();
    if (lobbies == nullptr) return;
    char message[64] = {};
    uint64_t sender = 0;
    stm::ChatEntryType type = stm::ChatEntryType::kInvalid;
    // One byte less than the buffer is offered, which leaves room for the zero set below; longer
    // messages are cut.
    const int32_t length = lobbies->GetLobbyChatEntry(m_currentLobby, static_cast<int32_t>(record->chatId), &sender,
                                                      message, 63, &type);
    // A length of 63 puts the zero in the last byte. A length of 0 or less, or one beyond the
    // buffer, puts it at the start and makes the message empty.
    message[length > 0 && length < 64 ? length : 0] = '\0';
    const stm::ISteamFriends* friends = stm::SteamFriends();
    const std::string persona = friends != nullptr ? friends->GetFriendPersonaName(sender) : std::string();
    const char* says = g_dataHooks.localText != nullptr ? g_dataHooks.localText(kTextChatSays) : nullptr;
    char text[128];
    // snprintf cuts the line to 127 characters, so a long name costs the end of the message and
    // not memory past the buffer.
    std::snprintf(text, sizeof text, "%s %s: %s", persona.c_str(), says != nullptr ? says : "", message);
    AddChatEntry(sender, text);
}
