// The pause crossing the wire: a machine that pauses (or resumes) tells its
// partner. Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "net/packets.h"

// {state byte: 0 pause, 1 resume; flag byte: the sender waits to resume}.
class PauseScreenPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 41;
    static constexpr int32_t kPayloadSize = 2;
    static constexpr uint8_t kPause = 0;
    static constexpr uint8_t kResume = 1;
    PauseScreenPacket(uint8_t state, uint8_t flag) : m_bytes{state, flag} {}
    uint8_t State() const { return m_bytes[0]; }
    uint8_t Flag() const { return m_bytes[1]; }
    const uint8_t* Bytes() const { return m_bytes; }
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<PauseScreenPacket>(*this); }

    // The receiving machine's handling, installed by whoever pauses there;
    // none: the packet is dropped.
    using ReceiveHandler = void (*)(const PauseScreenPacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    uint8_t m_bytes[kPayloadSize];
};
