// What the game tells the HUD of its players' aiming: the HUD's flag word
// and the end of a target marker's display on an instance. Least form until
// the HUD's script menu draws them: the flags are kept and the marker ends
// counted with the last target and fade value. Main thread.
#pragma once
#include <cstdint>

struct Instance;

// Bits 0-31 of the HUD's flag word (others are ignored).
void HUD_SetFlag(int32_t bit);
void HUD_ClearFlag(int32_t bit);
bool HUD_TestFlag(int32_t bit);

// A marker stops showing on `target`, from the display value `fade` (0..1).
void HUD_EndTargetMarkerDisplay(const Instance* target, float fade);
struct HudMarkerEnds {
    int32_t count = 0;
    const Instance* lastTarget = nullptr;
    float lastFade = 0.0f;
};
const HudMarkerEnds& HUD_GetMarkerEnds();
// Flags and marker ends back to none (a new game; tests).
void HUD_ResetFlags();
