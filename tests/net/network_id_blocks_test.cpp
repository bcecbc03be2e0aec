// Network ids in a session: the host gives them from its counter, a joining
// machine takes blocks of it and its controllers wait while it has none.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "instance/record/instance.h"
#include "net/network_id_packets.h"
#include "net/network_manager.h"

namespace {

class NetworkIDBlocks : public ::testing::Test {
protected:
    void SetUp() override { network = CreateNetworkManager(); }
    void TearDown() override {
        for (Instance& i : instances) network->RemoveInstance(&i, false);
        DestroyNetworkManager();
    }
    NetworkManagerPC* network = nullptr;
    std::vector<Instance> instances = std::vector<Instance>(50);
};

// The host has given ids 1 to 40: the partner's request for 10,000 gets 41 to
// 10,040 and the host's own next id is 10,041.
TEST_F(NetworkIDBlocks, TheHostGivesTheNextIdsOfItsCounterAndMovesPastThem) {
    network->SetSession(true, true, 1);
    for (int32_t i = 0; i < 40; ++i) ASSERT_NE(network->CreateLocalController(&instances[i], ControllerCreationData{}), nullptr);
    EXPECT_EQ(network->NextNetworkID(), 41);
    // Each controller went out as its creation packet, carrying its id.
    const std::vector<std::unique_ptr<Packet>> created = network->TakeSentPackets();
    ASSERT_EQ(created.size(), 40u);
    for (size_t i = 0; i < created.size(); ++i) {
        const auto* creation = dynamic_cast<const InstanceCreationPacket*>(created[i].get());
        ASSERT_NE(creation, nullptr) << i;
        EXPECT_EQ(creation->NetworkId(), i + 1);
    }
    NetworkIDRequestPacket(NetworkManagerPC::kNetworkIDBlockRequest).Receive(nullptr);
    const std::vector<std::unique_ptr<Packet>> sent = network->TakeSentPackets();
    ASSERT_EQ(sent.size(), 1u);
    const auto* block = dynamic_cast<const NetworkIDAllocationPacket*>(sent[0].get());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->First(), 41);
    EXPECT_EQ(block->Last(), 10040);
    EXPECT_EQ(network->CreateLocalController(&instances[40], ControllerCreationData{})->networkId, 10041);
}

// Without a block, three controllers all wait with id 0 behind one request;
// the block gives them ids, newest first, into their instances' local slots.
TEST_F(NetworkIDBlocks, AJoiningMachinesControllersWaitForOneBlockAndThenTakeItsIds) {
    network->SetSession(true, false, 1);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(network->CreateLocalController(&instances[i], ControllerCreationData{}), nullptr);
    EXPECT_EQ(network->PendingControllerCount(), 3);
    EXPECT_TRUE(network->NetworkIDRequestOutstanding());
    std::vector<std::unique_ptr<Packet>> sent = network->TakeSentPackets();
    ASSERT_EQ(sent.size(), 1u);
    const auto* request = dynamic_cast<const NetworkIDRequestPacket*>(sent[0].get());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->Count(), 10000);

    NetworkIDAllocationPacket(41, 10040).Receive(nullptr);
    EXPECT_EQ(network->PendingControllerCount(), 0);
    EXPECT_FALSE(network->NetworkIDRequestOutstanding());
    ASSERT_NE(instances[2].localController, nullptr);
    EXPECT_EQ(instances[2].localController->networkId, 41);
    EXPECT_EQ(instances[1].localController->networkId, 42);
    EXPECT_EQ(instances[0].localController->networkId, 43);
    EXPECT_EQ(network->GetInstanceByNetworkId(41, 255), &instances[2]);
    EXPECT_EQ(network->CreateLocalController(&instances[3], ControllerCreationData{})->networkId, 44);
}

// A block too small for the waiting controllers serves the oldest ones last
// and asks again; an instance removed while waiting takes its controller
// with it.
TEST_F(NetworkIDBlocks, ASpentBlockAsksAgainAndARemovedInstanceStopsWaiting) {
    network->SetSession(true, false, 1);
    for (int32_t i = 0; i < 4; ++i) network->CreateLocalController(&instances[i], ControllerCreationData{});
    network->RemoveInstance(&instances[1], false);
    EXPECT_EQ(network->PendingControllerCount(), 3);
    network->TakeSentPackets();
    NetworkIDAllocationPacket(100, 101).Receive(nullptr);
    EXPECT_EQ(instances[3].localController->networkId, 100);
    EXPECT_EQ(instances[2].localController->networkId, 101);
    EXPECT_EQ(instances[0].localController, nullptr);
    EXPECT_EQ(instances[1].localController, nullptr);
    EXPECT_EQ(network->PendingControllerCount(), 1);
    // The two served are announced as they get their ids, newest first; then
    // one request for the one still waiting.
    const std::vector<std::unique_ptr<Packet>> sent = network->TakeSentPackets();
    ASSERT_EQ(sent.size(), 3u);
    const auto* first = dynamic_cast<const InstanceCreationPacket*>(sent[0].get());
    const auto* second = dynamic_cast<const InstanceCreationPacket*>(sent[1].get());
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_EQ(first->NetworkId(), 100);
    EXPECT_EQ(second->NetworkId(), 101);
    EXPECT_NE(dynamic_cast<const NetworkIDRequestPacket*>(sent[2].get()), nullptr);
    // A malformed block (last before first) changes nothing.
    NetworkIDAllocationPacket(300, 200).Receive(nullptr);
    EXPECT_EQ(network->PendingControllerCount(), 1);

    // Leaving the session starts the ids again and drops what waits.
    EXPECT_EQ(network->LeaveGame(), 1);
    EXPECT_EQ(network->PendingControllerCount(), 0);
    EXPECT_EQ(network->NextNetworkID(), 1);
    EXPECT_EQ(network->NetworkIDBlockLast(), 0);
}

}  // namespace
