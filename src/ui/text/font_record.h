// The bitmap font record: a data item of the general bank (its data id is in
// the bank's font list), read in place with its glyph table reference fixed
// up by the loader. The demo builder writes it from this header and the text
// code reads it; this is the one definition.
//
// Layout: little-endian, fixed width. The two textures are 32-bit ids of the
// render resource section (0: none); the glyph table is a Ref32 into the same
// item holding `glyphCount` 16-byte records sorted by code. Sizes are in
// texels; the line height is also the height of every glyph cell.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

// The data-item sub-type of font records.
inline constexpr uint8_t kFontItemSubType = 63;

struct FontGlyphRecord {
    uint32_t code;   // 0: Unicode code point
    float width;     // 4: width and advance
    float u;         // 8: texel column of the cell's left edge
    float v;         // 12: texel row of its top edge
};
static_assert(sizeof(FontGlyphRecord) == 16);

struct FontRecord {
    uint32_t textTextureId;                 // 0: glyphs
    uint32_t iconTextureId;                 // 4: icon glyphs (codes 6144 to 6319)
    float lineHeight;                       // 8
    uint32_t glyphCount;                    // 12
    qel::Ref32<FontGlyphRecord> glyphs;     // 16
    float extraAdvance;                     // 20: added to every glyph's advance
    float lineGap;                          // 24: added to the line height between lines
    float horizontalScale;                  // 28
    float verticalScale;                    // 32
    uint32_t reserved36;                    // 36
    float referenceHeight;                  // 40: nominal height in pixels, for sized text
};
static_assert(sizeof(FontRecord) == 44);
static_assert(offsetof(FontRecord, lineHeight) == 8);
static_assert(offsetof(FontRecord, glyphCount) == 12);
static_assert(offsetof(FontRecord, glyphs) == 16);
static_assert(offsetof(FontRecord, extraAdvance) == 20);
static_assert(offsetof(FontRecord, lineGap) == 24);
static_assert(offsetof(FontRecord, horizontalScale) == 28);
static_assert(offsetof(FontRecord, verticalScale) == 32);
static_assert(offsetof(FontRecord, referenceHeight) == 40);

// The replacement glyph drawn for a code neither font holds.
inline constexpr uint32_t kFontReplacementCode = 6319;
// Icon glyphs, drawn from the icon texture.
inline constexpr uint32_t kFontFirstIconCode = 6144;
inline constexpr uint32_t kFontLastIconCode = 6319;

// The record of an item of `size` bytes at `data` (in the arena), or null
// with `why` set when it cannot be read: shorter than the record, no glyphs,
// a glyph table outside the item or out of code order, a metric or glyph
// field that is not finite.
const FontRecord* FONT_CheckRecord(const void* data, uint32_t size, const char** why = nullptr);
