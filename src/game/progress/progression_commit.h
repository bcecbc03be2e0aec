// The commit of every player's level results into the progress records: gear,
// the score state, the level's best scores and times for single and co-op
// play, the per-level statistics and the level-in-progress markers. It runs
// at level end, at checkpoints and on some menu and network events. Main
// thread only.
#pragma once
#include <cstdint>

namespace level_progress {

// A level's record in a progress table (player_progress.h gives the layout),
// seen through its best values. A view over null reads 0 and stores nothing.
class LevelRecord {
public:
    static constexpr int32_t kScoreSlots = 3;   // single, one co-op player, both co-op players
    static constexpr int32_t kTimeSlots = 2;    // single, co-op
    explicit LevelRecord(uint8_t* entry) : m_entry(entry) {}

    // Stores the time (ms) when the slot holds none (0) or a longer one;
    // an equal time keeps the stored one. False for a slot outside 0-1.
    bool StoreBestTime(uint64_t time, int32_t slot);
    // Stores the score when it is larger than the stored one.
    bool StoreBestScore(uint32_t score, int32_t slot);
    uint64_t BestTime(int32_t slot) const;
    uint32_t BestScore(int32_t slot) const;

private:
    uint8_t* m_entry;
};

}  // namespace level_progress

// When word i (0-2) of the record's best values is below `value` (unsigned),
// stores it and answers true; otherwise false and no change.
bool BestRecord_Update(uint8_t* record, uint32_t value, int32_t i);

// Writes every player's gear, score state and per-level statistics; with
// `commit` also the level's best score and time and, for the players this
// machine plays, clears the level-in-progress marker.
void PROGRESSION_CommitResults(bool commit);
