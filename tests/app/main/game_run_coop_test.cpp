// Co-op sessions of the running game: a hosting machine's replication
// controllers, and two machines starting the demo level together from the
// front end.
#include "game_run_fixture.h"
#include "session_run.h"

#include "platform/online/online_client.h"

#include <csignal>
#include <cstdio>
#include <regex>

// Named apart: unity batches join this file's helpers with other files'.
namespace coop_run {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The exit line's local and remote controller counts; false without them.
bool Controllers(const std::string& log, int* local, int* remote) {
    const size_t at = log.rfind(", controllers ");
    return at != std::string::npos && std::sscanf(log.c_str() + at, ", controllers %d/%d", local, remote) == 2;
}

// Whether the log heard the partner's equipment resend in its order: owned
// items (91), weapon slots from 1 (76), the current slot (88), both artifact
// slots (86), the relic slot (87) and the pool counter (90).
bool HeardEquipment(const std::string& log) {
    static const std::regex gear(R"(trace net recv (76|86|87|88|90|91) \d+\n)");
    std::string ids = " ";
    for (std::sregex_iterator it(log.begin(), log.end(), gear), end; it != end; ++it) ids += (*it)[1].str() + " ";
    return std::regex_search(ids, std::regex(R"( (91 )*(76 )*88 86 86 87 90 )"));
}

std::map<std::string, std::string> Machine(const fs::path& root, const char* user, const char* name) {
    return session_run::Machine(root, user, name, "net");
}

}  // namespace coop_run


// A machine hosting a lobby while it plays the demo level holds local
// controllers (its player and the level's shared instances) and no remote
// ones: nobody mirrors anything to it.
TEST_F(GameRunTest, AHostPlayingTheDemoLevelHoldsLocalControllersOnly) {
    std::map<std::string, std::string> env = coop_run::Machine(dir.Path(), "hostuser", "host");
    env["VEMRA_COOP"] = "host";
    env["VEMRA_TRACE"] = "";   // none
    const GameProcess host = Start({}, env);
    const bool created = session_run::WaitFor(host.errorLog, "[OnlineMP] lobby ", 120);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    ::kill(host.pid, SIGTERM);
    EXPECT_EQ(Wait(host), 0);
    const std::string log = ReadFile(host.errorLog);
    ASSERT_TRUE(created) << log;
    int local = -1, remote = -1;
    ASSERT_TRUE(coop_run::Controllers(log, &local, &remote)) << log;
    EXPECT_GT(local, 0) << log;
    EXPECT_EQ(remote, 0) << log;
}

// Two machines start the default level from the lobby: the host's front end
// starts it once the partner is in, the partner follows the host's level
// load; each reports itself ready once, the host sends the script seed once,
// and both draw the same first number from it once their players are in.
TEST_F(GameRunTest, TwoMachinesStartTheLevelTogetherAndDrawTheSameRandomNumber) {
    std::map<std::string, std::string> hostEnv = coop_run::Machine(dir.Path(), "hostuser", "host");
    hostEnv["VEMRA_COOP"] = "host";
    const GameProcess host = Start({"-main_menu"}, hostEnv);
    std::string created;
    ASSERT_TRUE(session_run::WaitFor(host.errorLog, "[OnlineMP] lobby ", 120, &created)) << ReadFile(host.errorLog);
    char lobby[17] = {};
    ASSERT_EQ(std::sscanf(created.c_str(), "[OnlineMP] lobby %16s created", lobby), 1) << created;
    const GameProcess partner =
        Start({"-main_menu", "+connect_lobby", lobby}, coop_run::Machine(dir.Path(), "joinuser", "partner"));
    const std::string kRandom = "[ScriptLog] demo: random ";
    const bool drawn = session_run::WaitFor(host.errorLog, kRandom, 120) && session_run::WaitFor(partner.errorLog, kRandom, 120);
    // With both players in, the demo ends the level: the host posts the
    // results its level end committed (the reward's 250 points).
    const bool posted = session_run::WaitFor(host.errorLog, "[ScriptLog] demo: level results posted\n", 120);
    const fs::path board = dir.Path() / "online" / "vemra" / "online" / "leaderboards" / "STATS_VIEW_LB_SCORE_COOP_L00.board";
    char hostRow[64];
    std::snprintf(hostRow, sizeof hostRow, "\nentry %016llx 250\n",
                  static_cast<unsigned long long>(stm::UserIdForName("hostuser")));
    const bool written = session_run::WaitFor(board, hostRow, 30);
    // A few passes of play before the end, so both exit lines stand in play.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The host ends first and alone: ended together, either machine's last
    // pass could hear the other's link close before its exit line.
    ::kill(host.pid, SIGTERM);
    EXPECT_EQ(Wait(host), 0);
    ::kill(partner.pid, SIGTERM);
    EXPECT_EQ(Wait(partner), 0);
    const std::string hostLog = ReadFile(host.errorLog);
    const std::string partnerLog = ReadFile(partner.errorLog);
    ASSERT_TRUE(drawn) << hostLog << partnerLog;
    EXPECT_TRUE(posted && written) << ReadFile(board) << hostLog;

    const std::regex randomLine(R"(\[ScriptLog\] demo: random (\d+)\n)");
    std::smatch hostRandom, partnerRandom;
    ASSERT_TRUE(std::regex_search(hostLog, hostRandom, randomLine)) << hostLog;
    ASSERT_TRUE(std::regex_search(partnerLog, partnerRandom, randomLine)) << partnerLog;
    EXPECT_EQ(hostRandom[1], partnerRandom[1]) << "one generator's numbers on both machines";
    for (const std::string* log : {&hostLog, &partnerLog}) {
        EXPECT_EQ(coop_run::Count(*log, kRandom), 1u) << *log;
        EXPECT_EQ(coop_run::Count(*log, "[ScriptLog] demo: players present\n"), 1u) << *log;
        // LevelLoadSyncPacket (51) is this machine's ready signal: once each.
        EXPECT_EQ(coop_run::Count(*log, "trace net send 51 2 r\n"), 1u) << *log;
    }
    // Both in play and connected: the host to its end; the partner, which
    // then hears the host leave, as long as the host played on.
    EXPECT_NE(hostLog.find(", flow state 1,"), std::string::npos) << hostLog;
    EXPECT_NE(hostLog.find(", net state 2,"), std::string::npos) << hostLog;
    // RandomSeedPacket (95) goes from the host only, once.
    EXPECT_EQ(coop_run::Count(hostLog, "trace net send 95 5 r\n"), 1u) << hostLog;
    EXPECT_EQ(coop_run::Count(partnerLog, "trace net send 95 5 r\n"), 0u) << partnerLog;
    EXPECT_EQ(coop_run::Count(partnerLog, "trace net recv 95 5\n"), 1u) << partnerLog;
    // After the post-load state each machine hears the partner's equipment.
    EXPECT_TRUE(coop_run::HeardEquipment(hostLog)) << hostLog;
    EXPECT_TRUE(coop_run::HeardEquipment(partnerLog)) << partnerLog;
    // The level started with two players: each user's stats file in the
    // shared online folder holds the achievement.
    size_t statsFiles = 0;
    for (const fs::directory_entry& stats : fs::directory_iterator(dir.Path() / "online" / "vemra" / "online" / "stats")) {
        ++statsFiles;
        EXPECT_NE(ReadFile(stats.path()).find("\nachievement ACHIEVEMENT_02\n"), std::string::npos) << stats.path();
    }
    EXPECT_EQ(statsFiles, 2u) << hostLog << partnerLog;
}
