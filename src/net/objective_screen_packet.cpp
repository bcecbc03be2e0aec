#include "net/objective_screen_packet.h"

ObjectiveScreenPacket::ReceiveHandler ObjectiveScreenPacket::s_receiveHandler = nullptr;

ObjectiveScreenPacket::ObjectiveScreenPacket(uint8_t flag, uint64_t playTimeMs) {
    m_bytes[0] = flag;
    m_bytes[1] = 0;
    for (int32_t i = 0; i < 8; ++i) m_bytes[2 + i] = static_cast<uint8_t>(playTimeMs >> (8 * i));
}

uint64_t ObjectiveScreenPacket::PlayTimeMs() const {
    uint64_t time = 0;
    for (int32_t i = 7; i >= 0; --i) time = (time << 8) | m_bytes[2 + i];
    return time;
}

void ObjectiveScreenPacket::Receive() {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
}
