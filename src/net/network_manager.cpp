/*
 * Holds the state of a two-player session and advances it by one step per Update call. Players
 * arriving and leaving fill or empty one local and one remote slot, and what they controlled moves
 * between the remote and local controller tables. Update drives the per-second tick, the retry
 * list, the controllers, the start countdown and the send buffers, then a pending leave and the
 * error watch. The level-start handshake only sets a timer and flags, which Update later counts
 * down and clears. The free functions at both ends wrap the singleton and a few unlocked globals,
 * so they belong to the main thread, and the singleton is null before its creation and after its
 * destruction.
 */
#include "net/network_manager.h"

#include <memory>

#include "core/debug/debug_channels.h"
#include "core/tracker/game_flow_state.h"
#include "core/tracker/game_tracker.h"
#include "core/util/time_util.h"
#include "data/stream/intro_deps_manager.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "net/level_load_packets.h"
#include "net/network_id_packets.h"
#include "net/network_player.h"
#include "net/session_clock_packets.h"
#include "net/session_packets.h"

namespace {
std::unique_ptr<NetworkManagerPC> g_networkManager;
bool g_waitingForPlayers = false;
bool g_waitingToUnpause[2] = {false, false};   // this machine, the partner
bool g_partnerPaused = false;
SessionMenuHooks g_menuHooks;
}  // namespace

// Initialised from a constexpr value, so it is set before any dynamic initialiser runs and a
// manager made during start-up already reads 100.
const uint32_t g_networkBlockPoolGrowth = kNetworkBlockPoolInitialCount;

NetworkManagerPC* CreateNetworkManager() {
    if (!g_networkManager) g_networkManager = std::make_unique<NetworkManagerPC>();
    return g_networkManager.get();
}

NetworkManagerPC* GetNetworkManager() { return g_networkManager.get(); }
// Pointers handed out earlier dangle after this. unique_ptr clears itself before deleting, so
// GetNetworkManager already returns null while the destructor runs.
void DestroyNetworkManager() { g_networkManager.reset(); }

bool NETWORK_IsInSession() {
    const NetworkManagerPC* manager = GetNetworkManager();
    return manager != nullptr && manager->IsInSession();
}

// Only the low half decides: 0x100000000 is non-zero but fails, while 0x100000001 passes.
bool IsValidSteamId(uint64_t id) { return (id & 0xFFFFFFFFull) != 0; }

bool IsOnlineGameActive() {
    const NetworkManagerPC* net = GetNetworkManager();
    // The lobby test looks at the session state alone, whereas the session test also needs a
    // logged-on user; a lobby therefore still counts after the log-on is lost.
    return net != nullptr && (net->IsInOnlineSession() || net->IsInLobby());
}

bool IsNetworkHost() {
    const NetworkManagerPC* net = GetNetworkManager();
    return net != nullptr && net->IsHost();
}


// The derived part is already gone here, so nothing called from this body may reach the pure
// virtual operations such as IsHost. Packets and controllers are handed back by hand because they
// live in pool blocks, not in owning pointers.
NetworkManager::~NetworkManager() {
    ClearRetryList();
    // The controllers go back to their pools before the pools go.
    for (InstanceNetworkController* c : TableEntries(m_localTable, InstanceNetworkController::kFlagLocal)) Destroy(c);
    for (InstanceNetworkController* c : TableEntries(m_remoteTable, InstanceNetworkController::kFlagRemote)) Destroy(c);
    // The link is read before Destroy, since the entry's block goes back to its pool with it.
    while (InstanceNetworkController* c = m_pendingHead) {
        m_pendingHead = c->next;
        Destroy(c);
    }
}

// Clears the flags and records of a session but leaves the players, the controller tables, the
// network id counter and a running countdown as they are. RemoveLocalPlayer relies on it before
// dropping the player.
void NetworkManager::Reset() {
    m_readyCount = 0;
    m_readyKept = false;
    StoreLevelSelection(0, 0, 0);
    AllowCreationPacketSends();
    AllowSends();
    m_rejoin = false;
    m_levelStart = false;
    m_gameInProgress = false;
    m_loadingSaveGame = false;
    m_joiningInProgress = false;
    m_saveDataRequested = false;
    m_handshakeCount = 0;
    m_handshakeFlag = false;
    m_gameplayTimerWait = false;
    m_secondStartFlag = false;
    m_startReceivedForLevel = false;
    m_extraDataFlag = false;
    m_partnerInstancesIntroduced = false;
    m_postResetFlag = false;
    m_levelEndNoted = false;
    m_levelEndTime = 0;
    m_ownLevelEndTime = 0;
    m_pendingLeave = false;
    ClearRetryList();
    m_unitRecords.Clear();
    m_sessionOperation = kOperationNone;
}

// The id counter returns to 0, so the next id handed out is 1. Controllers still waiting for an id
// are destroyed because the block they waited for belongs to the session being left; registered
// ones stay in their tables.
int32_t NetworkManager::LeaveGame() {
    m_errorManager.SetSessionActive(false);
    m_errorManager.SetMenuRelevance(false);
    m_errorManager.StopOperationTimer();
    m_sessionOperation = kOperationNone;
    m_lastNetworkId = 0;
    m_blockLastId = 0;
    // RequestNetworkIDs does nothing while a request is outstanding, so a flag left over from this
    // session would keep the next one from asking.
    m_idRequestOutstanding = false;
    while (m_pendingHead != nullptr) {
        InstanceNetworkController* c = m_pendingHead;
        m_pendingHead = c->next;
        c->next = nullptr;
        Destroy(c);
    }
    return 1;
}

int32_t NetworkManager::JoinGame() {
    m_sessionOperation = kOperationJoining;
    // A join that never answers ends in the operation question, not in a
    // wait for ever.
    m_errorManager.StartOperationTimer(OperationWaitMs());
    return 0;
}

int32_t NetworkManager::CreateGame() {
    m_sessionOperation = kOperationCreating;
    // A new game has no earlier partner, so the first one to arrive gets the plain session info
    // and not the rejoin form.
    m_rejoin = false;
    m_errorManager.StartOperationTimer(OperationWaitMs());
    return 0;
}

int32_t NetworkManager::FindGames() {
    m_sessionOperation = kOperationFinding;
    m_errorManager.StartOperationTimer(OperationWaitMs());
    return 0;
}

void NetworkManager::ResetReadyStateAndRetryList() {
    // The keep flag is good for one call only. Example: a requested level sets the count to 0 and
    // the flag; the partner's ready signal makes it 1; this call at load start keeps that 1; this
    // machine's own signal makes it 2, which equals one local plus one remote player.
    const bool kept = m_readyKept;
    m_readyKept = false;
    if (IsLoggedOn() && !kept) m_readyCount = 0;
    // The keep flag covers the count only; waiting packets are dropped either way.
    if (IsInOnlineSession()) ClearRetryList();
}

void NetworkManager::ResetReadyForRequestedLevel() {
    // The host asks for a level: no start for it has come yet (the host's
    // packets of that level follow this one).
    m_startReceivedForLevel = false;
    if (!IsLoggedOn()) return;
    m_readyCount = 0;
    m_readyKept = true;
}

NetworkPlayer* NetworkManager::GetLocalPlayer(int32_t index) const {
    return index >= 0 && index < m_localCount ? m_localPlayers[index].get() : nullptr;
}

NetworkPlayer* NetworkManager::GetRemotePlayer(int32_t index) const {
    return index >= 0 && index < m_remoteCount ? m_remotePlayers[index].get() : nullptr;
}

void NetworkManager::SetLocalPlayer(std::unique_ptr<NetworkPlayer> player) {
    m_localPlayers[0] = std::move(player);
    m_localCount = m_localPlayers[0] != nullptr ? 1 : 0;
}

void NetworkManager::SetRemotePlayer(std::unique_ptr<NetworkPlayer> player) {
    m_remotePlayers[0] = std::move(player);
    m_remoteCount = m_remotePlayers[0] != nullptr ? 1 : 0;
}

void NetworkManager::ClearPlayers() {
    // The host pointer does not own its player but points into one of the two slots, so it is
    // cleared before they are.
    m_hostPlayer = nullptr;
    m_localPlayers[0].reset();
    m_remotePlayers[0].reset();
    m_localCount = 0;
    m_remoteCount = 0;
}

void NetworkManager::AddRemotePlayer(std::unique_ptr<NetworkPlayer> player) {
    // There is one remote slot. A second player is refused silently and deleted when the parameter
    // goes out of scope.
    if (player == nullptr || m_remoteCount > 0) return;
    m_remotePlayers[0] = std::move(player);
    m_remoteCount = 1;
    NetworkPlayer* partner = m_remotePlayers[0].get();
    if (!IsHost()) return;
    if (!m_rejoin) {
        SendPacket(SessionInfoPacket(false), partner);
        return;
    }
    SendPacket(SessionInfoPacket(true), partner);
    // Outside play there is no running level to follow, so a returning partner then gets the
    // session info alone.
    if (GameFlow::GetCurrentStateId() == GameFlow::kStatePlayGame) {
        SendPacket(LevelLoadPacket(gGT.levelName, false, false, false, true), partner);
        m_joiningInProgress = true;
    }
    // The rejoin state is used up by this partner; it is raised again only if a remote player
    // leaves during a game.
    m_rejoin = false;
}

void NetworkManager::RemoveRemotePlayer(int32_t index) {
    if (GetRemotePlayer(index) == nullptr) return;
    // Remembers whether a game was running, which decides how AddRemotePlayer greets the next
    // partner.
    m_rejoin = m_gameInProgress;
    // What waits to go out was for the player who left.
    m_ring.head = 0;
    m_ring.count = 0;
    // The head returns to block 0, so a leftover byte count would make a reused block look partly
    // filled.
    for (uint32_t& bytes : m_ring.bytes) bytes = 0;
    ClearUnreliableBatch();
    // Waiting packets hold a plain pointer to their sender, so it must be forgotten before the
    // player is deleted below.
    ForgetRetrySender(m_remotePlayers[index].get());
    // The host takes over what the partner controlled: its enemies and objects
    // get local controllers here, made once the partner is gone so that
    // nothing is queued for it.
    const NetworkPlayer* partner = m_remotePlayers[index].get();
    std::vector<InstanceNetworkController*> owned;
    for (InstanceNetworkController* c : TableEntries(m_remoteTable, InstanceNetworkController::kFlagRemote)) {
        if (c->owner != partner) continue;
        owned.push_back(c);
        // The owner is about to be deleted. On a client these entries stay in the remote table
        // without an owner, and BecomeHost picks them up if this machine takes over.
        c->owner = nullptr;
    }
    if (m_hostPlayer == m_remotePlayers[index].get()) m_hostPlayer = nullptr;
    m_remotePlayers[index].reset();
    m_remoteCount = 0;
    if (IsHost())
        for (InstanceNetworkController* c : owned) TakeOver(c);
}

void NetworkManager::RemoveLocalPlayer(int32_t index) {
    if (GetLocalPlayer(index) == nullptr) return;
    Reset();
    ForgetRetrySender(m_localPlayers[index].get());
    if (m_hostPlayer == m_localPlayers[index].get()) m_hostPlayer = nullptr;
    m_localPlayers[index].reset();
    m_localCount = 0;
}

void NetworkManager::BecomeHost() {
    ClearRetryList();
    m_hostPlayer = GetLocalPlayer(0);
    // Must come before the loop below: the controllers made there are announced according to this
    // flag, and with it off they are registered without sending their creation packets.
    if (GameFlow::GetCurrentStateId() != GameFlow::kStateMainMenu) DisallowCreationPacketSends();
    // Every entry that followed the old host becomes this machine's (a player
    // character's entry is only dropped).
    for (InstanceNetworkController* c : TableEntries(m_remoteTable, InstanceNetworkController::kFlagRemote)) TakeOver(c);
}

void NetworkManager::NotifyPlayerJoined(NetworkPlayer* player) {
    m_errorManager.Reset();
    for (int32_t i = 0; i < SaveGameLevelInfoPacket::kRecordCount; ++i) {
        // With no record source installed the packet still goes out for each index, carrying a
        // null record.
        const uint8_t* record = SaveGameLevelInfoPacket::s_record != nullptr ? SaveGameLevelInfoPacket::s_record(i) : nullptr;
        BroadcastPacket(SaveGameLevelInfoPacket(static_cast<uint32_t>(i), record, m_publicLobby));
    }
    BroadcastPacket(OverallScoreObjectivePacket(OverallScoreObjectivePacket::CurrentMask()));
    // A partner who arrives while a level loads loads it too.
    if (player != nullptr && !player->IsLocal() && STREAM_IsLevelLoading())
        BroadcastPacket(LevelLoadPacket(gGT.levelName, false, false, true, true));
}

uint64_t NetworkManager::SessionClock() { return qel::GetTimeMilliseconds(); }

uint64_t NetworkManager::GetHostTime() const {
    const uint64_t now = SessionClock();
    if (IsHost()) return now;
    // Signed arithmetic, because the offset is negative when this machine's clock is ahead.
    // Example: a host time of 2960 arrives at local clock 5000 with a round trip of 80. The offset
    // is -2040 and the latency 40, so the result is 5000 + 40 - 2040 = 3000, the host's stamp plus
    // the trip.
    return static_cast<uint64_t>(static_cast<int64_t>(now) + m_latency + m_hostClockOffset);
}

void NetworkManager::ReceiveServerTime(uint64_t hostTime, NetworkPlayer* sender) {
    if (IsHost()) return;
    // The unsigned difference wraps when the host's clock is behind, and the cast turns it back
    // into a negative number.
    m_hostClockOffset = static_cast<int64_t>(hostTime - SessionClock());
    m_latency = sender != nullptr ? sender->RoundTripTime() / 2 : 0;
}

void NetworkManager::PerSecondTick(uint64_t now) {
    if (now <= m_nextSecond) return;
    if (IsHost()) {
        BroadcastPacket(ServerTimePacket(now));
        RunArbitration(GetHostTime());
    } else {
        SendToHost(KeepAlivePacket());
    }
    // Later deadlines advance by exactly 1000 from the previous one, so late frames do not make
    // the tick drift. Example: with the deadline at 5000 and a stall until 8200, the tick fires on
    // four steps in a row and the deadline ends at 9000.
    m_nextSecond = m_nextSecond == 0 ? now + 1000 : m_nextSecond + 1000;
}

void NetworkManager::Update() {
    ++m_frameCount;
    if (IsInOnlineSession()) {
        const uint64_t now = SessionClock();
        // A clock reading before the stored time counts as no time; the unsigned difference would
        // otherwise wrap to a huge step and end the countdown at once.
        const uint64_t elapsed = now >= m_lastUpdateTime ? now - m_lastUpdateTime : 0;
        m_lastUpdateTime = now;
        // The game clock's step since the last frame step.
        const uint32_t gameTime = gGT.gameTimeMs;
        // The first step has nothing to compare with and counts as 0, not as the whole game time
        // so far. Later differences stay right when the 32-bit clock wraps.
        const uint32_t gameStep = m_gameTimeSeen ? gameTime - m_lastGameTime : 0;
        m_lastGameTime = gameTime;
        m_gameTimeSeen = true;
        if (SessionClockRuns()) PerSecondTick(now);
        RunRetryList();
        if (SendsAllowed()) UpdateLocalControllers(gameStep);
        if (m_gameplayTimer > 0) {
            const int64_t left = static_cast<int64_t>(m_gameplayTimer) - static_cast<int64_t>(elapsed);
            // A single millisecond left counts as finished: a timer of 17 after a 16 ms step
            // becomes 0.
            m_gameplayTimer = left <= 1 ? 0 : static_cast<int32_t>(left);
            // Closing the handshake here is what releases play, since IsGameplayTimerDone needs
            // both a spent timer and a clear flag.
            if (m_gameplayTimer == 0) {
                m_handshakeCount = 0;
                m_handshakeFlag = false;
            }
        }
        // Runs after the tick, the retries and the controllers so that what they queued can leave
        // in this same step.
        FlushSendBuffers();
        m_statistics.lastUpdate = now;
    } else {
        // Packets received outside a session (a machine's own checkpoint
        // confirmations) wait on the retry list too.
        RunRetryList();
    }
    // Handled after the flush, and outside the session test, so a leave asked for by a callback is
    // carried out even if the session has already ended.
    if (m_pendingLeave) {
        LeaveGame();
        m_pendingLeave = false;
    }
    m_errorManager.Update(*this);
}

void NetworkManager::GameplayHandshake(uint64_t /*time*/) {
    m_handshakeFlag = true;
    // Tests for exactly 2, so the round trip starts once, on the second report; a further report
    // raises the count but sends nothing. The count returns to 0 when the partner answers or a
    // countdown ends.
    if (++m_handshakeCount == kLocalPlayers + 1) {
        BroadcastPacket(GamePlayHandshakePacket::WithTime(GamePlayHandshakePacket::kKindTime, GetHostTime()));
    }
}

namespace {
// Takes 64 bits so that the sums of delays and latencies are clamped before they are narrowed: -5
// gives 0 and 70000 gives 65535.
int32_t BoundedTimer(int64_t ms) {
    if (ms < 0) return 0;
    return ms > NetworkManager::kMaxGameplayTimerMs ? NetworkManager::kMaxGameplayTimerMs : static_cast<int32_t>(ms);
}
}  // namespace

// The exchange runs request, loaded, time, time answer, start. The client reports its load, the
// host sends its clock once both have reported, the client echoes it, and the host then broadcasts
// the start and begins its own countdown.
void NetworkManager::ReceiveGameplayHandshake(const GamePlayHandshakePacket& packet) {
    using P = GamePlayHandshakePacket;
    switch (packet.Kind()) {
        case P::kKindRequest:
            // On the host SendToHost delivers locally, so this function is entered again with
            // kKindLoaded before the call returns.
            SendToHost(P(P::kKindLoaded, packet.First(), packet.Second(), 0));
            break;
        case P::kKindLoaded:
            if (IsHost()) GameplayHandshake(packet.Time());
            break;
        case P::kKindTime:
            // The host's time goes back unchanged, so the host measures the trip with its own
            // clock and the two clocks need not agree.
            if (!IsHost()) SendToHost(P(P::kKindTimeAnswer, packet.First(), packet.Second(), 0));
            break;
        case P::kKindTimeAnswer: {
            if (!IsHost()) break;
            BroadcastPacket(P(P::kKindStart, static_cast<uint32_t>(kGameplayStartDelayMs), 0, 0));
            m_handshakeCount = 0;
            m_handshakeFlag = false;
            ClearGameplayTimerWait();
            // A time from the future (a confused partner) counts as no delay.
            const uint64_t now = GetHostTime();
            const uint64_t sent = packet.Time();
            const int64_t halfTrip = now > sent ? static_cast<int64_t>((now - sent) / 2) : 0;
            // The host waits longer by the time the start needs to reach the partner. Example:
            // sent at 10000 and answered at 10080 gives a half trip of 40, so with a latency of 0
            // the host counts 3040 ms.
            m_gameplayTimer = BoundedTimer(kGameplayStartDelayMs + halfTrip - m_latency);
            m_lastUpdateTime = now;   // the countdown runs from now
            break;
        }
        case P::kKindStart:
            if (IsHost()) break;
            // The delay is read back as a signed number, so a value above 0x7FFFFFFF turns
            // negative and is clamped to no wait.
            m_gameplayTimer = BoundedTimer(static_cast<int64_t>(static_cast<int32_t>(packet.First())) - m_latency / 2);
            // Without this the next Update would also subtract time that passed before the
            // countdown was set.
            m_lastUpdateTime = SessionClock();
            // The host's start ends this machine's wait for it.
            ClearGameplayTimerWait();
            m_startReceivedForLevel = true;
            // A countdown that has run out on arrival (a partner slower than the
            // start delay) has no frame left to end the handshake in.
            if (m_gameplayTimer == 0) {
                m_handshakeCount = 0;
                m_handshakeFlag = false;
            }
            if (packet.Flag() != 0) m_secondStartFlag = true;
            break;
        default: break;
    }
}

void NetworkManager::PrintGameplayTimerStats() const {
    QEL_DPRINTF(g_dcOnlineMP, "Gameplay timer: %d ms, handshake count %d, flag %d, waiting %d\n", m_gameplayTimer,
                m_handshakeCount, m_handshakeFlag ? 1 : 0, m_gameplayTimerWait ? 1 : 0);
}

bool NET_IsWaitingForPlayers() { return g_waitingForPlayers; }
void NET_SetWaitingForPlayers(bool on) { g_waitingForPlayers = on; }

bool NET_IsWaitingToUnpause(bool partner) { return g_waitingToUnpause[partner ? 1 : 0]; }
void NET_SetWaitingToUnpause(bool partner, bool on) { g_waitingToUnpause[partner ? 1 : 0] = on; }
bool NET_IsPartnerPaused() { return g_partnerPaused; }
void NET_SetPartnerPaused(bool on) { g_partnerPaused = on; }

// The hooks are copied and replace the earlier set as a whole. Any pointer may be null, so users
// of NET_SessionMenuHooks test each one before calling it.
void NET_SetSessionMenuHooks(const SessionMenuHooks& hooks) { g_menuHooks = hooks; }
const SessionMenuHooks& NET_SessionMenuHooks() { return g_menuHooks; }
// Without a hook the answer is -1, which is in neither list of menu states below, so no menu
// counts as online or paused.
int32_t NET_CurrentMenuState() { return g_menuHooks.currentMenuState != nullptr ? g_menuHooks.currentMenuState() : -1; }
void NET_CloseMenus() {
    if (g_menuHooks.closeMenus != nullptr) g_menuHooks.closeMenus();
}

bool NET_IsOnlineMenuState(int32_t state) {
    switch (state) {
        case 5: case 9: case 11: case 20: case 21: case 22: case 23: case 26: case 30:
        case 33: case 35: case 37: case 39: case 41: case 51: return true;
        default: return false;
    }
}

// False means that nobody took the notice, either for lack of a hook or because the current state
// is not an online one; the caller can then keep it pending.
bool NET_NotifyOnlineMenu(OnlineMenuNotice notice, int32_t code) {
    const int32_t state = NET_CurrentMenuState();
    if (g_menuHooks.onlineNotice == nullptr || !NET_IsOnlineMenuState(state)) return false;
    g_menuHooks.onlineNotice(state, notice, code);
    return true;
}

// Overlaps the online list without matching it: 12 to 18, 28 and 52 are only here, while 5, 20 to
// 23 and 51 are only there. A new menu state has to be considered for both.
bool NET_IsSessionPauseMenuState(int32_t state) {
    switch (state) {
        case 9:
        case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 18:
        case 26: case 28: case 30: case 33: case 35: case 37: case 39: case 41:
        case 52: return true;
        default: return false;
    }
}

namespace {
void KeepUnitRelocation(int32_t unitId, const float offset[3]) {
    NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr) return;
    // The lookup creates a zero record for a new unit, and a unit placed again overwrites its old
    // offset. The pointer leads into the map's own storage, so it is used at once and not kept.
    float* record = net->LookupUnitRecord(unitId);
    for (int k = 0; k < 3; ++k) record[k] = offset[k];
    record[3] = 0.0f;
}
}  // namespace

void NET_InstallStreamUnitHooks() { STREAM_GameUnitHooks().keepRelocation = &KeepUnitRelocation; }

NetworkManager::JoinInProgressSender NetworkManager::s_joinInProgressSender = nullptr;

void NetworkManager::SendJoinInProgressPackets(NetworkPlayer* player) {
    if (player == nullptr || !IsHost() || s_joinInProgressSender == nullptr) return;
    // The cast is valid only because the manager is created as a NetworkManagerPC; another class
    // derived from NetworkManager must not reach this line.
    s_joinInProgressSender(static_cast<NetworkManagerPC*>(this), player);
}
