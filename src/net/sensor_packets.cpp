/*
 * Carries a sensor's on or off state between machines: Send broadcasts it, and Receive passes a
 * received one to the handler, if installed.
 */
#include "net/sensor_packets.h"

#include "net/network_manager.h"

SensorEnablePacket::ReceiveHandler SensorEnablePacket::s_receiveHandler = nullptr;
int32_t SensorEnablePacket::s_sent = 0;

bool SensorEnablePacket::Receive(NetworkPlayer*) {
    if (s_receiveHandler != nullptr) s_receiveHandler(NetworkId(), Enable());
    return true;
}

bool SensorEnablePacket::Send(uint16_t networkId, bool enable) {
    // Counts every call, including those that find no manager.
    ++s_sent;
    NetworkManagerPC* manager = GetNetworkManager();
    if (manager == nullptr) return false;
    SensorEnablePacket packet(networkId, enable);
    return manager->BroadcastPacket(packet) > 0;
}
