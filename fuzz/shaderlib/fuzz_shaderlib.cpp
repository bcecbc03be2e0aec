// Shader libraries from arbitrary bytes, streamed in random chunks: a table
// that does not fit its data must come back with no variants, never a read
// past the library's buffer, and every variant index is answered.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/backend/pc_shader_lib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    uint32_t seed = raw[0] | 1;
    const std::vector<uint8_t> bytes(raw + 1, raw + size);
    auto* lib = new qel::PCShaderLib(static_cast<uint32_t>(bytes.size()));
    uint32_t at = 0;
    const uint32_t total = static_cast<uint32_t>(bytes.size());
    do {
        seed = seed * 1103515245u + 12345u;
        const uint32_t n = std::min<uint32_t>(total - at, 1 + (seed >> 16) % 61);
        std::vector<uint8_t> chunk(bytes.begin() + at, bytes.begin() + at + n);
        lib->ReceiveData(chunk.data(), at, n, at + n == total);
        at += n;
    } while (at < total);
    if (const qel::PCShaderTable* table = lib->Table()) {
        for (uint32_t i = 0; i <= table->VariantCount(); ++i)
            if (qel::PCShaderBase* s = table->GetShaderVariant(i))
                if (s->Tokens().empty()) __builtin_trap();  // a checked entry has code
    }
    lib->Release();
    return 0;
}
