// The shell's UI table actions: the save request with its option, the
// autosave test, the mode range and the three-step counter.
#include "ui/ui_table_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/save/local_save.h"

namespace {

class UiTableActions : public ::testing::Test {
protected:
    // The action state is one shared object, so it is put back to its defaults both before and
    // after each test.
    void SetUp() override { UI_GetTableActionState() = UiTableActionState{}; }
    void TearDown() override {
        // The current save name is held outside the action state and needs its own reset.
        SAVE_SetCurrentSaveName(u"");
        UI_GetTableActionState() = UiTableActionState{};
    }
};

TEST_F(UiTableActions, RequestSaveCopiesTheNameAndTakesOnlyDigitsZeroToSeven) {
    SAVE_SetCurrentSaveName(u"quarry");
    struct Case {
        // Only the first character counts: "3x" gives 3, and "-1" gives 0 because it starts with a
        // minus sign. 8 and 9 are digits but fall outside the range.
        const char* option;
        int32_t expected;
    } cases[] = {{"0", 0}, {"7", 7}, {"3x", 3}, {"8", 0}, {"9", 0}, {"a", 0}, {"", 0}, {nullptr, 0}, {"-1", 0}};
    for (const Case& c : cases) {
        UI_GetTableActionState() = UiTableActionState{};
        // Starts from 5, which no case expects, so a 0 afterwards must have been written by the
        // request.
        UI_GetTableActionState().saveOption = 5;
        UIACTION_RequestSave(c.option);
        EXPECT_EQ(UI_GetTableActionState().saveOption, c.expected) << (c.option ? c.option : "null");
        EXPECT_EQ(UI_GetTableActionState().saveRequested, 1);
    }
    EXPECT_EQ(std::u16string(UI_GetTableActionState().saveName), u"quarry");
    // Requesting a save does not raise the request; that takes the separate call below.
    EXPECT_EQ(UI_GetTableActionState().requestRaised, 0);
    UIACTION_RaiseRequest();
    EXPECT_EQ(UI_GetTableActionState().requestRaised, 1);
}

TEST_F(UiTableActions, OnlyAutosaveInAnyCaseIsAutosave) {
    struct Case {
        const char16_t* name;
        // One character more or one fewer than "autosave" already makes it another name, so the
        // whole name is compared and not a prefix.
        bool notAutosave;
    } cases[] = {{u"autosave", false}, {u"AutoSave", false}, {u"AUTOSAVE", false}, {u"autosave1", true},
                 {u"autosav", true}, {u"", true}, {u"quarry", true}};
    for (const Case& c : cases) {
        SAVE_SetCurrentSaveName(c.name);
        EXPECT_EQ(UIACTION_IsNotAutosave(), c.notAutosave) << "case " << (&c - cases);
    }
}

TEST_F(UiTableActions, ModeRangeAndTheCounterCycle) {
    // Tries both sides of each limit: 3 and 8 are outside, 4 and 7 are still inside.
    for (int32_t mode : {-1, 0, 3, 4, 7, 8}) {
        UI_GetTableActionState().mode = mode;
        EXPECT_EQ(UIACTION_ModeOutsideFourToSeven(), mode < 4 || mode > 7) << mode;
    }
    // Six steps from the reset counter of 0 go through the cycle twice.
    int32_t seen[6];
    for (int32_t& s : seen) {
        UIACTION_CycleCounter();
        s = UI_GetTableActionState().counter;
    }
    EXPECT_EQ((std::vector<int32_t>(seen, seen + 6)), (std::vector<int32_t>{1, 2, 0, 1, 2, 0}));
    // A counter beyond the cycle drops to 0. A plain remainder would give 41 % 3 = 2 instead.
    UI_GetTableActionState().counter = 40;
    UIACTION_CycleCounter();
    EXPECT_EQ(UI_GetTableActionState().counter, 0);
}

}  // namespace
