/*
 * Finds the local copy behind a received network id and hands it to the installed play handler, or
 * keeps the request waiting while no instance exists.
 */
#include "net/animation_packet.h"

#include "net/network_manager.h"

AnimationPacket::PlayHandler AnimationPacket::s_playHandler = nullptr;

bool AnimationPacket::Receive(NetworkPlayer*) {
    const NetworkManagerPC* net = GetNetworkManager();
    if (net == nullptr) return true;
    InstanceNetworkController* controller = net->FindNetworkObject(NetworkId());
    if (controller == nullptr || controller->instance == nullptr) return false;
    if (s_playHandler != nullptr) s_playHandler(controller->instance, *this);
    return true;
}
