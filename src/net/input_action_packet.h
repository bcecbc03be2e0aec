// The co-op partner's input actions: while the remote-input flag is set, the
// partner's action states are written into this machine's action map (an
// action number past the map's records is dropped). Clearing the flag tells
// the partner with one last action. Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "net/packets.h"

// {action index, action state}.
class InputActionPacket : public TPacket<Packet, InputActionPacketData> {
public:
    static constexpr uint8_t kWireId = 101;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "InputActionPacket";
    // What clearing the shared-input flag sends.
    static constexpr uint16_t kClearedAction = 13;
    static constexpr uint8_t kClearedState = 20;

    InputActionPacket() : TPacket(kWireId) {}
    InputActionPacket(uint16_t action, uint8_t state) : TPacket(kWireId) {
        Record().action.Set(action);
        Record().state = state;
    }
    uint16_t Action() const { return Record().action.Get(); }
    uint8_t State() const { return Record().state; }
    bool Receive(NetworkPlayer* player) override;

    // Stores the remote-input flag; going from set to clear in an online
    // session first broadcasts {13, 20} to the partner.
    static void SendWhenFlagCleared(bool flag);

    // The player whose action map takes the partner's states: this machine's
    // own player, who reads the first controller.
    static constexpr int32_t kReceivingPlayer = 0;
};
