/*
 * Compares an instance's height with a water surface and turns the result into flag bits: one
 * depth band plus the crossings made since the previous frame. PLAYER_UpdateWaterDepth fills a
 * WaterStatusRecord from the player's water surface and depth limits, and
 * INSTANCE_ClassifyWaterDepth does the comparing. Crossings come from the instance's current and
 * previous positions and bones, so both must hold this frame's pair when it runs. The classifier
 * also applies signals, so a second call in the same frame applies them again.
 */
#include "game/player/water_depth.h"

#include "game/player/player_manager.h"
#include "game/player/player_message.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_signals.h"
#include "instance/record/instance.h"

namespace {

// Leaves z untouched on failure, which lets PLAYER_UpdateWaterDepth preload it with the instance's
// own height as the fallback.
bool BoneZ(const qel::Matrix4* matrices, const Instance* instance, float& z) {
    if (matrices == nullptr || INSTANCE_GetBoneCount(instance) < 2) return false;
    z = matrices[1].m[3][2];
    return true;
}

// Strict at both ends: a frame that starts or stops exactly at the level is not a crossing.
bool Between(float low, float value, float high) { return low < value && value < high; }

}  // namespace

uint32_t INSTANCE_ClassifyWaterDepth(Instance* instance, const WaterStatusRecord& record) {
    if (instance == nullptr) return 0;
    const float s = record.surfaceHeight, hb = record.boneHeight, hm = record.measuredHeight, v = record.verticalSpeed;
    const float a = record.bands[0], b = record.bands[1], c = record.bands[2], d = record.bands[3];
    const Player* player = (instance->flags & kInstanceFlagPlayer) != 0 ? INSTANCE_GetPlayer(instance) : nullptr;
    // 1
    uint32_t flags;
    // The first test that passes decides the band. With limits 10, 20, 30 and 40, a measured
    // height of -25 fails -10 and -20, passes -30 and gives kWaterBandCMeasured.
    if (player != nullptr && hb > 0.0f && (player->waterVolume == nullptr || hm > 0.0f))
        flags = kWaterBandOut;
    else if (hm > -a)
        flags = kWaterBandA;
    else if (hm > -b)
        flags = kWaterBandB;
    else if (hm > -c)
        flags = kWaterBandCMeasured;
    else if (hm > -d || hb > -c)
        flags = kWaterBandC;
    else if (hb > -d)
        flags = kWaterBandD;
    else
        flags = kWaterBandDeepest;
    const float z = instance->position.z, previousZ = instance->prevPosition.z;
    // 2
    if (Between(z, s, previousZ) && v <= 0.0f) {
        INSTANCE_ApplyEnterSignal(instance);
        flags |= kWaterEntered;
    }
    float boneNow = 0.0f, bonePrevious = 0.0f;
    // Bone crossings need the matrices of both frames; without either set they are skipped.
    const bool bones = BoneZ(instance->boneMatrices, instance, boneNow) && BoneZ(instance->prevBoneMatrices, instance, bonePrevious);
    // 3
    if (bones && Between(bonePrevious, s, boneNow)) {
        INSTANCE_ApplySurfaceSignal(instance);
        flags |= kWaterSurfaced;
    }
    // 4
    if (Between(previousZ, s, z) && v > 0.0f) flags |= kWaterLeft;
    // 5
    if (bones && Between(boneNow, s - b, bonePrevious) && v <= 0.0f) flags |= kWaterSubmerged;
    return flags;
}

void PLAYER_UpdateWaterDepth(Player* player) {
    Instance* instance = player != nullptr ? player->m_instance : nullptr;
    if (instance == nullptr) return;
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    if (data == nullptr || player->waterVolume == nullptr || !(player->waterSurface > kPlayerNoWaterSurface)) {
        player->waterDepthFlags = 0;
        return;
    }
    WaterStatusRecord record;
    for (int32_t i = 0; i < 4; ++i) record.bands[i] = data->waterDepthLimits[i];
    record.surfaceHeight = player->waterSurface;
    // A displacement per frame, not a rate; the classifier uses only its sign.
    record.verticalSpeed = instance->position.z - instance->prevPosition.z;
    float bone = instance->position.z;
    BoneZ(instance->boneMatrices, instance, bone);
    record.boneHeight = bone - record.surfaceHeight;
    record.measuredHeight = record.boneHeight;
    record.flags = INSTANCE_ClassifyWaterDepth(instance, record);
    player->waterDepthFlags = record.flags;
}
