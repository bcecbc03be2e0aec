/*
 * Checks font records and finds glyphs in them by binary search over tables sorted by code.
 * FONT_CheckRecord establishes what the searches rely on: at least one glyph, a table inside the
 * item and codes that do not descend. A Font is built from checked records and keeps pointers into
 * them, so they must outlive it. Its constructor resolves both texture pages and fills the ASCII
 * cache once; a texture lookup installed later affects only fonts built after it.
 */
#include "ui/text/font.h"

#include <cmath>

#include "data/res/section_span.h"
#include "render/backend/pc_texture.h"
#include "render/backend/render_resource_section.h"

namespace {

FontTextureLookup s_lookup = nullptr;

const FontGlyphRecord* GlyphsOf(const FontRecord* record) {
    return record != nullptr ? record->glyphs.Get() : nullptr;
}

// The first record of [first, first + count) whose code is not below `code`;
// null when the search runs past the last record.
const FontGlyphRecord* LowerBound(const FontGlyphRecord* first, uint32_t count, uint32_t code) {
    if (first == nullptr) return nullptr;
    uint32_t lo = 0, hi = count;
    // Records before lo are below `code`, records from hi on are not. With codes 32, 65 and 66, a
    // search for 40 ends on 65, and one for 70 ends with lo at 3, past the table.
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (first[mid].code < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < count ? &first[lo] : nullptr;
}

// When several records share a code, the first of them is answered, because LowerBound stops at
// the first record not below it.
const FontGlyphRecord* Exact(const FontGlyphRecord* first, uint32_t count, uint32_t code) {
    const FontGlyphRecord* g = LowerBound(first, count, code);
    return g != nullptr && g->code == code ? g : nullptr;
}

FontPage MakePage(uint32_t textureId) {
    FontPage page;
    if (textureId == 0) return page;
    page.texture = s_lookup != nullptr ? s_lookup(textureId) : qel::FindRenderTexture(textureId);
    if (page.texture == nullptr) return page;
    const uint32_t w = page.texture->GetWidth(), h = page.texture->GetHeight();
    // A zero dimension leaves the inverse at 0 instead of dividing by it. A width of 512 gives
    // 1/512, which scales a texel column to a fraction of the texture.
    if (w != 0) page.inverseWidth = 1.0f / static_cast<float>(w);
    if (h != 0) page.inverseHeight = 1.0f / static_cast<float>(h);
    return page;
}

bool Finite(float v) { return std::isfinite(v); }

}  // namespace

void FONT_SetTextureLookup(FontTextureLookup lookup) { s_lookup = lookup; }

const FontRecord* FONT_CheckRecord(const void* data, uint32_t size, const char** why) {
    auto fail = [why](const char* text) -> const FontRecord* {
        if (why != nullptr) *why = text;
        return nullptr;
    };
    // The order of the checks matters: the size comes before any field is read, and the table's
    // range before any glyph is read.
    if (data == nullptr || size < sizeof(FontRecord)) return fail("shorter than a font record");
    const auto* record = static_cast<const FontRecord*>(data);
    if (record->glyphCount == 0) return fail("no glyphs");
    const SectionSpan span(data, size);
    if (!span.Holds(record->glyphs.Offset(), record->glyphCount, sizeof(FontGlyphRecord), 4))
        return fail("glyph table outside the item");
    const float metrics[] = {record->lineHeight,      record->extraAdvance,  record->lineGap,
                             record->horizontalScale, record->verticalScale, record->referenceHeight};
    for (float m : metrics)
        if (!Finite(m)) return fail("a metric is not a number");
    const FontGlyphRecord* glyphs = record->glyphs.Get();
    for (uint32_t i = 0; i < record->glyphCount; ++i) {
        const FontGlyphRecord& g = glyphs[i];
        if (!Finite(g.width) || !Finite(g.u) || !Finite(g.v)) return fail("a glyph field is not a number");
        // Equal neighbours pass; only a step down fails, since the binary search would then miss
        // glyphs.
        if (i > 0 && g.code < glyphs[i - 1].code) return fail("glyph codes out of order");
    }
    return record;
}

// The primary is read at once and must not be null; a null fallback simply has no glyph table.
Font::Font(const FontRecord* primary, const FontRecord* fallback)
    : horizontalScale(primary->horizontalScale),
      verticalScale(primary->verticalScale),
      lineHeight(primary->lineHeight),
      extraAdvance(primary->extraAdvance),
      lineGap(primary->lineGap),
      referenceHeight(primary->referenceHeight),
      m_text(MakePage(primary->textTextureId)),
      m_icon(MakePage(primary->iconTextureId)),
      m_primary(primary),
      m_fallback(fallback),
      m_primaryGlyphs(GlyphsOf(primary)),
      m_fallbackGlyphs(GlyphsOf(fallback)) {
    // Past the table's end (every glyph below the code) no record follows:
    // the replacement glyph stands in, as for a code no font holds.
    const FontGlyphRecord* beyond = Exact(m_primaryGlyphs, primary->glyphCount, kFontReplacementCode);
    if (beyond == nullptr) beyond = m_primaryGlyphs;
    // Takes the next glyph up rather than an exact match and does not ask the fallback. In a table
    // that starts at 32, codes 0 to 31 all get the glyph of 32.
    for (uint32_t c = 0; c < kAsciiCacheSize; ++c) {
        const FontGlyphRecord* g = LowerBound(m_primaryGlyphs, primary->glyphCount, c);
        m_ascii[c] = g != nullptr ? g : beyond;
    }
}

const FontGlyphRecord* Font::Lookup(uint32_t code, bool* usedFallback) const {
    // Cleared up front, so the replacement and first-glyph answers below report false: both come
    // from the primary.
    if (usedFallback != nullptr) *usedFallback = false;
    // Mapped before either search, so a glyph stored under 160 is never answered.
    if (code == 160) code = 32;
    if (const FontGlyphRecord* g = Exact(m_primaryGlyphs, m_primary->glyphCount, code)) return g;
    if (m_fallback != nullptr) {
        if (const FontGlyphRecord* g = Exact(m_fallbackGlyphs, m_fallback->glyphCount, code)) {
            if (usedFallback != nullptr) *usedFallback = true;
            return g;
        }
    }
    if (const FontGlyphRecord* g = Exact(m_primaryGlyphs, m_primary->glyphCount, kFontReplacementCode)) return g;
    // Not null, because a checked record holds at least one glyph.
    return m_primaryGlyphs;
}
