// The leaderboards the online service's servers keep, kept as one text file
// per board in the online folder, shared by every client of the folder (two
// processes of one test share it through XDG_DATA_HOME). Every reader treats
// a file as outside data.
//
// File "<online folder>/leaderboards/<board name>.board":
//   vemra-board 1
//   sort 2
//   display 1
//   entry 0110000112345678 1200
// sort: 1 ascending, 2 descending; display: 1 numeric, 2 seconds, 3
// milliseconds; one "entry <user id> <score>" per user, in any order. A board
// name is 1-128 bytes of letters, digits and '_' (no other name has a file).
// A file that does not parse, lists a user twice, holds more than 100,000
// entries or is larger than 4 MiB is "bad": the board is not found.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stm {

enum class LeaderboardSort : int32_t { kNone = 0, kAscending = 1, kDescending = 2 };
enum class LeaderboardDisplay : int32_t { kNone = 0, kNumeric = 1, kSeconds = 2, kMilliseconds = 3 };
// Which entries a download asks for.
enum class LeaderboardRequest : int32_t { kGlobal = 0, kGlobalAroundUser = 1, kFriends = 2 };
enum class LeaderboardUpload : int32_t { kNone = 0, kKeepBest = 1, kForceUpdate = 2 };

constexpr size_t kBoardNameMax = 128;
constexpr size_t kBoardFileMax = 4 * 1024 * 1024;
constexpr size_t kBoardEntriesMax = 100000;

struct BoardEntry {
    uint64_t user = 0;
    int32_t score = 0;
};

struct BoardRecord {
    LeaderboardSort sort = LeaderboardSort::kDescending;
    LeaderboardDisplay display = LeaderboardDisplay::kNumeric;
    std::vector<BoardEntry> entries;

    // The entries best first (by the board's sort; equal scores by user id),
    // so the entry at index i holds global rank i + 1.
    std::vector<BoardEntry> Ranked() const;
    // Keep-best: a new user's score is added; a known user's replaced only
    // when it is better by the board's sort. Force: always replaced. True
    // when the stored score changed.
    bool Upload(uint64_t user, int32_t score, LeaderboardUpload method);
};

bool IsBoardName(std::string_view name);
std::string LeaderboardFolder();
// Empty for a name that is not a board name.
std::string LeaderboardFilePath(std::string_view name);

bool ParseBoardRecord(std::string_view text, BoardRecord* out, std::string* why);
std::string FormatBoardRecord(const BoardRecord& record);

enum class BoardFileState { kGood, kMissing, kBad };
BoardFileState ReadBoardFile(std::string_view name, BoardRecord* out);
// Replaces the file atomically; false for a bad name or a folder that cannot
// be written.
bool WriteBoardFile(std::string_view name, const BoardRecord& record);

}  // namespace stm
