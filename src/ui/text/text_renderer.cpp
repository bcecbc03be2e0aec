/*
 * Queues texts as blocks in a fixed arena and works out their line breaks, scales and extents for
 * the draw to use. AddText copies the text, measures it, wraps it if asked, computes the extents
 * and puts the block at the head of the list in s_state. The static setters then change that
 * newest block, so a caller has to use them before anything else is queued. Text_ResetQueues drops
 * all blocks at once, and must run before the fonts are deleted, because each block points to its
 * renderer. Without a main font, nothing is queued and the measuring calls return 0.
 */
#include "ui/text/text_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/string/utf8_string.h"
#include "data/res/dtp_data_section.h"
#include "ui/text/text_layout.h"
#include "ui/text/text_state.h"

namespace {

constexpr float kReferenceScreenHeight = 448.0f;
constexpr float kUIUnitsPerScreen = 20.0f;

TextState s_state;
// The alignment of the array, together with sizes rounded up to 16, keeps every allocation on a
// 16-byte boundary.
alignas(16) uint8_t s_arena[kTextArenaBytes];
uint32_t s_arenaUsed = 0;

// The fonts and renderers are owned here: InitTextSystem makes them and DeleteFonts frees them.
Font* s_mainFont = nullptr;
Font* s_alternateFont = nullptr;
TextRenderer* s_main = nullptr;
TextRenderer* s_alternate = nullptr;

const Font* MainFont() { return s_main != nullptr ? s_main->GetFont() : nullptr; }
// Relies on AddText refusing a renderer without a font, so a queued block always has one.
const Font& BlockFont(const TextBlock& block) { return *block.renderer->GetFont(); }

void SizeOf(const Font& font, const FontGlyphRecord& glyph, float* width, float* height) {
    // The same expression as in Text_GlyphAdvance before its scale. Width times sx must equal that
    // advance, or the sums of MeasureBlock would differ from those of Text_LineWidth; change both
    // together.
    if (width != nullptr) *width = (font.extraAdvance + glyph.width) * font.horizontalScale - 1.0f;
    if (height != nullptr) *height = (font.lineGap + font.lineHeight) * font.verticalScale - 1.0f;
}

float AdvanceOf(const Font& font, const FontGlyphRecord& glyph) {
    // For text placed by the current screen text scale rather than by a block. The 1 is taken off
    // after scaling, so this is not simply the width from SizeOf times scaleX.
    return (glyph.width * s_state.advanceFactor + font.extraAdvance) * s_state.scaleX * font.horizontalScale - 1.0f;
}

// What the measuring pass found of a sized block's lines at the block's
// scale: the same sums the extents take line by line (valid: the text ended
// at its terminator, so no line was cut short by a bad byte).
struct ScaledLines {
    bool valid = false;
    float widest = 0.0f;
    float first = 0.0f;
    size_t firstEnd = 0;
};

// Line count, fit scales: the widest line and the total height of the lines.
ScaledLines MeasureBlock(TextBlock& block) {
    const Font& font = BlockFont(block);
    ScaledLines scaled;
    float sx = 0.0f;
    // Only a sized block has a scale at this point. The scale of a fitted block comes from
    // heightFit and widthFit, which this pass is about to compute, so its scaled sums stay 0 and
    // are not marked valid.
    if (block.size > 0) {
        float sy = 0.0f;
        Text_BlockScale(block, &sx, &sy);
    }
    int32_t lines = 0;
    float widest = 0.0f, total = 0.0f, lineWidth = 0.0f, lineHeight = 0.0f, lineScaled = 0.0f;
    const char* p = block.text;
    // Every glyph's cell is as high as the font's line.
    float glyphHeight = 0.0f;
    SizeOf(font, *font.Ascii(' '), nullptr, &glyphHeight);
    for (;;) {
        uint32_t c = static_cast<uint8_t>(*p);
        int32_t n = 1;
        if (c >= 0x80) [[unlikely]]
            n = qel::DecodeUtf8Char(p, &c);
        // Ends at the terminator or at a sequence that cannot be decoded; in the second case p
        // stays on the bad byte, which the valid test below detects.
        if (n == 0 || c == 0) break;
        if (c == '\n') {
            if (lines == 0) {
                scaled.first = lineScaled;
                scaled.firstEnd = static_cast<size_t>(p - block.text);
            }
            p += n;
            widest = std::max(widest, lineWidth);
            scaled.widest = std::max(scaled.widest, lineScaled);
            ++lines;
            // Each finished line adds its height here; the last line has no line feed and is added
            // after the loop.
            total += lineHeight;
            lineWidth = lineHeight = lineScaled = 0.0f;
            continue;
        }
        p += n;
        if (Text_TakesNoRoom(c)) continue;
        float w = 0.0f;
        SizeOf(font, *Text_Glyph(font, c, nullptr), &w, nullptr);
        lineWidth += w;
        lineScaled += w * sx;
        lineHeight = std::max(lineHeight, glyphHeight);
    }
    // No line feed was met, so the first line is the whole text.
    if (lines == 0) {
        scaled.first = lineScaled;
        scaled.firstEnd = static_cast<size_t>(p - block.text);
    }
    scaled.widest = std::max(scaled.widest, lineScaled);
    scaled.valid = block.size > 0 && *p == '\0';
    widest = std::max(widest, lineWidth);
    block.lineCount = lines + 1;
    // The scale at which all lines fill the rectangle's height: 2 units of height and two lines of
    // 16 give 2 / 32 = 0.0625. An empty text has a sum of 0 and gets a scale of 0 instead of a
    // division by zero.
    block.heightFit = Text_SafeDivide(block.rect.max.y - block.rect.min.y, total + lineHeight);
    block.widthFit = Text_SafeDivide(block.rect.max.x - block.rect.min.x, widest);
    return scaled;
}

// Breaks lines at spaces where a glyph passes the rectangle's right edge.
// A word wider than the rectangle stays whole; the break it wanted waits
// for the next space (the pending flag, kept across line feeds).
void WrapText(TextBlock& block) {
    const Font& font = BlockFont(block);
    const BlockMetrics metrics = Text_Metrics(block);
    char* text = block.text;
    float pen = 0.0f;
    int32_t line = 0;
    size_t lineStart = 0;
    size_t lastSpace = 0;
    bool haveSpace = false;
    bool pendingBreak = false;
    // A break overwrites a one-byte space with a one-byte line feed, so the text keeps its length
    // and the copy in the arena needs no extra room.
    auto breakAt = [&](size_t at) {
        text[at] = '\n';
        ++block.lineCount;
        ++line;
        lineStart = at;
        pen = 0.0f;
    };
    for (size_t i = 0;;) {
        uint32_t c = 0;
        const int32_t n = qel::DecodeUtf8Char(text + i, &c);
        if (n == 0 || c == 0) break;
        if (c == '\n') {
            lineStart = i;
            ++line;
            pen = 0.0f;
            i += static_cast<size_t>(n);
            continue;
        }
        if (Text_TakesNoRoom(c)) {
            i += static_cast<size_t>(n);
            continue;
        }
        if (c == ' ') {
            lastSpace = i;
            haveSpace = true;
            // A word that was too wide has just ended, so the line breaks at this space whether or
            // not the space itself would fit.
            if (pendingBreak) {
                pendingBreak = false;
                breakAt(i);
                i += 1;
                continue;
            }
        }
        const FontGlyphRecord& glyph = *Text_Glyph(font, c == '\\' ? '/' : c, nullptr);
        // If every cell and advance is 1 wide and the rectangle 4, "ab cd" overflows at 'd' (4 to
        // 5). The space at 2 becomes a line feed, the line count goes up by one, and 'c' and 'd'
        // are laid out again from pen 0.
        const GlyphCell g = Text_GlyphRect(glyph, block, metrics, pen, line);
        pen += g.advance;
        if (g.cell.max.x > block.rect.max.x) {
            // A space at lineStart has already been used as a break. Without this test the loop
            // would break there again and never get past a wide word.
            if (haveSpace && lastSpace > lineStart) {
                breakAt(lastSpace);
                // Goes back to the first byte after the break, because the glyphs since then were
                // measured on the old line.
                i = lastSpace + 1;
                continue;
            }
            pendingBreak = true;
        }
        i += static_cast<size_t>(n);
    }
}

// `known`: the measuring pass's sums when the text and scale have not
// changed since.
void ComputeTextExtents(TextBlock& block, const ScaledLines* known = nullptr) {
    // The metrics depend on the fit flags and scales, so the extents have to be computed again
    // whenever one of those changes.
    const BlockMetrics metrics = Text_Metrics(block);
    const qel::UIRect& r = block.rect;
    qel::UIRect& e = block.extents;
    e.min.x = r.min.x;
    // Marks the stored first line width as absent until one of the branches below measures it.
    block.firstLineEnd = -1;
    if (block.clipX || block.wrap) {
        // A clipped or wrapped block takes the full width of its rectangle, so no line needs
        // measuring.
        e.max.x = r.max.x;
    } else if (known != nullptr && known->valid && known->firstEnd <= static_cast<size_t>(INT32_MAX)) {
        block.firstLineWidth = known->first;
        // The width only holds for the scale it was measured at, so the two are stored together.
        block.firstLineScale = metrics.sx;
        block.firstLineEnd = static_cast<int32_t>(known->firstEnd);
        e.max.x = r.min.x + known->widest;
    } else {
        float widest = 0.0f;
        const size_t length = std::strlen(block.text);
        size_t from = 0;
        // Runs up to and including the terminator, which closes the last line just as a line feed
        // closes the others.
        for (size_t i = 0; i <= length; ++i) {
            if (block.text[i] != '\n' && block.text[i] != '\0') continue;
            const float lineWidth = Text_LineWidth(block, metrics, from, i);
            // Only the first line starts at byte 0; from is at least 1 after it.
            if (from == 0 && i <= static_cast<size_t>(INT32_MAX)) {
                block.firstLineWidth = lineWidth;
                block.firstLineScale = metrics.sx;
                block.firstLineEnd = static_cast<int32_t>(i);
            }
            widest = std::max(widest, lineWidth);
            from = i + 1;
        }
        e.max.x = r.min.x + widest;
    }
    e.min.z = e.max.z = r.min.z;
    // A cell's height is the line height whatever the glyph, and the block offset cancels out in
    // the subtraction below.
    const GlyphCell lf = Text_GlyphRect(*BlockFont(block).Ascii('\n'), block, metrics, 0.0f, 0);
    const float lineHeight = lf.cell.max.y - lf.cell.min.y;
    e.max.y = r.max.y;
    // Lines hang from the top of the rectangle: with the top at 10, a line height of 2 and 3
    // lines, the lower edge is 4. It may fall below the rectangle.
    e.min.y = r.max.y - lineHeight * static_cast<float>(block.lineCount);
}

// Blocks are pushed at the front, so the head is the one queued last; null when the queue is
// empty.
TextBlock* Newest() { return s_state.blocks; }

void DeleteFonts() {
    // The renderers refer to the fonts and go first. The pointers are cleared afterwards, so a
    // second call does nothing and MainFont reports no font.
    delete s_main;
    delete s_alternate;
    delete s_mainFont;
    delete s_alternateFont;
    s_main = s_alternate = nullptr;
    s_mainFont = s_alternateFont = nullptr;
}

const FontRecord* ItemRecord(int64_t id) {
    // The range is tested on the 64-bit value, before the cast could cut a large id down to a
    // valid-looking one.
    if (id <= 0 || id > 0x7FFF) return nullptr;
    const auto item = static_cast<uint32_t>(id);
    const void* data = DTP_GetLoadedData(item);
    if (data == nullptr) {
        QEL_DPRINTF(g_dcUILog, "font item %u is not loaded\n", item);
        return nullptr;
    }
    const char* why = "";
    const FontRecord* record = FONT_CheckRecord(data, DTP_GetLoadedDataSize(item), &why);
    if (record == nullptr) QEL_DPRINTF(g_dcUILog, "font item %u is no font: %s\n", item, why);
    return record;
}

}  // namespace

// ---- State shared with the screen text and the draw ----

TextState& Text_State() { return s_state; }

void Text_ResetQueues() {
    // Giving back the arena makes every block pointer invalid, so the list is cleared in the same
    // step. Colour and scales stay as they are.
    s_arenaUsed = 0;
    s_state.blocks = nullptr;
    s_state.nodes = s_state.lastNode = nullptr;
}

float Text_SafeDivide(float a, float b) {
    // A zero or non-finite divisor gives 0, so an empty text or a flat font ends up with a scale
    // of 0 rather than an infinite one.
    if (b == 0.0f || !std::isfinite(b)) return 0.0f;
    return a / b;
}

void* TextArena_Alloc(size_t size) {
    // Rounds up to a multiple of 16: 33 becomes 48.
    const size_t rounded = (size + 15) & ~size_t{15};
    // Compared with the room left, not by adding to the used count, so the sum cannot overflow.
    // Blocks are not freed one by one; the space returns with Text_ResetQueues.
    if (rounded > kTextArenaBytes - s_arenaUsed) return nullptr;
    void* block = s_arena + s_arenaUsed;
    s_arenaUsed += static_cast<uint32_t>(rounded);
    return block;
}

uint32_t TextArena_Used() { return s_arenaUsed; }
TextBlock* TextBlocks_Head() { return s_state.blocks; }

// ---- Layout ----

void Text_BlockScale(const TextBlock& block, float* sx, float* sy) {
    const Font& font = BlockFont(block);
    if (block.size > 0) {
        // A size of 224 with a reference height of 20 gives 20 / 448 x 224 / 20 = 0.5.
        const float reference = font.referenceHeight != 0.0f ? font.referenceHeight : font.lineHeight;
        *sx = *sy = Text_SafeDivide(kUIUnitsPerScreen / kReferenceScreenHeight * static_cast<float>(block.size), reference);
        return;
    }
    // The smaller scale keeps the text inside on both axes: 0.5 for the height and 0.2 for the
    // width give 0.2.
    if (block.fitHeight && block.fitWidth) {
        *sx = *sy = std::min(block.heightFit, block.widthFit);
    } else if (block.fitWidth) {
        *sx = *sy = block.widthFit;
    } else if (block.fitHeight) {
        *sx = *sy = block.heightFit;
    } else {
        *sx = block.widthFit;
        *sy = block.heightFit;
    }
}

BlockMetrics Text_Metrics(const TextBlock& block) {
    BlockMetrics m;
    m.font = &BlockFont(block);
    Text_BlockScale(block, &m.sx, &m.sy);
    m.lineHeight = m.font->lineHeight * m.sy * m.font->verticalScale;
    // Glyphs lie halfway through the rectangle's depth.
    m.z = (block.rect.min.z + block.rect.max.z) * 0.5f;
    return m;
}

float Text_LineWidth(const TextBlock& block, const BlockMetrics& m, size_t from, size_t to) {
    // Each line is measured when it is queued and again when it is drawn
    // aligned: the ASCII bytes take a path with no call in it, so the sum
    // stays in a register.
    float width = 0.0f;
    const Font& font = *m.font;
    for (size_t i = from; i < to;) {
        const auto lead = static_cast<uint8_t>(block.text[i]);
        if (lead < 0x80) [[likely]] {
            if (lead == 0) break;
            ++i;
            if (!Text_TakesNoRoom(lead)) width += Text_GlyphAdvance(*font.Ascii(lead), m);
            continue;
        }
        uint32_t c = 0;
        const int32_t n = qel::DecodeUtf8Char(block.text + i, &c);
        // A sequence that cannot be decoded ends the line, and the width up to it is returned.
        if (n == 0 || c == 0) break;
        i += static_cast<size_t>(n);
        // The codes that take no room (1, 2 and 27) are ASCII and were dealt with above, so none
        // is tested for here.
        width += Text_GlyphAdvance(*Text_Glyph(font, c, nullptr), m);
    }
    return width;
}

void TextBlock::GetBounds(qel::UIRect& out) const {
    const float rw = rect.max.x - rect.min.x, ew = extents.max.x - extents.min.x;
    float bx = 0.0f, by = 0.0f;
    if (alignment & kTextAlignRight)
        bx = rw - ew;
    else if (alignment & kTextAlignCentreX)
        bx = (rw - ew) * 0.5f;
    // The extents hang from the top, so the shift is zero or negative for a text that fits. In a
    // rectangle from 0 to 10 with a text from 6 to 10, bottom alignment shifts by -6 to 0..4, and
    // centring by -3 to 3..7.
    if (alignment & kTextAlignBottom)
        by = rect.min.y - extents.min.y;
    else if (alignment & kTextAlignCentreY)
        by = (rect.min.y - extents.min.y) * 0.5f;
    out.min.z = rect.min.z;
    out.max.z = rect.max.z;
    if (clipX) {
        const float shift = wrap ? 0.0f : bx;
        out.min.x = rect.min.x + shift;
        out.max.x = rect.max.x + shift;
    } else {
        out.min.x = extents.min.x;
        out.max.x = extents.max.x;
    }
    // A block clipped in height reports its rectangle, and the vertical shift does not apply.
    if (clipY) {
        out.min.y = rect.min.y;
        out.max.y = rect.max.y;
    } else {
        out.min.y = extents.min.y + by;
        out.max.y = extents.max.y + by;
    }
}

// ---- Renderers ----

TextRenderer* TextRenderer::Main() { return s_main; }
// Null unless the text system was started with a second font.
TextRenderer* TextRenderer::Alternate() { return s_alternate; }

void TextRenderer::AddText(const char* text, const qel::UIRect& rect, int32_t size, bool wrap) {
    if (s_main == nullptr || s_main->m_font == nullptr || m_font == nullptr) return;
    if (text == nullptr) text = "";
    const size_t length = std::strlen(text);
    // The block and its text share one allocation, with the text right behind the struct, so the
    // block and its copy last equally long.
    auto* block = static_cast<TextBlock*>(TextArena_Alloc(sizeof(TextBlock) + length + 1));
    // Nothing is reported when the arena is full. A caller can tell by comparing GetLastBlock
    // before and after the call, and must do so before using the setters.
    if (block == nullptr) return;
    block->rect = rect;
    block->extents = rect;
    block->transform = qel::Matrix4{};
    block->colour = s_state.colour;
    block->heightFit = block->widthFit = 0.0f;
    block->offset[0] = block->offset[1] = 0.0f;
    block->revealCount = -1.0f;
    block->renderer = this;
    block->next = nullptr;
    block->fitHeight = block->fitWidth = block->clipX = block->clipY = 0;
    block->size = size;
    block->wrap = wrap ? 1 : 0;
    block->alignment = 0;
    block->lineCount = 0;
    block->firstLineWidth = block->firstLineScale = 0.0f;
    block->firstLineEnd = -1;
    block->text = reinterpret_cast<char*>(block + 1);
    std::memcpy(block->text, text, length + 1);
    // Measuring reads the size, renderer, rectangle and text, so those fields have to be filled in
    // first.
    const ScaledLines scaled = MeasureBlock(*block);
    // Wrapping needs a fixed scale, and a fitted block's scale depends on its line widths, so only
    // sized text is wrapped. WrapText changes the lines, so the measured sums no longer hold and
    // are not passed on.
    if (size > 0 && wrap) {
        WrapText(*block);
        ComputeTextExtents(*block);
    } else {
        ComputeTextExtents(*block, &scaled);
    }
    // Linked only once complete, so the list never holds a half-filled block.
    block->next = s_state.blocks;
    s_state.blocks = block;
}

// The flags select which measured scale applies, so the extents are recomputed. A sized block
// ignores them and keeps its scale.
void TextRenderer::SetFitHeight() {
    if (TextBlock* b = Newest()) {
        b->fitHeight = 1;
        b->fitWidth = 0;
        ComputeTextExtents(*b);
    }
}
void TextRenderer::SetFitWidth() {
    if (TextBlock* b = Newest()) {
        b->fitHeight = 0;
        b->fitWidth = 1;
        ComputeTextExtents(*b);
    }
}
void TextRenderer::SetFitInside() {
    if (TextBlock* b = Newest()) {
        b->fitHeight = 1;
        b->fitWidth = 1;
        ComputeTextExtents(*b);
    }
}
void TextRenderer::SetFixedSize(bool clipX, bool clipY) {
    if (TextBlock* b = Newest()) {
        b->clipX = clipX ? 1 : 0;
        b->clipY = clipY ? 1 : 0;
        // Clipping in width replaces the measured width with that of the rectangle, so the extents
        // have to follow.
        ComputeTextExtents(*b);
    }
}
void TextRenderer::SetAlignment(int32_t flags) {
    // GetBounds applies the alignment when asked, so the stored extents need no update.
    if (TextBlock* b = Newest()) b->alignment = flags;
}
void TextRenderer::SetBlockTransform(const qel::Matrix4& matrix) {
    if (TextBlock* b = Newest()) b->transform = matrix;
}
void TextRenderer::SetBlockOffset(float x, float y) {
    // The offset moves the glyph cells but not the extents or GetBounds; a caller that needs the
    // shifted bounds has to add it.
    if (TextBlock* b = Newest()) {
        b->offset[0] = x;
        b->offset[1] = y;
    }
}
void TextRenderer::SetRevealCount(float count) {
    if (TextBlock* b = Newest()) b->revealCount = count;
}
TextBlock* TextRenderer::GetLastBlock() { return Newest(); }

float TextRenderer::MeasureStringWidth(const char* utf8) {
    const Font* font = MainFont();
    if (font == nullptr || utf8 == nullptr || *utf8 == '\0') return 0.0f;
    float width = 0.0f;
    for (const char* p = utf8;;) {
        uint32_t c = 0;
        const int32_t n = qel::DecodeUtf8Char(p, &c);
        if (n == 0 || c == 0) break;
        p += n;
        // The text is summed as a single line, with no splitting at line feeds.
        if (Text_TakesNoRoom(c)) continue;
        width += AdvanceOf(*font, *Text_Glyph(*font, c, nullptr));
    }
    return width;
}

float TextRenderer::GetLineHeight() {
    const Font* font = MainFont();
    if (font == nullptr) return 0.0f;
    return (font->lineHeight - 1.0f + font->lineGap) * s_state.scaleY * font->verticalScale;
}

// The size carries neither the screen text scale nor a block's scale; for a queued block, the
// caller multiplies by Text_BlockScale.
void TextRenderer::GlyphSize(uint32_t code, float* width, float* height) {
    const Font* font = MainFont();
    if (font == nullptr) {
        if (width != nullptr) *width = 0.0f;
        if (height != nullptr) *height = 0.0f;
        return;
    }
    SizeOf(*font, *Text_Glyph(*font, code, nullptr), width, height);
}

float TextRenderer::GlyphAdvance(uint32_t code) {
    const Font* font = MainFont();
    return font != nullptr ? AdvanceOf(*font, *Text_Glyph(*font, code, nullptr)) : 0.0f;
}

void TextRenderer::SetColor(uint8_t red, uint8_t green, uint8_t blue) {
    // The top byte is kept: 0x80FFFFFF with red 0x10, green 0x20 and blue 0x30 becomes 0x80102030.
    // Blocks already queued keep the colour they copied.
    s_state.colour = (s_state.colour & 0xFF000000u) | uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
}

void TextRenderer::SetScale(float horizontal, float vertical) {
    // These scales enter the measuring calls such as MeasureStringWidth and GetLineHeight; a
    // block's scale comes from its size or fit instead.
    s_state.scaleX = horizontal;
    s_state.scaleY = vertical;
}

// ---- The text system ----

bool InitTextSystem(const FontRecord* primary, const FontRecord* second) {
    // The blocks go before the fonts, as they point to renderers that DeleteFonts destroys.
    Text_ResetQueues();
    // Every value to its start value but the advance factor, which follows
    // the screen the text was last drawn on.
    const float advanceFactor = s_state.advanceFactor;
    s_state = TextState{};
    s_state.advanceFactor = advanceFactor;
    DeleteFonts();
    // Without a primary record the old fonts are gone and text is switched off: AddText returns at
    // once. This still counts as success.
    if (primary == nullptr) return true;
    s_mainFont = new Font(primary, second);
    s_main = new TextRenderer(s_mainFont);
    if (second != nullptr) {
        s_alternateFont = new Font(second, nullptr);
        s_alternate = new TextRenderer(s_alternateFont);
    }
    return true;
}

bool InitTextSystemFromItems(int64_t primaryId, int64_t secondId) {
    const FontRecord* primary = ItemRecord(primaryId);
    // A second font is only looked up when the first was found. If the second fails, the system
    // starts with the main font alone.
    const FontRecord* second = primary != nullptr ? ItemRecord(secondId) : nullptr;
    return InitTextSystem(primary, second);
}

void ReleaseTextSystem() {
    Text_ResetQueues();
    DeleteFonts();
}
