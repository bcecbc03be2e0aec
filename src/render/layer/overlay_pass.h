// Everything the render layer draws over the world: per view the fade
// channels with the letterbox, the counting-number labels, the debug pad
// hints and the subtitles; once per frame, after the views, the overlay pass
// with the queued primitives, the queued screen text, the UI layers and the
// mouse cursor. 2D positions are on the 512 x 448 virtual screen unless a
// function says otherwise. Main thread only.
#pragma once
#include <cstdint>

#include "render/layer/overlay_state.h"

namespace qel {
class PCTexture;
}

// Justification flags: bits 0-1 horizontal (1 right-aligned, 2 centred),
// bits 2-3 vertical (1 bottom-aligned, 2 centred).
constexpr uint32_t kJustifyRight = 1;
constexpr uint32_t kJustifyCentreX = 2;
constexpr uint32_t kJustifyBottom = 1u << 2;
constexpr uint32_t kJustifyCentreY = 2u << 2;

// Moves x and y by the justification of `flags` for a box of `width` x
// `height`; returns the horizontal bits. Both bits of one axis end the
// program with that axis's message.
uint32_t draw2D(uint32_t flags, float* x, float* y, float width, float height);

// Formats (cut at 1023 characters), measures and places a text at `x`, `y`
// (0..1 across and down the screen) and queues it as screen text in the
// colour's red, green, blue and alpha on layer 1; the text offset, colour
// and layer are restored afterwards.
void DrawText2D(float x, float y, uint32_t argb, uint32_t flags, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Replaces the alpha byte of the current text colour.
void SetTextAlpha(uint8_t alpha);
// The layer screen text is queued on (16 until set); returns the previous one.
int32_t SetTextLayer(int32_t value);

// The alpha (0-128) a fade channel at `value` percent draws with.
uint8_t FadeChannelAlpha(float value);
// Runs the delayed fade start, advances the fade channels and draws channels
// 1-7 over the current view; channels 6 and 7 draw the letterbox bands and
// set the tracker's letterbox flag.
void DrawFadeChannels();
// Advances and draws the number labels; a label past its lifetime goes to
// the free list.
void DrawNumberLabels();
// The value, text scale, colour and alpha a label shows now (the colour and
// alpha on a 0..1 scale).
struct NumberLabelLook {
    int32_t value = 0;
    float textScale = 1.0f;
    float colour[3] = {};
    float alpha = 0.0f;
};
NumberLabelLook NumberLabelLookAt(const NumberLabel& label);
// Draws each set pad hint label beside its pad picture.
void DrawPadHints();
// Drawn per frame: clears the pad pictures' drawn flags.
void ClearPadHintPictures();

// The subtitle display the cinematics keep: two lines, the timer in
// thirtieths of a second and the line count, reached through an accessor
// their owner installs; without it no subtitles are drawn.
struct SubtitleLines {
    char (*lines)[256] = nullptr;
    float* timer = nullptr;
    int32_t* lineCount = nullptr;
};
using SubtitleSource = SubtitleLines (*)();
void RENDER_SetSubtitleSource(SubtitleSource source);
// Draws the non-empty subtitle lines; unless frozen, the timer runs down and
// at 0 the second line moves up and the timer restarts at 90.
void DrawSubtitles(bool frozen);

// Queues a primitive for the overlay pass with a copy of its vertices; when
// the queue already holds 8192 records the primitive is drawn at once
// instead of being dropped. False when it could not be queued or drawn.
bool RENDER_QueuePrimitive(const QueuedPrimitive& record);
// Draws one record into the current scene: screen quads through the screen
// matrix, world triangles and lines with the current view matrix.
void DrawQueuedPrimitive(const QueuedPrimitive& record);
// Draws `count` records and frees their vertex copies.
void DrawQueuedPrimitives(int32_t count, QueuedPrimitive* records);

// Once per frame after the views: the overlay scene with the queued
// primitives and screen text, then the UI layers.
void DrawOverlayPass();
// The UI widget layers 1, 0 and 2 with the UI ambient probe and the cursor.
void DrawUiLayers();
// The probe the UI is lit by.
extern const float kUiAmbientProbe[9][4];
// Fades the cursor in or out and draws it at the mouse position.
void DrawMouseCursor();
// Loads a cursor image by file name; installed by whoever can load images.
using CursorImageLoader = const qel::PCTexture* (*)(const char* file);
void RENDER_SetCursorImageLoader(CursorImageLoader loader);
// The image of a cursor kind, loaded on first use; null when it cannot be
// loaded (or the kind is unknown).
const qel::PCTexture* GetCursorImage(int32_t kind);
// Forgets the loaded cursor images (shutdown and tests).
void ResetCursorImages();

// The display aspect ratio setting (x 10000) is above 13333.
bool IsWideScreen();
