// What the session's frame step and records do to the rest of this machine:
// the push-to-talk control, the overlay holding the first player's device,
// and leaving a session clearing the players' pad slots.
#include <gtest/gtest.h>

#include <memory>

#include "input/input_devices.h"
#include "input/mouse_state.h"
#include "net/network_manager.h"
#include "net/packet_kinds.h"
#include "net/voice_chat.h"
#include "platform/online/online_hub.h"

namespace {

// Calls the network manager's frame step, overlay callback and leave call, and hands level-end
// packets to their own receive, then checks what changed outside the network code: voice
// recording, mouse buttons, a gamepad device, hook counters. The fixture makes an online client
// current before it creates the manager and takes both down in reverse order. The hooks are
// captureless lambdas, so what they report or count lives in file-level globals like this one,
// which have to be reset before each use.
bool g_talkKey = false;

class SessionServices : public ::testing::Test {
protected:
    void SetUp() override {
        current = std::make_unique<stm::ScopedCurrentClient>(&self);
        network = CreateNetworkManager();
        g_talkKey = false;
        VOICE_SetTalkKeyQuery([] { return g_talkKey; });
        VOICE_SetPushToTalkLatch(false);
        // The latch and the mouse buttons outlive the manager, so both are cleared here and again
        // in TearDown; otherwise one test's held button could make the next one talk.
        INPUT_GetMouseState().buttons = 0;
    }
    void TearDown() override {
        DestroyNetworkManager();
        current.reset();
        VOICE_SetTalkKeyQuery(nullptr);
        VOICE_SetPushToTalkLatch(false);
        INPUT_GetMouseState().buttons = 0;
        NET_SetFrameHooks(NetworkFrameHooks{});
    }
    // Declared before current, and so destroyed after it, because the scope object is given this
    // client's address.
    stm::OnlineClient self{"servicesuser"};
    std::unique_ptr<stm::ScopedCurrentClient> current;
    NetworkManagerPC* network = nullptr;
};

TEST_F(SessionServices, TalkingRecordsOnlyInASessionAndTheLatchLetsTheLeftButtonTalk) {
    g_talkKey = true;
    network->Update();
    EXPECT_FALSE(self.User().IsRecordingVoice()) << "outside a session nothing records";

    network->SetSession(true, true, 1);
    network->Update();
    EXPECT_TRUE(self.User().IsRecordingVoice());
    g_talkKey = false;
    network->Update();
    EXPECT_FALSE(self.User().IsRecordingVoice()) << "releasing the key stops the recording";

    // The latch: the left button talks while held, and the latch drops once
    // the button is found up.
    VOICE_SetPushToTalkLatch(true);
    // The talk key is still up from the step before, so only the latch together with this button
    // can start the recording.
    INPUT_GetMouseState().buttons = 0x1;
    network->Update();
    EXPECT_TRUE(self.User().IsRecordingVoice());
    EXPECT_TRUE(VOICE_PushToTalkLatch());
    INPUT_GetMouseState().buttons = 0;
    network->Update();
    EXPECT_FALSE(self.User().IsRecordingVoice());
    EXPECT_FALSE(VOICE_PushToTalkLatch());
    INPUT_GetMouseState().buttons = 0x1;
    network->Update();
    EXPECT_FALSE(self.User().IsRecordingVoice()) << "without the latch the button is not a talk key";
}

TEST_F(SessionServices, TheOverlaySuspendsTheFirstPlayersDeviceAndItsCloseResumesIt) {
    INPUT_Shutdown();
    ASSERT_TRUE(INPUT_Init());
    PCCommonGamepadDevice* device = InputGetPlayerDevice(false);
    ASSERT_NE(device, nullptr);
    INPUT_GetMouseState().buttons = 0x3;

    stm::GameOverlayActivated_t open{1};
    network->OnGameOverlayActivated(&open);
    EXPECT_TRUE(network->OverlayActive());
    EXPECT_EQ(INPUT_GetMouseState().buttons & 0x3u, 0u) << "the buttons the overlay took are cleared";
    EXPECT_FALSE(device->IsActiveAndNotSuspended());
    stm::GameOverlayActivated_t close{0};
    network->OnGameOverlayActivated(&close);
    EXPECT_FALSE(network->OverlayActive());
    EXPECT_TRUE(device->IsActiveAndNotSuspended());

    // A device someone else suspended stays suspended past the overlay.
    device->Suspend();
    // The device is already suspended when the overlay opens, so the close must leave it alone; in
    // the first round the overlay had suspended it itself and therefore resumed it.
    network->OnGameOverlayActivated(&open);
    network->OnGameOverlayActivated(&close);
    EXPECT_FALSE(device->IsActiveAndNotSuspended());
    device->Resume();
    INPUT_Shutdown();
}

int g_slotClears = 0;

TEST_F(SessionServices, LeavingASessionClearsThePlayersPadSlotsAndOutsideOneNothing) {
    g_slotClears = 0;
    NetworkFrameHooks hooks;
    hooks.clearSlotUsers = [] { ++g_slotClears; };
    NET_SetFrameHooks(hooks);
    EXPECT_EQ(network->LeaveGame(), 0);
    EXPECT_EQ(g_slotClears, 0) << "no lobby: nothing is touched";
    network->SetSession(true, true, 1);
    EXPECT_EQ(network->LeaveGame(), 1);
    EXPECT_EQ(g_slotClears, 1);
}

TEST_F(SessionServices, OutsideASessionAPlayerSlotResolvesThroughThePadItPlays) {
    // Slot 0 plays pad 1, slot 1 pad 0, slot 2 no pad; the one player carries
    // user 0.
    NET_SetPlayerPadQuery([](int32_t slot) {
        // Read backwards, the table finds a slot from a pad: pad 1 gives slot 0, pad 0 gives slot
        // 1, and pad 3 is in no entry, hence the -1 below.
        static const int32_t pads[4] = {1, 0, -1, -1};
        return pads[slot];
    });
    NetPlayerListHooks players;
    players.count = [] { return 1; };
    players.userIndex = [](int32_t) { return 0; };
    NET_SetPlayerListHooks(players);
    // Index 0 leads to pad 1, which no player's user matches, so the answer is the slot holding
    // pad 1. Index 1 leads to pad 0, which is the user of player 0, so 1 turns into 0.
    EXPECT_EQ(ResolvePlayerIndex(0), 0) << "pad 1 is no user's: the slot playing it";
    EXPECT_EQ(ResolvePlayerIndex(1), 0) << "pad 0 is user 0's";
    EXPECT_EQ(ResolvePlayerIndex(2), 2) << "no pad: the index stands";
    EXPECT_EQ(UserManagerPC::PadToPlayerSlot(3), -1);
    network->SetSession(true, true, 1);
    EXPECT_EQ(GetUserManager()->PlayerSlotForUser(1), -1) << "in a session an unmapped pad has no slot";
    // TearDown resets only the frame hooks and the voice query, so these two are put back here.
    NET_SetPlayerPadQuery(nullptr);
    NET_SetPlayerListHooks(NetPlayerListHooks{});
}

int g_levelEnds = 0;
bool g_complete = false;

TEST_F(SessionServices, TheFirstLevelEndIsNotedAndALaterOneRunsTheStepWithoutReplacingIt) {
    g_levelEnds = 0;
    g_complete = false;
    LevelEndPacket::s_levelComplete = [] { return g_complete; };
    LevelEndPacket::s_levelEndStep = [] { ++g_levelEnds; };
    network->SetSession(true, false, 1);
    // The time is noted on this first receive even though the packet is refused; false only means
    // it has to be offered again.
    EXPECT_FALSE(LevelEndPacket(5000).Receive(nullptr)) << "not complete yet: it waits";
    EXPECT_TRUE(network->LevelEndNoted());
    EXPECT_EQ(network->LevelEndTimeMs(), 5000u);
    g_complete = true;
    EXPECT_TRUE(LevelEndPacket(7000).Receive(nullptr));
    EXPECT_EQ(network->LevelEndTimeMs(), 5000u) << "the noted time stays";
    EXPECT_EQ(g_levelEnds, 1);

    // A host notes the end only once it reached its own, and answers then.
    network->SetSession(true, true, 1);
    network->Reset();
    // g_complete is still true, so this refusal comes from the host having no end time of its own.
    EXPECT_FALSE(LevelEndPacket(9000).Receive(nullptr));
    EXPECT_FALSE(network->LevelEndNoted());
    network->SetOwnLevelEndTimeMs(8000);
    EXPECT_TRUE(LevelEndPacket(9000).Receive(nullptr));
    // The host notes its own 8000, not the 9000 the packet carries.
    EXPECT_EQ(network->LevelEndTimeMs(), 8000u);
    EXPECT_EQ(g_levelEnds, 2);
    LevelEndPacket::s_levelComplete = nullptr;
    LevelEndPacket::s_levelEndStep = nullptr;
}

}  // namespace
