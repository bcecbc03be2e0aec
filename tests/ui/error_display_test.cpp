// The error display's queue and the dialogs' answers: when queued errors
// show, whom the dialog goes to, what cancelling removes, and what the
// yes/no purposes and the modal dialog do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fade/fade_channel.h"
#include "core/shell/shell_services.h"
#include "core/tracker/game_flow_state.h"
#include "ui/dialogs.h"
#include "data/objects/global_banks.h"
#include "ui/error_display.h"
#include "ui/flow/menu_states.h"
#include "ui/flow/menu_state_manager.h"
#include "ui/modal_state.h"
#include "ui/ui_level_resets.h"

namespace {

// Only ids 7 and 8 have a text; null for the rest lets a test ask for a missing one.
const char* Text(int id) { return id == 7 ? "seven" : id == 8 ? "eight" : nullptr; }

// Every test starts in the main-menu flow state with empty dialogs and a new error manager. The
// manager and dialogs are global, so TearDown undoes hooks, flow state and modal state as well, or
// one test's answers would reach the next.
class ErrorDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        SetLocalTextLookup(&Text);
        Dialogs_Reset();
        errors = CreateErrorDisplayManager(0);
        SetState(GameFlow::kStateMainMenu);
    }
    void TearDown() override {
        DestroyErrorDisplayManager();
        Dialogs_Reset();
        Dialogs_SetFlowHooks(DialogFlowHooks{});
        SetLocalTextLookup(nullptr);
        SetState(0);
        // The quit test leaves a requested state behind; -1 clears it.
        GameFlow::GetStartRequest().requestedState = -1;
        ResetModalState();
        GetModalState().dialogMode = kModalDialogIdle;
    }
    // Writes the current flow state directly, without going through a state change.
    static void SetState(int32_t id) { GameFlow::GetStartRequest().currentState = id; }
    ErrorDisplayManager* errors = nullptr;
};

// Errors flagged for play stay queued in the main menu however much time passes. In play they show
// one at a time in the order they were queued, each Ok calling back with its own player.
TEST_F(ErrorDisplay, PlayErrorsWaitForPlayThenShowHalfASecondApart) {
    std::vector<int32_t> dismissed;
    auto note = [&](int32_t player, bool) { dismissed.push_back(player); };
    errors->ShowError(0, 7, note, kErrorShowWhilePlaying);
    errors->ShowError(1, 8, note, kErrorShowWhilePlaying);
    errors->Update(1.0f, true);
    EXPECT_EQ(errors->Current(), nullptr) << "nothing shows in the front end";
    SetState(GameFlow::kStatePlayGame);
    // A step of zero seconds is enough here, since no dismissal has started a hold-off yet.
    errors->Update(0.0f, false);
    ASSERT_NE(errors->Current(), nullptr);
    EXPECT_EQ(DialogConfirm().text, "seven");
    EXPECT_EQ(DialogConfirm().player, 0);
    DialogConfirm_Ok();
    EXPECT_EQ(dismissed, std::vector<int32_t>{0});
    errors->Update(0.4f, false);
    EXPECT_EQ(errors->Current(), nullptr) << "the hold-off after a dismissal";
    // 0.4 and 0.1 together reach the half second, so the second error may show.
    errors->Update(0.1f, false);
    ASSERT_NE(errors->Current(), nullptr);
    EXPECT_EQ(DialogConfirm().text, "eight");
    DialogConfirm_Ok();
    EXPECT_EQ(dismissed, (std::vector<int32_t>{0, 1}));
}

// While an error for player 1 is up, only that player has menu control. Ok puts back the flags
// saved when it appeared, which is why they are set to a known pattern first.
TEST_F(ErrorDisplay, TheDialogTakesThePadsUnlessItShowsOnlyInTheMainMenu) {
    SetPlayersMenuControl(false);
    SetPlayersMenuInput(false);
    SetPlayerMenuInput(1, true);
    errors->ShowError(1, 7, nullptr, 0);
    errors->Update(0.0f, false);
    EXPECT_FALSE(UI_HasMenuControl(0));
    EXPECT_TRUE(UI_HasMenuControl(1));
    EXPECT_TRUE(UI_HasMenuInput(1));
    DialogConfirm_Ok();
    EXPECT_FALSE(UI_HasMenuControl(1)) << "the saved flags come back";
    EXPECT_FALSE(UI_HasMenuInput(0));
    EXPECT_TRUE(UI_HasMenuInput(1));

    CreateUiMenuStateManager();
    // No menu is current yet, so this request switches at once without an update.
    GetUiMenuStateManager()->RequestState(kUiMenuMain);
    SetPlayersMenuInput(false);
    SetPlayerMenuInput(1, true);
    // Without this the half second after the Ok above would keep the next error back in a
    // zero-second update.
    errors->SetHoldOffTime(0.0f);
    errors->ShowError(-1, 8, nullptr, kErrorShowInMainMenu);
    errors->Update(0.0f, false);
    ASSERT_NE(errors->Current(), nullptr);
    EXPECT_TRUE(UI_HasMenuInput(1)) << "a main-menu error leaves the pads";
    EXPECT_FALSE(UI_HasMenuInput(0));
    DestroyUiMenuStateManager();
    // The fixture does not restore pad flags, so the test leaves input with player 0 alone.
    SetPlayersMenuInput(false);
    SetPlayerMenuInput(0, true);
}

// Player -1 matches any player, so both records of text 7 go, the one on screen and the one still
// queued. With a player given, only that player's records match: text 8 belongs to player 1, so
// cancelling it for 0 removes nothing.
TEST_F(ErrorDisplay, CancellingForAnyPlayerRemovesEveryRecordOfTheText) {
    errors->ShowError(0, 7, nullptr, 0);
    errors->ShowError(1, 7, nullptr, 0);
    errors->ShowError(1, 8, nullptr, 0);
    errors->Update(0.0f, false);
    ASSERT_NE(errors->Current(), nullptr);
    errors->CancelError(7, -1);
    EXPECT_EQ(errors->Current(), nullptr);
    // The count is asserted because front() on an empty queue is undefined.
    ASSERT_EQ(errors->QueuedCount(), 1);
    EXPECT_EQ(errors->Queue().front().textId, 8);
    errors->CancelError(8, 0);
    EXPECT_EQ(errors->QueuedCount(), 1) << "another player's record stays";
    errors->CancelError(99, -1);
    EXPECT_EQ(errors->QueuedCount(), 1);
}

// The lookup returns null for this id; the dialog still opens, with the out-of-range text in place
// of an empty one.
TEST_F(ErrorDisplay, AnErrorWhoseTextIsNotInTheTableShowsTheMissingTextEntry) {
    errors->ShowError(-1, 1 << 30, nullptr, 0);
    errors->Update(0.0f, false);
    EXPECT_EQ(DialogConfirm().text, kShellTextOutOfRange);
}

// A moving fade delays the error but does not drop it: once the channels are reset, the same
// record shows.
TEST_F(ErrorDisplay, NothingShowsWhileFadeChannelOneMoves) {
    errors->ShowError(-1, 7, nullptr, 0);
    FadeChannel_Start(1, 100, 10, 0);
    errors->Update(0.0f, false);
    EXPECT_EQ(errors->Current(), nullptr);
    FadeChannel_ResetAll();
    errors->Update(0.0f, false);
    EXPECT_NE(errors->Current(), nullptr);
}

// What Yes starts, recorded.
std::vector<std::pair<std::string, bool>> g_started;

// Yes acts by the dialog's purpose. For quitting it sets the requested flow state; for a level it
// calls the start hook with the name held in the argument. Answering also clears the purpose and
// the argument, so nothing carries over to the next dialog.
TEST_F(ErrorDisplay, YesToQuitRequestsTheQuitStateAndLevelsSkipTheWaitByName) {
    DialogYesNo_Show("quit?", kDialogQuitGame);
    DialogYesNo_Yes();
    EXPECT_EQ(GameFlow::GetStartRequest().requestedState, GameFlow::kStateQuit);
    EXPECT_EQ(DialogYesNo().purpose, 0);

    DialogFlowHooks hooks;
    // Keeps only the name and the wait flag. The list is at namespace scope, so the lambda needs
    // no capture.
    hooks.startLevel = [](const char* name, bool, bool wait) { g_started.emplace_back(name, wait); };
    Dialogs_SetFlowHooks(hooks);
    const struct {
        int32_t purpose;
        const char* name;
        // The names that skip the wait depend on the purpose. "Ee_01" skips it in either case of
        // letters for a new game but waits as a content level; content levels 2 and 6 skip it and
        // 7 does not.
        bool wait;
    } cases[] = {{kDialogNewGame, "Ee_01", false},           {kDialogNewGame, "ee_01", false},
                 {kDialogNewGame, "yard", true},             {kDialogContentLevel, "dlc_level2_start", false},
                 {kDialogContentLevel, "dlc_level6_start", false}, {kDialogContentLevel, "dlc_level7_start", true},
                 {kDialogContentLevel, "Ee_01", true}};
    for (const auto& c : cases) {
        g_started.clear();
        DialogYesNo_Show("start?", c.purpose);
        DialogYesNo().argument = c.name;
        DialogYesNo_Yes();
        ASSERT_EQ(g_started.size(), 1u) << c.name;
        EXPECT_EQ(g_started[0].second, c.wait) << c.name;
        EXPECT_TRUE(DialogYesNo().argument.empty());
    }
    g_started.clear();
    // These purposes start no level for Yes or for No, including values far outside the range in
    // use.
    for (int32_t purpose : {0, 3, 5, 13, 15, -1, 1 << 20}) {
        DialogYesNo_Show("nothing", purpose);
        DialogYesNo_Yes();
        DialogYesNo_Show("nothing", purpose);
        DialogYesNo_No();
    }
    EXPECT_TRUE(g_started.empty());
}

// A request goes through the show handler, so that is set first. Type 4 opens the yes/no dialog
// and type 3 the one with only Ok. A request is refused while another is open, and either answer
// brings the mode back to idle.
TEST_F(ErrorDisplay, TheModalDialogTakesOneRequestAndOnlyItsOwnStates) {
    ModalDialog_SetShowHandler(&ModalDialog_Show);
    SetState(GameFlow::kStatePlayGame);
    ASSERT_EQ(GetModalState().dialogMode, kModalDialogIdle);
    EXPECT_TRUE(ModalDialog_Request(4, "Overwrite?"));
    EXPECT_EQ(GetModalState().dialogMode, kModalDialogOpen);
    EXPECT_EQ(DialogYesNo().purpose, kDialogModal);
    EXPECT_FALSE(ModalDialog_Request(3, "again")) << "one request at a time";
    for (int32_t state : {0, 2, 7, -1, 1000}) ModalDialog_SetState(state);
    EXPECT_EQ(GetModalState().dialogMode, kModalDialogOpen) << "states outside 1-6 are ignored";
    int cancels = 0;
    // Only the cancel callback is given. Its last argument comes back as the void pointer, here
    // the counter, which must live until the dialog is answered.
    ModalDialog_SetCallbacks(nullptr, nullptr, [](void* n) { ++*static_cast<int*>(n); }, &cancels);
    DialogYesNo_No();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(GetModalState().dialogMode, kModalDialogIdle);
    EXPECT_EQ(Dialog_AnswerByte(), 0);

    // This is accepted because the No above returned the mode to idle.
    EXPECT_TRUE(ModalDialog_Request(3, "The active gamer profile has changed. Sign in again."));
    EXPECT_EQ(Dialog_ProfileChangedFlag(), 1);
    EXPECT_EQ(DialogConfirm().text, "The active gamer profile has changed. Sign in again.");
    DialogConfirm_Ok();
    EXPECT_EQ(GetModalState().dialogMode, kModalDialogIdle) << "Ok without a callback confirms";
    ModalDialog_SetShowHandler(nullptr);
}

}  // namespace

namespace {

// The online notices take their texts from the online data bank; without a
// bank that holds them every id is 0, the text table's missing-text entry.
TEST(OnlineErrorTexts, TheNoticesTextsAreTheOnlineBanksIds) {
    // Asked before the bank is filled in, so this is the fallback id.
    EXPECT_EQ(ErrorDisplay_NoticeText(OnlineNotice::kPartnerLeft), 0);
    alignas(8) OnlineDataBankTextRecord record{};
    // Field and notice names differ: kSessionEnded reads sessionLost and kConnectionLost reads
    // notLoggedOn. Distinct ids show which field was taken.
    record.texts.sessionLost = 700;
    record.texts.partnerLeft = 701;
    record.texts.notLoggedOn = 702;
    record.texts.secondController = 703;
    ObjectTrackerEntry entry;
    GlobalBank& bank = GetGlobalBanks().onlineData;
    bank.entry = &entry;
    bank.data = &record;
    struct Case {
        uint32_t size;
        OnlineNotice notice;
        int32_t text;
    } cases[] = {
        {sizeof record, OnlineNotice::kSessionEnded, 700},
        {sizeof record, OnlineNotice::kPartnerLeft, 701},
        {sizeof record, OnlineNotice::kConnectionLost, 702},
        // A bank of the shorter record holds no text ids.
        {sizeof(OnlineDataBankUberRecord), OnlineNotice::kSessionEnded, 0},
    };
    for (const Case& c : cases) {
        // The data pointer stays the same in every case; the size in the tracker entry alone
        // decides whether the text ids may be read.
        entry.dataSize = c.size;
        EXPECT_EQ(ErrorDisplay_NoticeText(c.notice), c.text) << c.size;
    }
    // The last case left the shorter size, with which the bank counts as holding no texts.
    entry.dataSize = sizeof record;
    EXPECT_EQ(UiMenu_SecondControllerText(), 703);
    // The global bank points at two locals of this test, so it is emptied before they go out of
    // scope.
    bank = GlobalBank{};
}

}  // namespace
