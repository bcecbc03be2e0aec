// Seeds of the shader-library stream: libraries the writer lays out, behind
// the target's leading chunk-seed byte.
#include "datagen/shader_lib_writer.h"
#include "seeds/seed_registry.h"

namespace {
// Each seed is one byte followed by a whole library, because the target takes the first byte off
// to start its chunk-size generator and streams the rest. The target sets that byte's lowest bit,
// so 4 starts the generator at 5. Most libraries come from the datagen builders; the overlapping
// one is laid out by hand.
fuzzseeds::Bytes WithSeed(uint8_t seed, const fuzzseeds::Bytes& library) {
    fuzzseeds::Bytes out{seed};
    out.insert(out.end(), library.begin(), library.end());
    return out;
}
}  // namespace

VEMRA_FUZZ_SEEDS(shaderlib) {
    using datagen::ShaderEntrySpec;
    const ShaderEntrySpec vs{0x10, 0x1234, datagen::MinimalShaderTokens(false)};
    const ShaderEntrySpec ps{0x20, 0, datagen::MinimalShaderTokens(true)};
    const ShaderEntrySpec ps2{0x21, 0x99, {0xFFFF0200u, 0x00000000u, 0x0000FFFFu}};
    seeds.Input("vertex", WithSeed(1, datagen::BuildShaderLibrary(0, datagen::BuildShaderTable({vs}, {0, -1, 0}))));
    seeds.Input("pixel-shared",
                WithSeed(2, datagen::BuildShaderLibrary(1, datagen::BuildShaderTable({ps, ps2}, {0, 1, 0, 0}))));
    seeds.Input("empty", WithSeed(3, datagen::BuildShaderLibrary(1, datagen::BuildShaderTable({}, {-1, -1}))));
    // Two overlapping entries: the odd variant's family toggle lands on the
    // even entry's length.
    fuzzseeds::Bytes overlap(44, 0);
    // Stores a little-endian word at any byte position; the buffer does not grow, so at + 3 must
    // stay below 44.
    auto put32 = [&overlap](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) overlap[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, 8);
    // The entries start at 16 and 21, five bytes apart. A word at 21 covers bytes 21 to 24 and so
    // shares bytes 21 to 23 with a word at 20.
    put32(8, 16);
    put32(12, 21);
    put32(16, 0x100);
    overlap[20] = 24;
    overlap[25] = 20;
    put32(32, 0xFFFF0200u);
    put32(36, 0xFFFE0000u);
    overlap[40] = 0xFF;
    seeds.Input("overlapping-toggle", WithSeed(4, datagen::BuildShaderLibrary(1, overlap)));
    seeds.Word32("vs_3_0", 0xFFFE0300u);
    seeds.Word32("ps_3_0", 0xFFFF0300u);
    seeds.Word32("no_shader", 0xFFFFFFFFu);
    seeds.Word32("end", 0x0000FFFFu);
}
