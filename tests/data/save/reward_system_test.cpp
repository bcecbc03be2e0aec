/*
 * Runs the reward tally, the unlock-entry conditions and the script natives against small
 * unlockables tables built in memory. Load() lays a spec out as bytes, turns its fixups into arena
 * refs and hands the table to the reward system; progress comes separately, from a byte vector
 * reached through Profile(). Tests ask the C++ functions directly or go through Call, Flag and
 * Text, which pick a native by kind and row number. The tally is made on the first query after a
 * table is set, so an edit meant to affect it must come before that query.
 */
#include "data/save/reward_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "data/save/profile_record.h"
#include "datagen/unlockables_writer.h"
#include "script/native_args.h"
#include "script/script_data.h"
#include "data/save/unlockable_values.h"

namespace {

using datagen::UnlockablesSpec;
using qel::UnlockValueKind;

// Shared by all fixture tests and cleared in SetUp. Tests edit these bytes in place, and the
// reward system sees the change at its next read, without the source being set again.
std::vector<uint8_t> s_profile(kProfileRecordSize);
uint8_t* Profile() { return s_profile.data(); }

// The table as the loader leaves it: bytes in the arena, every fixup turned
// into the Ref32 of its target.
class RewardTest : public ::testing::Test {
protected:
    void SetUp() override {
        RewardSystem_Reset();
        std::fill(s_profile.begin(), s_profile.end(), 0);
        RewardSystem_SetProgressSource(&Profile);
    }
    void TearDown() override {
        // The reward system still refers to m_table at this point, so it must let go of the table
        // before the blocks are freed.
        RewardSystem_Reset();
        for (void* block : m_blocks) qel::GetDefaultAllocator()->Free(block);
    }

    void Load(const UnlockablesSpec& spec) { Load(datagen::LayOutUnlockables(spec)); }
    // The bytes are copied into allocator memory because a fixup becomes a 32-bit arena offset,
    // which needs a target inside the arena. For example, a fixup with patchOffset 16 and
    // targetOffset 200 makes the four bytes at 16 hold the arena offset of m_table + 200.
    void Load(datagen::SectionLayout layout) {
        const datagen::Bytes& bytes = layout.Data();
        m_size = static_cast<uint32_t>(bytes.size());
        m_table = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(m_size, qel::kMemTagMisc));
        m_blocks.push_back(m_table);
        std::memcpy(m_table, bytes.data(), m_size);
        for (const auto& f : layout.Fixups()) {
            const uint32_t ref = qel::ArenaOffsetOf(m_table + f.targetOffset);
            std::memcpy(m_table + f.patchOffset, &ref, 4);
        }
        RewardSystem_SetTable(RewardSystem_BuildTable(m_table, m_size));
    }

    // Calls native `row` of a kind on a one-word value.
    template <class... Args>
    uint32_t Call(UnlockValueKind kind, uint32_t row, int32_t value, Args... args) {
        const auto& natives = qel::UnlockValueNatives(kind);
        EXPECT_LT(row, natives.size());
        // The extra 0 keeps the array from being empty when a native takes no arguments. It is not
        // counted: sizeof...(args) is what the native is told. Negative arguments travel as their
        // 32-bit pattern, so -1 arrives as 0xFFFFFFFF.
        const uint32_t argv[] = {static_cast<uint32_t>(args)..., 0};
        auto* self = static_cast<int32_t*>(Block(8));
        *self = value;
        // The result is filled with a pattern first, so a native that writes nothing cannot pass
        // for one that returned 0. A native that stores a single byte leaves 0xEE in the other
        // three, which is why bool results are read through Flag.
        auto* result = static_cast<uint32_t*>(Block(8));
        *result = 0xEEEEEEEEu;
        qel::GetNativeFunction(natives[row].second)
            .immediate(reinterpret_cast<qel::ScriptObject*>(self), sizeof...(args), argv, qel::Ref32<void>(result));
        return *result;
    }
    // Both arguments are passed whatever the native takes, and only the low byte of the result is
    // looked at.
    bool Flag(UnlockValueKind kind, uint32_t row, int32_t value, int32_t a = 0, int32_t b = 0) {
        return (Call(kind, row, value, a, b) & 0xFF) != 0;
    }
    std::string Text(UnlockValueKind kind, uint32_t row, int32_t value) {
        auto* self = static_cast<int32_t*>(Block(8));
        *self = value;
        // The slot starts as null and a null result is reported as "(null)", so a test that
        // expects "" also proves that the native returned a real, empty string.
        auto* slot = static_cast<qel::Ref32<char>*>(Block(8));
        *slot = nullptr;
        qel::GetNativeFunction(qel::UnlockValueNatives(kind)[row].second)
            .immediate(reinterpret_cast<qel::ScriptObject*>(self), 0, nullptr, qel::Ref32<void>(slot));
        std::string text = slot->Get() ? slot->Get() : "(null)";
        // The caller owns the returned string, so it is released here, after its characters have
        // been copied into text.
        qel::ScriptStringFree(slot->Get());
        return text;
    }
    // Gives arena memory that can be named by a Ref32, which a local variable could not. m_blocks
    // owns it until TearDown, so callers never free it themselves.
    void* Block(size_t n) {
        void* p = qel::GetDefaultAllocator()->Alloc(n, qel::kMemTagMisc);
        m_blocks.push_back(p);
        return p;
    }

    // Points into a block owned by m_blocks. It is kept so that tests can damage the loaded bytes
    // or build a second table from them.
    uint8_t* m_table = nullptr;
    uint32_t m_size = 0;
    std::vector<void*> m_blocks;
};

// Starting point for entries that set just the condition under test. Unlike a zero-filled record
// it names no group, since 0 is a valid group index.
UnlockEntryRecord Entry() { return datagen::EmptyUnlockEntry(); }

// Bits are numbered from the lowest bit of the first byte: bit 9 is 0x02 in byte 1.
void SetBit(ProfileField field, int32_t bit) { s_profile[field.offset + bit / 8] |= 1u << (bit % 8); }

TEST_F(RewardTest, TallyCountsEachRewardInItsCategoryAndItsWiderOnesInItsRowAndRowThree) {
    UnlockablesSpec spec;
    spec.rewardCategories = {3, 9, 15};
    spec.groups = {{1, 0, {0, 1}}, {3, 0, {2}}};
    Load(spec);
    const struct {
        int32_t kind, category, count;
    } cases[] = {
        {1, 3, 1}, {1, 0, 1}, {1, 9, 1}, {1, 14, 1}, {1, 15, 2}, {1, 1, 0},
        {3, 3, 1}, {3, 0, 1}, {3, 9, 1}, {3, 14, 1}, {3, 15, 4},  // the kind-3 reward twice in row 3
        {0, 15, 0}, {2, 15, 0},
        {-1, 3, 0}, {4, 3, 0}, {1, 16, 0}, {1, -1, 0},           // outside 4 x 16
    };
    // The kind-1 rewards have categories 3 and 9. Each counts in its own category and in 15;
    // category 3 also counts in 0, and category 9 in 14. Row 3 repeats this for all kinds, so its
    // category 15 gets 1 + 1 from them and 2 from the kind-3 reward, whose own row is row 3
    // already: 4.
    for (const auto& c : cases)
        EXPECT_EQ(RewardSystem_GetTotalTally(c.kind, c.category), c.count) << c.kind << " x " << c.category;
    // Unlike the tallies, this total takes each of the three rewards once.
    EXPECT_EQ(RewardSystem_Tallied()->totalRewards, 3);
    const auto* rewards = reinterpret_cast<const RewardRecord*>(RewardSystem_Tallied()->arrays[kUnlockRewards]);
    // Tallying also writes the owning group back into the reward records: group 0 lists reward 1,
    // group 1 lists reward 2.
    EXPECT_EQ(rewards[1].groupIndex, 0u);
    EXPECT_EQ(rewards[2].groupIndex, 1u);
    // The per-category view the profile's recount reads.
    EXPECT_EQ(RewardSystem_Tallied()->rewardCount, 3u);
    EXPECT_EQ(RewardSystem_Tallied()->rewardCategories[1], 9);
    EXPECT_EQ(RewardSystem_Tallied()->categoryCount, 16u);
}

TEST_F(RewardTest, EntriesThatWouldWriteOutsideTheTalliesAreSkipped) {
    UnlockablesSpec spec;
    spec.rewardCategories = {16, 2, 0xFFFF};
    spec.groups = {{4, 0, {1}}, {-1, 0, {1}}, {0, 0, {0, 1, 2, 3, 0x7FFFFFFF}}};
    Load(spec);
    // Only reward 1, reached through the third group, survives. Kinds 4 and -1 have no row,
    // categories 16 and 0xFFFF have no column, and the indices 3 and 0x7FFFFFFF lie past the three
    // rewards.
    EXPECT_EQ(RewardSystem_GetTotalTally(0, 2), 1);
    EXPECT_EQ(RewardSystem_GetTotalTally(0, 15), 1);
    EXPECT_EQ(RewardSystem_Tallied()->totalRewards, 1);
    // Category 2 counts in category 0 as well, once in the row of kind 0 and once in row 3.
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(RewardSystem_GetTotalTally(k, 0), k == 0 || k == 3 ? 1 : 0);
}

TEST_F(RewardTest, AGroupWhoseRewardsAreNotWordAlignedIsNotCounted) {
    UnlockablesSpec spec;
    spec.rewardCategories = {1, 1};
    spec.groups = {{0, 0, {0, 1}}, {0, 0, {1}}};
    Load(spec);
    // Before the first query tallies: the first group's array one byte off.
    auto* groups = reinterpret_cast<RewardGroupRecord*>(RewardSystem_GetTable()->arrays[kUnlockRewardGroups]);
    // A misaligned array makes the whole group drop out, not just one of its rewards. Reward 1 is
    // still counted once, through the second group, whose array is untouched.
    groups[0].rewards = qel::Ref32<uint32_t>::FromOffset(groups[0].rewards.Offset() + 1);
    EXPECT_EQ(RewardSystem_GetTotalTally(0, 1), 1) << "only the second group counts";
    EXPECT_EQ(RewardSystem_Tallied()->totalRewards, 1);
}

TEST_F(RewardTest, ArraysAndTextsThatLeaveTheTableAreDropped) {
    UnlockablesSpec spec;
    spec.rewardCategories = {1};
    spec.groups = {{0, 0, {0}}};
    spec.extras[1] = {{7, -1, {"Sketch", "", ""}, 3}};
    datagen::SectionLayout layout = datagen::LayOutUnlockables(spec);
    // The group count and the reward-group array stay; the rewards array
    // claims far more entries than the item holds.
    layout.Put(uint32_t{0}, uint32_t{1u << 28});
    Load(layout);
    EXPECT_EQ(RewardSystem_Count(kUnlockRewards), 0u);
    EXPECT_EQ(RewardSystem_Count(kUnlockRewardGroups), 1u);
    // Dropping one array leaves the others usable, so the surviving group still lists reward 0 and
    // that index has to be checked against a reward count of 0.
    EXPECT_EQ(RewardSystem_GetTotalTally(0, 1), 0);  // its reward index is past the (dropped) rewards
    EXPECT_EQ(Text(UnlockValueKind::ConceptImage, 3, 0), "Sketch");
    EXPECT_EQ(Text(UnlockValueKind::ConceptImage, 4, 0), "");

    // A text slot pointing past the item, and one whose text runs to its end.
    auto* image = reinterpret_cast<UnlockExtraRecord*>(RewardSystem_Tallied()->arrays[kUnlockConceptImages]);
    // This ref is changed after BuildTable ran, so the bounds have to be checked when the text is
    // read, not just when the table is built.
    image->texts[1] = qel::Ref32<const char>::FromOffset(qel::ArenaOffsetOf(m_table) + m_size);
    EXPECT_EQ(Text(UnlockValueKind::ConceptImage, 4, 0), "");
    // Overwriting the last byte leaves no terminator inside the table. The start of the text is in
    // range, but reading it would run off the end, so it too must come back empty.
    m_table[m_size - 1] = 'x';
    image->texts[2] = qel::Ref32<const char>::FromOffset(qel::ArenaOffsetOf(m_table) + m_size - 1);
    EXPECT_EQ(Text(UnlockValueKind::ConceptImage, 5, 0), "");

    RewardSystem_SetTable(RewardSystem_BuildTable(m_table, 40));  // shorter than the header
    EXPECT_EQ(RewardSystem_Count(kUnlockConceptImages), 0u);
}

TEST_F(RewardTest, UnlockEntryConditions) {
    UnlockablesSpec spec;
    spec.rewardCategories = {1, 1, 1};
    // Group 0 has a collected count of 2, one short of the threshold in entry 8. Its three rewards
    // are the ones entry 9 picks from.
    spec.groups = {{0, 2, {0, 1, 2}}, {0, 0, {}}};
    auto make = [](auto change) {
        UnlockEntryRecord e = Entry();
        change(e);
        return e;
    };
    // Zeroed fields are not neutral here: group 0 and reward 0 are real indices, so this record
    // asks for a reward that has not been collected.
    UnlockEntryRecord allZero;
    std::memset(&allZero, 0, sizeof allZero);
    allZero.outright = 1;
    spec.entries = {
        allZero,                                                                        // 0
        make([](UnlockEntryRecord& e) { e.needsOwnBit = 1; }),                          // 1
        make([](UnlockEntryRecord& e) { e.needsLevel = 1; }),                           // 2: mode 0x40
        make([](UnlockEntryRecord& e) { e.needsSecondFlag = 1; }),                      // 3: mode 0x80
        make([](UnlockEntryRecord& e) { e.level = 5, e.needsLevel = 1; }),              // 4
        make([](UnlockEntryRecord& e) { e.level = 5, e.needsSecondFlag = 1; }),         // 5
        make([](UnlockEntryRecord& e) { e.level = 18, e.needsLevel = 1; }),             // 6: never
        make([](UnlockEntryRecord& e) { e.kindThreshold[0] = 50, e.category = 1; }),    // 7
        make([](UnlockEntryRecord& e) { e.group = 0, e.groupThreshold = 3; }),          // 8
        make([](UnlockEntryRecord& e) { e.group = 0, e.groupReward = 2; }),             // 9
        make([](UnlockEntryRecord& e) { e.groupReward = 0; }),                          // 10: no group
        make([](UnlockEntryRecord& e) { e.group = 9; }),                                // 11: no such group
        make([](UnlockEntryRecord& e) { e.kindThreshold[1] = 100, e.category = 15; }),  // 12: total 0
    };
    Load(spec);
    auto met = [](int32_t n) { return IsUnlockEntryMet(n); };
    EXPECT_FALSE(met(0)) << "outright only, without 0x40 (its group-0 reward 0 is not collected)";
    EXPECT_FALSE(met(1));
    EXPECT_FALSE(met(2));
    EXPECT_FALSE(met(3));
    EXPECT_FALSE(met(4));
    EXPECT_FALSE(met(5));
    EXPECT_FALSE(met(6));
    EXPECT_FALSE(met(7)) << "category 1 is a level that is not completed";
    EXPECT_FALSE(met(8)) << "group collected 2 < 3";
    EXPECT_FALSE(met(9));
    EXPECT_FALSE(met(10));
    EXPECT_FALSE(met(11));
    // Nothing of kind 1 exists, so its total is 0. Such a threshold counts as met, even at 100
    // percent, instead of being divided by zero.
    EXPECT_TRUE(met(12));
    for (int32_t n : {-1, 13, INT32_MIN, INT32_MAX}) EXPECT_FALSE(met(n)) << n;

    // An entry's own bit is numbered by its index, so bit 1 belongs to entry 1.
    SetBit(profile::kUnlockBits, 1);
    s_profile[profile::kLevelCompleted.offset + 5] = 1;
    s_profile[profile::kLevelSecondFlags.offset + 5] = 1;
    // Completes level 1 for entry 7, so that from here on only its percentage decides.
    s_profile[profile::kLevelCompleted.offset + 1] = 1;
    // Entry 9 wants position 2 of group 0, which holds reward 2.
    SetBit(profile::kRewardBits, 2);
    EXPECT_TRUE(met(1));
    EXPECT_TRUE(met(4));
    EXPECT_TRUE(met(5));
    EXPECT_TRUE(met(9));
    // Threshold: collected x 100 / total against 50 (total 3 in kind 0, category 1).
    ProfileStoreU32(Profile(), profile::kCollectedTally.offset + 4 * 1, 1);
    EXPECT_FALSE(met(7));  // 33%
    ProfileStoreU32(Profile(), profile::kCollectedTally.offset + 4 * 1, 2);
    EXPECT_TRUE(met(7));   // 66%
    // 0x7FFFFFFF x 100 is about 2.1e11 and needs more than 32 bits; a wrapped product could fall
    // below the threshold.
    ProfileStoreU32(Profile(), profile::kCollectedTally.offset + 4 * 1, 0x7FFFFFFF);
    EXPECT_TRUE(met(7)) << "the product does not overflow";

    // Entries 2 and 3 name no level, so a mode bit decides them instead. The byte is assigned, not
    // combined, so 0x80 below also takes 0x40 away again and entry 0 is no longer met.
    Profile()[profile::kExtrasMode.offset] = 0x40;
    EXPECT_TRUE(met(0));
    EXPECT_TRUE(met(2));
    EXPECT_FALSE(met(3));
    Profile()[profile::kExtrasMode.offset] = 0x80;
    EXPECT_TRUE(met(3));
    EXPECT_FALSE(met(0));
}

TEST_F(RewardTest, ValueNativesReadTheirArraysAndGiveNothingOutsideThem) {
    UnlockablesSpec spec;
    spec.rewardCategories = {3};
    spec.groups = {{1, 0, {0}}, {0, 0, {}}};
    spec.entries = {Entry()};
    spec.extras[0] = {{11, 0, {"Intro", "The start", "c"}, 0}};
    spec.extras[3] = {{21, -1, {"Hero", "", ""}, 9}, {22, 5, {}, 0}};
    spec.costumes = {{31, -1, {}, 0}};
    spec.movies = {{7, -1, "movies\\intro.bik", {"Intro", "", ""}}, {8, 0, "outro.bik", {}}};
    spec.music = {{41, 0, {}, 0}};
    Load(spec);
    using K = UnlockValueKind;
    // Counts and MakeUnlockable.
    const uint32_t counts[] = {1, 0, 0, 2, 0, 1, 2, 1};
    // Row 0 counts extras[0], row 3 extras[3] and row 6 the movies; the single costume and the
    // single music item account for the 1s in rows 5 and 7.
    for (uint32_t row = 0; row < 8; ++row) EXPECT_EQ(Call(K::System, row, 0), counts[row]) << row;
    // The argument comes back as the value even where the array is shorter than 5. Range checks
    // are left to the natives that later read through such a value.
    for (uint32_t row = 8; row < 16; ++row) EXPECT_EQ(Call(K::System, row, 0, 5), 5u) << row;
    // Images: -1 always unlocked; an entry index past the entries is not.
    EXPECT_TRUE(Flag(K::EnvironmentImage, 0, 0));
    EXPECT_FALSE(Flag(K::EnvironmentImage, 0, 1));
    EXPECT_EQ(Call(K::EnvironmentImage, 1, 1), 22u);
    EXPECT_EQ(Call(K::EnvironmentImage, 6, 0), 9u);
    EXPECT_NE(Call(K::EnvironmentImage, 2, 0), 0u);
    EXPECT_EQ(Call(K::EnvironmentImage, 2, 1), 0u);
    EXPECT_EQ(Text(K::EnvironmentImage, 3, 0), "Hero");
    // Row numbers have a meaning only within a kind: row 3 gives the first text of an environment
    // image but the second text of a cinematic.
    EXPECT_EQ(Text(K::Cinematic, 3, 0), "The start");
    EXPECT_EQ(Call(K::Cinematic, 1, 0), 11u);
    EXPECT_TRUE(Flag(K::Cinematic, 0, 0));  // entry 0 has no condition
    EXPECT_TRUE(Flag(K::Costume, 0, 0));
    EXPECT_EQ(Call(K::Music, 1, 0), 41u);
    // Words outside their arrays.
    for (int32_t word : {-1, 2, 1000, INT32_MIN}) {
        // Word 2 is the first index past the two images, the tightest case; music and entries have
        // one element each, so it is outside those as well.
        EXPECT_FALSE(Flag(K::EnvironmentImage, 0, word));
        EXPECT_EQ(Call(K::EnvironmentImage, 1, word), 0u);
        EXPECT_EQ(Text(K::EnvironmentImage, 4, word), "");
        EXPECT_FALSE(Flag(K::Music, 0, word));
        EXPECT_FALSE(Flag(K::Unlockable, 1, word));
    }
    // Rewards.
    EXPECT_EQ(Call(K::RewardSystem, 0, 0), 1u);
    EXPECT_EQ(Call(K::RewardSystem, 1, 0), 2u);
    EXPECT_EQ(Call(K::RewardSystem, 2, 0), 1u);
    EXPECT_EQ(Call(K::RewardSystem, 4, 0, 0), 1u);
    // Group 7 does not exist and reports no rewards.
    EXPECT_EQ(Call(K::RewardSystem, 4, 0, 7), 0u);
    EXPECT_TRUE(Flag(K::RewardSystem, 6, 0, 1)) << "an empty group is complete";
    EXPECT_FALSE(Flag(K::RewardSystem, 6, 0, 0));
    // Group 2 is missing rather than empty, so it is not complete, unlike group 1 above.
    EXPECT_FALSE(Flag(K::RewardSystem, 6, 0, 2));
    SetBit(profile::kRewardBits, 0);
    EXPECT_TRUE(Flag(K::RewardSystem, 6, 0, 0));
    EXPECT_TRUE(Flag(K::RewardSystem, 5, 0, 0, 0));
    EXPECT_FALSE(Flag(K::RewardSystem, 5, 0, 0, 1));
    EXPECT_TRUE(Flag(K::RewardSystem, 3, 0, 0));
    EXPECT_FALSE(Flag(K::RewardSystem, 3, 0, 256));
    EXPECT_EQ(Call(K::RewardSystem, 8, 0, 1, 15), 1u);
    EXPECT_EQ(Call(K::RewardSystem, 8, 0, 4, 0), 0u);
    // Tallies are stored row by row, 16 categories to a kind: kind 1, category 3 is word 19, at
    // byte 76.
    ProfileStoreU32(Profile(), profile::kCollectedTally.offset + 4 * (16 + 3), 6);
    EXPECT_EQ(Call(K::RewardSystem, 7, 0, 1, 3), 6u);
    // Category 16 of kind 1 would land on word 32, which is kind 2, category 0, so each index
    // needs its own range check.
    EXPECT_EQ(Call(K::RewardSystem, 7, 0, 1, 16), 0u);
    EXPECT_EQ(Call(K::RewardSystem, 7, 0, -1, 3), 0u);
    // Unlock sets the entry's bit; outside the bit set it writes nothing.
    const std::vector<uint8_t> before = s_profile;
    for (int32_t word : {-1, 256, INT32_MAX}) Call(K::Unlockable, 2, word);
    EXPECT_EQ(s_profile, before);
    // The table has a single entry, yet bit 9 is written: Unlock is limited by the size of the bit
    // set, not by the number of entries.
    Call(K::Unlockable, 2, 9);
    EXPECT_EQ(s_profile[profile::kUnlockBits.offset + 1], 0x02);
}

TEST_F(RewardTest, WithoutATableEverythingReadsEmpty) {
    using K = UnlockValueKind;
    EXPECT_EQ(Call(K::RewardSystem, 0, 0), 0u);
    // With no table, group 0 is missing and therefore not complete.
    EXPECT_TRUE(Flag(K::RewardSystem, 6, 0, 0) == false);
    EXPECT_EQ(Call(K::System, 0, 0), 0u);
    EXPECT_FALSE(IsUnlockEntryMet(0));
    RewardSystem_SetProgressSource(nullptr);
    EXPECT_FALSE(RewardSystem_IsRewardCollected(0));
    // There is no profile to write to, so the call only has to return.
    RewardSystem_Unlock(0);
}

TEST(UnlockValueTypes, ConstructionAndCopyFollowTheirKind) {
    using K = UnlockValueKind;
    qel::NtUnlockValueScriptType movie("game/script/game/game", "unlockablemovie", K::Movie);
    qel::NtUnlockValueScriptType entry("game/script/game/game", "unlockable", K::Unlockable);
    qel::NtUnlockValueScriptType award("game/script/game/game", "award", K::Award);
    qel::NtUnlockValueScriptType system("game/script/game/game", "unlockablessystem", K::System);
    qel::NtUnlockValueScriptType image("game/script/game/game", "unlockablegearimage", K::GearImage);
    auto* words = static_cast<int32_t*>(qel::GetDefaultAllocator()->Alloc(16, qel::kMemTagMisc));
    words[0] = 0x12345678;  // the compiled id
    // ConstructValue takes a pointer to an arena offset, not to the value itself, so the compiled
    // id has to sit in allocator memory.
    const uint32_t source = qel::ArenaOffsetOf(&words[0]);
    int32_t value = 77;
    movie.ConstructValue(&value, &source);
    // A movie starts as -1 whatever the source word holds.
    EXPECT_EQ(value, -1);
    entry.ConstructValue(&value, &source);
    EXPECT_EQ(value, 0x12345678);
    award.ConstructValue(&value, &source);
    // An award takes only the low byte, 0x78 of 0x12345678, and the rest of the old value is
    // cleared.
    EXPECT_EQ(value, 0x78);
    value = 5;
    // Neither call may write: a gear image ignores its source, and an unlockable has none to read
    // here.
    image.ConstructValue(&value, &source);
    entry.ConstructValue(&value, nullptr);
    EXPECT_EQ(value, 5) << "keeps what the storage holds";
    int32_t copy = 9;
    system.CopyValue(&copy, &value);
    // Copying a system value leaves the target alone, so copy still holds 9.
    EXPECT_EQ(copy, 9);
    image.CopyValue(&copy, &value);
    EXPECT_EQ(copy, 5);
    qel::GetDefaultAllocator()->Free(words);
}

}  // namespace
