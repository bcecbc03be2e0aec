// An animation request an instance played, for the partner's copy of it to
// play the same. Main thread only.
#pragma once
#include <cstdint>

#include "net/packets.h"

struct Instance;

// {network id, animation request record {type, animation id} as the
// animation code keeps it, packed byte (bits 0-5 the processor, bit 6 its
// current track's flag 0x100, bit 7 that track's flag 0x08), object id of the
// animation list the request refers to (signed 16 bits, -1: none)}.
class AnimationPacket : public TPacket<Packet, AnimationPacketData> {
public:
    static constexpr uint8_t kWireId = 10;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "AnimationPacket";
    static constexpr uint8_t kProcessorMask = 0x3F;
    static constexpr uint8_t kFlag100Bit = 0x40;
    static constexpr uint8_t kTrackBit3Bit = 0x80;
    AnimationPacket() : TPacket(kWireId) {}
    AnimationPacket(uint16_t networkId, uint32_t request, uint8_t packed, int32_t objectId) : TPacket(kWireId) {
        Record().networkId.Set(networkId);
        Record().request.Set(request);
        Record().packed = packed;
        Record().objectId.Set(static_cast<uint16_t>(objectId));
    }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    uint32_t Request() const { return Record().request.Get(); }
    uint16_t RequestType() const { return static_cast<uint16_t>(Request() & 0xFFFFu); }
    uint16_t AnimationId() const { return static_cast<uint16_t>(Request() >> 16); }
    uint8_t Packed() const { return Record().packed; }
    int32_t ObjectId() const { return static_cast<int16_t>(Record().objectId.Get()); }
    // Waits until the id names a remote controller with an instance; then
    // the installed player (the animation side's) plays it, and the packet
    // is consumed whatever it found (no animation component, no such
    // processor).
    bool Receive(NetworkPlayer* player) override;
    using PlayHandler = void (*)(Instance* instance, const AnimationPacket& packet);
    static PlayHandler s_playHandler;
};
