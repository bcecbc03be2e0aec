/*
 * Carries a cinematic stream's name in a fixed-size field and passes a terminated copy to the
 * installed skip hook.
 */
#include "net/cinematic_skip_packet.h"

#include <cstring>

CinematicSkipPacket::Hooks CinematicSkipPacket::s_hooks;

CinematicSkipPacket::CinematicSkipPacket(const char* streamName) : TPacket(kWireId) {
    std::memset(Record().name, 0, sizeof Record().name);
    // Copying one byte less than the field keeps the zero written by memset at its end.
    if (streamName != nullptr) std::strncpy(Record().name, streamName, sizeof Record().name - 1);
}

void CinematicSkipPacket::Name(char (&out)[kNameSize + 1]) const {
    std::memcpy(out, Record().name, kNameSize);
    out[kNameSize] = '\0';
}

bool CinematicSkipPacket::Receive(NetworkPlayer*) {
    char name[kNameSize + 1];
    Name(name);
    if (s_hooks.skipCinematic != nullptr) s_hooks.skipCinematic(name);
    return true;
}
