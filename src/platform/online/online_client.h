// One signed-in user of the online stand-in, with the interfaces the game
// calls: matchmaking over the lobby directory, peer-to-peer messages over
// ENet on 127.0.0.1, the user, friends' names, the overlay, voice
// (voice_codec.h), achievements and remote storage in local files
// (user_storage.h) and a least form of leaderboards. Several clients may live in one process (each is one machine) or
// in several processes that share the online folder. Nothing opens a socket
// until a lobby or a peer needs one. Main thread only; records reach the
// game's binders only inside RunCallbacks (remote storage says which of
// its calls other threads may make).
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/online/leaderboard_files.h"
#include "platform/online/lobby_directory.h"
#include "platform/online/online_binders.h"
#include "platform/online/online_records.h"
#include "platform/online/peer_links.h"
#include "platform/online/voice_codec.h"

namespace stm {

class OnlineClient;

class ISteamMatchmaking {
public:
    explicit ISteamMatchmaking(OnlineClient& client) : m_client(client) {}

    // Answered by LobbyCreated_t for the returned handle and, on success, by
    // LobbyEnter_t. At most 2 members whatever is asked.
    CallHandle CreateLobby(LobbyType type, int32_t maxMembers);
    // Filters of the next RequestLobbyList (cleared by it).
    void AddRequestLobbyListStringFilter(const char* key, const char* value, LobbyComparison comparison);
    // Public lobbies with a free place whose data pass the filters; answered
    // by LobbyMatchList_t for the returned handle.
    CallHandle RequestLobbyList();
    // Lobby `index` of the last list (0 outside it).
    uint64_t GetLobbyByIndex(int32_t index) const;
    // Asks the lobby's owner for a place; answered by LobbyEnter_t. False
    // when the request could not start (the answer still follows).
    bool JoinLobby(uint64_t lobby);
    void LeaveLobby(uint64_t lobby);
    // What this client last read of the lobby (0 or empty when it knows none).
    int32_t GetNumLobbyMembers(uint64_t lobby) const;
    uint64_t GetLobbyMemberByIndex(uint64_t lobby, int32_t index) const;
    int32_t GetLobbyMemberLimit(uint64_t lobby) const;
    uint64_t GetLobbyOwner(uint64_t lobby) const;
    // Owner only; the new owner must be a member.
    bool SetLobbyOwner(uint64_t lobby, uint64_t newOwner);
    std::string GetLobbyData(uint64_t lobby, const char* key) const;
    // Owner only: a member's write has no effect. The value is cut at 255 bytes.
    bool SetLobbyData(uint64_t lobby, const char* key, const char* value);
    // Reads the lobby anew; answered by LobbyDataUpdate_t.
    bool RequestLobbyData(uint64_t lobby);
    // Sends to every member, this one included; answered by LobbyChatMsg_t.
    bool SendLobbyChatMsg(uint64_t lobby, const void* body, int32_t size);
    // The entry's bytes (at most `capacity`); its length, 0 when unknown.
    int32_t GetLobbyChatEntry(uint64_t lobby, int32_t chatId, uint64_t* user, void* data, int32_t capacity,
                              ChatEntryType* type) const;

    // This client is a member of the lobby.
    bool IsMember(uint64_t lobby) const { return m_joined.count(lobby) != 0; }
    // The port a user of a lobby this client is in listens on (0: unknown).
    uint16_t MemberPort(uint64_t user) const;
    // The persona name a lobby this client knows lists for the user.
    std::string MemberName(uint64_t user) const;

private:
    friend class OnlineClient;
    struct PendingJoin {
        uint64_t lobby = 0;
        uint64_t owner = 0;
        uint64_t deadlineMs = 0;
    };
    struct ChatEntry {
        uint64_t lobby = 0;
        uint64_t user = 0;
        std::vector<uint8_t> bytes;
    };
    const LobbyRecord* Known(uint64_t lobby) const;
    bool Owns(uint64_t lobby) const;
    // Writes the owner's record and tells the other members.
    bool Publish(const LobbyRecord& record, uint64_t changed, uint32_t stateChange, uint64_t skip = 0);
    void ReplyJoin(PeerLink& link, uint64_t lobby, LobbyEnterResponse response);
    void EndJoin(uint64_t lobby, LobbyEnterResponse response);
    void OnControl(PeerLink& link, const uint8_t* bytes, size_t size);
    void OnJoinRequest(PeerLink& link, uint64_t lobby);
    void OnJoinReply(PeerLink& link, uint64_t lobby, uint32_t response);
    void OnLeave(PeerLink& link, uint64_t lobby);
    void OnLobbyChanged(PeerLink& link, uint64_t lobby, uint64_t changed, uint32_t stateChange);
    void OnChat(PeerLink& link, uint64_t lobby, const uint8_t* bytes, size_t size);
    void OnLinkClosed(uint64_t user);
    void CheckJoinDeadlines();
    void PostChat(uint64_t lobby, uint64_t user, const uint8_t* bytes, size_t size);

    OnlineClient& m_client;
    // Every lobby this client read, by id (the owner's copy is the file's).
    std::map<uint64_t, LobbyRecord> m_known;
    std::set<uint64_t> m_joined;
    std::vector<PendingJoin> m_pendingJoins;
    std::vector<std::pair<std::string, std::string>> m_filters;
    std::vector<uint64_t> m_listResult;
    std::deque<ChatEntry> m_chat;
    uint32_t m_firstChatId = 0;
};

// The state of a peer-to-peer session with a user.
struct P2PSessionState_t {
    uint8_t connectionActive = 0;
    uint8_t connecting = 0;
    uint8_t sessionError = 0;
    uint8_t usingRelay = 0;
    int32_t bytesQueuedForSend = 0;
    int32_t packetsQueuedForSend = 0;
    uint32_t remoteIP = 0;     // 127.0.0.1 in host order
    uint16_t remotePort = 0;
};

class ISteamNetworking {
public:
    explicit ISteamNetworking(OnlineClient& client) : m_client(client) {}

    // Opens the session with the user. False for an empty or oversized
    // message or a user this client cannot reach (no lobby it is in lists them).
    bool SendP2PPacket(uint64_t user, const void* data, uint32_t size, P2PSend type, int32_t channel = 0);
    bool IsP2PPacketAvailable(uint32_t* size, int32_t channel = 0) const;
    // Takes the next message: at most `capacity` bytes are copied and `size`
    // tells how many.
    bool ReadP2PPacket(void* dest, uint32_t capacity, uint32_t* size, uint64_t* sender, int32_t channel = 0);
    bool GetP2PSessionState(uint64_t user, P2PSessionState_t* state) const;
    // Lets the user's messages through (those held since its request too).
    bool AcceptP2PSessionWithUser(uint64_t user);
    // Drops the session and whatever of the user's messages wait.
    bool CloseP2PSessionWithUser(uint64_t user);

    static constexpr uint32_t kMaxReliableSize = 1024 * 1024;
    static constexpr uint32_t kMaxUnreliableSize = 64 * 1024;
    // Messages of one unaccepted user kept until its session is accepted.
    static constexpr size_t kMaxHeldMessages = 256;

    // Messages the stand-in dropped: from users whose session was closed or
    // never accepted, or beyond the held limit.
    uint64_t DroppedMessages() const { return m_dropped; }

private:
    friend class OnlineClient;
    enum class SessionKind { kRequested, kActive };
    struct Message {
        uint64_t sender = 0;
        std::vector<uint8_t> bytes;
    };
    struct Session {
        SessionKind kind = SessionKind::kRequested;
        std::deque<Message> held;
    };
    void OnMessage(uint64_t sender, const uint8_t* bytes, size_t size);
    void OnLinkClosed(uint64_t user);

    OnlineClient& m_client;
    std::map<uint64_t, Session> m_sessions;
    std::deque<Message> m_incoming;
    uint64_t m_dropped = 0;
};

// Voice results.
enum class VoiceResult : int32_t { kOK = 0, kNotRecording = 1, kNoData = 2, kBufferTooSmall = 3, kDataCorrupted = 4 };

class ISteamUser {
public:
    explicit ISteamUser(OnlineClient& client) : m_client(client) {}
    ~ISteamUser();
    bool BLoggedOn() const { return m_loggedOn; }
    // The stand-in's sign-in: a test signs the user off and on again.
    void SetLoggedOn(bool on) { m_loggedOn = on; }
    uint64_t GetSteamID() const;
    // Recording opens the microphone (or the tone, voice_codec.h); stopping
    // drops what was recorded and not yet taken.
    void StartVoiceRecording();
    void StopVoiceRecording();
    bool IsRecordingVoice() const { return m_recording; }
    // The compressed bytes waiting (kNoData: none yet; kNotRecording).
    VoiceResult GetAvailableVoice(uint32_t* compressedBytes);
    // Compressed only; whole records up to `capacity` and at most 620 bytes
    // a call (kBufferTooSmall when the first record does not fit).
    VoiceResult GetVoice(void* dest, uint32_t capacity, uint32_t* written);
    // 16-bit mono at 11,025 Hz; at most `capacity` (and 22,050) bytes a call.
    // The bytes are the partner's: bad records give kDataCorrupted, output
    // past the capacity kBufferTooSmall, and nothing is written.
    VoiceResult DecompressVoice(const void* compressed, uint32_t size, void* dest, uint32_t capacity,
                                uint32_t* written);
    static constexpr uint32_t kMaxCompressedVoice = 620;
    static constexpr uint32_t kMaxDecompressedVoice = 22050;
    static constexpr uint32_t kVoiceSampleRate = 11025;

private:
    // What was recorded since the last call goes to the encoder.
    void PumpVoice();
    OnlineClient& m_client;
    bool m_loggedOn = true;
    bool m_recording = false;
    std::unique_ptr<VoiceSource> m_source;
    std::unique_ptr<VoiceEncoder> m_encoder;
    std::unique_ptr<VoiceDecoder> m_decoder;
};

class ISteamFriends {
public:
    explicit ISteamFriends(OnlineClient& client) : m_client(client) {}
    const std::string& GetPersonaName() const;
    // The name a linked client or a known lobby gives the user; empty when unknown.
    std::string GetFriendPersonaName(uint64_t user) const;
    void SetInGameVoiceSpeaking(uint64_t user, bool speaking);
    bool IsSpeaking() const { return m_speaking; }
    // The stand-in has no overlay to show: each activation is recorded
    // (OnlineClient::OverlayActivations) and logged.
    void ActivateGameOverlay(const char* dialog);
    void ActivateGameOverlayToUser(const char* dialog, uint64_t user);
    void ActivateGameOverlayToStore(uint32_t appId);

private:
    OnlineClient& m_client;
    bool m_speaking = false;
};

class ISteamUtils {
public:
    // Activations are recorded as if an overlay showed them.
    bool IsOverlayEnabled() const { return true; }
};

// The user's stats: achievements by name, kept in the user's stats file of
// the online folder (user_storage.h) and read from it at first use;
// leaderboards are the online folder's board files (leaderboard_files.h),
// read anew by every call. A board handle is this client's: the board's
// place in its list of names.
class ISteamUserStats {
public:
    explicit ISteamUserStats(OnlineClient& client) : m_client(client) {}
    // False for an empty name; `achieved` says whether the user holds it.
    bool GetAchievement(const char* name, bool* achieved) const;
    // Marks it held for this run; StoreStats keeps it. False for a name the
    // stats file cannot hold (empty, longer than 127 bytes, a space or a
    // control byte).
    bool SetAchievement(const char* name);
    // Writes the stats file (atomically); false when it cannot be written.
    bool StoreStats();
    // Answered by LeaderboardFindResult_t: found when the board's file is
    // good. No handle for a name that is not a board name.
    CallHandle FindLeaderboard(const char* name);
    // Creates the board with this sort and display when it has no file (a
    // bad file is not replaced: not found).
    CallHandle FindOrCreateLeaderboard(const char* name, LeaderboardSort sort, LeaderboardDisplay display);
    const char* GetLeaderboardName(LeaderboardHandle board) const;
    int32_t GetLeaderboardEntryCount(LeaderboardHandle board) const;
    // Global: ranks start..end (1 first); around the user: ranks from the
    // user's own plus start to plus end (nothing when the user has no entry);
    // friends: every user of the folder's board (start and end not used).
    // Answered by LeaderboardScoresDownloaded_t.
    CallHandle DownloadLeaderboardEntries(LeaderboardHandle board, LeaderboardRequest request, int32_t start,
                                          int32_t end);
    // Entry `index` of a download; no details are kept (*details untouched).
    bool GetDownloadedLeaderboardEntry(LeaderboardEntriesHandle entries, int32_t index, LeaderboardEntry_t* entry,
                                       int32_t* details, int32_t maxDetails) const;
    // Answered by LeaderboardScoreUploaded_t (success 0 when the file could
    // not be read or written).
    CallHandle UploadLeaderboardScore(LeaderboardHandle board, LeaderboardUpload method, int32_t score,
                                      const int32_t* details, int32_t detailCount);

private:
    void Load() const;
    const std::string* BoardName(LeaderboardHandle board) const;
    LeaderboardHandle HandleOf(const std::string& name);
    OnlineClient& m_client;
    mutable bool m_loaded = false;
    mutable std::set<std::string> m_achieved;
    std::vector<std::string> m_boards;
    std::map<LeaderboardEntriesHandle, std::vector<LeaderboardEntry_t>> m_downloads;
    LeaderboardEntriesHandle m_lastDownload = 0;
};

// The user's remote storage: flat files of plain names (no separator, not
// "." or "..", at most 259 bytes), kept in the save folder
// (RemoteStorageFolder, user_storage.h) unless a test gives the client a
// folder of its own. Writes replace a file atomically. FileWrite, FileRead,
// FileExists and GetFileSize may run on any thread; the listing calls and
// SetFolder on the main thread only.
class ISteamRemoteStorage {
public:
    static constexpr int32_t kMaxNameBytes = 259;
    static constexpr int32_t kQuotaBytes = 100 * 1024 * 1024;

    // False for a bad name, a negative size, no room left in the quota, or a
    // file that could not be stored.
    bool FileWrite(const char* name, const void* data, int32_t size);
    // Reads at most `size` bytes of the file from its start; the bytes read
    // (0 for a missing file or a bad name).
    int32_t FileRead(const char* name, void* data, int32_t size) const;
    bool FileExists(const char* name) const;
    // The file's size in bytes (0 when it does not exist).
    int32_t GetFileSize(const char* name) const;
    // Lists the folder anew; GetFileNameAndSize reads that list.
    int32_t GetFileCount();
    // The file at `index` of the last listing: empty name and size 0 outside it.
    const char* GetFileNameAndSize(int32_t index, int32_t* size) const;
    // Bytes in total and left over the user's files.
    bool GetQuota(int32_t* total, int32_t* available) const;

    // The folder the files live in (with its last '/').
    std::string Folder() const;
    // Keeps this client's files in `folder` (empty: the save folder again).
    void SetFolder(std::string folder) { m_folder = std::move(folder); }

private:
    struct Listed {
        std::string name;
        int32_t size = 0;
    };
    std::string m_folder;
    std::vector<Listed> m_listing;
};

class OnlineClient {
public:
    // Signs `userName` in (its persona name is the name's first 63 bytes).
    explicit OnlineClient(std::string userName);
    ~OnlineClient();
    OnlineClient(const OnlineClient&) = delete;
    OnlineClient& operator=(const OnlineClient&) = delete;

    uint64_t UserId() const { return m_userId; }
    const std::string& PersonaName() const { return m_personaName; }

    ISteamMatchmaking& Matchmaking() { return m_matchmaking; }
    ISteamNetworking& Networking() { return m_networking; }
    ISteamUser& User() { return m_user; }
    ISteamFriends& Friends() { return m_friends; }
    ISteamUtils& Utils() { return m_utils; }
    ISteamUserStats& UserStats() { return m_stats; }
    ISteamRemoteStorage& RemoteStorage() { return m_storage; }

    // Handles what arrived from the peers, then runs every binder whose
    // record is waiting, in the order the records were made. Records made
    // while it runs wait for the next call.
    void RunCallbacks();

    struct OverlayActivation {
        std::string dialog;   // "LobbyInvite", "Achievements", "steamid", "store"
        uint64_t user = 0;
        uint32_t appId = 0;
    };
    const std::vector<OverlayActivation>& OverlayActivations() const { return m_overlay; }

    // Where the stand-in's notes go (overlay activations, refused peers);
    // the game installs its channel. Null: nowhere.
    using LogSink = void (*)(const char* line);
    static void SetLogSink(LogSink sink);

    // ---- used by the interfaces and the binders ----
    template <class T>
    void Post(const T& record) {
        Queue(T::kCallbackId, &record, sizeof record, kInvalidCallHandle, false);
    }
    template <class T>
    CallHandle PostResult(const T& record, bool ioFailure = false) {
        const CallHandle handle = ++m_lastHandle;
        Queue(T::kCallbackId, &record, sizeof record, handle, ioFailure);
        return handle;
    }
    PeerLinks& Links() { return m_links; }
    // What a link delivered once its far side named itself: a control frame
    // (its kind byte first), an unreliable message, or the link's end. The
    // bytes are the far side's and are checked before use.
    void HandleLinkEvent(PeerLinks::EventKind kind, PeerLink& link, const uint8_t* bytes, size_t size);
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void RecordOverlay(OverlayActivation activation);
    // The engine clock is not reachable from here: the stand-in times its
    // joins by the monotonic clock.
    static uint64_t NowMs();

private:
    friend class CCallbackBase;
    struct Waiting {
        int32_t id = 0;
        CallHandle handle = kInvalidCallHandle;
        bool ioFailure = false;
        std::vector<std::max_align_t> record;
    };
    void Queue(int32_t id, const void* record, size_t size, CallHandle handle, bool ioFailure);
    void Register(CCallbackBase* binder);
    void Unregister(CCallbackBase* binder);
    bool IsRegistered(const CCallbackBase* binder) const;
    void PumpLinks();
    bool AcceptHello(uint64_t user, uint16_t port, const PeerLink& link);

    std::string m_personaName;
    uint64_t m_userId;
    PeerLinks m_links;
    ISteamMatchmaking m_matchmaking{*this};
    ISteamNetworking m_networking{*this};
    ISteamUser m_user{*this};
    ISteamFriends m_friends{*this};
    ISteamUtils m_utils;
    ISteamUserStats m_stats{*this};
    ISteamRemoteStorage m_storage;
    std::vector<CCallbackBase*> m_binders;
    std::vector<Waiting> m_waiting;
    CallHandle m_lastHandle = 0;
    std::vector<OverlayActivation> m_overlay;
};

// The id of the user of that name: individual-account bits with the CRC-32
// of the name as the account part (1 where the CRC is 0).
uint64_t UserIdForName(const std::string& name);

}  // namespace stm
