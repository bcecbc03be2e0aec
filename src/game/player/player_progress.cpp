/*
 * Keeps each player's running record and reads or changes the saved progress behind it. Score
 * values, counters, shared unlocks and once-only flags are written straight into the first
 * profile's live buffer, looked up afresh on each call, so without a whole record writes are
 * dropped and reads give zero or false. Level progress is a table of bit words per level entry,
 * reached through TestLevelFlag for reading and ForEachTargetEntry for writing. PlayerProgression
 * sits on top: it checks that an item, flag or part is new, sets its bit, and runs CommitProgress
 * to hand over objects and save. Parts of some objectives collect first in m_working.
 */
#include "game/player/player_progress.h"

#include <cstring>
#include <new>

#include "core/debug/debug_channels.h"
#include "data/objects/level_info_bank.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/save/save_game.h"
#include "data/save/user_data_storage.h"
#include "game/player/player_manager.h"
#include "game/player/player_score.h"
#include "net/network_manager.h"
#include "data/stream/stream_unit.h"

namespace {
PlayerProgressData s_progress[PlayerManager::kMaxPlayers];
// The partner's record while an online session runs (slot 1).
PlayerProgressData s_remote;

// The player slot a record belongs to; -1 for a record that is no slot's.
int32_t SlotOf(const PlayerProgressData* record) {
    // The remote record shares number 1 with s_progress[1], so a score value set through either
    // one lands in score slot 1 of the first profile.
    if (record == &s_remote) return 1;
    // Records are matched by address, so a copy of a record has no slot and its score calls do
    // nothing.
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i)
        if (record == &s_progress[i]) return i;
    return -1;
}
}  // namespace

namespace {
// Profile record `which` of the live buffer when it is whole; null otherwise.
uint8_t* LiveProfile(int32_t which) {
    // The size starts at 0 and is tested along with the pointer, so a record shorter than the full
    // layout is refused and the fixed offsets used by the callers stay inside the buffer.
    int32_t size = 0;
    uint8_t* record = SAVE_GetFixedRecord(&size, which, 0);
    return record != nullptr && static_cast<uint32_t>(size) >= kProfileRecordSize ? record : nullptr;
}

bool InOnlineSession() {
    const NetworkManagerPC* net = GetNetworkManager();
    return net != nullptr && net->IsInOnlineSession();
}

// The byte offset of player p's score slot in the first profile; 0 for a
// player without one (an index from a packet never reaches the fields after
// the slots).
uint32_t ScoreSlotOffset(int32_t player) {
    if (player < 0 || player >= score_slot::kSlots) return 0;
    return profile::kScoreSlots.offset + score_slot::kSize * static_cast<uint32_t>(player);
}

uint32_t CounterOffset(int32_t player, int32_t counter) {
    const uint32_t slot = ScoreSlotOffset(player);
    // Offset 0 stands for "no such field" here too, and callers must test it before they touch the
    // record.
    if (slot == 0 || counter < 0 || counter >= score_slot::kCounterCount) return 0;
    // Counters are two bytes each: counter 3 starts 6 bytes after kCounters within the player's
    // slot.
    return slot + score_slot::kCounters + 2u * static_cast<uint32_t>(counter);
}
}  // namespace

// The value lives in the profile, not in this object. The slot number comes from the object's own
// address, and all players' slots are in profile record 0.
void PlayerProgressData::SetPlayerStat1(float value) {
    uint8_t* record = LiveProfile(0);
    const uint32_t slot = ScoreSlotOffset(SlotOf(this));
    if (record != nullptr && slot != 0) ProfileStoreF32(record, ProfileField{slot + score_slot::kValue, 4}, value);
}

void PlayerProgressData::SetPlayerStat1(int32_t slot, float value) {
    if (PlayerProgressData* record = PLAYER_GetSlotProgressData(slot)) record->SetPlayerStat1(value);
}

void PlayerProgressData::SetPlayerStat2(int32_t slot, float value) {
    // Copies the float's bytes unchanged into the session word, so it has to be read back the same
    // way, as GetPlayerStat2 does.
    if (PlayerProgressData* record = PLAYER_GetSlotProgressData(slot)) std::memcpy(&record->session[2], &value, sizeof value);
}

float PlayerProgressData::GetPlayerStat2() const {
    float value;
    std::memcpy(&value, &session[2], sizeof value);
    return value;
}

// Session words 3 and 5 take plain numbers, while word 4 holds the raw bytes of a float. A slot
// without a record is ignored.
void PlayerProgressData::SetPlayerStats(int32_t slot, int32_t count, float value, uint8_t flag) {
    PlayerProgressData* record = PLAYER_GetSlotProgressData(slot);
    if (record == nullptr) return;
    record->session[3] = count;
    std::memcpy(&record->session[4], &value, sizeof value);
    record->session[5] = flag;
}

float PlayerProgressData::GetPlayerStat1() const { return GetScoreSlotValue(SlotOf(this)); }

// Writes the same four fields that InitFromProgress reads back, so a change to one must be matched
// in the other.
void LevelResult::StoreToProgress(const PlayerScore& score, int32_t player) {
    uint8_t* record = LiveProfile(0);
    const uint32_t slot = ScoreSlotOffset(player);
    if (record == nullptr || slot == 0) return;
    ProfileStoreU32(record, slot + score_slot::kScore, score.score);
    ProfileStoreU32(record, slot + score_slot::kMultiplier, score.multiplier);
    ProfileStoreF32(record, ProfileField{slot + score_slot::kMultiplierTime, 4}, score.value);
    record[slot + score_slot::kFlag] = score.awardFlag;
}

void PlayerScore::InitFromProgress(int32_t player) {
    const uint8_t* record = LiveProfile(0);
    const uint32_t slot = ScoreSlotOffset(player);
    // With no profile or no slot the score keeps whatever values it had; it is not reset here.
    if (record == nullptr || slot == 0) return;
    score = ProfileLoadU32(record, slot + score_slot::kScore);
    multiplier = ProfileLoadU32(record, slot + score_slot::kMultiplier);
    // A stored multiplier of 0, as in a zeroed slot, becomes 1.
    if (multiplier == 0) multiplier = 1;
    value = ProfileLoadF32(record, ProfileField{slot + score_slot::kMultiplierTime, 4});
    // Not below 0; a stored NaN is no time either.
    if (!(value >= 0.0f)) value = 0.0f;
    awardFlag = record[slot + score_slot::kFlag];
}

// A missing profile or slot gives 0.0, which a caller can't tell from a stored zero.
float PlayerProgressData::GetScoreSlotValue(int32_t player) {
    const uint8_t* record = LiveProfile(0);
    const uint32_t slot = ScoreSlotOffset(player);
    return record != nullptr && slot != 0 ? ProfileLoadF32(record, ProfileField{slot + score_slot::kValue, 4}) : 0.0f;
}


namespace {
int32_t s_levelCounters[kLevelCounterEntries] = {};
}  // namespace

// An index out of range is ignored here and reads as 0 in LEVEL_GetCounter, so callers need no
// check of their own.
void LEVEL_SetCounter(int32_t index, int32_t value) {
    if (index >= 0 && index < kLevelCounterEntries) s_levelCounters[index] = value;
}
int32_t LEVEL_GetCounter(int32_t index) {
    return index >= 0 && index < kLevelCounterEntries ? s_levelCounters[index] : 0;
}

// During an online session slot 1 means the partner's record, and s_progress[1] is left untouched.
// PLAYER_GetProgressData skips this switch and gives the local array entry. Both return null for a
// slot out of range.
PlayerProgressData* PLAYER_GetSlotProgressData(int32_t slot) {
    const NetworkManagerPC* net = GetNetworkManager();
    if (slot == 1 && net != nullptr && net->IsInOnlineSession()) return &s_remote;
    return PLAYER_GetProgressData(slot);
}

PlayerProgressData* PLAYER_GetProgressData(int32_t index) {
    return index >= 0 && index < PlayerManager::kMaxPlayers ? &s_progress[index] : nullptr;
}

// --- level progress -----------------------------------------------------------

namespace lp = level_progress;

bool SaveGameLevelInfoData_TestWordBit(const uint8_t* entry, int32_t bit, int32_t word) {
    // The upper bound is inclusive on purpose of the layout: words 0 to kBitWordCount - 1 hold
    // items and parts, and the word at kBitWordCount holds the flag objectives.
    if (!entry || word < 0 || word > lp::kBitWordCount) return false;
    const uint32_t w = SaveLoadU32(entry + lp::kBitWords + 4 * static_cast<uint32_t>(word));
    // Only the low five bits of the bit number count, so bit 33 would read bit 1. Callers must
    // keep the number below 32 or they reach another objective's bit.
    return (w >> (static_cast<uint32_t>(bit) & 31)) & 1;
}

// Uses the same word range and bit wrap as the test above. The whole word is loaded, changed and
// stored, which leaves its other 31 bits as they were.
void SaveGameLevelInfoData_SetWordBit(uint8_t* entry, int32_t bit, int32_t word, bool on) {
    if (!entry || word < 0 || word > lp::kBitWordCount) return;
    uint8_t* at = entry + lp::kBitWords + 4 * static_cast<uint32_t>(word);
    const uint32_t mask = 1u << (static_cast<uint32_t>(bit) & 31);
    const uint32_t w = SaveLoadU32(at);
    SaveStoreU32(at, on ? w | mask : w & ~mask);
}


PlayerProgressTable PlayerProgressData::GetForSlot(int32_t slot) {
    if (slot < 0 || slot > 1) return PlayerProgressTable{};
    // Must come before the profile lookup: online, slot 1 is the partner's table, not the second
    // local profile.
    if (slot == 1 && InOnlineSession()) return SAVE_GetRemoteProgressTable();
    return PlayerProgressTable::OfRecord(LiveProfile(slot));
}

uint32_t PlayerProgressData::GetActiveLevelResult() {
    const uint8_t* record = LiveProfile(0);
    if (record == nullptr) return 0;
    // One byte of the record chooses which of the two stored results is current; any value but
    // zero picks the second.
    const bool second = record[profile::kLevelResultByte0.offset] != 0;
    return ProfileLoadU32(record, second ? profile::kLevelResultSecond : profile::kLevelResultFirst);
}

// The result can be null, so callers test it before writing; the word-bit functions accept null
// and do nothing.
uint8_t* PlayerProgressData::GetLevelEntry(int32_t player, int32_t n) {
    return GetLevelTable(player).LevelRecord(n);
}

void PlayerProgressData::SetCounter(int32_t player, int32_t counter, uint16_t value) {
    uint8_t* record = LiveProfile(0);
    const uint32_t at = CounterOffset(player, counter);
    if (record != nullptr && at != 0) ProfileStoreU16(record, ProfileField{at, 2}, value);
}

uint16_t PlayerProgressData::GetCounter(int32_t player, int32_t counter) {
    const uint8_t* record = LiveProfile(0);
    const uint32_t at = CounterOffset(player, counter);
    return record != nullptr && at != 0 ? ProfileLoadU16(record, ProfileField{at, 2}) : 0;
}

void PlayerProgressData::SetSharedUnlock(int32_t bit) {
    uint8_t* record = LiveProfile(0);
    if (record == nullptr || bit < 0 || bit >= kSharedUnlockBits) return;
    // Eight unlocks per byte, lowest bit first: unlock 13 is bit 5 of byte 1.
    record[profile::kSharedUnlocks.offset + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
}

bool PlayerProgressData::TestSharedUnlock(int32_t bit) {
    const uint8_t* record = LiveProfile(0);
    return record != nullptr && bit >= 0 && bit < kSharedUnlockBits &&
           (record[profile::kSharedUnlocks.offset + bit / 8] >> (bit % 8) & 1u) != 0;
}

void PlayerProgressData::ClearSharedUnlocks() {
    if (uint8_t* record = LiveProfile(0)) std::memset(record + profile::kSharedUnlocks.offset, 0, profile::kSharedUnlocks.size);
}

// Tests and sets in one step, so it returns true once until the stored byte is zero again. Without
// a profile it returns false and uses nothing up.
bool PlayerProgressData::TakeHudOnceFlag() {
    uint8_t* record = LiveProfile(0);
    if (record == nullptr || ProfileLoadU8(record, profile::kHudOnceFlag) != 0) return false;
    ProfileStoreU8(record, profile::kHudOnceFlag, 1);
    return true;
}

void PlayerProgressData::SetOverallScoreObjective(int32_t objective, bool reached) {
    uint8_t* record = LiveProfile(0);
    if (record == nullptr || objective < 0 || objective >= kOverallScoreObjectives) return;
    const uint8_t bit = static_cast<uint8_t>(1u << objective);
    const uint8_t bits = ProfileLoadU8(record, profile::kOverallScoreObjectives);
    // Only this objective's bit changes: with bits 0b101, reaching objective 1 stores 0b111, and
    // clearing objective 0 stores 0b100.
    ProfileStoreU8(record, profile::kOverallScoreObjectives, static_cast<uint8_t>(reached ? bits | bit : bits & ~bit));
}

bool PlayerProgressData::TestOverallScoreObjective(int32_t objective) {
    const uint8_t* record = LiveProfile(0);
    return record != nullptr && objective >= 0 && objective < kOverallScoreObjectives &&
           (ProfileLoadU8(record, profile::kOverallScoreObjectives) >> objective & 1u) != 0;
}

// A negative player asks about both players and is true if either entry has the bit. Level n
// counts from the start of its content pack, not over all levels.
bool PlayerProgressData::TestLevelFlag(int32_t player, int32_t n, int32_t bit, int32_t word) {
    if (n < 0 || n >= lp::kEntries || player > 2) return false;
    if (player >= 0) return SaveGameLevelInfoData_TestWordBit(GetLevelEntry(player, n), bit, word);
    return SaveGameLevelInfoData_TestWordBit(GetLevelEntry(0, n), bit, word) ||
           SaveGameLevelInfoData_TestWordBit(GetLevelEntry(1, n), bit, word);
}

// Returns a position in the set's play order, not a level index, or -1 when no level has the flag
// or there is no set.
int32_t PlayerProgressData::FindLastLevelWithFlag(int32_t player, int32_t flag) {
    const int32_t pack = ContentPack_GetCurrent();
    const LevelSetRecord* set = LevelSet_Get(pack);
    int32_t found = -1;
    for (int32_t i = 0; set != nullptr && i < set->orderCount; ++i) {
        const int32_t level = LevelInfo_GetOrderEntry(i);
        if (level < 0) continue;
        const int32_t n = ContentPack_OffsetIndex(level, pack);
        // The loop runs on after a match, so a later position replaces an earlier one: hits at 2
        // and 5 give 5. The flags are read from the word after the part words.
        if (n < level_progress::kEntries && TestLevelFlag(player, n, flag, level_progress::kBitWordCount)) found = i;
    }
    return found;
}

// Online, a player who exists in the session counts as local as well, so changes made for index -1
// reach that player's entry too.
bool PLAYER_IsLocalForProgress(int32_t player) {
    if (player < 0 || player > 1) return false;
    int32_t user = 0;
    if (GetUserManager()->HasLocalPlayer(&user, player)) return true;
    const NetworkManagerPC* net = GetNetworkManager();
    return net && net->IsInOnlineSession() && PlayerManager::GetPlayer(player) != nullptr;
}

bool LevelInfo_GetCurrentLevelIndex(int32_t* out, bool offset) {
    const int32_t level = SAVE_GetGameHost().CurrentLevelIndex();
    if (level < 0 || level >= ContentPack_GetEntryCount()) return false;
    // With offset set the result is relative to the current pack, which is the form the level
    // entries use; without it, it is the form the LevelInfo and ContentPack calls take. On failure
    // out is left unchanged.
    if (out) *out = offset ? ContentPack_OffsetIndex(level, ContentPack_GetCurrent()) : level;
    return true;
}

namespace {
// Indices -1 (the local players) to 2.
PlayerProgression* s_progressions[4] = {};
}  // namespace

// Creates the object on first use and returns the same one until ResetAll. Its word table is sized
// at creation, and later calls here don't resize it.
PlayerProgression* PlayerProgression::Get(int32_t player) {
    if (player < -1 || player > 2) return nullptr;
    // Shifted by one so that player -1 uses element 0 and player 2 uses element 3.
    PlayerProgression*& slot = s_progressions[player + 1];
    if (slot != nullptr) return slot;
    // Callers take null as "no statistics" when the allocation fails.
    auto* made = new (std::nothrow) PlayerProgression(player);
    if (made == nullptr) return nullptr;
    // One word per level of the current set.
    try {
        made->levelWords.assign(ContentPack_GetEntryCount(), 0u);
    } catch (const std::bad_alloc&) {
        delete made;
        return nullptr;
    }
    // Stored only once the table is complete, so a failed allocation leaves null behind and the
    // next call tries again.
    slot = made;
    return slot;
}

void PlayerProgression::ResetAll() {
    // Pointers handed out by Get are dangling after this, so callers must fetch them again.
    // Working parts are not written to the savegame first.
    for (PlayerProgression*& p : s_progressions) {
        delete p;
        p = nullptr;
    }
}

bool PlayerProgression::PartObjectiveFits(int32_t level, int32_t objective) {
    // There is no lower bound on the objective here; callers rule out negative numbers before they
    // ask.
    if (objective < lp::kMaxPartObjectives && ContentPack_GetRowItemValue(level, objective) <= lp::kMaxPartTarget)
        return true;
    QEL_DPRINTF(g_dcScriptCritical, "Level %d part objective %d: outside the progress bits (at most %d objectives of %u parts)\n",
                level, objective, lp::kMaxPartObjectives, lp::kMaxPartTarget);
    return false;
}

bool PlayerProgression::TestItem(int32_t level, int32_t item) const {
    // The unsigned casts turn a negative number into a huge one, so a single comparison rejects
    // both ends. Items are 0 to 2.
    if (static_cast<uint32_t>(level) >= ContentPack_GetEntryCount() || static_cast<uint32_t>(item) > 2) return false;
    // Items use bits 0 to 2 of word 0. They are never held in m_working, so the saved entries are
    // the full answer.
    return PlayerProgressData::TestLevelFlag(m_player, ContentPack_OffsetIndex(level, ContentPack_GetCurrent()), item, 0);
}

bool PlayerProgression::TestPart(int32_t level, int32_t objective, int32_t part) const {
    if (static_cast<uint32_t>(level) >= ContentPack_GetEntryCount() || static_cast<uint32_t>(objective) >= 40)
        return false;
    // Part numbers count from 1 and name bit words 0-39 only.
    if (part < 1 || part > lp::kBitWordCount || !PartObjectiveFits(level, objective)) return false;
    // An objective has one bit per part, each in its own word: objective 5, part 7 is bit 8 of
    // word 6. The + 3 keeps word 0 clear of the three item bits.
    const int32_t n = ContentPack_OffsetIndex(level, ContentPack_GetCurrent());
    if (PlayerProgressData::TestLevelFlag(m_player, n, objective + 3, part - 1)) return true;
    // Only objectives with a nonzero row byte collect parts in m_working. For others the saved
    // entry decides alone.
    if (ContentPack_GetRowItemByte(level, objective) == 0) return false;
    return SaveGameLevelInfoData_TestWordBit(m_working, objective + 3, part - 1);
}

// Counts saved and working parts together, each part once even if it is in both. A target of 0
// gives 0.
uint32_t PlayerProgression::CountParts(int32_t level, int32_t objective) const {
    if (static_cast<uint32_t>(level) >= ContentPack_GetEntryCount() || objective < 0 || objective > 39) return 0;
    if (!PartObjectiveFits(level, objective)) return 0;
    const uint32_t target = ContentPack_GetRowItemValue(level, objective);
    uint32_t count = 0;
    for (uint32_t p = 1; p <= target; ++p)
        if (TestPart(level, objective, static_cast<int32_t>(p))) ++count;
    return count;
}

namespace {
// The entries a change for `player` writes: its own (0-2), or each local
// player's for a negative index.
template <class F>
void ForEachTargetEntry(int32_t player, int32_t n, F&& f) {
    if (player >= 0) {
        if (uint8_t* e = PlayerProgressData::GetLevelEntry(player, n)) f(e);
        return;
    }
    // An index of -1 can write two entries, one or none, depending on which players count as local
    // and have an entry.
    for (int32_t p = 0; p < 2; ++p)
        if (PLAYER_IsLocalForProgress(p))
            if (uint8_t* e = PlayerProgressData::GetLevelEntry(p, n)) f(e);
}
}  // namespace

// Copies working parts into the saved entries of the current level. It only ever sets bits, so
// parts already saved stay. Objectives that are still incomplete are copied as well.
void PlayerProgression::WriteToSavegame() const {
    int32_t level = -1;
    if (!LevelInfo_GetCurrentLevelIndex(&level, false)) return;
    const int32_t n = ContentPack_OffsetIndex(level, ContentPack_GetCurrent());
    for (int32_t i = 0; i < LevelInfo_GetSubEntryCount(level); ++i) {
        if (ContentPack_GetRowItemByte(level, i) == 0 || !PartObjectiveFits(level, i)) continue;
        const uint32_t target = ContentPack_GetRowItemValue(level, i);
        for (uint32_t q = 0; q < target; ++q) {
            if (!SaveGameLevelInfoData_TestWordBit(m_working, i + 3, static_cast<int32_t>(q))) continue;
            ForEachTargetEntry(m_player, n, [&](uint8_t* e) {
                SaveGameLevelInfoData_SetWordBit(e, i + 3, static_cast<int32_t>(q), true);
            });
        }
    }
}

// The reverse of WriteToSavegame, but it overwrites: a working part that isn't in the saved
// entries is cleared. For a negative m_player a part held by either player is loaded.
void PlayerProgression::ReadFromSavegame() {
    int32_t level = -1;
    if (!LevelInfo_GetCurrentLevelIndex(&level, false)) return;
    const int32_t n = ContentPack_OffsetIndex(level, ContentPack_GetCurrent());
    for (int32_t i = 0; i < LevelInfo_GetSubEntryCount(level); ++i) {
        if (ContentPack_GetRowItemByte(level, i) == 0 || !PartObjectiveFits(level, i)) continue;
        const uint32_t target = ContentPack_GetRowItemValue(level, i);
        for (uint32_t q = 0; q < target; ++q) {
            const bool held = PlayerProgressData::TestLevelFlag(m_player, n, i + 3, static_cast<int32_t>(q));
            SaveGameLevelInfoData_SetWordBit(m_working, i + 3, static_cast<int32_t>(q), held);
        }
    }
}

// --- progress updates ------------------------------------------------------------

namespace {

// Hands the objects to the collection records, commits the level results and
// saves the profiles; a successful save commits the level progress.
void CommitProgress(int32_t player, const LevelObjectList* objects) {
    for (int32_t p = 0; p < PlayerManager::kMaxPlayers; ++p) {
        // A player index of 0 or more picks that player alone; a negative one picks those who
        // count as local.
        if (player >= 0 ? p != player : !PLAYER_IsLocalForProgress(p)) continue;
        PlayerProgressData* data = PLAYER_GetProgressData(p);
        for (uint32_t i = 0; data && objects && i < objects->count; ++i)
            data->collectedObjects.push_back(objects->entries.Get()[i].object);
    }
    // The results go in before the save so that the save includes them; the level progress follows
    // only if the save succeeded. This runs even when there are no objects to hand over.
    SAVE_GetGameHost().CommitResults(1);
    if (SAVE_SaveAllProfiles()) SAVE_GetGameHost().CommitLevelProgress(0, 2, 1, -1);
}

const LevelInfoRecord* RecordBelowCount(int32_t level) {
    // The cast makes a negative level fail the comparison, so the record lookup sees valid indices
    // only.
    return static_cast<uint32_t>(level) < ContentPack_GetEntryCount() ? LevelInfo_GetRecord(level) : nullptr;
}

}  // namespace

bool PlayerProgression::MarkItemCollected(int32_t level, int32_t item) {
    const LevelInfoRecord* r = RecordBelowCount(level);
    if (!r || static_cast<uint32_t>(item) > 2) return false;
    const int32_t n = ContentPack_OffsetIndex(level, ContentPack_GetCurrent());
    // An item already held ends here, which keeps its objects from being handed out twice. For
    // index -1, one player holding it is enough.
    if (PlayerProgressData::TestLevelFlag(m_player, n, item, 0)) return false;
    ForEachTargetEntry(m_player, n, [&](uint8_t* e) { SaveGameLevelInfoData_SetWordBit(e, item, 0, true); });
    // An item number past the record's own list still has its bit set and is saved, but brings no
    // objects.
    CommitProgress(m_player, static_cast<uint32_t>(item) < r->itemCount ? &r->items.Get()[item].objects : nullptr);
    return true;
}

bool PlayerProgression::SetFlagObjective(int32_t level, int32_t flag) {
    const LevelInfoRecord* r = RecordBelowCount(level);
    // Flag objectives are 0 to 14 and share a single word, unlike parts, which spread over one
    // word each.
    if (!r || static_cast<uint32_t>(flag) >= 15) return false;
    const int32_t n = ContentPack_OffsetIndex(level, ContentPack_GetCurrent());
    if (PlayerProgressData::TestLevelFlag(m_player, n, flag, lp::kBitWordCount)) return false;
    ForEachTargetEntry(m_player, n,
                       [&](uint8_t* e) { SaveGameLevelInfoData_SetWordBit(e, flag, lp::kBitWordCount, true); });
    CommitProgress(m_player, static_cast<uint32_t>(flag) < r->flagCount ? &r->flags.Get()[flag].objects : nullptr);
    return true;
}

// Returns true only when the part is new. Reaching the target commits the objective: with target 3
// and parts 1 and 2 held, adding part 3 sets its bit in word 2, the count becomes 3 and
// CommitProgress runs.
bool PlayerProgression::AddPart(int32_t level, int32_t objective, int32_t part) {
    const LevelInfoRecord* r = RecordBelowCount(level);
    if (!r || static_cast<uint32_t>(objective) >= 40 || !PartObjectiveFits(level, objective)) return false;
    const uint32_t target = ContentPack_GetRowItemValue(level, objective);
    // A part number outside 1 .. target names no bit word of this objective.
    if (part < 1 || static_cast<uint32_t>(part) > target) return false;
    // Ends repeats early, so a completed objective can't be committed again by sending one of its
    // parts once more.
    if (TestPart(level, objective, part)) return false;
    const bool pending = ContentPack_GetRowItemByte(level, objective) != 0;
    if (pending && CountParts(level, objective) < target) {
        // Goes to the working copy, so the saved entries don't show the part yet, though TestPart
        // and CountParts already see it.
        SaveGameLevelInfoData_SetWordBit(m_working, objective + 3, part - 1, true);
    } else {
        const int32_t n = ContentPack_OffsetIndex(level, ContentPack_GetCurrent());
        ForEachTargetEntry(m_player, n,
                           [&](uint8_t* e) { SaveGameLevelInfoData_SetWordBit(e, objective + 3, part - 1, true); });
    }
    // Counted again after the write, because the part just added may be the one that completes the
    // objective.
    if (CountParts(level, objective) >= target) {
        const LevelObjectList* objects =
            static_cast<uint32_t>(objective) < r->partCount ? &r->parts.Get()[objective].objects : nullptr;
        CommitProgress(m_player, objects);
        WriteToSavegame();
    }
    return true;
}

void PlayerProgressData::RecordLoadedUnits() {
    int32_t size = 0;
    uint8_t* record = SAVE_GetFixedRecord(&size, 0, 0);
    if (record == nullptr || static_cast<uint32_t>(size) < kProfileRecordSize) return;
    int32_t ids[kProfileResidentUnitCapacity];
    int32_t count = 0;
    // Stops at the list's capacity, so units in later slots are left out once it is full.
    for (int32_t i = 0; i < kStreamUnitSlotCount && count < kProfileResidentUnitCapacity; ++i) {
        const StreamUnit* unit = STREAM_GetUnitSlot(i);
        // Units still loading are recorded along with loaded ones; other states are skipped.
        if (unit != nullptr && (unit->loadState == kStreamUnitLoading || unit->loadState == kStreamUnitLoaded))
            ids[count++] = unit->unitId;
    }
    // Called even when no unit qualifies, with a count of 0.
    ProfileStoreResidentUnits(record, ids, count);
}
