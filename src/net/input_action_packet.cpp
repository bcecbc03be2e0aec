#include "net/input_action_packet.h"

#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "input/input_mode.h"
#include "net/network_manager.h"
#include "net/wire_bytes.h"

InputActionPacket::InputActionPacket(uint16_t action, uint8_t state) {
    net_wire::StoreBE16(m_bytes, action);
    m_bytes[2] = state;
}

uint16_t InputActionPacket::Action() const { return net_wire::LoadBE16(m_bytes); }

void InputActionPacket::Receive() {
    // Only a machine that shares the partner's input takes it.
    if (!IsRemoteInputShared()) return;
    if (InputActionRecord* record = INPUT_GetActionRecord(kReceivingPlayer, Action())) record->state = State();
}

void InputActionPacket::SendWhenFlagCleared(bool flag) {
    NetworkManagerPC* network = GetNetworkManager();
    if (IsRemoteInputShared() && !flag && network != nullptr && network->IsInOnlineSession()) {
        network->BroadcastPacket(std::make_unique<InputActionPacket>(kClearedAction, kClearedState));
    }
    SetRemoteInputShared(flag);
}
