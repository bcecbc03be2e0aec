// The network error watch: a lost sign-in, a departed partner, a long
// disconnection from the servers and an operation that takes too long each
// end in their notice, the online game left and, once the notice closes, the
// way back to the multiplayer menu.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/tracker/game_flow_state.h"
#include "data/stream/intro_deps_manager.h"
#include "net/content_packs.h"
#include "net/network_manager.h"
#include "platform/online/online_hub.h"
#include "platform/os/clock.h"

namespace {

using Watch = NetworkErrorManager;

// What the menus and the error display heard.
struct Heard {
    // This one is an input: the currentMenuState hook returns it, so a test "opens" a menu by
    // assigning it. The other members record what the hooks were told.
    int32_t menu = -1;
    std::vector<OnlineNotice> notices;
    std::vector<OnlineNotice> questions;
    // The functions handed over with the latest notice and question. Calling them plays the user
    // closing the notice or answering.
    void (*closed)() = nullptr;
    void (*answer)(bool) = nullptr;
    std::vector<int32_t> requested;
    int32_t historyCleared = 0, menusClosed = 0, menusUpdated = 0, gameplayLeft = 0, streamsStopped = 0;
};
// The hooks are lambdas without captures, so what they record has to live at namespace scope.
// SetUp and the case loops assign a new Heard to forget earlier calls.
Heard g_heard;

class ErrorWatch : public ::testing::Test {
protected:
    void SetUp() override {
        g_heard = Heard{};
        // The clock is fixed at ten seconds and moves only through Step, so the timers do not
        // depend on how fast the test runs.
        qel::SetTestClockMicroseconds(10'000'000);
        // The client is made current before the manager is created, and TearDown undoes the two in
        // the opposite order.
        current = std::make_unique<stm::ScopedCurrentClient>(&self);
        network = CreateNetworkManager();
        GameFlow::GetStartRequest() = GameFlow::StartRequest{};
        STREAM_SetLevelLoading(false);
        SessionMenuHooks menus;
        menus.currentMenuState = [] { return g_heard.menu; };
        menus.showNotice = [](OnlineNotice notice, void (*closed)()) {
            g_heard.notices.push_back(notice);
            g_heard.closed = closed;
        };
        menus.showQuestion = [](OnlineNotice notice, void (*answer)(bool)) {
            g_heard.questions.push_back(notice);
            g_heard.answer = answer;
        };
        menus.requestMenuState = [](int32_t id) { g_heard.requested.push_back(id); };
        menus.clearMenuHistory = [] { ++g_heard.historyCleared; };
        menus.closeMenus = [] { ++g_heard.menusClosed; };
        menus.updateMenus = [] { ++g_heard.menusUpdated; };
        NET_SetSessionMenuHooks(menus);
        NetworkFrameHooks frame;
        frame.leaveGameplay = [] { ++g_heard.gameplayLeft; };
        frame.stopIdleStreams = [] { ++g_heard.streamsStopped; };
        NET_SetFrameHooks(frame);
    }
    // The manager goes first, while the client and hooks are still in place. The rest is global
    // state that outlives a test and would leak into the next one: start request, hooks, content
    // pack, return menu, flow request and clock.
    void TearDown() override {
        DestroyNetworkManager();
        current.reset();
        GameFlow::GetStartRequest() = GameFlow::StartRequest{};
        NET_SetFrameHooks(NetworkFrameHooks{});
        NET_SetSessionMenuHooks(SessionMenuHooks{});
        NET_SelectContentPack(0);
        GameFlow::SetReturnMenu(-1);
        GAMEFLOW_SetRequest(0);
        qel::ClearTestClock();
    }
    void Flow(int32_t state) { GameFlow::GetStartRequest().currentState = state; }
    Watch& watch() { return network->ErrorManager(); }
    // One step of the watch, `ms` after the last.
    void Step(int64_t ms = 33) {
        // The clock moves before the update, so Update sees `ms` as the time passed since the last
        // step.
        qel::AdvanceTestClockMicroseconds(ms * 1000);
        watch().Update(*network);
    }
    void LogOff() { self.User().SetLoggedOn(false); }

    stm::OnlineClient self{"watch-self"};
    std::unique_ptr<stm::ScopedCurrentClient> current;
    NetworkManagerPC* network = nullptr;
};

TEST_F(ErrorWatch, LoggingOffInTheLobbyMenuShowsTheConnectionLostNoticeOnTheNextStepAndLeavesTheLobby) {
    network->SetSession(true, true, 0);
    g_heard.menu = 20;
    Flow(GameFlow::kStateFrontEndUIFlow);
    // A step while still logged on shows that the lobby menu alone raises nothing.
    Step();
    EXPECT_TRUE(g_heard.notices.empty());
    LogOff();
    Step();
    EXPECT_EQ(g_heard.notices, std::vector<OnlineNotice>{OnlineNotice::kConnectionLost});
    EXPECT_EQ(watch().State(), Watch::kStateHandled);
    EXPECT_EQ(watch().Kind(), Watch::kKindConnectionLost);
    EXPECT_TRUE(network->IsIdle()) << "the lobby is left";
    // Closed in the front end: the menus walk back to the multiplayer menu.
    ASSERT_NE(g_heard.closed, nullptr);
    // From the front end the close asks for menu 2, the main menu, and then 19, the multiplayer
    // menu. No gameplay is left, because none was running.
    g_heard.closed();
    EXPECT_EQ(g_heard.requested, (std::vector<int32_t>{2, 19}));
    EXPECT_EQ(g_heard.historyCleared, 1);
    EXPECT_EQ(g_heard.menusClosed, 1);
    EXPECT_EQ(g_heard.menusUpdated, 1);
    EXPECT_EQ(g_heard.gameplayLeft, 0);
    // At the multiplayer menu the error is over.
    g_heard.menu = 19;
    Step();
    EXPECT_EQ(watch().State(), Watch::kStateNone);
}

TEST_F(ErrorWatch, ALogOffCountsForFiveStepsAfterAnOnlineMenuIsLeft) {
    Flow(GameFlow::kStateFrontEndUIFlow);
    struct Case {
        int32_t stepsAfter;
        bool counts;
    };
    // The step that notices the log-off is itself counted: after 4 steps it is the fifth and still
    // counts, after 5 it is the sixth and comes too late.
    for (const Case c : {Case{0, true}, Case{4, true}, Case{5, false}}) {
        // The previous case logged the user off; without this the next one would start with the
        // sign-in already lost.
        self.User().SetLoggedOn(true);
        g_heard = Heard{};
        g_heard.menu = 2;
        Step();   // the main menu clears what came before
        g_heard.menu = 22;
        Step();
        g_heard.menu = 30;   // not an online menu
        for (int32_t i = 0; i < c.stepsAfter; ++i) Step();
        LogOff();
        Step();
        EXPECT_EQ(!g_heard.notices.empty(), c.counts) << c.stepsAfter << " steps after";
    }
}

TEST_F(ErrorWatch, ALogOffDuringALevelLoadIsHandledOnceTheLoadHasFinished) {
    network->SetSession(true, true, 1);
    Flow(GameFlow::kStateLoadLevel);
    Step();
    LogOff();
    Step();
    // Raising and handling are separate stages. The error is recorded during the load, but the
    // notice and the leaving of the game wait for play, and the post-load state holds them back
    // too.
    EXPECT_EQ(watch().State(), Watch::kStateRaised);
    EXPECT_TRUE(g_heard.notices.empty()) << "never during the load";
    Flow(GameFlow::kStatePostLoad);
    Step();
    EXPECT_TRUE(g_heard.notices.empty());
    Flow(GameFlow::kStatePlayGame);
    Step();
    EXPECT_EQ(g_heard.notices, std::vector<OnlineNotice>{OnlineNotice::kConnectionLost});
    EXPECT_EQ(watch().State(), Watch::kStateHandled);
    EXPECT_TRUE(network->IsIdle());
}

TEST_F(ErrorWatch, APartnerLeavingShowsTheSessionEndedNoticeInPlayAndThePartnerLeftNoticeInTheFrontEnd) {
    struct Case {
        int32_t flow;
        OnlineNotice notice;
        bool gameLeft;
    };
    // The same event has two outcomes. In play the session ends and the game is left; in the front
    // end only the notice appears and the session stays.
    for (const Case c : {Case{GameFlow::kStatePlayGame, OnlineNotice::kSessionEnded, true},
                         Case{GameFlow::kStateFrontEndUIFlow, OnlineNotice::kPartnerLeft, false}}) {
        g_heard = Heard{};
        network->SetSession(true, true, 1);
        // Both cases share one manager, so the error handled in the first has to be cleared before
        // the second.
        watch().Reset();
        Flow(c.flow);
        Step();
        watch().MarkPartnerLeft(true);
        Step();
        EXPECT_EQ(g_heard.notices, std::vector<OnlineNotice>{c.notice}) << c.flow;
        EXPECT_EQ(watch().Kind(), Watch::kKindPartnerLeft);
        EXPECT_EQ(watch().FlowState(), c.flow);
        EXPECT_EQ(watch().State(), Watch::kStateHandled);
        // Handling uses up the mark, so one departure does not raise a second error.
        EXPECT_FALSE(watch().PartnerLeft());
        EXPECT_EQ(network->IsIdle(), c.gameLeft) << c.flow;
        EXPECT_EQ(g_heard.streamsStopped > 0, c.gameLeft) << "play's idle streams stop";
        // Its close leads back to the menus only from play.
        ASSERT_NE(g_heard.closed, nullptr);
        g_heard.closed();
        EXPECT_EQ(g_heard.gameplayLeft, c.gameLeft ? 1 : 0);
        // From play only menu 2 is requested directly; the multiplayer menu is left in the return
        // menu for the front end to open.
        EXPECT_EQ(g_heard.requested, (c.gameLeft ? std::vector<int32_t>{2} : std::vector<int32_t>{}));
        EXPECT_EQ(GameFlow::GetReturnMenu(), c.gameLeft ? 19 : -1) << "the front end opens the multiplayer menu";
        // The return menu is global: a leftover 19 would fail the second case, which expects -1.
        GameFlow::SetReturnMenu(-1);
        network->LeaveGame();
    }
}

// A partner lost while this machine waits for the start of play: the error
// is raised at once, which ends the wait, and handled once play has begun.
TEST_F(ErrorWatch, APartnerLostDuringTheStartHandshakeEndsTheWaitForIt) {
    network->SetSession(true, true, 1);
    Flow(GameFlow::kStatePostLoad);
    // The handshake flag and the timer wait together put this machine into the wait; the assertion
    // below confirms it before the partner is lost.
    network->RaiseHandshakeFlag();
    network->SetGameplayTimerWait();
    ASSERT_TRUE(network->WaitsForGameplayStart());
    watch().MarkPartnerLeft(true);
    Step();
    EXPECT_EQ(watch().State(), Watch::kStateRaised);
    EXPECT_TRUE(g_heard.notices.empty()) << "nothing shows before play";
    // The wait ends as soon as the error is raised, still in the post-load state. If it ended only
    // on handling, play would never begin and the error would never be handled.
    EXPECT_FALSE(network->WaitsForGameplayStart());
    Flow(GameFlow::kStatePlayGame);
    Step();
    EXPECT_EQ(g_heard.notices, std::vector<OnlineNotice>{OnlineNotice::kSessionEnded});
    EXPECT_TRUE(network->IsIdle());
}

TEST_F(ErrorWatch, PlayWithoutTheServersWhileLoggedOnEndsAfter120SecondsWithTheSessionEndedNotice) {
    network->SetSession(true, true, 1);
    // The servers are gone by this code while the user stays logged on, so the lost sign-in does
    // not apply and the long timer decides.
    network->SetOnlineStatusCode(1);
    NET_SelectContentPack(0);
    Flow(GameFlow::kStatePlayGame);
    Step();
    // The first step only starts the timer: it still has its full length, with none of the step's
    // 33 ms taken off.
    EXPECT_EQ(watch().LongDisconnectionTimer(), Watch::kLongDisconnectionMs);
    // 119 steps of 1000 ms leave one second of the 120, and the next step uses it up.
    for (int i = 0; i < 119; ++i) Step(1000);
    EXPECT_TRUE(g_heard.notices.empty()) << "play goes on";
    EXPECT_FALSE(network->IsIdle());
    Step(1000);
    EXPECT_EQ(g_heard.notices, std::vector<OnlineNotice>{OnlineNotice::kSessionEnded});
    EXPECT_EQ(watch().Kind(), Watch::kKindServersGone);
    EXPECT_TRUE(network->IsIdle());
    ASSERT_NE(g_heard.closed, nullptr);
    g_heard.closed();
    // Closing the notice resets the status code.
    EXPECT_EQ(network->OnlineStatusCode(), 0);
    EXPECT_EQ(g_heard.gameplayLeft, 1);
    EXPECT_EQ(g_heard.requested, (std::vector<int32_t>{2}));
    EXPECT_EQ(GameFlow::GetReturnMenu(), 19);
}

TEST_F(ErrorWatch, AnOperationThatNeverAnswersEndsInItsQuestionWhoseAnswersWaitOrGiveUp) {
    Flow(GameFlow::kStateFrontEndUIFlow);
    g_heard.menu = 21;
    // The qualified name calls the base class's FindGames directly, bypassing any override in
    // NetworkManagerPC.
    network->NetworkManager::FindGames();
    EXPECT_EQ(watch().OperationTimer(), Watch::kOperationWaitMs) << "a search is timed from its start";
    // 9000 ms and then 1000 ms make up the ten-second wait, so the question comes on the second
    // step and not before.
    Step(9000);
    EXPECT_TRUE(g_heard.questions.empty());
    Step(1000);
    EXPECT_EQ(g_heard.questions, std::vector<OnlineNotice>{OnlineNotice::kOperationFinding});
    EXPECT_EQ(watch().Kind(), Watch::kKindOperationTooLong);
    // Keep waiting: another ten seconds.
    g_heard.answer(true);
    EXPECT_EQ(watch().OperationTimer(), Watch::kOperationWaitMs);
    Step(10000);
    ASSERT_EQ(g_heard.questions.size(), 2u);
    // Give up: the search ends and the menus walk back.
    g_heard.answer(false);
    EXPECT_EQ(network->SessionOperation(), NetworkManager::kOperationNone);
    EXPECT_EQ(g_heard.requested, (std::vector<int32_t>{2, 19}));
    // An operation that answers stops the timer.
    network->NetworkManager::CreateGame();
    // Setting the operation to none is what an answer amounts to here; it zeroes the timer, so no
    // question follows.
    network->SetSessionOperation(NetworkManager::kOperationNone);
    EXPECT_EQ(watch().OperationTimer(), 0);
}

TEST_F(ErrorWatch, AnErrorRaisedWithAContentPackWalksBackThroughTheContentPackMenu) {
    network->SetSession(true, true, 1);
    Flow(GameFlow::kStatePlayGame);
    NET_SelectContentPack(1);
    // Pack 1 is selected and also passed to the raise. Without a pack, an error in play requests
    // menu 2 alone; here 48 follows it, while the return menu is still 19.
    watch().Raise(Watch::kKindServersGone, GameFlow::kStatePlayGame, 1);
    Watch::ReturnToMenus();
    EXPECT_EQ(g_heard.requested, (std::vector<int32_t>{2, 48}));
    EXPECT_EQ(GameFlow::GetReturnMenu(), 19);
    EXPECT_EQ(g_heard.gameplayLeft, 1);
}

TEST_F(ErrorWatch, ThePartnerLeftMarkIsRefusedWhileALostSignInIsHandled) {
    watch().Raise(Watch::kKindConnectionLost, GameFlow::kStatePlayGame, 0);
    // The lost sign-in outranks a departed partner, so the mark is ignored. Once the second Raise
    // has replaced the kind, the same call is accepted.
    watch().MarkPartnerLeft(true);
    EXPECT_FALSE(watch().PartnerLeft());
    watch().Raise(Watch::kKindPartnerLeft, GameFlow::kStatePlayGame, 0);
    watch().MarkPartnerLeft(true);
    EXPECT_TRUE(watch().PartnerLeft());
}

}  // namespace

namespace {

// Entering play with the servers gone and the user no longer logged on: the
// connection-lost notice, whose close leaves play for the multiplayer menu.
TEST_F(ErrorWatch, TheConnectionLostOnEnteringPlayShowsItsNoticeAndItsCloseLeavesPlay) {
    struct Case {
        int32_t code;
        OnlineNotice notice;
    };
    // The pause-menu variant flag is taken aside (and cleared) by the frame.
    static uint8_t s_pauseFlag = 0;
    // Setting frame hooks replaces the whole set, so the fixture's hooks are copied and this one
    // added; otherwise gameplayLeft would no longer be counted.
    NetworkFrameHooks frame = NET_FrameHooks();
    frame.takePauseMenuFlag = [] {
        const uint8_t flag = s_pauseFlag;
        s_pauseFlag = 0;
        return flag;
    };
    NET_SetFrameHooks(frame);
    // The status code picks the notice: 2 shows the lost connection, 1 the ended session.
    for (const Case c : {Case{2, OnlineNotice::kConnectionLost}, Case{1, OnlineNotice::kSessionEnded}}) {
        g_heard = Heard{};
        // The flag gets the case's code so that the kept value can be told apart between the two
        // passes.
        s_pauseFlag = static_cast<uint8_t>(c.code);
        Flow(GameFlow::kStatePlayGame);
        network->SetOnlineStatusCode(c.code);
        EXPECT_FALSE(watch().ConnectionLostShown());
        watch().ShowConnectionLost(*network);
        EXPECT_TRUE(watch().ConnectionLostShown());
        EXPECT_EQ(watch().KeptPauseMenuFlag(), c.code);
        EXPECT_EQ(s_pauseFlag, 0) << "the pause-menu flag is cleared";
        EXPECT_EQ(g_heard.notices, std::vector<OnlineNotice>{c.notice}) << c.code;
        ASSERT_NE(g_heard.closed, nullptr);
        g_heard.closed();
        EXPECT_EQ(g_heard.gameplayLeft, 1) << c.code;
        EXPECT_EQ(GAMEFLOW_GetRequest(), 3) << "play is left for the front end";
        EXPECT_EQ(network->OnlineStatusCode(), 0);
        EXPECT_EQ(g_heard.requested, (std::vector<int32_t>{2}));
        EXPECT_EQ(GameFlow::GetReturnMenu(), 19);
        // The shown mark must be false at the start of a pass, so each pass gets a new manager.
        // TearDown destroys the last one.
        DestroyNetworkManager();
        network = CreateNetworkManager();
    }
}

}  // namespace
