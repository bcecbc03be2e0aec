/*
 * Passes a received packet to the handler, if installed, and never asks for a retry.
 */
#include "net/objective_screen_packet.h"

ObjectiveScreenPacket::ReceiveHandler ObjectiveScreenPacket::s_receiveHandler = nullptr;

bool ObjectiveScreenPacket::Receive(NetworkPlayer*) {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
    return true;
}
