// The network manager, user manager and leaderboards entry points used by the
// shell. Main thread only.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "core/containers/sorted_record_map.h"
#include "core/memory/fixed_allocator.h"
#include "net/arbitration.h"
#include "net/network_error_manager.h"
#include "net/network_save_manager.h"
#include "net/network_player.h"
#include "net/packet_catalogue.h"
#include "net/packets.h"
#include "net/user_manager.h"
#include "platform/online/online_binders.h"
#include "platform/online/online_platform.h"
#include "platform/online/online_records.h"

struct Instance;
namespace qel {
class SettingsStore;
}
enum class OnlineMenuNotice : int32_t;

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

// The found-lobby record of GetGameInfo.
struct NetworkGameInfo {
    char name[32];
    int32_t memberCount;
    int32_t memberLimit;
    char levelText[128];
};

// Per packet id (0-114): what went out and came in, with the time of the last
// frame step and a scale.
struct NetworkStatistics {
    static constexpr int32_t kPacketIds = 115;
    struct PerPacket {
        uint32_t bytesSent = 0;
        uint32_t packetsSent = 0;
        uint32_t bytesReceived = 0;
        uint32_t packetsReceived = 0;
    };
    PerPacket packets[kPacketIds];
    uint64_t lastUpdate = 0;
    float scale = 1.0f;
};

// The one object through which this machine takes part in a two-player
// session: its players and roles, the send and receive paths, the network
// ids, the retry list, the level-start handshake and the error watch. The
// platform-neutral part; NetworkManagerPC runs the session over the online
// service's lobbies and peer messages. The virtual operations follow the
// order of the manager's operation table.
class NetworkManagerPC;
class NetworkManager {
public:
    // The id of no user.
    static constexpr uint64_t s_nullUserId = qel::kOnlineNullUserId;
    // Session operations.
    static constexpr int32_t kOperationNone = 0;
    static constexpr int32_t kOperationCreating = 1;
    static constexpr int32_t kOperationJoining = 2;
    static constexpr int32_t kOperationFinding = 3;

    NetworkManager() = default;
    virtual ~NetworkManager();
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    qel::FixedAllocator& BlockPool() { return m_blockPool; }

    // ---- the virtual operations ----
    virtual int32_t Init() { return 0; }
    // Back to a machine with no session state: nobody ready, sends allowed,
    // the rejoin, level-start, game-in-progress, loading-save-game, joining
    // and handshake, extra-data and post-reset bytes and the pending leave
    // cleared, the retry list and the unit map emptied, no session operation.
    virtual void Reset();
    // Sends one packet to one player: to a local player it is serialised and
    // received at once, with that player as the sender; for the remote player
    // a reliable packet joins the block being filled of the reliable ring (a
    // new block when it would pass 1024 bytes) and an unreliable one, stamped
    // by its before-send step, joins the unreliable batch, which leaves at its
    // tenth packet. The packet is the caller's; its bytes are copied out
    // before the call returns. A reliable packet that would need a 783rd
    // block is refused with a line on "OnlineMP", and the error watch hears
    // that the connection cannot keep up.
    virtual void SendPacket(Packet& packet, NetworkPlayer* player);
    void SendPacket(Packet&& packet, NetworkPlayer* player) { SendPacket(packet, player); }
    // The base frame step: in a session the retry list, the gameplay-start
    // countdown by the session clock's step and the send buffers; outside one
    // the retry list; then a pending leave and the error watch.
    virtual void Update();
    virtual int32_t JoinGameByIndex(int32_t index) = 0;
    virtual int32_t JoinGame();
    // Leaves the session; 0 (nothing done) outside one. The base part: the
    // error watch no longer counts a session, no operation runs, network ids
    // start again at 1.
    virtual int32_t LeaveGame();
    virtual int32_t CreateGame();
    virtual int32_t FindGames();
    virtual bool IsHost() const = 0;
    virtual bool IsLoggedOn(int32_t player) const = 0;
    virtual bool IsLoggedOn() const = 0;
    virtual bool IsInLobby(int32_t player) const = 0;
    virtual bool IsInLobby() const = 0;
    virtual bool IsInOnlineSession(int32_t player) const = 0;
    virtual bool IsInOnlineSession() const = 0;
    virtual bool IsSignedIn() const = 0;
    virtual bool IsIdle() const = 0;
    virtual bool ShowInviteOverlay() = 0;
    virtual void AcceptInvite(uint64_t lobby, const void* inviteInfo = nullptr) = 0;
    virtual int32_t GetLobbyCount() const = 0;
    virtual bool GetGameInfo(NetworkGameInfo* out, int32_t index) = 0;
    virtual void FlushReliable(int32_t playerIndex) = 0;
    virtual void FlushUnreliable(NetworkPlayer* player) = 0;
    // A player of the lobby (this machine's included) is known: the error
    // watch starts clean, and the partner hears this machine's progression
    // records and overall objectives, and the level being loaded.
    virtual void NotifyPlayerJoined(NetworkPlayer* player);

    // ---- players and roles ----
    // The player in that slot; null for a negative index or one not below
    // the slot's count.
    NetworkPlayer* GetLocalPlayer(int32_t index) const;
    NetworkPlayer* GetRemotePlayer(int32_t index) const;
    int32_t LocalPlayerCount() const { return m_localCount; }
    int32_t RemotePlayerCount() const { return m_remoteCount; }
    // The member who owns the lobby (this machine's own player once it
    // became host); null before it is known.
    NetworkPlayer* HostPlayer() const { return m_hostPlayer; }
    // A co-op partner is in the session.
    bool HasPartner() const { return m_remoteCount > 0; }
    // The partner joins the remote slot. The host tells it the session
    // state: with the rejoin byte set, SessionInfoPacket (1) and, during
    // play, the current level to load (the joining-in-progress byte is
    // set); else SessionInfoPacket (0). A client sends nothing.
    void AddRemotePlayer(std::unique_ptr<NetworkPlayer> player);
    // The rejoin byte takes the game-in-progress byte; the player goes.
    void RemoveRemotePlayer(int32_t index);
    // Reset first, then the player goes.
    void RemoveLocalPlayer(int32_t index);
    // The client takes over the session the host left: the retry list is
    // emptied, the first local player becomes the host player and, outside
    // the main menu, creation packets stop.
    void BecomeHost();
    // Raises the pending-join flag: the next frame step joins the lobby.
    void SetPendingLobbyJoin(uint64_t lobby) {
        m_pendingJoinLobby = lobby;
        m_pendingLobbyJoin = true;
    }
    bool PendingLobbyJoin() const { return m_pendingLobbyJoin; }
    uint64_t PendingJoinLobby() const { return m_pendingJoinLobby; }
    // The session operation (kOperation...).
    int32_t SessionOperation() const { return m_sessionOperation; }
    // An operation that ends stops the error watch's wait for it.
    void SetSessionOperation(int32_t operation) {
        m_sessionOperation = operation;
        if (operation == kOperationNone) m_errorManager.StopOperationTimer();
    }
    // For code that cannot leave inside its own call: the next frame step leaves.
    void SetPendingLeave() { m_pendingLeave = true; }
    bool PendingLeave() const { return m_pendingLeave; }
    // Set when the remote player was removed while a game was in progress;
    // the next partner is told the session state.
    bool Rejoin() const { return m_rejoin; }
    // Lobby options: public (else friends-only) and ranked (else standard).
    bool PublicLobby() const { return m_publicLobby != 0; }
    void SetPublicLobby(bool on) { m_publicLobby = on ? 1 : 0; }
    bool Ranked() const { return m_ranked != 0; }
    void SetRanked(bool on) { m_ranked = on ? 1 : 0; }
    NetworkStatistics& Statistics() { return m_statistics; }
    // Frame steps since the manager was made.
    uint32_t FrameCount() const { return m_frameCount; }

    // Sends to the host player: over the wire on a joining machine, by local
    // delivery on the host; nothing without a host player.
    void SendToHost(Packet& packet);
    void SendToHost(Packet&& packet) { SendToHost(packet); }
    // The session clock: milliseconds of the engine clock since the game
    // started.
    static uint64_t SessionClock();
    // How long a create, join or find runs before the operation question.
    virtual int32_t OperationWaitMs() const { return NetworkErrorManager::kOperationWaitMs; }
    // The host's clock: on the host the session clock; on a client the session
    // clock plus the one-way latency and the host clock's offset (both 0 until
    // the host's first ServerTimePacket). Events sent to the host carry it.
    uint64_t GetHostTime() const;
    // The one-way latency to the host and the host clock's offset, taken from
    // the host's ServerTimePacket (milliseconds).
    int64_t Latency() const { return m_latency; }
    int64_t HostClockOffset() const { return m_hostClockOffset; }
    // A client takes the host's clock: offset = the host's time less the
    // session clock, latency = half the sender's round trip.
    void ReceiveServerTime(uint64_t hostTime, NetworkPlayer* sender);
    // The next deadline of the per-second tick (0 before the first tick).
    uint64_t NextSecondDeadline() const { return m_nextSecond; }
    // The host's arbitration list: claims collected until the pass that
    // settles them (at least 100 ms after their time stamp).
    void AddArbitrationEvent(std::unique_ptr<qel::ArbitrationEvent> event);
    int32_t ArbitrationCount() const { return static_cast<int32_t>(m_arbitration.size()); }
    // The arbitration pass at host time `now`: every claim older than the
    // window is settled, with the claim it matches when there is one, the
    // earlier of the two first.
    void RunArbitration(uint64_t now);

    // Sends to every remote player in slot order; returns their count.
    int32_t BroadcastPacket(Packet& packet);
    int32_t BroadcastPacket(Packet&& packet) { return BroadcastPacket(packet); }
    // Sends to every remote player, then to every local player, whose copy is
    // received at once (both machines apply the result).
    void SendToAllPlayers(Packet& packet);
    void SendToAllPlayers(Packet&& packet) { SendToAllPlayers(packet); }
    // The dispatcher of one message (a peer's or a local delivery): packet by
    // packet, each built from its identifier in a block of the packet pool,
    // read, and handed to its receive handler with the sender; one whose
    // handler cannot act yet goes to the end of the retry list. An unknown
    // identifier, a packet that runs past the message or a chunk longer than
    // its kind holds ends the reading of the message.
    void ReceivePackets(NetworkPlayer* sender, const uint8_t* bytes, uint32_t length);
    // A test's record of what went out to the remote players: kept while a
    // session set up by hand runs or while switched on. TakeSentPackets gives
    // the packets sent since the last call, rebuilt from their bytes.
    void KeepSentLog(bool on) {
        m_keepSentLog = on;
        if (!on) m_sentLog.clear();
    }
    std::vector<std::unique_ptr<Packet>> TakeSentPackets();

    // ---- the transport's buffers ----
    static constexpr int32_t kReliableBlocks = 782;
    static constexpr uint32_t kReliableBlockSize = 1024;
    static constexpr uint32_t kUnreliableBatchSize = 6400;
    static constexpr int32_t kUnreliableBatchPackets = 10;
    static constexpr uint32_t kPacketPoolInitialCount = 1000;
    static constexpr uint32_t kPacketPoolGrowth = 100;
    // The reliable ring of the remote player: the head block (the next to
    // leave), the blocks queued behind it, and a block's bytes.
    int32_t ReliableHead() const { return m_ring.head; }
    int32_t ReliableQueued() const { return m_ring.count; }
    uint32_t ReliableBlockBytes(int32_t block) const {
        return block >= 0 && block < kReliableBlocks ? m_ring.bytes[block] : 0;
    }
    const uint8_t* ReliableBlock(int32_t block) const {
        return block >= 0 && block < kReliableBlocks ? m_ring.data.data() + kReliableBlockSize * block : nullptr;
    }
    // The unreliable batch of the remote player.
    uint32_t UnreliableBytes() const { return m_batch.bytes; }
    int32_t UnreliablePackets() const { return m_batch.packets; }
    const uint8_t* UnreliableBatch() const { return m_batch.data; }
    // Received packets alive (waiting in the retry list or being handled).
    uint32_t PacketsInUse() const { return m_packetsInUse; }
    // Returns a received packet to the pool.
    void ReleasePacket(Packet* packet);

    // ---- The controller tables: local controllers and network objects (the
    // remote controllers), 500 buckets each by id modulo 500 ----
    static constexpr int32_t kControllerBuckets = 500;
    // The instance of the controller under the id; for a section other than
    // 255 that section of the composite the instance carries (null when it has
    // none of that number).
    Instance* GetInstanceByNetworkId(uint16_t networkId, uint8_t section) const;
    // The local controller under the id, and the entry before it in its
    // bucket's chain (null at the head); null: none.
    InstanceNetworkController* FindLocalController(uint16_t networkId, InstanceNetworkController** previous = nullptr) const;
    // The same in the remote table.
    InstanceNetworkController* FindNetworkObject(uint16_t networkId, InstanceNetworkController** previous = nullptr) const;
    // The local table first, then the remote one.
    InstanceNetworkController* FindController(uint16_t networkId) const;
    // Unlink the entry of the id from its table, destroy it and give its
    // block back; an instance slot holding it is cleared (an unknown id does
    // nothing).
    void RemoveLocalController(uint16_t networkId);
    void RemoveNetworkObject(uint16_t networkId);
    // The entry holding `controller` leaves its table and is destroyed; one
    // in no table of this manager is left alone.
    void DropController(InstanceNetworkController* controller) { Unlink(controller); }

    // Local controllers, made from the controller pool. Null with no local
    // player, when the pool is spent, and on a joining machine whose id block
    // is spent: the controller then waits with id 0 at the head of the
    // pending list, a block is asked for, and it is stored in the instance's
    // local slot once its id comes. Otherwise the next id is written into the
    // creation packet and the controller is registered and announced
    // (FinalizeLocalControllerCreation). The manager owns it until
    // RemoveInstance.
    InstanceNetworkController* CreateLocalController(Instance* instance, const ControllerCreationData& data);
    // A generator's spawn of a kind that is not spawn-controlled.
    InstanceNetworkController* CreateLocalController(Instance* instance, const SpawnControllerCreationData& data);
    InstanceNetworkController* CreatePlayerLocalController(Instance* instance, const ControllerCreationData& data);
    InstanceNetworkController* CreateAILocalController(Instance* instance, const ControllerCreationData& data);
    InstanceNetworkController* CreateSpawnLocalController(Instance* instance, const SpawnControllerCreationData& data);
    // Without a creation packet; `broadcast` asks for the partner's remote
    // controller on its own copy when creation packets are held back.
    InstanceNetworkController* CreateLocalControllerForInstance(Instance* instance, bool broadcast);
    InstanceNetworkController* CreateAILocalControllerForInstance(Instance* instance, bool broadcast);
    // Registers a local controller at the head of its bucket and announces it:
    // its creation packet while creation sends are allowed, else (when
    // `broadcast`) CreateRemoteControllerPacket {id, intro unique id}.
    void FinalizeLocalControllerCreation(InstanceLocalController* controller, bool broadcast);
    // The replica's controller of an instance the partner made under
    // `networkId`: a remote entry of the kind's class owned by the remote
    // player, stored in the instance's remote slot; null for id 0, an id
    // another remote controller or another instance's local one holds, or a
    // spent pool.
    InstanceNetworkController* CreateRemoteController(Instance* instance, uint16_t networkId, NetworkControllerKind kind);
    InstanceNetworkController* CreateAIRemoteController(Instance* instance, uint16_t networkId) {
        return CreateRemoteController(instance, networkId, NetworkControllerKind::kAI);
    }
    InstanceNetworkController* CreatePlayerRemoteController(Instance* instance, uint16_t networkId) {
        return CreateRemoteController(instance, networkId, NetworkControllerKind::kPlayer);
    }
    // Drops the instance's controllers: pending ones of it or its parent, the
    // sections' of a composite, its local one (announced with
    // InstanceRemovePacket when `broadcast` and its removal is shared) and its
    // remote one; both slots are cleared.
    void RemoveInstance(Instance* instance, bool broadcast);
    // The live controllers of the tables: local ones (those waiting for
    // ids included) and remote ones.
    int32_t LocalControllerCount() const;
    int32_t RemoteControllerCount() const;
    // The registered local controllers, bucket by bucket.
    std::vector<InstanceNetworkController*> LocalControllers() const;
    // What the tables ask of the objects above: a composite's sections, whether
    // an instance's removal is shared with the partner, whether it keeps its
    // owner when the partner goes (a player character), and whether it is an
    // enemy. Installed by the shell; none: no sections, not shared, taken
    // over, not an enemy.
    struct ControllerTableHooks {
        int32_t (*sectionCount)(const Instance* composite) = nullptr;
        Instance* (*sectionInstance)(const Instance* composite, int32_t index) = nullptr;
        bool (*removalShared)(const Instance* instance) = nullptr;
        bool (*keepsOwner)(const Instance* instance) = nullptr;
        bool (*isEnemy)(const Instance* instance) = nullptr;
        // An enemy remote controller was made for the instance: a composite
        // marks its object state as followed from the partner (flag 0x20 set,
        // 0x40 clear).
        void (*enemyRemoteMade)(Instance* instance) = nullptr;
    };
    static ControllerTableHooks s_tableHooks;
    // ---- Network ids: the host gives them from its counter; a joining
    // machine takes blocks of the host's counter ----
    static constexpr uint16_t kNetworkIDBlockRequest = 10000;
    // The id the next local controller gets (on a joining machine: while its
    // block lasts) and the last id of the block (0: none yet).
    uint16_t NextNetworkID() const { return static_cast<uint16_t>(m_lastNetworkId + 1); }
    uint16_t NetworkIDBlockLast() const { return m_blockLastId; }
    bool NetworkIDRequestOutstanding() const { return m_idRequestOutstanding; }
    // Local controllers waiting for ids (made with id 0 while the block was spent).
    int32_t PendingControllerCount() const;
    // Whether a local controller of `instance` waits for its id.
    bool HasPendingController(const Instance* instance) const;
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

    // The play-started byte: set when the loading display closes (with the
    // next keep-alive time, the gate, 1000 ms later) and when the main menu
    // is entered; cleared by each level load and the player death reset.
    // Attacks of gated sources on players count only once the gate time is
    // reached.
    uint8_t m_inGame = 0;
    uint32_t m_inGameGateTime = 0;
    bool IsJoiningSession() const { return false; }
    // Raised while the joining machine loads the level again from the host's
    // save buffer: the main unit takes the host's offset.
    bool LoadingFromBuffer() const { return m_loadingFromBuffer; }
    void SetLoadingFromBuffer(bool on) { m_loadingFromBuffer = on; }
    // The voice playback's sound goes (net/voice_chat.h).
    void ReleaseVoiceSound();

    // The relocation offset stored for a unit (created zero when missing).
    float* LookupUnitRecord(int32_t unitId) {
        return reinterpret_cast<float*>(m_unitRecords.FindOrInsert(static_cast<uint32_t>(unitId)));
    }
    NetworkUnitRecordMap& UnitRecords() { return m_unitRecords; }

    // ---- Level start: the ready handshake and the join-in-progress bytes ----
    // The players on this machine in a session (the signed-in user).
    static constexpr int32_t kLocalPlayers = 1;
    // How many players reported ready for the level being started: this
    // machine counts itself, a partner's LevelLoadSyncPacket adds one.
    int32_t ReadyCount() const { return m_readyCount; }
    void AddReadyPlayer() { ++m_readyCount; }
    bool AreAllPlayersReady() const { return m_readyCount == kLocalPlayers + m_remoteCount; }
    // Before each level load and at a death reset: nobody is ready (when
    // logged on); in a session the retry list is emptied.
    void ResetReadyStateAndRetryList();
    // A partner's level load starts this machine's next level: nobody is
    // ready from now on, and the level-load start that follows keeps what
    // arrived meanwhile (a partner that loads faster may send its ready
    // signal before this machine's load begins; wiping it then would leave
    // both machines waiting for each other).
    void ResetReadyForRequestedLevel();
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

    // Raised when the host lets its partner know that no save buffers follow a
    // level start; the partner's wait for them ends.
    bool ExtraDataFlag() const { return m_extraDataFlag; }
    void SetExtraDataFlag(bool on) { m_extraDataFlag = on; }
    // The session's level end: noted once, with the play time it came with;
    // and this machine's own level end (0: not reached), which the level-end
    // screen sets. Reset forgets both.
    bool LevelEndNoted() const { return m_levelEndNoted; }
    uint64_t LevelEndTimeMs() const { return m_levelEndTime; }
    void NoteLevelEnd(uint64_t ms) {
        m_levelEndNoted = true;
        m_levelEndTime = ms;
    }
    uint64_t OwnLevelEndTimeMs() const { return m_ownLevelEndTime; }
    void SetOwnLevelEndTimeMs(uint64_t ms) { m_ownLevelEndTime = ms; }
    // The front end's level choice as the session keeps it (the level's low
    // 16 bits, the selection byte and value); Reset forgets it.
    int32_t SelectedLevel() const { return m_selectedLevel; }
    uint8_t LevelSelectionByte() const { return m_levelSelectionByte; }
    int32_t LevelSelectionValue() const { return m_levelSelectionValue; }
    void StoreLevelSelection(int32_t level, uint8_t selection, int32_t value) {
        m_selectedLevel = level & 0xFFFF;
        m_levelSelectionByte = selection;
        m_levelSelectionValue = value;
    }
    // The post-reset flag of the session; a level change clears it.
    bool PostResetFlag() const { return m_postResetFlag; }
    void SetPostResetFlag(bool on) { m_postResetFlag = on; }
    void ClearPostResetFlag() { m_postResetFlag = false; }
    // The lobby of an invitation accepted during play (0: none); taken up by
    // the front end once play is left.
    uint64_t PendingInviteLobby() const { return m_pendingInviteLobby; }
    void SetPendingInviteLobby(uint64_t lobby) { m_pendingInviteLobby = lobby; }
    // The lobby the last AcceptInvite asked to join (0: none).
    uint64_t JoinRequestedLobby() const { return m_joinRequestedLobby; }
    // Sends to every remote player what is ready for them (FlushReliable and
    // FlushUnreliable).
    void FlushSendBuffers();

    // Host only: the join-in-progress transfer of the save buffer to the
    // player (nothing for a null player or on a client). The level code,
    // which owns the save buffers, installs the sender (`s_joinInProgressSender`).
    void SendJoinInProgressPackets(NetworkPlayer* player);
    using JoinInProgressSender = void (*)(NetworkManagerPC* network, NetworkPlayer* player);
    static JoinInProgressSender s_joinInProgressSender;

    // Creation packets and state sends stop while the host sends its save
    // buffer to a joining partner, and start again once the partner took it.
    bool CreationSendsAllowed() const { return m_creationSendsAllowed; }
    bool SendsAllowed() const { return m_sendsAllowed; }
    void DisallowCreationPacketSends() { m_creationSendsAllowed = false; }
    void DisallowSends() { m_sendsAllowed = false; }
    void AllowCreationPacketSends() { m_creationSendsAllowed = true; }
    void AllowSends() { m_sendsAllowed = true; }
    // The partner has introduced its instances (InstancesIntroducedPacket);
    // Reset forgets it.
    bool PartnerInstancesIntroduced() const { return m_partnerInstancesIntroduced; }
    void SetPartnerInstancesIntroduced(bool on) { m_partnerInstancesIntroduced = on; }
    // Received packets waiting in the retry list.
    int32_t RetryCount() const { return m_retryCount; }
    // The packet waiting at `index` of the retry list (null outside).
    const Packet* RetryPacket(int32_t index) const;

    // The checkpoint saves awaiting the host's confirmation.
    NetworkSaveManager& SaveManager() { return m_saveManager; }

    // The game flow's: a session lost while a level loaded, its reason (0:
    // none), reported when play starts.
    int32_t DeferredSessionLoss() const { return m_deferredSessionLoss; }
    void SetDeferredSessionLoss(int32_t reason) { m_deferredSessionLoss = reason; }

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
    // A session's level load holds play from its start until a countdown has
    // run out.
    void RaiseHandshakeFlag() { m_handshakeFlag = true; }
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
    // A joining machine has had the host's start since its level load
    // began: a host that loads first starts its round trip from its own
    // post-load wait, and the start can reach the partner while it still
    // loads. Its own post-load wait must not open again for a start that
    // has come and gone.
    bool StartReceivedForLevel() const { return m_startReceivedForLevel; }
    void ForgetReceivedStart() { m_startReceivedForLevel = false; }
    // Logs the countdown's state on the session channel.
    void PrintGameplayTimerStats() const;
    // Save buffers may be received once play starts.
    bool ReceivingSaveBuffers() const { return m_receivingSaveBuffers; }
    void SetReceivingSaveBuffers() { m_receivingSaveBuffers = true; }
    // Hands the instance of a local controller to the partner (nothing for
    // null): while a partner is present and the controller is the registered
    // local one of its instance, InstanceTakeControlPacket {its id, the
    // network id of `second`'s controller (0 without), flag, index} goes to
    // the partner and a remote controller under the same id, owned by the
    // partner, takes the instance (its local controller is dropped). Every
    // call is counted and its controller kept for identity only: it may be
    // freed by then.
    void TransferInstanceControl(InstanceNetworkController* controller, Instance* second = nullptr, uint32_t flag = 0,
                                 uint16_t index = 0);
    int32_t TransferCount() const { return m_transferCount; }
    const InstanceNetworkController* LastTransferred() const { return m_lastTransferred; }
    // A local controller under a network id the partner already uses for the
    // instance (a hand-over to this machine), with InstanceSwitchPacket
    // {id, -1, second id} as its creation packet: registered and announced
    // without asking for ids; the caller stores it as the instance's local
    // controller. Null with no local player, for id 0, an id another
    // instance holds, or a spent pool.
    InstanceNetworkController* CreateLocalControllerWithId(Instance* instance, uint16_t networkId, uint16_t secondId);

protected:
    // Deletes every player (no leave path: the session is simply gone).
    void ClearPlayers();
    void SetLocalPlayer(std::unique_ptr<NetworkPlayer> player);
    // The partner takes the remote slot without being told anything.
    void SetRemotePlayer(std::unique_ptr<NetworkPlayer> player);
    void SetHostPlayer(NetworkPlayer* player) { m_hostPlayer = player; }
    void SetJoinRequestedLobby(uint64_t lobby) { m_joinRequestedLobby = lobby; }
    void ClearPendingLobbyJoin() { m_pendingLobbyJoin = false; }
    // Empties the retry list: each packet goes back to the pool.
    void ClearRetryList();
    // Offers every waiting packet to its handler again, in arrival order.
    void RunRetryList();
    // The head block has left: it is emptied and the next block becomes the head.
    void PopReliableHead();
    void ClearUnreliableBatch() {
        m_batch.bytes = 0;
        m_batch.packets = 0;
    }
    uint64_t m_lastUpdateTime = 0;
    // Whether the per-second tick runs (a session set up by hand runs it
    // only when its test asks).
    virtual bool SessionClockRuns() const { return true; }

private:
    int32_t m_sessionOperation = kOperationNone;
    bool m_pendingLeave = false;
    std::unique_ptr<NetworkPlayer> m_localPlayers[kLocalPlayers];
    std::unique_ptr<NetworkPlayer> m_remotePlayers[1];
    uint8_t m_localCount = 0;
    uint8_t m_remoteCount = 0;
    NetworkPlayer* m_hostPlayer = nullptr;
    uint8_t m_publicLobby = 1;
    uint8_t m_ranked = 0;
    bool m_rejoin = false;
    bool m_pendingLobbyJoin = false;
    uint64_t m_pendingJoinLobby = 0;
    uint32_t m_frameCount = 0;
    NetworkStatistics m_statistics;
    // The per-second tick: the host's clock to the partner and the
    // arbitration pass, or a client's keep-alive; after a stall it fires on
    // consecutive steps until its deadline has caught up.
    void PerSecondTick(uint64_t now);
    int64_t m_hostClockOffset = 0;
    int64_t m_latency = 0;
    uint64_t m_nextSecond = 0;
    std::list<std::unique_ptr<qel::ArbitrationEvent>> m_arbitration;
    bool m_keepSentLog = false;
    std::vector<uint8_t> m_sentLog;
    int32_t RemoteSlotOf(const NetworkPlayer* player) const;
    bool IsLocalPlayerObject(const NetworkPlayer* player) const;
    // Forgets `player` as the sender of the waiting packets (it is going).
    void ForgetRetrySender(const NetworkPlayer* player);
    struct ReliableRing {
        std::vector<uint8_t> data = std::vector<uint8_t>(static_cast<size_t>(kReliableBlocks) * kReliableBlockSize);
        uint32_t bytes[kReliableBlocks] = {};
        uint16_t head = 0;
        uint16_t count = 0;
    };
    ReliableRing m_ring;
    struct BatchBuffer {
        uint8_t data[kUnreliableBatchSize] = {};
        uint16_t bytes = 0;
        uint16_t packets = 0;
    };
    BatchBuffer m_batch;
    qel::FixedAllocator m_packetPool{static_cast<uint32_t>(kPacketBlockSize), kPacketPoolInitialCount,
                                     kPacketPoolGrowth, 0};
    uint32_t m_packetsInUse = 0;
    struct RetryNode {
        Packet* packet;
        NetworkPlayer* sender;
        RetryNode* next;
        uint64_t since = 0;   // session clock when it first waited
    };
    RetryNode* m_retryHead = nullptr;
    RetryNode* m_retryTail = nullptr;
    int32_t m_retryCount = 0;
    int32_t m_retryDepth = 0;
    NetworkSaveManager m_saveManager;
    qel::FixedAllocator m_blockPool{kNetworkBlockSize, kNetworkBlockPoolInitialCount, g_networkBlockPoolGrowth, 0};
    // Takes the next id this machine may give; 0 when a joining machine's
    // block is spent (or every id is in use).
    uint16_t TakeNetworkID();
    template <class Controller>
    Controller* NewLocal(Instance* instance);
    template <class Controller>
    Controller* NewRemote(Instance* instance);
    // A local controller may be made: an instance and a local player.
    bool CanCreateLocal(const Instance* instance) const { return instance != nullptr && GetLocalPlayer(0) != nullptr; }
    // Steps 2-4 of every local controller's creation (null `controller`: a
    // spent pool).
    InstanceNetworkController* MakeLocal(InstanceLocalController* controller, std::unique_ptr<Packet> creation, bool broadcast);
    // The entry holding `controller` is unlinked from its table or the
    // pending list and destroyed; a controller in none is left alone.
    void Unlink(InstanceNetworkController* controller);
    // Destroys a controller of the pools and gives its block back.
    void Destroy(InstanceNetworkController* controller);
    // A local controller of the instance's kind replaces the entry that
    // followed the departed or former host.
    void TakeOver(InstanceNetworkController* remote);
    // Updates every local controller, bucket by bucket.
    void UpdateLocalControllers(uint32_t elapsedMs);
    InstanceNetworkController* m_localTable[kControllerBuckets] = {};
    InstanceNetworkController* m_remoteTable[kControllerBuckets] = {};
    // Waiting for ids, newest first, chained through `next`.
    InstanceNetworkController* m_pendingHead = nullptr;
    // The entries of one table (the table's flag), bucket by bucket.
    std::vector<InstanceNetworkController*> TableEntries(InstanceNetworkController* const* table, uint32_t flag) const;
    uint16_t m_blockLastId = 0;
    bool m_idRequestOutstanding = false;
    uint32_t m_lastGameTime = 0;
    bool m_gameTimeSeen = false;
    static constexpr uint32_t kLocalControllerBlock = static_cast<uint32_t>(
        std::max({sizeof(InstanceLocalController), sizeof(PlayerLocalController), sizeof(SpawnLocalController)}));
    static constexpr uint32_t kRemoteControllerBlock = static_cast<uint32_t>(std::max(
        {sizeof(InstanceRemoteController), sizeof(PlayerRemoteController), sizeof(AIRemoteController)}));
    qel::FixedAllocator m_localPool{kLocalControllerBlock, 500, 50, 16};
    qel::FixedAllocator m_remotePool{kRemoteControllerBlock, 500, 50, 16};
    uint16_t m_lastNetworkId = 0;
    NetworkUnitRecordMap m_unitRecords;
    int32_t m_readyCount = 0;
    bool m_readyKept = false;   // the next ResetReadyStateAndRetryList keeps the count
    int32_t m_selectedLevel = 0;
    uint8_t m_levelSelectionByte = 0;
    int32_t m_levelSelectionValue = 0;
    bool m_levelStart = false;
    bool m_loadingSaveGame = false;
    bool m_joiningInProgress = false;
    int32_t m_onlineStatus = 0;
    NetworkErrorManager m_errorManager;
    bool m_gameInProgress = false;
    bool m_saveDataRequested = false;
    bool m_creationSendsAllowed = true;
    bool m_sendsAllowed = true;
    int32_t m_gameplayTimer = 0;
    int32_t m_handshakeCount = 0;
    bool m_handshakeFlag = false;
    bool m_gameplayTimerWait = false;
    bool m_secondStartFlag = false;
    bool m_startReceivedForLevel = false;
    bool m_receivingSaveBuffers = false;
    bool m_loadingFromBuffer = false;
    bool m_extraDataFlag = false;
    bool m_partnerInstancesIntroduced = false;
    uint64_t m_pendingInviteLobby = 0;
    uint64_t m_joinRequestedLobby = 0;
    bool m_postResetFlag = false;
    bool m_levelEndNoted = false;
    uint64_t m_levelEndTime = 0;
    uint64_t m_ownLevelEndTime = 0;
    int32_t m_transferCount = 0;
    const InstanceNetworkController* m_lastTransferred = nullptr;
    int32_t m_deferredSessionLoss = 0;
};

// The session over the online service: lobbies of two members, peer-to-peer
// messages, and the settings the session code reads. Its binders are
// registered, when it is made, with the client current then; their records
// arrive only inside the frame step (SteamAPI_RunCallbacks).
class NetworkManagerPC : public NetworkManager {
public:
    // Session states.
    static constexpr int32_t kStateIdle = 0;
    static constexpr int32_t kStateInLobby = 1;
    static constexpr int32_t kStateConnected = 2;   // a local and a remote player
    static constexpr uint32_t kDefaultNetworkTimeoutMs = 3000;
    static constexpr uint32_t kDefaultPingIntervalMs = 16;
    static constexpr int32_t kMaxChatEntries = 10;
    // The largest message read into the receive path's static buffer; a
    // larger one gets a buffer of its own up to kMaxMessageSize, beyond which
    // it is dropped.
    static constexpr uint32_t kReceiveBufferSize = 524288;
    static constexpr uint32_t kMaxMessageSize = 8u * 1024u * 1024u;

    NetworkManagerPC();
    ~NetworkManagerPC() override;

    // Reads "NetworkTimeout" and "PingInterval" from the settings store (both
    // back to their defaults and written when either is missing) and notes
    // the ping clock.
    int32_t Init() override;
    // The full frame step: the online service's records, the ping, the base
    // step, the peers' messages, the timeout watch, a pending join, a forced
    // death reset and the lobby chat's expiry, then the service's records
    // once more.
    void Update() override;
    int32_t JoinGameByIndex(int32_t index) override;
    int32_t JoinGame() override;
    int32_t LeaveGame() override;
    int32_t CreateGame() override;
    int32_t FindGames() override;
    // The signed-in user owns the current lobby.
    bool IsHost() const override;
    bool IsLoggedOn(int32_t) const override { return IsLoggedOn(); }
    bool IsLoggedOn() const override;
    bool IsInLobby(int32_t) const override { return IsInLobby(); }
    bool IsInLobby() const override { return m_sessionState == kStateInLobby; }
    bool IsInOnlineSession(int32_t) const override { return IsInOnlineSession(); }
    bool IsInOnlineSession() const override {
        return IsLoggedOn() && (m_sessionState == kStateInLobby || m_sessionState == kStateConnected);
    }
    bool IsSignedIn() const override { return IsLoggedOn(); }
    bool IsIdle() const override { return m_sessionState == kStateIdle; }
    // Opens the overlay's lobby-invite dialog.
    bool ShowInviteOverlay() override;
    // Asks for the lobby's data; its answer makes the checked join
    // (JoinLobbyChecked). The invite info is unused.
    void AcceptInvite(uint64_t lobby, const void* inviteInfo = nullptr) override;
    int32_t GetLobbyCount() const override { return static_cast<int32_t>(m_foundLobbies.size()); }
    bool GetGameInfo(NetworkGameInfo* out, int32_t index) override;
    // The head block of the remote player's reliable ring leaves as one
    // reliable message and the ring moves on (one block per flush).
    void FlushReliable(int32_t playerIndex) override;
    // The unreliable batch leaves as one unreliable message.
    void FlushUnreliable(NetworkPlayer* player) override;
    // The current lobby is set and the session state is above idle.
    bool IsInSession() const { return LobbyIsCurrent() && m_sessionState > kStateIdle; }
    bool GetCreateGameFailed() const { return m_createFailed != 0; }
    // The join of a lobby one was invited to, or named at start: its content
    // pack must be here (else the missing-pack notice), and no level may be
    // loading. Outside play (or at the main menu) it leaves the session it is
    // in, starts the join and leads the menus to the join screen; during play
    // it asks the player once per lobby. True only when the lobby was joined,
    // which it never is at once (the join ends in OnLobbyEntered).
    bool JoinLobbyChecked(uint64_t lobby);
    // The answer to the invite question: yes leaves the game for the front
    // end, whose main menu takes the pending invitation; no forgets it.
    void OnInviteConfirmed(bool yes);
    // Writes the lobby's data keys (the owner's writes alone take effect).
    void WriteLobbyData(uint64_t lobby);
    // Sends a chat message to the lobby (with its terminating zero).
    bool SendLobbyChatMessage(const char* text);
    // Completed lobby searches.
    uint32_t ListGeneration() const { return m_listGeneration; }
    // Found lobby `index`'s id; 0 outside the list.
    uint64_t FoundLobbyId(int32_t index) const {
        return index >= 0 && index < GetLobbyCount() ? m_foundLobbies[static_cast<size_t>(index)].lobby : 0;
    }
    // Two found lobbies change places (the menus' sorts); nothing when either
    // index is outside the list.
    void SwapFoundLobbies(int32_t a, int32_t b) {
        if (a >= 0 && b >= 0 && a < GetLobbyCount() && b < GetLobbyCount())
            std::swap(m_foundLobbies[static_cast<size_t>(a)], m_foundLobbies[static_cast<size_t>(b)]);
    }
    // A session set up by hand runs its clock, ping and timeout watch only
    // when its test turns them on.
    void SetSessionTimers(bool on) { m_handTimers = on; }

    // A member of the lobby becomes a player: the signed-in user's id goes to
    // the local slot (the menus hear OnLobbyJoined and the host broadcasts its
    // settings), any other through AddRemotePlayer. With both present the
    // session is connected; the lobby's owner becomes the host player; the
    // controller state is broadcast; a partner arriving while the host plays
    // raises the forced death reset. A slot already taken refuses the player
    // with a line on the session channel (null).
    NetworkPlayer* AddPlayer(uint64_t steamId);
    // Closes the peer session with the remote player or removes the local
    // one; the session state is back to "in a lobby" in every case.
    void RemovePlayer(uint64_t steamId);
    int32_t SessionState() const { return m_sessionState; }
    uint64_t CurrentLobby() const { return m_currentLobby; }
    // The signed-in user's id (a stand-in id while no user is signed in).
    uint64_t UserId() const;
    // Raised when a partner arrives during play: the next frame step runs the
    // player-death reset once.
    bool ForcedDeathReset() const { return m_forcedDeathReset; }
    // The pending session-event word: bit n stands for a notice of kind n
    // (OnlineMenuNotice) that a session callback raised and no online menu
    // has taken yet. A bit is cleared when a notice of its kind reaches an
    // online menu state, and the whole word by Reset.
    uint32_t PendingSessionEvents() const { return m_pendingSessionEvents; }
    void Reset() override;
    uint32_t NetworkTimeoutMs() const { return m_networkTimeoutMs; }
    // A machine told to wait longer for its partners (a longer
    // "NetworkTimeout") gives its own operations as long before it asks.
    int32_t OperationWaitMs() const override {
        return static_cast<int32_t>(std::max<uint32_t>(NetworkErrorManager::kOperationWaitMs,
                                                       std::min<uint32_t>(m_networkTimeoutMs, 0x7FFFFFFF)));
    }
    uint32_t PingIntervalMs() const { return m_pingIntervalMs; }
    uint32_t LastPingTick() const { return m_lastPingTick; }
    bool OverlayActive() const { return m_overlayActive != 0; }
    // Peer messages dispatched, and those dropped because their sender is
    // not the remote player of the current lobby.
    uint64_t MessagesDispatched() const { return m_messagesDispatched; }
    uint64_t MessagesDropped() const { return m_messagesDropped; }
    // Bytes this machine handed to the online service in messages.
    uint64_t BytesSent() const { return m_bytesSent; }

    struct ChatEntry {
        uint64_t sender = 0;
        char text[128] = {};
        uint32_t expiry = 0;
    };
    int32_t ChatCount() const { return m_chatCount; }
    const ChatEntry& Chat(int32_t index) const { return m_chat[index]; }
    // Appends an entry that expires 10,000 ms from now (the oldest goes when full).
    void AddChatEntry(uint64_t sender, const char* text);

    // The session as a test sets it up without a lobby: online or not, this
    // machine's role and the number of remote players. It stands for a lobby
    // entered by a signed-in user: the players are made (the partner under a
    // stand-in id) and the session state follows.
    void SetSession(bool online, bool host, int32_t remotePlayers);

    // ---- the online service's records ----
    void OnLobbyEntered(stm::LobbyEnter_t* record);
    void OnLobbyChatUpdate(stm::LobbyChatUpdate_t* record);
    void OnSteamServersDisconnected(stm::SteamServersDisconnected_t* record);
    void OnP2PSessionConnectFail(stm::P2PSessionConnectFail_t*) {}
    void OnP2PSessionRequest(stm::P2PSessionRequest_t* record);
    void OnGameLobbyJoinRequested(stm::GameLobbyJoinRequested_t* record);
    void OnLobbyInvite(stm::LobbyInvite_t*) {}
    void OnGameOverlayActivated(stm::GameOverlayActivated_t* record);
    void OnDlcInstalled(stm::DlcInstalled_t*) {}
    void OnLobbyChatMsg(stm::LobbyChatMsg_t* record);
    void OnLobbyCreated(stm::LobbyCreated_t* record, bool ioFailure);
    void OnLobbyMatchListCallback(stm::LobbyMatchList_t* record, bool ioFailure);
    // The data of a found lobby arrived (while searching).
    void OnFoundLobbyData(stm::LobbyDataUpdate_t* record);
    // The data of a lobby one was invited to arrived.
    void OnInviteLobbyData(stm::LobbyDataUpdate_t* record);
    // A member left: removed, with the menus told (the error watch's
    // partner-left mark).
    void OnMemberLeft(uint64_t member);

private:
    // A session callback's notice to the online menus, kept pending until
    // one takes it.
    void RaiseSessionEvent(OnlineMenuNotice notice, int32_t code = 0);
    // A lobby is current: the online service's, or the one SetSession stands for.
    bool LobbyIsCurrent() const { return m_currentLobby != 0 || m_handSession; }
    uint64_t LobbyOwner() const;
    bool IsLobbyMember(uint64_t user) const;
    NetworkPlayerPC* FindRemotePlayer(uint64_t steamId) const;
    NetworkPlayerPC* FindLocalPlayer(uint64_t steamId) const;
    // Reads every waiting peer message; a sender that is not the remote
    // player of the current lobby is dropped before dispatch.
    void ReceiveMessages();
    void ExpireChat();
    // The ping of a quiet partner and the watch that drops a silent one.
    void Ping();
    void TimeoutWatch();
    bool SessionClockRuns() const override { return !m_handSession || m_handTimers; }
    bool m_handTimers = false;
    uint32_t m_listGeneration = 0;

    int32_t m_sessionState = kStateIdle;
    uint64_t m_currentLobby = 0;
    bool m_handSession = false;
    bool m_handHost = false;
    uint8_t m_createFailed = 0;
    uint8_t m_overlayActive = 0;
    // The overlay's opening suspended the first player's device.
    bool m_overlaySuspendedDevice = false;
    bool m_forcedDeathReset = false;
    uint32_t m_pendingSessionEvents = 0;
    ChatEntry m_chat[kMaxChatEntries];
    int32_t m_chatCount = 0;
    struct FoundLobby {
        uint64_t lobby = 0;
        char hostName[256] = {};
        int32_t contentPack = 0;
        uint8_t dataReceived = 0;
    };
    std::vector<FoundLobby> m_foundLobbies;
    int32_t m_joinIndex = 0;
    uint32_t m_networkTimeoutMs = kDefaultNetworkTimeoutMs;
    uint32_t m_pingIntervalMs = kDefaultPingIntervalMs;
    uint32_t m_lastPingTick = 0;
    uint64_t m_messagesDispatched = 0;
    uint64_t m_messagesDropped = 0;
    uint64_t m_bytesSent = 0;

    stm::CCallResult<NetworkManagerPC, stm::LobbyCreated_t> m_lobbyCreated;
    stm::CCallResult<NetworkManagerPC, stm::LobbyMatchList_t> m_lobbyMatchList;
    stm::CCallback<NetworkManagerPC, stm::LobbyEnter_t> m_lobbyEnter;
    stm::CCallback<NetworkManagerPC, stm::LobbyChatUpdate_t> m_lobbyChatUpdate;
    stm::CCallback<NetworkManagerPC, stm::SteamServersDisconnected_t> m_serversDisconnected;
    stm::CCallback<NetworkManagerPC, stm::P2PSessionConnectFail_t> m_sessionConnectFail;
    stm::CCallback<NetworkManagerPC, stm::P2PSessionRequest_t> m_sessionRequest;
    stm::CCallback<NetworkManagerPC, stm::GameLobbyJoinRequested_t> m_lobbyJoinRequested;
    stm::CCallback<NetworkManagerPC, stm::LobbyInvite_t> m_lobbyInvite;
    stm::CCallback<NetworkManagerPC, stm::GameOverlayActivated_t> m_overlayActivated;
    stm::CCallback<NetworkManagerPC, stm::DlcInstalled_t> m_dlcInstalled;
    stm::CCallback<NetworkManagerPC, stm::LobbyChatMsg_t> m_lobbyChatMsg;
    // Registered on demand: to the found-lobby handler or the checked join.
    stm::CCallback<NetworkManagerPC, stm::LobbyDataUpdate_t> m_lobbyDataUpdate;
};

// Where the session code reads and writes its settings ("NetworkTimeout",
// "PingInterval" under the game's key); installed by the start-up. Null:
// the defaults, nothing written.
void NET_SetSettingsStore(qel::SettingsStore* store);

// The notices the online menus take from the session (a menu state that is
// one of the online states receives them through its notification hook).
enum class OnlineMenuNotice : int32_t {
    kLobbyJoined,
    kSessionLeft,
    kLobbyMembersChanged,
    kMemberLeft,
    kLobbyCreated,
    kLobbyListReceived,
    kJoinFailed,
    kLobbyDataUpdated,
    kOnlineFlag,
    kWaitForPlayersRemoved,
    kPartnerCharacterChanged,
    kPartnerLevelChanged,
};
// The online menu states: 5, 9, 11, 20-23, 26, 30, 33, 35, 37, 39, 41, 51.
bool NET_IsOnlineMenuState(int32_t state);
// Passes the notice to the current menu state when it is an online one;
// false when none took it.
bool NET_NotifyOnlineMenu(OnlineMenuNotice notice, int32_t code = 0);

// The frame sits above the network layer: it installs the forced death reset
// (the menus closed, the HUD's reset event, the player-death reset) and the
// stop of a movie that plays.
struct NetworkFrameHooks {
    void (*forcedDeathReset)() = nullptr;
    void (*stopMovie)() = nullptr;
    // Leaving a session: the user (pad) index of both players' slot entries
    // is cleared and the difficulty the host gave forgotten.
    void (*clearSlotUsers)() = nullptr;
    // The error watch's: play left for the front end, and the idle media
    // streams stopped.
    void (*leaveGameplay)() = nullptr;
    void (*stopIdleStreams)() = nullptr;
    // The pause-menu variant flag handed over and cleared (0 without).
    uint8_t (*takePauseMenuFlag)() = nullptr;
};

// What the lobby data and the lobby chat read of the game, installed by the
// shell: the index in the current level list of the last level player slot
// 0 has completed (-1: none), the localised name of a level of that list
// (null: none) and the localised text of an id.
struct SessionDataHooks {
    int32_t (*highestLevelId)() = nullptr;
    const char* (*levelName)(int32_t index) = nullptr;
    const char* (*localText)(int32_t id) = nullptr;
};
void NET_SetSessionDataHooks(const SessionDataHooks& hooks);
// The text id of the lobby chat's "says" word.
constexpr int32_t kTextChatSays = 5200;
void NET_SetFrameHooks(const NetworkFrameHooks& hooks);
const NetworkFrameHooks& NET_FrameHooks();

// Set while _IntroducePlayers waits for the partner; the session UI reads it.
bool NET_IsWaitingForPlayers();
void NET_SetWaitingForPlayers(bool on);

// The pause menu's waiting-to-unpause flags in a session: this machine's
// (`partner` false) and the partner's. Play resumes once both are set.
bool NET_IsWaitingToUnpause(bool partner);
void NET_SetWaitingToUnpause(bool partner, bool on);
// Set while the partner's pause holds this machine's play.
bool NET_IsPartnerPaused();
void NET_SetPartnerPaused(bool on);

// The notices and the question the session shows through the error display.
enum class OnlineNotice : int32_t {
    kContentPackMissing,
    kInviteQuestion,
    kDisconnected,
    // The error watch's: the sign-in lost, the session ended, the partner
    // left, and a create, join or find that takes too long (a question; a
    // plain notice when no operation runs).
    kConnectionLost,
    kSessionEnded,
    kPartnerLeft,
    kOperationCreating,
    kOperationJoining,
    kOperationFinding,
    kOperationFailed,
};

// The menus sit above the network layer: they install how a received packet
// reads the current menu state (-1: none) and closes the menus. Until then
// no menu state is current and nothing is closed.
struct SessionMenuHooks {
    int32_t (*currentMenuState)() = nullptr;
    void (*closeMenus)() = nullptr;
    // The online menu state `state` takes the notice.
    void (*onlineNotice)(int32_t state, OnlineMenuNotice notice, int32_t code) = nullptr;
    // Requests a menu state (recorded in the back history), clears that
    // history, runs the menu-state manager's update once, and closes the
    // yes/no and the confirmation dialog screens.
    void (*requestMenuState)(int32_t id) = nullptr;
    void (*clearMenuHistory)() = nullptr;
    void (*updateMenus)() = nullptr;
    void (*closeDialogScreens)() = nullptr;
    // Both player slots' set-up values start again (controller state and all).
    void (*resetSlotStates)() = nullptr;
    // The error display: a notice (`closed` runs when it is closed) or a
    // yes/no question (`answer` takes true for yes), the cancel of one, and
    // the dismissal of what is on show with the queue emptied. Until they are
    // installed a notice or question is a line on "OnlineMP".
    void (*showNotice)(OnlineNotice notice, void (*closed)()) = nullptr;
    void (*showQuestion)(OnlineNotice notice, void (*answer)(bool yes)) = nullptr;
    void (*cancelNotice)(OnlineNotice notice) = nullptr;
    void (*dismissNotices)() = nullptr;
};
void NET_SetSessionMenuHooks(const SessionMenuHooks& hooks);
const SessionMenuHooks& NET_SessionMenuHooks();
int32_t NET_CurrentMenuState();
void NET_CloseMenus();
// The menu states in which a session's play stands paused (the pause menu and
// the screens reached from it): 9, 11-18, 26, 28, 30, 33, 35, 37, 39, 41, 52.
bool NET_IsSessionPauseMenuState(int32_t state);

// Creates the singleton once (later calls return it).
NetworkManagerPC* CreateNetworkManager();
NetworkManagerPC* GetNetworkManager();
// A player list position as the session numbers players: in a session or a
// lobby, 0 and 1 swap when the first local player plays character slot 1 or
// above; outside one the user manager's slot for that player, or the index
// itself when it has none (-1 stays -1).
int32_t ResolvePlayerIndex(int32_t index);
// Deletes the singleton; safe to call again.
void DestroyNetworkManager();

// The identifier validity test: an account part (low 32 bits) of 0 is never valid.
bool IsValidSteamId(uint64_t id);

// An online session or lobby runs; this machine hosts it.
bool IsOnlineGameActive();
bool IsNetworkHost();


// Installs the network's entry of the streaming's unit hooks: the offset of a
// unit placed by its neighbour is kept in the unit record the partner reads.
void NET_InstallStreamUnitHooks();

// A network manager exists and its session test says the game is in one.
bool NETWORK_IsInSession();
