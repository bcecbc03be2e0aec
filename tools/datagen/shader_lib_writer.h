// Writes shader tables and shader libraries: a table is a u32 offset-array
// size (variants x 4), a u32 total size, one u32 offset per variant
// (0xFFFFFFFF: no shader), then the entries; an entry is a 16-byte header
// (u32 family id, u16 length with the header, u16 0, u64 hash) and a shader
// token stream. A library is a u32 kind word (0 vertex, else pixel) and a table.
#pragma once
#include <cstdint>
#include <vector>

#include "datagen/archive_writer.h"

namespace datagen {

struct ShaderEntrySpec {
    uint32_t familyId = 0;
    uint64_t hash = 0;                // 0: never shared
    std::vector<uint32_t> tokens;     // version token first, end token last
};

// `variants[i]` is an index into `entries`, or -1 for no shader; several
// variants may name one entry.
Bytes BuildShaderTable(const std::vector<ShaderEntrySpec>& entries, const std::vector<int>& variants);
Bytes BuildShaderLibrary(uint32_t kind, const Bytes& table);
// A token stream that only declares its version: vs_3_0 or ps_3_0, then the end token.
std::vector<uint32_t> MinimalShaderTokens(bool pixel);

}  // namespace datagen
