#include "net/pause_screen_packet.h"

PauseScreenPacket::ReceiveHandler PauseScreenPacket::s_receiveHandler = nullptr;

bool PauseScreenPacket::Receive(NetworkPlayer*) {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
    return true;
}
