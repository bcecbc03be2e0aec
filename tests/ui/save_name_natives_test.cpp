/*
 * Checks the typing of a save's file name and the save screen's starting of saves and loads.
 * Characters queued by a test reach the input layer through a replaceable source, and
 * FilenameEntry_Text reads them, filters them and returns the text so far. The save screen tests
 * list files, then look at the chosen name and the operation state. A started operation keeps the
 * state busy and blocks the next, so the tests set it back to idle between steps.
 */
#include "ui/save_name_natives.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/shell/shell_services.h"
#include "data/objects/global_banks.h"
#include "data/save/local_save.h"
#include "data/save/save_game_info.h"
#include "input/ui_input.h"
#include "net/userdata/user_data_file.h"
#include "ui/ui_table_actions.h"

namespace {

std::deque<uint16_t> g_typed;
// Returning 0 tells the reader that nothing is waiting.
uint16_t PopTyped() {
    if (g_typed.empty()) return 0;
    const uint16_t c = g_typed.front();
    g_typed.pop_front();
    return c;
}
void Type(const std::u16string& text) {
    for (char16_t c : text) g_typed.push_back(c);
}

class FileNameEntry : public ::testing::Test {
protected:
    void SetUp() override {
        INPUT_SetTypedCharacterSource(&PopTyped);
        FilenameEntry_Begin();
    }
    // Characters a test left unread are dropped here, or the next test would receive them.
    void TearDown() override {
        FilenameEntry_End();
        INPUT_SetTypedCharacterSource(nullptr);
        g_typed.clear();
    }
};

TEST_F(FileNameEntry, TypedCharactersAreFilteredAndOnlyTheEntryTakesThemWhileActive) {
    // The literal is split after \x01 because a hex escape takes every hex digit that follows;
    // joined, the 2 would become part of the character.
    Type(u"my:save*?\"/\\<>|\x01" u"2");
    EXPECT_EQ(PopTypedCharacter(), 0) << "the widgets get none while the entry reads them";
    EXPECT_EQ(FilenameEntry_Text(), "mysave2");
    // The two backspaces remove the 2 and the e, then the 3 is added.
    Type(u"\b\b3");
    EXPECT_EQ(FilenameEntry_Text(), "mysav3");
    EXPECT_FALSE(FilenameEntry_IsAccepted());
    Type(u"\x1b");
    EXPECT_EQ(FilenameEntry_Text(), "mysav3") << "Escape leaves the text";
    EXPECT_TRUE(FilenameEntry_IsCancelled());
    Type(u"\r");
    // The call is made for its effect: it takes the Enter from the queue, which the next line then
    // sees.
    FilenameEntry_Text();
    EXPECT_TRUE(FilenameEntry_IsAccepted());
    FilenameEntry_End();
    EXPECT_FALSE(FilenameEntry_IsAccepted()) << "only while active";
    g_typed.push_back(u'x');
    EXPECT_EQ(PopTypedCharacter(), u'x') << "the queue is the widgets' again";
}

TEST_F(FileNameEntry, TheTextStopsAtSixtyThreeCharactersAndBeginClearsWhatWasPending) {
    Type(std::u16string(70, u'a'));
    EXPECT_EQ(FilenameEntry_Text(), std::string(63, 'a'));
    // These two stay unread, so Begin has to drop both them and the 63 characters already entered.
    Type(u"bc");
    FilenameEntry_Begin();
    EXPECT_EQ(FilenameEntry_Text(), "");
    FilenameEntry_SetText("given:name");
    EXPECT_EQ(FilenameEntry_Text(), "given:name") << "a script's text is taken as given";
}

TEST_F(FileNameEntry, TheShownTextIsTheWholeShortTextWithTheCursorInTheSecondHalfOfEachPeriod) {
    EXPECT_EQ(FilenameEntry_Tail("short", 1000.0f, false), "short");
    EXPECT_EQ(FilenameEntry_Tail("short", 1000.0f, true), "short|");
    EXPECT_EQ(FilenameEntry_Tail("", 1000.0f, false), "");
    EXPECT_EQ(FilenameEntry_Tail("h\xC3\xA9llo", 1000.0f, false), "h\xC3\xA9llo");
}

class SaveScreen : public ::testing::Test {
protected:
    // The default name is built from the text of id 5330, here "Game". The bank is a member of the
    // fixture, so TearDown must clear the global pointer before the object goes.
    void SetUp() override {
        bank.defaultSaveNameTextId = 5330;
        GetGlobalBanks().general.data = &bank;
        SetLocalTextLookup([](int id) -> const char* { return id == 5330 ? "Game" : nullptr; });
        ClearSaveList();
    }
    void TearDown() override {
        SetLocalTextLookup(nullptr);
        GetGlobalBanks().general.data = nullptr;
        ClearSaveList();
        SAVE_SetOperationState(kUserDataRequestIdle);
    }
    static void List(const std::vector<const char*>& names) {
        ClearSaveList();
        int64_t t = 1000;
        for (const char* n : names) ListSaveFile((std::string(n) + ".vemrasave").c_str(), nullptr, t++, true);
    }
    GeneralBankRecord bank{};
};

TEST_F(SaveScreen, TheDefaultNameTakesTheSmallestNumberNoListedSaveHas) {
    // The last case shows that names are compared with their case: "game 2" does not occupy number
    // 2.
    const std::pair<std::vector<const char*>, const char*> cases[] = {
        {{}, "Game 1"},
        {{"Game 1", "Game 2"}, "Game 3"},
        {{"Game 2"}, "Game 1"},
        {{"Game 1", "game 2", "Game 3"}, "Game 2"},
    };
    for (const auto& [names, expected] : cases) {
        List(names);
        EXPECT_EQ(SaveScreen_DefaultSaveName(), expected);
    }
}

TEST_F(SaveScreen, SaveAsLeavesTheFilteredCharactersOutAndSavesUnderTheFlowsName) {
    EXPECT_TRUE(SaveScreen_SaveAs("..\\..\\etc/pass:wd"));
    // The dots stay, while both backslashes, the slash and the colon are left out.
    EXPECT_EQ(Utf16ToUtf8(UI_GetTableActionState().saveName), "....etcpasswd");
    EXPECT_EQ(Utf16ToUtf8(SAVE_GetCurrentSaveName()), "....etcpasswd");
    EXPECT_EQ(SAVE_GetOperationState(), 1);
    EXPECT_FALSE(SaveScreen_SaveAs("other")) << "one operation at a time";
    SAVE_SetOperationState(kUserDataRequestIdle);
    // Filtering leaves nothing of this name, so no operation starts and the state stays idle.
    EXPECT_FALSE(SaveScreen_SaveAs(":/*"));
    EXPECT_EQ(SAVE_GetOperationState(), kUserDataRequestIdle);
}

TEST_F(SaveScreen, ListedIndexesOutsideTheListStartNothing) {
    List({"Game 1"});
    // With one save listed, 1 is the first index past the end, and 32 is the autosave's place,
    // where nothing is listed.
    for (int32_t index : {-1, 1, 32}) {
        EXPECT_FALSE(SaveScreen_SaveOver(index)) << index;
        EXPECT_FALSE(SaveScreen_LoadSave(index)) << index;
        EXPECT_EQ(SAVE_GetOperationState(), kUserDataRequestIdle) << index;
    }
    EXPECT_TRUE(SaveScreen_LoadSave(0));
    EXPECT_EQ(SaveScreen_LoadedIndex(), 0);
    EXPECT_EQ(SAVE_GetOperationState(), 8);
    // The load left the state at 8, which would make the following save refuse.
    SAVE_SetOperationState(kUserDataRequestIdle);
    EXPECT_TRUE(SaveScreen_SaveOver(0));
    EXPECT_EQ(Utf16ToUtf8(SAVE_GetCurrentSaveName()), "Game 1");
}

}  // namespace
