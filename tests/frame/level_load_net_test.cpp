// The co-op side of starting a level: what the host tells its partner at each
// step of a level change, and the partner starting the level it is told of.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "frame/level_load.h"
#include "frame/level_load_net.h"
#include "core/shell/shell_services.h"
#include "data/stream/intro_deps_manager.h"
#include "net/level_load_packets.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "platform/os/clock.h"
#include "ui/front_end_screens.h"
#include "../data/stream/stream_test_support.h"

namespace {

using streamtest::StreamTest;

// What went out, as text: "level <name> <four options>" or "no buffers".
std::vector<std::string> Sent(NetworkManagerPC* network) {
    std::vector<std::string> out;
    for (const std::unique_ptr<Packet>& packet : network->TakeSentPackets()) {
        if (const auto* level = dynamic_cast<const LevelLoadPacket*>(packet.get())) {
            std::string options;
            for (size_t i = 0; i < LevelLoadPacket::kOptionCount; ++i) options += level->Option(i) ? '1' : '0';
            out.push_back(std::string("level ") + level->Name() + " " + options);
        } else if (dynamic_cast<const NotSendingBuffersPacket*>(packet.get()) != nullptr) {
            out.push_back("no buffers");
        }
    }
    return out;
}

class LevelLoadNet : public StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        qel::SetTestClockMicroseconds(1'000'000);
        LevelFlowHooks hooks;
        hooks.requestState = [](int32_t id) { RequestedState() = id; };
        hooks.currentState = [] { return 0; };
        hooks.loadingSaveGame = [] { return LoadingSave(); };
        SetLevelFlowHooks(hooks);
        RequestedState() = 0;
        LoadingSave() = false;
        gGT.levelName[0] = '\0';
    }
    void TearDown() override {
        LevelLoadPacket::s_receiveHandler = nullptr;
        SetLevelFlowHooks(LevelFlowHooks{});
        DestroyNetworkManager();
        STREAM_SetLevelLoading(false);
        InGame_SetLevelTable(nullptr, 0);
        gGT.levelFlags = 0;
        gGT.requireImmediateAdjacentUnitLoad = 0;
        gGT.levelRequestMode = 0;
        qel::ClearTestClock();
        StreamTest::TearDown();
    }
    static int32_t& RequestedState() {
        static int32_t id = 0;
        return id;
    }
    static bool& LoadingSave() {
        static bool on = false;
        return on;
    }
    static NetworkManagerPC* Session(bool online, bool host) {
        NetworkManagerPC* network = CreateNetworkManager();
        network->SetSession(online, host, 1);
        return network;
    }
};

// The host's level start names the level with its first three options and a
// last option of 1, and says that no save buffers follow; a joining machine or
// a machine outside a session sends nothing.
TEST_F(LevelLoadNet, TheHostsLevelStartTellsThePartnerTheLevelAndThatNoBuffersFollow) {
    NetworkManagerPC* network = Session(true, true);
    Gameloop::StartLevel("obn_1_aa_beginning", true, false, false, false);
    EXPECT_EQ(Sent(network), (std::vector<std::string>{"level obn_1_aa_beginning 1001", "no buffers"}));
    EXPECT_EQ(RequestedState(), 2);

    struct Case {
        bool online;
        bool host;
    };
    for (const Case c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
        DestroyNetworkManager();
        network = Session(c.online, c.host);
        Gameloop::StartLevel("obn_1_aa_beginning", false, true, false, true);
        EXPECT_TRUE(Sent(network).empty()) << "online " << c.online << " host " << c.host;
    }
}

// Preparing a fresh level tells the partner no buffers follow; preparing a
// level behind a save game does not.
TEST_F(LevelLoadNet, PreparingAFreshLevelSaysNoBuffersFollowButNotWhenASaveGameLoads) {
    NetworkManagerPC* network = Session(true, true);
    Gameloop::PrepareAndLoadLevel("missing", &gGT);
    EXPECT_EQ(Sent(network), std::vector<std::string>{"no buffers"});
    STREAM_SetLevelLoading(false);

    LoadingSave() = true;
    Gameloop::PrepareAndLoadLevel("missing", &gGT);
    EXPECT_TRUE(Sent(network).empty());
}

// A host that changes level during play holds its creation packets and sends
// back until the partner took the save buffer, and names the level with the
// options {0, 1, 1, 0}.
TEST_F(LevelLoadNet, AnInGameLevelChangeOfTheHostMarksTheChangeAndNamesTheLevel) {
    NetworkManagerPC* network = Session(true, true);
    network->SetPostResetFlag(true);
    network->SetJoiningInProgress(true);
    const LevelTableEntry table[] = {{"zero", 0.0f}, {"one", 1.0f}};
    InGame_SetLevelTable(table, 2);
    ASSERT_EQ(InGame_LoadLevel(1, nullptr), 1);
    EXPECT_EQ(Sent(network), std::vector<std::string>{"level one 0110"});
    EXPECT_TRUE(network->GetLoadingSaveGame());
    EXPECT_FALSE(network->PostResetFlag());
    EXPECT_FALSE(network->IsJoiningInProgress());
    EXPECT_FALSE(network->CreationSendsAllowed());
    EXPECT_FALSE(network->SendsAllowed());

    // A joining machine's change stays its own.
    DestroyNetworkManager();
    network = Session(true, false);
    ASSERT_EQ(InGame_LoadLevel(0, nullptr), 1);
    EXPECT_TRUE(Sent(network).empty());
    EXPECT_TRUE(network->SendsAllowed());
}

// The partner starts the level it is told of with the packet's options, as a
// level start from its own menus would.
TEST_F(LevelLoadNet, ThePartnerStartsTheLevelItIsToldOfWithThePacketsOptions) {
    NET_InstallLevelLoadHandlers();
    m_stack.Write("obn_2_ab_next.res", std::vector<uint8_t>(16, 0));
    NetworkManagerPC* network = Session(true, false);
    network->StoreLevelSelection(3, 1, 9);
    LevelLoadPacket("obn_2_ab_next", true, true, false, false).Receive(nullptr);
    EXPECT_STREQ(gGT.levelName, "obn_2_ab_next");
    EXPECT_EQ(network->SelectedLevel(), 3) << "a level outside the progression order keeps the choice";
    EXPECT_TRUE(Gameloop::StartLevelToStateTen());
    EXPECT_EQ(gGT.requireImmediateAdjacentUnitLoad, 1);
    EXPECT_EQ(RequestedState(), 2);
    EXPECT_TRUE(Sent(network).empty()) << "a joining machine does not pass the start on";
}

// A name the partner sends that names no level here would end this machine's
// game on the level-load fatal path: the packet is refused, the session is
// left at the next frame step and the session-ended notice waits on the error
// display, while this machine stays where it was.
TEST_F(LevelLoadNet, ALevelNameNamingNoLevelHereLeavesTheSessionInsteadOfLoading) {
    NET_InstallLevelLoadHandlers();
    CreateErrorDisplayManager(0);
    NetworkManagerPC* network = Session(true, false);
    LevelLoadPacket("obn_9_zz_nowhere", false, true, true, false).Receive(nullptr);
    EXPECT_STREQ(gGT.levelName, "") << "nothing starts";
    EXPECT_EQ(RequestedState(), 0);
    EXPECT_TRUE(network->PendingLeave());
    ASSERT_NE(GetErrorDisplayManager(), nullptr);
    EXPECT_EQ(GetErrorDisplayManager()->QueuedCount(), 1);
    network->Update();
    EXPECT_FALSE(network->IsInOnlineSession()) << "the session is left";
    DestroyErrorDisplayManager();
}

}  // namespace

namespace {

// The waiting frames of a level load: the host's word that no buffers follow
// comes in after a few of them.
class ExtraDataAfterFrames : public IShellServices {
public:
    explicit ExtraDataAfterFrames(int32_t frames) : m_left(frames) {}
    void UpdateWhileWaiting(bool) override {
        ++m_frames;
        if (--m_left == 0) NotSendingBuffersPacket().Receive(nullptr);
    }
    bool ServiceFileSystem() override { return false; }
    bool FrameUpdate(float) override { return true; }
    int32_t m_frames = 0;

private:
    int32_t m_left;
};

}  // namespace

// Before a session's level loads: no start is awaited and the handshake
// begins anew with a partner; a client waits for the host's sticky data or its
// word that none follows; a machine alone, a start already had for this level
// and a machine outside a session change nothing.
TEST_F(LevelLoadNet, ASessionsLevelLoadBeginsTheHandshakeAndTheClientWaitsForTheHostsData) {
    ExtraDataAfterFrames shell(3);
    SetShellServices(&shell);
    NetworkManagerPC* network = Session(true, false);
    network->SetGameplayTimerWait();
    LEVEL_SessionLoadBegin();
    EXPECT_EQ(shell.m_frames, 3) << "the client waits for the host's word";
    EXPECT_TRUE(network->ExtraDataFlag());
    EXPECT_FALSE(network->GameplayTimerWait());
    EXPECT_TRUE(network->HandshakeFlag());
    EXPECT_FALSE(network->IsGameplayTimerDone());

    DestroyNetworkManager();
    network = Session(true, true);
    LEVEL_SessionLoadBegin();
    EXPECT_EQ(shell.m_frames, 3) << "the host waits for nobody";
    EXPECT_TRUE(network->HandshakeFlag());

    DestroyNetworkManager();
    network = CreateNetworkManager();
    network->SetSession(true, true, 0);
    LEVEL_SessionLoadBegin();
    EXPECT_FALSE(network->HandshakeFlag()) << "a host alone would wait for a start that never comes";

    DestroyNetworkManager();
    network = Session(true, false);
    network->SetExtraDataFlag(true);
    GamePlayHandshakePacket(GamePlayHandshakePacket::kKindStart, 3000, 0, 0).Receive(nullptr);
    LEVEL_SessionLoadBegin();
    EXPECT_FALSE(network->HandshakeFlag()) << "the host's start for this level already came";

    DestroyNetworkManager();
    network = Session(true, false);
    network->SetErrorState(1);
    LEVEL_SessionLoadBegin();
    EXPECT_EQ(shell.m_frames, 3) << "an error ends the wait";

    DestroyNetworkManager();
    network = Session(false, false);
    network->SetGameplayTimerWait();
    LEVEL_SessionLoadBegin();
    EXPECT_TRUE(network->GameplayTimerWait());
    EXPECT_FALSE(network->HandshakeFlag());
    SetShellServices(nullptr);
}
