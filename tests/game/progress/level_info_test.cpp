// The level-info natives and the progress they read and change: texts and
// counts of the current level set, the level order, flags and completion for
// the local players, values and times, and the players' part progress.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../data/objects/loaded_section.h"
#include "core/debug/debug_channel.h"
#include "core/memory/allocator.h"
#include "core/options/game_options.h"
#include "data/objects/level_info_bank.h"
#include "data/save/save_buffer.h"
#include "data/save/user_data_storage.h"
#include "datagen/demo_data.h"
#include "datagen/level_info_writer.h"
#include "datagen/player_bank_writer.h"
#include "data/objects/player_banks.h"
#include "game/player/player_manager.h"
#include "game/player/player_progress.h"
#include "instance/record/instance.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "game/progress/level_natives.h"
#include "script/native_args.h"
#include "script/native_script_type.h"
#include "game/progress/objective_natives.h"
#include "script/script_data.h"
#include "script/script_text.h"
#include "ui/front_end_screens.h"
#include "support/test_players.h"

namespace {

namespace lp = level_progress;

// Calls the level-info and objective natives by row number and compares their results with the
// level set and the saved progress behind them. The fixture installs a four-level set, creates two
// players with save buffers and owns a four-word slot through which natives return their results.
// Some tests go below the natives, setting bits in a player's saved entry or working entry and
// reading them back through the progression classes. A second fixture adds the network manager,
// the achievement counts and the handler for objective requests. Level sets, the content pack,
// players and save data are global, so each fixture undoes its setup in TearDown.
const char* Text(int id) {
    // The buffer is shared by all calls: the returned pointer holds its text until the next call
    // overwrites it.
    static std::string text;
    text = "text " + std::to_string(id);
    return text.c_str();
}

// Four levels: the demo's two, then two more; level 3 holds a pending part
// objective of two parts, an objective of target 0 and, at index 29, one the
// progress bits cannot hold.
datagen::LevelSetSpec FourLevels() {
    datagen::LevelSetSpec spec = datagen::DemoLevelSet();
    datagen::LevelInfoSpec three;
    three.nameTextId = 6100;
    datagen::LevelPartSpec pending;
    pending.pending = 1;
    pending.target = 2;
    // Index 0 is the pending objective with target 2, and index 1 keeps the default values. The
    // padding below repeats the pending one up to 30 entries, which makes 29 the last valid index.
    three.parts = {pending, datagen::LevelPartSpec{}};
    while (three.parts.size() < 30) three.parts.push_back(pending);
    spec.levels.push_back(datagen::LevelInfoSpec{});
    spec.levels.push_back(three);
    // The order equals the level numbers, so level 0 is followed by 1, and level 3 has no
    // successor.
    spec.order = {0, 1, 2, 3};
    return spec;
}

class LevelProgress : public ::testing::Test {
protected:
    void SetUp() override {
        CreateSaveBuffers();
        test_players::SetPlayers(2);
        m_section = datagen::BuildLevelInfoBankSection(1, FourLevels());
        m_loaded = std::make_unique<LoadedSection>(m_section);
        std::string why;
        const LevelSetRecord* set = LevelInfoBank_Check(m_loaded->As<void>(), m_loaded->Size(), &why);
        ASSERT_NE(set, nullptr) << why;
        LevelSet_Install(0, set);
        // The same set also serves as content pack 2. A test can switch packs and meet the same
        // levels, with their progress stored under different entry numbers.
        LevelSet_Install(2, set);
        ContentPack_SetCurrent(0);
        qel::SetScriptTextSource(Text);
        // Four words from the script allocator: room for a whole objective as a result, and memory
        // whose addresses ArenaOffsetOf can turn into script references.
        m_slot = static_cast<uint32_t*>(qel::GetDefaultAllocator()->Alloc(16, qel::kMemTagMisc));
        std::memset(m_slot, 0, 16);
    }
    void TearDown() override {
        qel::GetDefaultAllocator()->Free(m_slot);
        qel::SetScriptTextSource(nullptr);
        LevelSet_Install(0, nullptr);
        LevelSet_Install(2, nullptr);
        ContentPack_SetCurrent(0);
        PlayerProgression::ResetAll();
        PlayerManager::Destroy();
        DestroySaveBuffers();
        qel::ResetHudMessage();
    }

    // Native `row` of a level-info value holding `level`; the result word.
    uint32_t Call(int32_t level, uint32_t row, std::vector<uint32_t> args = {}) {
        const qel::NativeFunction f = Native(row);
        // Cleared before the call, so a native that writes nothing yields 0. Callers mask boolean
        // results with 0xFF to look at the low byte alone.
        std::memset(m_slot, 0, 16);
        // The level value sits in the third word, away from the result in the first, so a native
        // with a one-word result doesn't overwrite its own input.
        int32_t* value = reinterpret_cast<int32_t*>(&m_slot[2]);
        *value = level;
        f.immediate(reinterpret_cast<qel::ScriptObject*>(value), static_cast<int32_t>(args.size()), args.data(),
                    qel::Ref32<void>(&m_slot[0]));
        return m_slot[0];
    }
    std::string CallText(int32_t level, uint32_t row, std::vector<uint32_t> args = {}) {
        Call(level, row, std::move(args));
        auto* text = reinterpret_cast<qel::Ref32<char>*>(&m_slot[0]);
        // The text is copied before the script string is freed. A null reference becomes "<null>",
        // so checks that expect "" also prove that the native returned a real, empty string.
        std::string s = text->Get() ? text->Get() : "<null>";
        qel::ScriptStringFree(text->Get());
        *text = nullptr;
        return s;
    }
    static qel::NativeFunction Native(uint32_t row) {
        for (const auto& [r, id] : qel::LevelInfoNativeRows())
            if (r == row) return qel::GetNativeFunction(id);
        ADD_FAILURE() << "no row " << row;
        return {};
    }
    // Points straight into a player's saved entry for a level. Writes through it skip the natives
    // and the working entry.
    static uint8_t* Entry(int32_t player, int32_t n) { return PlayerProgressData::GetLevelEntry(player, n); }

    datagen::ResSectionSpec m_section;
    std::unique_ptr<LoadedSection> m_loaded;
    uint32_t* m_slot = nullptr;
};

TEST_F(LevelProgress, TextsCountsAndOrderOfTheLevelSet) {
    EXPECT_EQ(CallText(0, 8), "text 6000");
    EXPECT_EQ(CallText(0, 4, {0}), "text 6003");
    // A text id of 0 goes to the text source like any other number.
    EXPECT_EQ(CallText(0, 7, {0}), "text 0");
    EXPECT_EQ(Call(0, 16), 1u);
    EXPECT_EQ(Call(0, 17), 3u);
    EXPECT_EQ(Call(0, 18), 1u);
    EXPECT_EQ(Call(1, 9), 2u);
    EXPECT_EQ(static_cast<int32_t>(Call(0, 25)), 1);
    EXPECT_EQ(static_cast<int32_t>(Call(3, 25)), -1) << "the last level of the order has no next";
    // An unset level, a level past the set and entries past their counts read
    // nothing.
    for (int32_t level : {-1, 4, 1000}) {
        // Expects an empty string rather than a null one, so a script can use the answer without a
        // test. Four levels make 3 the last valid number, and 4 is the first one past it.
        EXPECT_EQ(CallText(level, 8), "") << level;
        EXPECT_EQ(Call(level, 16), 0u) << level;
        EXPECT_EQ(static_cast<int32_t>(Call(level, 25)), -1) << level;
        EXPECT_EQ(CallText(level, 47), "") << level;
    }
    EXPECT_EQ(CallText(0, 4, {1}), "");
    EXPECT_EQ(CallText(0, 6, {3}), "");
    EXPECT_EQ(CallText(0, 6, {static_cast<uint32_t>(-1)}), "");
    EXPECT_EQ(CallText(0, 12, {0}), "") << "no hints";
    // Objectives made from the level name it, their kind and entry.
    Call(0, 20, {0});
    // This row returns a whole objective: level 0, kind 1, index 0, part 1. All four words are
    // read, including the third, which held the level value before the call.
    EXPECT_EQ(std::vector<uint32_t>(m_slot, m_slot + 4), (std::vector<uint32_t>{0, 1, 0, 1}));
}

TEST_F(LevelProgress, FlagsChangeForTheLocalPlayersAndCompletionForTheSession) {
    // A player is local while it carries the user index of its place.
    PlayerManager::GetPlayer(1)->m_inputSlot = -1;
    Call(0, 37, {3});
    EXPECT_TRUE(SaveGameLevelInfoData_TestWordBit(Entry(0, 0), 3, lp::kBitWordCount));
    EXPECT_FALSE(SaveGameLevelInfoData_TestWordBit(Entry(1, 0), 3, lp::kBitWordCount)) << "player 1 is not local";
    EXPECT_EQ(Call(0, 35, {3}) & 0xFF, 1u);
    EXPECT_EQ(Call(0, 35, {4}) & 0xFF, 0u);
    // A bit past the flag word changes and reads nothing.
    Call(0, 37, {40});
    EXPECT_EQ(Call(0, 35, {40}) & 0xFF, 0u);
    // Still 8, the bit of flag 3: setting flag 40 was dropped and did not wrap round to bit 8 of
    // the 32-bit word.
    EXPECT_EQ(SaveLoadU32(Entry(0, 0) + lp::kFlags), 1u << 3);
    PlayerManager::GetPlayer(1)->m_inputSlot = 1;
    Call(0, 37, {5});
    EXPECT_TRUE(SaveGameLevelInfoData_TestWordBit(Entry(1, 0), 5, lp::kBitWordCount));
    Call(0, 38);
    EXPECT_EQ(SaveLoadU32(Entry(0, 0) + lp::kFlags), 0u);
    // Player 1 is made non-local again on purpose. The completion checks below then show that
    // completion reaches every session player, where flags reached the local ones.
    PlayerManager::GetPlayer(1)->m_inputSlot = -1;

    // Medium marks easy and medium for both session players.
    Call(0, 28);
    // Completion is a set of bits in the entry's first byte: easy is 1 and medium is 2, together
    // 3. The next difficulty's row, 33, still answers false.
    EXPECT_EQ(Entry(0, 0)[0], 3);
    EXPECT_EQ(Entry(1, 0)[0], 3);
    EXPECT_EQ(Call(0, 32) & 0xFF, 1u);
    EXPECT_EQ(Call(0, 33) & 0xFF, 0u);
    EXPECT_EQ(Call(1, 30) & 0xFF, 1u) << "level 1 never completed";
    // Fills the three lowest collected bits directly, so that clearing them is visible while the
    // completion byte of the same entry has to survive.
    SaveStoreU32(Entry(0, 0) + lp::kBitWords, 7);
    Call(0, 34);
    EXPECT_EQ(SaveLoadU32(Entry(0, 0) + lp::kBitWords), 0u) << "collected bits cleared";
    EXPECT_EQ(Entry(0, 0)[0], 3) << "completion kept";
}

TEST_F(LevelProgress, LastReachedLevelIsTheLastInTheOrderWithFlagZeroForEitherPlayer) {
    EXPECT_EQ(static_cast<int32_t>(Call(0, 26)), -1) << "no level has the flag";
    EXPECT_EQ(PlayerProgressData::FindLastLevelWithFlag(-1, 0), -1);
    SaveGameLevelInfoData_SetWordBit(Entry(1, 1), 0, lp::kBitWordCount, true);
    SaveGameLevelInfoData_SetWordBit(Entry(0, 2), 0, lp::kBitWordCount, true);
    SaveGameLevelInfoData_SetWordBit(Entry(0, 3), 1, lp::kBitWordCount, true);
    // Flag 0 is held on level 1 by player 1 and on level 2 by player 0. The native looks at both
    // players and takes the later place in the order, 2.
    EXPECT_EQ(static_cast<int32_t>(Call(0, 26)), 2) << "level 3 has another flag only";
    EXPECT_EQ(PlayerProgressData::FindLastLevelWithFlag(1, 0), 1) << "player 1's own entries";
    EXPECT_EQ(PlayerProgressData::FindLastLevelWithFlag(-1, 1), 3);

    // Level infos compare with the shared equality native: the first words;
    // a null argument leaves the result alone.
    int32_t level = 3, same = 3, other = 2;
    uint32_t* words = m_slot;
    // Script arguments that refer to values are passed as arena offsets, not pointers, so the
    // compared words have to lie in the fixture's slot.
    const uint32_t args[2] = {qel::ArenaOffsetOf(&words[1]), qel::ArenaOffsetOf(&words[2])};
    std::memcpy(&words[1], &same, 4);
    std::memcpy(&words[2], &other, 4);
    auto equals = [&](const uint32_t* arg) {
        // A marker that is neither true nor false: if it is still there after the call, the native
        // wrote no result.
        words[0] = 0xAB;
        qel::ScriptNativeEquals(reinterpret_cast<qel::ScriptObject*>(&level), arg ? 1 : 0, arg,
                                qel::Ref32<void>(&words[0]));
        return words[0];
    };
    EXPECT_EQ(equals(&args[0]), 1u);
    EXPECT_EQ(equals(&args[1]), 0u);
    EXPECT_EQ(equals(nullptr), 0xABu);
}

TEST_F(LevelProgress, BestTimeAndValuesFollowTheSessionSize) {
    // Times are stored in milliseconds and returned in seconds. A stored 0 means that no time was
    // set, so it must not win as the smallest one.
    SaveStoreU32(Entry(1, 0) + lp::kCoopTime, 90000);
    EXPECT_EQ(Call(0, 43, {static_cast<uint32_t>(-1)}), 90u) << "the non-zero one of 0 and 90 s";
    SaveStoreU32(Entry(0, 0) + lp::kCoopTime, 30000);
    EXPECT_EQ(Call(0, 43, {static_cast<uint32_t>(-1)}), 30u);
    EXPECT_EQ(Call(0, 43, {1}), 90u);
    SaveStoreU32(Entry(0, 0) + lp::kCoopValue, 5);
    SaveStoreU32(Entry(1, 0) + lp::kCoopValue, 6);
    SaveStoreU32(Entry(1, 2) + lp::kCoopValue, 10);
    // Both players' values for this level are added: 5 + 6 = 11.
    EXPECT_EQ(Call(0, 40, {static_cast<uint32_t>(-1)}), 11u);
    // This row adds up one player's values over the levels: player 1 has 6 on level 0 and 10 on
    // level 2, so 16. Player 0 has 5, which makes 16 the larger sum for the out-of-range player 7
    // below.
    EXPECT_EQ(Call(0, 41, {1}), 16u);
    EXPECT_EQ(Call(0, 41, {7}), 16u) << "the larger sum";
    EXPECT_EQ(Call(0, 42, {2}), 20u) << "item 1 of level 0";
    EXPECT_EQ(Call(0, 42, {0}), 0u);
    // With one player the value comes from the solo field. The result 4 shows that the co-op value
    // 5, still stored in the same entry, is not used.
    test_players::SetPlayers(1);
    SaveStoreU32(Entry(0, 0) + lp::kSoloValue, 4);
    EXPECT_EQ(Call(0, 40, {static_cast<uint32_t>(-1)}), 4u);
}

TEST_F(LevelProgress, PartsAreTestedAndWrittenBackInTheOffsetEntry) {
    // Content pack 2: level 3 is progress entry 23.
    ContentPack_SetCurrent(2);
    SetGameOption(35, 3.0f, false);
    PlayerProgression* p0 = PlayerProgression::Get(0);
    // A part is one bit: the word is the part number less one, and the bit is the objective's
    // index plus 3, as the first three bits belong to the items. Part 2 of objective 0 is
    // therefore bit 3 of word 1.
    SaveGameLevelInfoData_SetWordBit(p0->WorkingEntry(), 0 + 3, 1, true);
    EXPECT_TRUE(p0->TestPart(3, 0, 2)) << "held by a pending objective";
    EXPECT_FALSE(p0->TestPart(3, 0, 1));
    EXPECT_EQ(p0->CountParts(3, 0), 1u);
    // The saved entry doesn't change until WriteToSavegame copies the working entry into it. The
    // entry number is 23 because pack 2 adds 20 to level 3.
    EXPECT_FALSE(PlayerProgressData::TestLevelFlag(0, 23, 3, 1));
    p0->WriteToSavegame();
    EXPECT_TRUE(PlayerProgressData::TestLevelFlag(0, 23, 3, 1));
    EXPECT_FALSE(PlayerProgressData::TestLevelFlag(1, 23, 3, 1));
    // With the working entry emptied, a true answer can come only from the saved entry, so
    // TestPart has to consult both.
    std::memset(p0->WorkingEntry(), 0, lp::kEntrySize);
    EXPECT_TRUE(p0->TestPart(3, 0, 2)) << "now read from the level progress";
    p0->ReadFromSavegame();
    EXPECT_TRUE(SaveGameLevelInfoData_TestWordBit(p0->WorkingEntry(), 3, 1));

    // Target 0 counts nothing; objective 29 does not fit the bits; level =
    // count is outside.
    EXPECT_EQ(p0->CountParts(3, 1), 0u);
    // Index 29 plus 3 gives bit 32, one past the last bit of a 32-bit word. Index 28 is the
    // highest that fits.
    SaveGameLevelInfoData_SetWordBit(p0->WorkingEntry(), 29 + 3, 0, true);
    EXPECT_FALSE(p0->TestPart(3, 29, 1));
    EXPECT_EQ(p0->CountParts(3, 29), 0u);
    EXPECT_FALSE(p0->TestPart(4, 0, 1));
    EXPECT_FALSE(p0->TestItem(4, 0));
    SetGameOption(35, 0.0f, false);
}

TEST_F(LevelProgress, NegativePlayerMeansEitherPlayersEntry) {
    SaveGameLevelInfoData_SetWordBit(Entry(1, 5), 2, 0, true);
    EXPECT_TRUE(PlayerProgressData::TestLevelFlag(-1, 5, 2, 0));
    EXPECT_FALSE(PlayerProgressData::TestLevelFlag(0, 5, 2, 0));
    EXPECT_FALSE(PlayerProgressData::TestLevelFlag(3, 5, 2, 0));
    EXPECT_FALSE(PlayerProgressData::TestLevelFlag(-1, 40, 2, 0));
    // Entry 5 does hold the bit, as the first check showed, but the set has four levels, so the
    // level is refused before its stored bits count.
    EXPECT_TRUE(PlayerProgression::Get(-1)->TestItem(5, 2) == false) << "level 5 is past the set";
    SaveGameLevelInfoData_SetWordBit(Entry(1, 0), 2, 0, true);
    EXPECT_TRUE(PlayerProgression::Get(-1)->TestItem(0, 2));
    EXPECT_FALSE(PlayerProgression::Get(0)->TestItem(0, 2));
    // Bit 3 is where the first part objective begins. Accepting a fourth item would read that
    // objective's progress as an item.
    EXPECT_FALSE(PlayerProgression::Get(-1)->TestItem(0, 3)) << "three items at most";
}

// Objectives of level 0: three items, a part objective of three parts and a
// flag objective.
class Objectives : public LevelProgress {
protected:
    void SetUp() override {
        LevelProgress::SetUp();
        ACHIEVEMENT_ResetCounts();
        // The achieving code asks the network manager whether a session is running and which side
        // this machine is on, so the manager has to exist before the objective tests call it.
        CreateNetworkManager();
        ObjectiveRequestPacket::s_receiveHandler = qel::ReceiveObjectiveRequest;
    }
    void TearDown() override {
        // The session is closed and queued packets are dropped before the manager is destroyed, so
        // nothing a test sent carries over into the next one.
        GetNetworkManager()->SetSession(false, false, 0);
        GetNetworkManager()->TakeSentPackets();
        DestroyNetworkManager();
        ObjectiveRequestPacket::s_receiveHandler = nullptr;
        LevelProgress::TearDown();
    }
    uint32_t CallObjective(const qel::NtObjective& o, uint32_t row, std::vector<uint32_t> args = {}) {
        qel::NativeFunction f{};
        for (const auto& [r, id] : qel::ObjectiveNativeRows())
            if (r == row) f = qel::GetNativeFunction(id);
        std::memset(m_slot, 0, 16);
        // The objective gets its own allocation because it fills four words, as large as the whole
        // result slot. It can be freed before the result is read, since the result lies in m_slot.
        auto* value = static_cast<qel::NtObjective*>(qel::GetDefaultAllocator()->Alloc(16, qel::kMemTagMisc));
        *value = o;
        f.immediate(reinterpret_cast<qel::ScriptObject*>(value), static_cast<int32_t>(args.size()), args.data(),
                    qel::Ref32<void>(&m_slot[0]));
        qel::GetDefaultAllocator()->Free(value);
        return m_slot[0];
    }
    std::string ObjectiveText(const qel::NtObjective& o, uint32_t row, std::vector<uint32_t> args = {}) {
        CallObjective(o, row, std::move(args));
        auto* text = reinterpret_cast<qel::Ref32<char>*>(&m_slot[0]);
        std::string s = text->Get() ? text->Get() : "<null>";
        qel::ScriptStringFree(text->Get());
        *text = nullptr;
        return s;
    }
    // The player argument -1 as the unsigned word that natives receive.
    static constexpr uint32_t kAnyPlayer = static_cast<uint32_t>(-1);
};

// The part objective unlocks achievement index 8 ("ACHIEVEMENT_10", counted
// by its id 10), the collection index 11 (id 13).
TEST_F(Objectives, PartObjectiveCompletesOnItsLastPartAndUnlocksOnce) {
    test_players::SetPlayers(1);
    for (int32_t part = 1; part <= 3; ++part) {
        const qel::NtObjective o{0, qel::kObjectivePart, 0, part};
        EXPECT_FALSE(qel::IsObjectiveAchieved(0, qel::kObjectivePart, 0, -1)) << part;
        // The text is read before the part is added, so it shows the parts held so far: (0/3),
        // (1/3), (2/3).
        EXPECT_EQ(ObjectiveText(o, 10, {kAnyPlayer}), " (" + std::to_string(part - 1) + "/3)");
        EXPECT_TRUE(qel::SetObjectiveAchieved(o, -1, false));
        EXPECT_EQ(CallObjective(o, 2, {0}) & 0xFF, 1u) << "part " << part << " collected";
        EXPECT_EQ(ACHIEVEMENT_TimesGiven(10), part == 3 ? 1 : 0) << part;
    }
    EXPECT_TRUE(qel::IsObjectiveAchieved(0, qel::kObjectivePart, 0, 0));
    EXPECT_FALSE(qel::IsObjectiveAchieved(0, qel::kObjectivePart, 0, 1)) << "no second player";
    EXPECT_EQ(PLAYER_GetProgressData(0)->collectedObjects.size(), 0u) << "the demo's parts name no objects";
    // Achieving again changes nothing.
    qel::SetObjectiveAchieved({0, qel::kObjectivePart, 0, 3}, -1, false);
    // The third part was already held, so completing the objective again gives no second
    // achievement.
    EXPECT_EQ(ACHIEVEMENT_TimesGiven(10), 1);
    EXPECT_EQ(CallObjective({0, qel::kObjectivePart, 0, 1}, 9) & 0xFF, 1u) << "several parts";
    // A part number outside 1 .. target writes nothing.
    PlayerProgression* p0 = PlayerProgression::Get(0);
    // Parts are numbered from 1 and this objective has three, so both 0 and 41 are refused. Part 0
    // would otherwise select the word before the first.
    EXPECT_FALSE(p0->AddPart(0, 0, 0));
    EXPECT_FALSE(p0->AddPart(0, 0, 41));
}

TEST_F(Objectives, ItemsAndFlagsAreAchievedOnceForThePlayers) {
    const qel::NtObjective item{0, qel::kObjectiveItem, 1, 1};
    PlayerManager::GetPlayer(1)->m_inputSlot = -1;   // no local user
    EXPECT_EQ(ObjectiveText(item, 5), "text 6002");
    EXPECT_EQ(CallObjective(item, 7), 20u);
    qel::SetObjectiveAchieved(item, -1, false);
    // In a session of two, asking without naming a player requires both to hold the item. Player 0
    // alone has it, as the next check shows.
    EXPECT_EQ(CallObjective(item, 1, {kAnyPlayer}) & 0xFF, 0u) << "player 1 is not local: the session of two lacks it";
    EXPECT_EQ(CallObjective(item, 1, {0}) & 0xFF, 1u);
    // A commit would store player 0's score in its score slot.
    PlayerManager::GetPlayer(0)->m_score.score = 77;
    const uint8_t* first = SAVE_GetFixedRecord(nullptr, 0, 0);
    qel::SetObjectiveAchieved(item, 0, false);
    // The score of 77 was set after the item was collected. A zero in the saved slot shows that
    // the repeated achievement returned before it stored anything.
    EXPECT_EQ(ProfileLoadU32(first, profile::kScoreSlots.offset), 0u) << "an item already collected commits nothing";
    const qel::NtObjective flag{0, qel::kObjectiveFlag, 0, 1};
    qel::SetObjectiveAchieved(flag, -1, false);
    EXPECT_EQ(CallObjective(flag, 1, {kAnyPlayer}) & 0xFF, 1u) << "each player of the manager sets it";
    EXPECT_EQ(ObjectiveText(flag, 6), "text 6006");
    // Kind and entry name an objective; its level does not.
    const qel::NtObjective elsewhere{1, qel::kObjectiveFlag, 0, 1};
    auto* other = static_cast<qel::NtObjective*>(qel::GetDefaultAllocator()->Alloc(16, qel::kMemTagMisc));
    *other = elsewhere;
    // The two objectives differ in level, 0 against 1, and still compare equal. Changing the index
    // below makes them unequal.
    EXPECT_EQ(CallObjective(flag, 0, {qel::ArenaOffsetOf(other)}) & 0xFF, 1u);
    other->index = 1;
    EXPECT_EQ(CallObjective(flag, 0, {qel::ArenaOffsetOf(other)}) & 0xFF, 0u);
    qel::GetDefaultAllocator()->Free(other);
    // Entries past their lists read nothing and achieve nothing.
    const qel::NtObjective missing{0, qel::kObjectiveItem, 3, 1};
    EXPECT_EQ(ObjectiveText(missing, 5), "");
    qel::SetObjectiveAchieved(missing, 0, false);
    // Masks out the three item bits. Index 3 would have set bit 3, which belongs to the part
    // objective, so the rest has to be zero.
    EXPECT_EQ(SaveLoadU32(Entry(0, 0) + lp::kBitWords) & ~7u, 0u);
}

TEST_F(Objectives, OwningTheWholeCollectionUnlocksItsAchievement) {
    // Five artifacts (the first three do not count), one relic, weapons 7 and 9.
    std::vector<std::unique_ptr<LoadedSection>> banks;
    // The vector owns the loaded sections for as long as the overrides point at them. The
    // overrides are removed near the end of the test, before the vector goes out of scope.
    auto install = [&](PlayerBankKind kind, const datagen::ResSectionSpec& section) {
        banks.push_back(std::make_unique<LoadedSection>(section));
        PlayerBank_Override(kind, banks.back()->As<void>(), banks.back()->Size());
    };
    install(kPlayerBankArtifacts, datagen::BuildPlayerTreasureBankSection(11, std::vector<PlayerTreasureEntry>(5)));
    install(kPlayerBankRelics, datagen::BuildPlayerTreasureBankSection(12, std::vector<PlayerTreasureEntry>(1)));
    PlayerWeaponEntry seven{}, nine{};
    seven.key = 7;
    nine.key = 9;
    install(kPlayerBankWeapons, datagen::BuildPlayerWeaponBankSection(10, {seven, nine}));
    Inventory& owned = *PlayerManager::GetPlayer(0)->m_inventory;
    for (int32_t id : {3, 4}) owned.AddArtifact(id);
    owned.AddRelic(0);
    owned.AddWeapon(7);

    // Artifacts 3 and 4, the relic and weapon 7 are owned, so weapon 9 alone keeps the collection
    // incomplete. The check runs because item 0 is newly collected.
    qel::SetObjectiveAchieved({0, qel::kObjectiveItem, 0, 1}, 0, false);
    EXPECT_EQ(ACHIEVEMENT_TimesGiven(13), 0) << "weapon 9 is missing";
    owned.AddWeapon(9);
    // Uses another item, since item 0 is already held and achieving it again would return before
    // the collection check.
    qel::SetObjectiveAchieved({0, qel::kObjectiveItem, 1, 1}, 0, false);
    EXPECT_EQ(ACHIEVEMENT_TimesGiven(13), 1) << "player 0 owns everything; player 1 nothing";
    qel::SetObjectiveAchieved({0, qel::kObjectiveItem, 1, 1}, 0, false);
    EXPECT_EQ(ACHIEVEMENT_TimesGiven(13), 1) << "an item already collected stops before the check";
    qel::SetObjectiveAchieved({0, qel::kObjectiveFlag, 0, 1}, -1, false);
    EXPECT_EQ(ACHIEVEMENT_TimesGiven(13), 2) << "checked after every kind";

    // Without banks there is nothing to collect: no achievement.
    for (int32_t kind = 0; kind < 4; ++kind) PlayerBank_Override(static_cast<PlayerBankKind>(kind), nullptr, 0);
    // Item 2 is new, so the check is reached. With nothing to collect it must not count as
    // complete, even though every requirement is trivially met.
    qel::SetObjectiveAchieved({0, qel::kObjectiveItem, 2, 1}, 0, false);
    EXPECT_EQ(ACHIEVEMENT_TimesGiven(13), 2);
    owned = Inventory{};
}

TEST_F(Objectives, AnyPlayersProgressTextIsThisMachinesPlayerOnline) {
    // Player 1 holds two of the three parts, player 0 none.
    PlayerProgression* second = PlayerProgression::Get(1);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->AddPart(0, 0, 1));
    EXPECT_TRUE(second->AddPart(0, 0, 2));
    // Online, player 1 is the partner, whose progress is the copy it sent.
    ResetUserDataStorage();
    // Copies player 1's level 0 record into the table for the partner's progress, so the online
    // cases have two parts to find there.
    std::memcpy(SAVE_GetRemoteProgressTable().LevelRecord(0), PlayerProgressData::GetLevelEntry(1, 0),
                profile::kLevelProgress.size);
    const qel::NtObjective o{0, qel::kObjectivePart, 0, 1};
    Instance character;
    int driver = 0;
    // Stands in for a controller by its address alone; the test varies whether the character's
    // local controller is this address or null.
    auto* controller = reinterpret_cast<InstanceNetworkController*>(&driver);
    Player* first = PlayerManager::GetPlayer(0);
    first->m_instance = &character;
    character.netController = controller;
    // cases: online, does this machine drive player 0's character, what "any player" shows
    const struct {
        bool online;
        bool driven;
        const char* text;
    } cases[] = {{false, false, " (0/3)"}, {true, true, " (0/3)"}, {true, false, " (2/3)"}};
    // The first two cases show player 0's own count. In the third, online without driving player
    // 0's character, the text is the other player's: 2 of 3.
    for (const auto& c : cases) {
        GetNetworkManager()->SetSession(c.online, false, 1);
        character.localController = c.driven ? controller : nullptr;
        EXPECT_EQ(ObjectiveText(o, 10, {kAnyPlayer}), c.text) << c.online << c.driven;
        EXPECT_EQ(ObjectiveText(o, 10, {0}), " (0/3)") << "a named player is always that player";
    }
    // The character is a local variable, so the player must let go of it before the test ends. The
    // session is still online here, which makes this the case of an online player without a
    // character.
    first->m_instance = nullptr;
    EXPECT_EQ(ObjectiveText(o, 10, {kAnyPlayer}), " (0/3)") << "no character to tell: player 0";
    SAVE_FreeRemoteProgressTable();
}

std::string& CriticalLines() {
    static std::string lines;
    return lines;
}
// Appends every line to one string, so the test can check the order of messages as well as their
// presence.
void KeepLine(const qel::DebugChannel*, const char* text) { CriticalLines() += text; }

TEST_F(Objectives, OnlineClientActsOnlyOnTheHostsRequest) {
    // The sink and the threshold are global. The old values are kept here and put back before the
    // messages are checked.
    const qel::DebugSink oldSink = qel::SetDebugSink(&KeepLine);
    const int32_t oldThreshold = qel::GetDebugLogThreshold();
    qel::SetDebugLogThreshold(2);
    CriticalLines().clear();
    const qel::NtObjective o{0, qel::kObjectiveFlag, 0, 1};
    GetNetworkManager()->SetSession(true, false, 1);
    EXPECT_FALSE(qel::SetObjectiveAchieved(o, 0, false));
    EXPECT_FALSE(qel::IsObjectiveAchieved(0, qel::kObjectiveFlag, 0, 0));
    // Delivers the request by hand, as if it had come from the host. The same objective that the
    // client refused to achieve by itself is now stored.
    ObjectiveRequestPacket(0, 0, qel::kObjectiveFlag, 0, 1).Receive(nullptr);
    EXPECT_TRUE(qel::IsObjectiveAchieved(0, qel::kObjectiveFlag, 0, 0)) << "forced by the request";
    // Requests naming anything outside the level set are dropped.
    const ObjectiveRequestPacket bad[] = {{0, 9, 0, 0, 1}, {0, 0, 5, 0, 1}, {0, 0, 0, 7, 1}, {0, 0, 1, 0, 4},
                                          {0, 0, 1, 0, 0}, {7, 0, 0, 0, 1}};
    for (const ObjectiveRequestPacket& p : bad) {
        ObjectiveRequestPacket(p).Receive(nullptr);
    }
    // The accepted flag objective is not kept in this word, so zero means that none of the dropped
    // requests set an item or part bit for player 0.
    EXPECT_EQ(SaveLoadU32(Entry(0, 0) + lp::kBitWords), 0u);
    // The host sends its own achievements and refuses forced ones.
    GetNetworkManager()->SetSession(true, true, 1);
    // Empties the send queue first, so the count of one below belongs to the host's own
    // achievement.
    GetNetworkManager()->TakeSentPackets();
    EXPECT_TRUE(qel::SetObjectiveAchieved({0, qel::kObjectiveItem, 0, 1}, 0, false));
    EXPECT_EQ(GetNetworkManager()->TakeSentPackets().size(), 1u);
    EXPECT_FALSE(qel::SetObjectiveAchieved({0, qel::kObjectiveItem, 1, 1}, 0, true));
    qel::SetDebugSink(oldSink);
    qel::SetDebugLogThreshold(oldThreshold);
    // Each path said what it did, in order.
    size_t at = 0;
    for (const char* line : {"NtObjective::SetAchieved: triggered on client. Not acting on it.\n",
                             "NtObjective::SetAchieved: received on client. Acting on it.\n",
                             "NtObjective::SetAchieved: received forced set achieved on host. This should never "
                             "happen. Not acting on it.\n"}) {
        // Each search starts where the previous line was found, so the messages have to appear in
        // this order; other lines may stand between them.
        at = CriticalLines().find(line, at);
        EXPECT_NE(at, std::string::npos) << line << CriticalLines();
        // Stops at the first missing line, because a failed search leaves no position from which
        // to look for the next one.
        if (at == std::string::npos) break;
    }
}

}  // namespace
