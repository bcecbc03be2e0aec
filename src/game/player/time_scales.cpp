#include "game/player/time_scales.h"

#include "game/player/player_manager.h"

namespace {

float s_scales[2] = {1.0f, 1.0f};
// Each player's requests {first, second}, kept beside the player record.
float s_requests[PlayerManager::kMaxPlayers][kScaleRequestCount][2] = {};
TimeScaleRamp s_ramps[2];

bool Valid(int32_t which) { return which == kTimeScaleFirst || which == kTimeScaleSecond; }

}  // namespace

float TIME_GetScale(int32_t which) { return Valid(which) ? s_scales[which] : 1.0f; }

void TIME_SetScale(int32_t which, float value) {
    if (Valid(which)) s_scales[which] = value;
}

TimeScaleRamp* TIME_GetRamp(int32_t which) { return Valid(which) ? &s_ramps[which] : nullptr; }

void TIME_RampScale(int32_t which, float target, float durationMs, uint32_t nowMs) {
    if (!Valid(which)) return;
    s_ramps[which] = TimeScaleRamp{target, durationMs, s_scales[which], nowMs};
}

void TIME_UpdateScales(uint32_t nowMs) {
    for (int32_t i = 0; i < 2; ++i) {
        TimeScaleRamp& r = s_ramps[i];
        if (r.duration <= 0.0f) continue;
        const float t = static_cast<float>(nowMs - r.startTime) / r.duration;
        if (t >= 1.0f) {
            s_scales[i] = r.target;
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

bool PLAYER_SetScaleRequest(int32_t player, int32_t entry, int32_t which, float value, uint32_t nowMs) {
    if (!PlayerManager::GetPlayer(player) || entry < 0 || entry >= kScaleRequestCount || !Valid(which)) return false;
    s_requests[player][entry][which] = value;
    PLAYER_RampScalesToRequests(nowMs);
    return true;
}

float PLAYER_GetScaleRequest(int32_t player, int32_t entry, int32_t which) {
    if (!PlayerManager::GetPlayer(player) || entry < 0 || entry >= kScaleRequestCount || !Valid(which)) return 0.0f;
    return s_requests[player][entry][which];
}

void PLAYER_RampScalesToRequests(uint32_t nowMs) {
    for (int32_t which = 0; which < 2; ++which) {
        float target = 1.0f;
        int32_t best = -1;
        for (int32_t player = 0; player < PlayerManager::kMaxPlayers; ++player) {
            if (!PlayerManager::GetPlayer(player)) continue;
            for (int32_t e = kScaleRequestCount - 1; e > best; --e)
                if (s_requests[player][e][which] > 0.0f) {
                    best = e;
                    target = s_requests[player][e][which];
                    break;
                }
        }
        if (TIME_GetScale(which) != target) TIME_RampScale(which, target, kScaleRequestRampMs, nowMs);
    }
}
