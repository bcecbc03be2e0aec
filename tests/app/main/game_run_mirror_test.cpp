// Two machines in one level: the partner's copy of the host's player follows
// the host's walk.
#include "game_run_fixture.h"
#include "session_run.h"

#include <csignal>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

// Named apart: unity batches join this file's helpers with other files'.
namespace mirror_run {

struct Place {
    int pass = -1;
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The `side` ("local" or "remote") lines of the log, in order.
std::vector<Place> Places(const std::string& log, const char* side) {
    std::vector<Place> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("trace replication pass ", 0) != 0) continue;
        Place p;
        char kind[16] = {};
        unsigned id = 0;
        if (std::sscanf(line.c_str(), "trace replication pass %d %15s %u %f %f %f", &p.pass, kind, &id, &p.x, &p.y,
                        &p.z) == 6 &&
            std::string(kind) == side)
            out.push_back(p);
    }
    return out;
}

// Across the floor: both start by falling onto it.
float Across(const Place& a, const Place& b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }

float Distance(const Place& a, const Place& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

}  // namespace mirror_run

// The host starts the level from its lobby once the partner is in; its
// player walks sideways for 60 passes every 2,000 passes from pass 1,500 on
// and then stands (how many front-end passes go by before play depends on
// the build and the machine: the first walk after play has begun is the one
// checked). The partner's copy of that player moves with it, from the host's
// position packets, and ends where the host's player stands.
TEST_F(GameRunTest, ThePartnersCopyOfTheHostsPlayerFollowsItsWalk) {
    const fs::path walk = dir.Path() / "walk.txt";
    constexpr int kFirstWalk = 1500, kWalkEvery = 2000, kWalks = 40;
    {
        std::ofstream out(walk);
        for (int i = 0; i < kWalks; ++i) {
            const int at = kFirstWalk + i * kWalkEvery;
            out << at << " Left_Stick_X 1\n" << at + 60 << " Left_Stick_X 0\n";
        }
    }
    std::map<std::string, std::string> hostEnv = session_run::Machine(dir.Path(), "hostuser", "host", "replication");
    hostEnv["VEMRA_COOP"] = "host";
    hostEnv["VEMRA_INPUT"] = walk.string();
    const GameProcess host = Start({"-main_menu"}, hostEnv);
    std::string created;
    ASSERT_TRUE(session_run::WaitFor(host.errorLog, "[OnlineMP] lobby ", 120, &created)) << ReadFile(host.errorLog);
    char lobby[17] = {};
    ASSERT_EQ(std::sscanf(created.c_str(), "[OnlineMP] lobby %16s created", lobby), 1) << created;
    const GameProcess partner =
        Start({"-main_menu", "+connect_lobby", lobby}, session_run::Machine(dir.Path(), "joinuser", "partner", "replication"));
    // Forty passes after the walk, the partner's copy has had the host's
    // last packets for a while once a second more has gone by.
    std::string playing;
    int firstPass = -1;
    if (session_run::WaitFor(host.errorLog, "trace replication pass ", 180, &playing))
        std::sscanf(playing.c_str(), "trace replication pass %d", &firstPass);
    int walkStart = kFirstWalk;
    while (walkStart < firstPass + 50) walkStart += kWalkEvery;
    const bool walked = firstPass >= 0 && session_run::WaitFor(host.errorLog,
                                                             "trace replication pass " + std::to_string(walkStart + 100) +
                                                                 " local ",
                                                             240);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Where both stand while both still run (whole lines only): once the host
    // has gone, the partner's copy hears nothing more and is not compared.
    auto wholeLines = [](std::string text) { return text.substr(0, text.rfind('\n') + 1); };
    const std::string hostAlive = wholeLines(ReadFile(host.errorLog));
    const std::string partnerAlive = wholeLines(ReadFile(partner.errorLog));
    ::kill(host.pid, SIGTERM);
    EXPECT_EQ(Wait(host), 0);
    ::kill(partner.pid, SIGTERM);
    EXPECT_EQ(Wait(partner), 0);
    const std::string hostLog = ReadFile(host.errorLog);
    const std::string partnerLog = ReadFile(partner.errorLog);
    ASSERT_TRUE(walked) << hostLog << partnerLog;

    const std::vector<mirror_run::Place> local = mirror_run::Places(hostAlive, "local");
    const std::vector<mirror_run::Place> remote = mirror_run::Places(partnerAlive, "remote");
    ASSERT_FALSE(local.empty()) << hostLog;
    ASSERT_FALSE(remote.empty()) << partnerLog;
    ASSERT_LT(local.front().pass, walkStart) << "the host plays before its walk starts";
    EXPECT_TRUE(mirror_run::Places(hostLog, "remote").size() > 0) << "the host mirrors the partner's player too";
    EXPECT_GT(mirror_run::Across(local.front(), local.back()), 50.0f) << "the host's player walked";
    EXPECT_GT(mirror_run::Across(remote.front(), remote.back()), 50.0f) << "its copy moved with it";
    std::ostringstream copy;
    for (size_t i = 0; i < remote.size(); i += remote.size() / 20 + 1)
        copy << " " << remote[i].pass << ":" << remote[i].x << "," << remote[i].y;
    EXPECT_LT(mirror_run::Distance(remote.back(), local.back()), 64.0f)
        << "host " << local.back().x << " " << local.back().y << " " << local.back().z << ", partner "
        << remote.back().x << " " << remote.back().y << " " << remote.back().z << "; the copy:" << copy.str();
}
