// The one table of weather items: 512 records the weather update of the
// gameplay frame spawns, moves and ages (drops in front of the viewer and
// falling streaks), read by the render layer's weather pass. The update owns
// the table; it lives at this floor so the pass can read it, and the update
// tells the pass where it is through FX_SetWeatherSource. Game thread only.
#pragma once
#include <cstdint>

// One record of the weather pool (28 bytes).
struct WeatherParticle {
    int32_t position[3];
    int32_t floor;                    // kWeatherNoFloor: none
    int16_t velocity[3];              // x, y sideways, z fall, per half frame
    int16_t life;
    uint8_t variant;                  // sound variant
    uint8_t alpha[2];
    uint8_t kind;                     // kWeatherDrop or kWeatherStreak
};
static_assert(sizeof(WeatherParticle) == 28);
constexpr int32_t kWeatherPoolSize = 512;
constexpr int32_t kWeatherNoFloor = -30000;
constexpr uint8_t kWeatherDrop = 1;
constexpr uint8_t kWeatherStreak = 2;
