/*
 * Broadcasts this machine's pause or resume when a partner is present, and passes an arriving one
 * to the installed handler, whose answer says whether it was handled.
 */
#include "net/pause_screen_packet.h"

#include "net/network_manager.h"

PauseScreenPacket::ReceiveHandler PauseScreenPacket::s_receiveHandler = nullptr;

bool PauseScreenPacket::Receive(NetworkPlayer*) { return s_receiveHandler == nullptr || s_receiveHandler(*this); }

namespace {
void Broadcast(uint8_t state, uint8_t flag) {
    if (NetworkManagerPC* network = GetNetworkManager(); network != nullptr && network->HasPartner())
        network->BroadcastPacket(PauseScreenPacket(state, flag));
}
}  // namespace

void PauseScreenPacket::SendPause() { Broadcast(kPause, 1); }
void PauseScreenPacket::SendUnpause() { Broadcast(kResume, 0); }
