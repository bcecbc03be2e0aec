// Writes bitmap font records (ui/text/font_record.h) as data items, and the
// demo font: glyphs 32-126 and the replacement glyph 6319 in 16 x 16 cells of
// one 256 x 128 A8R8G8B8 texture, drawn from a 3 x 5 dot pattern of our own
// at three texels a dot (lower-case letters share the capitals' pattern).
#pragma once
#include <cstdint>
#include <vector>

#include "datagen/res_writer.h"
#include "ui/text/font_record.h"

namespace datagen {

struct FontSpec {
    uint32_t textTextureId = 0;
    uint32_t iconTextureId = 0;
    float lineHeight = 16.0f;
    float extraAdvance = 0.0f;
    float lineGap = 2.0f;
    float horizontalScale = 1.0f;
    float verticalScale = 1.0f;
    float referenceHeight = 16.0f;
    // Written in this order (a damaged fixture may leave them unsorted).
    std::vector<FontGlyphRecord> glyphs;
};

// A data item (section type 7, sub-type kFontItemSubType) holding the record
// and its glyph table right behind it.
ResSectionSpec BuildFontSection(uint32_t id, const FontSpec& spec);

inline constexpr uint32_t kDemoFontTextureId = 0x0760;
inline constexpr uint16_t kDemoFontTextureWidth = 256;
inline constexpr uint16_t kDemoFontTextureHeight = 128;
inline constexpr int32_t kDemoFontCell = 16;
inline constexpr float kDemoFontGlyphWidth = 11.0f;
// The demo font's record over texture `textureId`.
FontSpec DemoFontSpec(uint32_t textureId = kDemoFontTextureId);
// Whether texel (x, y) of a glyph's 16 x 16 cell is one of its dots; false
// for codes the demo font lacks.
bool DemoFontDot(uint32_t code, int32_t x, int32_t y);
// The texture: dots white and opaque, the rest white and clear.
Bytes BuildDemoFontTexture();

}  // namespace datagen
