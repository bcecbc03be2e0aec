// The leaderboards menu: its row texts, the marked row, paging and the
// selectors scripts set, over rows it is given.
#include "ui/flow/leaderboards_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/online/online_hub.h"
#include "support/online_clients.h"
#include "ui/flow/menu_state_manager.h"

namespace {

using Entry = Leaderboards_JobPCRead::Entry;

// What the view was last told to draw. Rows starts at -2, which no drawn page gives, so a missing
// header call stands out; marked stays -1 when no row is marked.
struct Shown {
    int32_t rows = -2;
    int32_t marked = -1;
    std::vector<std::string> texts;
};
Shown g_shown;

class LeaderboardsMenu : public ::testing::Test {
protected:
    // The manager is released before and after each test, so queued reads do not pass from one to
    // another.
    void SetUp() override {
        LEADERBOARDS_ReleaseManager();
        g_shown = {};
        UiLeaderboardView view;
        // The header comes before the rows of a redraw, so clearing here leaves only the latest
        // page in the record.
        view.header = [](int32_t, int32_t, int32_t, int32_t, int32_t rows, int32_t) {
            g_shown = {};
            g_shown.rows = rows;
        };
        view.row = [](int32_t number, const char* rank, const char* name, const char* score, bool marked) {
            if (marked) g_shown.marked = number;
            g_shown.texts.push_back(std::string(rank) + " " + name + " " + score);
        };
        UI_SetLeaderboardView(view);
    }
    void TearDown() override {
        UI_SetLeaderboardView(UI_ScriptLeaderboardView());
        LEADERBOARDS_ReleaseManager();
    }
    // Builds consecutive ranks with a score of rank * 10 and a user id of the base plus the rank.
    // userAt is the id given to the entry at userRank; the default rank 0 matches no entry, as
    // ranks here start at 1 or above.
    static std::vector<Entry> Ranks(int32_t first, int32_t count, uint64_t userAt = 0, int32_t userRank = 0) {
        std::vector<Entry> entries;
        for (int32_t r = first; r < first + count; ++r)
            entries.push_back(Entry{r == userRank ? userAt : 0x0110000100000000ull + static_cast<uint64_t>(r), r, r * 10});
        return entries;
    }
    ScopedOnlineFolder folder;
    // The client is declared before the scope that makes it current, so it is destroyed after that
    // scope ends.
    stm::OnlineClient alice{"alice"};
    stm::ScopedCurrentClient current{&alice};
    UiMenuStateLeaderboards menu{12};
};

// Boards 3 and 4 hold milliseconds: 3723004 is 1 hour, 2 minutes, 3 seconds and 4 ms. Negative
// times read as zero, and hours may take more than two digits. Boards 1 and 2 print the number as
// it is, sign included.
TEST_F(LeaderboardsMenu, ScoreTextsReadAsNumbersOrAsTimesOfTheTimeBoards) {
    const struct {
        int32_t board, score;
        const char* text;
    } cases[] = {{3, 3723004, "01:02:03.004"}, {4, 0, "00:00:00.000"}, {3, -5, "00:00:00.000"},
                 {1, 3723004, "3723004"},     {2, -7, "-7"},           {4, 2147483647, "596:31:23.647"}};
    for (const auto& c : cases) EXPECT_EQ(UiMenuStateLeaderboards::ScoreText(c.board, c.score), c.text) << c.score;
}

TEST_F(LeaderboardsMenu, RowsAreSortedByRankAndTheUsersRowIsMarked) {
    menu.rangeMode = kLeaderboardAroundUser;
    std::vector<Entry> entries = Ranks(21, 10, alice.UserId(), 23);
    // Puts ranks 30 and 21 in each other's places, so the rows come out right only if SetRows
    // sorts them.
    std::swap(entries[0], entries[9]);
    menu.SetRows(entries);
    ASSERT_EQ(g_shown.rows, 10);
    ASSERT_EQ(g_shown.texts.size(), 10u);
    EXPECT_EQ(g_shown.texts[0].substr(0, 4), "(21)");
    EXPECT_EQ(g_shown.texts[2], "(23) alice 230");
    // Row numbers count from 0: rank 23 on a page starting at 21 is row 2.
    EXPECT_EQ(g_shown.marked, 2);
}

// Alice holds rank 15, within the page of 11 to 20, yet a global page does not mark her. Mode 0
// marks nothing, 1 the first row and 2 the last. The mode is set before SetRows, which does the
// drawing.
TEST_F(LeaderboardsMenu, UntilTheUserIsFoundTheMarkModeMarksTheFirstOrLastRow) {
    menu.rangeMode = kLeaderboardGlobal;
    const struct {
        int32_t mode, marked;
    } cases[] = {{0, -1}, {1, 0}, {2, 9}};
    for (const auto& c : cases) {
        menu.markMode = c.mode;
        menu.SetRows(Ranks(11, 10, alice.UserId(), 15));
        EXPECT_EQ(g_shown.marked, c.marked) << "global pages mark no user; mark mode " << c.mode;
    }
}

// All friends are held at once, so paging only moves firstRow and redraws. With 25 entries the
// pages start at 1, 11 and 21, the last showing 5 rows; 31 would pass the total, so it becomes 1.
TEST_F(LeaderboardsMenu, FriendsShowTenRowsFromTheFirstRowAndPageThroughWhatTheyHold) {
    menu.rangeMode = kLeaderboardFriends;
    menu.totalEntries = 25;
    menu.SetRows(Ranks(1, 25));
    EXPECT_EQ(g_shown.rows, 10);
    EXPECT_FALSE(menu.NextPage()) << "friends page without a new read";
    EXPECT_EQ(menu.firstRow, 11);
    EXPECT_EQ(g_shown.texts.front().substr(0, 4), "(11)");
    EXPECT_EQ(menu.pendingJob, -1);
    menu.NextPage();
    EXPECT_EQ(g_shown.rows, 5);
    menu.NextPage();
    EXPECT_EQ(menu.firstRow, 1) << "past the total wraps to the first page";
}

// The return value tells whether a read was started. With 35 entries the last page starts at 31,
// and while its read is pending a further step is refused and firstRow stays.
TEST_F(LeaderboardsMenu, PagingNeedsMoreThanTenEntriesAndNoReadPending) {
    menu.rangeMode = kLeaderboardGlobal;
    menu.totalEntries = 10;
    EXPECT_FALSE(menu.NextPage());
    EXPECT_FALSE(menu.PreviousPage());
    EXPECT_EQ(menu.firstRow, 1);
    menu.totalEntries = 35;
    EXPECT_TRUE(menu.PreviousPage());
    EXPECT_EQ(menu.firstRow, 31) << "from the first page to the last";
    EXPECT_FALSE(menu.NextPage()) << "a read is pending";
    EXPECT_EQ(menu.firstRow, 31);
}

TEST_F(LeaderboardsMenu, ScriptArgumentsOutsideTheirTablesDoNothing) {
    menu.rangeMode = kLeaderboardGlobal;
    menu.SetRows(Ranks(1, 3));
    // Three rows are held, so 3 is the first index past them; 9 would fit a full page but has no
    // entry here.
    for (const int32_t entry : {-1, 3, 9, 10, 1 << 30}) menu.ShowProfile(entry);
    EXPECT_TRUE(alice.OverlayActivations().empty());
    menu.ShowProfile(1);
    ASSERT_EQ(alice.OverlayActivations().size(), 1u);
    EXPECT_EQ(alice.OverlayActivations()[0].dialog, "steamid");
    // Entry 1 is the second row, rank 2, and so the base id plus 2.
    EXPECT_EQ(alice.OverlayActivations()[0].user, 0x0110000100000002ull);
    for (const int32_t mode : {-1, 3, 77}) {
        menu.SetMode(mode);
        EXPECT_EQ(menu.rangeMode, kLeaderboardGlobal) << mode;
        EXPECT_EQ(menu.pendingJob, -1) << mode;
    }
    menu.SetMode(kLeaderboardFriends);
    EXPECT_EQ(menu.rangeMode, kLeaderboardFriends);
    EXPECT_NE(menu.pendingJob, -1) << "a change of mode reads anew";
}

// Only the direction of the step counts: 50 moves by one and so does -50, while 0 counts as
// forward. The values run from 0 to 14 and wrap at both ends.
TEST_F(LeaderboardsMenu, TheLevelSelectorStepsByOneAndWraps) {
    const struct {
        uint8_t from;
        int32_t step;
        uint8_t to;
    } cases[] = {{0, -1, 14}, {14, 1, 0}, {3, 50, 4}, {3, -50, 2}, {7, 0, 8}};
    for (const auto& c : cases) {
        menu.levelSet = c.from;
        menu.StepLevel(c.step);
        EXPECT_EQ(menu.levelSet, c.to) << int(c.from) << " " << c.step;
    }
}

// The shutdown leaves the menu-state manager's leaderboards menu: its
// pages and lookups stop (jobs 12 and 8), other jobs stay queued.
TEST_F(LeaderboardsMenu, LeavingTheMenuAtShutdownCancelsItsJobsTwelveAndEight) {
    LeaveLeaderboardsMenuState();   // no manager yet: nothing
    CreateUiMenuStateManager();
    auto* state = dynamic_cast<UiMenuStateLeaderboards*>(GetUiMenuStateManager()->GetState(kUiMenuLeaderboards));
    ASSERT_NE(state, nullptr);
    // The last argument names the caller a job belongs to. Leaving the menu must match both type
    // and caller, so a job 9 of this state and a job 12 of another one are queued as controls.
    for (const int32_t type : {12, 8, 9}) LEADERBOARDS_SubmitSession(type, 0, nullptr, state);
    LEADERBOARDS_SubmitSession(12, 0, nullptr, &menu);
    ASSERT_EQ(GetLeaderboardsManager()->QueuedCount(), 4u);
    LeaveLeaderboardsMenuState();
    EXPECT_EQ(GetLeaderboardsManager()->QueuedCount(), 2u) << "job 9 and another caller's job 12 stay";
    DestroyUiMenuStateManager();
}

}  // namespace
