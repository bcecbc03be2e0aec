// A player's progress data as a checkpoint writes it: the inventory snapshot,
// the level result and the session record's words. Least form: the
// progression code that lays these out in the profile is not built, so each
// player keeps them here. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/save/progress_table.h"

class Player;
struct PlayerScore;

// A level-progress entry (240 bytes, forty per player, kept in the player's
// profile record so that saving the profile keeps it):
//   0    u8   completion mask: bit d, completed at difficulty d
//   4    160  forty 32-bit bit words: item k is bit k of word 0; part p of
//             part objective i is bit i + 3 of word p - 1
//   164  u32  flag bits (flag objectives and the level-info flag natives)
//   168  i32  solo value
//   172  i32  co-op value (one co-op player's)
//   176  u32  both co-op players' value together
//   184  u64  solo time (ms)
//   192  u64  co-op time (ms)
namespace level_progress {
constexpr uint32_t kEntrySize = 240;
constexpr int32_t kEntries = 40;
constexpr uint32_t kCompletion = 0;
constexpr uint32_t kBitWords = 4;
constexpr int32_t kBitWordCount = 40;
constexpr uint32_t kFlags = 164;
constexpr uint32_t kSoloValue = 168;
constexpr uint32_t kCoopValue = 172;
constexpr uint32_t kSoloTime = 184;
constexpr uint32_t kCoopTime = 192;
// The bit layout holds part objectives 0-28 (bit i + 3 below 32) and targets
// up to the forty bit words.
constexpr int32_t kMaxPartObjectives = 29;
constexpr uint32_t kMaxPartTarget = 40;
}  // namespace level_progress

// Bit b (modulo 32) of bit word w (0-40; 40 is the flag word) of an entry.
bool SaveGameLevelInfoData_TestWordBit(const uint8_t* entry, int32_t bit, int32_t word);
void SaveGameLevelInfoData_SetWordBit(uint8_t* entry, int32_t bit, int32_t word, bool on);

class PlayerProgressData {
public:
    // The progress table of player slot 0 or 1 in the profile records: slot
    // 0 the first profile's; slot 1 the partner's copy kept apart while an
    // online session runs, else the second profile's. A null view for other
    // slots or before the save buffers exist.
    static PlayerProgressTable GetForSlot(int32_t slot);
    // The table of player `player`: the one of its slot.
    static PlayerProgressTable GetLevelTable(int32_t player) { return GetForSlot(player); }
    // The fields of the first profile that hold both players' data. Pool
    // counter `counter` (0-56) of resolved player index 0 or 1; others read 0
    // and write nothing, so an index from outside never reaches the fields
    // after the score slots.
    static void SetCounter(int32_t player, int32_t counter, uint16_t value);
    static uint16_t GetCounter(int32_t player, int32_t counter);
    // Pool counter k of player p's score slot: the same field as GetCounter,
    // read by the inventory's restore.
    static uint16_t GetScoreSlotPoolCount(int32_t player, int32_t counter) { return GetCounter(player, counter); }
    // Shared unlock bits 0-19.
    static void SetSharedUnlock(int32_t bit);
    static bool TestSharedUnlock(int32_t bit);
    static void ClearSharedUnlocks();
    // The first profile's once-flag of the HUD's first counted-item notice
    // (option 68), so the notice comes once per saved game: sets it and
    // answers whether it was clear; false without the profile.
    static bool TakeHudOnceFlag();
    // The three overall score objectives (0-2) of the first profile: set or
    // cleared together by the host's word when a partner joins. Objectives
    // outside 0-2 (or no profile) read false and change nothing.
    static constexpr int32_t kOverallScoreObjectives = 3;
    static void SetOverallScoreObjective(int32_t objective, bool reached);
    static bool TestOverallScoreObjective(int32_t objective);
    static constexpr int32_t kSharedUnlockBits = 20;
    static constexpr int32_t kScoreSlotCounters = score_slot::kCounterCount;
    // Clears the level-in-progress marker of player slot `slot`'s record for
    // `players` (1: flag bit 2 and the one-player level byte; 2: bit 3 and
    // the two-player byte) and answers true; other counts (or no record)
    // change nothing and answer false.
    static bool ClearLevelFlag(int32_t slot, int32_t players);
    // The first profile's resident-unit list from the stream-unit slots: the
    // ids of the units loading or loaded, in slot order, as many as it holds.
    static void RecordLoadedUnits();
    // The first profile's active level-result word: the second (22012) while
    // its level-result byte (22032) is set, else the first (22008); 0
    // without the profile. A level with a result set keeps the aim-assist
    // option off.
    static uint32_t GetActiveLevelResult();
    // The float at +4 of player p's score slot; 0 without one.
    static float GetScoreSlotValue(int32_t player);
    // Entry n of the player's table; null when n or the player is out of range.
    static uint8_t* GetLevelEntry(int32_t player, int32_t n);
    // Bit b of word w of entry n: players 0-2 their own entry; a negative
    // player is true when player 0's entry or else player 1's has it. False
    // for n of 40 or more, a player above 2 or a word past the flag word.
    static bool TestLevelFlag(int32_t player, int32_t n, int32_t bit, int32_t word);
    // The position in the current level set's order of the last level whose
    // progress entry has flag bit `flag` for the player (as TestLevelFlag
    // reads players); -1 when none has.
    static int32_t FindLastLevelWithFlag(int32_t player, int32_t flag);

    static constexpr int32_t kSessionWords = 34;   // the 136-byte session record

    // Word 1 of the session record: the player's health fraction. It is the
    // +4 word of the slot's score slot in the first profile, so a saved game
    // keeps it (GetScoreSlotValue reads the same word); without the profile
    // nothing is stored and 0 is read.
    void SetPlayerStat1(float value);
    float GetPlayerStat1() const;
    // The same stores by player slot, and its twin for word 2. A slot without
    // a record (PLAYER_GetSlotProgressData gives null) stores nothing. Words
    // 2-5 stay in memory: in the profile they would overwrite the score
    // slot's pool counters.
    static void SetPlayerStat1(int32_t slot, float value);
    static void SetPlayerStat2(int32_t slot, float value);
    float GetPlayerStat2() const;
    // Words 3, 4 and 5 of the slot's session record: an integer, a float and
    // a byte (the byte in the low byte of word 5, the rest of it cleared).
    static void SetPlayerStats(int32_t slot, int32_t count, float value, uint8_t flag);

    int32_t session[kSessionWords] = {};
    int32_t writes = 0;                              // checkpoints that wrote it
    int32_t unitId = 0;                              // the unit the player was in when last stored
    // The collection record: objects of the objectives the player achieved.
    std::vector<int32_t> collectedObjects;

    // A slot's progress record: 15 level records with the counts collected in
    // single and in co-op play, and the unlock bit set whose fourth byte is
    // also the single-player flag (so only bits 0-23 name unlock entries).
    struct LevelRecord {
        int32_t soloCount = 0;
        int32_t coopCount = 0;
    };
    static constexpr int32_t kLevelRecords = 15;
    static constexpr int32_t kUnlockBits = 24;
    LevelRecord levelRecords[kLevelRecords];
    uint8_t unlocks[4] = {};
    // False (and nothing set) for a bit outside 0-23.
    bool TestUnlock(int32_t bit) const {
        return bit >= 0 && bit < kUnlockBits && ((unlocks[bit / 8] >> (bit % 8)) & 1u) != 0;
    }
    void SetUnlock(int32_t bit) {
        if (bit >= 0 && bit < kUnlockBits) unlocks[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
    uint8_t& SoloFlag() { return unlocks[3]; }
};

// What a player achieved in the current level.
// The score state is kept in score slot p of the first profile: the score,
// the multiplier, the float and the relic-power byte (PlayerScore::InitFromProgress
// reads them back). A player without a slot (p outside 0-1) stores nothing.
class LevelResult {
public:
    static void StoreToProgress(const PlayerScore& score, int32_t player);
};

// The players a progress change acts on for a negative player index: player
// 0 and 1, each when a local user plays on its pad or, in an online session,
// when the player exists.
bool PLAYER_IsLocalForProgress(int32_t player);

// The current level (the current stream unit's level): false when there is
// none or it is not below the level count; stored offset by the current
// content pack when asked.
bool LevelInfo_GetCurrentLevelIndex(int32_t* out, bool offset);

// A player's progression: the tests of collected items and parts, and the
// parts that objectives with a pending marker hold until they are complete.
// One per player index (0-2, and -1 for the local players), made on first use.
class PlayerProgression {
public:
    static PlayerProgression* Get(int32_t player);
    // Drops every progression (a new game; tests).
    static void ResetAll();

    int32_t PlayerIndex() const { return m_player; }
    bool TestItem(int32_t level, int32_t item) const;
    bool TestPart(int32_t level, int32_t objective, int32_t part) const;
    uint32_t CountParts(int32_t level, int32_t objective) const;
    // Copies the held parts of the current level's pending objectives into
    // the level progress (only sets bits).
    void WriteToSavegame() const;
    // Copies them back from the level progress into the working entry.
    void ReadFromSavegame();

    // Progress updates for the progression's player (or the local players):
    // each returns whether it changed something, and a change commits the
    // objective's objects, the level results and the profiles.
    bool MarkItemCollected(int32_t level, int32_t item);
    bool SetFlagObjective(int32_t level, int32_t flag);
    // Adds part `part` (1 .. target) of a part objective: held in the working
    // entry while a pending objective is incomplete, else in the progress.
    bool AddPart(int32_t level, int32_t objective, int32_t part);
    uint8_t* WorkingEntry() { return m_working; }
    // The progression grid's cell test: bit `column` (0-31) of the word of
    // level `row`; false outside the grid.
    bool TestCell(int32_t row, int32_t column) const {
        if (row < 0 || static_cast<size_t>(row) >= levelWords.size() || column < 0 || column > 31) return false;
        return ((levelWords[static_cast<size_t>(row)] >> column) & 1u) != 0;
    }
    std::vector<uint32_t> levelWords;   // one word per level of the current set

    // Part objectives the bit layout cannot hold (29 and above) and targets
    // above 40 are refused: logged on "ScriptCritical", never achieved.
    static bool PartObjectiveFits(int32_t level, int32_t objective);

    explicit PlayerProgression(int32_t player) : m_player(player) {}

private:
    int32_t m_player;
    uint8_t m_working[level_progress::kEntrySize] = {};
};

// The level counter table: what the level counts while it is played
// (entries 1 to 10 are the ten counters the level state saves; entry 0 is not
// saved). Indices outside the table read 0 and write nothing.
inline constexpr int32_t kLevelCounterEntries = 11;
void LEVEL_SetCounter(int32_t index, int32_t value);
int32_t LEVEL_GetCounter(int32_t index);

// The progress data of a player index (0 or 1); null otherwise.
PlayerProgressData* PLAYER_GetProgressData(int32_t index);
// The same by player slot: slot 1 during an online session is the partner's,
// kept apart; null for other slots.
PlayerProgressData* PLAYER_GetSlotProgressData(int32_t slot);

// Bit n of a slot's progress flag bits (the characters' unlock bits among
// them); false past the bits or without a table.
struct LevelProgress {
    static bool TestBit(const PlayerProgressTable& table, int32_t n) { return table.TestFlag(n); }
};
