/*
 * Turns the value of an installed source and a global scale into a fade strength, read afresh on
 * each call.
 */
#include "render/layer/fx_global_fade.h"

#include <cmath>
#include <cstdint>

float gFxGlobalFadeScale = 1.0f;

namespace {
const FxGlobalFadeSource* s_globalFadeSource = nullptr;
}  // namespace

void FX_SetGlobalFadeSource(const FxGlobalFadeSource* source) { s_globalFadeSource = source; }

const FxGlobalFadeSource* FX_GetGlobalFadeSource() { return s_globalFadeSource; }

bool FX_GlobalFadeStrength(int32_t& strength) {
    strength = 0;
    if (s_globalFadeSource == nullptr) return false;
    const float h = 4096.0f * (s_globalFadeSource->value * gFxGlobalFadeScale);
    // Written as a negated test so that NaN also leaves the strength at 0.
    if (!(h > 0.0f)) return true;
    strength = h >= 4096.0f ? 4096 : static_cast<int32_t>(h);
    return true;
}
