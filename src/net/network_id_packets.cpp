#include "net/network_id_packets.h"

#include "net/network_manager.h"
#include "net/wire_bytes.h"

using net_wire::LoadBE16;
using net_wire::StoreBE16;

NetworkIDRequestPacket::NetworkIDRequestPacket(uint16_t count) { StoreBE16(m_bytes, count); }
uint16_t NetworkIDRequestPacket::Count() const { return LoadBE16(m_bytes); }
void NetworkIDRequestPacket::Receive() {
    if (NetworkManagerPC* network = GetNetworkManager()) network->ReceiveNetworkIDRequest(Count());
}

NetworkIDAllocationPacket::NetworkIDAllocationPacket(uint16_t first, uint16_t last) {
    StoreBE16(m_bytes, first);
    StoreBE16(m_bytes + 2, last);
}
uint16_t NetworkIDAllocationPacket::First() const { return LoadBE16(m_bytes); }
uint16_t NetworkIDAllocationPacket::Last() const { return LoadBE16(m_bytes + 2); }
void NetworkIDAllocationPacket::Receive() {
    if (NetworkManagerPC* network = GetNetworkManager()) network->ReceiveNetworkIDAllocation(First(), Last());
}
