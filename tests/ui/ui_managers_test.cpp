// The UI managers and screen singletons made one by one at start: each is
// reachable through its accessor, a refusal is only reported, and the release
// clears every accessor.
#include "ui/ui_managers.h"

#include <gtest/gtest.h>

#include "ui/front_end_screens.h"

namespace {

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
    EXPECT_EQ(InitUiManagers(), 6);
    const UiManagerBase* all[] = {GetDefaultMenuManager(), GetPopupQueueManager(), GetHudMenuScreen(),
                                  GetPauseScreen(),        GetLoadScreen(),        GetScriptInfoScreen()};
    for (const UiManagerBase* m : all) {
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->IsReady()) << m->Name();
    }
}

TEST_F(UiManagers, ARefusalIsReportedAndTheOthersStillInitialise) {
    SetUiManagerInitFailureForTest("PauseScreen");
    EXPECT_EQ(InitUiManagers(), 5);
    ASSERT_NE(GetPauseScreen(), nullptr);
    EXPECT_FALSE(GetPauseScreen()->IsReady());
    EXPECT_TRUE(GetLoadScreen()->IsReady());
}

TEST_F(UiManagers, ASecondInitialisationKeepsTheSingletons) {
    InitUiManagers();
    const DefaultMenuManager* first = GetDefaultMenuManager();
    EXPECT_EQ(InitUiManagers(), 6);
    EXPECT_EQ(GetDefaultMenuManager(), first);
}

TEST_F(UiManagers, TheHudGoesEarlyAndTheUiReleaseClearsTheRestOnce) {
    InitUiManagers();
    DestroyHudMenuScreen();
    EXPECT_EQ(GetHudMenuScreen(), nullptr);
    EXPECT_NE(GetPauseScreen(), nullptr);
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
    SetPauseMenuVariantFlag(0);
}

}  // namespace
