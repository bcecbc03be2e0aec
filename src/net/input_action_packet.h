// The co-op partner's input actions: while the remote-input flag is set, the
// partner's action states are written into this machine's action map (an
// action number past the map's records is dropped). Clearing the flag tells
// the partner with one last action. Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "net/packets.h"

// {16-bit action index, action state} in network byte order.
class InputActionPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 101;
    static constexpr int32_t kPayloadSize = 3;
    // What clearing the shared-input flag sends.
    static constexpr uint16_t kClearedAction = 13;
    static constexpr uint8_t kClearedState = 20;

    InputActionPacket(uint16_t action, uint8_t state);
    uint16_t Action() const;
    uint8_t State() const { return m_bytes[2]; }
    const uint8_t* Bytes() const { return m_bytes; }
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<InputActionPacket>(*this); }

    // Stores the remote-input flag; going from set to clear in an online
    // session first broadcasts {13, 20} to the partner.
    static void SendWhenFlagCleared(bool flag);

    // The player whose action map takes the partner's states: this machine's
    // own player, who reads the first controller.
    static constexpr int32_t kReceivingPlayer = 0;

private:
    uint8_t m_bytes[kPayloadSize] = {0, 0, 0};
};
