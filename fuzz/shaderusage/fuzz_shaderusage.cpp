// The level shader-usage list reader: any bytes, never a read past the data,
// never a bit outside the 128-bit set.
#include <cstddef>
#include <cstdint>

#include "render/backend/shader_usage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qel::ShaderUsageMask mask;
    qel::ForEachShaderUsage(data, size, [&](uint32_t, uint32_t bit) {
        if (bit >= 128) __builtin_trap();
        mask.Set(bit);
    });
    qel::ShaderUsageTable table;
    table.Load(data, size);
    return 0;
}
