// The unlockables table: one data item (a data-table entry whose id the
// general bank's reward-table word names) listing the rewards with their
// categories, the reward groups, the unlock entries with their conditions and
// the extras of each kind. The demo builder writes it from this header and the
// reward system reads it; this is the one definition.
//
// Layout rules: little-endian, fixed width; every pointer slot is a Ref32
// written by a table-0 fixup of the item's own section, so it points inside the
// item. The header is 11 pairs of {count, array} in the order of
// UnlockablesPair. The reader checks every count, array and text against the
// item's size before using it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

enum UnlockablesPair : uint32_t {
    kUnlockRewards,
    kUnlockEntries,
    kUnlockRewardGroups,
    kUnlockCinematics,
    kUnlockConceptImages,
    kUnlockCharacterImages,
    kUnlockEnvironmentImages,
    kUnlockGearImages,
    kUnlockCostumes,
    kUnlockMovies,
    kUnlockMusic,
    kUnlockPairCount,
};

struct UnlockablesPairRecord {
    uint32_t count;
    qel::Ref32<uint8_t> entries;
};
struct UnlockablesHeader {
    UnlockablesPairRecord pairs[kUnlockPairCount];
};
static_assert(sizeof(UnlockablesHeader) == 88);

// Entry size of each pair's array.
inline constexpr uint32_t kUnlockEntrySize[kUnlockPairCount] = {8, 32, 16, 28, 28, 28, 28, 28, 12, 24, 20};

// Tally rows and categories.
inline constexpr int32_t kRewardKinds = 4;
inline constexpr int32_t kRewardCategories = 16;

struct RewardRecord {
    uint16_t category;      // 0-15
    uint16_t reserved;
    uint32_t groupIndex;    // filled in when the table is tallied
};
static_assert(sizeof(RewardRecord) == 8);

struct RewardGroupRecord {
    int32_t kind;           // 0-3: the tally row
    int32_t collectedCount; // compared with an unlock entry's group threshold
    uint32_t rewardCount;
    qel::Ref32<uint32_t> rewards;  // reward indices (also bits of the collected set)
};
static_assert(sizeof(RewardGroupRecord) == 16);

struct UnlockEntryRecord {
    int16_t kindThreshold[3];   // per-kind percentage thresholds (<= 0: none)
    int16_t groupThreshold;     // collected-count threshold of the group (< 1: none)
    int32_t group;              // linked reward group (< 0: none)
    int16_t groupReward;        // reward index within the group that must be collected (< 0: none)
    uint8_t reserved14[6];
    uint16_t category;          // the thresholds' category; not 0, 14 or 15: also a level to complete
    uint8_t outright;           // met when the mode byte has 0x40
    uint8_t needsOwnBit;        // requires the entry's own unlock bit
    uint16_t level;             // 0: none
    uint8_t needsLevel;         // the level completed (without one: mode bit 0x40)
    uint8_t needsSecondFlag;    // the level's second completion flag (without one: mode bit 0x80)
    uint8_t reserved28[4];
};
static_assert(sizeof(UnlockEntryRecord) == 32);
static_assert(offsetof(UnlockEntryRecord, group) == 8 && offsetof(UnlockEntryRecord, groupReward) == 12);
static_assert(offsetof(UnlockEntryRecord, category) == 20 && offsetof(UnlockEntryRecord, outright) == 22);
static_assert(offsetof(UnlockEntryRecord, level) == 24 && offsetof(UnlockEntryRecord, needsSecondFlag) == 27);

// Cinematics and the four image kinds. Images hold their three texts at 12,
// 16 and 20 and a value at 24; cinematics their texts at 16, 20 and 24.
struct UnlockExtraRecord {
    int16_t id;
    int16_t reserved;
    int32_t unlockEntry;        // -1: always unlocked
    uint32_t word8;
    qel::Ref32<const char> texts[3];
    int16_t value;
    int16_t reserved26;
};
static_assert(sizeof(UnlockExtraRecord) == 28);
struct UnlockCinematicRecord {
    int16_t id;
    int16_t reserved;
    int32_t unlockEntry;
    uint32_t words[2];
    qel::Ref32<const char> texts[3];
};
static_assert(sizeof(UnlockCinematicRecord) == 28);
struct UnlockCostumeRecord {
    int16_t id;
    int16_t reserved;
    int32_t unlockEntry;
    uint32_t word8;
};
static_assert(sizeof(UnlockCostumeRecord) == 12);
// A movie the player can unlock and watch again. The path may hold folders
// separated by backslashes; the texts go to scripts as they are.
struct UnlockMovieRecord {
    int16_t id;
    int16_t reserved;
    int32_t rewardIndex;        // -1: always unlocked
    qel::Ref32<const char> path;
    qel::Ref32<const char> texts[3];
};
static_assert(sizeof(UnlockMovieRecord) == 24);
static_assert(offsetof(UnlockMovieRecord, rewardIndex) == 4 && offsetof(UnlockMovieRecord, path) == 8);
static_assert(offsetof(UnlockMovieRecord, texts) == 12);
struct UnlockMusicRecord {
    int16_t id;
    int16_t reserved;
    int32_t unlockEntry;
    qel::Ref32<void> sound;     // the track's sound reference
    uint32_t words[2];
};
static_assert(sizeof(UnlockMusicRecord) == 20);

// The data-table sub-type the item is written with (no handler builds it).
inline constexpr uint8_t kUnlockablesItemSubType = 61;
