// The two global time scales and their ramps: the first scale (the game
// speed), and the second (the time scale), the divisor of camera and enemy
// timing. Each player's effect channels hold seven requests {first, second};
// entry 6 is the scripts'. Setting one aims each global scale at the player's
// highest request whose value is positive, else back at 1, over 33 frames.
// Main thread only.
#pragma once
#include <cstdint>

struct TimeScaleRamp {
    float target = 1.0f;
    float duration = 0.0f;   // milliseconds; 0: no ramp running
    float startValue = 1.0f;
    uint32_t startTime = 0;  // game time in milliseconds
};

constexpr int32_t kTimeScaleFirst = 0;
constexpr int32_t kTimeScaleSecond = 1;
constexpr int32_t kScaleRequestCount = 7;
constexpr int32_t kScaleRequestScript = 6;
constexpr float kScaleRequestRampMs = 33.0f * 1000.0f / 30.0f;   // 33 frames

// Scale 0 (first) or 1 (second); other indices read 1 and write nothing.
float TIME_GetScale(int32_t which);
void TIME_SetScale(int32_t which, float value);
TimeScaleRamp* TIME_GetRamp(int32_t which);
// Starts a ramp of the scale from its current value toward target.
void TIME_RampScale(int32_t which, float target, float durationMs, uint32_t nowMs);
// Moves both scales along their ramps to nowMs.
void TIME_UpdateScales(uint32_t nowMs);
// Back to 1 with no ramp (game initialisation, tests).
void TIME_ResetScales();
// The frame timer's source of the two scales (installed at start-up): moves
// both along their ramps to nowMs, then gives the game speed (the first) and
// the time scale (the second).
void TIME_ReadFrameScales(uint32_t nowMs, float* gameSpeed, float* timeScale);

// Stores value as channel `entry` of player `player`'s effect channels (scale
// `which`), then aims both global scales at that player's channels. False
// without that player or its channels.
bool PLAYER_SetScaleRequest(int32_t player, int32_t entry, int32_t which, float value, uint32_t nowMs);
// The request (0 without the player or outside the table).
float PLAYER_GetScaleRequest(int32_t player, int32_t entry, int32_t which);
