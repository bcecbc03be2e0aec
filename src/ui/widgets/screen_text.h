// Screen text: strings queued during a frame with the text state current at
// the time (origin, running offset, scale, colour, layer), drawn together by
// the overlay pass. Positions are on the 512 x 448 virtual screen. Main thread
// only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ScreenTextEntry {
    std::string text;
    float originX, originY;
    float offsetX, offsetY;
    float scaleX, scaleY;
    uint32_t colour;  // A8R8G8B8
    int32_t layer;
};

// Queues a string with the current state and moves the running offset past
// it: a line feed moves to the next line and x back to 0. Null queues nothing.
void ScreenText_Queue(const char* text, int32_t layer);
// The colour of the text queued next, and the current packed colour.
void ScreenText_SetColor(uint32_t argb);
uint32_t GetTextColor();
void ScreenText_SetOffset(float x, float y);
// Either out pointer may be null.
void ScreenText_GetOffset(float* x, float* y);
void ScreenText_GetScale(float* x, float* y);
// The origin every text queued afterwards carries beside its offset; drawn
// at origin plus offset. Either out pointer may be null.
void ScreenText_SetOrigin(float x, float y);
void ScreenText_GetOrigin(float* x, float* y);
// The texts queued since the last draw.
const std::vector<ScreenTextEntry>& ScreenText_Queued();
// Draws the queued texts inside the current scene and empties the queue.
// No font draws glyphs yet: the texts are counted and dropped.
void ScreenText_DrawQueued();
// Texts drawn since start.
uint64_t ScreenText_DrawnCount();

// Measures and the scale and colour of the current font. Without a loaded
// font every character other than the control codes 1, 2 and 27 is 8 units
// wide and a line 16 units high, both times the scale.
namespace TextRenderer {
float GetLineHeight();
// The widest line of the string; 0 for an empty or null one.
float MeasureStringWidth(const char* utf8);
// Keeps the alpha byte of the current colour.
void SetColor(uint8_t red, uint8_t green, uint8_t blue);
void SetScale(float horizontal, float vertical);
}  // namespace TextRenderer
