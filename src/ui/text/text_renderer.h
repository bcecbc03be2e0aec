// The text renderers and text blocks. All UI text is queued during the frame
// in a 64 KB arena and drawn in one pass at the end of the UI draw: text
// blocks (a UTF-8 string laid out in a UI rectangle with fitting, sizing,
// wrapping, alignment, a reveal count, clipping and a glyph transform) and
// screen text (screen_text.h). Two renderers exist once the text system is
// made: the main one (the primary font record, with the second record as its
// fallback) and the alternate one (the second record alone). Without a main
// renderer nothing is queued or measured. Main thread only.
//
// Special codes: 10 ends a line; 1, 2 and 27 take no room when measuring and
// wrapping; when drawing, 27 (ESC) switches the accent colour and 1 and 2 are
// drawn as glyphs. Backslash is drawn as a slash. A byte that cannot begin a
// UTF-8 sequence, or a sequence cut by the NUL, ends the walk over a text.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/matrix.h"
#include "ui/text/font.h"
#include "ui/widgets/ui_heap.h"
#include "ui/widgets/ui_space.h"

class TextRenderer;

// Alignment flags of a block.
inline constexpr int32_t kTextAlignRight = 0x1;
inline constexpr int32_t kTextAlignCentreX = 0x2;
inline constexpr int32_t kTextAlignBottom = 0x4;
inline constexpr int32_t kTextAlignCentreY = 0x8;

struct TextBlock {
    qel::UIRect rect;       // the layout area
    qel::UIRect extents;    // the measured area
    qel::Matrix4 transform; // every glyph corner goes through it
    uint32_t colour;        // ARGB, the text colour when queued
    float heightFit;
    float widthFit;
    float offset[2];        // added to every glyph position
    float revealCount;      // not above 0: everything
    TextRenderer* renderer;
    TextBlock* next;
    uint8_t fitHeight;
    uint8_t fitWidth;
    uint8_t clipX;          // the clip flags double as fixed-size flags
    uint8_t clipY;
    int32_t size;           // pixels of a 448-pixel-high screen; 0: scaled by the fit flags
    uint8_t wrap;
    int32_t alignment;
    int32_t lineCount;
    char* text;             // NUL-terminated, behind the block in the arena; wrapping edits it
    // The first line's width as the extents measured it, at the horizontal
    // scale it was measured with (firstLineEnd -1: not measured): an aligned
    // one-line block is drawn without measuring it again.
    float firstLineWidth;
    float firstLineScale;
    int32_t firstLineEnd;

    // The block's on-screen rectangle, as its alignment and clip flags place it.
    void GetBounds(qel::UIRect& out) const;
};

class TextRenderer : public qel::UIHeapObject {
public:
    explicit TextRenderer(Font* font) : m_font(font) {}
    Font* GetFont() const { return m_font; }

    // The main and the alternate renderer; null until made.
    static TextRenderer* Main();
    static TextRenderer* Alternate();

    // Queues a block of `text` laid out in `rect`, measured, wrapped when
    // sized and wrapping, newest first. Nothing without a font or room.
    void AddText(const char* text, const qel::UIRect& rect, int32_t size, bool wrap);

    // The setters act on the newest block; nothing when there is none. The
    // fit and fixed-size setters measure the block's extents again.
    static void SetFitHeight();
    static void SetFitWidth();
    static void SetFitInside();
    static void SetFixedSize(bool clipX, bool clipY);
    static void SetAlignment(int32_t flags);
    static void SetBlockTransform(const qel::Matrix4& matrix);
    static void SetBlockOffset(float x, float y);
    static void SetRevealCount(float count);
    static TextBlock* GetLastBlock();

    // Measures with the main renderer's font and the text scale; 0 without
    // one. The width is the sum of every character's advance but 1, 2 and 27.
    static float MeasureStringWidth(const char* utf8);
    static float GetLineHeight();
    // A glyph's cell without the text scale; either out pointer may be null.
    static void GlyphSize(uint32_t code, float* width, float* height);
    // The advance MeasureStringWidth sums for one character.
    static float GlyphAdvance(uint32_t code);

    // The low three bytes of the text colour (red, green, blue), keeping alpha.
    static void SetColor(uint8_t red, uint8_t green, uint8_t blue);
    static void SetScale(float horizontal, float vertical);

private:
    Font* m_font;
};

// Clears the arena and the text state, and makes the fonts and renderers
// afresh: the main one from `primary` with `second` as its fallback, the
// alternate one from `second` alone (none without it). Both records checked
// (FONT_CheckRecord); a null primary makes no renderer. Returns true.
bool InitTextSystem(const FontRecord* primary, const FontRecord* second);
// The same from two data items by id (-1: none): an item that is missing or
// cannot be read as a font record counts as none, with a line on "UILOG".
bool InitTextSystemFromItems(int64_t primaryId, int64_t secondId);
// Frees the fonts and renderers; queued text is dropped.
void ReleaseTextSystem();

// Draws and forgets every queued block, then the screen text. Nothing at all
// when no block is queued. Called inside a UI scene of the draw pass.
void DrawTextBlocks();
// Draws and forgets every queued screen-text node, then resets the arena,
// the cursor and both lists. Called inside a scene.
void DrawScreenText();

// The text arena: 65,536 bytes handed out in 16-byte steps and reset once a
// frame; null when a request does not fit.
inline constexpr uint32_t kTextArenaBytes = 65536;
void* TextArena_Alloc(size_t size);
uint32_t TextArena_Used();
// Queued blocks, newest first.
TextBlock* TextBlocks_Head();
// Quads submitted since start by the two draws (diagnostics and tests).
uint64_t Text_QuadsDrawn();

namespace qel {
class PCTexture;
struct PrimitiveVertex;
}  // namespace qel
// For tests: where the draws' batches go instead of the render device
// (null: the device).
using TextQuadSink = void (*)(const qel::PCTexture* texture, const qel::PrimitiveVertex* quads, int32_t count,
                              uint32_t flags, float depth);
void TEXT_SetQuadSink(TextQuadSink sink);
