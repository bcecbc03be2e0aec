#include "net/input_action_packet.h"

#include "input/input_mode.h"
#include "net/network_manager.h"
#include "net/wire_bytes.h"

InputActionPacket::ReceiveHandler InputActionPacket::s_receiveHandler = nullptr;

InputActionPacket::InputActionPacket(uint16_t action, uint8_t state) {
    net_wire::StoreBE16(m_bytes, action);
    m_bytes[2] = state;
}

uint16_t InputActionPacket::Action() const { return net_wire::LoadBE16(m_bytes); }

void InputActionPacket::Receive() {
    // Only a machine that shares the partner's input takes it.
    if (!IsRemoteInputShared() || s_receiveHandler == nullptr) return;
    s_receiveHandler(Action(), State());
}

void InputActionPacket::SendWhenFlagCleared(bool flag) {
    NetworkManagerPC* network = GetNetworkManager();
    if (IsRemoteInputShared() && !flag && network != nullptr && network->IsInOnlineSession()) {
        network->BroadcastPacket(std::make_unique<InputActionPacket>(kClearedAction, kClearedState));
    }
    SetRemoteInputShared(flag);
}
