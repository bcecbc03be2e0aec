// The overlay pass's state as the game-data start-up resets it: eight slots,
// the mesh table, seven overlay lists, and the screen offsets of the eight
// neighbours of a 3x3 kernel (used by the overlay's outline filter).
#pragma once
#include <cstdint>
#include <vector>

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
