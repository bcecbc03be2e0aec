// How deep an instance stands in water: the depth band it is in and whether
// it entered, surfaced through, left or sank under the surface this frame.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

class Player;
struct Instance;

// Classification flags: exactly one band, then the crossings.
inline constexpr uint32_t kWaterBandDeepest = 0x10;
inline constexpr uint32_t kWaterBandD = 0x20;
inline constexpr uint32_t kWaterBandC = 0x40;
inline constexpr uint32_t kWaterBandCMeasured = 0x80;
inline constexpr uint32_t kWaterBandB = 0x100;
inline constexpr uint32_t kWaterBandA = 0x200;
inline constexpr uint32_t kWaterBandOut = 0x400;   // a player whose bone 1 is out of the water
inline constexpr uint32_t kWaterEntered = 0x800;
inline constexpr uint32_t kWaterSurfaced = 0x1000;
inline constexpr uint32_t kWaterLeft = 0x2000;
inline constexpr uint32_t kWaterSubmerged = 0x4000;

// What the water code measures of an instance in water (48 bytes).
struct WaterStatusRecord {
    uint8_t reserved0[2] = {};
    int16_t bands[4] = {};           // 2: depths a, b, c, d
    uint8_t reserved10[14] = {};
    float verticalSpeed = 0.0f;      // 24: <= 0 down or still
    uint8_t reserved28[4] = {};
    float boneHeight = 0.0f;         // 32: bone 1 above the surface
    float measuredHeight = 0.0f;     // 36
    uint32_t flags = 0;              // 40: the caller stores the classification
    float surfaceHeight = 0.0f;      // 44
};
static_assert(sizeof(WaterStatusRecord) == 48 && offsetof(WaterStatusRecord, bands) == 2 &&
              offsetof(WaterStatusRecord, verticalSpeed) == 24 && offsetof(WaterStatusRecord, boneHeight) == 32 &&
              offsetof(WaterStatusRecord, flags) == 40 && offsetof(WaterStatusRecord, surfaceHeight) == 44);

// The band and the crossings of the instance against the record's surface;
// entering runs the unit's enter signal and surfacing its surface signal.
uint32_t INSTANCE_ClassifyWaterDepth(Instance* instance, const WaterStatusRecord& record);
// The player's water status this frame (its water volume's surface, its
// depth limits as the bands) classified into player->waterDepthFlags;
// nothing while it stands in no water.
void PLAYER_UpdateWaterDepth(Player* player);
