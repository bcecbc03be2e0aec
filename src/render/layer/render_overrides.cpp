/*
 * Keeps a single override state for the whole program, handed out by reference, so what a caller
 * changes through it is what the next reset and component write work on.
 */
#include "render/layer/render_overrides.h"

#include "render/backend/pc_render_device.h"

namespace {
RenderOverrides g_overrides;
}  // namespace

RenderOverrides& GetRenderOverrides() { return g_overrides; }

// The setting and the vector keep their values through a reset.
void ResetRenderOverrides() {
    for (uint32_t& word : g_overrides.words) word = g_overrides.setting;
    g_overrides.callback = &SetRenderOverrideComponent;
    g_overrides.cleared[0] = g_overrides.cleared[1] = 0;
    g_overrides.active = 0;
    if (qel::PCRenderDevice* device = qel::GetPCRenderDevice()) device->frameMode = 2;
}

void SetRenderOverrideComponent(Instance*, int32_t index, float value, int32_t, int32_t) {
    // A negative index would write before the vector.
    if (index < 0 || index > 2) return;
    g_overrides.vector[index] = value;
}
