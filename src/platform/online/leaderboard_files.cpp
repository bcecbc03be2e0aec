/*
 * Stores each leaderboard as a text file and turns it into a BoardRecord and back. Reading goes
 * from a board name to a path, through ReadFolderFile to ParseBoardRecord, which refuses the whole
 * file at the first bad line; writing formats the record and hands it to WriteFolderFile. Upload
 * changes a record in memory only, so WriteBoardFile must follow for other processes to see the
 * score. The entries are kept in no ranked order; Ranked sorts a copy.
 */
#include "platform/online/leaderboard_files.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <set>

#include "platform/online/lobby_directory.h"

namespace stm {
namespace {

constexpr char kHeader[] = "vemra-board 1";

// Strict: equal scores are not better in either direction, which the sort in Ranked and the
// keep-best test in Upload rely on.
bool Better(LeaderboardSort sort, int32_t a, int32_t b) {
    return sort == LeaderboardSort::kAscending ? a < b : a > b;
}

// Takes exactly 16 hex digits of either case, so the 64-bit value cannot overflow, and refuses id
// 0.
bool ParseUserId(std::string_view text, uint64_t* out) {
    if (text.size() != 16) return false;
    uint64_t value = 0;
    for (const char c : text) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return false;
        value = value << 4 | static_cast<uint64_t>(d);
    }
    *out = value;
    return value != 0;
}

// A signed 32-bit decimal.
bool ParseScore(std::string_view text, int32_t* out) {
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // Ten digits are enough for 2147483647 and stay far inside int64_t; a lone '-' is empty by now
    // and fails too.
    if (text.empty() || text.size() > 10) return false;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // Negating in 64 bits lets -2147483648 through, while 2147483648 without the sign is refused
    // below.
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

bool ParseSmall(std::string_view text, int32_t low, int32_t high, int32_t* out) {
    int32_t value = 0;
    if (!ParseScore(text, &value) || value < low || value > high) return false;
    *out = value;
    return true;
}

}  // namespace

std::vector<BoardEntry> BoardRecord::Ranked() const {
    std::vector<BoardEntry> ranked = entries;
    // Ties go to the lower user id, so the order does not depend on the file's. Descending scores
    // 50 (user 9), 70 (user 4) and 50 (user 2) give users 4, 2, 9.
    std::stable_sort(ranked.begin(), ranked.end(), [&](const BoardEntry& a, const BoardEntry& b) {
        if (a.score != b.score) return Better(sort, a.score, b.score);
        return a.user < b.user;
    });
    return ranked;
}

bool BoardRecord::Upload(uint64_t user, int32_t score, LeaderboardUpload method) {
    for (BoardEntry& e : entries) {
        if (e.user != user) continue;
        // An equal score is not better and stops here. Any method but kKeepBest goes on and
        // overwrites.
        if (method == LeaderboardUpload::kKeepBest && !Better(sort, score, e.score)) return false;
        const bool changed = e.score != score;
        e.score = score;
        return changed;
    }
    // The limit holds back new users only; those already listed were handled above.
    if (entries.size() >= kBoardEntriesMax) return false;
    entries.push_back(BoardEntry{user, score});
    return true;
}

bool IsBoardName(std::string_view name) {
    if (name.empty() || name.size() > kBoardNameMax) return false;
    for (const char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

std::string LeaderboardFolder() { return OnlineFolder() + "/leaderboards"; }

std::string LeaderboardFilePath(std::string_view name) {
    // An accepted name has no '/' or '.', so the path names one file directly in the folder.
    if (!IsBoardName(name)) return {};
    return LeaderboardFolder() + "/" + std::string(name) + ".board";
}

bool ParseBoardRecord(std::string_view text, BoardRecord* out, std::string* why) {
    auto fail = [&](const char* reason) {
        if (why != nullptr) *why = reason;
        return false;
    };
    if (text.size() > kBoardFileMax) return fail("larger than 4 MiB");
    BoardRecord record;
    std::set<uint64_t> users;
    bool header = false, haveSort = false, haveDisplay = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!header) {
            if (line != kHeader) return fail("not a board file");
            header = true;
            continue;
        }
        if (line.empty()) continue;
        const size_t space = line.find(' ');
        if (space == std::string_view::npos) return fail("a line without a value");
        const std::string_view key = line.substr(0, space);
        const std::string_view rest = line.substr(space + 1);
        int32_t value = 0;
        if (key == "sort") {
            if (haveSort || !ParseSmall(rest, 1, 2, &value)) return fail("bad sort");
            record.sort = static_cast<LeaderboardSort>(value);
            haveSort = true;
        } else if (key == "display") {
            if (haveDisplay || !ParseSmall(rest, 1, 3, &value)) return fail("bad display");
            record.display = static_cast<LeaderboardDisplay>(value);
            haveDisplay = true;
        } else if (key == "entry") {
            const size_t gap = rest.find(' ');
            BoardEntry entry;
            if (gap == std::string_view::npos || !ParseUserId(rest.substr(0, gap), &entry.user) ||
                !ParseScore(rest.substr(gap + 1), &entry.score))
                return fail("bad entry");
            if (!users.insert(entry.user).second) return fail("a user listed twice");
            if (record.entries.size() >= kBoardEntriesMax) return fail("too many entries");
            record.entries.push_back(entry);
        } else {
            return fail("unknown line");
        }
    }
    // Empty text skips the loop and is refused here; a board without entries is accepted.
    if (!header || !haveSort || !haveDisplay) return fail("incomplete board file");
    *out = std::move(record);
    return true;
}

std::string FormatBoardRecord(const BoardRecord& record) {
    std::string text = std::string(kHeader) + "\n";
    text += "sort " + std::to_string(static_cast<int32_t>(record.sort)) + "\n";
    text += "display " + std::to_string(static_cast<int32_t>(record.display)) + "\n";
    char line[64];
    for (const BoardEntry& e : record.entries) {
        // At most 35 characters: 6 for the word and space, 16 digits, a space, 11 for -2147483648
        // and the newline. 100,000 such lines take 3,500,000 bytes, within the 4 MiB limit.
        std::snprintf(line, sizeof line, "entry %016" PRIx64 " %" PRId32 "\n", e.user, e.score);
        text += line;
    }
    return text;
}

BoardFileState ReadBoardFile(std::string_view name, BoardRecord* out) {
    const std::string path = LeaderboardFilePath(name);
    if (path.empty()) return BoardFileState::kBad;
    std::string text;
    // A file one byte over the limit passes this read and is refused by ParseBoardRecord; a larger
    // one is already kBad here.
    switch (ReadFolderFile(path, kBoardFileMax + 1, &text)) {
        case FolderFileState::kMissing: return BoardFileState::kMissing;
        case FolderFileState::kBad: return BoardFileState::kBad;
        case FolderFileState::kGood: break;
    }
    BoardRecord record;
    if (!ParseBoardRecord(text, &record, nullptr)) return BoardFileState::kBad;
    *out = std::move(record);
    return BoardFileState::kGood;
}

bool WriteBoardFile(std::string_view name, const BoardRecord& record) {
    const std::string path = LeaderboardFilePath(name);
    if (path.empty()) return false;
    return WriteFolderFile(LeaderboardFolder(), path, FormatBoardRecord(record));
}

}  // namespace stm
