// Screen colour blends: two channels, each moving its current colour toward a
// target over the remaining seconds; the frame feeds channels 0 and 1 to pixel
// shader constants 8 and 9. An override colour, while on, replaces channel 0's
// output. Main thread only.
#pragma once
#include <cstdint>

// White until a script fades it: the unit lights are tinted by it.
struct ScreenColourChannel {
    float remaining = 0.0f;  // seconds
    float current[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float target[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

constexpr int32_t kScreenColourChannels = 2;

// Channel 0 or 1; null for any other.
ScreenColourChannel* RENDER_GetScreenColourChannel(int32_t channel);
// Sets the channel's target {x, y, z, 1} and remaining time; other channels
// are ignored.
void RENDER_BlendScreenColour(int32_t channel, float x, float y, float z, float seconds);
void RENDER_SetScreenColourOverride(float x, float y, float z);
void RENDER_ClearScreenColourOverride();
bool RENDER_IsScreenColourOverrideOn();
// What the shader constant of a channel receives this frame.
void RENDER_GetScreenColourOutput(int32_t channel, float out[4]);
// Moves every channel with remaining time toward its target.
void RENDER_UpdateScreenColour(float dt);
void RENDER_ResetScreenColour();

// The fog each view set-up hands to the device: colour (0..255, fourth 0)
// and start and end distances, on until cleared. The view's environment blend
// sets it every drawn view; scripts, movies and loading screens set it in
// between.
struct FogOverride {
    bool on = false;
    float colour[4] = {};
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
};
// Also stores the colour / 255 as the views' environment colour.
void RENDER_SetEnvironmentColor(const uint8_t colour[3]);
const uint8_t* RENDER_GetEnvironmentColor();
void RENDER_SetFogOverride(const uint8_t colour[3], float nearDistance, float farDistance);
// The same with a colour of floats 0..255 (a blended one).
void RENDER_SetFogValues(const float colour[3], float nearDistance, float farDistance);
// Turns the override off (the loading screen shows no level fog).
void RENDER_ClearFogOverride();
const FogOverride& RENDER_GetFogOverride();
// The global float unit scripts set for the render layer.
void RENDER_SetUnitFloat(float value);
float RENDER_GetUnitFloat();
