// The one global text state shared by the text renderer, the screen text and
// the text draw: the current colour, scale and advance factor, the screen
// text's cursor, origin, fixed advance, box and draw depth, and the two
// queues of the frame. Main thread only.
#pragma once
#include <bit>
#include <cstdint>

#include "ui/text/font.h"

class TextRenderer;
struct TextBlock;

struct ScreenTextNode {
    float origin[2];
    float cursor[2];
    float box[4];  // min x, min y, max x, max y
    TextRenderer* renderer;
    uint32_t colour;
    float fixedAdvance;
    float scale[2];
    float drawDepth;
    int32_t layer;
    ScreenTextNode* next;
    uint8_t boxFlag;
    char* text;
};

inline constexpr uint32_t kTextStartColour = 0x80FFFFFFu;
// 16.00003, the bits 0x41800010.
inline const float kTextStartDrawDepth = std::bit_cast<float>(0x41800010u);

struct TextState {
    uint32_t colour = kTextStartColour;
    float scaleX = 1.0f, scaleY = 1.0f;
    // 1.3333334 / the view's aspect, set by each screen-text draw. Before the
    // first draw text is measured as for a 4:3 screen (factor 1): a factor of
    // 0 would make every character 1 unit narrower than nothing.
    float advanceFactor = 1.0f;
    float drawDepth = kTextStartDrawDepth;
    float originX = 0.0f, originY = 0.0f;
    float cursorX = 0.0f, cursorY = 0.0f;
    float fixedAdvance = 0.0f;
    float box[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    TextBlock* blocks = nullptr;
    ScreenTextNode* nodes = nullptr;
    ScreenTextNode* lastNode = nullptr;
    float textDepth = 0.0f;
};
TextState& Text_State();
// The arena and both queues emptied.
void Text_ResetQueues();
// The glyph of a code for a renderer's font: the ASCII cache below 128,
// else the font's lookup; `fallback` (may be null) tells a glyph of the
// fallback record.
inline const FontGlyphRecord* Text_Glyph(const Font& font, uint32_t code, bool* fallback) {
    if (fallback != nullptr) *fallback = false;
    if (code < 128) return font.Ascii(code);
    return font.Lookup(code, fallback);
}
// True for codes that take no room when measuring.
inline bool Text_TakesNoRoom(uint32_t code) { return code == 1 || code == 2 || code == 27; }
// An icon glyph: drawn from the icon page.
inline bool Text_IsIcon(uint32_t glyphCode) { return glyphCode >= kFontFirstIconCode && glyphCode <= kFontLastIconCode; }
// a / b, and 0 for a zero (or non-finite) denominator.
float Text_SafeDivide(float a, float b);
