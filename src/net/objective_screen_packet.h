// The objective screen opened in a session: the partner opens it too, paused
// at the same level play time. Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "net/packets.h"

// {a byte (0), a zero byte, the level play time in milliseconds as its low
// and its high 32-bit word}; the words little-endian, as the gameplay-start
// handshake carries its time.
class ObjectiveScreenPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 38;
    static constexpr int32_t kPayloadSize = 10;
    ObjectiveScreenPacket(uint8_t flag, uint64_t playTimeMs);
    uint8_t Flag() const { return m_bytes[0]; }
    uint64_t PlayTimeMs() const;
    const uint8_t* Bytes() const { return m_bytes; }
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<ObjectiveScreenPacket>(*this); }

    // Installed by the pause code: opens the objective screen here as well.
    using ReceiveHandler = void (*)(const ObjectiveScreenPacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    uint8_t m_bytes[kPayloadSize] = {};
};
