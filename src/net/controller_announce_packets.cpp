#include "net/controller_announce_packets.h"

#include "net/wire_bytes.h"

using net_wire::LoadBE16;
using net_wire::LoadBE32;
using net_wire::StoreBE16;
using net_wire::StoreBE32;

CreationPacket::CreationPacket(uint16_t networkId, int32_t objectId) {
    StoreBE16(m_bytes, networkId);
    StoreBE32(m_bytes + 2, static_cast<uint32_t>(objectId));
}
uint16_t CreationPacket::NetworkId() const { return LoadBE16(m_bytes); }
int32_t CreationPacket::ObjectId() const { return static_cast<int32_t>(LoadBE32(m_bytes + 2)); }

CreateRemoteControllerPacket::CreateRemoteControllerPacket(uint16_t networkId, uint32_t introUniqueId) {
    StoreBE16(m_bytes, networkId);
    StoreBE32(m_bytes + 2, introUniqueId);
}
uint16_t CreateRemoteControllerPacket::NetworkId() const { return LoadBE16(m_bytes); }
uint32_t CreateRemoteControllerPacket::IntroUniqueId() const { return LoadBE32(m_bytes + 2); }

UberObjectEnterStatePacket::UberObjectEnterStatePacket(uint16_t networkId, uint8_t section, int8_t state,
                                                       bool actionFlag) {
    StoreBE16(m_bytes, networkId);
    m_bytes[2] = section;
    m_bytes[3] = static_cast<uint8_t>(state);
    m_bytes[4] = actionFlag ? 1 : 0;
}
uint16_t UberObjectEnterStatePacket::NetworkId() const { return LoadBE16(m_bytes); }
