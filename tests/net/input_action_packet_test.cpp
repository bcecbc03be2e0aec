// The partner's input actions and the shared-input flag that lets them in.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "input/input_action_map.h"
#include "input/input_controller.h"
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
            EXPECT_EQ(packet->Bytes()[0], InputActionPacket::kWireId);
            EXPECT_EQ(packet->Bytes()[1], 13);   // the action index travels little-endian
            EXPECT_EQ(packet->Bytes()[2], 0);
        }
        network->SetSession(false, false, 0);
        DestroyNetworkManager();
    }
    SetRemoteInputShared(false);
}

// A partner's action state reaches this machine's player's action record
// only while this machine shares the partner's input; an action number past
// the records is dropped.
TEST(InputActionPackets, AReceivedActionIsTakenOnlyWhileInputIsShared) {
    InputController controller(nullptr);
    controller.SetBindingTable(nullptr, 0);
    gInputControllers[InputActionPacket::kReceivingPlayer] = &controller;
    InputActionRecord* record = INPUT_GetActionRecord(InputActionPacket::kReceivingPlayer, 40);
    ASSERT_NE(record, nullptr);
    SetRemoteInputShared(false);
    InputActionPacket(40, 0x14).Receive(nullptr);
    EXPECT_EQ(record->state, 0u);
    SetRemoteInputShared(true);
    InputActionPacket(40, 0x14).Receive(nullptr);
    EXPECT_EQ(record->state, 0x14u);
    InputActionPacket(300, 4).Receive(nullptr);  // no such action: nothing is written
    InputActionPacket(255, 4).Receive(nullptr);
    EXPECT_EQ(INPUT_GetActionRecord(InputActionPacket::kReceivingPlayer, 255)->state, 4u);
    EXPECT_EQ(record->state, 0x14u);
    gInputControllers[InputActionPacket::kReceivingPlayer] = nullptr;
    SetRemoteInputShared(false);
}

}  // namespace
