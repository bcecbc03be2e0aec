// The network error watch in the running game: two machines play the demo
// level together, the partner's window closes, and the host notices, shows
// the session-ended notice and leaves the online game.
#include "game_run_fixture.h"
#include "session_run.h"

#include <csignal>

// Named apart: unity batches join this file's helpers with other files'.
namespace neterr_run {

// A machine that does not drop a slow partner for a minute: under the
// sanitizers one machine's level load can keep it from the network for
// longer than the default three seconds, and only the partner's going must
// end the session here.
void LongNetworkTimeout(const fs::path& root, const char* name) {
    fs::create_directories(root / name / "config");
    qel::SettingsStore store;
    store.Load((root / name / "config" / "settings.txt").string());
    store.WriteDword(qel::kGameSettingsKey, "NetworkTimeout", 60000);
    ASSERT_TRUE(store.Save());
}

}  // namespace neterr_run

TEST_F(GameRunTest, APartnerThatEndsDuringPlayEndsTheHostsOnlineGameWithTheSessionEndedNotice) {
    for (const char* name : {"host", "partner"}) neterr_run::LongNetworkTimeout(dir.Path(), name);
    std::map<std::string, std::string> hostEnv = session_run::Machine(dir.Path(), "hostuser", "host", "neterr");
    hostEnv["VEMRA_COOP"] = "host";
    const GameProcess host = Start({"-main_menu"}, hostEnv);
    std::string created;
    ASSERT_TRUE(session_run::WaitFor(host.errorLog, "[OnlineMP] lobby ", 120, &created)) << ReadFile(host.errorLog);
    char lobby[17] = {};
    ASSERT_EQ(std::sscanf(created.c_str(), "[OnlineMP] lobby %16s created", lobby), 1) << created;
    const GameProcess partner = Start({"-main_menu", "+connect_lobby", lobby},
                                      session_run::Machine(dir.Path(), "joinuser", "partner", "neterr"));
    const bool played = session_run::WaitFor(partner.errorLog, "[ScriptLog] demo: random ", 120) &&
                        session_run::WaitFor(host.errorLog, "[ScriptLog] demo: random ", 120);
    // The partner's window closes while both play.
    ::kill(partner.pid, SIGTERM);
    EXPECT_EQ(Wait(partner), 0);
    const bool handled = played && session_run::WaitFor(host.errorLog, "trace neterr handled\n", 30);
    ::kill(host.pid, SIGTERM);
    EXPECT_EQ(Wait(host), 0);
    const std::string log = ReadFile(host.errorLog);
    ASSERT_TRUE(played) << log << ReadFile(partner.errorLog);
    ASSERT_TRUE(handled) << log;
    EXPECT_EQ(log.find("trace neterr raised"), log.find("trace neterr raised 5 flow 1\n"))
        << "the first error: the partner left, in play\n" << log;
    EXPECT_NE(log.find("trace neterr notice session-ended\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("trace neterr notice partner-left"), std::string::npos) << log;
    EXPECT_NE(log.find(", net state 0,"), std::string::npos) << "the host left the online game\n" << log;
}
