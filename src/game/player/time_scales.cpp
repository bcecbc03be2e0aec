/*
 * Two global scales are held here and moved in straight lines toward their targets as game time
 * passes. The frame timer pulls them through TIME_ReadFrameScales, which advances the ramps before
 * it reads, so a frame gets values for its own time. A player's request changes no scale by
 * itself: it is stored in the effect channels, and ApplyTimeChannels then acts on it.
 */
#include "game/player/time_scales.h"

#include "core/tracker/frame_timer.h"
#include "game/player/player_components.h"
#include "game/player/player_manager.h"

namespace {

float s_scales[2] = {1.0f, 1.0f};
TimeScaleRamp s_ramps[2];

bool Valid(int32_t which) { return which == kTimeScaleFirst || which == kTimeScaleSecond; }

PlayerEffectChannels* ChannelsOf(int32_t player) {
    const Player* p = PlayerManager::GetPlayer(player);
    return p != nullptr ? p->m_effectChannels : nullptr;
}

// Checks nothing, so callers must validate entry and which first; a which other than the first
// selects timeScale.
float& Request(PlayerEffectChannels& channels, int32_t entry, int32_t which) {
    PlayerEffectChannels::Channel& c = channels.channels[entry];
    return which == kTimeScaleFirst ? c.gameSpeed : c.timeScale;
}

}  // namespace

float TIME_GetScale(int32_t which) { return Valid(which) ? s_scales[which] : 1.0f; }

void TIME_SetScale(int32_t which, float value) {
    if (Valid(which)) s_scales[which] = value;
}

TimeScaleRamp* TIME_GetRamp(int32_t which) { return Valid(which) ? &s_ramps[which] : nullptr; }

void TIME_RampScale(int32_t which, float target, float durationMs, uint32_t nowMs) {
    if (!Valid(which)) return;
    // Starting from the current value lets a new ramp replace a half-finished one without a jump.
    s_ramps[which] = TimeScaleRamp{target, durationMs, s_scales[which], nowMs};
}

void TIME_UpdateScales(uint32_t nowMs) {
    for (int32_t i = 0; i < 2; ++i) {
        TimeScaleRamp& r = s_ramps[i];
        if (r.duration <= 0.0f) continue;
        // With start 1, target 0.5 and duration 1000, 500 ms gives t = 0.5 and a scale of 0.75.
        const float t = static_cast<float>(nowMs - r.startTime) / r.duration;
        if (t >= 1.0f) {
            s_scales[i] = r.target;
            // Zero marks the ramp as finished, so later updates leave a directly set scale alone.
            r.duration = 0.0f;
        } else {
            s_scales[i] = r.startValue + (r.target - r.startValue) * t;
        }
    }
}

void TIME_ResetScales() {
    s_scales[0] = s_scales[1] = 1.0f;
    s_ramps[0] = s_ramps[1] = TimeScaleRamp{};
}

void TIME_ReadFrameScales(uint32_t nowMs, float* gameSpeed, float* timeScale) {
    TIME_UpdateScales(nowMs);
    if (gameSpeed != nullptr) *gameSpeed = s_scales[kTimeScaleFirst];
    if (timeScale != nullptr) *timeScale = s_scales[kTimeScaleSecond];
}

namespace {
// Slow motion reaches the game's frame time through the frame timer.
const bool s_frameScalesInstalled = (FrameTimer_SetTimeScaleSource(&TIME_ReadFrameScales), true);
}  // namespace

bool PLAYER_SetScaleRequest(int32_t player, int32_t entry, int32_t which, float value, uint32_t nowMs) {
    PlayerEffectChannels* channels = ChannelsOf(player);
    if (channels == nullptr || entry < 0 || entry >= kScaleRequestCount || !Valid(which)) return false;
    Request(*channels, entry, which) = value;
    channels->ApplyTimeChannels(nowMs);
    return true;
}

float PLAYER_GetScaleRequest(int32_t player, int32_t entry, int32_t which) {
    PlayerEffectChannels* channels = ChannelsOf(player);
    if (channels == nullptr || entry < 0 || entry >= kScaleRequestCount || !Valid(which)) return 0.0f;
    return Request(*channels, entry, which);
}
