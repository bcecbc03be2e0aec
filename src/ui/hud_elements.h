// The HUD elements the game shows and hides by number, and where the aim
// reticle sits: the two masks (elements touched, elements visible) and the
// reticle position are kept and read back, and each change is handed to the
// script HUD screen as its element or reticle event (script/ui_screen.h).
// Main thread only.
#pragma once
#include <cstdint>

inline constexpr int32_t kHudFirstElement = 1;
inline constexpr int32_t kHudLastElement = 31;

// Marks element 1..31 touched and shown or hidden and tells the HUD screen;
// others do nothing.
void HUD_SetElementVisible(int32_t element, bool visible);
// The reticle's place as fractions of the virtual screen; the HUD screen is
// told.
void HUD_SetReticlePosition(float x, float y);

uint32_t HUD_GetTouchedElements();
uint32_t HUD_GetVisibleElements();
void HUD_GetReticlePosition(float& x, float& y);
// Both masks and the reticle back to 0.
void HUD_ResetElements();
