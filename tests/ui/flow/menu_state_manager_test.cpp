// The menu-state manager: the id table, requests with the back history, the
// switch with its refusals, going back and closing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/debug/trace.h"
#include "net/network_manager.h"
#include "ui/flow/menu_state_manager.h"
#include "ui/flow/online_menu_states.h"

namespace {

// A state that counts what the manager asks of it and refuses to be left
// while told to.
class RecordingState : public UiMenuStateBase {
public:
    using UiMenuStateBase::UiMenuStateBase;
    bool OnEnter(int32_t oldId, int32_t newId) override {
        entered.push_back({oldId, newId});
        return true;
    }
    // Records the attempt before answering, so a refused leave is in the list as well.
    bool OnLeave(int32_t oldId, int32_t newId) override {
        left.push_back({oldId, newId});
        return !refuse;
    }
    void Update() override { ++updates; }
    bool refuse = false;
    int32_t updates = 0;
    std::vector<std::pair<int32_t, int32_t>> entered, left;
};

class MenuStateManager : public ::testing::Test {
protected:
    void SetUp() override {
        CreateUiMenuStateManager();
        m = GetUiMenuStateManager();
    }
    void TearDown() override { DestroyUiMenuStateManager(); }
    // Lists the filled slots in order; -1 marks an empty one.
    std::vector<int32_t> History() const {
        std::vector<int32_t> out;
        for (int32_t slot = 0; slot < UiMenuStateManager::kHistorySize; ++slot)
            if (m->HistoryAt(slot) != -1) out.push_back(m->HistoryAt(slot));
        return out;
    }
    // The manager takes ownership and the raw pointer is only borrowed: it is valid until the id
    // is replaced again or the manager is destroyed.
    RecordingState* Install(int32_t id) {
        auto state = std::make_unique<RecordingState>(id);
        RecordingState* raw = state.get();
        m->ReplaceState(id, std::move(state));
        return raw;
    }
    // Base states with the table's bytes in these ids' places: the switching
    // rules here are the manager's, not the menus' own.
    void Plain(std::initializer_list<int32_t> ids) {
        for (int32_t id : ids) {
            // The bytes are copied before ReplaceState puts the new state in the built one's
            // place. They matter to the tests, since noHistory decides whether a request is
            // recorded.
            auto state = std::make_unique<UiMenuStateBase>(id);
            const UiMenuStateBase* built = m->GetState(id);
            state->noHistory = built->noHistory;
            state->pauseLock = built->pauseLock;
            state->allPlayers = built->allPlayers;
            m->ReplaceState(id, std::move(state));
        }
    }
    // Makes `id` current through a request and an update.
    void Reach(int32_t id, bool record = true) {
        // With record false the switch happens but leaves no history entry. The assertion below
        // ends only this helper on failure, not the test that called it.
        m->RequestStateEx(id, record);
        m->Update();
        ASSERT_EQ(m->CurrentState(), id);
    }
    // Borrowed from the global manager; a test that destroys and creates it again must fetch this
    // anew.
    UiMenuStateManager* m = nullptr;
};

// The table covers ids 0 to 53, and each state knows its own id. The casts check that an id got
// its own class, and the byte table samples ids with different mixes of the three flags.
TEST_F(MenuStateManager, BuildsAStateOfTheTablesClassForEveryIdWithItsBytes) {
    EXPECT_TRUE(UiMenuStateManager::IsCreated());
    EXPECT_FALSE(m->Built()) << "the built flag is cleared once the table is built";
    for (int32_t id = 0; id <= UiMenuStateManager::kMaxStateId; ++id) {
        ASSERT_NE(m->GetState(id), nullptr) << id;
        EXPECT_EQ(m->GetState(id)->menuId, id);
        EXPECT_EQ(m->GetState(id)->parameter, -1);
    }
    EXPECT_EQ(m->GetState(-1), nullptr);
    EXPECT_EQ(m->GetState(54), nullptr);
    // The close request is a marker for the pending slot and has no state behind it.
    EXPECT_EQ(m->GetState(UiMenuStateManager::kCloseRequest), nullptr);
    EXPECT_NE(dynamic_cast<UiMenuStateGeneric*>(m->GetState(0)), nullptr);
    EXPECT_NE(dynamic_cast<UiMenuStateMainMenu*>(m->GetState(2)), nullptr);
    EXPECT_NE(dynamic_cast<UiMenuStateOnline*>(m->GetState(51)), nullptr);
    EXPECT_NE(dynamic_cast<UiMenuStatePause*>(m->GetState(25)), nullptr);
    EXPECT_NE(dynamic_cast<UiMenuStateMountDlcPacks*>(m->GetState(53)), nullptr);
    for (const int32_t id : {42, 43, 44}) {
        EXPECT_EQ(dynamic_cast<UiMenuStateGeneric*>(m->GetState(id)), nullptr) << id << ": the base state only";
    }
    const auto* objectives = dynamic_cast<UiMenuStateObjectiveDriver*>(m->GetState(28));
    ASSERT_NE(objectives, nullptr);
    EXPECT_EQ(objectives->targetId, -1);
    EXPECT_EQ(objectives->flag, 1);
    const auto* login = dynamic_cast<UiMenuStateProfileLogin*>(m->GetState(6));
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->controller, 255);
    EXPECT_EQ(dynamic_cast<UiMenuStatePressStart*>(m->GetState(1))->flag, 0);
    // The three bytes: no history, pause lock, all players.
    const struct {
        int32_t id;
        uint8_t noHistory, pauseLock, allPlayers;
    } bytes[] = {{0, 0, 0, 0},  {4, 0, 0, 1},  {10, 1, 1, 0}, {24, 1, 0, 0}, {25, 0, 1, 0},
                 {26, 0, 1, 0}, {32, 1, 1, 1}, {41, 1, 1, 0}, {47, 1, 1, 0}, {48, 0, 0, 0}};
    for (const auto& b : bytes) {
        const UiMenuStateBase* state = m->GetState(b.id);
        EXPECT_EQ(state->noHistory, b.noHistory) << b.id;
        EXPECT_EQ(state->pauseLock, b.pauseLock) << b.id;
        EXPECT_EQ(state->allPlayers, b.allPlayers) << b.id;
    }
    // Made once: a second creation keeps the manager.
    CreateUiMenuStateManager();
    EXPECT_EQ(GetUiMenuStateManager(), m);
}

// Ids come from requests and packets: anything outside 0-53 is refused before
// the table is read.
TEST_F(MenuStateManager, RefusesIdsOutsideTheTable) {
    // The close marker is refused here too, so a menu can be closed only through RequestClose. A
    // refused id must leave current, pending and history untouched.
    for (const int32_t id : {-1, -2, 54, 200, UiMenuStateManager::kCloseRequest, 40000}) {
        EXPECT_FALSE(m->RequestState(id)) << id;
        EXPECT_FALSE(m->RequestStateEx(id, false)) << id;
    }
    EXPECT_EQ(m->CurrentState(), -1);
    EXPECT_EQ(m->PendingState(), -1);
    EXPECT_TRUE(History().empty());
}

// A request replaces the pending id but adds to the history, so 19 is recorded without ever being
// entered: state 2 is left once, straight for 20.
TEST_F(MenuStateManager, TheFirstRequestSwitchesAtOnceAndLaterOnesWaitForTheUpdate) {
    RecordingState* main = Install(2);
    EXPECT_TRUE(m->RequestState(2));
    EXPECT_EQ(m->CurrentState(), 2) << "no state was current";
    EXPECT_EQ(m->PendingState(), -1);
    ASSERT_EQ(main->entered.size(), 1u);
    EXPECT_EQ(main->entered[0], std::make_pair(-1, 2));
    // The current id again changes nothing.
    EXPECT_TRUE(m->RequestState(2));
    EXPECT_EQ(m->PendingState(), -1);
    EXPECT_EQ(History(), std::vector<int32_t>({2}));
    // Two requests before the update: the last is pending, both are recorded.
    EXPECT_TRUE(m->RequestState(19));
    EXPECT_TRUE(m->RequestState(20));
    EXPECT_EQ(m->CurrentState(), 2);
    EXPECT_EQ(m->PendingState(), 20);
    EXPECT_EQ(History(), std::vector<int32_t>({2, 19, 20}));
    m->Update();
    EXPECT_EQ(m->CurrentState(), 20);
    EXPECT_EQ(m->PreviousState(), 2);
    ASSERT_EQ(main->left.size(), 1u);
    EXPECT_EQ(main->left[0], std::make_pair(2, 20));
    // The update runs the current state's own update.
    RecordingState* twenty = Install(20);
    m->Update();
    EXPECT_EQ(twenty->updates, 1);
}

// When the current id is the newest history entry, Back drops it and requests the one before. When
// the current id was reached unrecorded, the newest entry itself is the target and nothing is
// dropped.
TEST_F(MenuStateManager, BackStepsThroughTheHistory) {
    Plain({2, 12, 19, 20});
    // [2, 19, 20] at 20: back to 19, and 20 leaves the history.
    Reach(2);
    Reach(19);
    Reach(20);
    m->Back();
    EXPECT_EQ(m->PendingState(), 19);
    EXPECT_EQ(History(), std::vector<int32_t>({2, 19}));
    m->Update();
    EXPECT_EQ(m->CurrentState(), 19);
    // [2, 19] at 12, reached without history: back to 19, history as it was.
    Reach(12, false);
    m->Back();
    EXPECT_EQ(m->PendingState(), 19);
    EXPECT_EQ(History(), std::vector<int32_t>({2, 19}));
    m->Update();
    // [2] at 2: slot 0 alone is no step back.
    m->Back();
    // At 19 with [2, 19], Back drops 19 and requests 2; the update makes it current.
    m->Update();
    EXPECT_EQ(m->CurrentState(), 2);
    EXPECT_EQ(History(), std::vector<int32_t>({2}));
    m->Back();
    EXPECT_EQ(m->PendingState(), -1);
    EXPECT_EQ(m->CurrentState(), 2);
    EXPECT_EQ(History(), std::vector<int32_t>({2}));
}

// True from a request means the id was accepted, not that the menu will change. The state is asked
// only when the pending id is applied, and a refusal discards that id and the entries recorded
// after the current state.
TEST_F(MenuStateManager, ARefusedLeaveKeepsTheStateAndTrimsTheHistoryBackToIt) {
    Reach(2);
    RecordingState* nineteen = Install(19);
    Reach(19);
    nineteen->refuse = true;
    EXPECT_TRUE(m->RequestState(20)) << "the caller of a request still hears true";
    m->RequestState(21);
    EXPECT_EQ(History(), std::vector<int32_t>({2, 19, 20, 21}));
    EXPECT_FALSE(m->ApplyPending());
    EXPECT_EQ(m->CurrentState(), 19);
    EXPECT_EQ(m->PendingState(), -1);
    EXPECT_EQ(History(), std::vector<int32_t>({2, 19}));
    // Only the last pending id, 21, was put to the state; 20 had already been replaced.
    EXPECT_EQ(nineteen->left.back(), std::make_pair(19, 21));
    // A close is refused the same way.
    m->RequestClose();
    m->Update();
    EXPECT_EQ(m->CurrentState(), 19);
    // A close reaches the state as new id -1, not as the marker value.
    EXPECT_EQ(nineteen->left.back(), std::make_pair(19, -1));
    nineteen->refuse = false;
    // The refusal cleared the pending id, so allowing the leave is not enough: the switch has to
    // be requested again.
    m->RequestState(20);
    m->Update();
    EXPECT_EQ(m->CurrentState(), 20);
}

// A close waits for the update like any other request. Afterwards no state is current, which is
// the same condition as before the first request, so 7 is entered without an update.
TEST_F(MenuStateManager, AClosedManagerAppliesTheNextRequestAtOnce) {
    Plain({2, 5, 7});
    Reach(2);
    Reach(5);
    m->RequestClose();
    EXPECT_EQ(m->PendingState(), UiMenuStateManager::kCloseRequest);
    m->Update();
    EXPECT_EQ(m->CurrentState(), -1);
    EXPECT_EQ(m->PreviousState(), 5);
    EXPECT_EQ(m->PendingState(), -1);
    m->RequestState(7);
    EXPECT_EQ(m->CurrentState(), 7);
    m->ClearHistory();
    EXPECT_TRUE(History().empty());
}

// States with the noHistory byte become current without being recorded, so the history is still
// empty when the 32 slots are filled below.
TEST_F(MenuStateManager, NoHistoryStatesAreNeverRecordedAndAFullHistoryStopsRecording) {
    std::vector<int32_t> noHistory = {10, 11, 23, 24, 47};
    for (int32_t id = 27; id <= 41; ++id) noHistory.push_back(id);
    for (const int32_t id : noHistory) {
        m->RequestState(id);
        m->Update();
        ASSERT_EQ(m->CurrentState(), id);
    }
    EXPECT_TRUE(History().empty());
    // 32 slots; the 33rd request is not recorded, and back still works from
    // the last slot.
    for (int32_t k = 0; k < UiMenuStateManager::kHistorySize + 1; ++k) {
        // Alternates 12 and 13, because asking for the current id again would record nothing.
        // Request 32 puts 13 in the last slot; request 33 makes 12 current but finds no room.
        m->RequestState(k % 2 == 0 ? 12 : 13);
        m->Update();
    }
    EXPECT_EQ(History().size(), static_cast<size_t>(UiMenuStateManager::kHistorySize));
    EXPECT_EQ(m->HistoryAt(UiMenuStateManager::kHistorySize - 1), 13);
    EXPECT_EQ(m->CurrentState(), 12);
    // The current 12 is not the newest entry, so Back goes to the 13 in the last slot, as with a
    // state reached without history.
    m->Back();
    EXPECT_EQ(m->PendingState(), 13);
}

// The session's packets read and close the menus through the manager.
TEST_F(MenuStateManager, TheSessionReachesTheManager) {
    // The NET calls share the menu manager: closing through them only sets the pending marker, and
    // the update does the rest.
    Reach(26);
    EXPECT_EQ(NET_CurrentMenuState(), 26);
    NET_CloseMenus();
    EXPECT_EQ(m->PendingState(), UiMenuStateManager::kCloseRequest);
    m->Update();
    EXPECT_EQ(NET_CurrentMenuState(), -1);
    // With no manager the session reads -1, the same as with no menu open.
    DestroyUiMenuStateManager();
    EXPECT_EQ(NET_CurrentMenuState(), -1);
    NET_CloseMenus();   // nothing to close
    CreateUiMenuStateManager();
    // The old pointer went with the destroyed manager; TearDown then destroys the new one.
    m = GetUiMenuStateManager();
}

// A line is written for each switch, not for each request: entering 0, going from 0 to 2 and
// closing give three. The second request for 2 changes nothing and so must add none.
TEST_F(MenuStateManager, TheFlowTraceShowsEveryMenuSwitch) {
    qel::SetTraceSwitch("flow");
    testing::internal::CaptureStderr();
    m->RequestState(0);
    m->RequestState(2);
    m->Update();
    m->RequestState(2);
    m->Update();
    m->RequestClose();
    m->Update();
    const std::string out = testing::internal::GetCapturedStderr();
    // The trace is switched off before the checks, so a failing one does not leave it on for later
    // tests.
    qel::SetTraceSwitch(nullptr);
    // The leading space and the line end pin the pair of old and new id to the end of a trace
    // line.
    EXPECT_NE(out.find(" -1 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" 0 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" 2 -1\n"), std::string::npos) << out;
    size_t lines = 0;
    for (size_t at = out.find("trace flow menu "); at != std::string::npos; at = out.find("trace flow menu ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u) << out;
}

}  // namespace
