// The shader tables compiled into the executable (the text of each is in
// shaders/, assembled at build time). Each is one shader family in the shader
// table form, without a kind word; its shaders point into this data.
#pragma once
#include <cstdint>

namespace qel {

enum BuiltinShaderTable : uint32_t {
    kModulateVertexTable,     // 4 variants: modulate colour, depth export, each plain or skinned
    kPrimitiveVertexTable,    // 16: lines and 3D primitives
    kWarmUpVertexTable,       // 1: shader warm-up
    kSolidColorVertexTable,   // 8: the solid-colour fallback
    kDefaultDepthPixelTable,  // 2: depth pass
    kDefaultShadowPixelTable, // 2: shadow pass
    kFarPixelTable,           // 1: fog colour past the far range
    kSolidColorPixelTable,    // 1: the solid-colour fallback (errorColor c5)
    kFourTapPixelTable,       // 1: post effects
    kPostEffectPixelTable,    // 16: post effects
    kPrimitivePixelTable,     // 1: 3D primitives and lines (texture x colour)
    kBuiltinShaderTableCount
};

struct BuiltinShaderTableData {
    const uint8_t* data;
    uint32_t size;
    bool pixel;
};

BuiltinShaderTableData GetBuiltinShaderTableData(BuiltinShaderTable table);

}  // namespace qel
