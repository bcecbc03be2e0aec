/*
 * Keeps a 32-bit flag word and a running record of marker ends, both plain state that callers read
 * back.
 */
#include "ui/hud_flags.h"

namespace {
uint32_t s_hudFlags = 0;
HudMarkerEnds s_markerEnds;
}  // namespace

void HUD_SetFlag(int32_t bit) {
    if (bit >= 0 && bit < 32) s_hudFlags |= 1u << bit;
}

void HUD_ClearFlag(int32_t bit) {
    if (bit >= 0 && bit < 32) s_hudFlags &= ~(1u << bit);
}

// The range test comes first because shifting by a negative count or by 32 and more is undefined.
bool HUD_TestFlag(int32_t bit) { return bit >= 0 && bit < 32 && ((s_hudFlags >> bit) & 1u) != 0; }

void HUD_EndTargetMarkerDisplay(const Instance* target, float fade) {
    if (target == nullptr) return;
    ++s_markerEnds.count;
    s_markerEnds.lastTarget = target;
    s_markerEnds.lastFade = fade;
}

const HudMarkerEnds& HUD_GetMarkerEnds() { return s_markerEnds; }

void HUD_ResetFlags() {
    s_hudFlags = 0;
    s_markerEnds = HudMarkerEnds{};
}
