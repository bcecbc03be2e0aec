// The player profile record: 26064 bytes (record header included) kept in the
// save buffer for each player, saved with the game and sent to a joining
// partner byte for byte. Several subsystems own fields in it; every field the
// engine reads or writes is placed here, once, so they never overlap.
//
// Offsets are from the start of the record (its 32-bit record header at 0).
// Fields are little-endian and read and written only through the helpers below,
// never by casting the record to a struct.
//
//   offset  size  field
//   0       4     record header (type 6, size in words << 8)
//   10      2     version (kProfileVersionCurrent in a valid record)
//   17      1     save icon digit ('0'-'7')
//   20      4     progression status word (data/save/progression_record.h)
//   24      4     progression intro-seen word
//   28      4     progression current-level number
//   32      4     progression collected-item count
//   36      1     progression completion percentage
//   37      1     progression end-of-level byte
//   38      1     progression level-select-seen byte: 1 once the level
//                 selection's first-visit screen was passed
//   148     1     level-state byte, cleared when the buffers are rebuilt
//   160     4     continue checkpoint: intro unique id of the last checkpoint
//   164     64    continue unit: name of the unit that checkpoint stands in
//   228     4     saved level index (-1 none)
//   232     4     session counter
//   240     20    ten 16-bit level counters of the current attempt
//   260     4     game time in milliseconds
//   264     4     total play time in milliseconds
//   276     4     level-state word, cleared when the buffers are rebuilt
//   336     24    six time-stamp words
//   384     1     level flag byte (kLevelStateHoldFrame: the gameplay frame holds)
//   388     4     restart word: non-zero once a checkpoint stored the continue
//                 point; a death reset then reloads the continue unit instead
//                 of the level's main unit
//   392     1     resident-unit count (at most kProfileResidentUnitCapacity)
//   396     128   resident unit ids (int32 each): the units loaded when the
//                 checkpoint was stored, loaded again with the main unit by a
//                 restore
//   548     3     shared unlock bits 0-19 (bit n in byte n / 8), both players'
//                 (only the first profile's are used)
//   552     8     64-bit time stamp (low word at 552, high at 556)
//   560     272   score slots: 136 bytes for each of players 0 and 1, at
//                 560 + 136 p (the first profile's hold both players'):
//                   +0    u32       score
//                   +4    f32       running value
//                   +8    57 x u16  pool counters (counter j at +8 + 2 j, so
//                                   568 + 2 x (68 p + j) in the record)
//                   +124  u32       score multiplier
//                   +128  f32       multiplier time
//                   +132  u8        score flag byte
//   832     1     save slot byte: 1 once a level-progress commit saved the
//                 profiles (the progression record's byte 832 selects the
//                 local save area instead)
//   848     2     level-state word, cleared when the buffers are rebuilt
//   852     2     level-state word, -1 when the buffers are rebuilt
//   856     2     subtitle language (game option 11, -1 none)
//   866     2     a 16-bit value kept across levels
//   872     4     level-state word, 0x40000000 when the buffers are rebuilt
//   883     1     once-flag of the HUD's first counted-item notice (option 68)
//   888     4     flag word (kProfileFlagVibration: vibration on)
//   892     4     level timer (float), reset to 0 when a level starts
//   896     1     options-set byte: 1 once a level was started with this profile
//   900     32    level music name (first)
//   932     32    level music name (second)
//   964     1     music selector: the second name is the level's when not 0
//   968     16    four 32-bit text ids the save menus' scripts fill
//   1084    12    three 32-bit values kept across levels
//   1104    3     three option bytes kept across levels
//   1108    2     game language (game option 149)
//   1110    1     camera X inverted (option 12)
//   1111    1     camera Y inverted (option 13)
//   1112    1     aim X inverted (option 14)
//   1113    1     aim Y inverted (option 15)
//   1114    1     vibration byte, read back into option 16
//   1115    1     combat mode (option 17, low 8 bits)
//   1116    2     first option-34 word
//   1118    2     second option-34 word
//   1120    1     option-34 selector: the second word is used when not 0
//   1121    1     option 47
//   1122    1     option 68
//   1123    1     option 160
//   1124    2     control layout (option 19)
//   1126    2     effects volume (option 1)
//   1128    2     music volume (option 2)
//   1130    2     voice volume (option 3)
//   1132    4     reverb preset (0-9)
//   1136    4     reverb value (float)
//   1140    32    reward bit set: reward i is bit i % 32 of word i / 32
//   1172    1     extras mode byte (0x40 everything granted, 0x80 second mode)
//   1176    32    unlock bit set: unlock entry i granted is bit i % 32 of word i / 32
//   1208    256   collected reward tally: 32-bit counts, kind x 16 + category
//   1464    18    second completion flag of each tracked level
//   2000    360   best level counters: ten 16-bit counters for each of 18 levels
//   2360    18    level completed bytes, one for each of those levels
//   2378    1     local save areas present (bit 0 first area, bit 1 second)
//   2380    8     two progress flag words (one per player), re-set on a new game
//   2392    -     the player's progress table (data/save/progress_table.h);
//                 its offsets are from here and are given in brackets:
//   2400    9600  [8] level progress: forty 240-byte entries (game/player/player_progress.h)
//   12001   5     [9609] artifacts owned, bits 0-39 (bit n in byte n / 8)
//   12006   5     [9614] weapons owned, bits 0-39 (weapon-table index)
//   12011   3     [9619] relics owned, bits 0-19
//   12020   4     [9628] current weapon slot (entry of item list 1)
//   12024   256   [9632] 32 carried items of 8 bytes: u32 object id + 1 (0
//                 empty), u8 entry index + 1 (0 empty), 3 bytes padding
//   12280   16    [9888] two artifact slots: u32 artifact id + 1, u8 slot + 1,
//                 3 bytes padding
//   12296   8     [9904] relic slot, the same layout
//   12305   16    [9913] flag bits 0-127 (bit n in byte n / 8; character
//                 unlocks among them). The format lets the higher bits share
//                 their bytes with the item bytes below; they are not listed
//                 with the fields for that reason.
//   12308   3     [9916] item bytes: last acquired artifact, weapon, relic id
//   12312   4     [9920] kind acquired last (0 artifact, 1 weapon, 2 relic, 4
//                 none) in the low byte of a word
//   21488   516   block kept across levels
//   22008   24    level-result words (22008, 22012, 22020, 22024, 22028)
//   22032   1     level-result byte
//   22033   1     level-result byte
//   22036   4004  occupancy values kept by the enemy code: a count (at most 500)
//                 then that many {s32 unit id, s32 point id} pairs
//   26040   16    the enemy code's state words A, B, C, D (32 bits each)
//   26056   1     level last reached alone (level index + 1)
//   26057   1     level last reached with two players (level index + 1)
//   26058   1     overall score objectives 0-2 reached (bit i), both players'
//                 (only the first profile's are used; a joining partner takes
//                 the host's)
//
// The first 832 bytes are the current level state; the level progression
// record has the same layout for them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr uint32_t kProfileRecordSize = 26064;
constexpr uint16_t kProfileVersionCurrent = 3150;
constexpr uint32_t kProfileLevelStateSize = 832;

struct ProfileField {
    uint32_t offset;
    uint32_t size;
};

namespace profile {
constexpr ProfileField kHeader{0, 4};
constexpr ProfileField kVersion{10, 2};
constexpr ProfileField kIconDigit{17, 1};
constexpr ProfileField kProgressionStatus{20, 4};
constexpr ProfileField kIntroSeen{24, 4};
constexpr ProfileField kCurrentLevelNumber{28, 4};
constexpr ProfileField kCollectedItems{32, 4};
constexpr ProfileField kCompletionPercent{36, 1};
constexpr ProfileField kEndOfLevelByte{37, 1};
constexpr ProfileField kLevelSelectSeen{38, 1};
constexpr ProfileField kLevelByte148{148, 1};
constexpr ProfileField kLevelWord276{276, 4};
constexpr ProfileField kContinueCheckpointId{160, 4};
constexpr ProfileField kContinueUnitName{164, 64};
constexpr ProfileField kSavedLevelIndex{228, 4};
constexpr ProfileField kSessionCounter{232, 4};
constexpr ProfileField kLevelCounters{240, 20};
constexpr ProfileField kGameTimeMs{260, 4};
constexpr ProfileField kTotalPlayTimeMs{264, 4};
constexpr ProfileField kTimeStampWords{336, 24};
constexpr ProfileField kLevelFlags{384, 1};
constexpr ProfileField kRestartWord{388, 4};
constexpr ProfileField kResidentUnitCount{392, 1};
constexpr ProfileField kResidentUnitIds{396, 128};
constexpr ProfileField kSharedUnlocks{548, 3};
constexpr ProfileField kTimeStamp{552, 8};
constexpr ProfileField kScoreSlots{560, 272};
constexpr ProfileField kSaveSlotByte{832, 1};
constexpr ProfileField kLevelWord848{848, 2};
constexpr ProfileField kLevelWord852{852, 2};
constexpr ProfileField kSubtitleLanguage{856, 2};
constexpr ProfileField kKeptWord866{866, 2};
constexpr ProfileField kLevelWord872{872, 4};
constexpr ProfileField kHudOnceFlag{883, 1};
constexpr ProfileField kFlags{888, 4};
constexpr ProfileField kLevelTimer{892, 4};
constexpr ProfileField kOptionsSet{896, 1};
constexpr ProfileField kMusicNameFirst{900, 32};
constexpr ProfileField kMusicNameSecond{932, 32};
constexpr ProfileField kMusicSelector{964, 1};
constexpr ProfileField kSaveSlotTextIds{968, 16};
constexpr ProfileField kKeptValues1084{1084, 12};
constexpr ProfileField kOptionBytes1104{1104, 3};
constexpr ProfileField kLanguage{1108, 2};
constexpr ProfileField kCameraXInverted{1110, 1};
constexpr ProfileField kCameraYInverted{1111, 1};
constexpr ProfileField kAimXInverted{1112, 1};
constexpr ProfileField kAimYInverted{1113, 1};
constexpr ProfileField kVibration{1114, 1};
constexpr ProfileField kCombatMode{1115, 1};
constexpr ProfileField kOption34First{1116, 2};
constexpr ProfileField kOption34Second{1118, 2};
constexpr ProfileField kOption34Selector{1120, 1};
constexpr ProfileField kOption47{1121, 1};
constexpr ProfileField kOption68{1122, 1};
constexpr ProfileField kOption160{1123, 1};
constexpr ProfileField kControlLayout{1124, 2};
constexpr ProfileField kSfxVolume{1126, 2};
constexpr ProfileField kMusicVolume{1128, 2};
constexpr ProfileField kVoiceVolume{1130, 2};
constexpr ProfileField kReverbPreset{1132, 4};
constexpr ProfileField kReverbValue{1136, 4};
constexpr ProfileField kRewardBits{1140, 32};
constexpr ProfileField kExtrasMode{1172, 1};
constexpr ProfileField kUnlockBits{1176, 32};
constexpr ProfileField kCollectedTally{1208, 256};
constexpr ProfileField kLevelSecondFlags{1464, 18};
constexpr ProfileField kBestLevelCounters{2000, 360};
constexpr ProfileField kLevelCompleted{2360, 18};
constexpr ProfileField kSaveAreasPresent{2378, 1};
constexpr ProfileField kProgressFlags{2380, 8};
constexpr uint32_t kProgressTable = 2392;
constexpr ProfileField kLevelProgress{2400, 9600};
constexpr ProfileField kArtifactsOwned{kProgressTable + 9609, 5};
constexpr ProfileField kWeaponsOwned{kProgressTable + 9614, 5};
constexpr ProfileField kRelicsOwned{kProgressTable + 9619, 3};
constexpr ProfileField kCurrentWeaponSlot{kProgressTable + 9628, 4};
constexpr ProfileField kCarriedItems{kProgressTable + 9632, 256};
constexpr ProfileField kArtifactSlots{kProgressTable + 9888, 16};
constexpr ProfileField kRelicSlot{kProgressTable + 9904, 8};
constexpr ProfileField kTableFlagBits{kProgressTable + 9913, 16};   // shares bytes: see above
constexpr ProfileField kLastAcquired{kProgressTable + 9916, 3};
constexpr ProfileField kLastKind{kProgressTable + 9920, 4};
constexpr ProfileField kKeptBlock21488{21488, 516};
constexpr ProfileField kLevelResults{22008, 24};
// The first two level-result words; byte 0 selects the second.
constexpr ProfileField kLevelResultFirst{22008, 4};
constexpr ProfileField kLevelResultSecond{22012, 4};
constexpr ProfileField kLevelResultByte0{22032, 1};
constexpr ProfileField kLevelResultByte1{22033, 1};
constexpr ProfileField kOccupancySaved{22036, 4004};
constexpr ProfileField kEnemyStateWords{26040, 16};
constexpr ProfileField kLastLevelAlone{26056, 1};
constexpr ProfileField kLastLevelTwoPlayers{26057, 1};
constexpr ProfileField kOverallScoreObjectives{26058, 1};

constexpr ProfileField kAllFields[] = {
    kHeader,          kVersion,          kIconDigit,      kLevelByte148,      kLevelWord276,   kTimeStampWords,
    kTimeStamp,       kLevelWord848,     kLevelWord852,   kSubtitleLanguage,  kKeptWord866,    kLevelWord872,
    kFlags,           kKeptValues1084,   kOptionBytes1104, kLanguage,         kCameraXInverted, kCameraYInverted,
    kContinueCheckpointId, kContinueUnitName, kSavedLevelIndex, kSessionCounter, kLevelCounters, kGameTimeMs,
    kTotalPlayTimeMs, kBestLevelCounters, kLevelCompleted, kSaveAreasPresent, kProgressFlags, kLevelProgress,
    kAimXInverted,    kAimYInverted,     kVibration,      kCombatMode,        kOption34First,  kOption34Second,
    kOption34Selector, kOption47,        kOption68,       kOption160,         kControlLayout,  kSfxVolume,
    kMusicVolume,     kVoiceVolume,      kReverbPreset,   kReverbValue,       kRewardBits,     kKeptBlock21488,
    kLevelResults,    kLevelResultByte0, kLevelResultByte1, kLastLevelAlone,  kLastLevelTwoPlayers,
    kExtrasMode,      kUnlockBits,       kCollectedTally, kLevelSecondFlags,
    kEnemyStateWords, kOccupancySaved, kSaveSlotByte,
    kLevelFlags,      kRestartWord,      kResidentUnitCount, kResidentUnitIds,
    kLevelTimer,      kOptionsSet,       kMusicNameFirst,  kMusicNameSecond,   kMusicSelector,  kSaveSlotTextIds,
    kSharedUnlocks,   kScoreSlots,       kHudOnceFlag,     kArtifactsOwned,    kWeaponsOwned,   kRelicsOwned,
    kCurrentWeaponSlot, kCarriedItems,   kArtifactSlots,   kRelicSlot,         kLastAcquired,   kLastKind,
    kProgressionStatus, kIntroSeen, kCurrentLevelNumber, kCollectedItems, kCompletionPercent, kEndOfLevelByte,
    kLevelSelectSeen, kOverallScoreObjectives,
};

constexpr bool FieldsFitAndDoNotOverlap() {
    constexpr size_t n = sizeof kAllFields / sizeof kAllFields[0];
    for (size_t i = 0; i < n; ++i) {
        if (kAllFields[i].size == 0 || kAllFields[i].offset + kAllFields[i].size > kProfileRecordSize) return false;
        for (size_t j = i + 1; j < n; ++j) {
            const ProfileField a = kAllFields[i], b = kAllFields[j];
            if (a.offset < b.offset + b.size && b.offset < a.offset + a.size) return false;
        }
    }
    return true;
}
static_assert(FieldsFitAndDoNotOverlap(), "profile record fields overlap or leave the record");
static_assert(kOccupancySaved.offset + kOccupancySaved.size == kEnemyStateWords.offset);
// The level progress is the table's level records (table + 8); the score slots
// end where the level state does.
static_assert(kLevelProgress.offset == kProgressTable + 8);
static_assert(kScoreSlots.offset + kScoreSlots.size == kProfileLevelStateSize);
static_assert(kTableFlagBits.offset + kTableFlagBits.size <= kProfileRecordSize);
static_assert(kTimeStamp.offset == 552 && kVersion.offset == 10 && kFlags.offset == 888);
// The restart word, the hold bit and the resident units travel with the level
// state (restores copy only those first bytes).
static_assert(kResidentUnitIds.offset + kResidentUnitIds.size <= kProfileLevelStateSize);
}  // namespace profile

// A score slot (136 bytes at kScoreSlots + 136 p, players 0 and 1): offsets
// inside it.
namespace score_slot {
constexpr uint32_t kSize = 136;
constexpr int32_t kSlots = static_cast<int32_t>(profile::kScoreSlots.size / kSize);
constexpr uint32_t kScore = 0;
constexpr uint32_t kValue = 4;
constexpr uint32_t kCounters = 8;
constexpr int32_t kCounterCount = 57;
constexpr uint32_t kMultiplier = 124;
constexpr uint32_t kMultiplierTime = 128;
constexpr uint32_t kFlag = 132;
static_assert(kCounters + 2 * kCounterCount <= kMultiplier && kFlag < kSize);
}  // namespace score_slot

// Level flag byte bit: the gameplay frame does nothing but ask the game flow to
// hold.
constexpr uint8_t kLevelStateHoldFrame = 0x20;
// Unit ids the resident-unit list holds: one per unit slot.
constexpr int32_t kProfileResidentUnitCapacity = static_cast<int32_t>(profile::kResidentUnitIds.size / 4);

// Bit of the flag word: force feedback on.
constexpr uint32_t kProfileFlagVibration = 0x2;
// Flag word bits: the level last reached was stored for one or two players.
constexpr uint32_t kProfileFlagReachedAlone = 0x10;
constexpr uint32_t kProfileFlagReachedTwoPlayers = 0x100;
// Flag word bits: a level is in progress for one or for two players (the
// level-result commit clears them with the level bytes at 26056/26057).
constexpr uint32_t kProfileFlagInProgressAlone = 0x4;
constexpr uint32_t kProfileFlagInProgressTwoPlayers = 0x8;
// Levels with best counters and a completed byte; counters per level.
constexpr int32_t kProfileTrackedLevels = 18;
constexpr int32_t kProfileLevelCounterCount = 10;
// Rewards the bit set can hold.
constexpr uint32_t kProfileRewardCapacity = profile::kRewardBits.size * 8;
// Unlock entries the unlock bit set can hold.
constexpr uint32_t kProfileUnlockCapacity = profile::kUnlockBits.size * 8;

// Little-endian access to a field of a profile record (`record` points at the
// record header).
inline uint8_t ProfileLoadU8(const uint8_t* record, ProfileField f) { return record[f.offset]; }
inline void ProfileStoreU8(uint8_t* record, ProfileField f, uint8_t v) { record[f.offset] = v; }
inline uint16_t ProfileLoadU16(const uint8_t* record, ProfileField f) {
    return static_cast<uint16_t>(record[f.offset] | record[f.offset + 1] << 8);
}
inline void ProfileStoreU16(uint8_t* record, ProfileField f, uint16_t v) {
    record[f.offset] = static_cast<uint8_t>(v);
    record[f.offset + 1] = static_cast<uint8_t>(v >> 8);
}
inline uint32_t ProfileLoadU32(const uint8_t* record, uint32_t offset) {
    return static_cast<uint32_t>(record[offset]) | static_cast<uint32_t>(record[offset + 1]) << 8 |
           static_cast<uint32_t>(record[offset + 2]) << 16 | static_cast<uint32_t>(record[offset + 3]) << 24;
}
inline void ProfileStoreU32(uint8_t* record, uint32_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t ProfileLoadU32(const uint8_t* record, ProfileField f) { return ProfileLoadU32(record, f.offset); }
inline void ProfileStoreU32(uint8_t* record, ProfileField f, uint32_t v) { ProfileStoreU32(record, f.offset, v); }
inline float ProfileLoadF32(const uint8_t* record, ProfileField f) {
    const uint32_t bits = ProfileLoadU32(record, f);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
inline void ProfileStoreF32(uint8_t* record, ProfileField f, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    ProfileStoreU32(record, f, bits);
}
inline uint64_t ProfileLoadU64(const uint8_t* record, ProfileField f) {
    return static_cast<uint64_t>(ProfileLoadU32(record, f.offset)) |
           static_cast<uint64_t>(ProfileLoadU32(record, f.offset + 4)) << 32;
}
inline void ProfileStoreU64(uint8_t* record, ProfileField f, uint64_t v) {
    ProfileStoreU32(record, f.offset, static_cast<uint32_t>(v));
    ProfileStoreU32(record, f.offset + 4, static_cast<uint32_t>(v >> 32));
}

// The level state's resident-unit list. The count comes from saved data: one
// above the capacity reads as the capacity, never past the field.
inline int32_t ProfileResidentUnitCount(const uint8_t* record) {
    const int32_t count = ProfileLoadU8(record, profile::kResidentUnitCount);
    return count < kProfileResidentUnitCapacity ? count : kProfileResidentUnitCapacity;
}
inline int32_t ProfileResidentUnitId(const uint8_t* record, int32_t index) {
    return static_cast<int32_t>(ProfileLoadU32(record, profile::kResidentUnitIds.offset + 4u * static_cast<uint32_t>(index)));
}
// Stores up to the capacity of `ids`; the rest of the field is cleared.
inline void ProfileStoreResidentUnits(uint8_t* record, const int32_t* ids, int32_t count) {
    if (ids == nullptr || count < 0) count = 0;
    if (count > kProfileResidentUnitCapacity) count = kProfileResidentUnitCapacity;
    std::memset(record + profile::kResidentUnitIds.offset, 0, profile::kResidentUnitIds.size);
    for (int32_t i = 0; i < count; ++i)
        ProfileStoreU32(record, profile::kResidentUnitIds.offset + 4u * static_cast<uint32_t>(i), static_cast<uint32_t>(ids[i]));
    ProfileStoreU8(record, profile::kResidentUnitCount, static_cast<uint8_t>(count));
}
