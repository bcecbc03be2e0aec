// The leaderboard calls of ISteamUserStats over the online folder's board
// files.
#include <algorithm>

#include "platform/online/online_client.h"

namespace stm {
namespace {
// Downloads a game forgets to read are dropped oldest first.
constexpr size_t kKeptDownloads = 32;
}  // namespace

// Handles are positions plus one, which keeps 0 free for none: with two boards known, 1 and 2 are
// valid and 3 gives null.
const std::string* ISteamUserStats::BoardName(LeaderboardHandle board) const {
    if (board == 0 || board > m_boards.size()) return nullptr;
    return &m_boards[board - 1];
}

// A known name gets its old handle back. New names go at the end, so handles given out earlier
// keep their meaning.
LeaderboardHandle ISteamUserStats::HandleOf(const std::string& name) {
    for (size_t i = 0; i < m_boards.size(); ++i)
        if (m_boards[i] == name) return i + 1;
    m_boards.push_back(name);
    return m_boards.size();
}

CallHandle ISteamUserStats::FindLeaderboard(const char* name) {
    // Only a bad name stops the call from starting. A board that is missing or cannot be read
    // still gives a call handle, and its result carries found 0 and board 0.
    if (name == nullptr || !IsBoardName(name)) return kInvalidCallHandle;
    BoardRecord record;
    LeaderboardFindResult_t result{};
    if (ReadBoardFile(name, &record) == BoardFileState::kGood) {
        result.board = HandleOf(name);
        result.found = 1;
    }
    return m_client.PostResult(result);
}

CallHandle ISteamUserStats::FindOrCreateLeaderboard(const char* name, LeaderboardSort sort,
                                                    LeaderboardDisplay display) {
    if (name == nullptr || !IsBoardName(name)) return kInvalidCallHandle;
    BoardRecord record;
    LeaderboardFindResult_t result{};
    BoardFileState state = ReadBoardFile(name, &record);
    // Only a missing file is written. A file that exists but is not good is left alone and
    // reported as not found, and an existing board keeps its own sort and display whatever the
    // arguments say. If the write fails, the state stays kMissing and found stays 0.
    if (state == BoardFileState::kMissing) {
        record.sort = sort;
        record.display = display;
        if (WriteBoardFile(name, record)) state = BoardFileState::kGood;
    }
    if (state == BoardFileState::kGood) {
        result.board = HandleOf(name);
        result.found = 1;
    }
    return m_client.PostResult(result);
}

const char* ISteamUserStats::GetLeaderboardName(LeaderboardHandle board) const {
    const std::string* name = BoardName(board);
    return name != nullptr ? name->c_str() : "";
}

int32_t ISteamUserStats::GetLeaderboardEntryCount(LeaderboardHandle board) const {
    const std::string* name = BoardName(board);
    BoardRecord record;
    // Read from the file on each call, so the count can differ from that of an earlier download.
    if (name == nullptr || ReadBoardFile(*name, &record) != BoardFileState::kGood) return 0;
    return static_cast<int32_t>(record.entries.size());
}

CallHandle ISteamUserStats::DownloadLeaderboardEntries(LeaderboardHandle board, LeaderboardRequest request,
                                                       int32_t start, int32_t end) {
    const std::string* name = BoardName(board);
    if (name == nullptr) return kInvalidCallHandle;
    BoardRecord record;
    std::vector<LeaderboardEntry_t> picked;
    // If the file cannot be read, the download still completes, with no entries.
    if (ReadBoardFile(*name, &record) == BoardFileState::kGood) {
        const std::vector<BoardEntry> ranked = record.Ranked();
        const int64_t count = static_cast<int64_t>(ranked.size());
        // An empty range, which stays in place when the user has no entry on the board.
        int64_t first = 1, last = 0;
        switch (request) {
            case LeaderboardRequest::kGlobal:
                // Ranks start at 1 and both ends are included.
                first = start;
                last = end;
                break;
            case LeaderboardRequest::kGlobalAroundUser: {
                const uint64_t self = m_client.UserId();
                const auto at = std::find_if(ranked.begin(), ranked.end(), [&](const BoardEntry& e) { return e.user == self; });
                if (at != ranked.end()) {
                    // Here start and end are offsets from the user's own rank: rank 5 with -2 and
                    // 2 gives ranks 3 to 7. At rank 1 the same offsets give -1 to 3, which the
                    // limits below cut to 1 to 3. The 64-bit sums cannot overflow for any 32-bit
                    // offsets.
                    const int64_t rank = at - ranked.begin() + 1;
                    first = rank + start;
                    last = rank + end;
                }
                break;
            }
            case LeaderboardRequest::kFriends:
                // The whole board is returned; start and end are not used.
                last = count;
                break;
        }
        first = std::max<int64_t>(first, 1);
        last = std::min<int64_t>(last, count);
        for (int64_t rank = first; rank <= last; ++rank) {
            const BoardEntry& e = ranked[static_cast<size_t>(rank - 1)];
            picked.push_back(LeaderboardEntry_t{e.user, static_cast<int32_t>(rank), e.score, 0});
        }
    }
    while (m_downloads.size() >= kKeptDownloads) m_downloads.erase(m_downloads.begin());
    // The counter only rises, so the handle of a dropped download is not given to a later one.
    const LeaderboardEntriesHandle entries = ++m_lastDownload;
    // The count is taken here because the next line moves the entries away.
    LeaderboardScoresDownloaded_t result{board, entries, static_cast<int32_t>(picked.size())};
    m_downloads[entries] = std::move(picked);
    return m_client.PostResult(result);
}

bool ISteamUserStats::GetDownloadedLeaderboardEntry(LeaderboardEntriesHandle entries, int32_t index,
                                                    LeaderboardEntry_t* entry, int32_t*, int32_t) const {
    // Reading does not use a download up: entries can be fetched repeatedly and in any order, with
    // index counting from 0, until the download is dropped.
    const auto found = m_downloads.find(entries);
    if (found == m_downloads.end() || index < 0 || static_cast<size_t>(index) >= found->second.size() ||
        entry == nullptr)
        return false;
    *entry = found->second[static_cast<size_t>(index)];
    return true;
}

CallHandle ISteamUserStats::UploadLeaderboardScore(LeaderboardHandle board, LeaderboardUpload method, int32_t score,
                                                   const int32_t*, int32_t) {
    const std::string* name = BoardName(board);
    if (name == nullptr) return kInvalidCallHandle;
    LeaderboardScoreUploaded_t result{};
    result.board = board;
    result.score = score;
    BoardRecord record;
    if (ReadBoardFile(*name, &record) == BoardFileState::kGood) {
        const uint64_t self = m_client.UserId();
        // Gives the user's rank from 1, or 0 when the user has no entry.
        auto rankOf = [&](const BoardRecord& r) {
            const std::vector<BoardEntry> ranked = r.Ranked();
            for (size_t i = 0; i < ranked.size(); ++i)
                if (ranked[i].user == self) return static_cast<int32_t>(i + 1);
            return 0;
        };
        // Must come before Upload, which may change the record. A user who climbs from rank 4 to
        // rank 2 gets 4 here and 2 in globalRankNew.
        result.globalRankPrevious = rankOf(record);
        const bool changed = record.Upload(self, score, method);
        // A score that changes nothing needs no write and still counts as a success, with changed
        // 0. If the write fails, success and globalRankNew stay 0, though globalRankPrevious is
        // already filled in.
        if (!changed || WriteBoardFile(*name, record)) {
            result.success = 1;
            result.changed = changed ? 1 : 0;
            result.globalRankNew = rankOf(record);
        }
    }
    return m_client.PostResult(result);
}

}  // namespace stm
