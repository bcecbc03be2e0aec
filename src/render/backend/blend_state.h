// The render-state word of an effect draw mode: what the effect and particle
// code hands the device's primitive calls instead of a blend mode of its own.
#pragma once
#include <cstdint>

namespace qel {

// Low nibble 1 -> blend 5, 2 -> 4, 3 -> 6, 4 -> 7, 5 -> 10, any other ->
// 1 unless mode bit 13 (else 0); mode bit 11 -> bit 15; bits 14 and up move
// to bits 18 and up; 0x40 (no culling) unless mode bit 4; 0x600 (no depth
// pass, always on top) with mode bit 10.
uint32_t BlendStateOfDrawMode(uint32_t mode);

}  // namespace qel
