#include "net/network_manager.h"

#include <memory>

#include "core/debug/debug_channels.h"
#include "core/util/time_util.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "net/network_id_packets.h"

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

void NetworkManagerPC::SetSession(bool online, bool host, int32_t remotePlayers) {
    m_online = online;
    m_host = online && host;
    m_remotePlayers = online ? remotePlayers : 0;
    // The countdown's first step is measured from here, not from the clock's start.
    m_lastUpdateTime = SessionClock();
}

void NetworkManagerPC::Reset() {
    m_readyCount = 0;
    AllowSends();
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
    m_retry.clear();
    m_unitRecords.Clear();
}

int32_t NetworkManagerPC::LeaveGame() {
    if (!m_online) return 0;
    m_errorManager.SetSessionActive(false);
    m_lastNetworkId = 0;
    m_blockLastId = 0;
    m_idRequestOutstanding = false;
    m_pending.clear();
    NET_SetWaitingForPlayers(false);
    SetSession(false, false, 0);
    return 1;
}

uint64_t NetworkManagerPC::SessionClock() { return qel::GetTimeMilliseconds(); }

void NetworkManagerPC::Update() {
    DeliverLocalPackets();
    if (!m_online) {
        RunRetryList();
        return;
    }
    const uint64_t now = SessionClock();
    const uint64_t elapsed = now >= m_lastUpdateTime ? now - m_lastUpdateTime : 0;
    m_lastUpdateTime = now;
    RunRetryList();
    if (m_gameplayTimer > 0) {
        const int64_t left = static_cast<int64_t>(m_gameplayTimer) - static_cast<int64_t>(elapsed);
        m_gameplayTimer = left <= 1 ? 0 : static_cast<int32_t>(left);
        if (m_gameplayTimer == 0) {
            m_handshakeCount = 0;
            m_handshakeFlag = false;
        }
    }
}

void NetworkManagerPC::SendToHost(std::unique_ptr<Packet> packet) {
    if (packet == nullptr) return;
    if (m_host || !m_online) {
        m_loopBack.push_back(std::move(packet));
    } else if (m_remotePlayers > 0) {
        m_sent.push_back(std::move(packet));
    }
}

void NetworkManagerPC::GameplayHandshake(uint64_t /*time*/) {
    m_handshakeFlag = true;
    if (++m_handshakeCount == kLocalPlayers + 1) {
        BroadcastPacket(GamePlayHandshakePacket::WithTime(GamePlayHandshakePacket::kKindTime, SessionClock()));
    }
}

namespace {
int32_t BoundedTimer(int64_t ms) {
    if (ms < 0) return 0;
    return ms > NetworkManagerPC::kMaxGameplayTimerMs ? NetworkManagerPC::kMaxGameplayTimerMs : static_cast<int32_t>(ms);
}
}  // namespace

void NetworkManagerPC::ReceiveGameplayHandshake(const GamePlayHandshakePacket& packet) {
    using P = GamePlayHandshakePacket;
    switch (packet.Kind()) {
        case P::kKindRequest:
            SendToHost(std::make_unique<P>(P::kKindLoaded, packet.First(), packet.Second(), 0));
            break;
        case P::kKindLoaded:
            if (m_host) GameplayHandshake(packet.Time());
            break;
        case P::kKindTime:
            if (!m_host) SendToHost(std::make_unique<P>(P::kKindTimeAnswer, packet.First(), packet.Second(), 0));
            break;
        case P::kKindTimeAnswer: {
            if (!m_host) break;
            BroadcastPacket(std::make_unique<P>(P::kKindStart, static_cast<uint32_t>(kGameplayStartDelayMs), 0, 0));
            m_handshakeCount = 0;
            m_handshakeFlag = false;
            ClearGameplayTimerWait();
            // A time from the future (a confused partner) counts as no delay.
            const uint64_t now = SessionClock();
            const uint64_t sent = packet.Time();
            const int64_t halfTrip = now > sent ? static_cast<int64_t>((now - sent) / 2) : 0;
            m_gameplayTimer = BoundedTimer(kGameplayStartDelayMs + halfTrip - SenderLatency());
            m_lastUpdateTime = now;   // the countdown runs from now
            break;
        }
        case P::kKindStart:
            if (m_host) break;
            m_gameplayTimer = BoundedTimer(static_cast<int64_t>(static_cast<int32_t>(packet.First())) - SenderLatency() / 2);
            m_lastUpdateTime = SessionClock();
            // The host's start ends this machine's wait for it.
            ClearGameplayTimerWait();
            if (packet.Flag() != 0) m_secondStartFlag = true;
            break;
        default: break;
    }
}

void NetworkManagerPC::PrintGameplayTimerStats() const {
    QEL_DPRINTF(g_dcOnlineMP, "Gameplay timer: %d ms, handshake count %d, flag %d, waiting %d\n", m_gameplayTimer,
                m_handshakeCount, m_handshakeFlag ? 1 : 0, m_gameplayTimerWait ? 1 : 0);
}

int32_t NetworkManagerPC::BroadcastPacket(std::unique_ptr<Packet> packet) {
    if (packet == nullptr || m_remotePlayers <= 0) return 0;
    m_sent.push_back(std::move(packet));
    return m_remotePlayers;
}

void NetworkManagerPC::SendToAllPlayers(std::unique_ptr<Packet> packet) {
    if (packet == nullptr) return;
    if (m_remotePlayers > 0) m_sent.push_back(packet->Clone());
    m_loopBack.push_back(std::move(packet));
}

void NetworkManagerPC::DeliverLocalPackets() {
    // Receiving may send again; those wait for the next update.
    std::vector<std::unique_ptr<Packet>> arrived;
    arrived.swap(m_loopBack);
    for (const std::unique_ptr<Packet>& packet : arrived) packet->Receive();
}

std::vector<std::unique_ptr<Packet>> NetworkManagerPC::TakeSentPackets() {
    std::vector<std::unique_ptr<Packet>> sent;
    sent.swap(m_sent);
    return sent;
}

void NetworkManagerPC::RegisterInstance(uint16_t networkId, Instance* instance) {
    UnregisterInstance(networkId);
    if (networkId != 0 && instance != nullptr) m_instances.push_back({networkId, instance});
}

void NetworkManagerPC::UnregisterInstance(uint16_t networkId) {
    for (size_t i = 0; i < m_instances.size(); ++i) {
        if (m_instances[i].networkId == networkId) {
            m_instances.erase(m_instances.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

Instance* NetworkManagerPC::FindInstance(uint16_t networkId) const {
    for (const Registered& r : m_instances)
        if (r.networkId == networkId) return r.instance;
    return nullptr;
}

bool NET_IsWaitingForPlayers() { return g_waitingForPlayers; }
void NET_SetWaitingForPlayers(bool on) { g_waitingForPlayers = on; }

bool NET_IsWaitingToUnpause(bool partner) { return g_waitingToUnpause[partner ? 1 : 0]; }
void NET_SetWaitingToUnpause(bool partner, bool on) { g_waitingToUnpause[partner ? 1 : 0] = on; }

void NET_SetSessionMenuHooks(const SessionMenuHooks& hooks) { g_menuHooks = hooks; }
int32_t NET_CurrentMenuState() { return g_menuHooks.currentMenuState != nullptr ? g_menuHooks.currentMenuState() : -1; }
void NET_CloseMenus() {
    if (g_menuHooks.closeMenus != nullptr) g_menuHooks.closeMenus();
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

void NetworkManagerPC::RetryLater(std::unique_ptr<Packet> packet) {
    if (packet != nullptr) m_retry.push_back(std::move(packet));
}

void NetworkManagerPC::RunRetryList() {
    // A packet handled during the walk may receive others; those wait for the
    // next update, as a packet that fails again does.
    if (m_inRetry || m_retry.empty()) return;
    m_inRetry = true;
    std::vector<std::unique_ptr<Packet>> waiting;
    waiting.swap(m_retry);
    for (std::unique_ptr<Packet>& packet : waiting) packet->Receive();
    m_inRetry = false;
}

uint16_t NetworkManagerPC::TakeNetworkID() {
    const bool joining = m_online && !m_host;
    // The next identifier after the last one given that nothing holds (0 is
    // never an identifier); a joining machine stays inside its block.
    for (uint32_t tries = 0; tries < 0xFFFFu; ++tries) {
        if (joining && m_lastNetworkId >= m_blockLastId) return 0;
        m_lastNetworkId = static_cast<uint16_t>(m_lastNetworkId == 0xFFFFu ? 1 : m_lastNetworkId + 1);
        if (FindInstance(m_lastNetworkId) == nullptr) return m_lastNetworkId;
    }
    return 0;
}

NetworkController* NetworkManagerPC::MakeController(Instance* instance, NetworkControllerKind kind,
                                                    const ControllerCreationData* creation,
                                                    const SpawnControllerCreationData* spawn) {
    if (instance == nullptr) return nullptr;
    auto controller = std::make_unique<NetworkController>();
    controller->kind = kind;
    if (creation != nullptr) controller->creation = *creation;
    if (spawn != nullptr) controller->spawn = *spawn;
    const uint16_t id = TakeNetworkID();
    if (id == 0) {
        if (!m_online || m_host) return nullptr;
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

NetworkController* NetworkManagerPC::CreateLocalController(Instance* instance, const ControllerCreationData& data) {
    return MakeController(instance, NetworkControllerKind::kPlain, &data, nullptr);
}

NetworkController* NetworkManagerPC::CreateLocalController(Instance* instance, const SpawnControllerCreationData& data) {
    return MakeController(instance, NetworkControllerKind::kPlain, nullptr, &data);
}

NetworkController* NetworkManagerPC::CreateAILocalController(Instance* instance, const ControllerCreationData& data) {
    return MakeController(instance, NetworkControllerKind::kAI, &data, nullptr);
}

NetworkController* NetworkManagerPC::CreateSpawnLocalController(Instance* instance,
                                                                const SpawnControllerCreationData& data) {
    return MakeController(instance, NetworkControllerKind::kSpawn, nullptr, &data);
}

NetworkController* NetworkManagerPC::CreateRemoteController(Instance* instance, uint16_t networkId,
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

void NetworkManagerPC::RequestNetworkIDs() {
    if (m_idRequestOutstanding) return;
    m_idRequestOutstanding = true;
    SendToHost(std::make_unique<NetworkIDRequestPacket>(kNetworkIDBlockRequest));
}

void NetworkManagerPC::ReceiveNetworkIDRequest(uint16_t count) {
    if (!m_online || !m_host || count == 0) return;
    const uint16_t first = NextNetworkID() == 0 ? 1 : NextNetworkID();
    // A block that would run past the last id is cut there rather than wrap
    // into ids already given.
    const uint32_t end = static_cast<uint32_t>(first) + count - 1;
    const auto last = static_cast<uint16_t>(end > 0xFFFFu ? 0xFFFFu : end);
    m_lastNetworkId = last;
    BroadcastPacket(std::make_unique<NetworkIDAllocationPacket>(first, last));
}

void NetworkManagerPC::ReceiveNetworkIDAllocation(uint16_t first, uint16_t last) {
    if (m_host || first == 0 || last < first) return;
    m_lastNetworkId = static_cast<uint16_t>(first - 1);
    m_blockLastId = last;
    m_idRequestOutstanding = false;
    AssignNetworkIDsToPendingControllers();
}

void NetworkManagerPC::AssignNetworkIDsToPendingControllers() {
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

NetworkManagerPC::ControllerAssignedHandler NetworkManagerPC::s_controllerAssigned = nullptr;

void NetworkManagerPC::DropController(NetworkController* controller, const Instance* instance) {
    if (controller == nullptr) return;
    if (FindInstance(controller->networkId) == instance) UnregisterInstance(controller->networkId);
    for (size_t i = 0; i < m_controllers.size(); ++i) {
        if (m_controllers[i].get() == controller) {
            m_controllers.erase(m_controllers.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void NetworkManagerPC::RemoveInstance(Instance* instance, bool /*broadcast*/) {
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
