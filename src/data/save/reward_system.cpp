/*
 * Finds the unlockables table in the loaded data, checks its arrays against the item's size,
 * counts its rewards per kind and category, and decides whether an unlock entry is met. Table
 * queries go through RewardSystem_Tallied, which resolves the table on first use and tallies it
 * once. Totals come from the table, while collected counts, bits and level bytes come from the
 * progress record, fetched again through s_progress for each query. Until a table or data id and a
 * progress source are set, queries answer null, 0, false or an empty text.
 */
#include "data/save/reward_system.h"

#include <cstring>
#include <memory>

#include "core/debug/debug_channels.h"
#include "core/memory/arena.h"
#include "data/res/dtp_data_section.h"
#include "data/save/profile_record.h"

namespace {

// The table in use: either the one s_owned holds or one installed through RewardSystem_SetTable,
// which is not owned or freed here.
RewardTable* s_table = nullptr;
// Holds the last table built; the next build or a new data id frees it, so a pointer from
// RewardSystem_BuildTable lasts only that long.
std::unique_ptr<RewardTable> s_owned;
int32_t s_dataId = 0;
RewardProgressSource s_progress = nullptr;

// Offset of a Ref32 target inside the item; false when [target, target + n)
// leaves it (or the slot is null).
bool Inside(const RewardTable& t, uint32_t ref, uint64_t n, uint64_t* at) {
    if (ref == 0 || t.base == nullptr) return false;
    // A ref counts from the arena's start, so the item's own arena offset is taken off to get a
    // place inside the item.
    const uint64_t base = qel::ArenaOffsetOf(t.base);
    if (ref < base) return false;
    const uint64_t offset = ref - base;
    // Compares n with the space left rather than adding it to the offset. In an item of 100 bytes,
    // offset 96 admits n = 4 and refuses n = 5.
    if (offset > t.size || n > t.size - offset) return false;
    if (at) *at = offset;
    return true;
}

uint8_t* Progress() { return s_progress ? s_progress() : nullptr; }

bool ProgressBit(ProfileField field, int64_t bit) {
    const uint8_t* p = Progress();
    // The bit count is widened before the multiplication. Bit 10 is found in byte 1 at position 2.
    if (!p || bit < 0 || bit >= int64_t{field.size} * 8) return false;
    return (p[field.offset + bit / 8] >> (bit % 8)) & 1u;
}

uint8_t ModeByte() {
    const uint8_t* p = Progress();
    // Without progress both mode bits that IsUnlockEntryMet tests read as clear.
    return p ? ProfileLoadU8(p, profile::kExtrasMode) : 0;
}

// Levels 0-17 are tracked; any other level counts as not completed.
bool LevelByte(ProfileField field, int64_t level) {
    const uint8_t* p = Progress();
    if (!p || level < 0 || level >= kProfileTrackedLevels) return false;
    return p[field.offset + level] != 0;
}

// Both parts are checked apart, since kind 0 with category 16 would otherwise land on kind 1,
// category 0.
bool InTally(int32_t kind, int32_t category) {
    return kind >= 0 && kind < kRewardKinds && category >= 0 && category < kRewardCategories;
}

const RewardGroupRecord* Group(int64_t index) {
    // Range-checked before the cast to 32 bits, which could turn a large index into a valid small
    // one: 4294967296 would become 0.
    if (index < 0 || index > INT32_MAX) return nullptr;
    return reinterpret_cast<const RewardGroupRecord*>(RewardSystem_Entry(kUnlockRewardGroups, static_cast<int32_t>(index)));
}

// The group's reward indices, checked against the item; null when they leave
// it or are not word-aligned.
const uint32_t* GroupRewards(const RewardTable& t, const RewardGroupRecord& g) {
    // An empty group gives null too, so a caller that must tell it from bad data looks at
    // rewardCount, as the tally does.
    if (g.rewardCount == 0) return nullptr;
    uint64_t at = 0;
    // The byte count is formed in 64 bits: a count of 0x40000001 would wrap to 4 bytes in 32 bits
    // and pass.
    if (!Inside(t, g.rewards.Offset(), uint64_t{4} * g.rewardCount, &at) || at % 4 != 0) return nullptr;
    return reinterpret_cast<const uint32_t*>(t.base + at);
}

}  // namespace

// Returns a table object even for a missing or short item, with null base and zero counts.
// RewardSystem_GetTable then keeps that empty table, so the diagnostic is not repeated on each
// query.
RewardTable* RewardSystem_BuildTable(uint8_t* data, uint32_t size) {
    auto table = std::make_unique<RewardTable>();
    RewardTable& t = *table;
    if (!data || size < sizeof(UnlockablesHeader)) {
        QEL_DPRINTF(g_dcScriptCritical, "unlockables table of %u bytes is too short for its header: ignored\n", size);
        s_owned = std::move(table);
        return s_owned.get();
    }
    // Set before the pairs are read, because Inside measures each ref against base and size.
    t.base = data;
    t.size = size;
    UnlockablesHeader header;
    std::memcpy(&header, data, sizeof header);
    for (uint32_t p = 0; p < kUnlockPairCount; ++p) {
        const UnlockablesPairRecord& pair = header.pairs[p];
        if (pair.count == 0) continue;
        uint64_t at = 0;
        if (!Inside(t, pair.entries.Offset(), uint64_t{pair.count} * kUnlockEntrySize[p], &at) || at % 4 != 0) {
            QEL_DPRINTF(g_dcScriptCritical, "unlockables table: array %u (%u entries) leaves the table: ignored\n", p,
                        pair.count);
            continue;
        }
        t.counts[p] = pair.count;
        t.arrays[p] = data + at;
    }
    s_owned = std::move(table);
    return s_owned.get();
}

RewardTable* RewardSystem_GetTable() {
    // While the item is not loaded, s_table stays null and each call looks again; once a table is
    // found the id is no longer consulted.
    if (!s_table && s_dataId > 0) {
        void* data = DTP_GetLoadedData(static_cast<uint32_t>(s_dataId));
        if (data) s_table = RewardSystem_BuildTable(static_cast<uint8_t*>(data), DTP_GetLoadedDataSize(s_dataId));
    }
    return s_table;
}

void RewardSystem_SetTable(RewardTable* table) { s_table = table; }

void RewardSystem_SetTableDataId(int32_t id) {
    // Must come before the reset, which would leave s_table dangling. A table installed through
    // RewardSystem_SetTable stays in use.
    if (s_table && s_table == s_owned.get()) s_table = nullptr;
    s_owned.reset();
    s_dataId = id;
}

void RewardSystem_TallyRewards(RewardTable* table) {
    if (!table || table->tallied) return;
    RewardTable& t = *table;
    // Set before the early return below, so a table without an item counts as done too and a
    // repeated call cannot double the counts.
    t.tallied = true;
    std::memset(t.tally, 0, sizeof t.tally);
    t.totalRewards = 0;
    // A table without an item keeps the reward fields its installer filled in; the code further
    // down would replace them.
    if (!t.base) return;
    auto* rewards = reinterpret_cast<RewardRecord*>(t.arrays[kUnlockRewards]);
    const uint32_t rewardCount = t.counts[kUnlockRewards];
    for (uint32_t i = 0; i < t.counts[kUnlockRewardGroups]; ++i) {
        const auto& group = reinterpret_cast<const RewardGroupRecord*>(t.arrays[kUnlockRewardGroups])[i];
        if (group.kind < 0 || group.kind >= kRewardKinds) {
            QEL_DPRINTF(g_dcScriptCritical, "reward group %u has kind %d (not 0-3): not counted\n", i, group.kind);
            continue;
        }
        const uint32_t* indices = GroupRewards(t, group);
        if (group.rewardCount != 0 && !indices) {
            QEL_DPRINTF(g_dcScriptCritical, "reward group %u: its %u rewards leave the table: not counted\n", i,
                        group.rewardCount);
            continue;
        }
        for (uint32_t r = 0; r < group.rewardCount; ++r) {
            const uint32_t index = indices[r];
            if (index >= rewardCount) {
                QEL_DPRINTF(g_dcScriptCritical, "reward group %u names reward %u of %u: skipped\n", i, index,
                            rewardCount);
                continue;
            }
            RewardRecord& reward = rewards[index];
            if (reward.category >= kRewardCategories) {
                QEL_DPRINTF(g_dcScriptCritical, "reward %u has category %u (not 0-15): skipped\n", index,
                            reward.category);
                continue;
            }
            ++t.totalRewards;
            // Written into the loaded item itself. A reward named by several groups is counted
            // once for each naming and keeps the index of the last group.
            reward.groupIndex = i;
            // Every reward counts in its own category; 1-7 also in 0, 8-13
            // also in 14, and all of them in 15, in its kind's row and row 3.
            int32_t c = reward.category;
            // For kind 1, category 3 visits 3, 0, 15 and raises cells 19, 16 and 31 of its own row
            // and 51, 48 and 63 of row 3. Category 9 visits 9, 14, 15, and category 15 only
            // itself.
            for (;;) {
                ++t.tally[group.kind * kRewardCategories + c];
                ++t.tally[3 * kRewardCategories + c];
                if (c > 14) break;
                c = (c == 0 || c == 14) ? 15 : (c >= 8 ? 14 : 0);
            }
        }
    }
    // The per-category view the profile's reward recount fills.
    t.categoryStore.assign(rewardCount, 0);
    // Copied for every reward, including those skipped above, so a category here can lie outside
    // 0-15; RewardSystem_CollectReward checks it again before using it.
    for (uint32_t i = 0; i < rewardCount; ++i) t.categoryStore[i] = rewards[i].category;
    t.rewardCount = rewardCount;
    t.rewardCategories = t.categoryStore.data();
    t.categoryCount = kRewardCategories;
    t.categoryCounts = t.countStore;
}

RewardTable* RewardSystem_Tallied() {
    RewardTable* t = RewardSystem_GetTable();
    RewardSystem_TallyRewards(t);
    return t;
}

uint32_t RewardSystem_Count(UnlockablesPair pair) {
    const RewardTable* t = RewardSystem_Tallied();
    return t && pair < kUnlockPairCount ? t->counts[pair] : 0;
}

const uint8_t* RewardSystem_Entry(UnlockablesPair pair, int32_t index) {
    const RewardTable* t = RewardSystem_Tallied();
    if (!t || pair >= kUnlockPairCount || index < 0 || static_cast<uint32_t>(index) >= t->counts[pair]) return nullptr;
    // Points into the loaded item, not at a copy, so it is valid only as long as that item stays
    // in place.
    return t->arrays[pair] + static_cast<size_t>(index) * kUnlockEntrySize[pair];
}

const char* RewardSystem_Text(qel::Ref32<const char> text) {
    const RewardTable* t = RewardSystem_Tallied();
    uint64_t at = 0;
    // Asks for one byte, so a ref to the very end of the item is refused before the search for the
    // terminator.
    if (!t || !Inside(*t, text.Offset(), 1, &at)) return "";
    // The text must end inside the item.
    const void* end = std::memchr(t->base + at, 0, t->size - at);
    return end ? reinterpret_cast<const char*>(t->base + at) : "";
}

bool RewardSystem_IsRewardCollected(int32_t reward) { return ProgressBit(profile::kRewardBits, reward); }

// Least form until rewards have an unlock state of their own: a collected
// reward is an unlocked one.
bool RewardSystem_IsRewardUnlocked(int32_t reward) { return RewardSystem_IsRewardCollected(reward); }

const UnlockMovieRecord* UnlockableMovies_GetEntry(int32_t index) {
    return reinterpret_cast<const UnlockMovieRecord*>(RewardSystem_Entry(kUnlockMovies, index));
}

bool UnlockableMovies_IsValidIndex(int32_t index) {
    return index >= 0 && static_cast<uint32_t>(index) < RewardSystem_Count(kUnlockMovies);
}

void RewardSystem_CollectReward(int32_t reward) {
    uint8_t* p = Progress();
    if (!p || reward < 0 || static_cast<uint32_t>(reward) >= kProfileRewardCapacity) return;
    uint8_t& byte = p[profile::kRewardBits.offset + reward / 8];
    const auto bit = static_cast<uint8_t>(1u << (reward % 8));
    // This return keeps a reward collected twice from raising the tally twice.
    if (byte & bit) return;
    byte |= bit;
    const RewardTable* t = RewardSystem_Tallied();
    // The bit set above stays even when there is no table or it does not list the reward; only the
    // count is left out.
    if (!t || t->rewardCategories == nullptr || static_cast<uint32_t>(reward) >= t->rewardCount) return;
    constexpr int32_t kAllKinds = 3;
    const int32_t category = t->rewardCategories[reward];
    if (!InTally(kAllKinds, category)) return;
    // The tally is an array of 32-bit cells: category 5 is cell 3 * 16 + 5 = 53, which starts 212
    // bytes into the field.
    const uint32_t at = profile::kCollectedTally.offset + 4u * static_cast<uint32_t>(kAllKinds * kRewardCategories + category);
    ProfileStoreU32(p, at, ProfileLoadU32(p, at) + 1);
}

int32_t RewardSystem_GetTotalTally(int32_t kind, int32_t category) {
    const RewardTable* t = RewardSystem_Tallied();
    return t && InTally(kind, category) ? t->tally[kind * kRewardCategories + category] : 0;
}

int32_t RewardSystem_GetCollectedTally(int32_t kind, int32_t category) {
    const uint8_t* p = Progress();
    if (!p || !InTally(kind, category)) return 0;
    return static_cast<int32_t>(
        ProfileLoadU32(p, profile::kCollectedTally.offset + 4u * static_cast<uint32_t>(kind * kRewardCategories + category)));
}

void RewardSystem_Unlock(int32_t entry) {
    uint8_t* p = Progress();
    if (!p || entry < 0 || static_cast<uint32_t>(entry) >= kProfileUnlockCapacity) return;
    p[profile::kUnlockBits.offset + entry / 8] |= static_cast<uint8_t>(1u << (entry % 8));
}

// Tests the entry's conditions one after the other and stops at the first that fails; a condition
// the entry leaves unset is passed over, so an entry that sets none is met.
bool IsUnlockEntryMet(int32_t n) {
    const auto* e = reinterpret_cast<const UnlockEntryRecord*>(RewardSystem_Entry(kUnlockEntries, n));
    if (!e) return false;
    const uint8_t m = ModeByte();
    // With this mode bit, an entry marked outright is met whatever its other conditions say.
    if (e->outright && (m & 0x40)) return true;
    if (e->needsOwnBit && !ProgressBit(profile::kUnlockBits, n)) return false;
    // Level 0 is judged by two bits of the mode byte instead of the per-level bytes, which serve
    // the other levels.
    if (e->level == 0) {
        if (e->needsLevel && !(m & 0x40)) return false;
        if (e->needsSecondFlag && !(m & 0x80)) return false;
    } else {
        if (e->needsLevel && !LevelByte(profile::kLevelCompleted, e->level)) return false;
        if (e->needsSecondFlag && !LevelByte(profile::kLevelSecondFlags, e->level)) return false;
    }
    const int32_t category = e->category;
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t threshold = e->kindThreshold[k];
        if (threshold <= 0) continue;
        // Outside the summary categories 0, 14 and 15 the category doubles as a level number, and
        // that level must be completed before its percentage counts.
        if (category != 0 && category != 14 && category != 15 && !LevelByte(profile::kLevelCompleted, category))
            return false;
        const int64_t collected = RewardSystem_GetCollectedTally(k, category);
        const int64_t total = RewardSystem_GetTotalTally(k, category);
        // The percentage rounds down: 2 of 3 gives 66, which meets a threshold of 66 but not 67. A
        // total of 0 passes any threshold, and the 64-bit values keep the product from
        // overflowing.
        if (total != 0 && collected * 100 / total < threshold) return false;
    }
    // The linked group: its collected count against the threshold, then the
    // named reward. A reward named without a group cannot be met.
    const bool linked = e->group >= 0;
    const RewardGroupRecord* group = linked ? Group(e->group) : nullptr;
    if (linked && !group) return false;
    // Unlike the kind thresholds this one is a plain count, compared with the number kept in the
    // group's own record.
    if (e->groupThreshold >= 1 && linked && group->collectedCount < e->groupThreshold) return false;
    if (e->groupReward < 0) return true;
    if (!group || static_cast<uint32_t>(e->groupReward) >= group->rewardCount) return false;
    const uint32_t* indices = GroupRewards(*RewardSystem_GetTable(), *group);
    // groupReward is a position in the group's index list, not a reward index: with the list {4,
    // 9, 7}, position 2 tests reward 7.
    return indices && RewardSystem_IsRewardCollected(static_cast<int32_t>(indices[e->groupReward]));
}

void RewardSystem_SetProgressSource(RewardProgressSource source) {
    s_progress = source;
}

void RewardSystem_Reset() {
    s_table = nullptr;
    s_owned.reset();
    s_dataId = 0;
    s_progress = nullptr;
}
