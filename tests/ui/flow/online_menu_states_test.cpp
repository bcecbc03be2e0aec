// The online menu states: the session's notices reach the current online
// state's screen events, a join failure's error by its code, and the walk
// back to the multiplayer menu once such an error is dismissed.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "net/network_manager.h"
#include "../online_texts_fixture.h"
#include "ui/error_display.h"
#include "ui/flow/menu_state_manager.h"
#include "ui/flow/online_menu_states.h"

namespace {

struct Raised {
    int32_t event;
    int32_t argc;
    uint32_t word;
};
std::vector<Raised>& Events() {
    static std::vector<Raised> events;
    return events;
}
int g_screen = 0;

class OnlineMenuStates : public ::testing::Test {
protected:
    void SetUp() override {
        CreateUiMenuStateManager();
        m = GetUiMenuStateManager();
        errors = CreateErrorDisplayManager(0);
        Events().clear();
        UI_SetOnlineScreenEventHook([](void* screen, int32_t event, int32_t argc, const uint32_t* args) {
            if (screen == &g_screen) Events().push_back({event, argc, argc > 0 ? args[0] : 0u});
        });
    }
    void TearDown() override {
        UI_SetOnlineScreenEventHook(nullptr);
        DestroyErrorDisplayManager();
        DestroyUiMenuStateManager();
        DestroyNetworkManager();
    }
    void Walk(std::initializer_list<int32_t> ids) {
        for (const int32_t id : ids) {
            m->RequestState(id);
            m->Update();
            ASSERT_EQ(m->CurrentState(), id);
        }
    }
    UiOnlineMenuNotices* Online(int32_t id) { return dynamic_cast<UiOnlineMenuNotices*>(m->GetState(id)); }
    const ScopedOnlineTexts onlineTexts;
    UiMenuStateManager* m = nullptr;
    ErrorDisplayManager* errors = nullptr;
};

// The session's notices go to the current online state only; each raises
// its event, 0 and 8 with their int.
TEST_F(OnlineMenuStates, TheSessionsNoticesRaiseTheCurrentOnlineStatesScreenEvents) {
    for (const int32_t id : {5, 9, 11, 20, 21, 22, 23, 26, 30, 33, 35, 37, 39, 41, 51, 52})
        EXPECT_NE(Online(id), nullptr) << id;
    EXPECT_EQ(Online(12), nullptr) << "the leaderboards take no notices";
    Walk({19, 5});
    Online(5)->screen = &g_screen;
    NET_NotifyOnlineMenu(OnlineMenuNotice::kLobbyJoined);
    NET_NotifyOnlineMenu(OnlineMenuNotice::kOnlineFlag, 7);
    NET_NotifyOnlineMenu(OnlineMenuNotice::kPartnerLevelChanged);
    ASSERT_EQ(Events().size(), 3u);
    EXPECT_EQ(Events()[0].event, 1);
    EXPECT_EQ(Events()[0].argc, 0);
    EXPECT_EQ(Events()[1].event, 0);
    EXPECT_EQ(Events()[1].word, 7u);
    EXPECT_EQ(Events()[2].event, 11);
    Walk({19});
    NET_NotifyOnlineMenu(OnlineMenuNotice::kLobbyJoined);
    EXPECT_EQ(Events().size(), 3u) << "the multiplayer menu is no online state";
}

// Codes 2, 4 and any other show three different errors for player 0; the
// in-game states raise the event without a dialog.
TEST_F(OnlineMenuStates, AJoinFailureShowsTheErrorOfItsCode) {
    Walk({19, 5});
    Online(5)->screen = &g_screen;
    std::vector<int32_t> texts;
    for (const int32_t code : {2, 4, 7}) {
        errors->ClearQueue();
        NET_NotifyOnlineMenu(OnlineMenuNotice::kJoinFailed, code);
        ASSERT_EQ(errors->QueuedCount(), 1) << code;
        EXPECT_EQ(errors->Queue().front().player, 0);
        texts.push_back(errors->Queue().front().textId);
    }
    EXPECT_NE(texts[0], texts[1]);
    EXPECT_NE(texts[0], texts[2]);
    EXPECT_NE(texts[1], texts[2]);
    ASSERT_EQ(Events().size(), 3u);
    EXPECT_EQ(Events()[2].event, 8);
    EXPECT_EQ(Events()[2].word, 7u);
    // The same failure twice shows its error once.
    NET_NotifyOnlineMenu(OnlineMenuNotice::kJoinFailed, 7);
    EXPECT_EQ(errors->QueuedCount(), 1);

    errors->ClearQueue();
    Walk({23});
    NET_NotifyOnlineMenu(OnlineMenuNotice::kJoinFailed, 2);
    EXPECT_EQ(errors->QueuedCount(), 0) << "in play no dialog";
}

// Dismissing the join error right after the multiplayer menu goes back
// exactly once; from deeper it goes back until 19 is pending; the online
// errors still queued go and the deferred session loss is forgotten.
TEST_F(OnlineMenuStates, ADismissedErrorWalksBackToTheMultiplayerMenu) {
    NetworkManagerPC* network = CreateNetworkManager();
    network->SetDeferredSessionLoss(3);
    Walk({2, 19, 5});
    NET_NotifyOnlineMenu(OnlineMenuNotice::kJoinFailed, 4);
    errors->ShowError(1, ErrorDisplay_OnlineTexts().sessionLost, nullptr, 0);
    ASSERT_EQ(errors->QueuedCount(), 2);
    errors->Queue().front().dismissed(0, false);
    EXPECT_EQ(m->PendingState(), 19);
    EXPECT_EQ(errors->QueuedCount(), 0);
    EXPECT_EQ(network->DeferredSessionLoss(), 0);
    m->Update();
    ASSERT_EQ(m->CurrentState(), 19);

    // The multiplayer menu's own rule (logged on for 20-22) aside.
    m->ReplaceState(19, std::make_unique<UiMenuStateBase>(19));
    Walk({20, 21});
    ReturnToMultiplayerMenu();
    EXPECT_EQ(m->PendingState(), 19) << "history 2, 19, 20, 21 at 21";
    m->Update();
    EXPECT_EQ(m->CurrentState(), 19);
    ReturnToMultiplayerMenu();
    EXPECT_EQ(m->PendingState(), -1) << "at the multiplayer menu nothing moves";
}

}  // namespace
