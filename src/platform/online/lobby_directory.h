// The lobby directory: what the online service's servers keep about lobbies,
// kept as one text file per lobby in the online folder, shared by every
// client that uses the same folder (two processes of one test share it
// through XDG_DATA_HOME). Only a lobby's owner writes its file; every reader
// treats a file as outside data.
//
// File "<online folder>/lobbies/<16 hex digits of the id>.lobby":
//   vemra-lobby 1
//   id 0180000112345678
//   owner 0110000112345678
//   limit 2
//   type 2
//   member 0110000112345678 40321 alice
//   data hostname alice
// Members are "member <user id> <port> <persona name>", in joining order;
// data lines "data <key> <value>". Names, keys and values are escaped: every
// byte at or below a space, 0x7F and '\' as \xHH. A file that does not parse,
// whose id is not its name's, whose owner is no member, that lists more
// members than its limit (at most 2), or that is larger than 64 KiB is
// "bad": searches and joins ignore it. Data values are cut at 255 bytes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/online/online_records.h"

namespace stm {

// The high 32 bits of every lobby id; the low 32 bits are the lobby's own.
constexpr uint32_t kLobbyIdHighBits = 0x01800001u;
constexpr int32_t kLobbyMemberLimit = 2;
constexpr size_t kLobbyDataMax = 255;     // key and value bytes
constexpr size_t kPersonaNameMax = 63;
constexpr size_t kLobbyFileMax = 64 * 1024;

struct LobbyMember {
    uint64_t id = 0;
    uint16_t port = 0;   // the member's peer port on 127.0.0.1
    std::string name;
};

struct LobbyRecord {
    uint64_t id = 0;
    uint64_t owner = 0;
    int32_t limit = kLobbyMemberLimit;
    LobbyType type = LobbyType::kPublic;
    std::vector<LobbyMember> members;
    std::vector<std::pair<std::string, std::string>> data;

    const LobbyMember* Member(uint64_t user) const;
    bool HasMember(uint64_t user) const { return Member(user) != nullptr; }
    void RemoveMember(uint64_t user);
    // Empty when the key is not set.
    std::string Data(std::string_view key) const;
    // The value is cut at 255 bytes; false for an empty or longer key.
    bool SetData(std::string_view key, std::string_view value);
};

// $XDG_DATA_HOME/vemra/online, else ~/.local/share/vemra/online (a relative
// "vemra-online" when neither is set); read anew at each call.
std::string OnlineFolder();
std::string LobbyFolder();
// The file of a lobby: its name is made from the id's digits alone.
std::string LobbyFilePath(uint64_t lobbyId);

// The files of the online folder (lobbies, leaderboards) are outside data:
// read whole up to `maxBytes` (kBad past it, for a link or a read error);
// replaced atomically, creating their folder (0700).
enum class FolderFileState { kGood, kMissing, kBad };
FolderFileState ReadFolderFile(const std::string& path, size_t maxBytes, std::string* text);
bool WriteFolderFile(const std::string& folder, const std::string& path, const std::string& text);

// False, with the reason, for text that is not a good lobby file.
bool ParseLobbyRecord(std::string_view text, LobbyRecord* out, std::string* why);
std::string FormatLobbyRecord(const LobbyRecord& record);

enum class LobbyFileState { kGood, kMissing, kBad };
LobbyFileState ReadLobbyFile(uint64_t lobbyId, LobbyRecord* out);
// Replaces the file atomically (a reader sees the old or the new file);
// creates the folders (0700). False when the file could not be written.
bool WriteLobbyFile(const LobbyRecord& record);
// Gives the record a fresh lobby id and writes its file, never replacing
// another lobby's. False when the folder cannot be written.
bool CreateLobbyFile(LobbyRecord* record);
void RemoveLobbyFile(uint64_t lobbyId);
// The ids of the folder's lobby files, ascending; other files are ignored.
std::vector<uint64_t> ListLobbyFiles();

}  // namespace stm
