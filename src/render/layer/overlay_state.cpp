/*
 * Holds the overlay's shared state in file-local objects that other code reaches by reference, so
 * a change made through one accessor shows to later callers. The overlay depth is a counter: a
 * reset puts it at 1024, and a take returns the current value before lowering it.
 * ResetRenderOverlayState touches s_overlay alone; the queue, labels, pad hints, depth and
 * suppress switch keep their values.
 */
#include "render/layer/overlay_state.h"

namespace {
RenderOverlayState s_overlay;
bool s_overlaySuppressed = false;
float s_overlayDepth = kOverlayDepthStart;
PrimitiveQueue s_primitives;
NumberLabelLists s_numberLabels;
PadHints s_padHints;

qel::RenderViewDesc MakeOverlayView() {
    qel::RenderViewDesc view;
    view.fieldOfView = 0.0f;
    view.parallelWidth = 1.0f;
    view.parallelHeight = 1.0f;
    view.nearPlane = 0.0f;
    view.farPlane = 1.0f;
    // Centres the 1 x 1 parallel view on 0.5, 0.5, which makes it span 0 to 1 on both axes.
    view.camera.m[3][0] = 0.5f;
    view.camera.m[3][1] = 0.5f;
    view.clearMode = 0;
    return view;
}
qel::RenderViewDesc s_overlayView = MakeOverlayView();
}  // namespace

PrimitiveQueue& GetPrimitiveQueue() { return s_primitives; }
NumberLabelLists& GetNumberLabels() { return s_numberLabels; }
PadHints& GetPadHints() { return s_padHints; }
qel::RenderViewDesc& GetOverlayView() { return s_overlayView; }

void RENDER_SetOverlaySuppressed(bool suppressed) { s_overlaySuppressed = suppressed; }
bool RENDER_IsOverlaySuppressed() { return s_overlaySuppressed; }

RenderOverlayState& GetRenderOverlayState() { return s_overlay; }

void ResetRenderOverlayState() {
    for (int32_t& slot : s_overlay.slots) slot = -1;
    s_overlay.meshTable.clear();
    for (auto& list : s_overlay.lists) list.clear();
    int32_t n = 0;
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            s_overlay.neighbourOffsets[n][0] = static_cast<float>(dx) * RenderOverlayState::kPixelWidth;
            s_overlay.neighbourOffsets[n][1] = static_cast<float>(dy) * RenderOverlayState::kPixelHeight;
            // Moves on only for a stored neighbour, so n stays within 0 to 7; dx 1, dy 0 lands at
            // index 4.
            ++n;
        }
    }
}

void RENDER_ResetOverlayDepth() { s_overlayDepth = kOverlayDepthStart; }
float RENDER_TakeOverlayDepth() {
    const float depth = s_overlayDepth;
    s_overlayDepth -= 1.0f;
    return depth;
}
float RENDER_GetOverlayDepth() { return s_overlayDepth; }
