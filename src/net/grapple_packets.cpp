#include "net/grapple_packets.h"

#include "net/wire_bytes.h"

using net_wire::LoadBE16;
using net_wire::StoreBE16;
using net_wire::WellFormed;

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

// ---- the wire form and the receive hand-off ----

GrappleTargetPacket::ReceiveHandler GrappleTargetPacket::s_receiveHandler = nullptr;
GrappleReleasePacket::ReceiveHandler GrappleReleasePacket::s_receiveHandler = nullptr;
int32_t GrappleTargetPacket::s_ignored = 0;
int32_t GrappleReleasePacket::s_ignored = 0;

namespace {

uint16_t LoadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void StoreLE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

std::unique_ptr<GrappleTargetPacket> GrappleTargetPacket::FromBytes(const uint8_t* bytes, int32_t size) {
    if (!WellFormed("GrappleTargetPacket", bytes, size, kSize, kWireId)) return nullptr;
    return std::make_unique<GrappleTargetPacket>(LoadLE16(bytes + 1), LoadLE16(bytes + 3),
                                                 static_cast<int16_t>(LoadLE16(bytes + 5)),
                                                 static_cast<int16_t>(LoadLE16(bytes + 7)));
}

void GrappleTargetPacket::ToBytes(uint8_t out[kSize]) const {
    out[0] = kWireId;
    StoreLE16(out + 1, OwnerId());
    StoreLE16(out + 3, TargetId());
    StoreLE16(out + 5, static_cast<uint16_t>(Section()));
    StoreLE16(out + 7, static_cast<uint16_t>(MarkerKey()));
}

void GrappleTargetPacket::Receive() {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
}

std::unique_ptr<GrappleReleasePacket> GrappleReleasePacket::FromBytes(const uint8_t* bytes, int32_t size) {
    if (!WellFormed("GrappleReleasePacket", bytes, size, kSize, kWireId)) return nullptr;
    return std::make_unique<GrappleReleasePacket>(LoadLE16(bytes + 1), static_cast<int16_t>(LoadLE16(bytes + 3)));
}

void GrappleReleasePacket::ToBytes(uint8_t out[kSize]) const {
    out[0] = kWireId;
    StoreLE16(out + 1, NetworkId());
    StoreLE16(out + 3, static_cast<uint16_t>(Reason()));
}

void GrappleReleasePacket::Receive() {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
}
