/*
 * Stores element visibility and the reticle position, then raises a script event carrying two
 * 32-bit words. The state is written before the event, so a handler that reads it back gets the
 * new value.
 */
#include "ui/hud_elements.h"

#include <bit>

#include "script/ui_screen.h"

namespace {

uint32_t s_touched = 0;
uint32_t s_visible = 0;
float s_reticleX = 0.0f;
float s_reticleY = 0.0f;

}  // namespace

void HUD_SetElementVisible(int32_t element, bool visible) {
    if (element < kHudFirstElement || element > kHudLastElement) return;
    const uint32_t bit = uint32_t{1} << element;
    // Stays set when the element is hidden, which tells a hidden element from one never set.
    s_touched |= bit;
    if (visible)
        s_visible |= bit;
    else
        s_visible &= ~bit;
    const uint32_t words[2] = {static_cast<uint32_t>(element), visible ? 1u : 0u};
    qel::UISCREEN_RaiseHudEvent(qel::kHudElementEvent, 2, words);
}

void HUD_SetReticlePosition(float x, float y) {
    s_reticleX = x;
    s_reticleY = y;
    // The floats travel as their raw bits: 0.5f goes out as 0x3F000000.
    const uint32_t words[2] = {std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y)};
    qel::UISCREEN_RaiseHudEvent(qel::kHudReticleEvent, 2, words);
}

uint32_t HUD_GetTouchedElements() { return s_touched; }
uint32_t HUD_GetVisibleElements() { return s_visible; }

void HUD_GetReticlePosition(float& x, float& y) {
    x = s_reticleX;
    y = s_reticleY;
}

void HUD_ResetElements() {
    s_touched = 0;
    s_visible = 0;
    s_reticleX = 0.0f;
    s_reticleY = 0.0f;
}
