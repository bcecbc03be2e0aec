/*
 * Runs a two-member online session for one machine: it keeps a local and a remote player in step
 * with a Steam lobby, watches the link to the partner, and tells the online menu what changed. A
 * session is either a real lobby, when m_currentLobby is nonzero, or one set by hand through
 * SetSession, and the host, owner and member queries branch on that. The constructor registers
 * callbacks, and Update gives them their chance to run at its start and again at its end. Joins go
 * through AddPlayer, while departures and timeouts go through OnMemberLeft to RemovePlayer.
 * LeaveGame takes down either kind of session and returns the state to idle.
 */
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/debug/debug_channels.h"
#include "core/tracker/game_flow_state.h"
#include "net/network_manager.h"
#include "net/network_player.h"
#include "input/input_devices.h"
#include "input/input_mode.h"
#include "input/mouse_state.h"
#include "net/session_clock_packets.h"
#include "net/session_packets.h"
#include "net/voice_chat.h"
#include "platform/online/online_hub.h"
#include "platform/os/settings_store.h"

namespace {

// Borrowed, not owned. While it is null, Init keeps the default intervals and writes nothing.
qel::SettingsStore* g_settingsStore = nullptr;
// Each hook may be null, so callers here test it before the call.
NetworkFrameHooks g_frameHooks;

constexpr uint32_t kChatLifetimeMs = 10000;
// The user a session set by hand stands in for while nobody is signed in,
// and the partner it makes.
constexpr uint64_t kStandInUserId = 0x0110000100000001ull;
constexpr uint64_t kStandInPartnerId = 0x01100001fffffffeull;

// Wrapping 32-bit ticks: `tick` has been reached.
bool Reached(uint32_t now, uint32_t tick) { return static_cast<int32_t>(now - tick) >= 0; }

// The line is passed as an argument and not as the format, so a percent sign in it prints as it
// stands.
void LogToSessionChannel(const char* line) { QEL_DPRINTF(g_dcOnlineMP, "%s\n", line); }

}  // namespace

void NET_SetSettingsStore(qel::SettingsStore* store) { g_settingsStore = store; }
void NET_SetFrameHooks(const NetworkFrameHooks& hooks) { g_frameHooks = hooks; }
const NetworkFrameHooks& NET_FrameHooks() { return g_frameHooks; }

NetworkManagerPC::NetworkManagerPC() {
    // The binders go to the client current now, in this order; the data
    // binder waits unregistered until a search or an invitation needs it.
    m_lobbyEnter.Register(this, &NetworkManagerPC::OnLobbyEntered);
    m_lobbyChatUpdate.Register(this, &NetworkManagerPC::OnLobbyChatUpdate);
    m_serversDisconnected.Register(this, &NetworkManagerPC::OnSteamServersDisconnected);
    m_sessionConnectFail.Register(this, &NetworkManagerPC::OnP2PSessionConnectFail);
    m_sessionRequest.Register(this, &NetworkManagerPC::OnP2PSessionRequest);
    m_lobbyJoinRequested.Register(this, &NetworkManagerPC::OnGameLobbyJoinRequested);
    m_lobbyInvite.Register(this, &NetworkManagerPC::OnLobbyInvite);
    m_overlayActivated.Register(this, &NetworkManagerPC::OnGameOverlayActivated);
    m_dlcInstalled.Register(this, &NetworkManagerPC::OnDlcInstalled);
    m_lobbyChatMsg.Register(this, &NetworkManagerPC::OnLobbyChatMsg);
    stm::OnlineClient::SetLogSink(&LogToSessionChannel);
}

NetworkManagerPC::~NetworkManagerPC() {
    // The binders unregister themselves; the players go before the base.
    ReleaseVoiceSound();
    ClearPlayers();
}

uint64_t NetworkManagerPC::UserId() const {
    const stm::ISteamUser* user = stm::SteamUser();
    return user != nullptr ? user->GetSteamID() : kStandInUserId;
}

// Takes the timeout and the ping interval as a pair, in milliseconds. If one is stored and the
// other is not, the stored one is overwritten too. A stored 0 for either is accepted, and it turns
// off both Ping and TimeoutWatch.
int32_t NetworkManagerPC::Init() {
    m_networkTimeoutMs = kDefaultNetworkTimeoutMs;
    m_pingIntervalMs = kDefaultPingIntervalMs;
    if (g_settingsStore != nullptr) {
        uint32_t timeout = 0, interval = 0;
        if (g_settingsStore->ReadDword(qel::kGameSettingsKey, "NetworkTimeout", timeout) &&
            g_settingsStore->ReadDword(qel::kGameSettingsKey, "PingInterval", interval)) {
            m_networkTimeoutMs = timeout;
            m_pingIntervalMs = interval;
        } else {
            // Either value missing: both defaults are written back.
            g_settingsStore->WriteDword(qel::kGameSettingsKey, "NetworkTimeout", kDefaultNetworkTimeoutMs);
            g_settingsStore->WriteDword(qel::kGameSettingsKey, "PingInterval", kDefaultPingIntervalMs);
            // A store with an empty path keeps the defaults in memory and is not saved. A failed
            // save is only logged, since the members already hold usable values.
            if (!g_settingsStore->Path().empty() && !g_settingsStore->Save())
                QEL_DPRINTF(g_dcOnlineMP, "could not write the network settings to %s\n",
                            g_settingsStore->Path().c_str());
        }
    }
    // Counting from now makes the first ping wait a full interval.
    m_lastPingTick = NET_Tick();
    return 0;
}

bool NetworkManagerPC::IsLoggedOn() const {
    const stm::ISteamUser* user = stm::SteamUser();
    // A session set by hand stands for a signed-in user unless the client
    // current says it signed off.
    if (m_handSession) return user == nullptr || user->BLoggedOn();
    return user != nullptr && user->BLoggedOn();
}

// In a lobby the answer is asked of Steam on each call and not cached, so it follows a change of
// owner. The flags set by hand count only while no lobby is current.
bool NetworkManagerPC::IsHost() const {
    if (m_currentLobby == 0) return m_handSession && m_handHost;
    const stm::ISteamMatchmaking* lobbies = stm::SteamMatchmaking();
    return lobbies != nullptr && lobbies->GetLobbyOwner(m_currentLobby) == UserId();
}

// Returns 0 when there is no session or no matchmaking interface. AddPlayer compares a new player
// with this id to choose the host player.
uint64_t NetworkManagerPC::LobbyOwner() const {
    if (m_currentLobby == 0) {
        if (!m_handSession) return 0;
        return m_handHost ? UserId() : kStandInPartnerId;
    }
    const stm::ISteamMatchmaking* lobbies = stm::SteamMatchmaking();
    return lobbies != nullptr ? lobbies->GetLobbyOwner(m_currentLobby) : 0;
}

// In a session set by hand only the remote partner counts as a member; the local user's own id
// gives false. In a lobby both ids are found.
bool NetworkManagerPC::IsLobbyMember(uint64_t user) const {
    if (m_currentLobby == 0) return m_handSession && FindRemotePlayer(user) != nullptr;
    const stm::ISteamMatchmaking* lobbies = stm::SteamMatchmaking();
    if (lobbies == nullptr) return false;
    for (int32_t i = 0; i < lobbies->GetNumLobbyMembers(m_currentLobby); ++i)
        if (lobbies->GetLobbyMemberByIndex(m_currentLobby, i) == user) return true;
    return false;
}

// The downcast relies on the player lists holding nothing but NetworkPlayerPC, the type that
// SetSession and AddPlayer create. A new kind of player would break it here and in the other
// casts.
NetworkPlayerPC* NetworkManagerPC::FindRemotePlayer(uint64_t steamId) const {
    for (int32_t i = 0; i < RemotePlayerCount(); ++i) {
        auto* player = static_cast<NetworkPlayerPC*>(GetRemotePlayer(i));
        if (player != nullptr && player->SteamId() == steamId) return player;
    }
    return nullptr;
}

NetworkPlayerPC* NetworkManagerPC::FindLocalPlayer(uint64_t steamId) const {
    for (int32_t i = 0; i < LocalPlayerCount(); ++i) {
        auto* player = static_cast<NetworkPlayerPC*>(GetLocalPlayer(i));
        if (player != nullptr && player->SteamId() == steamId) return player;
    }
    return nullptr;
}

// Builds a session without a lobby. Any positive remotePlayers makes one partner, so 1 and 3 both
// give one partner and kStateConnected, while 0 gives kStateInLobby. With online false it just
// clears down to idle, and host is ignored.
void NetworkManagerPC::SetSession(bool online, bool host, int32_t remotePlayers) {
    ClearPlayers();
    // A session set by hand is a test's: what goes out is kept for it to read.
    KeepSentLog(online);
    m_currentLobby = 0;
    m_handSession = online;
    m_handHost = online && host;
    m_sessionState = kStateIdle;
    if (online) {
        SetLocalPlayer(std::make_unique<NetworkPlayerPC>(UserId(), true));
        if (remotePlayers > 0) SetRemotePlayer(std::make_unique<NetworkPlayerPC>(kStandInPartnerId, false));
        m_sessionState = remotePlayers > 0 ? kStateConnected : kStateInLobby;
        SetHostPlayer(host ? GetLocalPlayer(0) : GetRemotePlayer(0));
    }
    // The countdown's first step is measured from here, not from the clock's start.
    m_lastUpdateTime = SessionClock();
}

// Fills the free slot on the side the id belongs to and returns the new player, or null when that
// slot is taken. Callers use the null to skip NotifyPlayerJoined, so a member reported twice is
// announced once. m_currentLobby must be set beforehand, because IsHost and LobbyOwner read it.
NetworkPlayer* NetworkManagerPC::AddPlayer(uint64_t steamId) {
    const bool local = steamId == UserId();
    if ((local && LocalPlayerCount() > 0) || (!local && RemotePlayerCount() > 0)) {
        // A lobby holds two members: a third would take a slot already held.
        QEL_DPRINTF(g_dcOnlineMP, "AddPlayer %016" PRIx64 " refused: the %s player slot is taken\n", steamId,
                    local ? "local" : "remote");
        return nullptr;
    }
    auto made = std::make_unique<NetworkPlayerPC>(steamId, local);
    // Taken before the move below: ownership passes to the player list, but the object stays where
    // it is, so this pointer remains usable.
    NetworkPlayer* player = made.get();
    if (!local) {
        char name[64];
        player->GetName(name, sizeof name);
        QEL_DPRINTF(g_dcOnlineMP, "player %s joined\n", name);
    }
    if (local) {
        SetLocalPlayer(std::move(made));
        RaiseSessionEvent(OnlineMenuNotice::kLobbyJoined);
        if (IsHost()) SettingsPacket::Send();
    } else {
        AddRemotePlayer(std::move(made));
    }
    // Either side may arrive first, so the test is made after each addition and the second one
    // connects the session.
    if (LocalPlayerCount() > 0 && RemotePlayerCount() > 0) m_sessionState = kStateConnected;
    if (steamId == LobbyOwner()) SetHostPlayer(player);
    UpdateControllerStatePacket::Resend(*this);
    // The host restarts the running section so that both players start it together.
    if (!local && IsHost() && GameFlow::GetCurrentStateId() == GameFlow::kStatePlayGame) m_forcedDeathReset = true;
    return player;
}

// Removes whichever player has this id; index 0 suffices because AddPlayer allows one player per
// side. The state becomes kStateInLobby even when the id matches nobody, so a caller that wants
// another state must set it afterwards.
void NetworkManagerPC::RemovePlayer(uint64_t steamId) {
    if (NetworkPlayerPC* partner = FindRemotePlayer(steamId)) {
        char name[64];
        partner->GetName(name, sizeof name);
        QEL_DPRINTF(g_dcOnlineMP, "player %s left\n", name);
        // Closing the peer session comes before the player is dropped, and so does reading the
        // name, as the player object is needed for it.
        if (stm::ISteamNetworking* peers = stm::SteamNetworking()) peers->CloseP2PSessionWithUser(steamId);
        RemoveRemotePlayer(0);
    } else if (FindLocalPlayer(steamId) != nullptr) {
        RemoveLocalPlayer(0);
    }
    m_sessionState = kStateInLobby;
}

// Returns 0 and changes nothing when no lobby is current, otherwise 1. Players are removed while
// m_currentLobby still names the lobby, because its member list supplies their ids; the lobby is
// left after that.
int32_t NetworkManagerPC::LeaveGame() {
    if (!LobbyIsCurrent()) return 0;
    NetworkManager::LeaveGame();
    NET_SetWaitingForPlayers(false);
    if (g_frameHooks.clearSlotUsers != nullptr) g_frameHooks.clearSlotUsers();
    if (m_currentLobby != 0) {
        if (const stm::ISteamMatchmaking* lobbies = stm::SteamMatchmaking()) {
            // The ids are copied out first, so the removals do not depend on lobby indices staying
            // the same.
            std::vector<uint64_t> members;
            for (int32_t i = 0; i < lobbies->GetNumLobbyMembers(m_currentLobby); ++i)
                members.push_back(lobbies->GetLobbyMemberByIndex(m_currentLobby, i));
            for (const uint64_t member : members) RemovePlayer(member);
        }
    } else {
        // A session set by hand: its players are its members.
        if (auto* partner = static_cast<NetworkPlayerPC*>(GetRemotePlayer(0))) RemovePlayer(partner->SteamId());
        if (auto* self = static_cast<NetworkPlayerPC*>(GetLocalPlayer(0))) RemovePlayer(self->SteamId());
    }
    while (LocalPlayerCount() > 0) RemoveLocalPlayer(0);
    if (m_currentLobby != 0) {
        if (stm::ISteamMatchmaking* lobbies = stm::SteamMatchmaking()) lobbies->LeaveLobby(m_currentLobby);
    }
    m_currentLobby = 0;
    m_handSession = false;
    m_handHost = false;
    // Must follow the removals, since RemovePlayer sets kStateInLobby each time.
    m_sessionState = kStateIdle;
    RaiseSessionEvent(OnlineMenuNotice::kSessionLeft);
    VoiceChat::StopPlayback();
    return 1;
}

bool NetworkManagerPC::ShowInviteOverlay() {
    if (stm::ISteamFriends* friends = stm::SteamFriends()) friends->ActivateGameOverlay("LobbyInvite");
    return true;
}

// One frame of network work. Messages are received before TimeoutWatch reads when the partner was
// last heard. A reset requested by AddPlayer during the first callback run is carried out in this
// same call; one requested during the last run waits for the next Update.
void NetworkManagerPC::Update() {
    if (IsInOnlineSession()) VOICE_UpdateTalkControl((INPUT_GetMouseState().buttons & 0x1u) != 0);
    VoiceChat::Capture();
    stm::SteamAPI_RunCallbacks();
    Ping();
    NetworkManager::Update();
    ReceiveMessages();
    TimeoutWatch();
    if (PendingLobbyJoin()) {
        // Cleared before the call, so a join request raised inside AcceptInvite is not wiped out.
        // The lobby id is read after the clear, which therefore has to leave it in place.
        ClearPendingLobbyJoin();
        AcceptInvite(PendingJoinLobby(), nullptr);
    }
    if (m_forcedDeathReset) {
        // Cleared before the hook runs, so a reset requested from inside the hook survives to the
        // next frame.
        m_forcedDeathReset = false;
        if (g_frameHooks.forcedDeathReset != nullptr) g_frameHooks.forcedDeathReset();
    }
    ExpireChat();
    stm::SteamAPI_RunCallbacks();
}

// Appends to a list kept oldest first. When it is full the oldest entry is dropped, even if its
// time is not up. Null text gives an entry with its default text, and text too long for the buffer
// is cut.
void NetworkManagerPC::AddChatEntry(uint64_t sender, const char* text) {
    if (m_chatCount == kMaxChatEntries) {
        for (int32_t i = 1; i < m_chatCount; ++i) m_chat[i - 1] = m_chat[i];
        --m_chatCount;
    }
    ChatEntry& entry = m_chat[m_chatCount++];
    entry = ChatEntry{};
    entry.sender = sender;
    if (text != nullptr) std::snprintf(entry.text, sizeof entry.text, "%s", text);
    // The sum may wrap, which the signed test in Reached allows for. At tick 4294963200 the expiry
    // becomes 5904; the difference then reads as -10000, so the entry stays until the tick has
    // wrapped and come to 5904.
    entry.expiry = NET_Tick() + kChatLifetimeMs;
}

// Compacts in place and keeps the order. With A expired and B and C alive, B moves to index 0, C
// to index 1, and the count becomes 2. The write index never passes the read index, so no live
// entry is overwritten before it is read.
void NetworkManagerPC::ExpireChat() {
    const uint32_t now = NET_Tick();
    int32_t kept = 0;
    for (int32_t i = 0; i < m_chatCount; ++i)
        if (!Reached(now, m_chat[i].expiry)) m_chat[kept++] = m_chat[i];
    m_chatCount = kept;
}

// Marks the notice pending, then clears the mark if the menu takes it at once. One bit per notice
// means repeats merge into one, and the code is not stored with it. The notice's value must be
// below 32 for the shift to be valid.
void NetworkManagerPC::RaiseSessionEvent(OnlineMenuNotice notice, int32_t code) {
    const uint32_t bit = 1u << static_cast<uint32_t>(notice);
    m_pendingSessionEvents |= bit;
    if (NET_NotifyOnlineMenu(notice, code)) m_pendingSessionEvents &= ~bit;
}

void NetworkManagerPC::Reset() {
    NetworkManager::Reset();
    m_pendingSessionEvents = 0;
}

void NetworkManagerPC::OnLobbyEntered(stm::LobbyEnter_t* record) {
    // The join (or the create) has its answer.
    ErrorManager().StopOperationTimer();
    if (record->response != stm::LobbyEnterResponse::kSuccess) {
        VoiceChat::StopPlayback();
        // The lobby the checked join named is not entered: a later join of
        // it must not be taken for the one already made.
        if (record->lobbyId == m_currentLobby && m_sessionState == kStateIdle) m_currentLobby = 0;
        RaiseSessionEvent(OnlineMenuNotice::kJoinFailed, static_cast<int32_t>(record->response));
        return;
    }
    VoiceChat::StartPlayback();
    QEL_DPRINTF(g_dcOnlineMP, "entered lobby %016" PRIx64 "\n", record->lobbyId);
    // The lobby and the state are set before the members are added: AddPlayer looks up the owner
    // through m_currentLobby, and it may raise the state to kStateConnected, which a later
    // assignment would undo.
    m_currentLobby = record->lobbyId;
    m_handSession = false;
    m_sessionState = kStateInLobby;
    if (const stm::ISteamMatchmaking* lobbies = stm::SteamMatchmaking()) {
        // This machine's own user is in the list too, so the loop creates the local player as well
        // as a partner already present.
        std::vector<uint64_t> members;
        for (int32_t i = 0; i < lobbies->GetNumLobbyMembers(m_currentLobby); ++i)
            members.push_back(lobbies->GetLobbyMemberByIndex(m_currentLobby, i));
        for (const uint64_t member : members)
            if (NetworkPlayer* player = AddPlayer(member)) NotifyPlayerJoined(player);
    }
    RaiseSessionEvent(OnlineMenuNotice::kLobbyJoined);
    // Sent again once the whole list is in, since the send inside AddPlayer may have come before
    // the partner was added.
    if (IsHost()) SettingsPacket::Send();
}

void NetworkManagerPC::OnLobbyChatUpdate(stm::LobbyChatUpdate_t* record) {
    // The zero test matters on its own: with no lobby current, a record whose id is 0 would
    // otherwise match.
    if (record->lobbyId != m_currentLobby || m_currentLobby == 0) return;
    const uint64_t member = record->changedId;
    if ((record->stateChange & stm::kMemberEntered) != 0) {
        WriteLobbyData(m_currentLobby);
        if (NetworkPlayer* player = AddPlayer(member)) NotifyPlayerJoined(player);
        RaiseSessionEvent(OnlineMenuNotice::kLobbyMembersChanged);
        if (IsHost()) SettingsPacket::Send();
        return;
    }
    constexpr uint32_t kGone = stm::kMemberLeft | stm::kMemberDisconnected | stm::kMemberKicked | stm::kMemberBanned;
    // Changes that are neither an arrival nor a departure are ignored.
    if ((record->stateChange & kGone) == 0) return;
    // The host leaving while this machine is in the front end makes it the host.
    const NetworkPlayerPC* host = static_cast<const NetworkPlayerPC*>(HostPlayer());
    const int32_t flow = GameFlow::GetCurrentStateId();
    const bool frontEnd = flow == GameFlow::kStateMainMenu || flow == GameFlow::kStateFrontEndUIFlow ||
                          NET_CurrentMenuState() == GameFlow::kMenuMain;
    // The flow test is not redundant: the menu state can make frontEnd true while the flow is
    // kStatePlayGame, and a running game must not take this path. The host is compared here,
    // before OnMemberLeft removes the player it points to.
    if (host != nullptr && host->SteamId() == member && flow != GameFlow::kStatePlayGame && frontEnd) {
        WriteLobbyData(m_currentLobby);
        BecomeHost();
        if (stm::ISteamMatchmaking* lobbies = stm::SteamMatchmaking())
            lobbies->SetLobbyOwner(m_currentLobby, UserId());
    } else {
        WriteLobbyData(m_currentLobby);
    }
    OnMemberLeft(member);
}

// Shared end for a partner who left the lobby and one who timed out. The partner is marked as gone
// before the menu is told.
void NetworkManagerPC::OnMemberLeft(uint64_t member) {
    RemovePlayer(member);
    ErrorManager().MarkPartnerLeft(true);
    RaiseSessionEvent(OnlineMenuNotice::kMemberLeft);
    m_sessionState = kStateInLobby;
}

void NetworkManagerPC::OnSteamServersDisconnected(stm::SteamServersDisconnected_t*) {
    // During a level load the players and menus are left alone and just a status code is recorded:
    // 1 if the user still counts as logged on, 2 if not.
    if (GameFlow::GetCurrentStateId() == GameFlow::kStateLoadLevel) {
        SetOnlineStatusCode(IsLoggedOn() ? 1 : 2);
        return;
    }
    const SessionMenuHooks& menus = NET_SessionMenuHooks();
    // An earlier copy of the notice is withdrawn first, so that two disconnects do not stack two
    // notices.
    if (menus.cancelNotice != nullptr) menus.cancelNotice(OnlineNotice::kDisconnected);
    if (menus.showNotice != nullptr)
        menus.showNotice(OnlineNotice::kDisconnected, [] {
            // The manager is looked up when the notice calls back, not captured, because it may be
            // gone by then.
            if (NetworkManagerPC* network = GetNetworkManager()) network->SetOnlineStatusCode(0);
        });
    else
        QEL_DPRINTF(g_dcOnlineMP, "notice: disconnected\n");
    while (RemotePlayerCount() > 0) RemoveRemotePlayer(0);
    while (LocalPlayerCount() > 0) RemoveLocalPlayer(0);
    RaiseSessionEvent(OnlineMenuNotice::kSessionLeft);
}

void NetworkManagerPC::OnP2PSessionRequest(stm::P2PSessionRequest_t* record) {
    // Only a member of the current lobby gets a session.
    if (m_currentLobby == 0 || !IsLobbyMember(record->remoteId)) return;
    if (stm::ISteamNetworking* peers = stm::SteamNetworking()) peers->AcceptP2PSessionWithUser(record->remoteId);
    if (NetworkPlayerPC* partner = FindRemotePlayer(record->remoteId)) partner->Heard();
}

void NetworkManagerPC::OnGameLobbyJoinRequested(stm::GameLobbyJoinRequested_t* record) {
    AcceptInvite(record->lobbyId, nullptr);
}

void NetworkManagerPC::OnGameOverlayActivated(stm::GameOverlayActivated_t* record) {
    // What the buttons did while the overlay had them is not the game's.
    MouseState& mouse = INPUT_GetMouseState();
    // Clears the two lowest button bits on opening and on closing, so a press made in either state
    // does not carry over.
    mouse.buttons &= ~0x3u;
    PCCommonGamepadDevice* device = InputGetPlayerDevice(false);
    m_overlayActive = record->active != 0 ? 1 : 0;
    if (m_overlayActive != 0) {
        // The first player's device is held while the overlay has the input,
        // and given back only by the close that matches.
        if (device != nullptr && device->IsActiveAndNotSuspended()) {
            device->Suspend();
            m_overlaySuspendedDevice = true;
        }
        return;
    }
    if (m_overlaySuspendedDevice) {
        m_overlaySuspendedDevice = false;
        if (device != nullptr) device->Resume();
        return;
    }
    INPUT_GetModeFlags().mouseMoved = mouse.deltaX != 0.0f || mouse.deltaY != 0.0f ? 1 : 0;
}

void NetworkManagerPC::Ping() {
    if (!SessionClockRuns() || m_networkTimeoutMs == 0 || m_pingIntervalMs == 0) return;
    const uint32_t now = NET_Tick();
    // Unsigned subtraction stays right across the wrap: from 0xFFFFFFF0 to 0x10 gives 32 ms.
    if (now - m_lastPingTick < m_pingIntervalMs) return;
    // Moved on even when nothing is sent below, so a ping skipped for waiting data is next
    // considered a full interval later.
    m_lastPingTick = now;
    // A partner with data waiting needs no ping: that data keeps the link warm.
    for (int32_t i = 0; i < RemotePlayerCount(); ++i) {
        if (ReliableBlockBytes(ReliableHead()) != 0 || UnreliableBytes() != 0) continue;
        // A single broadcast serves the partners together, hence the break.
        BroadcastPacket(PingPlayerPacket());
        break;
    }
}

void NetworkManagerPC::TimeoutWatch() {
    if (!SessionClockRuns() || m_networkTimeoutMs == 0 || m_pingIntervalMs == 0) return;
    // Without the online service there is no session to ask after.
    stm::ISteamNetworking* peers = stm::SteamNetworking();
    if (peers == nullptr) return;
    // Walks backwards because OnMemberLeft and LeaveGame remove players during the loop.
    for (int32_t i = RemotePlayerCount() - 1; i >= 0; --i) {
        auto* partner = static_cast<NetworkPlayerPC*>(GetRemotePlayer(i));
        if (partner == nullptr) continue;
        const uint32_t elapsed = NET_Tick() - partner->LastHeardTick();
        stm::P2PSessionState_t state;
        const bool known = peers->GetP2PSessionState(partner->SteamId(), &state);
        // A link that is not active or is still connecting counts as heard, so time spent setting
        // it up is not held against the partner.
        if (known && (state.connectionActive == 0 || state.connecting != 0)) {
            partner->Heard();
            continue;
        }
        // Silence equal to the limit is already a timeout: with a limit of 5000, 4999 passes and
        // 5000 does not. A partner for whom no session state is available gets no grace period and
        // is dropped whatever the elapsed time.
        if (known && elapsed < m_networkTimeoutMs) continue;
        // Copied out because the partner object does not outlast its removal.
        const uint64_t member = partner->SteamId();
        QEL_DPRINTF(g_dcOnlineMP, "partner %016" PRIx64 " timed out after %u ms\n", member, elapsed);
        OnMemberLeft(member);
        LeaveGame();
    }
}

// Maps a player index to a slot. Online, a local player whose character slot is not 0 swaps the
// first two, so 0 gives 1, 1 gives 0 and 2 stays 2. Offline, the index goes through its pad to the
// user manager, and the index itself is returned when there is no manager, no pad or no slot.
int32_t ResolvePlayerIndex(int32_t index) {
    const NetworkManagerPC* network = GetNetworkManager();
    if (network != nullptr && (network->IsInOnlineSession() || network->IsInLobby())) {
        const NetworkPlayer* local = network->GetLocalPlayer(0);
        if (local == nullptr || local->GetCharacterSlot() == 0) return index;
        if (index == 0) return 1;
        if (index == 1) return 0;
        return index;
    }
    const UserManagerPC* users = GetUserManager();
    // The user manager is asked with the user (pad) index of that player slot.
    const int32_t user = NET_PlayerPadIndex(index);
    const int32_t slot = users != nullptr && user != -1 ? users->PlayerSlotForUser(user) : -1;
    return slot == -1 ? index : slot;
}
