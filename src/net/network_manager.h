// The network manager, user manager and leaderboards entry points used by the
// shell. Main thread only.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/containers/sorted_record_map.h"
#include "core/memory/fixed_allocator.h"
#include "net/network_error_manager.h"
#include "net/network_save_manager.h"
#include "net/packets.h"
#include "platform/online/online_platform.h"

struct Instance;

// Per-unit records of the session, keyed by unit id: the offset {x, y, z, w} by
// which the unit was relocated, which a joining partner receives. A new record
// holds a zero offset.
struct NetworkUnitRecordTraits : qel::SignedKeyOrder {
    static constexpr size_t kRecordSize = 32;
    static constexpr size_t kValueOffset = 16;
    static void FillDefault(uint8_t* record, uint32_t key) {
        std::memset(record, 0, kRecordSize);
        std::memcpy(record, &key, 4);
    }
};
using NetworkUnitRecordMap = qel::SortedRecordMap<NetworkUnitRecordTraits>;

// The network manager's pool of 44-byte blocks. Its initial count is the
// constant; its growth is the start-time copy of it.
constexpr uint32_t kNetworkBlockSize = 44;
constexpr uint32_t kNetworkBlockPoolInitialCount = 100;
extern const uint32_t g_networkBlockPoolGrowth;

class NetworkManagerPC {
public:
    // The id of no user.
    static constexpr uint64_t s_nullUserId = qel::kOnlineNullUserId;
    qel::FixedAllocator& BlockPool() { return m_blockPool; }

    void Init() { m_initialised = true; }
    bool Initialised() const { return m_initialised; }
    // The per-frame update: local deliveries and the retry list; in a session
    // also the gameplay-start countdown by the session clock's step.
    void Update();
    bool IsInOnlineSession() const { return m_online; }
    // A lobby is open (least form: the lobby services are not built, so never).
    bool IsInLobby() const { return false; }
    bool IsHost() const { return m_host; }
    // A co-op partner is in the session.
    bool HasPartner() const { return m_remotePlayers > 0; }
    // The session as the online stand-in sets it up: online or not, this
    // machine's role and the number of remote players.
    void SetSession(bool online, bool host, int32_t remotePlayers);
    // Sends to the host player: over the wire on a joining machine, by local
    // delivery (received at the next update) on the host.
    void SendToHost(std::unique_ptr<Packet> packet);
    // The session clock: milliseconds of the engine clock.
    static uint64_t SessionClock();

    // Sends to every remote player; returns their count.
    int32_t BroadcastPacket(std::unique_ptr<Packet> packet);
    // Sends to every remote player, then to every local player: the local copy is
    // received at the next update, like one that came over the wire.
    void SendToAllPlayers(std::unique_ptr<Packet> packet);
    // Receives the packets looped back to this machine (part of the update).
    void DeliverLocalPackets();
    // What went out to the remote players since the last call; the online
    // stand-in hands them to the partner.
    std::vector<std::unique_ptr<Packet>> TakeSentPackets();

    // Instances known by their 16-bit network identifier.
    void RegisterInstance(uint16_t networkId, Instance* instance);
    void UnregisterInstance(uint16_t networkId);
    Instance* FindInstance(uint16_t networkId) const;

    // The instance's local controller, with a fresh network identifier under
    // which the instance is registered; null when every identifier is taken,
    // and on a joining machine whose id block is spent (the controller then
    // waits for the host's next block and is stored in the instance's local
    // slot once it has its id).
    // The manager owns it until RemoveInstance.
    NetworkController* CreateLocalController(Instance* instance, const ControllerCreationData& data);
    // A generator's spawn of a kind that is not spawn-controlled.
    NetworkController* CreateLocalController(Instance* instance, const SpawnControllerCreationData& data);
    NetworkController* CreateAILocalController(Instance* instance, const ControllerCreationData& data);
    NetworkController* CreateSpawnLocalController(Instance* instance, const SpawnControllerCreationData& data);
    // The replica's controller of an instance the partner made under
    // `networkId`: registered under that id, stored as the instance's
    // controller and owned by the manager; null for id 0 or an id in use.
    NetworkController* CreateRemoteController(Instance* instance, uint16_t networkId, NetworkControllerKind kind);
    // Drops the instance's controllers: their identifiers are unregistered and
    // the ones this manager made are freed (the caller clears the fields).
    // Least form: no removal is sent to the partner yet, broadcast or not.
    void RemoveInstance(Instance* instance, bool broadcast);
    int32_t ControllerCount() const { return static_cast<int32_t>(m_controllers.size()); }
    // ---- Network ids: the host gives them from its counter; a joining
    // machine takes blocks of the host's counter ----
    static constexpr uint16_t kNetworkIDBlockRequest = 10000;
    // The id the next local controller gets (on a joining machine: while its
    // block lasts) and the last id of the block (0: none yet).
    uint16_t NextNetworkID() const { return static_cast<uint16_t>(m_lastNetworkId + 1); }
    uint16_t NetworkIDBlockLast() const { return m_blockLastId; }
    bool NetworkIDRequestOutstanding() const { return m_idRequestOutstanding; }
    // Local controllers waiting for ids (made with id 0 while the block was spent).
    int32_t PendingControllerCount() const { return static_cast<int32_t>(m_pending.size()); }
    // Asks the host for a block of ids, unless a request is outstanding.
    void RequestNetworkIDs();
    // Host: a partner asks for `count` ids; it gets the next ones of this
    // machine's counter (cut at the last id), which moves past them.
    void ReceiveNetworkIDRequest(uint16_t count);
    // Joining machine: the host's block arrived; the waiting controllers take
    // their ids from it.
    void ReceiveNetworkIDAllocation(uint16_t first, uint16_t last);
    // Gives ids to the waiting controllers, newest first, while the block
    // lasts; asks for another block when some still wait.
    void AssignNetworkIDsToPendingControllers();
    // Installed by the combat code: an instance whose controller got its id
    // late tells the partner its health now.
    using ControllerAssignedHandler = void (*)(Instance* instance);
    static ControllerAssignedHandler s_controllerAssigned;

    // The local controller at `index` in creation order; null outside.
    NetworkController* ControllerAt(int32_t index) const {
        return index >= 0 && index < ControllerCount() ? m_controllers[static_cast<size_t>(index)].get() : nullptr;
    }

    // Set when the loading display closes (with the gate time 1000 ms later),
    // cleared by the player death reset: attacks of gated sources on players
    // count only once the gate time is reached.
    uint8_t m_inGame = 0;
    uint32_t m_inGameGateTime = 0;
    bool IsJoiningSession() const { return false; }
    // Raised while the joining machine loads the level again from the host's
    // save buffer: the main unit takes the host's offset.
    bool LoadingFromBuffer() const { return m_loadingFromBuffer; }
    void SetLoadingFromBuffer(bool on) { m_loadingFromBuffer = on; }
    // Remembers a lobby to join once the game runs.
    void SetJoinLobbyAtStart(uint64_t lobby) {
        m_pendingLobby = lobby;
        m_joinAtStart = true;
    }
    bool JoinAtStart() const { return m_joinAtStart; }
    uint64_t PendingLobby() const { return m_pendingLobby; }
    void ReleaseVoiceSound() {}

    // The relocation offset stored for a unit (created zero when missing).
    float* LookupUnitRecord(int32_t unitId) {
        return reinterpret_cast<float*>(m_unitRecords.FindOrInsert(static_cast<uint32_t>(unitId)));
    }
    NetworkUnitRecordMap& UnitRecords() { return m_unitRecords; }

    // ---- Level start: the ready handshake and the join-in-progress bytes ----
    // Least form: the sign-in services are not built, so the user counts as
    // logged on.
    bool IsLoggedOn() const { return true; }
    // The players on this machine in a session (the signed-in user).
    static constexpr int32_t kLocalPlayers = 1;
    // How many players reported ready for the level being started: this
    // machine counts itself, a partner's LevelLoadSyncPacket adds one.
    int32_t ReadyCount() const { return m_readyCount; }
    void AddReadyPlayer() { ++m_readyCount; }
    bool AreAllPlayersReady() const { return m_readyCount == kLocalPlayers + m_remotePlayers; }
    // Before each level load and at a death reset: nobody is ready (when
    // logged on). The retry list of the least form is empty.
    void ResetReadyStateAndRetryList() {
        if (IsLoggedOn()) m_readyCount = 0;
        if (m_online) m_retry.clear();
    }
    // Set once this machine has sent its own ready signal for the level.
    bool LevelStart() const { return m_levelStart; }
    void SetLevelStart(bool on) { m_levelStart = on; }
    // The host changed level during a session and sends its save buffer.
    bool GetLoadingSaveGame() const { return m_loadingSaveGame; }
    void SetLoadingSaveGame(bool on) { m_loadingSaveGame = on; }
    // A partner joined while the host was playing.
    bool IsJoiningInProgress() const { return m_joiningInProgress; }
    void SetJoiningInProgress(bool on) { m_joiningInProgress = on; }
    // The online status code: 0 while the session has no disconnection.
    int32_t OnlineStatusCode() const { return m_onlineStatus; }
    void SetOnlineStatusCode(int32_t code) { m_onlineStatus = code; }
    // The error watch: non-zero while it handles an error (a lost partner).
    NetworkErrorManager& ErrorManager() { return m_errorManager; }
    int32_t ErrorState() const { return m_errorManager.State(); }
    void SetErrorState(int32_t state) { m_errorManager.SetState(state); }
    // Set once this machine has finished loading a level in a lobby or a
    // session; a partner's request for the save data waits until then.
    bool GameInProgress() const { return m_gameInProgress; }
    void SetGameInProgress(bool on) { m_gameInProgress = on; }
    // A joining machine asks the host for the save data once per level.
    bool SaveDataRequested() const { return m_saveDataRequested; }
    void SetSaveDataRequested(bool on) { m_saveDataRequested = on; }
    // Back to a machine with no session state: nobody ready, sends allowed,
    // the level-start, game-in-progress, loading-save-game, joining and
    // handshake, extra-data and post-reset bytes cleared, the retry list and
    // the unit map emptied.
    void Reset();

    // Raised when the host lets its partner know that no save buffers follow a
    // level start; the partner's wait for them ends.
    bool ExtraDataFlag() const { return m_extraDataFlag; }
    void SetExtraDataFlag(bool on) { m_extraDataFlag = on; }
    // The post-reset flag of the session; a level change clears it.
    bool PostResetFlag() const { return m_postResetFlag; }
    void SetPostResetFlag(bool on) { m_postResetFlag = on; }
    void ClearPostResetFlag() { m_postResetFlag = false; }
    // Leaves the session; 0 (nothing done) outside one. Least form: the online
    // stand-in's session takes the lobby's place, so leaving ends it: the
    // error watch no longer counts a session, nobody waits for players, the
    // partner is removed, network ids start again at 1 and the session state
    // is back to none. 1 when a session was left.
    int32_t LeaveGame();
    // The lobby of an invitation accepted during play (0: none); taken up by
    // the front end once play is left.
    uint64_t PendingInviteLobby() const { return m_pendingInviteLobby; }
    void SetPendingInviteLobby(uint64_t lobby) { m_pendingInviteLobby = lobby; }
    // Asks to join the lobby, which takes the pending invitation. Least form:
    // the lobby services are not built, so the request is kept for them.
    void AcceptInvite(uint64_t lobby) {
        m_joinRequestedLobby = lobby;
        if (lobby == m_pendingInviteLobby) m_pendingInviteLobby = 0;
    }
    uint64_t JoinRequestedLobby() const { return m_joinRequestedLobby; }
    // Sends are queued for the online stand-in, which takes them at once;
    // nothing waits in a send buffer here.
    void FlushSendBuffers() {}

    // Creation packets and state sends stop while the host sends its save
    // buffer to a joining partner, and start again once the partner took it.
    bool CreationSendsAllowed() const { return m_creationSendsAllowed; }
    bool SendsAllowed() const { return m_sendsAllowed; }
    void DisallowCreationPacketSends() { m_creationSendsAllowed = false; }
    void DisallowSends() { m_sendsAllowed = false; }
    void AllowSends() {
        m_creationSendsAllowed = true;
        m_sendsAllowed = true;
    }
    // A received packet that cannot be handled yet: received again at each
    // update until it is taken.
    void RetryLater(std::unique_ptr<Packet> packet);
    int32_t RetryCount() const { return static_cast<int32_t>(m_retry.size()); }

    // The checkpoint saves awaiting the host's confirmation.
    NetworkSaveManager& SaveManager() { return m_saveManager; }

    // The game flow's: a session lost while a level loaded, its reason (0:
    // none), reported when play starts; and the remote player leaving while
    // the session stays.
    int32_t DeferredSessionLoss() const { return m_deferredSessionLoss; }
    void SetDeferredSessionLoss(int32_t reason) { m_deferredSessionLoss = reason; }
    void RemoveRemotePlayer() { m_remotePlayers = 0; }

    // ---- Gameplay start: the handshake and the countdown ----
    // The start delay the host hands out, and the bound of a countdown (the
    // timer travels as a 16-bit count).
    static constexpr int32_t kGameplayStartDelayMs = 3000;
    static constexpr int32_t kMaxGameplayTimerMs = 0xFFFF;
    // Host: a machine reported its level loaded. Once both have, the host
    // times a round trip to the partner with its session clock.
    void GameplayHandshake(uint64_t time);
    // The handshake packets by kind; a kind meant for the other role is
    // ignored (a partner cannot start the host's countdown by sending the
    // host's own packets).
    void ReceiveGameplayHandshake(const GamePlayHandshakePacket& packet);
    // True once the countdown ran out with no handshake open, or when the
    // error watch raised an error (a lost partner never answers).
    bool IsGameplayTimerDone() const {
        return (m_gameplayTimer <= 0 && !m_handshakeFlag) || ErrorState() != 0;
    }
    int32_t GameplayTimer() const { return m_gameplayTimer; }
    bool HandshakeFlag() const { return m_handshakeFlag; }
    int32_t HandshakeCount() const { return m_handshakeCount; }
    // The death reset starts a new handshake from a clear flag.
    void ClearHandshakeFlag() { m_handshakeFlag = false; }
    // Set when this machine reports its level loaded and waits for the start;
    // the start (on the host: the end of its round trip) clears it.
    bool GameplayTimerWait() const { return m_gameplayTimerWait; }
    void SetGameplayTimerWait() { m_gameplayTimerWait = true; }
    void ClearGameplayTimerWait() { m_gameplayTimerWait = false; }
    // This machine still waits for the gameplay start: its wait is open or
    // the countdown runs (an error ends both).
    bool WaitsForGameplayStart() const { return !IsGameplayTimerDone() || (m_gameplayTimerWait && ErrorState() == 0); }
    // Raised by a start that carries its flag byte.
    bool SecondStartFlag() const { return m_secondStartFlag; }
    // Logs the countdown's state on the session channel.
    void PrintGameplayTimerStats() const;
    // Save buffers may be received once play starts.
    bool ReceivingSaveBuffers() const { return m_receivingSaveBuffers; }
    void SetReceivingSaveBuffers() { m_receivingSaveBuffers = true; }
    // The partner's one-way latency. Least form: the ping is not measured, so
    // it counts 0.
    int32_t SenderLatency() const { return 0; }
    // Hands the instance of a local controller to the partner (nothing for
    // null): while a partner is present and the controller is the local one
    // of the instance registered under its id, InstanceTakeControlPacket
    // {its id, the network id of `second`'s controller (0 without), flag,
    // index} goes to the partner and the instance follows the partner under
    // the same id (its local controller is dropped). Every call is counted
    // and its controller kept for identity only: it may be freed by then.
    void TransferInstanceControl(NetworkController* controller, Instance* second = nullptr, uint32_t flag = 0,
                                 uint16_t index = 0);
    int32_t TransferCount() const { return m_transferCount; }
    const NetworkController* LastTransferred() const { return m_lastTransferred; }
    // A local controller under a network id the partner already uses for the
    // instance (a hand-over to this machine): registered and owned by the
    // manager, announced with InstanceSwitchPacket {id, knownId}; the caller
    // stores it as the instance's local controller. Null for id 0, an id
    // another instance holds, or no instance.
    NetworkController* CreateLocalControllerWithId(Instance* instance, uint16_t networkId, uint16_t knownId);
    // The instance follows the partner under `networkId`: its local
    // controller is dropped and a remote one of the same kind takes its
    // place (kept when it already has one under that id). Null when the id
    // is 0 or another instance holds it.
    NetworkController* ReplaceWithRemoteController(Instance* instance, uint16_t networkId);

private:
    bool m_initialised = false;
    bool m_online = false;
    bool m_host = false;
    int32_t m_remotePlayers = 0;
    std::vector<std::unique_ptr<Packet>> m_sent;
    std::vector<std::unique_ptr<Packet>> m_loopBack;
    NetworkSaveManager m_saveManager;
    qel::FixedAllocator m_blockPool{kNetworkBlockSize, kNetworkBlockPoolInitialCount, g_networkBlockPoolGrowth, 0};
    struct Registered {
        uint16_t networkId;
        Instance* instance;
    };
    std::vector<Registered> m_instances;
    NetworkController* MakeController(Instance* instance, NetworkControllerKind kind,
                                      const ControllerCreationData* creation, const SpawnControllerCreationData* spawn);
    // Takes the next id this machine may give; 0 when a joining machine's
    // block is spent (or every id is in use).
    uint16_t TakeNetworkID();
    struct PendingController {
        std::unique_ptr<NetworkController> controller;
        Instance* instance;
    };
    std::vector<PendingController> m_pending;
    uint16_t m_blockLastId = 0;
    bool m_idRequestOutstanding = false;
    void DropController(NetworkController* controller, const Instance* instance);
    std::vector<std::unique_ptr<NetworkController>> m_controllers;
    uint16_t m_lastNetworkId = 0;
    bool m_joinAtStart = false;
    uint64_t m_pendingLobby = 0;
    NetworkUnitRecordMap m_unitRecords;
    int32_t m_readyCount = 0;
    bool m_levelStart = false;
    bool m_loadingSaveGame = false;
    bool m_joiningInProgress = false;
    int32_t m_onlineStatus = 0;
    NetworkErrorManager m_errorManager;
    bool m_gameInProgress = false;
    bool m_saveDataRequested = false;
    bool m_creationSendsAllowed = true;
    bool m_sendsAllowed = true;
    std::vector<std::unique_ptr<Packet>> m_retry;
    bool m_inRetry = false;
    void RunRetryList();
    uint64_t m_lastUpdateTime = 0;
    int32_t m_gameplayTimer = 0;
    int32_t m_handshakeCount = 0;
    bool m_handshakeFlag = false;
    bool m_gameplayTimerWait = false;
    bool m_secondStartFlag = false;
    bool m_receivingSaveBuffers = false;
    bool m_loadingFromBuffer = false;
    bool m_extraDataFlag = false;
    uint64_t m_pendingInviteLobby = 0;
    uint64_t m_joinRequestedLobby = 0;
    bool m_postResetFlag = false;
    int32_t m_transferCount = 0;
    const NetworkController* m_lastTransferred = nullptr;
    int32_t m_deferredSessionLoss = 0;
};

// Set while _IntroducePlayers waits for the partner; the session UI reads it.
bool NET_IsWaitingForPlayers();
void NET_SetWaitingForPlayers(bool on);

// The pause menu's waiting-to-unpause flags in a session: this machine's
// (`partner` false) and the partner's. Play resumes once both are set.
bool NET_IsWaitingToUnpause(bool partner);
void NET_SetWaitingToUnpause(bool partner, bool on);

// The menus sit above the network layer: they install how a received packet
// reads the current menu state (-1: none) and closes the menus. Until then
// no menu state is current and nothing is closed.
struct SessionMenuHooks {
    int32_t (*currentMenuState)() = nullptr;
    void (*closeMenus)() = nullptr;
};
void NET_SetSessionMenuHooks(const SessionMenuHooks& hooks);
int32_t NET_CurrentMenuState();
void NET_CloseMenus();
// The menu states in which a session's play stands paused (the pause menu and
// the screens reached from it): 9, 11-18, 26, 28, 30, 33, 35, 37, 39, 41, 52.
bool NET_IsSessionPauseMenuState(int32_t state);

// Creates the singleton once (later calls return it).
NetworkManagerPC* CreateNetworkManager();
NetworkManagerPC* GetNetworkManager();
// A player list position as the session numbers players. Least form: the
// session keeps the list's numbering (-1 stays -1).
inline int32_t ResolvePlayerIndex(int32_t index) { return index; }
// Deletes the singleton; safe to call again.
void DestroyNetworkManager();

// The identifier validity test: an account part (low 32 bits) of 0 is never valid.
bool IsValidSteamId(uint64_t id);

// The local users signed in on this machine, by the pad they play with. Least
// form: the sign-in services are not built, so pad 0 is user 0 from the start.
class UserManagerPC {
public:
    static constexpr int32_t kMaxPads = 4;
    void Update() {}
    // True when the local user list maps the pad, with the user index.
    bool HasLocalPlayer(int32_t* outIndex, int32_t pad) const {
        if (pad < 0 || pad >= kMaxPads || m_userOfPad[pad] < 0) return false;
        if (outIndex) *outIndex = m_userOfPad[pad];
        return true;
    }
    // Maps a pad to a user (-1: no user on that pad).
    void SetLocalUser(int32_t pad, int32_t user) {
        if (pad >= 0 && pad < kMaxPads) m_userOfPad[pad] = user < 0 ? -1 : user;
    }
    // The first remote player reports itself as the host: in an online
    // session on the joining machine with a partner.
    bool FirstRemotePlayerIsHost() const;
    // The pad that paused the game (-1: none known), told by the pause check
    // outside a co-op session.
    void SetPausingPad(int32_t pad) { m_pausingPad = pad; }
    int32_t PausingPad() const { return m_pausingPad; }
    // The loading display closed (a level is open for play); counted.
    void LoadingDisplayClosed() { ++m_loadingDisplayClosings; }
    int32_t LoadingDisplayClosings() const { return m_loadingDisplayClosings; }

private:
    int32_t m_userOfPad[kMaxPads] = {0, -1, -1, -1};
    int32_t m_pausingPad = -1;
    int32_t m_loadingDisplayClosings = 0;
};
// An online session or lobby runs; this machine hosts it.
bool IsOnlineGameActive();
bool IsNetworkHost();

// Null after ReleaseUserManager (shutdown).
UserManagerPC* GetUserManager();
void ReleaseUserManager();

class Leaderboards_ManagerPC {
public:
    void Poll() {}
    void ProcessResults() {}
    void Send() {}
};
Leaderboards_ManagerPC* GetLeaderboardsManager();

// Installs the network's entry of the streaming's unit hooks: the offset of a
// unit placed by its neighbour is kept in the unit record the partner reads.
void NET_InstallStreamUnitHooks();
