// Agent 0's playback rates of the feet that do not come from the stick: the
// climb's rate by how high the climb has come, and the rate the ammunition
// table's entry 4 sets.
#include <cmath>

#include "anim/anim_component.h"
#include "game/player/player_ammo.h"
#include "game/player/player_manager.h"
#include "game/player/sc_activity_reads.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "game/statecontrol/sc_properties_generic.h"

namespace {

constexpr int32_t kPropertyClimbMode = 152;
constexpr int32_t kPropertyRateScale = 26;
constexpr int32_t kRateEntryType = 4;
constexpr int32_t kScalingAmmoType = 5;

float Clamp(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

// Where h lies from a to b, limited to 0..1; a band of no width (equal
// break points, or none) stays at its start.
float BandFraction(float h, float a, float b) {
    const float width = b - a;
    if (width == 0.0f) return 0.0f;
    return Clamp((h - a) / width, 0.0f, 1.0f);
}

// The rate scaled by the state's property 26 when it holds a number, handed
// to the feet, and the stride update.
void ApplyFootRate(Agent* agent, float rate) {
    Player* player = agent->player;
    const SCProperty* scale = agent->GetPropertyValue(kPropertyRateScale);
    if (IsAnimRateProperty(scale)) rate *= SCPROPERTY_GetRate(scale);
    player->SetSpeedRate(SCActivity_OwnerProcessor(agent, 0), rate);
    if (agent->objectData != nullptr)
        player->UpdateStride(agent->objectData->strideValues[1], agent->objectData->strideValues[0]);
}

}  // namespace

void Player::SetSpeedRate(AnimProcessor* processor, float rate) {
    if (processor != nullptr) processor->SetPlaybackRate(rate);
}

void Player::UpdateStride(float a, float b) {
    stride[0] = a;
    stride[1] = b;
}

float PSCAF_ClimbRate(Agent* agent) {
    float p[159] = {};
    for (int32_t id = 144; id <= 158; ++id) p[id] = SCActivity_Float(agent, id, 0.0f);
    const float h = agent->player != nullptr ? agent->player->climbHeight : 0.0f;
    const int32_t mode = SCPROPERTY_GetInt(agent->GetPropertyValue(kPropertyClimbMode));
    if (mode >= 23 && mode <= 25) agent->motion.markTime = agent->runTime;
    switch (mode) {
        case 22: return p[144] + (p[145] - p[144]) * BandFraction(h, p[153] - p[156], p[157] + p[154]);
        case 23: return p[146] + (p[147] - p[146]) * BandFraction(h, p[154] - p[157], p[158] + p[155]);
        case 24: return p[148] + (p[149] - p[148]) * BandFraction(h, p[155] - p[158], 1.0f);
        case 25: return p[150] + (p[151] - p[150]) * BandFraction(h, p[155] - p[158], 1.0f);
        default: return 1.0f;
    }
}

void PSCAF_ClimbPlaybackRate(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    const float r = PSCAF_ClimbRate(agent);
    const float e = player->m_ammo.GetEntryBaseValue(kRateEntryType);
    float speed = 1.0f;
    if (r == 0.0f) {
        speed = e + 1.0f;
    } else if (r <= kFootRateMultiplierLimit) {
        speed = e + r;
    } else {
        // The animation's own forward speed; an animation that does not
        // move forward cannot be matched and plays at its own rate.
        const AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0);
        const float k = processor != nullptr ? processor->GetCurrentAnimSpeed() : 0.0f;
        if (k > 0.0f) speed = FootRate_Limit(e + r / k);
    }
    ApplyFootRate(agent, speed);
}

void PSCAF_AmmoPlaybackRate(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    const PlayerAmmo& ammo = player->m_ammo;
    const float a = ammo.GetTotalAmmo(kScalingAmmoType) > 0
                        ? static_cast<float>(ammo.GetEntryValue(kRateEntryType)) * ammo.GetEntryFloat(kRateEntryType)
                        : ammo.GetEntryBaseValue(kRateEntryType);
    ApplyFootRate(agent, a + 1.0f);
}
