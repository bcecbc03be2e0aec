/*
 * Keeps two 32-bit words and sets, clears or tests single bits of them. The bit functions share
 * one range check, so a bad number leaves both words as they were.
 */
#include "ui/hud_display_masks.h"

namespace {

uint32_t g_hudDisplayMasks[kHudDisplayMaskCount] = {};

// Also keeps the shifts defined: 1u << 32 or a negative count would not be.
bool InRange(int32_t which, int32_t bit) { return which >= 0 && which < kHudDisplayMaskCount && bit >= 0 && bit < 32; }

}  // namespace

void HUD_SetDisplayMaskBit(int32_t which, int32_t bit) {
    if (InRange(which, bit)) g_hudDisplayMasks[which] |= 1u << bit;
}

void HUD_ClearDisplayMaskBit(int32_t which, int32_t bit) {
    if (InRange(which, bit)) g_hudDisplayMasks[which] &= ~(1u << bit);
}

bool HUD_TestDisplayMaskBit(int32_t which, int32_t bit) {
    return InRange(which, bit) && (g_hudDisplayMasks[which] & (1u << bit)) != 0;
}

uint32_t HUD_GetDisplayMask(int32_t which) {
    return which >= 0 && which < kHudDisplayMaskCount ? g_hudDisplayMasks[which] : 0u;
}

void HUD_ResetDisplayMasks() {
    for (uint32_t& mask : g_hudDisplayMasks) mask = 0;
}
