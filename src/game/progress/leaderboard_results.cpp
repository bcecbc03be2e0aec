/*
 * Posts the stored best results of the current level, and the totals of the level set, to the
 * leaderboards. LEADERBOARDS_PostLevelResults decides whether to post, submits one group of
 * session requests, writes a row for each local player that has a score, then submits a second
 * group. ResultsOf reads the numbers from the progress table, so a result not yet stored there is
 * not posted.
 */
#include "game/progress/leaderboard_results.h"

#include <cstdint>

#include "data/objects/level_info_bank.h"
#include "data/save/progress_table.h"
#include "game/player/player_list.h"
#include "game/player/player_manager.h"
#include "game/player/player_progress.h"
#include "game/progress/progression_commit.h"
#include "net/leaderboards.h"
#include "net/network_manager.h"

namespace lp = level_progress;

namespace {

constexpr int32_t kSetLevels = 15;

bool HasUserZero() {
    const UserManagerPC* users = GetUserManager();
    if (users == nullptr) return false;
    for (int32_t pad = 0; pad < 4; ++pad) {
        // Reset for each pad, so a value left by an earlier pad cannot pass for user 0.
        int32_t user = -1;
        if (users->HasLocalPlayer(&user, pad) && user == 0) return true;
    }
    return false;
}

struct Results {
    int32_t score = 0;
    int32_t time = 0;
    int32_t cumulativeScore = 0;
    int32_t cumulativeTime = 0;
};

Results ResultsOf(int32_t player, int32_t level, int32_t pack, bool coop) {
    const PlayerProgressTable table = PlayerProgressData::GetLevelTable(player);
    const int32_t slot = coop ? 1 : 0;
    Results r;
    const lp::LevelRecord record(table.LevelRecord(ContentPack_OffsetIndex(level, pack)));
    r.score = static_cast<int32_t>(record.BestScore(slot));
    r.time = static_cast<int32_t>(record.BestTime(slot));
    // Summed in 64 bits because fifteen scores can pass the 32-bit range: 15 times 200,000,000 is
    // 3,000,000,000, which is posted as 2,147,483,647.
    int64_t score = 0, time = 0;
    for (int32_t position = 0; position < kSetLevels; ++position) {
        const int32_t entry = LevelInfo_GetOrderEntry(position);
        // A missing order entry gives a null record, which ends the sum as an incomplete set.
        uint8_t* at = entry >= 0 ? table.LevelRecord(ContentPack_OffsetIndex(entry, pack)) : nullptr;
        const lp::LevelRecord each(at);
        // A level not completed (or without a score) leaves the set
        // incomplete: no cumulative values are posted.
        if (at == nullptr || at[lp::kCompletion] == 0 || each.BestScore(slot) == 0) return {r.score, r.time, 0, 0};
        score += each.BestScore(slot);
        time += static_cast<int64_t>(each.BestTime(slot));
    }
    r.cumulativeScore = static_cast<int32_t>(score > INT32_MAX ? INT32_MAX : score);
    r.cumulativeTime = static_cast<int32_t>(time > INT32_MAX ? INT32_MAX : time);
    return r;
}

}  // namespace

void LEADERBOARDS_PostLevelResults() {
    int32_t level = -1;
    if (!LevelInfo_GetCurrentLevelIndex(&level, false)) return;
    const int32_t pack = ContentPack_GetCurrent();
    if (pack >= 1 && pack <= 3) return;
    if (!HasUserZero()) return;
    const int32_t player = 0;
    for (int32_t type : {7, 11, 9}) LEADERBOARDS_SubmitSession(type, player, nullptr);
    const int32_t players = PlayerManager::GetPlayerCount();
    // Co-op selects both the record slot read in ResultsOf and the type of the write, 6 instead of
    // 5.
    const bool coop = players > 1;
    const int32_t position = LevelInfo_FindInLevelSetList(level);
    for (int32_t i = 0; i < players && i < 2; ++i) {
        if (!PLAYER_IsLocalForProgress(i)) continue;
        const Results r = ResultsOf(i, level, pack, coop);
        // Skips only this player's write: a level outside the set has no position to post under.
        // The session requests after the loop are still submitted.
        if (r.score == 0 || position < 0) continue;
        LEADERBOARDS_SubmitWrite(coop ? 6 : 5, i, position, r.score, r.time, r.cumulativeScore, r.cumulativeTime);
    }
    for (int32_t type : {10, 12, 8}) LEADERBOARDS_SubmitSession(type, player, nullptr);
}
