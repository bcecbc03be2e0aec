#include "net/pause_screen_packet.h"

PauseScreenPacket::ReceiveHandler PauseScreenPacket::s_receiveHandler = nullptr;

void PauseScreenPacket::Receive() {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
}
