#include "net/grapple_packets.h"

#include "net/wire_bytes.h"

using net_wire::LoadBE16;
using net_wire::StoreBE16;

GrappleTargetPacket::GrappleTargetPacket(uint16_t ownerId, uint16_t targetId, int16_t section, int16_t markerKey) {
    StoreBE16(m_bytes, ownerId);
    StoreBE16(m_bytes + 2, targetId);
    StoreBE16(m_bytes + 4, static_cast<uint16_t>(section));
    StoreBE16(m_bytes + 6, static_cast<uint16_t>(markerKey));
}
uint16_t GrappleTargetPacket::OwnerId() const { return LoadBE16(m_bytes); }
uint16_t GrappleTargetPacket::TargetId() const { return LoadBE16(m_bytes + 2); }
int16_t GrappleTargetPacket::Section() const { return static_cast<int16_t>(LoadBE16(m_bytes + 4)); }
int16_t GrappleTargetPacket::MarkerKey() const { return static_cast<int16_t>(LoadBE16(m_bytes + 6)); }

GrappleReleasePacket::GrappleReleasePacket(uint16_t networkId, int16_t reason) {
    StoreBE16(m_bytes, networkId);
    StoreBE16(m_bytes + 2, static_cast<uint16_t>(reason));
}
uint16_t GrappleReleasePacket::NetworkId() const { return LoadBE16(m_bytes); }
int16_t GrappleReleasePacket::Reason() const { return static_cast<int16_t>(LoadBE16(m_bytes + 2)); }
