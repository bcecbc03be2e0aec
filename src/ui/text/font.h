// A bitmap font: turns code points into glyph records of a font record, with
// the two texture pages (ordinary and icon glyphs) and their inverse sizes, a
// cache of the ASCII glyphs and an optional fallback record whose glyphs are
// used for codes the primary lacks. The text renderer owns the fonts. Main
// thread only.
#pragma once
#include <cstdint>

#include "ui/text/font_record.h"

namespace qel {
class PCTexture;
}

struct FontPage {
    const qel::PCTexture* texture = nullptr;
    // 1 / width and 1 / height in texels; 0 without a texture.
    float inverseWidth = 0.0f;
    float inverseHeight = 0.0f;
};

// How a font finds its textures: the render resource section's texture of an
// id (tests may install their own).
using FontTextureLookup = const qel::PCTexture* (*)(uint32_t id);
void FONT_SetTextureLookup(FontTextureLookup lookup);

class Font {
public:
    static constexpr int32_t kAsciiCacheSize = 128;

    // Both records checked (FONT_CheckRecord); the fallback may be null.
    Font(const FontRecord* primary, const FontRecord* fallback);

    // Code 160 is looked up as 32. A code the primary lacks comes from the
    // fallback (usedFallback true); one neither holds gives the replacement
    // glyph 6319, else the primary's first glyph. Never null.
    const FontGlyphRecord* Lookup(uint32_t code, bool* usedFallback) const;
    // Codes 0..127: the primary's first glyph whose code is not below the
    // code (so a missing letter shows the next glyph); past the table's end
    // the replacement glyph, else the first glyph.
    const FontGlyphRecord* Ascii(uint32_t code) const { return m_ascii[code & 0x7F]; }

    const FontPage& TextPage() const { return m_text; }
    const FontPage& IconPage() const { return m_icon; }
    const FontRecord* Primary() const { return m_primary; }
    const FontRecord* Fallback() const { return m_fallback; }

    float horizontalScale;
    float verticalScale;
    float lineHeight;
    float extraAdvance;
    float lineGap;
    float referenceHeight;

private:
    FontPage m_text;
    FontPage m_icon;
    const FontRecord* m_primary;
    const FontRecord* m_fallback;
    const FontGlyphRecord* m_primaryGlyphs;
    const FontGlyphRecord* m_fallbackGlyphs;
    const FontGlyphRecord* m_ascii[kAsciiCacheSize];
};
