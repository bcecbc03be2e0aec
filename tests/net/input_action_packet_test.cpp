// The partner's input actions and the shared-input flag that lets them in.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "input/input_mode.h"
#include "net/input_action_packet.h"
#include "net/network_manager.h"

namespace {

// Clearing a set flag in a session sends {13, 20} once; setting it, clearing
// a clear flag or clearing it offline sends nothing. The flag is stored either
// way.
TEST(InputActionPackets, ClearingTheSharedFlagInASessionTellsThePartner) {
    const struct {
        bool online;
        bool before;
        bool flag;
        bool sent;
    } cases[] = {
        {true, true, false, true},
        {true, false, false, false},
        {true, false, true, false},
        {true, true, true, false},
        {false, true, false, false},
    };
    for (const auto& c : cases) {
        NetworkManagerPC* network = CreateNetworkManager();
        network->SetSession(c.online, true, 1);
        SetRemoteInputShared(c.before);
        InputActionPacket::SendWhenFlagCleared(c.flag);
        EXPECT_EQ(IsRemoteInputShared(), c.flag);
        const std::vector<std::unique_ptr<Packet>> sent = network->TakeSentPackets();
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u) << c.online << c.before << c.flag;
        if (c.sent) {
            const auto* packet = dynamic_cast<const InputActionPacket*>(sent[0].get());
            ASSERT_NE(packet, nullptr);
            EXPECT_EQ(packet->Action(), 13);
            EXPECT_EQ(packet->State(), 20);
            EXPECT_EQ(packet->Bytes()[0], 0);   // the action index travels big-endian
            EXPECT_EQ(packet->Bytes()[1], 13);
        }
        network->SetSession(false, false, 0);
        DestroyNetworkManager();
    }
    SetRemoteInputShared(false);
}

// A partner's action reaches the action map only while this machine shares
// the partner's input.
TEST(InputActionPackets, AReceivedActionIsTakenOnlyWhileInputIsShared) {
    static std::vector<std::pair<uint16_t, uint8_t>> taken;
    taken.clear();
    InputActionPacket::s_receiveHandler = [](uint16_t action, uint8_t state) { taken.emplace_back(action, state); };
    SetRemoteInputShared(false);
    InputActionPacket(300, 4).Receive();
    EXPECT_TRUE(taken.empty());
    SetRemoteInputShared(true);
    InputActionPacket(300, 4).Receive();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].first, 300);
    EXPECT_EQ(taken[0].second, 4);
    InputActionPacket::s_receiveHandler = nullptr;
    SetRemoteInputShared(false);
}

}  // namespace
