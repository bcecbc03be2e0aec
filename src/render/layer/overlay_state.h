// The overlay pass's state as the game-data start-up resets it: eight slots,
// the mesh table, seven overlay lists, and the screen offsets of the eight
// neighbours of a 3x3 kernel (used by the overlay's outline filter).
#pragma once
#include <cstdint>
#include <vector>

#include "render/backend/pc_primitive.h"
#include "render/scene/render_view_desc.h"

namespace qel {
class PCTexture;
}

struct RenderOverlayState {
    static constexpr int32_t kSlotCount = 8;
    static constexpr int32_t kListCount = 7;
    static constexpr float kPixelWidth = 1.0f / 320.0f;
    static constexpr float kPixelHeight = 1.0f / 180.0f;

    int32_t slots[kSlotCount] = {};
    std::vector<void*> meshTable;
    std::vector<void*> lists[kListCount];
    // {x, y} per neighbour, row by row, the centre left out.
    float neighbourOffsets[8][2] = {};
};

RenderOverlayState& GetRenderOverlayState();
// Slots to -1, the mesh table and the lists emptied, the offsets filled.
void ResetRenderOverlayState();

// While set, the render layer does not draw its overlay element. A script
// switch that lasts until changed again (the reset above leaves it).
void RENDER_SetOverlaySuppressed(bool suppressed);
bool RENDER_IsOverlaySuppressed();

// The depth the next 2D quad of the render layer is drawn at. The game step
// puts it back to 1024.0 each step; each quad takes the current value and
// lowers it by 1.0, so quads drawn later in a step lie in front.
constexpr float kOverlayDepthStart = 1024.0f;
void RENDER_ResetOverlayDepth();
float RENDER_TakeOverlayDepth();
float RENDER_GetOverlayDepth();

// Primitives the overlay pass draws after every view: screen quads (-1..1
// screen coordinates, drawn through the screen matrix), world triangles and
// world lines (drawn with the current view matrix).
enum QueuedPrimitiveKind : int32_t { kQueuedScreenQuads = 0, kQueuedWorldTriangles = 1, kQueuedWorldLines = 2 };
// A writer that sets this flag queues its primitive instead of drawing it.
constexpr uint32_t kPrimQueueFlag = 0x400;
constexpr int32_t kPrimitiveQueueSize = 8192;

// The render state of a debug primitive from its debug-draw flags: the
// blend value from the low four bits (1-5 give 5, 4, 6, 7, 10; any other
// value 0 with flag 0x2000, else 1), plus 0x40000 with flag 0x4000, 0x8000
// with 0x800, 0x40 without 0x10 and 0x600 with 0x400.
uint32_t DebugDrawStateFromFlags(uint32_t flags);

struct QueuedPrimitive {
    int32_t kind = kQueuedScreenQuads;
    int32_t count = 0;       // primitives of the flags' primitive kind
    uint32_t flags = 0;      // device primitive flags
    const qel::PCTexture* texture = nullptr;
    float depth = 0.0f;
    // Queued: the queue's own heap copy, freed once drawn. Drawn at once:
    // the writer's vertices.
    qel::PrimitiveVertex* vertices = nullptr;
    int32_t vertexCount = 0;
};

struct PrimitiveQueue {
    QueuedPrimitive records[kPrimitiveQueueSize];
    int32_t count = 0;
};
PrimitiveQueue& GetPrimitiveQueue();

// A counting-number label in the world: counts up to its value in steps,
// then holds and fades out.
struct NumberLabelStyle {
    float stepTime = 0.0f;  // seconds per counting step
    float fadeTime = 0.0f;  // seconds
    float textScale[2] = {1.0f, 1.0f};
};
struct NumberLabel {
    float position[3] = {};
    float alpha = 1.0f;
    int32_t perStep = 0;
    int32_t stepCount = 0;
    float age = 0.0f;       // seconds
    float lifetime = 0.0f;  // seconds
    NumberLabelStyle style;
    float colour[3] = {1.0f, 1.0f, 1.0f};
    NumberLabel* next = nullptr;
};
struct NumberLabelLists {
    NumberLabel* live = nullptr;
    NumberLabel* free = nullptr;
};
NumberLabelLists& GetNumberLabels();

// The debug pad hints: four labels around each of two pad pictures (top,
// right, bottom, left), kept until changed.
constexpr int32_t kPadHintCount = 8;
constexpr int32_t kPadHintTextBytes = 16;
struct PadHint {
    char text[kPadHintTextBytes] = {};
    bool set = false;
};
struct PadHints {
    PadHint labels[kPadHintCount];
    const qel::PCTexture* pictures[2] = {};
    // 0..1 across and down the screen: the pictures' top-left corners and
    // their size before the display's width scale.
    float positions[2][2] = {{0.15f, 0.8f}, {0.65f, 0.8f}};
    float size[2] = {0.2f, 0.15f};
    // Drawn this frame, per picture; the render frame clears them.
    bool drawn[2] = {};
};
PadHints& GetPadHints();

// The view the overlay pass begins its scene with: a screen of 0..1 across
// and up (what the screen matrix maps to), not cleared.
qel::RenderViewDesc& GetOverlayView();
