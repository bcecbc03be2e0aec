#include "net/cinematic_skip_packet.h"

#include <cstring>

CinematicSkipPacket::Hooks CinematicSkipPacket::s_hooks;

CinematicSkipPacket::CinematicSkipPacket(const char* streamName) : TPacket(kWireId) {
    std::memset(Record().name, 0, sizeof Record().name);
    if (streamName != nullptr) std::strncpy(Record().name, streamName, sizeof Record().name - 1);
}

void CinematicSkipPacket::Name(char (&out)[sizeof(CinematicSkipPacketData::name)]) const {
    // A peer's 128 bytes need not hold an end: the last one becomes it.
    std::memcpy(out, Record().name, sizeof out);
    out[sizeof out - 1] = '\0';
}

bool CinematicSkipPacket::Receive(NetworkPlayer*) {
    char name[sizeof(CinematicSkipPacketData::name)];
    Name(name);
    if (s_hooks.skipCinematic != nullptr) s_hooks.skipCinematic(name);
    return true;
}
