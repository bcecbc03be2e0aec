// What the state manager reads of a texture object: its device texture, its
// own filter level and level-of-detail bias, and its address bits. Texture
// loading fills these in.
#pragma once
#include <cstdint>

#include "platform/gfx/gfx_api.h"

namespace qel {

class PCTexture {
public:
    gfx::IGfxTexture* m_texture = nullptr;  // null until the device texture exists
    int32_t m_filterLevel = 18;             // the best filter the texture allows
    float m_lodBias = 0.0f;
    uint32_t m_addressBits = 0;             // bit 0 wrap u, bit 1 wrap v, bit 2 wrap w
};

}  // namespace qel
