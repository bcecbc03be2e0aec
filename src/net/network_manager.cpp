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
UserManagerPC g_userManager;
UserManagerPC* g_userManagerRef = &g_userManager;
Leaderboards_ManagerPC g_leaderboards;
bool g_waitingForPlayers = false;
bool g_waitingToUnpause[2] = {false, false};   // this machine, the partner
SessionMenuHooks g_menuHooks;
}  // namespace

const uint32_t g_networkBlockPoolGrowth = kNetworkBlockPoolInitialCount;

NetworkManagerPC* CreateNetworkManager() {
    if (!g_networkManager) g_networkManager = std::make_unique<NetworkManagerPC>();
    return g_networkManager.get();
}

NetworkManagerPC* GetNetworkManager() { return g_networkManager.get(); }
void DestroyNetworkManager() { g_networkManager.reset(); }

bool IsValidSteamId(uint64_t id) { return (id & 0xFFFFFFFFull) != 0; }

bool IsOnlineGameActive() {
    const NetworkManagerPC* net = GetNetworkManager();
    return net != nullptr && (net->IsInOnlineSession() || net->IsInLobby());
}

bool IsNetworkHost() {
    const NetworkManagerPC* net = GetNetworkManager();
    return net != nullptr && net->IsHost();
}

bool UserManagerPC::FirstRemotePlayerIsHost() const {
    const NetworkManagerPC* net = GetNetworkManager();
    return net != nullptr && net->IsInOnlineSession() && !net->IsHost() && net->HasPartner();
}

UserManagerPC* GetUserManager() { return g_userManagerRef; }
void ReleaseUserManager() { g_userManagerRef = nullptr; }
Leaderboards_ManagerPC* GetLeaderboardsManager() { return &g_leaderboards; }

NetworkManager::~NetworkManager() { ClearRetryList(); }

void NetworkManager::Reset() {
    m_readyCount = 0;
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
    m_extraDataFlag = false;
    m_postResetFlag = false;
    m_pendingLeave = false;
    ClearRetryList();
    m_unitRecords.Clear();
    m_sessionOperation = kOperationNone;
}

int32_t NetworkManager::LeaveGame() {
    m_errorManager.SetSessionActive(false);
    m_sessionOperation = kOperationNone;
    m_lastNetworkId = 0;
    m_blockLastId = 0;
    m_idRequestOutstanding = false;
    m_pending.clear();
    return 1;
}

int32_t NetworkManager::JoinGame() {
    m_sessionOperation = kOperationJoining;
    return 0;
}

int32_t NetworkManager::CreateGame() {
    m_sessionOperation = kOperationCreating;
    m_rejoin = false;
    return 0;
}

int32_t NetworkManager::FindGames() {
    m_sessionOperation = kOperationFinding;
    return 0;
}

void NetworkManager::ResetReadyStateAndRetryList() {
    if (IsLoggedOn()) m_readyCount = 0;
    if (IsInOnlineSession()) ClearRetryList();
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
    m_hostPlayer = nullptr;
    m_localPlayers[0].reset();
    m_remotePlayers[0].reset();
    m_localCount = 0;
    m_remoteCount = 0;
}

void NetworkManager::AddRemotePlayer(std::unique_ptr<NetworkPlayer> player) {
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
    if (GameFlow::GetCurrentStateId() == GameFlow::kStatePlayGame) {
        SendPacket(LevelLoadPacket(gGT.levelName, false, false, false, true), partner);
        m_joiningInProgress = true;
    }
    m_rejoin = false;
}

void NetworkManager::RemoveRemotePlayer(int32_t index) {
    if (GetRemotePlayer(index) == nullptr) return;
    m_rejoin = m_gameInProgress;
    // What waits to go out was for the player who left.
    m_ring.head = 0;
    m_ring.count = 0;
    for (uint32_t& bytes : m_ring.bytes) bytes = 0;
    ClearUnreliableBatch();
    ForgetRetrySender(m_remotePlayers[index].get());
    if (m_hostPlayer == m_remotePlayers[index].get()) m_hostPlayer = nullptr;
    m_remotePlayers[index].reset();
    m_remoteCount = 0;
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
    if (GameFlow::GetCurrentStateId() != GameFlow::kStateMainMenu) DisallowCreationPacketSends();
}

void NetworkManager::NotifyPlayerJoined(NetworkPlayer* player) {
    m_errorManager.Reset();
    for (int32_t i = 0; i < SaveGameLevelInfoPacket::kRecordCount; ++i) {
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
    return static_cast<uint64_t>(static_cast<int64_t>(now) + m_latency + m_hostClockOffset);
}

void NetworkManager::ReceiveServerTime(uint64_t hostTime, NetworkPlayer* sender) {
    if (IsHost()) return;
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
    m_nextSecond = m_nextSecond == 0 ? now + 1000 : m_nextSecond + 1000;
}

void NetworkManager::Update() {
    ++m_frameCount;
    if (IsInOnlineSession()) {
        const uint64_t now = SessionClock();
        const uint64_t elapsed = now >= m_lastUpdateTime ? now - m_lastUpdateTime : 0;
        m_lastUpdateTime = now;
        if (SessionClockRuns()) PerSecondTick(now);
        RunRetryList();
        if (m_gameplayTimer > 0) {
            const int64_t left = static_cast<int64_t>(m_gameplayTimer) - static_cast<int64_t>(elapsed);
            m_gameplayTimer = left <= 1 ? 0 : static_cast<int32_t>(left);
            if (m_gameplayTimer == 0) {
                m_handshakeCount = 0;
                m_handshakeFlag = false;
            }
        }
        FlushSendBuffers();
        m_statistics.lastUpdate = now;
    } else {
        // Packets received outside a session (a machine's own checkpoint
        // confirmations) wait on the retry list too.
        RunRetryList();
    }
    if (m_pendingLeave) {
        LeaveGame();
        m_pendingLeave = false;
    }
    m_errorManager.Update();
}

void NetworkManager::GameplayHandshake(uint64_t /*time*/) {
    m_handshakeFlag = true;
    if (++m_handshakeCount == kLocalPlayers + 1) {
        BroadcastPacket(GamePlayHandshakePacket::WithTime(GamePlayHandshakePacket::kKindTime, GetHostTime()));
    }
}

namespace {
int32_t BoundedTimer(int64_t ms) {
    if (ms < 0) return 0;
    return ms > NetworkManager::kMaxGameplayTimerMs ? NetworkManager::kMaxGameplayTimerMs : static_cast<int32_t>(ms);
}
}  // namespace

void NetworkManager::ReceiveGameplayHandshake(const GamePlayHandshakePacket& packet) {
    using P = GamePlayHandshakePacket;
    switch (packet.Kind()) {
        case P::kKindRequest:
            SendToHost(P(P::kKindLoaded, packet.First(), packet.Second(), 0));
            break;
        case P::kKindLoaded:
            if (IsHost()) GameplayHandshake(packet.Time());
            break;
        case P::kKindTime:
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
            m_gameplayTimer = BoundedTimer(kGameplayStartDelayMs + halfTrip - m_latency);
            m_lastUpdateTime = now;   // the countdown runs from now
            break;
        }
        case P::kKindStart:
            if (IsHost()) break;
            m_gameplayTimer = BoundedTimer(static_cast<int64_t>(static_cast<int32_t>(packet.First())) - m_latency / 2);
            m_lastUpdateTime = SessionClock();
            // The host's start ends this machine's wait for it.
            ClearGameplayTimerWait();
            if (packet.Flag() != 0) m_secondStartFlag = true;
            break;
        default: break;
    }
}

void NetworkManager::PrintGameplayTimerStats() const {
    QEL_DPRINTF(g_dcOnlineMP, "Gameplay timer: %d ms, handshake count %d, flag %d, waiting %d\n", m_gameplayTimer,
                m_handshakeCount, m_handshakeFlag ? 1 : 0, m_gameplayTimerWait ? 1 : 0);
}

void NetworkManager::RegisterInstance(uint16_t networkId, Instance* instance) {
    UnregisterInstance(networkId);
    if (networkId != 0 && instance != nullptr) m_instances.push_back({networkId, instance});
}

void NetworkManager::UnregisterInstance(uint16_t networkId) {
    for (size_t i = 0; i < m_instances.size(); ++i) {
        if (m_instances[i].networkId == networkId) {
            m_instances.erase(m_instances.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

Instance* NetworkManager::FindInstance(uint16_t networkId) const {
    for (const Registered& r : m_instances)
        if (r.networkId == networkId) return r.instance;
    return nullptr;
}

// The instance registered under the id holds its controllers: the local one
// in its local slot, the one that follows the partner in its network slot.
NetworkController* NetworkManager::FindLocalController(uint16_t networkId) const {
    const Instance* instance = networkId != 0 ? FindInstance(networkId) : nullptr;
    NetworkController* local = instance != nullptr ? instance->localController : nullptr;
    return local != nullptr && local->networkId == networkId ? local : nullptr;
}

NetworkController* NetworkManager::FindRemoteController(uint16_t networkId) const {
    const Instance* instance = networkId != 0 ? FindInstance(networkId) : nullptr;
    NetworkController* remote = instance != nullptr ? instance->netController : nullptr;
    if (remote == nullptr || remote == instance->localController || remote->networkId != networkId) return nullptr;
    return remote;
}

NetworkController* NetworkManager::FindController(uint16_t networkId) const {
    NetworkController* local = FindLocalController(networkId);
    return local != nullptr ? local : FindRemoteController(networkId);
}

bool NET_IsWaitingForPlayers() { return g_waitingForPlayers; }
void NET_SetWaitingForPlayers(bool on) { g_waitingForPlayers = on; }

bool NET_IsWaitingToUnpause(bool partner) { return g_waitingToUnpause[partner ? 1 : 0]; }
void NET_SetWaitingToUnpause(bool partner, bool on) { g_waitingToUnpause[partner ? 1 : 0] = on; }

void NET_SetSessionMenuHooks(const SessionMenuHooks& hooks) { g_menuHooks = hooks; }
const SessionMenuHooks& NET_SessionMenuHooks() { return g_menuHooks; }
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

void NET_NotifyOnlineMenu(OnlineMenuNotice notice, int32_t code) {
    const int32_t state = NET_CurrentMenuState();
    if (g_menuHooks.onlineNotice != nullptr && NET_IsOnlineMenuState(state)) g_menuHooks.onlineNotice(state, notice, code);
}

bool NET_IsSessionPauseMenuState(int32_t state) {
    switch (state) {
        case 9:
        case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 18:
        case 26: case 28: case 30: case 33: case 35: case 37: case 39: case 41:
        case 52: return true;
        default: return false;
    }
}

uint16_t NetworkManager::TakeNetworkID() {
    const bool joining = IsInOnlineSession() && !IsHost();
    // The next identifier after the last one given that nothing holds (0 is
    // never an identifier); a joining machine stays inside its block.
    for (uint32_t tries = 0; tries < 0xFFFFu; ++tries) {
        if (joining && m_lastNetworkId >= m_blockLastId) return 0;
        m_lastNetworkId = static_cast<uint16_t>(m_lastNetworkId == 0xFFFFu ? 1 : m_lastNetworkId + 1);
        if (FindInstance(m_lastNetworkId) == nullptr) return m_lastNetworkId;
    }
    return 0;
}

NetworkController* NetworkManager::MakeController(Instance* instance, NetworkControllerKind kind,
                                                    const ControllerCreationData* creation,
                                                    const SpawnControllerCreationData* spawn) {
    if (instance == nullptr) return nullptr;
    auto controller = std::make_unique<NetworkController>();
    controller->kind = kind;
    if (creation != nullptr) controller->creation = *creation;
    if (spawn != nullptr) controller->spawn = *spawn;
    const uint16_t id = TakeNetworkID();
    if (id == 0) {
        if (!IsInOnlineSession() || IsHost()) return nullptr;
        // A joining machine out of ids: the controller waits for the host's block.
        m_pending.push_back({std::move(controller), instance});
        RequestNetworkIDs();
        return nullptr;
    }
    controller->networkId = id;
    RegisterInstance(id, instance);
    m_controllers.push_back(std::move(controller));
    return m_controllers.back().get();
}

NetworkController* NetworkManager::CreateLocalController(Instance* instance, const ControllerCreationData& data) {
    return MakeController(instance, NetworkControllerKind::kPlain, &data, nullptr);
}

NetworkController* NetworkManager::CreateLocalController(Instance* instance, const SpawnControllerCreationData& data) {
    return MakeController(instance, NetworkControllerKind::kPlain, nullptr, &data);
}

NetworkController* NetworkManager::CreateAILocalController(Instance* instance, const ControllerCreationData& data) {
    return MakeController(instance, NetworkControllerKind::kAI, &data, nullptr);
}

NetworkController* NetworkManager::CreateSpawnLocalController(Instance* instance,
                                                                const SpawnControllerCreationData& data) {
    return MakeController(instance, NetworkControllerKind::kSpawn, nullptr, &data);
}

NetworkController* NetworkManager::CreateRemoteController(Instance* instance, uint16_t networkId,
                                                            NetworkControllerKind kind) {
    if (instance == nullptr || networkId == 0 || FindInstance(networkId) != nullptr) return nullptr;
    auto controller = std::make_unique<NetworkController>();
    controller->kind = kind;
    controller->networkId = networkId;
    controller->stateBits = NetworkController::kStateRemoteControlled;
    RegisterInstance(networkId, instance);
    m_controllers.push_back(std::move(controller));
    instance->netController = m_controllers.back().get();
    return instance->netController;
}

void NetworkManager::RequestNetworkIDs() {
    if (m_idRequestOutstanding) return;
    m_idRequestOutstanding = true;
    SendToHost(NetworkIDRequestPacket(kNetworkIDBlockRequest));
}

void NetworkManager::ReceiveNetworkIDRequest(uint16_t count) {
    if (!IsInOnlineSession() || !IsHost() || count == 0) return;
    const uint16_t first = NextNetworkID() == 0 ? 1 : NextNetworkID();
    // A block that would run past the last id is cut there rather than wrap
    // into ids already given.
    const uint32_t end = static_cast<uint32_t>(first) + count - 1;
    const auto last = static_cast<uint16_t>(end > 0xFFFFu ? 0xFFFFu : end);
    m_lastNetworkId = last;
    BroadcastPacket(NetworkIDAllocationPacket(first, last));
}

void NetworkManager::ReceiveNetworkIDAllocation(uint16_t first, uint16_t last) {
    if (IsHost() || first == 0 || last < first) return;
    m_lastNetworkId = static_cast<uint16_t>(first - 1);
    m_blockLastId = last;
    m_idRequestOutstanding = false;
    AssignNetworkIDsToPendingControllers();
}

void NetworkManager::AssignNetworkIDsToPendingControllers() {
    while (!m_pending.empty()) {
        const uint16_t id = TakeNetworkID();
        if (id == 0) break;
        PendingController pending = std::move(m_pending.back());
        m_pending.pop_back();
        NetworkController* controller = pending.controller.get();
        controller->networkId = id;
        RegisterInstance(id, pending.instance);
        m_controllers.push_back(std::move(pending.controller));
        // The local controller replaces whatever followed the host's copy.
        Instance* instance = pending.instance;
        if (instance->netController != nullptr && instance->netController != instance->localController) {
            DropController(instance->netController, instance);
            instance->netController = nullptr;
        }
        instance->localController = controller;
        if (s_controllerAssigned != nullptr) s_controllerAssigned(instance);
    }
    if (!m_pending.empty()) RequestNetworkIDs();
}

NetworkManager::ControllerAssignedHandler NetworkManager::s_controllerAssigned = nullptr;

void NetworkManager::DropController(NetworkController* controller, const Instance* instance) {
    if (controller == nullptr) return;
    if (FindInstance(controller->networkId) == instance) UnregisterInstance(controller->networkId);
    for (size_t i = 0; i < m_controllers.size(); ++i) {
        if (m_controllers[i].get() == controller) {
            m_controllers.erase(m_controllers.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void NetworkManager::RemoveInstance(Instance* instance, bool /*broadcast*/) {
    if (instance == nullptr) return;
    // A controller still waiting for its id goes with its instance.
    for (size_t i = m_pending.size(); i-- > 0;) {
        if (m_pending[i].instance == instance) m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
    }
    NetworkController* local = instance->localController;
    NetworkController* remote = instance->netController;
    DropController(local, instance);
    if (remote != local) DropController(remote, instance);
}

namespace {
void KeepUnitRelocation(int32_t unitId, const float offset[3]) {
    NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr) return;
    float* record = net->LookupUnitRecord(unitId);
    for (int k = 0; k < 3; ++k) record[k] = offset[k];
    record[3] = 0.0f;
}
}  // namespace

void NET_InstallStreamUnitHooks() { STREAM_GameUnitHooks().keepRelocation = &KeepUnitRelocation; }
