// The partner's front-end packets: screen changes, readiness, the pause and
// its resume by both machines, and save chunks written straight into the
// committed save buffer.
#include "frame/session_screen_handlers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/tracker/game_flow_state.h"
#include "core/tracker/game_tracker.h"
#include "data/save/save_buffer.h"
#include "frame/join_in_progress.h"
#include "frame/pause.h"
#include "game/player/player_progress.h"
#include "net/network_manager.h"
#include "net/packet_kinds.h"
#include "net/packets.h"
#include "net/pause_screen_packet.h"
#include "net/screen_packets.h"
#include "net/session_packets.h"
#include "ui/flow/menu_state_manager.h"
#include "ui/online_menu.h"

namespace {

class SessionScreenHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        NET_InstallSessionScreenHandlers();
        Pause_InstallNetworkHandlers();
        CreateUiMenuStateManager();
        network = CreateNetworkManager();
        network->SetSession(true, false, 1);
        ResetPlayerSlotStates(true, true);
        NET_SetWaitingToUnpause(false, false);
        NET_SetWaitingToUnpause(true, false);
        NET_SetPartnerPaused(false);
    }
    void TearDown() override {
        DestroyNetworkManager();
        DestroyUiMenuStateManager();
        SetPauseBlocked(false);
        NET_SetWaitingToUnpause(false, false);
        NET_SetWaitingToUnpause(true, false);
        NET_SetPartnerPaused(false);
        ResetPlayerSlotStates(true, true);
    }
    static UiMenuStateManager& Menus() { return *GetUiMenuStateManager(); }
    template <class Kind>
    static std::vector<const Kind*> Sent(const std::vector<std::unique_ptr<Packet>>& sent) {
        std::vector<const Kind*> out;
        for (const std::unique_ptr<Packet>& p : sent)
            if (const auto* k = dynamic_cast<const Kind*>(p.get())) out.push_back(k);
        return out;
    }
    NetworkManagerPC* network = nullptr;
};

// -1 goes back a step; an echo request goes back once with its flag; an id
// that names no menu state does nothing; a client whose controller state is 1
// does not follow.
TEST_F(SessionScreenHandlers, AScreenChangeRequestsItsStateGoesBackAndEchoesOnce) {
    UI_GetLocalSlotValues().controllerState = 2;
    ChangeScreenPacket(5, false).Receive(nullptr);
    EXPECT_EQ(Menus().CurrentState(), 5);
    ChangeScreenPacket(20, true).Receive(nullptr);
    Menus().Update();
    EXPECT_EQ(Menus().CurrentState(), 20);
    const std::vector<std::unique_ptr<Packet>> sent = network->TakeSentPackets();
    const std::vector<const ChangeScreenPacket*> echoes = Sent<ChangeScreenPacket>(sent);
    ASSERT_EQ(echoes.size(), 1u);
    EXPECT_EQ(echoes[0]->MenuState(), 20);
    EXPECT_TRUE(echoes[0]->Echo());

    ChangeScreenPacket(ChangeScreenPacket::kBack, false).Receive(nullptr);
    Menus().Update();
    EXPECT_EQ(Menus().CurrentState(), 5);
    for (const int32_t id : {54, 70000, -2}) {
        ChangeScreenPacket(id, false).Receive(nullptr);
        Menus().Update();
        EXPECT_EQ(Menus().CurrentState(), 5) << id;
    }
    UI_GetLocalSlotValues().controllerState = 1;
    ChangeScreenPacket(20, true).Receive(nullptr);
    Menus().Update();
    EXPECT_EQ(Menus().CurrentState(), 5);
    EXPECT_TRUE(network->TakeSentPackets().empty());
}

// The partner's readiness and costume are kept; the host answers readiness
// with its level choice.
TEST_F(SessionScreenHandlers, ThePartnersReadinessAndCostumeAreKeptAndTheHostAnswersWithItsLevelChoice) {
    PlayerReadyPacket(1).Receive(nullptr);
    UpdateCostumeIndexPacket(3).Receive(nullptr);
    EXPECT_EQ(UI_GetPartnerSlotValues().ready, 1);
    EXPECT_EQ(UI_GetPartnerSlotValues().costumeIndex, 3);
    EXPECT_TRUE(Sent<LevelSelectionPacket>(network->TakeSentPackets()).empty()) << "a client sends no choice";

    network->SetSession(true, true, 1);
    network->StoreLevelSelection(0x12345, 2, 7);
    PlayerReadyPacket(0).Receive(nullptr);
    const std::vector<std::unique_ptr<Packet>> sent = network->TakeSentPackets();
    const std::vector<const LevelSelectionPacket*> choices = Sent<LevelSelectionPacket>(sent);
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0]->Level(), 0x2345);
    EXPECT_EQ(choices[0]->Selection(), 2);
    EXPECT_EQ(choices[0]->Value(), 7);
}

// The partner's pause waits while pausing is blocked; its resume is taken
// only in the online pause menu.
TEST_F(SessionScreenHandlers, ThePartnersPauseWaitsWhileBlockedAndItsResumeOnlyLeavesTheOnlinePause) {
    SetPauseBlocked(true);
    EXPECT_FALSE(PauseScreenPacket(PauseScreenPacket::kPause, 1).Receive(nullptr));
    EXPECT_FALSE(NET_IsPartnerPaused());
    SetPauseBlocked(false);
    NET_SetWaitingToUnpause(true, true);
    EXPECT_TRUE(PauseScreenPacket(PauseScreenPacket::kPause, 1).Receive(nullptr));
    EXPECT_TRUE(NET_IsPartnerPaused());
    EXPECT_FALSE(NET_IsWaitingToUnpause(true)) << "a pausing partner no longer waits to resume";

    PauseScreenPacket(PauseScreenPacket::kResume, 0).Receive(nullptr);
    EXPECT_TRUE(NET_IsPartnerPaused()) << "no online pause menu: nothing to leave";
    Menus().RequestState(26);
    Menus().Update();
    ASSERT_EQ(Menus().CurrentState(), 26);
    PauseScreenPacket(PauseScreenPacket::kResume, 0).Receive(nullptr);
    EXPECT_FALSE(NET_IsPartnerPaused());
}

// In the online pause menu the partner's wish to resume is only recorded;
// play resumes once this machine's player wants it too.
TEST_F(SessionScreenHandlers, InThePauseMenuBothMachinesMustWantToResume) {
    Menus().RequestState(26);
    Menus().Update();
    WaitingUnpausePacket().Receive(nullptr);
    EXPECT_TRUE(NET_IsWaitingToUnpause(true));
    EXPECT_TRUE(Sent<PauseScreenPacket>(network->TakeSentPackets()).empty());

    Pause_LocalReadyToResume();
    const std::vector<std::unique_ptr<Packet>> sent = network->TakeSentPackets();
    EXPECT_EQ(Sent<WaitingUnpausePacket>(sent).size(), 1u);
    const std::vector<const PauseScreenPacket*> resumes = Sent<PauseScreenPacket>(sent);
    ASSERT_EQ(resumes.size(), 1u);
    EXPECT_EQ(resumes[0]->State(), PauseScreenPacket::kResume);
    EXPECT_FALSE(NET_IsWaitingToUnpause(false));
    EXPECT_FALSE(NET_IsWaitingToUnpause(true));
}

// A save chunk lands in the committed buffer at its offset from the
// progression record; one that would leave the buffer is refused; the last
// waits for this machine's ready signal and then answers.
TEST_F(SessionScreenHandlers, SaveChunksLandInTheCommittedBufferAndTheLastWaitsForTheLevelStart) {
    NET_InstallJoinInProgressHandlers();
    CreateSaveBuffers();
    uint8_t* committed = SAVE_GetCommittedBuffer();
    ASSERT_NE(committed, nullptr);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_TRUE(SaveBufferPacket(16, bytes, 4, SaveBufferPacket::kPhaseMore).Receive(nullptr));
    EXPECT_EQ(committed[kSaveProgressOffset + 16], 1);
    EXPECT_EQ(committed[kSaveProgressOffset + 19], 4);
    const uint32_t room = kSaveBufferSize - kSaveProgressOffset;
    const uint8_t before = committed[kSaveBufferSize - 1];
    EXPECT_TRUE(SaveBufferPacket(room - 2, bytes, 4, SaveBufferPacket::kPhaseMore).Receive(nullptr));
    EXPECT_EQ(committed[kSaveBufferSize - 1], before) << "nothing is written past the buffer";

    // Before the level start the last chunk lands and its answer waits for
    // the start (a level load's emptied retry list does not lose it).
    network->SetLevelStart(false);
    EXPECT_TRUE(SaveBufferPacket(0, bytes, 4, SaveBufferPacket::kPhaseRecordsDone).Receive(nullptr));
    EXPECT_EQ(committed[kSaveProgressOffset + 3], 4);
    network->ResetReadyStateAndRetryList();
    NET_TakeWaitingTransfer();
    EXPECT_TRUE(network->TakeSentPackets().empty());
    network->SetLevelStart(true);
    NET_TakeWaitingTransfer();
    EXPECT_TRUE(network->GetLoadingSaveGame());
    EXPECT_EQ(Sent<SaveBufferResponsePacket>(network->TakeSentPackets()).size(), 1u);
    NET_TakeWaitingTransfer();
    EXPECT_TRUE(network->TakeSentPackets().empty()) << "answered once";
    network->SetLoadingSaveGame(false);
    // At the level start the last chunk answers at once.
    EXPECT_TRUE(SaveBufferPacket(0, bytes, 4, SaveBufferPacket::kPhaseRecordsDone).Receive(nullptr));
    EXPECT_TRUE(network->GetLoadingSaveGame());
    EXPECT_EQ(Sent<SaveBufferResponsePacket>(network->TakeSentPackets()).size(), 1u);
    NET_ResetJoinInProgress();
    DestroySaveBuffers();
}

// The partner's instances introduced, and its end of the transfer stopping
// the state sends.
TEST_F(SessionScreenHandlers, TheTransfersLastWordsSetTheirFlags) {
    InstancesIntroducedPacket().Receive(nullptr);
    EXPECT_TRUE(network->PartnerInstancesIntroduced());
    network->AllowSends();
    FinishedReceivingSaveBuffersPacket().Receive(nullptr);
    EXPECT_FALSE(network->SendsAllowed());
    EXPECT_TRUE(network->CreationSendsAllowed()) << "creation sends are not the transfer's to stop";
}

// The host's overall score objectives replace a client's bit by bit (the
// host's own word is read from the same record); the host ignores a
// client's.
TEST_F(SessionScreenHandlers, TheHostsOverallScoreObjectivesSetAndClearEachObjective) {
    CreateSaveBuffers();
    PlayerProgressData::SetOverallScoreObjective(1, true);
    const struct {
        uint8_t mask;
        bool reached[3];
    } cases[] = {{5, {true, false, true}}, {2, {false, true, false}}, {0, {false, false, false}}, {7, {true, true, true}}};
    for (const auto& c : cases) {
        OverallScoreObjectivePacket(c.mask).Receive(nullptr);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(PlayerProgressData::TestOverallScoreObjective(i), c.reached[i]) << int{c.mask} << " " << i;
        EXPECT_EQ(OverallScoreObjectivePacket::CurrentMask(), c.mask);
    }
    EXPECT_FALSE(PlayerProgressData::TestOverallScoreObjective(3)) << "there are three";
    network->SetSession(true, true, 1);
    OverallScoreObjectivePacket(0).Receive(nullptr);
    EXPECT_EQ(OverallScoreObjectivePacket::CurrentMask(), 7) << "the host keeps its own";
    DestroySaveBuffers();
    EXPECT_FALSE(PlayerProgressData::TestOverallScoreObjective(0)) << "no profile: nothing reached";
}

// A client hears the partner's controller state (flagged while no screen
// holds the lock); this machine's own state goes out as it is now.
TEST_F(SessionScreenHandlers, TheControllerStateIsKeptAndFlaggedAndThisMachinesIsSentAsItIs) {
    UI_SetControllerStateChanged(false);
    UpdateControllerStatePacket(3).Receive(nullptr);
    EXPECT_EQ(UI_GetPartnerSlotValues().controllerState, 3);
    EXPECT_TRUE(UI_ControllerStateChanged());
    UI_SetControllerStateChanged(false);
    network->SetSession(true, true, 1);
    UpdateControllerStatePacket(2).Receive(nullptr);
    EXPECT_EQ(UI_GetPartnerSlotValues().controllerState, 2);
    EXPECT_FALSE(UI_ControllerStateChanged()) << "the host is not flagged";

    network->TakeSentPackets();
    UI_GetLocalSlotValues().controllerState = 4;
    UpdateControllerStatePacket::Send();
    UI_GetLocalSlotValues().controllerState = 0;
    UpdateControllerStatePacket::Resend(*network);
    const std::vector<std::unique_ptr<Packet>> sent = network->TakeSentPackets();
    const std::vector<const UpdateControllerStatePacket*> states = Sent<UpdateControllerStatePacket>(sent);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0]->State(), 4u);
    EXPECT_EQ(states[1]->State(), 0u);
}

}  // namespace
