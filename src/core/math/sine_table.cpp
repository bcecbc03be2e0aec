#include "core/math/sine_table.h"

#include <array>
#include <cmath>

namespace qel {
namespace {

std::array<int16_t, kSineTableSize> BuildTable() {
    std::array<int16_t, kSineTableSize> table{};
    for (int32_t i = 0; i < kSineTableSize; ++i)
        table[i] = static_cast<int16_t>(std::lround(std::sin(i * (2.0 * 3.14159265358979323846 / kSineTableSize)) * 4096.0));
    return table;
}

const std::array<int16_t, kSineTableSize>& Table() {
    static const std::array<int16_t, kSineTableSize> table = BuildTable();
    return table;
}

}  // namespace

int32_t SinTable(int32_t index) { return Table()[static_cast<uint32_t>(index) & (kSineTableSize - 1)]; }
int32_t CosTable(int32_t index) { return SinTable(index + kSineTableSize / 4); }

}  // namespace qel
