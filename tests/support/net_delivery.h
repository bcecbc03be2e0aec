// Delivers a packet as a peer's message arrives: its bytes go through the
// network manager's dispatcher, so a handler that cannot act yet leaves the
// packet on the retry list. Nothing without a network manager.
#pragma once
#include <cstdint>

#include "net/network_manager.h"
#include "net/packet_catalogue.h"

inline void NET_Deliver(const Packet& packet, NetworkPlayer* sender = nullptr) {
    uint8_t bytes[kPacketBlockSize];
    const int32_t n = packet.Serialize(bytes);
    if (NetworkManagerPC* net = GetNetworkManager()) net->ReceivePackets(sender, bytes, static_cast<uint32_t>(n));
}
