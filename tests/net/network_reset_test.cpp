// The network manager's reset to no session state, and the error watch's
// session switch.
#include <gtest/gtest.h>

#include <memory>

#include "net/level_sync_packets.h"
#include "net/network_manager.h"
#include "net/network_save_manager.h"
#include "support/net_delivery.h"

namespace {

// Each flag and count is first moved off its start value, so that the checks after Reset can only
// pass if Reset put it back.
TEST(NetworkReset, EverySessionByteTheLevelStartSetIsClearedAndTheWaitingPacketsGo) {
    NetworkManagerPC* network = CreateNetworkManager();
    network->SetSession(true, true, 1);
    network->AddReadyPlayer();
    network->SetLevelStart(true);
    network->SetGameInProgress(true);
    network->SetSaveDataRequested(true);
    network->SetLoadingSaveGame(true);
    network->SetJoiningInProgress(true);
    network->SetGameplayTimerWait();
    network->GameplayHandshake(0);
    network->DisallowSends();
    network->DisallowCreationPacketSends();
    // With no save being recorded the confirmation cannot be used yet, so the manager keeps it for
    // a retry. It holds a pool block while it waits, which the last count of this test relies on.
    NET_Deliver(SaveGamePacket(7, 1));
    EXPECT_EQ(network->RetryCount(), 1) << "this machine records no save";
    // The write goes through the returned record, so the unit records hold something for Reset to
    // empty.
    network->LookupUnitRecord(7)[0] = 12.0f;

    network->Reset();
    EXPECT_EQ(network->ReadyCount(), 0);
    EXPECT_FALSE(network->LevelStart());
    EXPECT_FALSE(network->GameInProgress());
    EXPECT_FALSE(network->SaveDataRequested());
    EXPECT_FALSE(network->GetLoadingSaveGame());
    EXPECT_FALSE(network->IsJoiningInProgress());
    EXPECT_FALSE(network->GameplayTimerWait());
    EXPECT_FALSE(network->HandshakeFlag());
    EXPECT_EQ(network->HandshakeCount(), 0);
    EXPECT_TRUE(network->SendsAllowed());
    EXPECT_TRUE(network->CreationSendsAllowed());
    EXPECT_EQ(network->RetryCount(), 0);
    EXPECT_EQ(network->UnitRecords().Count(), 0);
    // The session itself is left to the code that leaves it.
    EXPECT_TRUE(network->IsInOnlineSession());
    EXPECT_EQ(network->PacketsInUse(), 0u) << "the waiting packet went back to the pool";
    DestroyNetworkManager();
}

TEST(NetworkErrorWatch, OnlyAChangeOfTheSessionSwitchClearsTheError) {
    NetworkErrorManager watch;
    // The three arguments are the kind, the flow state and the content pack; they are read back
    // below as 1 for the flow state, and as -1 and 0 for flow state and pack once cleared.
    watch.Raise(NetworkErrorManager::kKindPartnerLeft, 1, 3);
    // A new watch has its switch off, so setting it to false is no change. Only the step from
    // false to true further down clears the error.
    watch.SetSessionActive(false);   // no change: the error stays
    EXPECT_EQ(watch.State(), NetworkErrorManager::kStateRaised);
    EXPECT_EQ(watch.Kind(), NetworkErrorManager::kKindPartnerLeft);
    EXPECT_EQ(watch.FlowState(), 1);
    watch.SetSessionActive(true);
    EXPECT_EQ(watch.State(), NetworkErrorManager::kStateNone);
    EXPECT_EQ(watch.Kind(), 0);
    EXPECT_EQ(watch.FlowState(), -1);
    EXPECT_EQ(watch.ContentPack(), 0);
    EXPECT_TRUE(watch.SessionActive());

    // The manager's waits read the watch.
    NetworkManagerPC network;
    network.ErrorManager().Raise(NetworkErrorManager::kKindConnectionLost, 1, 0);
    EXPECT_NE(network.ErrorState(), 0);
    // A raised error counts as the end of the wait, so a machine whose partner is gone does not
    // wait on for it.
    EXPECT_TRUE(network.IsGameplayTimerDone());
}

}  // namespace
