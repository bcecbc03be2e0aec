/*
 * Writes the players' level results into their progress records and keeps the best scores and
 * times there. PROGRESSION_CommitResults stores gear, score state and statistics for each player,
 * and with commit set also offers score and time to LevelRecord, which replaces a stored value
 * only with a better one. The shared co-op score needs a second pass, and the in-progress markers
 * are cleared last through ClearLevelFlag.
 */
#include "game/progress/progression_commit.h"

#include "core/tracker/game_tracker.h"
#include "core/tracker/level_play_time.h"
#include "data/objects/level_info_bank.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/player/player_progress.h"
#include "game/player/player_score.h"

namespace lp = level_progress;

namespace {

constexpr uint32_t kBestScores = lp::kSoloValue;
constexpr uint32_t kBestTimes = lp::kSoloTime;

// The profile-sized record whose progress table player slot `slot` reads
// (the partner's copy for slot 1 during an online session); null without one.
uint8_t* SlotRecord(int32_t slot) {
    // The progress table lies kProgressTable bytes into the record, so stepping back by that much
    // gives the base that the profile field offsets count from.
    uint8_t* table = PlayerProgressData::GetLevelTable(slot).Bytes();
    return table != nullptr ? table - profile::kProgressTable : nullptr;
}

}  // namespace

bool BestRecord_Update(uint8_t* record, uint32_t value, int32_t i) {
    if (record == nullptr || i < 0 || i >= lp::LevelRecord::kScoreSlots) return false;
    uint8_t* at = record + kBestScores + 4u * static_cast<uint32_t>(i);
    // Only a strictly larger value is written, so a score of 0 is not stored even in an empty
    // slot.
    if (SaveLoadU32(at) >= value) return false;
    SaveStoreU32(at, value);
    return true;
}

namespace level_progress {

bool LevelRecord::StoreBestScore(uint32_t score, int32_t slot) { return BestRecord_Update(m_entry, score, slot); }

bool LevelRecord::StoreBestTime(uint64_t time, int32_t slot) {
    if (m_entry == nullptr || slot < 0 || slot >= kTimeSlots) return false;
    const uint64_t stored = BestTime(slot);
    // Zero marks an empty slot, so the first time is taken as it is. With 5000 stored, 4000
    // replaces it and 5000 is refused.
    if (stored != 0 && time >= stored) return false;
    uint8_t* at = m_entry + kBestTimes + 8u * static_cast<uint32_t>(slot);
    // The time is kept as two 32-bit words, low word first, and BestTime joins them in the same
    // order.
    SaveStoreU32(at, static_cast<uint32_t>(time));
    SaveStoreU32(at + 4, static_cast<uint32_t>(time >> 32));
    return true;
}

uint64_t LevelRecord::BestTime(int32_t slot) const {
    if (m_entry == nullptr || slot < 0 || slot >= kTimeSlots) return 0;
    const uint8_t* at = m_entry + kBestTimes + 8u * static_cast<uint32_t>(slot);
    return static_cast<uint64_t>(SaveLoadU32(at)) | static_cast<uint64_t>(SaveLoadU32(at + 4)) << 32;
}

uint32_t LevelRecord::BestScore(int32_t slot) const {
    if (m_entry == nullptr || slot < 0 || slot >= kScoreSlots) return 0;
    return SaveLoadU32(m_entry + kBestScores + 4u * static_cast<uint32_t>(slot));
}

}  // namespace level_progress

bool PlayerProgressData::ClearLevelFlag(int32_t slot, int32_t players) {
    uint32_t bit = 0;
    ProfileField level{};
    if (players == 1) {
        bit = kProfileFlagInProgressAlone;
        level = profile::kLastLevelAlone;
    } else if (players == 2) {
        bit = kProfileFlagInProgressTwoPlayers;
        level = profile::kLastLevelTwoPlayers;
    } else {
        return false;
    }
    uint8_t* record = SlotRecord(slot);
    if (record == nullptr) return false;
    // Clears just the bit for this player count; the other profile flags keep their values.
    ProfileStoreU32(record, profile::kFlags, ProfileLoadU32(record, profile::kFlags) & ~bit);
    ProfileStoreU8(record, level, 0);
    return true;
}

void PROGRESSION_CommitResults(bool commit) {
    // Read once before the loop, so all players are offered the same time.
    const uint64_t time = GetLevelPlayTimeMs();
    const int32_t players = PlayerManager::GetPlayerCount();
    uint64_t total = 0;
    int32_t level = -1;
    const bool known = LevelInfo_GetCurrentLevelIndex(&level, true);
    // Slot 0 holds single play and slot 1 a co-op player's own result, for scores and times alike.
    const int32_t coop = players < 2 ? 0 : 1;
    for (int32_t i = 0; i < players; ++i) {
        Player* player = PlayerManager::GetPlayer(i);
        if (player == nullptr) continue;
        if (player->m_inventory != nullptr) player->m_inventory->WriteToProgress();
        LevelResult::StoreToProgress(player->m_score, PLAYER_GetResolvedIndex(player));
        if (known && commit) {
            lp::LevelRecord record(PlayerProgressData::GetLevelTable(i).LevelRecord(level));
            record.StoreBestScore(player->m_score.score, coop);
            record.StoreBestTime(time, coop);
            total += player->m_score.score;
        }
        // A progression that could not be made has no statistics to write.
        if (const PlayerProgression* progression = PlayerProgression::Get(i)) progression->WriteToSavegame();
    }
    // The sum is complete only after the first loop. Scores of 300 and 500 go to each player's own
    // slot 1, then 800 is offered to slot 2 of both.
    if (players > 1 && commit && known) {
        for (int32_t i = 0; i < players; ++i) {
            if (PlayerManager::GetPlayer(i) == nullptr) continue;
            lp::LevelRecord(PlayerProgressData::GetLevelTable(i).LevelRecord(level))
                .StoreBestScore(static_cast<uint32_t>(total), 2);
        }
    }
    int32_t current = -1;
    // A level outside the level set list leaves the in-progress markers alone; the results above
    // are already stored by then.
    if (!LevelInfo_GetCurrentLevelIndex(&current, false) || LevelInfo_FindInLevelSetList(current) < 0) return;
    if (!commit || gGT.gameMode == 1 || gGT.gameMode == 2 || gGT.gameMode == 3) return;
    for (int32_t i = 0; i < players; ++i)
        if (PLAYER_IsLocalForProgress(i)) PlayerProgressData::ClearLevelFlag(i, players);
}
