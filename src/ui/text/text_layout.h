// The layout arithmetic that queuing and drawing share: a block's glyph
// scales, the cell and advance of one glyph, and the width of a run of
// bytes. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ui/text/text_renderer.h"

struct GlyphCell {
    qel::UIRect cell;
    float advance;
};

// What every glyph of a block shares: its font, its scales, the line
// height at that scale and the depth of its cells.
struct BlockMetrics {
    const Font* font;
    float sx, sy;
    float lineHeight;
    float z;
};
BlockMetrics Text_Metrics(const TextBlock& block);

// Sized: (20 / 448) x size / reference height (the line height when the
// reference height is 0) on both axes. Else by the fit flags: stretched to
// the rectangle without one, the one fit scale, or the smaller of the two.
void Text_BlockScale(const TextBlock& block, float* sx, float* sy);
// The pen's advance over a glyph at the block's scale.
inline float Text_GlyphAdvance(const FontGlyphRecord& glyph, const BlockMetrics& m) {
    return ((m.font->extraAdvance + glyph.width) * m.font->horizontalScale - 1.0f) * m.sx;
}
// The cell of a glyph at pen x and line (lines count down from the top of
// the rectangle), with the block offset, and the pen's advance. Inline: the
// queue and the draw take it once a glyph.
inline GlyphCell Text_GlyphRect(const FontGlyphRecord& glyph, const TextBlock& block, const BlockMetrics& m, float penX,
                                int32_t line) {
    GlyphCell g;
    const float x0 = block.rect.min.x + penX + block.offset[0];
    const float top = block.rect.max.y - static_cast<float>(line) * m.lineHeight + block.offset[1];
    g.cell.min = qel::Vector4(x0, top - m.lineHeight, m.z, 0.0f);
    g.cell.max = qel::Vector4(x0 + glyph.width * m.font->horizontalScale * m.sx, top, m.z, 0.0f);
    g.advance = Text_GlyphAdvance(glyph, m);
    return g;
}
// The advances of the characters in bytes [from, to) at the block's scale
// (1, 2 and 27 skipped).
float Text_LineWidth(const TextBlock& block, const BlockMetrics& metrics, size_t from, size_t to);
