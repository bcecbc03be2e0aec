// The player's water-depth conditions: how deep the player stands in the
// water it is in, as a band of the object data's four depth limits, compared
// with the condition's operand.
#include "game/player/player_manager.h"
#include "game/player/state_control.h"
#include "instance/instance.h"
#include "objects/water_volume.h"

namespace {

constexpr int32_t kBandNone = 174;
constexpr int32_t kBandWet = 175;
constexpr int32_t kBandFirst = 176;   // 176-179: at least limit 1-4
constexpr int32_t kBandDeepest = 179;
constexpr int32_t kBandNoneAtMost = 181;
constexpr int32_t kPropertySurfaceHold = 349;

// The height of the water at the player (its surface with the waves) when the
// player is in a water volume, else 0, minus the reference height.
float Depth(const Player* player) {
    float water = 0.0f;
    const Instance* instance = player->m_instance;
    if (player->waterVolume != nullptr && instance != nullptr) {
        const WaterVolume* volume = MARKUP_FindWaterVolume(instance->position);
        if (volume != nullptr)
            water = WaterVolumeQuery(volume, kWaterQuerySurfaceHeight) + WaterVolumeGetWaveHeight(volume, instance->position);
    }
    return water - player->waterReferenceHeight;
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

int32_t Measured(Agent* agent, ConditionScratch* scratch, int32_t (*measure)(Agent*)) {
    if (!SCCond_Cached(agent, scratch)) SCCond_Store(agent, scratch, measure(agent));
    return scratch->value;
}

}  // namespace

bool PSCCF_WaterDepth(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    int32_t band = Measured(agent, scratch, &MeasureWade);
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
    const int32_t band = Measured(agent, scratch, &MeasureSwim);
    const int32_t id = SCCondition_GetId(item);
    const int32_t mode = id == 246 ? 2 : id == 247 ? 1 : 0;
    const bool r = SCCondTest_CompareInt(agent, scratch, item, band, mode);
    if (mode != 2 && SCCond_GetOperandInt(item, agent) == kBandDeepest && agent->motion.surfaceLock != 0 &&
        SCPROPERTY_GetBool(agent->GetPropertyValue(kPropertySurfaceHold)))
        return true;
    return r;
}
