// The pause crossing the wire: a machine that pauses (or resumes) tells its
// partner. Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "net/packets.h"

// {id, state byte: 0 pause, 1 resume; flag byte: the sender waits to resume}.
class PauseScreenPacket : public TPacket<Packet, PauseScreenData> {
public:
    static constexpr uint8_t kWireId = 41;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "PauseScreenPacket";
    static constexpr uint8_t kPause = 0;
    static constexpr uint8_t kResume = 1;
    PauseScreenPacket() : TPacket(kWireId) {}
    PauseScreenPacket(uint8_t state, uint8_t flag) : TPacket(kWireId) {
        Record().resume = state;
        Record().waiting = flag;
    }
    uint8_t State() const { return Record().resume; }
    uint8_t Flag() const { return Record().waiting; }
    bool Receive(NetworkPlayer* player) override;
    // Tells the partner this machine paused (waiting to resume: flag 1) or
    // resumed.
    static void SendPause();
    static void SendUnpause();

    // The receiving machine's handling, installed by whoever pauses there;
    // false: not handled yet, the packet waits in the retry list. None: the
    // packet is consumed and nothing happens.
    using ReceiveHandler = bool (*)(const PauseScreenPacket& packet);
    static ReceiveHandler s_receiveHandler;
};
