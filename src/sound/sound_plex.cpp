#include "sound/sound_plex.h"

namespace qel {

SoundPlex* SoundPlex::Update(float dt) {
    if ((state & 0x0F) == 5) return nullptr;
    if (m_delay > 0.0f && dt > 0.0f) m_delay -= dt;
    if (m_delay <= 0.0f && (state & 0x0F) < 3) state = static_cast<uint8_t>((state & 0xF0) | 3);
    return this;
}

void SoundPlex::Command(int32_t command) {
    if (command == 1 || command == 4 || command == 5 || command == 6) state = static_cast<uint8_t>((state & 0xF0) | 5);
}

SoundPlex* SoundPlex_Create(int32_t definitionId, const SoundValues*, const Sound3DBlock*, SoundOwner*, float delay) {
    if (definitionId < 0) return nullptr;
    auto* node = new SoundPlex;
    node->m_definition = definitionId;
    node->m_delay = delay;
    return node;
}

}  // namespace qel
