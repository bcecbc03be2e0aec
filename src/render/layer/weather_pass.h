// The weather item pass: at the end of a view's effect draw the live items of
// the one weather table are drawn, as flakes while there are drops, else as
// streaks through the weather vertex buffer while there are streaks; nothing
// while the view's player is under water. Game thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "render/layer/weather_items.h"

struct Instance;
class ParticleSystem;

// What the streaks of the current weather look like (the weather code
// fills it from the level's weather settings; without one no streak is
// drawn):
// a texture per intensity band, the four band bounds (intensities, the
// weather intensity / 1024), the width factor with its minimum half width,
// the length factor, the near limit and the fade distance (view depths), the
// colour word with alpha (red lowest), two words whose bytes scale the
// colour's channels by 255ths for the first and the second texture, and the
// flags (kWeatherStreakSplitHalf).
struct WeatherStreakSetting {
    uint32_t textures[3] = {0, 0, 0};
    float bands[4] = {0.0f, 1.0f, 2.0f, 4.0f};
    float widthFactor = 1.0f;
    float minHalfWidth = 0.001f;
    float lengthFactor = 1.0f;
    float nearLimit = 16.0f;
    float fadeDistance = 4096.0f;
    uint32_t colour = 0x80FFFFFFu;
    uint32_t channelScales[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    uint8_t flags = 0;
};
// Split the streaks in halves between the two textures, their alphas
// weighted by the band fraction, instead of by the fraction.
inline constexpr uint8_t kWeatherStreakSplitHalf = 0x1;

// Where the pass finds the weather: the table (null: no weather), the live
// drops (flakes) and streaks it holds, the weather intensity (0..4096), the
// current streak setting (null: none) and the flake frame set (texture ids;
// none: the default effect frame 0), one frame of which each flake pass
// draws with, the next frame each pass.
struct WeatherDrawSource {
    WeatherParticle* items = nullptr;
    int32_t flakeCount = 0;
    int32_t streakCount = 0;
    int32_t intensity = 0;
    const WeatherStreakSetting* setting = nullptr;
    const uint32_t* flakeFrames = nullptr;
    int32_t flakeFrameCount = 0;
};
using WeatherSourceFn = WeatherDrawSource (*)();
// Installed by the weather update; null: the pass draws nothing.
void FX_SetWeatherSource(WeatherSourceFn source);

// The pass of one view: the view matrix made current, the view instance's
// player (when it is one) under water: nothing; then flakes when the flake
// count is not 0, else streaks when the streak count is not 0.
void FX_DrawWeather(ParticleSystem* system, const qel::Matrix4& viewMatrix, const Instance* viewInstance);
// Returns the items drawn.
int32_t FX_DrawWeatherFlakes(const Instance* viewInstance);
int32_t FX_DrawWeatherStreaks(const Instance* viewInstance);
// The point through the current effect view matrix.
void TransformByCurrentView(qel::Vector3& out, float x, float y, float z);
void TransformByCurrentView(qel::Vector3& out, const qel::Vector3& point);
// 1 when the byte is 0, else 0: the streak quad lists' predicate.
int32_t AcceptWhenZero(uint8_t flag);
// The items the pass drew since start (flakes and streaks handed to the
// device).
int64_t FX_WeatherItemsDrawn();
void FX_ResetWeatherItemsDrawn();
