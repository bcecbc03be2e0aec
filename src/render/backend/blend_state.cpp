/*
 * Packs an effect draw mode's blend number and flag bits into one render-state word.
 */
#include "render/backend/blend_state.h"

namespace qel {

// Mode 0x402 gives blend 4, 0x40 as bit 4 is clear, and 0x600: 0x644.
uint32_t BlendStateOfDrawMode(uint32_t mode) {
    uint32_t word = 0;
    switch (mode & 0xFu) {
    case 1: word = 5; break;
    case 2: word = 4; break;
    case 3: word = 6; break;
    case 4: word = 7; break;
    case 5: word = 10; break;
    default: word = (~mode >> 13) & 1u; break;
    }
    if (mode & 0x800u) word |= 0x8000u;
    // Mode bits 28 and up are shifted out.
    word |= (mode >> 14) << 18;
    if ((mode & 0x10u) == 0) word |= 0x40u;
    if (mode & 0x400u) word |= 0x600u;
    return word;
}

}  // namespace qel
