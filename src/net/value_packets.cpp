/*
 * Lays packet fields at fixed byte offsets, integers big-endian, with each getter reading the
 * offset its constructor wrote.
 */
#include "net/value_packets.h"

#include "net/wire_bytes.h"

using net_wire::LoadBE16;
using net_wire::LoadBE32;
using net_wire::StoreBE16;
using net_wire::StoreBE32;

HealPacket::HealPacket(uint16_t networkId, int32_t amount) {
    StoreBE16(m_bytes, networkId);
    // The cast keeps the bit pattern, so a negative amount survives the trip: -2 travels as FF FF
    // FF FE and Amount turns it back.
    StoreBE32(m_bytes + 2, static_cast<uint32_t>(amount));
}
uint16_t HealPacket::NetworkId() const { return LoadBE16(m_bytes); }
int32_t HealPacket::Amount() const { return static_cast<int32_t>(LoadBE32(m_bytes + 2)); }

AnimationPacket::AnimationPacket(uint16_t networkId, uint32_t request, uint8_t packed, int32_t objectId) {
    StoreBE16(m_bytes, networkId);
    StoreBE32(m_bytes + 2, request);
    m_bytes[6] = packed;
    // Offset 7 follows the single packed byte; the store goes byte by byte, so it needs no
    // alignment.
    StoreBE32(m_bytes + 7, static_cast<uint32_t>(objectId));
}
uint16_t AnimationPacket::NetworkId() const { return LoadBE16(m_bytes); }
uint32_t AnimationPacket::Request() const { return LoadBE32(m_bytes + 2); }
int32_t AnimationPacket::ObjectId() const { return static_cast<int32_t>(LoadBE32(m_bytes + 7)); }
