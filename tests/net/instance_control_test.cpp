// Control of a shared instance moving between the two machines: the hand-over
// of an instance this machine controls, taking one the partner hands over, the
// partner's switch, and what each side refuses.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "net/instance_control_packets.h"
#include "net/network_manager.h"

namespace {

// One call to the transition sender, its arguments in the order the sender gets them.
struct SentTransition {
    uint16_t id;
    uint32_t flag;
    uint16_t index;
};
// At namespace scope so that the sender installed in SetUp can reach it without a capture. It
// outlives a test, so SetUp empties it.
std::vector<SentTransition> g_controlTransitions;

// Runs each test as the host of an online session with one partner. Own and Follow put an instance
// on either side of the control split: localController is set for this machine's, netController
// for the partner's.
class InstanceControl : public ::testing::Test {
protected:
    void SetUp() override {
        network = CreateNetworkManager();
        network->SetSession(true, true, 1);
        g_controlTransitions.clear();
        InstanceTakeControlPacket::s_transitionSender = [](uint16_t id, uint32_t flag, uint16_t index) {
            g_controlTransitions.push_back({id, flag, index});
        };
        // The counters are static and carry over from test to test; the tests compare them with
        // absolute values.
        InstanceTakeControlPacket::s_ignored = InstanceSwitchPacket::s_ignored = 0;
    }
    void TearDown() override {
        InstanceTakeControlPacket::s_transitionSender = nullptr;
        // The instances leave the manager while it still exists, and their controller pointers are
        // cleared before it is destroyed.
        for (Instance& i : instances) {
            network->RemoveInstance(&i, false);
            i.localController = i.netController = nullptr;
        }
        DestroyNetworkManager();
    }
    // Instance `i` under this machine's control.
    InstanceNetworkController* Own(int32_t i) {
        // Creating a local controller and attaching it are two steps here; Follow needs only one,
        // as CreateRemoteController fills in netController itself.
        InstanceNetworkController* c = network->CreateLocalController(&instances[i], ControllerCreationData{});
        INSTANCE_SetLocalController(&instances[i], c);
        return c;
    }
    // Instance `i` under the partner's control, known here by `id`.
    InstanceNetworkController* Follow(int32_t i, uint16_t id) {
        return network->CreateRemoteController(&instances[i], id, NetworkControllerKind::kPlain);
    }
    // Takes everything sent since the last call and returns the packets of type T. Packets of
    // other types are used up too, so a second call for another type finds only what was sent in
    // between. The pointers last until the next call.
    template <class T>
    std::vector<const T*> Sent() {
        m_sent = network->TakeSentPackets();
        std::vector<const T*> out;
        for (const auto& p : m_sent)
            if (const auto* t = dynamic_cast<const T*>(p.get())) out.push_back(t);
        return out;
    }

    NetworkManagerPC* network = nullptr;
    std::vector<Instance> instances = std::vector<Instance>(4);

private:
    // Owns the packets that the pointers returned by Sent point into.
    std::vector<std::unique_ptr<Packet>> m_sent;
};

TEST_F(InstanceControl, AHandOverTellsThePartnerAndFollowsItUnderTheSameId) {
    InstanceNetworkController* crate = Own(0);
    InstanceNetworkController* player = Own(1);
    ASSERT_NE(crate, nullptr);
    // Read before the hand-over, which detaches this controller from the instance.
    const uint16_t id = crate->networkId;
    // The second instance travels as the network id of its controller, here the player's.
    network->TransferInstanceControl(crate, &instances[1], 0x12345678u, 0x0203);
    const auto packets = Sent<InstanceTakeControlPacket>();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0]->NetworkId(), id);
    EXPECT_EQ(packets[0]->SecondId(), player->networkId);
    EXPECT_EQ(packets[0]->Flag(), 0x12345678u);
    EXPECT_EQ(packets[0]->Index(), 0x0203);
    const uint8_t* b = packets[0]->Bytes();
    EXPECT_EQ(b[0], InstanceTakeControlPacket::kWireId);
    EXPECT_EQ(b[1], id >> 8) << "network byte order";
    // The flag's top byte comes first: 0x12345678 fills bytes 5 to 8, and the index 0x0203 fills
    // bytes 9 and 10, so byte 10 is 0x03.
    EXPECT_EQ(b[5], 0x12);
    EXPECT_EQ(b[10], 0x03);
    EXPECT_EQ(instances[0].localController, nullptr) << "no longer this machine's";
    ASSERT_NE(instances[0].netController, nullptr);
    EXPECT_EQ(instances[0].netController->networkId, id);
    EXPECT_TRUE(instances[0].netController->IsRemote());
    EXPECT_EQ(network->GetInstanceByNetworkId(id, 255), &instances[0]);
    EXPECT_EQ(network->TransferCount(), 1);
}

TEST_F(InstanceControl, NothingIsHandedOverWithoutAPartnerOrForAControllerThatHoldsNothing) {
    InstanceNetworkController* crate = Own(0);
    // Still online, but with no partner to take the instance.
    network->SetSession(true, true, 0);
    network->TransferInstanceControl(crate);
    EXPECT_TRUE(Sent<InstanceTakeControlPacket>().empty());
    EXPECT_EQ(instances[0].localController, crate);
    network->SetSession(true, true, 1);
    InstanceNetworkController stray;   // no id, no instance
    network->TransferInstanceControl(&stray);
    InstanceNetworkController* remote = Follow(2, 900);
    network->TransferInstanceControl(remote);   // the partner's, not ours to give
    EXPECT_TRUE(Sent<InstanceTakeControlPacket>().empty());
    EXPECT_EQ(instances[2].netController, remote);
    // One refused for want of a partner, one for the stray controller, one for the remote one: the
    // count is of requests, not of hand-overs.
    EXPECT_EQ(network->TransferCount(), 3) << "each request still counts";
}

TEST_F(InstanceControl, TakingAnInstanceMakesALocalControllerAnnouncesItAndRunsTheTransition) {
    Follow(0, 700);
    Own(1);
    const uint16_t second = instances[1].localController->networkId;
    // The partner gives up instance 0, known as 700, and names this machine's controller on
    // instance 1 as the second.
    InstanceTakeControlPacket(700, second, 5, 9).Receive(nullptr);
    ASSERT_NE(instances[0].localController, nullptr);
    EXPECT_EQ(instances[0].localController->networkId, 700);
    EXPECT_EQ(instances[0].netController, nullptr);
    EXPECT_EQ(network->GetInstanceByNetworkId(700, 255), &instances[0]);
    const auto switches = Sent<InstanceSwitchPacket>();
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0]->NetworkId(), 700);
    // The new id and the known id are equal because the instance keeps its id when control moves.
    EXPECT_EQ(switches[0]->KnownId(), 700);
    ASSERT_EQ(g_controlTransitions.size(), 1u);
    // The transition is sent for the second controller's id, not for the instance taken (700).
    EXPECT_EQ(g_controlTransitions[0].id, second);
    EXPECT_EQ(g_controlTransitions[0].flag, 5u);
    EXPECT_EQ(g_controlTransitions[0].index, 9);
    // Without a second controller no transition is sent.
    Follow(2, 701);
    // Flag and index are the same as before, so the zero second id alone holds the transition
    // back; control is still taken.
    InstanceTakeControlPacket(701, 0, 5, 9).Receive(nullptr);
    EXPECT_NE(instances[2].localController, nullptr);
    EXPECT_EQ(g_controlTransitions.size(), 1u);
    EXPECT_EQ(InstanceTakeControlPacket::s_ignored, 0);
}

TEST_F(InstanceControl, APartnerCannotHandOverWhatItDoesNotControl) {
    InstanceNetworkController* mine = Own(0);
    const uint16_t id = mine->networkId;
    InstanceTakeControlPacket(id, 0, 0, 0).Receive(nullptr);        // this machine's own instance
    InstanceTakeControlPacket(4321, 0, 0, 0).Receive(nullptr);      // unknown
    InstanceTakeControlPacket(0, 0, 0, 0).Receive(nullptr);
    // Own, unknown and zero ids each add one; the refused packets change no controller and
    // announce no switch.
    EXPECT_EQ(InstanceTakeControlPacket::s_ignored, 3);
    EXPECT_EQ(instances[0].localController, mine);
    EXPECT_TRUE(Sent<InstanceSwitchPacket>().empty());
    // The partner's switch cannot take this machine's instance either.
    InstanceSwitchPacket(id, id).Receive(nullptr);
    EXPECT_EQ(instances[0].localController, mine);
    EXPECT_EQ(InstanceSwitchPacket::s_ignored, 1);
}

// The partner's switch names a new id first and the id known here second.
TEST_F(InstanceControl, ASwitchAfterAHandOverKeepsTheRemoteController) {
    InstanceNetworkController* crate = Own(0);
    const uint16_t id = crate->networkId;
    network->TransferInstanceControl(crate);
    InstanceNetworkController* remote = instances[0].netController;
    InstanceSwitchPacket(id, id).Receive(nullptr);
    // With equal ids the very same controller stays, and the packet does not count as ignored.
    EXPECT_EQ(instances[0].netController, remote);
    EXPECT_EQ(InstanceSwitchPacket::s_ignored, 0);
    // A new id for it moves the instance to that id.
    InstanceSwitchPacket(id + 50, id).Receive(nullptr);
    ASSERT_NE(instances[0].netController, nullptr);
    EXPECT_EQ(instances[0].netController->networkId, id + 50);
    EXPECT_EQ(network->GetInstanceByNetworkId(id + 50, 255), &instances[0]);
    // The old id must no longer find the instance, or two ids would lead to it.
    EXPECT_EQ(network->GetInstanceByNetworkId(id, 255), nullptr);
}

// The length must match exactly: one byte short and one byte long are both refused, as is a null
// buffer.
TEST_F(InstanceControl, MalformedBytesAreRefused) {
    const InstanceTakeControlPacket take(0x0102, 0x0304, 7, 8);
    const uint8_t* good = take.Bytes();
    ASSERT_NE(InstanceTakeControlPacket::FromBytes(good, InstanceTakeControlPacket::kSize), nullptr);
    EXPECT_EQ(InstanceTakeControlPacket::FromBytes(good, InstanceTakeControlPacket::kSize - 1), nullptr);
    EXPECT_EQ(InstanceTakeControlPacket::FromBytes(good, InstanceTakeControlPacket::kSize + 1), nullptr);
    EXPECT_EQ(InstanceTakeControlPacket::FromBytes(nullptr, InstanceTakeControlPacket::kSize), nullptr);
    uint8_t wrong[InstanceTakeControlPacket::kSize];
    std::copy(good, good + InstanceTakeControlPacket::kSize, wrong);
    // Only the first byte differs from the good packet, so the refusal can come from nothing else.
    wrong[0] = 28;
    EXPECT_EQ(InstanceTakeControlPacket::FromBytes(wrong, InstanceTakeControlPacket::kSize), nullptr);
    const auto copy = InstanceTakeControlPacket::FromBytes(good, InstanceTakeControlPacket::kSize);
    // Each id has two different bytes, so a swapped byte order on reading would show up.
    EXPECT_EQ(copy->NetworkId(), 0x0102);
    EXPECT_EQ(copy->SecondId(), 0x0304);

    const InstanceSwitchPacket sw(0x0506, 0x0708);
    uint8_t bytes[InstanceSwitchPacket::kSize];
    std::copy(sw.Bytes(), sw.Bytes() + InstanceSwitchPacket::kSize, bytes);
    ASSERT_NE(InstanceSwitchPacket::FromBytes(bytes, InstanceSwitchPacket::kSize), nullptr);
    EXPECT_EQ(InstanceSwitchPacket::FromBytes(bytes, 8), nullptr);
    // A word of -1 has 0xFF in every byte, so clearing one byte is enough to spoil it. The same
    // bytes were accepted above.
    bytes[4] = 0;   // the filler word must be -1
    EXPECT_EQ(InstanceSwitchPacket::FromBytes(bytes, InstanceSwitchPacket::kSize), nullptr);
}

}  // namespace
