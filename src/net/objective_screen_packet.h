// The objective screen opened in a session: the partner opens it too, paused
// at the same level play time. Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "net/packets.h"

// {a byte (0), a zero byte, the level play time in milliseconds as its low
// and its high 32-bit word}.
class ObjectiveScreenPacket : public TPacket<Packet, ObjectiveScreenData> {
public:
    static constexpr uint8_t kWireId = 38;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "ObjectiveScreenPacket";
    ObjectiveScreenPacket() : TPacket(kWireId) {}
    ObjectiveScreenPacket(uint8_t flag, uint64_t playTimeMs) : TPacket(kWireId) {
        Record().flag = flag;
        Record().playTime.Set(playTimeMs);
    }
    uint8_t Flag() const { return Record().flag; }
    uint64_t PlayTimeMs() const { return Record().playTime.Get(); }
    bool Receive(NetworkPlayer* player) override;

    // Installed by the pause code: opens the objective screen here as well.
    using ReceiveHandler = void (*)(const ObjectiveScreenPacket& packet);
    static ReceiveHandler s_receiveHandler;
};
