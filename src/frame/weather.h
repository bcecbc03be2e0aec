// Ambience and weather effects run inside the particle update: drops in front
// of the viewer (mode A), falling streaks and lightning flashes (mode B), the
// wandering weather wind, and the splash events streaks fire on water and
// ground. Game thread only; every draw uses the engine's generator (qel::Rand).
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "data/stream/level_record.h"
#include "render/layer/weather_items.h"

struct Instance;
class ParticleSystem;
struct AmbienceRecord;


constexpr float kWeatherOpenSky = -29968.0f;     // height fields below this are open sky
constexpr float kWeatherNoWater = -16384000.0f;

struct WeatherScreenPoint {
    float x;                          // 0 .. 511, centre 256
    float y;                          // 0 .. 447, centre 224
    float depth;
};

struct WeatherState {
    WeatherParticle pool[kWeatherPoolSize];
    uint32_t mask[kWeatherPoolSize / 32];
    int32_t liveDrops = 0;
    int32_t liveStreaks = 0;
    // Flashes.
    int32_t flashCountdown = 0;       // whole frames
    int32_t flashPattern = 0;         // 1 to 6, 0 none
    int32_t flashPosition = 0;
    int32_t flashLightId = 0;
    int32_t flashLightActive = 0;
    int32_t flashCount = 0;           // flashes since the interval was last set
    float flashIntensity = 0.0f;
    int32_t intenseCountdown = 0;     // while 1 streaks spawn without the limit of 32
    // Wind.
    float windStrength = 10.0f;       // 10 .. 30
    int32_t windAngle = 1024;         // 768 .. 1280 of 4096
    float windX = 0.0f;
    float windY = 0.0f;
    // Streaks and drops.
    float fadeIn = 0.0f;              // 0 .. 4096
    float depthFactor = 1.0f;         // of the last streak spawn
    float fallFactor = 0.0f;          // copied from the ambience each frame
    float lastViewerHeight = 0.0f;
    qel::Vector3 intenseCameraPosition;
    // The ambience stream is the effect media stream the render layer keeps
    // (FX_GetMediaStream): one stream, closed here when it has played out and
    // by the effect reset at a level change.
};
extern WeatherState gWeather;
// Back to the start state (no records, no flash, calm wind).
void WEATHER_Reset();
// Every weather record free (the rest of the weather state kept).
void WEATHER_FreeAll();

// The weather's intensity 0-100 for the player's body: 0 while mode B (the
// rain) is off, else mode B x the fade-in x 100 / 4194304, at least 1. The
// player code reads it through the source this installs.
int32_t WEATHER_GetIntensity();

// The weather settings of a level record (checked at load), or null.
const LevelWeather* LEVEL_GetWeather(const void* level);

void AMBIENCE_Update(ParticleSystem* system, Instance* player);
void WEATHER_UpdateWind();
void WEATHER_SpawnDrops(ParticleSystem* system, Instance* instance);
void WEATHER_UpdateDrops(int32_t steps, Instance* instance);
void WEATHER_SpawnStreaks(ParticleSystem* system, Instance* instance);
void WEATHER_UpdateStreaks(int32_t steps);
void WEATHER_UpdateFlash(const AmbienceRecord& ambience);
void WEATHER_EndFlash();
void WEATHER_UpdateSplashes(ParticleSystem* system, Instance* instance);

WeatherParticle* WEATHER_AllocParticle();
void WEATHER_FreeParticle(WeatherParticle* record);
void WEATHER_RandomScreenPoint(WeatherScreenPoint& out);
void WEATHER_RandomAlpha(WeatherParticle& record);
void WEATHER_ScreenToWorld(const WeatherScreenPoint& p, const Instance* instance, qel::Vector3& out);
float WEATHER_WaterHeightAt(const qel::Vector3& point);
