/*
 * Serialises shader tables and libraries byte by byte, lowest byte first, whatever the host's byte
 * order. A table is written front to back with placeholders, which are patched once the offsets
 * and the size are known.
 */
#include "datagen/shader_lib_writer.h"

namespace datagen {

namespace {
void Put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Set32(Bytes& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

Bytes BuildShaderTable(const std::vector<ShaderEntrySpec>& entries, const std::vector<int>& variants) {
    Bytes out;
    Put32(out, static_cast<uint32_t>(variants.size() * 4));
    Put32(out, 0);  // total size, set below
    // A variant of -1, or one past the last entry, keeps this placeholder.
    for (size_t i = 0; i < variants.size(); ++i) Put32(out, 0xFFFFFFFF);
    std::vector<uint32_t> offsets;
    for (const ShaderEntrySpec& e : entries) {
        offsets.push_back(static_cast<uint32_t>(out.size()));
        Put32(out, e.familyId);
        // Two tokens give 16 + 8 = 24. The length must fit 16 bits, so 16379 tokens are the limit.
        const uint32_t length = static_cast<uint32_t>(16 + 4 * e.tokens.size());
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.push_back(0);
        out.push_back(0);
        Put32(out, static_cast<uint32_t>(e.hash));
        Put32(out, static_cast<uint32_t>(e.hash >> 32));
        for (uint32_t t : e.tokens) Put32(out, t);
    }
    // Offsets count from the table's start: with two variants the first entry sits at 16. The
    // library's kind word is not included.
    for (size_t i = 0; i < variants.size(); ++i)
        if (variants[i] >= 0 && static_cast<size_t>(variants[i]) < entries.size())
            Set32(out, 8 + 4 * i, offsets[static_cast<size_t>(variants[i])]);
    Set32(out, 4, static_cast<uint32_t>(out.size()));
    return out;
}

Bytes BuildShaderLibrary(uint32_t kind, const Bytes& table) {
    Bytes out;
    Put32(out, kind);
    out.insert(out.end(), table.begin(), table.end());
    return out;
}

std::vector<uint32_t> MinimalShaderTokens(bool pixel) {
    return {pixel ? 0xFFFF0300u : 0xFFFE0300u, 0x0000FFFFu};
}

}  // namespace datagen
