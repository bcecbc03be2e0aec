// The save, load and profile menus' natives and the save-slot texts: level
// commits and script flag E, the players' level progress in online and
// local play, the newest slot, the save names cut to the menu width, the
// continue test, play times, slot dates and the shared slot-text property.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/tracker/game_flow_state.h"
#include "data/objects/level_info_bank.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/save/save_game_info.h"
#include "data/save/save_slot_list.h"
#include "game/player/player_progress.h"
#include "net/network_manager.h"
#include "support/test_players.h"
#include "ui/game_data_save_texts.h"
#include "ui/native_rows_support.h"
#include "ui/save_menu_natives.h"
#include "ui/screens/script_screen.h"
#include "ui/ui_screens.h"
#include "ui/widgets/ui_property.h"

namespace {

using native_rows::Call;
using native_rows::Slot;
using native_rows::Text;
using native_rows::Word;

// The tests write process-wide state, so it has to be put back between them. TearDown clears the
// flags, network manager, players, slot list, save list and both players' entries for levels 0 and
// 3, which the tests mark. A GetLevelEntry result of null is skipped.
class SaveMenus : public ::testing::Test {
protected:
    void SetUp() override {
        UI_RegisterScriptScreenClasses();
        SAVE_GetFirstLiveProfile();
        GameFlow::ScriptFlagA() = 0;
        GameFlow::ScriptFlagE() = 0;
    }
    void TearDown() override {
        GameFlow::ScriptFlagA() = 0;
        GameFlow::ScriptFlagE() = 0;
        DestroyNetworkManager();
        test_players::SetPlayers(0);
        SAVE_GetCurrentSlotList().entries.clear();
        ClearSaveList();
        for (int32_t p = 0; p < 2; ++p)
            for (int32_t level : {0, 3})
                if (uint8_t* e = PlayerProgressData::GetLevelEntry(p, level)) std::memset(e, 0, level_progress::kEntrySize);
    }
    static uint8_t LevelState(int32_t buffer) { return SAVE_GetProgressRecord(nullptr, buffer)[profile::kLevelByte148.offset]; }
};

TEST_F(SaveMenus, TheScreenNativesOfEmptyHandlesDoNothing) {
    // Call passes a null object, no arguments and an empty result reference, and returns true only
    // when the row is bound. The loop therefore checks that rows 0 to 3 exist and return with
    // nothing to work on.
    for (const char* menu : {"NtUISaveMenu", "NtUILoadMenu", "NtUIProfileMenu", "NtUIExperienceAdjustmentMenu"})
        for (uint32_t row = 0; row <= 3; ++row) EXPECT_TRUE(Call(menu, row, {})) << menu << " " << row;
    Slot slot;
    ASSERT_TRUE(Call("NtUIProfileMenu", 18, {}, slot.Ref()));
    EXPECT_EQ(slot.Int(), 2);
    ASSERT_TRUE(Call("NtUIPS3GameData", 1, {}, slot.Ref()));
    EXPECT_TRUE(slot.Bool());
    ASSERT_TRUE(Call("NtUISaveMenu", 20, {}, slot.Ref()));
    EXPECT_FALSE(slot.Bool()) << "no notice is ever shown";
    // CommitAndRestore without its object does nothing.
    *static_cast<int32_t*>(slot.Data()) = 12;
    // The 12 put into the slot is a sentinel: if it is still there, the row wrote no result. A
    // zeroed slot could not tell that from a result of 0.
    ASSERT_TRUE(Call("NtUISaveMenu", 9, {Word(3), 0}, slot.Ref()));
    EXPECT_EQ(slot.Int(), 12);
}

TEST_F(SaveMenus, CommitLevelStoresStateZeroAndSetsFlagA) {
    // Both buffers start at 9 and the slot at 5, so the zeros read back below must have been
    // written by the native.
    for (int32_t buffer : {0, 1}) SAVE_GetProgressRecord(nullptr, buffer)[profile::kLevelByte148.offset] = 9;
    Slot slot;
    *static_cast<int32_t*>(slot.Data()) = 5;
    ASSERT_TRUE(Call("NtUISaveMenu", 4, {Word(7)}, slot.Ref()));
    EXPECT_EQ(GameFlow::ScriptFlagA(), 1);
    EXPECT_EQ(LevelState(0), 0);
    EXPECT_EQ(LevelState(1), 0);
    EXPECT_EQ(slot.Int(), 0);
}

TEST_F(SaveMenus, FlagEBlocksTheSavingNatives) {
    for (int32_t buffer : {0, 1}) SAVE_GetProgressRecord(nullptr, buffer)[profile::kLevelByte148.offset] = 9;
    GameFlow::ScriptFlagE() = 1;
    Slot slot;
    // The 33 in the slot and the 9 in the level byte are sentinels again: a blocked row is still
    // bound, so Call returns true, but it writes neither a result nor a state.
    for (uint32_t row : {5u, 6u, 7u, 8u}) {
        *static_cast<int32_t*>(slot.Data()) = 33;
        ASSERT_TRUE(Call("NtUISaveMenu", row, {0}, slot.Ref())) << row;
        EXPECT_EQ(slot.Int(), 33) << row;
        EXPECT_EQ(LevelState(0), 9) << row;
    }
    // Row 5 runs once more with the flag cleared as the counter-check: now it gives 0 and
    // overwrites the 9, so it was the flag that held it back.
    GameFlow::ScriptFlagE() = 0;
    ASSERT_TRUE(Call("NtUISaveMenu", 5, {0}, slot.Ref()));
    EXPECT_EQ(slot.Int(), 0);
    EXPECT_EQ(LevelState(1), 0) << "a checkpoint commit stores state 0";
}

TEST_F(SaveMenus, LevelProgressAsksBothPlayersOnlineAndEitherLocally) {
    test_players::SetPlayers(2);
    SaveMenu_SetLevelFlag(3, 2);
    // Player 1 alone completed level 0.
    SaveGameLevelInfoData_SetWordBit(PlayerProgressData::GetLevelEntry(1, 0), 1, level_progress::kBitWordCount, true);
    EXPECT_TRUE(SaveMenu_LevelProgressTest(0, 1)) << "local two-player play: either player";
    EXPECT_FALSE(SaveMenu_LevelProgressTest(0, 0));
    EXPECT_TRUE(SaveMenu_LevelProgressTest(3, 0) && SaveMenu_LevelProgressTest(3, 1) && SaveMenu_LevelProgressTest(3, 2))
        << "flag 2 is set with flags 0 and 1";
    // Flag number -1 asks the opposite question, whether the level has no progress: true for level
    // 5, false for level 3, which was marked above.
    EXPECT_TRUE(SaveMenu_LevelProgressTest(5, -1)) << "an untouched level";
    EXPECT_FALSE(SaveMenu_LevelProgressTest(3, -1));
    NetworkManagerPC* network = CreateNetworkManager();
    // The progress data is the same as before and only the session changes. Level 0 with flag 1,
    // held by player 1 alone, therefore turns from true to false because both players must now
    // have it.
    network->SetSession(true, true, 1);
    EXPECT_FALSE(SaveMenu_LevelProgressTest(0, 1)) << "online player 0 must have it";
    EXPECT_FALSE(SaveMenu_LevelProgressTest(3, 2)) << "online player 1 is the partner's copy, which has not got it";
    // 40 and 41 lie past the levels, and 1 << 30 is far enough out to show an index used without a
    // range check. Such a level does not count as untouched either, and setting a flag on it must
    // simply return.
    for (int32_t outside : {40, 41, -1, 1 << 30}) {
        EXPECT_FALSE(SaveMenu_LevelProgressTest(outside, -1)) << outside;
        SaveMenu_SetLevelFlag(outside, 2);
    }
}

TEST_F(SaveMenus, TheNewestSlotForAKeyTakesTheFirstOfEqualTimes) {
    EXPECT_EQ(SaveMenu_NewestSlot(1, false), -1) << "an empty list";
    // The time is split into two words and the high one decides first: entry 2 with (1, 0) is
    // newer than entry 0 with (0, 50), although its low word is smaller.
    auto entry = [](uint8_t key, uint32_t high, uint32_t low) {
        SaveSlotEntry e;
        e.key = key;
        e.timeHigh = high;
        e.timeLow = low;
        return e;
    };
    SAVE_GetCurrentSlotList().entries = {entry(1, 0, 50), entry(2, 9, 0), entry(1, 1, 0), entry(1, 1, 0)};
    EXPECT_EQ(SaveMenu_NewestSlot(1, false), 2);
    EXPECT_EQ(SaveMenu_NewestSlot(3, false), -1);
    // 257 is 0x101, whose low byte is 1. If the key were narrowed to a byte before the comparison,
    // it would wrongly match the entries of key 1.
    EXPECT_EQ(SaveMenu_NewestSlot(257, false), -1) << "a key outside the byte matches none";
    // With true the key is ignored, so entry 1 wins with its high word 9 although its key is 2.
    // Row 19 of the profile menu gives the same answer below.
    EXPECT_EQ(SaveMenu_NewestSlot(0, true), 1);
    Slot slot;
    ASSERT_TRUE(Call("NtUIProfileMenu", 19, {}, slot.Ref()));
    EXPECT_EQ(slot.Int(), 1);
}

TEST_F(SaveMenus, SaveNamesAreCutOnlyPastTheMenuWidthOrTheBuffer) {
    ListSaveFile("short.vemrasave", nullptr, 5, true);
    const std::string longName(300, 'n');
    ListSaveFile((longName + ".vemrasave").c_str(), nullptr, 4, true);
    EXPECT_EQ(LoadMenu_SaveName(0), "short") << "without a font nothing is wider than the menu";
    const std::string cut = LoadMenu_SaveName(1);
    // The name has 300 characters. As no font makes it too wide, only the buffer limit cuts it, to
    // 256 characters followed by the three dots.
    EXPECT_EQ(cut, std::string(256, 'n') + "...");
    // 2 is the first index past the two listed saves. 32 is the autosave's own index and stays
    // empty until one is listed; the autosave then appears there without raising SaveCount.
    for (int32_t outside : {2, -1, 31, 32, 33}) EXPECT_EQ(LoadMenu_SaveName(outside), "") << outside;
    ListSaveFile("autosave.vemrasave", nullptr, 9, true);
    EXPECT_EQ(LoadMenu_SaveName(32), "autosave");
    EXPECT_EQ(SaveCount(), 2);
    Slot slot;
    ASSERT_TRUE(Call("NtUILoadMenu", 11, {Word(40)}, slot.Ref()));
    EXPECT_EQ(slot.String(), "");
    ASSERT_TRUE(Call("NtUILoadMenu", 11, {Word(0)}, slot.Ref()));
    // Row 11 does not return the name, as "short" has five characters. Only the length of its
    // text, ten, is checked here.
    EXPECT_EQ(slot.String().size(), 10u);
}

TEST_F(SaveMenus, ContinueNeedsTheMarkerOfThePlayerCount) {
    test_players::SetPlayers(1);
    uint8_t* profile = SAVE_GetFirstLiveProfile();
    // The flags are read first so that they can be written back at the end, because the live
    // profile is shared with other tests.
    const uint32_t flags = ProfileLoadU32(profile, profile::kFlags);
    ProfileStoreU32(profile, profile::kFlags, flags | kProfileFlagReachedAlone);
    ProfileStoreU8(profile, profile::kLastLevelAlone, 2);
    // A level set whose order runs 0, 3.
    auto* order = static_cast<int32_t*>(Slot::Raw(8));
    // The order is what counts, not the level number: the stored marker 2 leads to level 3, the
    // second entry of this order, as LoadMenu_ContinueLevel shows below.
    order[0] = 0;
    order[1] = 3;
    auto* set = static_cast<LevelSetRecord*>(Slot::Raw(sizeof(LevelSetRecord)));
    set->count = 4;
    set->orderCount = 2;
    set->order = order;
    LevelSet_Install(0, set);
    EXPECT_FALSE(LoadMenu_CanContinue(0)) << "no level before the continue point was played";
    SaveMenu_SetLevelFlag(0, 0);
    EXPECT_FALSE(LoadMenu_CanContinue(0)) << "the last level played lies before the continue point's";
    SaveMenu_SetLevelFlag(3, 0);
    EXPECT_TRUE(LoadMenu_CanContinue(0)) << "0 uses the session's one player";
    EXPECT_EQ(LoadMenu_ContinueLevel(), 3);
    // Only the marker for playing alone was stored, so two players cannot continue, and 3 is no
    // valid player count. A marker of 0 then refuses one player too, though the flag is still set.
    EXPECT_FALSE(LoadMenu_CanContinue(2));
    EXPECT_FALSE(LoadMenu_CanContinue(3));
    ProfileStoreU8(profile, profile::kLastLevelAlone, 0);
    EXPECT_FALSE(LoadMenu_CanContinue(1));
    ProfileStoreU32(profile, profile::kFlags, flags);
    // The installed set refers to this arena memory, so it is uninstalled before set and order are
    // freed. The checks above are all EXPECTs, so a failure does not skip this cleanup.
    LevelSet_Install(0, nullptr);
    Slot::Free(set);
    Slot::Free(order);
}

TEST(SaveTexts, PlayTimesAndSlotDates) {
    struct Case {
        int32_t seconds;
        bool longForm;
        const char* text;
    };
    // Hours appear only from 3600 seconds on: 3599 gives 59:59, and 3725 is 1 hour, 2 minutes and
    // 5 seconds. The long form changes only the dashes shown for zero; 59 seconds with it is still
    // 00:59.
    for (const Case& c : {Case{0, false, "--:--"}, Case{0, true, "--:--:--"}, Case{-5, false, "--:--"},
                          Case{59, true, "00:59"}, Case{3600, false, "01:00:00"}, Case{3725, false, "01:02:05"},
                          Case{3599, false, "59:59"}})
        EXPECT_EQ(GameData_FormatTime(c.seconds, c.longForm), c.text) << c.seconds;
    SAVE_SetEmptySlotId(0xFFFF);
    SaveSlotEntry filled;
    filled.year = 2026;
    filled.month = 3;
    filled.day = 7;
    filled.hour = 9;
    filled.minute = 5;
    filled.second = 1;
    SaveSlotEntry empty;
    // A slot counts as empty when its first text id equals the id set above. It gives an empty
    // date, while an index outside the list gives ERROR.
    empty.textIds[0] = 0xFFFF;
    SAVE_GetCurrentSlotList().entries = {filled, empty};
    EXPECT_EQ(GameData_SaveSlotDate(0), "2026/03/07");
    // The hour is padded with a space, the minutes and seconds with a zero.
    EXPECT_EQ(GameData_SaveSlotTime(0), " 9:05:01");
    EXPECT_EQ(GameData_SaveSlotDate(1), "");
    for (int32_t outside : {-1, 2}) {
        EXPECT_EQ(GameData_SaveSlotDate(outside), "ERROR");
        EXPECT_EQ(GameData_SaveSlotTime(outside), "ERROR");
    }
    SAVE_GetCurrentSlotList().entries.clear();
}

TEST(SaveTexts, TwoSlotTextsShareOneProperty) {
    UI_RegisterScriptScreenClasses();
    SaveSlotEntry a;
    a.textIds[1] = 77;
    SaveSlotEntry b;
    b.flags = 0x200;
    b.textIds[0] = 55;
    SAVE_GetCurrentSlotList().entries = {a, b};
    // The first argument is the text number, 0 to 3, and the second the slot index. The flags of
    // entry b override its stored id, so 55 is never returned; text number 4 and slot 2 give 0.
    EXPECT_EQ(GameData_SaveSlotTextId(0, 1), 1284);
    EXPECT_EQ(GameData_SaveSlotTextId(2, 1), 409);
    b.flags = 0x600;
    SAVE_GetCurrentSlotList().entries[1] = b;
    EXPECT_EQ(GameData_SaveSlotTextId(0, 1), 410);
    EXPECT_EQ(GameData_SaveSlotTextId(3, 1), 411);
    EXPECT_EQ(GameData_SaveSlotTextId(4, 1), 0);
    EXPECT_EQ(GameData_SaveSlotTextId(0, 2), 0);
    Slot first(8), second(8);
    ASSERT_TRUE(Call("NtUIGameData", 136, {Word(1), Word(0)}, first.Ref()));
    ASSERT_TRUE(Call("NtUIGameData", 136, {Word(0), Word(1)}, second.Ref()));
    const auto* h1 = static_cast<const qel::NtUIHandle*>(first.Data());
    const auto* h2 = static_cast<const qel::NtUIHandle*>(second.Data());
    // The first call asked for text 1 of slot 0 and the second for text 0 of slot 1. Both handles
    // point at one property, so a caller must use the value before asking for another.
    EXPECT_EQ(h1->object.Get(), h2->object.Get());
    EXPECT_EQ(h1->external, 1) << "the references do not own it";
    EXPECT_EQ(static_cast<const qel::UIPropertyLocalStr*>(h1->object.Get())->Value(), 410)
        << "the second call changed what the first shows";

    // A value without a property stores -666; n outside 0-3 nothing.
    qel::NtUIHandle* none = static_cast<qel::NtUIHandle*>(Slot::Raw(8));
    *none = qel::NtUIHandle{};
    ASSERT_TRUE(Call("NtUIGameData", 135, {qel::ArenaOffsetOf(none), Word(2)}));
    // The ids are four-byte words, so n = 2 lies 8 bytes into the table.
    const uint32_t at = profile::kSaveSlotTextIds.offset + 8;
    EXPECT_EQ(static_cast<int32_t>(ProfileLoadU32(SAVE_GetFirstLiveProfile(), at)), -666);
    ASSERT_TRUE(Call("NtUIGameData", 135, {qel::ArenaOffsetOf(h1), Word(2)}));
    EXPECT_EQ(static_cast<int32_t>(ProfileLoadU32(SAVE_GetFirstLiveProfile(), at)), 410);
    ASSERT_TRUE(Call("NtUIGameData", 135, {qel::ArenaOffsetOf(none), Word(4)}));
    EXPECT_EQ(static_cast<int32_t>(ProfileLoadU32(SAVE_GetFirstLiveProfile(), at)), 410);
    Slot::Free(none);
    SAVE_GetCurrentSlotList().entries.clear();
}

TEST(SaveTexts, ScriptTextsAreCutToTheirBuffers) {
    const std::string longText(500, 'x');
    GameData_SetScriptTextA(longText.c_str());
    GameData_SetScriptTextB(longText.c_str());
    // 103 and 99 characters remain, leaving room for the closing null in buffers of 104 and 100
    // bytes.
    EXPECT_EQ(std::strlen(GameData_ScriptTextA()), 103u);
    EXPECT_EQ(std::strlen(GameData_ScriptTextB()), 99u);
    GameData_SetScriptTextA(nullptr);
    EXPECT_STREQ(GameData_ScriptTextA(), "");
    // There is no fixture here to register the classes, and Call finds a row only once it has been
    // added for its class.
    UI_RegisterScriptScreenClasses();
    Text hello("hello");
    ASSERT_TRUE(Call("NtUIGameData", 153, {hello.Word()}));
    Slot slot;
    ASSERT_TRUE(Call("NtUIGameData", 154, {}, slot.Ref()));
    EXPECT_EQ(slot.String(), "hello");
}

}  // namespace
