// Render overrides: sixteen override words reset from one setting, the
// override callback, and the three-float override vector the callback writes.
// Main thread only.
#pragma once
#include <cstdint>

struct Instance;

// The override callback: (instance, component index, value, two unused words).
using RenderOverrideCallback = void (*)(Instance* instance, int32_t index, float value, int32_t, int32_t);

struct RenderOverrides {
    uint32_t setting = 0;             // copied into every word by the reset
    uint32_t words[16] = {};
    RenderOverrideCallback callback = nullptr;
    uint32_t cleared[2] = {};
    uint8_t active = 0;
    float vector[3] = {};
};
RenderOverrides& GetRenderOverrides();

// Copies the setting into the sixteen words, installs SetRenderOverrideComponent
// as the callback, clears the two words and the flag, and sets the render
// device's frame mode to 2 (when a device exists).
void ResetRenderOverrides();
// Stores the value into component `index` of the override vector; indices
// outside 0..2 write nothing.
void SetRenderOverrideComponent(Instance* instance, int32_t index, float value, int32_t, int32_t);
