// Leaderboard jobs over the online stand-in's board files: the board table,
// the page around the user, keep-best uploads, what a co-op result posts,
// and pages from outside data cut to their size.
#include "net/leaderboards.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/online/leaderboard_files.h"
#include "platform/online/online_hub.h"
#include "support/online_clients.h"

namespace {

// Each test lays down board files or submits writes, lets RunJobs carry the queued jobs through,
// and then looks at the job a Keeper caught or reads the file back. The jobs act for alice, who is
// the current client for the whole test. The manager is released before and after each test, so
// one test's queue does not reach the next.
class Boards : public ::testing::Test {
protected:
    void SetUp() override { LEADERBOARDS_ReleaseManager(); }
    void TearDown() override { LEADERBOARDS_ReleaseManager(); }

    // Runs the frame pass until the queue is empty (a few passes suffice).
    void RunJobs() {
        // The limit of 50 passes turns a job that never leaves the queue into a failed expectation
        // instead of a hang. One more pass runs after the loop, even when the queue was empty from
        // the start.
        for (int i = 0; i < 50 && GetLeaderboardsManager()->QueuedCount() > 0; ++i) LEADERBOARDS_Update();
        LEADERBOARDS_Update();
    }
    // A board of users 1..count whose scores put user n at rank n.
    void WriteBoard(const char* name, int32_t count, uint64_t rankOf = 0, int32_t rank = 0) {
        stm::BoardRecord record;
        for (int32_t n = 1; n <= count; ++n) {
            // Entry n gets a made-up user id, except at n == rank, where rankOf takes its place.
            // The default rank of 0 matches no n because the loop starts at 1, so such a board
            // holds made-up users only. Scores fall from 99999 as n grows, which is what makes n
            // the rank on a highest-first board.
            const uint64_t user = n == rank ? rankOf : 0x0110000100000000ull + static_cast<uint64_t>(n);
            record.entries.push_back(stm::BoardEntry{user, 100000 - n});
        }
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(stm::WriteBoardFile(name, record));
    }
    int32_t StoredScore(const char* name, uint64_t user) {
        stm::BoardRecord record;
        // This has to be an EXPECT, since ASSERT needs a function returning void. A user without
        // an entry gives -1.
        EXPECT_EQ(stm::ReadBoardFile(name, &record), stm::BoardFileState::kGood) << name;
        for (const stm::BoardEntry& e : record.entries)
            if (e.user == user) return e.score;
        return -1;
    }

    // The order of these members matters: current points at alice, so it is built after her and
    // destroyed before her, and the folder outlives both.
    ScopedOnlineFolder folder;
    stm::OnlineClient alice{"alice"};
    stm::ScopedCurrentClient current{&alice};
};

// Keeps the finished read job for the test.
struct Keeper : Leaderboards_Callback {
    bool Invoke(Leaderboards_Job* job) override {
        // The cast gives null for a job that is not a read, so write and session tests check done
        // instead of read.
        read = dynamic_cast<Leaderboards_JobPCRead*>(job);
        done = job;
        return false;
    }
    // The keeper owns the job it was handed, having returned false from Invoke, and deletes it
    // here. It holds a single job, so use a new keeper for each request.
    ~Keeper() override { delete done; }
    Leaderboards_JobPCRead* read = nullptr;
    Leaderboards_Job* done = nullptr;
};

// A slot is 3 + 15 * (group - 1) + board. Group 1 covers slots 3 to 17, and group 4 ends at 3 + 45
// + 14 = 62. Board 14 of a group is its cumulative board.
TEST(BoardTable, SlotsNameTheFourGroupsOfFifteenBoards) {
    const struct {
        int32_t slot;
        const char* name;
    } cases[] = {{3, "STATS_VIEW_LB_SCORE_SP_L00"},      {16, "STATS_VIEW_LB_SCORE_SP_L13"},
                 {17, "STATS_VIEW_LB_SCORE_SP_CUMULATIVE"}, {18, "STATS_VIEW_LB_SCORE_COOP_L00"},
                 {33, "STATS_VIEW_LB_TIME_SP_L00"},      {62, "STATS_VIEW_LB_TIME_COOP_CUMULATIVE"}};
    for (const auto& c : cases) EXPECT_STREQ(Leaderboards_BoardName(c.slot), c.name) << c.slot;
    // These lie just outside the table: 2 is right below the first slot and 63 right above the
    // last.
    for (int32_t empty : {-1, 0, 2, 63}) EXPECT_EQ(Leaderboards_BoardName(empty), nullptr) << empty;
    EXPECT_EQ(Leaderboards_BoardSlot(4, 14), 62);
    EXPECT_EQ(Leaderboards_BoardSlot(5, 0), -1);
    EXPECT_EQ(Leaderboards_BoardSlot(1, 15), -1);
}

TEST(BoardTable, ThePageAroundAUserStartsAtItsTen) {
    // Pages begin at 1, 11, 21 and so on. A rank that is a multiple of ten closes its page: 20
    // belongs to 11..20, not to a page starting at 20.
    const int32_t cases[][2] = {{23, 21}, {20, 11}, {1, 1}, {10, 1}, {11, 11}, {100, 91}};
    for (const auto& c : cases) EXPECT_EQ(Leaderboards_JobPCRead::PageStartFor(c[0]), c[1]) << c[0];
}

TEST_F(Boards, AroundTheUserReadsThePageOfItsRank) {
    // Rank 23 sits inside its page and rank 20 on the last line of its page, the case where a
    // plain rank / 10 would pick the wrong one.
    for (const int32_t rank : {23, 20}) {
        WriteBoard("STATS_VIEW_LB_SCORE_SP_L02", 40, alice.UserId(), rank);
        // The keeper is gone at the end of the pass, so its job has to finish in RunJobs before
        // that.
        Keeper keeper;
        // Group 1, board 2 is slot 5, the L02 board written above.
        LEADERBOARDS_RequestRead(1, 2, kLeaderboardAroundUser, 1, &keeper);
        RunJobs();
        ASSERT_NE(keeper.read, nullptr);
        EXPECT_FALSE(keeper.read->failed);
        EXPECT_TRUE(keeper.read->foundSelf);
        ASSERT_EQ(keeper.read->entries.size(), 10u);
        const int32_t first = rank == 23 ? 21 : 11;
        EXPECT_EQ(keeper.read->entries.front().rank, first) << rank;
        EXPECT_EQ(keeper.read->entries.back().rank, first + 9) << rank;
    }
}

TEST_F(Boards, AroundAUserWithoutAnEntryFailsAndStillCallsBack) {
    // No rank is passed, so alice is not among the five users and there is no page to centre on
    // her.
    WriteBoard("STATS_VIEW_LB_SCORE_SP_L02", 5);
    Keeper keeper;
    LEADERBOARDS_RequestRead(1, 2, kLeaderboardAroundUser, 1, &keeper);
    RunJobs();
    ASSERT_NE(keeper.done, nullptr);
    EXPECT_TRUE(keeper.done->failed);
}

TEST_F(Boards, TwoUploadsKeepTheBetterValueOfEachBoard) {
    // Kind 5 posts to the single-player boards of level 3: score 500, time 90000. The two zeros
    // are the cumulative values.
    LEADERBOARDS_SubmitWrite(5, 0, 3, 500, 90000, 0, 0);
    RunJobs();
    // The second result is worse in score but better in time, so only the time board may change.
    // Judging the upload as a whole would get one of the two boards wrong.
    LEADERBOARDS_SubmitWrite(5, 0, 3, 400, 80000, 0, 0);
    RunJobs();
    EXPECT_EQ(StoredScore("STATS_VIEW_LB_SCORE_SP_L03", alice.UserId()), 500) << "scores: the higher";
    EXPECT_EQ(StoredScore("STATS_VIEW_LB_TIME_SP_L03", alice.UserId()), 80000) << "times: the shorter";
}

TEST_F(Boards, ACoopResultOfAnIncompleteSetPostsOnlyTheLevelBoards) {
    // Kind 6 posts to the co-op boards. Cumulative values of zero mean there is no total to post,
    // so those two files must not even be created.
    LEADERBOARDS_SubmitWrite(6, 0, 1, 700, 60000, 0, 0);
    RunJobs();
    namespace fs = std::filesystem;
    EXPECT_TRUE(fs::exists(stm::LeaderboardFilePath("STATS_VIEW_LB_SCORE_COOP_L01")));
    EXPECT_TRUE(fs::exists(stm::LeaderboardFilePath("STATS_VIEW_LB_TIME_COOP_L01")));
    EXPECT_FALSE(fs::exists(stm::LeaderboardFilePath("STATS_VIEW_LB_SCORE_COOP_CUMULATIVE")));
    EXPECT_FALSE(fs::exists(stm::LeaderboardFilePath("STATS_VIEW_LB_TIME_COOP_CUMULATIVE")));
    // The same level result with totals now fills the cumulative boards as well.
    LEADERBOARDS_SubmitWrite(6, 0, 1, 700, 60000, 9000, 800000);
    RunJobs();
    EXPECT_EQ(StoredScore("STATS_VIEW_LB_SCORE_COOP_CUMULATIVE", alice.UserId()), 9000);
    EXPECT_EQ(StoredScore("STATS_VIEW_LB_TIME_COOP_CUMULATIVE", alice.UserId()), 800000);
}

TEST_F(Boards, WritesAndSessionsOfAUserSignedOffFinishFailed) {
    alice.User().SetLoggedOn(false);
    Keeper session;
    LEADERBOARDS_SubmitSession(7, 0, &session);
    // The write has no callback, so the missing board file is what shows that it posted nothing.
    LEADERBOARDS_SubmitWrite(5, 0, 0, 10, 10, 0, 0);
    RunJobs();
    ASSERT_NE(session.done, nullptr);
    EXPECT_TRUE(session.done->failed);
    EXPECT_FALSE(std::filesystem::exists(stm::LeaderboardFilePath("STATS_VIEW_LB_SCORE_SP_L00")));
    // Kind 6 is a write kind; a session submit refuses it with -1.
    EXPECT_EQ(LEADERBOARDS_SubmitSession(6, 0, nullptr), -1);
}

TEST_F(Boards, AFriendsPageIsCutToItsHundredEntries) {
    WriteBoard("STATS_VIEW_LB_TIME_SP_L00", 150);
    Keeper keeper;
    // Group 3, board 0 is slot 33, the single-player time board of L00. The total still tells all
    // 150 entries while the page holds 100.
    LEADERBOARDS_RequestRead(3, 0, kLeaderboardFriends, 1, &keeper);
    RunJobs();
    ASSERT_NE(keeper.read, nullptr);
    EXPECT_EQ(keeper.read->totalEntries, 150);
    EXPECT_EQ(keeper.read->entries.size(), 100u);
}

TEST_F(Boards, ABrokenBoardFileIsNotFound) {
    // The cases write raw text past WriteBoardFile, so the folder has to exist first.
    std::filesystem::create_directories(stm::LeaderboardFolder());
    const struct {
        const char* why;
        const char* text;
    } cases[] = {{"no header", "sort 2\ndisplay 1\n"},
                 {"user twice", "vemra-board 1\nsort 2\ndisplay 1\nentry 0110000100000001 5\nentry 0110000100000001 6\n"},
                 {"score past 32 bits", "vemra-board 1\nsort 2\ndisplay 1\nentry 0110000100000001 99999999999\n"},
                 {"no sort", "vemra-board 1\ndisplay 1\n"}};
    for (const auto& c : cases) {
        // The temporary stream closes at the end of this statement, so the whole text is in the
        // file before the job reads it. Truncation removes the previous case's text.
        std::ofstream(stm::LeaderboardFilePath("STATS_VIEW_LB_SCORE_SP_L05"), std::ios::trunc) << c.text;
        Keeper keeper;
        LEADERBOARDS_RequestRead(1, 5, kLeaderboardGlobal, 1, &keeper);
        RunJobs();
        ASSERT_NE(keeper.done, nullptr) << c.why;
        EXPECT_TRUE(keeper.done->failed) << c.why;
        // A write does not replace what it cannot read.
        LEADERBOARDS_SubmitWrite(5, 0, 5, 10, 10, 0, 0);
        RunJobs();
        stm::BoardRecord record;
        // Had the write started a fresh board, the file would now read as good and the old content
        // would be lost.
        EXPECT_EQ(stm::ReadBoardFile("STATS_VIEW_LB_SCORE_SP_L05", &record), stm::BoardFileState::kBad) << c.why;
    }
    // A name that steps out of the folder yields an empty path.
    EXPECT_TRUE(stm::LeaderboardFilePath("../x").empty());
}

}  // namespace
