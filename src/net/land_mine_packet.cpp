/*
 * Copies the network id and three state bytes, unchanged and in argument order, into a stack
 * packet that the network manager broadcasts.
 */
#include "net/land_mine_packet.h"

#include "net/network_manager.h"
#include "net/packet_kinds.h"

void LandMinePacket_Broadcast(uint16_t networkId, uint8_t first, uint8_t second, uint8_t third) {
    NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr) return;
    LandMinePacket packet;
    LandMineData& record = packet.Record();
    record.networkId.Set(networkId);
    record.state[0] = first;
    record.state[1] = second;
    record.state[2] = third;
    net->BroadcastPacket(packet);
}
