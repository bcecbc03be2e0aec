/*
 * Hands id requests and granted id blocks to the network manager; without a manager they are
 * dropped as done.
 */
#include "net/network_id_packets.h"

#include "net/network_manager.h"

bool NetworkIDRequestPacket::Receive(NetworkPlayer*) {
    if (NetworkManagerPC* network = GetNetworkManager()) network->ReceiveNetworkIDRequest(Count());
    return true;
}

bool NetworkIDAllocationPacket::Receive(NetworkPlayer*) {
    if (NetworkManagerPC* network = GetNetworkManager()) network->ReceiveNetworkIDAllocation(First(), Last());
    return true;
}
