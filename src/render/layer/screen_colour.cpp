/*
 * Holds colour state that setters write and getters hand out: two screen colour channels that fade
 * over time, an override for the first, the fog values, the environment colour and a single float.
 * RENDER_BlendScreenColour only sets a goal; RENDER_UpdateScreenColour must then run with the
 * frame time for the channel to move, and RENDER_GetScreenColourOutput picks between the blend and
 * the override.
 */
#include "render/layer/screen_colour.h"

#include <cstring>

#include "render/layer/render_view.h"

namespace {

ScreenColourChannel s_channels[kScreenColourChannels];
float s_override[4] = {0.0f, 0.0f, 0.0f, 1.0f};
bool s_overrideOn = false;

}  // namespace

ScreenColourChannel* RENDER_GetScreenColourChannel(int32_t channel) {
    return channel >= 0 && channel < kScreenColourChannels ? &s_channels[channel] : nullptr;
}

void RENDER_BlendScreenColour(int32_t channel, float x, float y, float z, float seconds) {
    ScreenColourChannel* c = RENDER_GetScreenColourChannel(channel);
    if (!c) return;
    const float target[4] = {x, y, z, 1.0f};
    std::memcpy(c->target, target, sizeof target);
    c->remaining = seconds;
}

void RENDER_SetScreenColourOverride(float x, float y, float z) {
    const float v[4] = {x, y, z, 1.0f};
    std::memcpy(s_override, v, sizeof v);
    s_overrideOn = true;
}

void RENDER_ClearScreenColourOverride() { s_overrideOn = false; }
bool RENDER_IsScreenColourOverrideOn() { return s_overrideOn; }

void RENDER_GetScreenColourOutput(int32_t channel, float out[4]) {
    const ScreenColourChannel* c = RENDER_GetScreenColourChannel(channel);
    // The override hides channel 0 without stopping its blend, which goes on underneath. For a
    // channel out of range, out is left untouched.
    const float* from = channel == 0 && s_overrideOn ? s_override : c ? c->current : nullptr;
    if (from) std::memcpy(out, from, 4 * sizeof(float));
}

void RENDER_UpdateScreenColour(float dt) {
    for (ScreenColourChannel& c : s_channels) {
        if (c.remaining <= 0.0f) continue;
        // The part of the remaining distance this frame covers.
        const float t = dt >= c.remaining ? 1.0f : dt / c.remaining;
        // Dividing by the time left makes the fade linear: from 1 to 0 over 1 s with dt 0.25, the
        // first step gives 0.75 with 0.75 s left, and the next covers a third of the rest and
        // gives 0.5.
        for (int i = 0; i < 4; ++i) c.current[i] += (c.target[i] - c.current[i]) * t;
        c.remaining = dt >= c.remaining ? 0.0f : c.remaining - dt;
    }
}

void RENDER_ResetScreenColour() {
    // Back to white with no time left. The fog, the environment colour and the unit float keep
    // their values.
    for (ScreenColourChannel& c : s_channels) c = ScreenColourChannel{};
    s_overrideOn = false;
}

namespace {
FogOverride s_fog;
uint8_t s_environmentColour[3] = {};
float s_unitFloat = 0.0f;
}  // namespace

void RENDER_SetEnvironmentColor(const uint8_t colour[3]) {
    RenderViewState& views = RENDER_GetViewState();
    for (int k = 0; k < 3; ++k) {
        s_environmentColour[k] = colour[k];
        views.environmentColour[k] = static_cast<float>(colour[k]) / 255.0f;
    }
}
const uint8_t* RENDER_GetEnvironmentColor() { return s_environmentColour; }
void RENDER_SetFogOverride(const uint8_t colour[3], float nearDistance, float farDistance) {
    const float values[3] = {static_cast<float>(colour[0]), static_cast<float>(colour[1]),
                             static_cast<float>(colour[2])};
    // The bytes are widened without scaling, so 128 is stored as 128.0.
    RENDER_SetFogValues(values, nearDistance, farDistance);
}
void RENDER_SetFogValues(const float colour[3], float nearDistance, float farDistance) {
    s_fog.on = true;
    for (int k = 0; k < 3; ++k) s_fog.colour[k] = colour[k];
    s_fog.colour[3] = 0.0f;
    s_fog.nearDistance = nearDistance;
    s_fog.farDistance = farDistance;
}
// Colour and distances stay stored, so readers must check the on flag before using them.
void RENDER_ClearFogOverride() { s_fog.on = false; }
const FogOverride& RENDER_GetFogOverride() { return s_fog; }
void RENDER_SetUnitFloat(float value) { s_unitFloat = value; }
float RENDER_GetUnitFloat() { return s_unitFloat; }
