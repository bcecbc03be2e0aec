// Idle variations: while the player stands idle, agent 0's activity 4 picks
// one of the object data's idle entries now and then and plays it.
#include <cmath>

#include "anim/anim_component.h"
#include "anim/animation_data.h"
#include "camera/camera_view.h"
#include "core/debug/debug_channels.h"
#include "core/math/random.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_manager.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_query.h"

namespace {

constexpr int32_t kQueryIdleType5 = 316;
constexpr uintptr_t kIdleType5Data = 6;

qel::RandomGenerator* MakeRandom() {
    static qel::RandomGenerator generator;
    generator.Seed(12345);
    return &generator;
}

const PlayerObjectData* DataOf(const Player* player) {
    if (player == nullptr || player->m_stateControl == nullptr) return nullptr;
    const Agent* agent = player->m_stateControl->GetAgent(0);
    return agent != nullptr ? agent->objectData : nullptr;
}

AnimProcessor* FirstProcessor(const Player* player) {
    Instance* owner = player->m_instance;
    return owner != nullptr && owner->anim != nullptr ? owner->anim->GetProcessor(0) : nullptr;
}

// How long an entry runs: its duration, or (not positive) its percentage of
// the current animation's length.
float EntryDuration(const Player* player, const PlayerIdleEntry* entry) {
    if (entry->duration > 0.0f) return entry->duration;
    AnimProcessor* processor = FirstProcessor(player);
    const AnimTrack* track = processor != nullptr ? processor->GetTrack(processor->currentTrack) : nullptr;
    const float length = track != nullptr && track->animation != nullptr ? track->animation->Duration() : 0.0f;
    return length * static_cast<float>(entry->durationPercent) / 100.0f;
}

bool CameraIsClose(const Player* player, float distance) {
    if (player->m_instance == nullptr || !(distance > 0.0f)) return false;
    const qel::Matrix4 m = CAMERA_GetInstanceCameraTransform(player->m_instance);
    const qel::Vector3& p = player->m_instance->position;
    const float dx = m.m[3][0] - p.x, dy = m.m[3][1] - p.y, dz = m.m[3][2] - p.z;
    return dx * dx + dy * dy + dz * dz < distance * distance;
}

}  // namespace

qel::RandomGenerator* IDLE_Random() {
    static qel::RandomGenerator* generator = MakeRandom();
    return generator;
}

void PSCAF_IdleVariations(Agent* agent) {
    if (agent != nullptr && agent->player != nullptr) IDLE_Update(agent->player);
}

void IDLE_Update(Player* player) {
    if (player == nullptr || !player->idleEnabled) return;
    const PlayerObjectData* data = DataOf(player);
    if (data == nullptr) return;
    const PlayerIdleEntry* closeUp = data->closeUpIdle.Get();
    if (CameraIsClose(player, data->closeUpDistance)) {
        if (closeUp != nullptr && player->idleCurrent != closeUp) IDLE_Play(player, closeUp);
        return;
    }
    if (player->idleCurrent != nullptr) {
        player->idleTime += gGT.frameTime;
        // The next entry is chosen once the current one has run its duration
        // past its start (the choice is left open; comparing the time with a
        // truth value would keep the first entry for ever).
        if (!(player->idleTime > player->idleStartTime + EntryDuration(player, player->idleCurrent))) return;
    }
    // No entries: nothing to play (and no division by a zero count).
    if (data->idleCount == 0 || data->idles.IsNull()) return;
    const PlayerIdleEntry* entries = data->idles.Get();
    const uint32_t start = IDLE_Random()->Next() % data->idleCount;
    for (uint32_t n = 0; n < data->idleCount; ++n) {
        const PlayerIdleEntry* entry = &entries[(start + n) % data->idleCount];
        if (IDLE_CanPlay(player, entry)) {
            IDLE_Play(player, entry);
            return;
        }
    }
}

bool IDLE_CanPlay(Player* player, const PlayerIdleEntry* entry) {
    if (player == nullptr || entry == nullptr) return false;
    if (player->idleLast != nullptr) {
        if (entry == player->idleCurrent) return false;
        if (player->idleTime - player->idleStartTime < entry->coolDown) return false;
        if (player->idleTime < entry->minimum) return false;
        if (entry->maximum > 0.0f && player->idleTime > entry->maximum) return false;
    }
    const int32_t t = entry->type;
    const bool waived = t > 0 && t <= 32 && (player->idleWaiverMask & (1u << (t - 1))) != 0;
    if (t > 0 && !waived) {
        // Types 6, 9 and 10-12 read player and game values no code keeps yet:
        // they fail until that code exists, as every unknown type does.
        if (t != 5) return false;
        if (player->m_instance == nullptr ||
            INSTANCE_QueryWithData(player->m_instance, kQueryIdleType5, kIdleType5Data) == 0)
            return false;
    }
    const int32_t r = static_cast<int32_t>(IDLE_Random()->Next() % 101u);
    return r <= entry->chance;
}

void IDLE_Play(Player* player, const PlayerIdleEntry* entry) {
    if (player == nullptr || entry == nullptr) return;
    if (AnimProcessor* processor = FirstProcessor(player)) processor->PlayAnimRequest(&entry->animation, nullptr, 0);
    player->ApplyPhysicsProxyPreset(entry->physicsPreset);
    player->idleLast = entry;
    player->idleCurrent = entry;
    player->idleStartTime = player->idleTime;
}
