/*
 * Queues strings for the frame's text pass, each in one text arena block that holds a
 * ScreenTextNode with a copy of the characters right behind it. The printing calls end in
 * QueueScreenText, which copies the shared TextState into the node, links the node at the tail of
 * the list and moves the cursor. The setters change only that shared state, so they act on text
 * queued later and leave queued nodes alone. PrintCentred measures and places its lines itself and
 * queues one node for each.
 */
#include "ui/text/screen_text.h"

#include <cstdio>
#include <cstring>

#include "core/string/utf8_string.h"
#include "ui/text/text_renderer.h"
#include "ui/text/text_state.h"

namespace {
constexpr float kVirtualWidth = 512.0f;
constexpr float kBoxReset = 1000000.0f;
}  // namespace

void QueueScreenText(const char* text, bool boxFlag, int32_t layer) {
    TextRenderer* renderer = TextRenderer::Main();
    if (renderer == nullptr || renderer->GetFont() == nullptr || text == nullptr) return;
    TextState& s = Text_State();
    const size_t length = std::strlen(text);
    // The characters are copied because callers pass stack buffers, as ScreenText_Printf and
    // PrintCentred do, and the node is read later in the frame. A text of 5 bytes needs 6 behind
    // the node. When the allocation fails, the cursor stays where it was.
    auto* node = static_cast<ScreenTextNode*>(TextArena_Alloc(sizeof(ScreenTextNode) + length + 1));
    if (node == nullptr) return;
    node->origin[0] = s.originX;
    node->origin[1] = s.originY;
    node->cursor[0] = s.cursorX;
    node->cursor[1] = s.cursorY;
    std::memcpy(node->box, s.box, sizeof node->box);
    node->renderer = renderer;
    node->colour = s.colour;
    node->fixedAdvance = s.fixedAdvance;
    node->scale[0] = s.scaleX;
    node->scale[1] = s.scaleY;
    node->drawDepth = s.drawDepth;
    node->layer = layer;
    node->next = nullptr;
    node->boxFlag = boxFlag ? 1 : 0;
    node->text = reinterpret_cast<char*>(node + 1);
    std::memcpy(node->text, text, length + 1);
    if (s.lastNode != nullptr)
        s.lastNode->next = node;
    else
        s.nodes = node;
    s.lastNode = node;
    // The cursor moves over every character, ESC included.
    for (const char* p = text;;) {
        uint32_t c = 0;
        const int32_t n = qel::DecodeUtf8Char(p, &c);
        if (n == 0 || c == 0) break;
        p += n;
        if (c == '\n') {
            s.cursorX = 0.0f;
            s.cursorY += TextRenderer::GetLineHeight();
        } else {
            s.cursorX += s.fixedAdvance != 0.0f ? s.fixedAdvance : TextRenderer::GlyphAdvance(c);
        }
    }
}

void ScreenText_Printf(const char* format, ...) {
    char text[kScreenTextPrintBytes];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A negative result is a formatting error and leaves nothing usable to queue. A result of
    // 1,024 or more only means the text was cut, and it is still terminated.
    if (n < 0) return;
    QueueScreenText(text, false);
}

void PrintCentred(const char* text, float y, bool withBox) {
    if (text == nullptr) return;
    TextState& s = Text_State();
    if (withBox) {
        // The box starts inside out, so the first line replaces all four edges in the comparisons
        // below.
        s.box[0] = s.box[1] = kBoxReset;
        s.box[2] = s.box[3] = -kBoxReset;
    }
    const size_t length = std::strlen(text);
    char line[kScreenTextPrintBytes];
    // The <= gives an empty text, or the end after a trailing line feed, a pass of its own. With
    // "a\n" the passes start at 0 and 2, and only the second has to == length, so exactly one line
    // counts as last and can carry the box.
    for (size_t from = 0; from <= length;) {
        size_t to = from;
        while (to < length && text[to] != '\n') ++to;
        // A longer line is cut to what the print buffer holds.
        const size_t n = to - from < sizeof line - 1 ? to - from : sizeof line - 1;
        std::memcpy(line, text + from, n);
        line[n] = '\0';
        const float width = TextRenderer::MeasureStringWidth(line);
        s.cursorX = 0.5f * (kVirtualWidth - width);
        s.cursorY = y;
        const bool last = to >= length;
        if (withBox) {
            // The box is kept with the origin added, because DrawBox uses its edges as they are.
            const float x0 = s.cursorX + s.originX, y0 = s.cursorY + s.originY;
            const float x1 = x0 + width, y1 = y0 + TextRenderer::GetLineHeight();
            if (x0 < s.box[0]) s.box[0] = x0;
            if (y0 < s.box[1]) s.box[1] = y0;
            if (x1 > s.box[2]) s.box[2] = x1;
            if (y1 > s.box[3]) s.box[3] = y1;
        }
        // The node copies the box while it is queued, so this must come after the box has grown by
        // the last line.
        QueueScreenText(line, withBox && last);
        y += TextRenderer::GetLineHeight();
        from = to + 1;
    }
}

uint32_t ScreenText_SetColor(uint32_t argb) {
    Text_State().colour = argb;
    return argb;
}
uint32_t GetTextColor() { return Text_State().colour; }

void ScreenText_SetOffset(float x, float y) {
    Text_State().cursorX = x;
    Text_State().cursorY = y;
}
void ScreenText_GetOffset(float* x, float* y) {
    if (x != nullptr) *x = Text_State().cursorX;
    if (y != nullptr) *y = Text_State().cursorY;
}
void ScreenText_GetScale(float* x, float* y) {
    if (x != nullptr) *x = Text_State().scaleX;
    if (y != nullptr) *y = Text_State().scaleY;
}
void ScreenText_SetOrigin(float x, float y) {
    Text_State().originX = x;
    Text_State().originY = y;
}
void ScreenText_GetOrigin(float* x, float* y) {
    if (x != nullptr) *x = Text_State().originX;
    if (y != nullptr) *y = Text_State().originY;
}
void ScreenText_SetFixedAdvance(float advance) { Text_State().fixedAdvance = advance; }
void ScreenText_SetDrawDepth(float depth) { Text_State().drawDepth = depth; }
float ScreenText_GetDrawDepth() { return Text_State().drawDepth; }

const std::vector<ScreenTextEntry>& ScreenText_Queued() {
    static std::vector<ScreenTextEntry> out;
    out.clear();
    for (const ScreenTextNode* n = Text_State().nodes; n != nullptr; n = n->next) {
        ScreenTextEntry e{n->text,         n->origin[0],    n->origin[1], n->cursor[0], n->cursor[1],
                          n->scale[0],     n->scale[1],     n->colour,    n->layer,     n->boxFlag != 0,
                          n->fixedAdvance, n->drawDepth,    {}};
        std::memcpy(e.box, n->box, sizeof e.box);
        out.push_back(e);
    }
    return out;
}
