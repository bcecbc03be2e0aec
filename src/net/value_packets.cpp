#include "net/value_packets.h"

namespace {

void StoreBE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
void StoreBE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
uint16_t LoadBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t LoadBE32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

}  // namespace

HealPacket::HealPacket(uint16_t networkId, int32_t amount) {
    StoreBE16(m_bytes, networkId);
    StoreBE32(m_bytes + 2, static_cast<uint32_t>(amount));
}
uint16_t HealPacket::NetworkId() const { return LoadBE16(m_bytes); }
int32_t HealPacket::Amount() const { return static_cast<int32_t>(LoadBE32(m_bytes + 2)); }

AnimationPacket::AnimationPacket(uint16_t networkId, uint32_t request, uint8_t packed, int32_t objectId) {
    StoreBE16(m_bytes, networkId);
    StoreBE32(m_bytes + 2, request);
    m_bytes[6] = packed;
    StoreBE32(m_bytes + 7, static_cast<uint32_t>(objectId));
}
uint16_t AnimationPacket::NetworkId() const { return LoadBE16(m_bytes); }
uint32_t AnimationPacket::Request() const { return LoadBE32(m_bytes + 2); }
int32_t AnimationPacket::ObjectId() const { return static_cast<int32_t>(LoadBE32(m_bytes + 7)); }
