// The partner skipped a cinematic: {the cinematic stream's name}. The
// cinematic layer sits beside this one; it closes the named stream through
// the hook the game installs.
#pragma once
#include <cstdint>

#include "net/packets.h"

class CinematicSkipPacket : public TPacket<Packet, CinematicSkipPacketData> {
public:
    static constexpr uint8_t kWireId = 83;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "CinematicSkipPacket";
    CinematicSkipPacket() : TPacket(kWireId) {}
    // The name, cut to 127 characters and zero-filled to the end.
    explicit CinematicSkipPacket(const char* streamName);
    static constexpr int32_t kNameSize = sizeof(CinematicSkipPacketData::name);
    // The received name with an end after it: a peer's 128 bytes need not
    // hold one, and the name is all 128 of them then.
    void Name(char (&out)[kNameSize + 1]) const;
    // Hands the name to the hook; consumed, with no answer.
    bool Receive(NetworkPlayer* player) override;
    struct Hooks {
        // Closes the cinematic stream of that name when one is open.
        void (*skipCinematic)(const char* streamName) = nullptr;
    };
    static Hooks s_hooks;
};
