#include "net/grapple_packets.h"

GrappleTargetPacket::ReceiveHandler GrappleTargetPacket::s_receiveHandler = nullptr;
GrappleReleasePacket::ReceiveHandler GrappleReleasePacket::s_receiveHandler = nullptr;
int32_t GrappleTargetPacket::s_ignored = 0;
int32_t GrappleReleasePacket::s_ignored = 0;

GrappleTargetPacket::GrappleTargetPacket(uint16_t ownerId, uint16_t targetId, int16_t section, int16_t markerKey)
    : TPacket(kWireId) {
    Record().ownerId.Set(ownerId);
    Record().targetId.Set(targetId);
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
