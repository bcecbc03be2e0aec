// The engine's 4096-step circle: sine and cosine of index x 2 pi / 4096 in
// fixed point (4096 = 1.0). Indices wrap modulo 4096.
#pragma once
#include <cstdint>

namespace qel {

constexpr int32_t kSineTableSize = 4096;

int32_t SinTable(int32_t index);
int32_t CosTable(int32_t index);

}  // namespace qel
