// The UI managers and screen singletons made one by one at start: each is
// reachable through its accessor, a refusal is only reported, and the release
// clears every accessor.
#include "online_texts_fixture.h"
#include "ui/dialogs.h"
#include "ui/ui_managers.h"

#include <gtest/gtest.h>

#include "ui/front_end_screens.h"

namespace {

// The singletons and the forced refusal are global, so both are cleared after each test; the null
// checks that open the first test depend on it.
class UiManagers : public ::testing::Test {
protected:
    void TearDown() override {
        ReleaseUiManagerSingletons();
        SetUiManagerInitFailureForTest(nullptr);
    }
};

TEST_F(UiManagers, AccessorsAreNullBeforeInitialisationAndSetAfter) {
    EXPECT_EQ(GetDefaultMenuManager(), nullptr);
    EXPECT_EQ(GetScriptInfoScreen(), nullptr);
    // The result counts the managers and screens that are ready: 6 with no refusal, 5 when one
    // name is refused.
    EXPECT_EQ(InitUiManagers(), 6);
    for (const UiManagerBase* m : {static_cast<const UiManagerBase*>(GetDefaultMenuManager()),
                                   static_cast<const UiManagerBase*>(GetPopupQueueManager())}) {
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->IsReady()) << m->Name();
    }
    // The screens' holders; their script objects come when first needed.
    EXPECT_NE(GetHudMenuScreen(), nullptr);
    EXPECT_NE(GetPauseScreen(), nullptr);
    EXPECT_NE(GetLoadScreen(), nullptr);
    EXPECT_NE(GetScriptInfoScreen(), nullptr);
    EXPECT_EQ(GetPauseScreen()->Object(), nullptr);
}

TEST_F(UiManagers, ARefusalIsReportedAndTheOthersStillInitialise) {
    SetUiManagerInitFailureForTest("DefaultMenuManager");
    EXPECT_EQ(InitUiManagers(), 5);
    // A refused manager is still made and only reports that it is not ready, so a non-null
    // accessor does not prove it usable.
    ASSERT_NE(GetDefaultMenuManager(), nullptr);
    EXPECT_FALSE(GetDefaultMenuManager()->IsReady());
    EXPECT_TRUE(GetPopupQueueManager()->IsReady());
    // The first half made a HUD holder, and the null expected below has to come from the refusal,
    // so the accessors are emptied in between.
    ReleaseUiManagerSingletons();
    // A refused screen's holder is not made.
    SetUiManagerInitFailureForTest("HudMenuScreen");
    EXPECT_EQ(InitUiManagers(), 5);
    EXPECT_EQ(GetHudMenuScreen(), nullptr);
    EXPECT_NE(GetLoadScreen(), nullptr);
}

TEST_F(UiManagers, ASecondInitialisationKeepsTheSingletons) {
    InitUiManagers();
    const DefaultMenuManager* first = GetDefaultMenuManager();
    // The answer is 6 again although the menu manager is kept, so it must not be read as the
    // number of new objects.
    EXPECT_EQ(InitUiManagers(), 6);
    EXPECT_EQ(GetDefaultMenuManager(), first);
}

TEST_F(UiManagers, TheHudGoesEarlyAndTheUiReleaseClearsTheRestOnce) {
    InitUiManagers();
    DestroyHudMenuScreen();
    EXPECT_EQ(GetHudMenuScreen(), nullptr);
    EXPECT_NE(GetPauseScreen(), nullptr);
    // The HUD is already gone at the first call and the rest at the second, and TearDown releases
    // once more, so a release has to accept null singletons.
    ReleaseUiManagers();
    ReleaseUiManagers();
    EXPECT_EQ(GetDefaultMenuManager(), nullptr);
    EXPECT_EQ(GetPopupQueueManager(), nullptr);
    EXPECT_EQ(GetPauseScreen(), nullptr);
    EXPECT_EQ(GetLoadScreen(), nullptr);
    EXPECT_EQ(GetScriptInfoScreen(), nullptr);
}

TEST(PauseMenuVariantFlag, HoldsWhatWasStored) {
    EXPECT_EQ(GetPauseMenuVariantFlag(), 0);
    SetPauseMenuVariantFlag(1);
    EXPECT_EQ(GetPauseMenuVariantFlag(), 1);
    // The flag outlives the test, and the first check above expects 0.
    SetPauseMenuVariantFlag(0);
}

}  // namespace

namespace {

// The callbacks below capture nothing and count into these globals instead.
int g_closed = 0;
int g_yes = 0;

TEST(ErrorDisplayOnlineNotices, TheSessionsNoticesQueueInOrderAndCancelOrCloseAsAsked) {
    const ScopedOnlineTexts texts;
    g_closed = 0;
    g_yes = 0;
    CreateErrorDisplayManager(0);
    UI_InstallScreenLayerHooks();
    const SessionMenuHooks& hooks = NET_SessionMenuHooks();
    ASSERT_NE(hooks.showNotice, nullptr);
    hooks.showNotice(OnlineNotice::kDisconnected, [] { ++g_closed; });
    hooks.showQuestion(OnlineNotice::kInviteQuestion, [](bool yes) { g_yes += yes ? 1 : 0; });
    hooks.showNotice(OnlineNotice::kContentPackMissing, nullptr);
    ErrorDisplayManager* errors = GetErrorDisplayManager();
    ASSERT_EQ(errors->QueuedCount(), 3);
    hooks.cancelNotice(OnlineNotice::kContentPackMissing);
    ASSERT_EQ(errors->QueuedCount(), 2) << "a cancelled notice leaves unanswered";
    // The first notice appears with no time passed; the pause applies only after one has been
    // closed.
    errors->Update(0.0f, false);
    ASSERT_NE(errors->Current(), nullptr);
    DialogConfirm_Ok();
    EXPECT_EQ(g_closed, 1);
    // Two steps of 0.25 add up to exactly 0.5 in floating point, so the first falls short of the
    // pause and the second just reaches it.
    errors->Update(0.25f, false);
    EXPECT_EQ(errors->Current(), nullptr) << "half a second passes between two errors";
    errors->Update(0.25f, false);
    ASSERT_NE(errors->Current(), nullptr);
    DialogYesNo_Yes();
    EXPECT_EQ(g_yes, 1);
    EXPECT_EQ(errors->QueuedCount(), 0);
    hooks.showNotice(OnlineNotice::kDisconnected, nullptr);
    hooks.dismissNotices();
    EXPECT_EQ(errors->QueuedCount(), 0);
    Dialogs_Reset();
    // The hooks queue into the error manager, so they are taken out before it is destroyed.
    UI_ReleaseScreenLayerHooks();
    NET_SetSessionMenuHooks(SessionMenuHooks{});
    DestroyErrorDisplayManager();
}

}  // namespace
