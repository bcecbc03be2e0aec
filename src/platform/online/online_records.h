// The records the online stand-in delivers to its binders, the codes they
// carry and the handles of asynchronous calls. A record is delivered only
// inside OnlineClient::RunCallbacks, on the thread that runs it. Ids are the
// ones the game registers for; the field layouts are this stand-in's own.
#pragma once
#include <cstdint>

namespace stm {

// The handle of an asynchronous call; 0 means the call failed to start.
using CallHandle = uint64_t;
constexpr CallHandle kInvalidCallHandle = 0;

// Outcomes of an asynchronous call.
enum class Result : int32_t {
    kOK = 1,
    kFail = 2,
    kNoConnection = 3,
    kAccessDenied = 4,
    kTimeout = 5,
    kLimitExceeded = 6,
};

enum class LobbyType : int32_t { kPrivate = 0, kFriendsOnly = 1, kPublic = 2, kInvisible = 3 };

// Answers to a lobby entry.
enum class LobbyEnterResponse : uint32_t {
    kSuccess = 1,
    kDoesNotExist = 2,
    kNotAllowed = 3,
    kFull = 4,
    kError = 5,
    kBanned = 6,
};

// What happened to a lobby member (bits of LobbyChatUpdate_t::stateChange).
enum MemberStateChange : uint32_t {
    kMemberEntered = 0x1,
    kMemberLeft = 0x2,
    kMemberDisconnected = 0x4,
    kMemberKicked = 0x8,
    kMemberBanned = 0x10,
};

enum class ChatEntryType : uint8_t { kInvalid = 0, kChatMessage = 1 };

enum class LobbyComparison : int32_t { kEqual = 0, kNotEqual = 3 };

// Peer-to-peer delivery classes: reliable messages arrive once and in order,
// unreliable ones may be lost.
enum class P2PSend : int32_t { kUnreliable = 0, kReliable = 2 };

struct SteamServersDisconnected_t {
    static constexpr int32_t kCallbackId = 103;
    Result result;
};

struct GameOverlayActivated_t {
    static constexpr int32_t kCallbackId = 331;
    uint8_t active;
};

struct GameLobbyJoinRequested_t {
    static constexpr int32_t kCallbackId = 333;
    uint64_t lobbyId;
    uint64_t friendId;
};

struct LobbyInvite_t {
    static constexpr int32_t kCallbackId = 503;
    uint64_t inviterId;
    uint64_t lobbyId;
};

struct LobbyEnter_t {
    static constexpr int32_t kCallbackId = 504;
    uint64_t lobbyId;
    uint32_t chatPermissions;
    uint8_t locked;
    LobbyEnterResponse response;
};

// Lobby data (memberId == lobbyId) or a member's data changed, or a lobby's
// data arrived after RequestLobbyData; success 0 when the lobby is gone.
struct LobbyDataUpdate_t {
    static constexpr int32_t kCallbackId = 505;
    uint64_t lobbyId;
    uint64_t memberId;
    uint8_t success;
};

struct LobbyChatUpdate_t {
    static constexpr int32_t kCallbackId = 506;
    uint64_t lobbyId;
    uint64_t changedId;       // the member whose state changed
    uint64_t makingChangeId;  // who made the change (the member itself for entries and leaves)
    uint32_t stateChange;     // MemberStateChange bits
};

struct LobbyChatMsg_t {
    static constexpr int32_t kCallbackId = 507;
    uint64_t lobbyId;
    uint64_t userId;
    ChatEntryType entryType;
    uint32_t chatId;          // for GetLobbyChatEntry
};

struct LobbyMatchList_t {
    static constexpr int32_t kCallbackId = 510;
    uint32_t lobbiesMatching;
};

struct LobbyCreated_t {
    static constexpr int32_t kCallbackId = 513;
    Result result;
    uint64_t lobbyId;
};

// A board's handle (0: none) and a download's entries' handle.
using LeaderboardHandle = uint64_t;
using LeaderboardEntriesHandle = uint64_t;

struct LeaderboardFindResult_t {
    static constexpr int32_t kCallbackId = 1104;
    LeaderboardHandle board;
    uint8_t found;
};

struct LeaderboardScoresDownloaded_t {
    static constexpr int32_t kCallbackId = 1105;
    LeaderboardHandle board;
    LeaderboardEntriesHandle entries;
    int32_t count;
};

struct LeaderboardScoreUploaded_t {
    static constexpr int32_t kCallbackId = 1106;
    uint8_t success;
    LeaderboardHandle board;
    int32_t score;
    uint8_t changed;
    int32_t globalRankNew;
    int32_t globalRankPrevious;
};

struct LeaderboardEntry_t {
    uint64_t user;
    int32_t globalRank;
    int32_t score;
    int32_t details;
};

struct DlcInstalled_t {
    static constexpr int32_t kCallbackId = 1005;
    uint32_t appId;
};

struct P2PSessionRequest_t {
    static constexpr int32_t kCallbackId = 1202;
    uint64_t remoteId;
};

struct P2PSessionConnectFail_t {
    static constexpr int32_t kCallbackId = 1203;
    uint64_t remoteId;
    uint8_t error;            // 1: the peer could not be reached or went away
};

}  // namespace stm
