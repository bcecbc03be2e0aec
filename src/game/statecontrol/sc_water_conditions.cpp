// The player's water conditions: the current and the waves of the water it is
// in, and how deep it stands in it, as a band of the object data's four
// depth limits, compared with the condition's operand.
#include <cmath>

#include "game/player/player_manager.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/statecontrol/sc_status_conditions.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "instance/record/instance.h"
#include "objects/water/water_volume.h"
#include "game/player/player_accessors.h"

namespace {

constexpr int32_t kBandNone = 174;
constexpr int32_t kBandWet = 175;
constexpr int32_t kBandFirst = 176;   // 176-179: at least limit 1-4
constexpr int32_t kBandDeepest = 179;
constexpr int32_t kBandNoneAtMost = 181;
constexpr int32_t kPropertySurfaceHold = 349;

constexpr float kQuantum = 4096.0f;
constexpr float kCos45 = 0.70710678f;

// The water volume the player is in, as the markup manager finds it at the
// player's instance; null while the player is dry.
Instance* PlayerWater(const Player* player) {
    if (player == nullptr || player->waterVolume == nullptr || player->m_instance == nullptr) return nullptr;
    return MARKUP_FindWaterVolume(player->m_instance->position);
}

// The height of the water at the player (its surface with the waves) when the
// player is in a water volume, else 0, minus the reference height.
float Depth(const Player* player) {
    float water = 0.0f;
    if (Instance* volume = PlayerWater(player)) {
        const qel::Vector3& at = player->m_instance->position;
        water = WATER_QuerySurfaceHeight(volume) + WaterVolumeGetWaveHeight(volume, at);
    }
    return water - player->waterReferenceHeight;
}

// value x 4096 truncated, so that the cached integer gives the float back to
// 1/4096; values past the integer range are held at its ends, a value that
// is not a number reads 0.
int32_t Quantised(float value) {
    const float q = value * kQuantum;
    if (!(q == q)) return 0;
    if (q >= 2147483520.0f) return 2147483520;
    if (q <= -2147483520.0f) return -2147483520;
    return static_cast<int32_t>(q);
}

int32_t MeasureCurrentSpeed(Agent* agent) {
    Instance* volume = PlayerWater(agent->player);
    if (volume == nullptr || agent->owner == nullptr) return 0;
    const qel::Vector3 c = WaterVolumeGetCurrent(volume, agent->owner->position);
    return Quantised(std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z));
}

int32_t MeasureWaveHeight(Agent* agent) {
    Instance* volume = PlayerWater(agent->player);
    if (volume == nullptr || agent->owner == nullptr) return 0;
    return Quantised(WaterVolumeGetWaveHeight(volume, agent->owner->position));
}

// Bands are tested from the deepest down, as the data gives the limits (not
// reordered). A depth of 0 or less is no water whatever the limits say: with
// limits at or below 0 a dry player would otherwise read as deepest.
int32_t Band(const Agent* agent, float depth) {
    if (!(depth > 0.0f)) return kBandNone;
    const PlayerObjectData* data = agent->objectData;
    if (data != nullptr)
        for (int32_t i = 3; i >= 0; --i)
            if (depth >= static_cast<float>(data->waterDepthLimits[i])) return kBandFirst + i;
    return kBandWet;
}

int32_t MeasureWade(Agent* agent) {
    const Player* player = agent->player;
    return player != nullptr ? Band(agent, Depth(player)) : kBandNone;
}

// A swimmer out of the water (flag 0x400) has no depth; one whose second
// height lies at least the deepest limit below also counts as deepest once
// the depth reaches that limit (which the band already gives).
int32_t MeasureSwim(Agent* agent) {
    const Player* player = agent->player;
    if (player == nullptr || (player->waterFlags & Player::kWaterOutOfWater) != 0) return kBandNone;
    const float depth = Depth(player);
    const float deepest = agent->objectData != nullptr ? static_cast<float>(agent->objectData->waterDepthLimits[3]) : 0.0f;
    if (depth > 0.0f && -player->waterSecondHeight >= deepest && deepest <= depth) return kBandDeepest;
    return Band(agent, depth);
}

}  // namespace

bool PSCCF_WaterDepth(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    int32_t band = SCCond_Measured(agent, scratch, &MeasureWade);
    const int32_t id = SCCondition_GetId(item);
    int32_t mode = 0;
    if (id == 243) {
        mode = 2;
        if (band == kBandNone) band = kBandNoneAtMost;
    } else if (id == 244) {
        mode = 1;
    }
    return SCCondTest_CompareInt(agent, scratch, item, band, mode);
}

bool PSCCF_WaterDepthSwim(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const int32_t band = SCCond_Measured(agent, scratch, &MeasureSwim);
    const int32_t id = SCCondition_GetId(item);
    const int32_t mode = id == 246 ? 2 : id == 247 ? 1 : 0;
    const bool r = SCCondTest_CompareInt(agent, scratch, item, band, mode);
    if (mode != 2 && SCCond_GetOperandInt(item, agent) == kBandDeepest && agent->motion.surfaceLock != 0 &&
        SCPROPERTY_GetBool(agent->GetPropertyValue(kPropertySurfaceHold)))
        return true;
    return r;
}

bool PSCCF_Water_CurrentDirection(Agent* agent, ConditionScratch*, const SCCondition* item) {
    Instance* volume = PlayerWater(agent->player);
    if (volume == nullptr || agent->owner == nullptr) return false;
    qel::Vector3 c = WaterVolumeGetCurrent(volume, agent->owner->position);
    const float length = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    const bool still = !(length > 0.0f);
    if (!still) c = c * (1.0f / length);
    const qel::Matrix4 frame = SC_InstanceRootFrame(agent->owner);
    const auto along = [&](int32_t row) {
        return c.x * frame.m[row][0] + c.y * frame.m[row][1] + c.z * frame.m[row][2];
    };
    bool r = false;
    switch (SCCond_GetComparison(item)) {
        case 181: r = still; break;
        case 182: r = along(1) > kCos45; break;
        case 183: r = -along(1) > kCos45; break;
        case 184: r = along(0) > kCos45; break;
        case 185: r = -along(0) > kCos45; break;
        case 186: r = along(2) > kCos45; break;
        case 187: r = -along(2) > kCos45; break;
        default: r = false; break;
    }
    return r != SCCond_IsNegated(item);
}

bool PSCCF_Water_CurrentSpeed(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const int32_t q = SCCond_Measured(agent, scratch, &MeasureCurrentSpeed);
    const int32_t id = SCCondition_GetId(item);
    const int32_t mode = id == 249 ? 2 : id == 250 ? 1 : 0;
    return SCCond_CompareFloat(agent, item, static_cast<float>(q) * (1.0f / kQuantum), mode);
}

bool PSCCF_Water_WaveHeight(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const int32_t q = SCCond_Measured(agent, scratch, &MeasureWaveHeight);
    const int32_t id = SCCondition_GetId(item);
    const int32_t mode = id == 251 || id == 252 ? 2 : id == 253 ? 1 : 0;
    return SCCond_CompareFloat(agent, item, static_cast<float>(q) * (1.0f / kQuantum), mode);
}

bool PSCCF_Water_AgentFlag(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const int32_t on = SCCond_Measured(agent, scratch, [](Agent* a) { return a->motion.swimByte != 0 ? 1 : 0; });
    return (on != 0) != SCCond_IsNegated(item);
}

bool PSCCF_StatusProperty358(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item, &PlayerSC_Property358);
}
