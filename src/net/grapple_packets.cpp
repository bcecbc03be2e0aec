/*
 * Fills the grapple records from the caller's values and hands received packets to the hook of
 * their own class. The hooks start null, and a packet that arrives before its hook is installed is
 * consumed without effect. Receive returns true whatever the handler decides, so a refused packet
 * is not tried again.
 */
#include "net/grapple_packets.h"

GrappleTargetPacket::ReceiveHandler GrappleTargetPacket::s_receiveHandler = nullptr;
GrappleReleasePacket::ReceiveHandler GrappleReleasePacket::s_receiveHandler = nullptr;
int32_t GrappleTargetPacket::s_ignored = 0;
int32_t GrappleReleasePacket::s_ignored = 0;

GrappleTargetPacket::GrappleTargetPacket(uint16_t ownerId, uint16_t targetId, int16_t section, int16_t markerKey)
    : TPacket(kWireId) {
    Record().ownerId.Set(ownerId);
    Record().targetId.Set(targetId);
    // Signed values cross in unsigned 16-bit fields: -1 goes as 0xFFFF, and Section and MarkerKey
    // cast it back to -1.
    Record().section.Set(static_cast<uint16_t>(section));
    Record().marker.Set(static_cast<uint16_t>(markerKey));
}

bool GrappleTargetPacket::Receive(NetworkPlayer*) {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
    return true;
}

GrappleReleasePacket::GrappleReleasePacket(uint16_t networkId, int16_t reason) : TPacket(kWireId) {
    Record().networkId.Set(networkId);
    Record().value.Set(static_cast<uint16_t>(reason));
}

bool GrappleReleasePacket::Receive(NetworkPlayer*) {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
    return true;
}

GrappleAttachPacket::ReceiveHandler GrappleAttachPacket::s_receiveHandler = nullptr;
GrappleMessagePacket::ReceiveHandler GrappleMessagePacket::s_receiveHandler = nullptr;
int32_t GrappleAttachPacket::s_ignored = 0;
int32_t GrappleMessagePacket::s_ignored = 0;

// Both point arguments decay to pointers, so each must lead to three readable floats.
GrappleAttachPacket::GrappleAttachPacket(uint16_t playerId, uint16_t targetId, uint8_t section, const float pointA[3],
                                         const float pointB[3])
    : TPacket(kWireId) {
    Record().playerId.Set(playerId);
    Record().targetId.Set(targetId);
    // A single byte has no byte order, so it is assigned directly, unlike the wider fields.
    Record().section = section;
    for (int32_t k = 0; k < 3; ++k) {
        Record().pointA.v[k].Set(pointA[k]);
        Record().pointB.v[k].Set(pointB[k]);
    }
}

bool GrappleAttachPacket::Receive(NetworkPlayer*) {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
    return true;
}

GrappleMessagePacket::GrappleMessagePacket(uint16_t networkId, uint32_t code, int16_t value) : TPacket(kWireId) {
    Record().networkId.Set(networkId);
    Record().code.Set(code);
    // Only the value is signed and needs the cast; the code keeps its full 32 bits.
    Record().value.Set(static_cast<uint16_t>(value));
}

bool GrappleMessagePacket::Receive(NetworkPlayer*) {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
    return true;
}
