// The pause check's scan of the players' pads: start and objective requests,
// and the count an unplugged pad waits before it pauses play.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/fade/fade_channel.h"
#include "core/tracker/game_tracker.h"
#include "frame/pause.h"
#include "game/player/player_manager.h"
#include "input/pad_state.h"
#include "core/tracker/level_play_time.h"
#include "net/network_manager.h"
#include "net/objective_screen_packet.h"
#include "platform/gfx/null_gfx.h"
#include "render/backend/pc_device_manager.h"
#include "core/tracker/game_flow_state.h"
#include "ui/front_end_screens.h"
#include "ui/ui_managers.h"
#include "support/test_players.h"

namespace {

class PausePads : public ::testing::Test {
protected:
    void SetUp() override {
        gGT.gameMode = kGameModeRunning;
        std::snprintf(gGT.levelName, sizeof gGT.levelName, "%s", "level");
        FadeChannel_ResetAll();
        Pause_SetCooldown(0);
        Pause_ResetPadScan();
        INPUT_ResetPadStates();
        test_players::SetPlayers(1);
        Notices() = 0;
        PauseMenuHooks hooks;
        hooks.padLostNotice = [] { ++Notices(); };
        hooks.blockingScreen = [] { return Blocking(); };
        SetPauseMenuHooks(hooks);
        Blocking() = false;
    }
    void TearDown() override {
        Gameloop::Resume();
        SetPauseMenuHooks(PauseMenuHooks{});
        DestroyNetworkManager();
        PlayerManager::Destroy();
        Pause_ResetPadScan();
        INPUT_ResetPadStates();
        FadeChannel_ResetAll();
        gGT = GameTracker{};
    }
    static int32_t& Notices() {
        static int32_t n = 0;
        return n;
    }
    static bool& Blocking() {
        static bool on = false;
        return on;
    }
    static bool Paused() { return gGT.gameMode == kGameModePausedMenu; }
};

// The fade holds the count at five; once it ends the count runs down over
// five playable frames, the pad-lost notice comes as it reaches 0 and play
// pauses in that frame.
TEST_F(PausePads, APadUnpluggedUnderAFadePausesOnceTheFadeEndsAndTheCountRunsOut) {
    INPUT_SetPadActive(0, true);
    Gameloop::CheckPause();
    FadeChannel_Start(0, 100, 30, 0);
    INPUT_SetPadActive(0, false);
    for (int32_t frame = 0; frame < 20; ++frame) Gameloop::CheckPause();
    EXPECT_FALSE(Paused());
    EXPECT_EQ(Pause_GetDisconnectedPads(), 1u);
    EXPECT_EQ(Pause_GetDisconnectTimer(), 5);

    FadeChannel_ResetAll();
    for (int32_t frame = 0; frame < 4; ++frame) {
        Gameloop::CheckPause();
        EXPECT_FALSE(Paused()) << "playable frame " << frame;
    }
    EXPECT_EQ(Notices(), 0);
    Gameloop::CheckPause();
    EXPECT_TRUE(Paused());
    EXPECT_EQ(Notices(), 1);
    EXPECT_TRUE(Pause_IsRequested());
    ASSERT_NE(GetUserManager(), nullptr);
    EXPECT_EQ(GetUserManager()->PausingPad(), 0);
}

// A blocking screen holds the count like a fade does; a pad plugged back in
// before the count runs out clears its mark and nothing pauses.
TEST_F(PausePads, ABlockingScreenHoldsTheCountAndAPadBackInTimeStopsIt) {
    INPUT_SetPadActive(0, true);
    Gameloop::CheckPause();
    INPUT_SetPadActive(0, false);
    Gameloop::CheckPause();
    Blocking() = true;
    for (int32_t frame = 0; frame < 10; ++frame) Gameloop::CheckPause();
    EXPECT_EQ(Pause_GetDisconnectTimer(), 5);
    Blocking() = false;
    Gameloop::CheckPause();
    Gameloop::CheckPause();
    INPUT_SetPadActive(0, true);
    for (int32_t frame = 0; frame < 10; ++frame) Gameloop::CheckPause();
    EXPECT_FALSE(Paused());
    EXPECT_EQ(Pause_GetDisconnectedPads(), 0u);
    EXPECT_EQ(Notices(), 0);
}

// A pad that was never active (the keyboard player's) is not lost; a pad
// still unplugged after a resume pauses play again at once, cooldown or not.
TEST_F(PausePads, OnlyAPadThatWasActiveIsLostAndItKeepsPausingUntilItIsBack) {
    for (int32_t frame = 0; frame < 10; ++frame) Gameloop::CheckPause();
    EXPECT_FALSE(Paused());
    INPUT_SetPadActive(0, true);
    Gameloop::CheckPause();
    INPUT_SetPadActive(0, false);
    for (int32_t frame = 0; frame < 6; ++frame) Gameloop::CheckPause();
    ASSERT_TRUE(Paused());
    Gameloop::Resume();
    Pause_SetCooldown(30);
    Gameloop::CheckPause();
    EXPECT_TRUE(Paused());
}

// Player 2's start press pauses outside a session (its pad is local); in a
// co-op session its input is the partner's and it pauses nothing here.
TEST_F(PausePads, ASecondPlayersStartPausesOnlyWhenItsInputIsLocal) {
    test_players::SetPlayers(2);
    INPUT_SetPadActive(1, true);
    INPUT_GetPadState(1)->inputFlags |= kPadInputFlagStart;

    NetworkManagerPC* network = CreateNetworkManager();
    network->SetSession(true, true, 1);
    Gameloop::CheckPause();
    EXPECT_FALSE(Paused());

    network->SetSession(false, false, 0);
    Gameloop::CheckPause();
    EXPECT_TRUE(Paused());
    EXPECT_EQ(GetUserManager()->PausingPad(), 1);
    INPUT_GetPadState(1)->inputFlags = 0;
}

// A pad's objective-screen request pauses for the objectives and keeps the
// pause-allowed value for the resume.
TEST_F(PausePads, TheObjectiveScreenRequestPausesForTheObjectives) {
    INPUT_SetPadActive(0, true);
    INPUT_GetPadState(0)->secondFlags |= kPadSecondFlagObjectives;
    Pause_SetAllowedValue(4);
    Gameloop::CheckPause();
    EXPECT_TRUE(Paused());
    EXPECT_FALSE(Pause_IsRequested()) << "an objective pause is not a start press";
    EXPECT_EQ(Pause_GetAllowedValue(), 0);
    INPUT_GetPadState(0)->secondFlags = 0;
    Gameloop::CheckPause();   // no menu open: resumes
    EXPECT_FALSE(Paused());
    EXPECT_EQ(Pause_GetAllowedValue(), 4);
}

// The objective pause: the objective screen's menu state (and, in a session,
// the partner told at which play time) or the info screen; a blocked pause
// opens nothing. (What the screens hear is the screens' tests'.)
TEST_F(PausePads, TheObjectivePauseOpensItsScreenAndTellsThePartner) {
    InitUiManagers();
    CreateUiMenuStateManager();
    g_levelPlayTimeOverrideMs = 0x123456789AULL;
    NetworkManagerPC* network = CreateNetworkManager();
    struct Case {
        bool open, session, blocked;
        int32_t menu;      // the menu state asked for
        bool packet;
    };
    const Case cases[] = {
        {true, false, false, 28, false},
        {true, true, false, 28, true},
        {false, true, false, -1, false},
        {true, true, true, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "open " << c.open << " session " << c.session << " blocked " << c.blocked);
        network->SetSession(c.session, true, 1);
        SetPauseBlocked(c.blocked);
        Gameloop::PauseForObjectives(c.open);
        EXPECT_TRUE(Paused());
        // No menu was current: the request is applied at once.
        EXPECT_EQ(GetUiMenuStateManager()->CurrentState(), c.menu);
        const auto sent = network->TakeSentPackets();
        EXPECT_EQ(sent.size(), c.packet ? 1u : 0u);
        if (c.packet && sent.size() == 1) {
            const auto* objective = dynamic_cast<const ObjectiveScreenPacket*>(sent[0].get());
            ASSERT_NE(objective, nullptr);
            EXPECT_EQ(objective->PlayTimeMs(), 0x123456789AULL);
        }
        Gameloop::Resume();
        GetUiMenuStateManager()->Update();
        GetUiMenuStateManager()->RequestClose();
        GetUiMenuStateManager()->Update();
    }
    SetPauseBlocked(false);
    g_levelPlayTimeOverrideMs = 0;
    DestroyUiMenuStateManager();
    ReleaseUiManagerSingletons();
}

// The partner's objective screen pauses this machine the same way, once: a
// machine already paused (the sender hearing its own echo) does nothing.
TEST_F(PausePads, ThePartnersObjectiveScreenPausesThisMachineOnce) {
    Pause_InstallNetworkHandlers();
    NetworkManagerPC* network = CreateNetworkManager();
    network->SetSession(true, false, 1);
    Pause_SetAllowedValue(6);
    ObjectiveScreenPacket(0, 500).Receive(nullptr);
    EXPECT_TRUE(Paused());
    EXPECT_EQ(Pause_GetAllowedValue(), 0);
    ASSERT_EQ(network->TakeSentPackets().size(), 1u) << "the entry tells the sender, which ignores it";
    ObjectiveScreenPacket(0, 500).Receive(nullptr);
    EXPECT_TRUE(network->TakeSentPackets().empty());
    Gameloop::CheckPause();   // no menu open: resumes with the kept value
    EXPECT_FALSE(Paused());
    EXPECT_EQ(Pause_GetAllowedValue(), 6);
    ObjectiveScreenPacket::s_receiveHandler = nullptr;
}

// A window that lost its device while frames still run pauses play; the
// pause is not taken while a fade covers the screen.
TEST_F(PausePads, AnInactiveWindowPausesPlay) {
    qel::SetGfxSystemFactory([] { return std::unique_ptr<qel::gfx::IGfxSystem>(new qel::gfx::NullGfxSystem()); });
    qel::PCDeviceManager* device = qel::AcquireDeviceManager();
    ASSERT_NE(device, nullptr);
    device->SetState(qel::PCDeviceManager::kStateRunning);
    Gameloop::CheckPause();
    EXPECT_FALSE(Paused());
    device->SetWindowActive(false);
    FadeChannel_Start(1, 100, 30, 0);
    Gameloop::CheckPause();
    EXPECT_FALSE(Paused());
    FadeChannel_ResetAll();
    Gameloop::CheckPause();
    EXPECT_TRUE(Paused());
    EXPECT_TRUE(Pause_IsRequested());
    while (qel::GetDeviceManager()) qel::GetDeviceManager()->Release();
    qel::SetGfxSystemFactory(nullptr);
}

}  // namespace
