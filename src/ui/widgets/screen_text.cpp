/*
 * Keeps one text state (origin, running offset, scale, colour) and a queue of strings that each
 * carry their own copy of it. Queuing a string records the state first and then moves the offset,
 * so the next string carries on where the last one ended. Drawing adds the queue's size to a
 * running count and empties the queue. Measuring reads the same live scale, so a scale change
 * shows in measurements at once but not in entries already queued.
 */
#include "ui/widgets/screen_text.h"

namespace {

constexpr float kGlyphWidth = 8.0f;
constexpr float kLineHeight = 16.0f;

struct TextState {
    float originX = 0.0f, originY = 0.0f;
    float offsetX = 0.0f, offsetY = 0.0f;
    float scaleX = 1.0f, scaleY = 1.0f;
    uint32_t colour = 0x80808080u;
};
TextState s_text;
std::vector<ScreenTextEntry> s_queue;
uint64_t s_drawn = 0;

bool TakesNoRoom(unsigned char c) { return c == 1 || c == 2 || c == 27; }

// The width of the bytes [begin, end) of one line; continuation bytes of a
// UTF-8 sequence add nothing.
float LineWidth(const char* begin, const char* end) {
    float width = 0.0f;
    for (const char* p = begin; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        // For a two-byte character such as C3 A9, C3 counts and A9 is skipped (A9 & C0 is 80),
        // giving 8 units at scale 1.
        if (TakesNoRoom(c) || (c & 0xC0) == 0x80) continue;
        width += kGlyphWidth * s_text.scaleX;
    }
    return width;
}

}  // namespace

void ScreenText_Queue(const char* text, int32_t layer) {
    if (text == nullptr) return;
    // Stored before the offset moves below, so the entry holds where the string starts, not where
    // it ends.
    s_queue.push_back(ScreenTextEntry{text, s_text.originX, s_text.originY, s_text.offsetX, s_text.offsetY,
                                      s_text.scaleX, s_text.scaleY, s_text.colour, layer});
    // Only the text after the last line feed sets the final x. At scale 1, "ab\ncd" queued at
    // offset (10, 0) leaves the offset at (16, 16).
    const char* line = text;
    for (const char* p = text;; ++p) {
        if (*p == '\n') {
            s_text.offsetX = 0.0f;
            s_text.offsetY += TextRenderer::GetLineHeight();
            line = p + 1;
        } else if (*p == '\0') {
            s_text.offsetX += LineWidth(line, p);
            break;
        }
    }
}

void ScreenText_SetColor(uint32_t argb) { s_text.colour = argb; }
uint32_t GetTextColor() { return s_text.colour; }

void ScreenText_SetOffset(float x, float y) {
    s_text.offsetX = x;
    s_text.offsetY = y;
}
void ScreenText_GetOffset(float* x, float* y) {
    if (x != nullptr) *x = s_text.offsetX;
    if (y != nullptr) *y = s_text.offsetY;
}
void ScreenText_GetScale(float* x, float* y) {
    if (x != nullptr) *x = s_text.scaleX;
    if (y != nullptr) *y = s_text.scaleY;
}
void ScreenText_SetOrigin(float x, float y) {
    s_text.originX = x;
    s_text.originY = y;
}
void ScreenText_GetOrigin(float* x, float* y) {
    if (x != nullptr) *x = s_text.originX;
    if (y != nullptr) *y = s_text.originY;
}

const std::vector<ScreenTextEntry>& ScreenText_Queued() { return s_queue; }

void ScreenText_DrawQueued() {
    s_drawn += s_queue.size();
    s_queue.clear();
}
uint64_t ScreenText_DrawnCount() { return s_drawn; }

namespace TextRenderer {
float GetLineHeight() { return kLineHeight * s_text.scaleY; }
float MeasureStringWidth(const char* utf8) {
    if (utf8 == nullptr) return 0.0f;
    float widest = 0.0f;
    const char* line = utf8;
    // The terminator ends a line just as a line feed does, so the last line is measured too:
    // "abc\nd" gives 24 at scale 1.
    for (const char* p = utf8;; ++p) {
        if (*p != '\n' && *p != '\0') continue;
        const float width = LineWidth(line, p);
        if (width > widest) widest = width;
        if (*p == '\0') break;
        line = p + 1;
    }
    return widest;
}
void SetColor(uint8_t red, uint8_t green, uint8_t blue) {
    // With the initial colour 80808080, red 255 and the others 0 give 80FF0000.
    s_text.colour = (s_text.colour & 0xFF000000u) | uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
}
void SetScale(float horizontal, float vertical) {
    s_text.scaleX = horizontal;
    s_text.scaleY = vertical;
}
}  // namespace TextRenderer
