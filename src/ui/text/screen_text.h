// Screen text: printf-style lines written at a text cursor on the 512 x 448
// virtual screen, queued with the text state current at the time (origin,
// cursor, scale, colour, fixed advance, draw depth, renderer) and drawn with
// the frame's other text (DrawScreenText), optionally on a translucent box.
// Nothing is queued without a main renderer or when the text arena is full.
// Main thread only.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kScreenTextDefaultLayer = 16;
inline constexpr size_t kScreenTextPrintBytes = 1024;

// Formats into 1,024 bytes (longer output is cut at 1,023) and queues the
// result with the main renderer, without a box.
void ScreenText_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Each line of text (split at line feeds) centred across the screen at y,
// y moving down a line each; with a box, the box is reset, grown to hold
// every line and drawn behind them (the last line's node carries it).
void PrintCentred(const char* text, float y, bool withBox);
// Queues text at the cursor and moves the cursor past it: by each
// character's advance (or the fixed advance), a line feed back to x 0 and a
// line down. `layer` is the caller's text layer, kept with the node.
void QueueScreenText(const char* text, bool boxFlag, int32_t layer = kScreenTextDefaultLayer);

// The colour of the text queued next (ARGB); returns it.
uint32_t ScreenText_SetColor(uint32_t argb);
uint32_t GetTextColor();
// The cursor. Either out pointer may be null.
void ScreenText_SetOffset(float x, float y);
void ScreenText_GetOffset(float* x, float* y);
void ScreenText_GetScale(float* x, float* y);
// The origin every text queued afterwards is drawn from, beside the cursor.
void ScreenText_SetOrigin(float x, float y);
void ScreenText_GetOrigin(float* x, float* y);
// 0: proportional; else every character takes exactly this width.
void ScreenText_SetFixedAdvance(float advance);
// The depth value every node queued afterwards is drawn with.
void ScreenText_SetDrawDepth(float depth);
float ScreenText_GetDrawDepth();

// A queued node as tests and diagnostics read it.
struct ScreenTextEntry {
    std::string text;
    float originX, originY;
    float offsetX, offsetY;
    float scaleX, scaleY;
    uint32_t colour;
    int32_t layer;
    bool boxFlag;
    float fixedAdvance;
    float drawDepth;
    float box[4];
};
// The nodes queued since the last draw, in queue order: a snapshot taken
// anew at each call (an earlier reference sees the newer snapshot).
const std::vector<ScreenTextEntry>& ScreenText_Queued();
