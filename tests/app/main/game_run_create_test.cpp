// Two machines in one level: every instance the host replicates is announced
// to the partner, whose copy follows it through a remote controller.
#include "game_run_fixture.h"
#include "session_run.h"

#include <csignal>
#include <cstdio>
#include <regex>

// Named apart: unity batches join this file's helpers with other files'.
namespace create_run {

// The exit line's local and remote controller counts; false without them.
bool Controllers(const std::string& log, int* local, int* remote) {
    const size_t at = log.rfind(", controllers ");
    return at != std::string::npos && std::sscanf(log.c_str() + at, ", controllers %d/%d", local, remote) == 2;
}

}  // namespace create_run

// The host starts the level from its lobby once the partner is in. The
// partner leaves first, while both still play, so its exit line counts what
// it follows of the host: one remote controller for each of the host's local
// ones, each made from a creation packet (CreationPacket 20 for the host's
// player, InstanceCreationPacket 21 or CreateRemoteControllerPacket 57 for
// the level's shared instances).
TEST_F(GameRunTest, ThePartnerFollowsEveryInstanceTheHostReplicates) {
    std::map<std::string, std::string> hostEnv = session_run::Machine(dir.Path(), "hostuser", "host", "net");
    hostEnv["VEMRA_COOP"] = "host";
    const GameProcess host = Start({"-main_menu"}, hostEnv);
    std::string created;
    ASSERT_TRUE(session_run::WaitFor(host.errorLog, "[OnlineMP] lobby ", 120, &created)) << ReadFile(host.errorLog);
    char lobby[17] = {};
    ASSERT_EQ(std::sscanf(created.c_str(), "[OnlineMP] lobby %16s created", lobby), 1) << created;
    const GameProcess partner =
        Start({"-main_menu", "+connect_lobby", lobby}, session_run::Machine(dir.Path(), "joinuser", "partner", "net"));
    const std::string kPlaying = "[ScriptLog] demo: random ";
    const bool playing =
        session_run::WaitFor(host.errorLog, kPlaying, 120) && session_run::WaitFor(partner.errorLog, kPlaying, 120);
    // A few passes of play, so the announcements have arrived.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ::kill(partner.pid, SIGTERM);
    EXPECT_EQ(Wait(partner), 0);
    ::kill(host.pid, SIGTERM);
    EXPECT_EQ(Wait(host), 0);
    const std::string hostLog = ReadFile(host.errorLog);
    const std::string partnerLog = ReadFile(partner.errorLog);
    ASSERT_TRUE(playing) << hostLog << partnerLog;

    int hostLocal = -1, hostRemote = -1, partnerLocal = -1, partnerRemote = -1;
    ASSERT_TRUE(create_run::Controllers(hostLog, &hostLocal, &hostRemote)) << hostLog;
    ASSERT_TRUE(create_run::Controllers(partnerLog, &partnerLocal, &partnerRemote)) << partnerLog;
    EXPECT_GT(hostLocal, 0) << hostLog;
    EXPECT_EQ(partnerRemote, hostLocal) << "every replicated instance is followed";
    const std::regex creation(R"(trace net recv (20|21|57) )");
    const auto announced = std::distance(std::sregex_iterator(partnerLog.begin(), partnerLog.end(), creation),
                                         std::sregex_iterator());
    EXPECT_GE(announced, hostLocal) << "each announced by a creation kind";
}
