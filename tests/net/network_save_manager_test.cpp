// Checkpoint saves in a session: the host confirms each save to both
// machines; a confirmation waits until this machine saved too and the
// checkpoint is here, then ends the recording of that save.
#include <gtest/gtest.h>

#include <memory>

#include "net/network_manager.h"
#include "net/network_save_manager.h"
#include "support/net_delivery.h"

namespace {

bool g_checkpointHere = true;

class NetworkSaves : public ::testing::Test {
protected:
    void SetUp() override {
        g_checkpointHere = true;
        SaveGamePacket::s_instanceExists = [](uint32_t id) { return g_checkpointHere && id == 40; };
    }
    void TearDown() override {
        SaveGamePacket::s_instanceExists = nullptr;
        DestroyNetworkManager();
    }
    static NetworkManagerPC* Session(bool online, bool host) {
        NetworkManagerPC* network = CreateNetworkManager();
        network->SetSession(online, host, online ? 1 : 0);
        return network;
    }
    static int32_t SentConfirmations(NetworkManagerPC* network, uint32_t id) {
        int32_t n = 0;
        for (const std::unique_ptr<Packet>& packet : network->TakeSentPackets()) {
            const auto* save = dynamic_cast<const SaveGamePacket*>(packet.get());
            if (save != nullptr && save->CheckpointIntroId() == id && save->SaveFlag() == 1) ++n;
        }
        return n;
    }
};

}  // namespace

TEST(SaveGamePacketLayout, IntroIdInNetworkOrderThenTheFlag) {
    const SaveGamePacket packet(0x01020304u, 1);
    const uint8_t expected[SaveGamePacket::kSize] = {93, 0x01, 0x02, 0x03, 0x04, 1};
    for (int32_t i = 0; i < SaveGamePacket::kSize; ++i) EXPECT_EQ(packet.Bytes()[i], expected[i]) << i;
    EXPECT_EQ(packet.CheckpointIntroId(), 0x01020304u);
    EXPECT_EQ(SaveGamePacket::kWireId, 93);
}

// The host's save goes to the partner and to itself, its own copy at once;
// that copy waits while the checkpoint is not here, then writes out the
// records kept since the save (the last record of a network id wins) and ends
// the recording.
TEST_F(NetworkSaves, TheHostConfirmsItsSaveToBothMachinesOnceTheCheckpointIsHere) {
    NetworkManagerPC* network = Session(true, true);
    NetworkSaveManager& saves = network->SaveManager();
    saves.InstanceAdd(5, 100, false);
    EXPECT_EQ(saves.RecordCount(), 0u) << "nothing is recorded outside a save";

    g_checkpointHere = false;
    NET_CheckpointSaved(40);
    EXPECT_EQ(saves.State(), NetworkSaveManager::kStateRecording);
    EXPECT_EQ(saves.PendingSaves(), 1);
    EXPECT_EQ(SentConfirmations(network, 40), 1);
    EXPECT_EQ(network->RetryCount(), 1) << "its own copy came back at once and waits";
    saves.InstanceAdd(5, 100, false);
    saves.InstanceAdd(5, 100, true);
    saves.InstanceAdd(6, 101, false);
    EXPECT_EQ(saves.RecordCount(), 2u);

    network->Update();
    EXPECT_EQ(saves.State(), NetworkSaveManager::kStateRecording);
    EXPECT_EQ(network->RetryCount(), 1);
    g_checkpointHere = true;
    network->Update();
    EXPECT_EQ(network->RetryCount(), 0);
    EXPECT_EQ(saves.State(), NetworkSaveManager::kStateIdle);
    EXPECT_EQ(saves.PendingSaves(), 0);
    EXPECT_EQ(saves.RecordCount(), 0u);
}

// The partner sends nothing; the host's confirmation waits until the partner
// saved at the checkpoint too. Two saves need two confirmations.
TEST_F(NetworkSaves, APartnersConfirmationWaitsForItsOwnSave) {
    NetworkManagerPC* network = Session(true, false);
    NetworkSaveManager& saves = network->SaveManager();
    NET_Deliver(SaveGamePacket(40, 1));
    EXPECT_EQ(network->RetryCount(), 1);
    NET_CheckpointSaved(40);
    NET_CheckpointSaved(40);
    EXPECT_EQ(SentConfirmations(network, 40), 0);
    EXPECT_EQ(saves.PendingSaves(), 2);
    network->Update();
    EXPECT_EQ(network->RetryCount(), 0);
    EXPECT_EQ(saves.PendingSaves(), 1);
    EXPECT_EQ(saves.State(), NetworkSaveManager::kStateRecording);
    NET_Deliver(SaveGamePacket(40, 1));
    EXPECT_EQ(saves.State(), NetworkSaveManager::kStateIdle);
}

TEST_F(NetworkSaves, OutsideASessionACheckpointSaveSendsAndRecordsNothing) {
    NetworkManagerPC* network = Session(false, true);
    NET_CheckpointSaved(40);
    EXPECT_EQ(network->SaveManager().State(), NetworkSaveManager::kStateIdle);
    EXPECT_EQ(network->SaveManager().PendingSaves(), 0);
    network->Update();
    EXPECT_EQ(SentConfirmations(network, 40), 0);
    DestroyNetworkManager();
    NET_CheckpointSaved(40);   // no manager at all
}
