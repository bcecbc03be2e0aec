/*
 * Simulates drops, streaks, flashes of light, wind and splashes around a viewer, and hands the
 * particles to the render layer. Drops and streaks share one pool in gWeather, where a bit mask
 * marks the slots in use and two counters hold the number of each kind. AMBIENCE_Update is the
 * step that drives them: it moves the live particles, spawns new ones, then advances the flash and
 * the wind. WEATHER_UpdateSplashes is not called from there, but it uses the fade-in and the depth
 * factor that the streak spawning leaves behind.
 */
#include "frame/weather.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "camera/camera_view.h"
#include "core/math/matrix.h"
#include "core/math/random.h"
#include "core/math/sine_table.h"
#include "core/tracker/game_tracker.h"
#include "core/util/global_byte_vars.h"
#include "frame/ambience.h"
#include "frame/particle_frame.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "objects/water/water_volume.h"
#include "physics/multibody_system.h"
#include "render/layer/dynamic_light.h"
#include "game/player/global_player_block.h"
#include "render/layer/fx_instance.h"
#include "render/layer/particle_system.h"
#include "render/layer/render_layer.h"
#include "render/layer/view_queries.h"
#include "render/layer/weather_pass.h"
#include "sound/sound_system.h"

WeatherState gWeather;

namespace {

// Only the split-half flag is carried over from the level's flags.
WeatherStreakSetting StreakSettingOf(const LevelWeatherStreaks& r) {
    WeatherStreakSetting s;
    for (int32_t k = 0; k < 3; ++k) s.textures[k] = r.textures[k];
    for (int32_t k = 0; k < 4; ++k) s.bands[k] = r.bands[k];
    s.widthFactor = r.widthFactor;
    s.minHalfWidth = r.minHalfWidth;
    s.lengthFactor = r.lengthFactor;
    s.nearLimit = r.nearLimit;
    s.fadeDistance = r.fadeDistance;
    s.colour = r.colour;
    s.channelScales[0] = r.channelScales[0];
    s.channelScales[1] = r.channelScales[1];
    s.flags = (r.flags & kLevelWeatherStreaksSplitHalf) ? kWeatherStreakSplitHalf : 0;
    return s;
}

// The render layer's weather pass reads the one table through this, with
// the current level's streak setting and flake frame set.
WeatherDrawSource WeatherForThePass() {
    WeatherDrawSource source;
    source.items = gWeather.pool;
    source.flakeCount = gWeather.liveDrops;
    source.streakCount = gWeather.liveStreaks;
    source.intensity = static_cast<int32_t>(gWeather.fadeIn);
    // Static because the returned source points at it after this function has ended. The next call
    // for a level with streaks overwrites it.
    static WeatherStreakSetting s_setting;
    if (const LevelWeather* weather = LEVEL_GetWeather(STREAM_GetLevelWithID(gGT.currentUnitId))) {
        if (const LevelWeatherStreaks* streaks = weather->streaks.Get()) {
            s_setting = StreakSettingOf(*streaks);
            source.setting = &s_setting;
        }
        if (weather->flakeFrameCount != 0 && !weather->flakeFrames.IsNull()) {
            source.flakeFrames = weather->flakeFrames.Get();
            source.flakeFrameCount = static_cast<int32_t>(std::min<uint32_t>(weather->flakeFrameCount, INT32_MAX));
        }
    }
    return source;
}
// The comma expressions exist for their side effect: they register the two callbacks during static
// initialisation. The bools carry no information.
const bool s_weatherSourceSet = (FX_SetWeatherSource(&WeatherForThePass), true);
const bool s_weatherIntensitySet = (PLAYER_SetWeatherIntensitySource(&WEATHER_GetIntensity), true);

}  // namespace

namespace {

int32_t Random() { return qel::Rand(); }

const void* CurrentLevel() { return STREAM_GetLevelWithID(gGT.currentUnitId); }

// Global byte variable 2 follows bit 1 of the level's weather flags.
void SetWeatherSoundVariable(const LevelWeather* weather) {
    SetGlobalByteVar(2, static_cast<uint8_t>(weather ? (weather->flags >> 1) & 1 : 0));
}

// Converting NaN or an out-of-range float to an integer is undefined, so NaN becomes 0 and the
// rest is clamped. 2147483520 is the largest float below 2^31.
int32_t ToInt(float value) {
    if (!(value == value)) return 0;
    return static_cast<int32_t>(std::clamp(value, -2147483520.0f, 2147483520.0f));
}

int16_t ToInt16(float value) {
    if (!(value == value)) return 0;
    return static_cast<int16_t>(std::clamp(value, -32768.0f, 32767.0f));
}

void StorePosition(WeatherParticle& r, const qel::Vector3& p) {
    r.position[0] = ToInt(p.x);
    r.position[1] = ToInt(p.y);
    r.position[2] = ToInt(p.z);
}

// Slot 70 is bit 6 of mask word 2.
bool Allocated(int32_t i) { return (gWeather.mask[i >> 5] & (1u << (i & 31))) != 0; }

// A drop's landing point in front of the viewer: a screen point turned into the
// world, kept when `accept` holds for the height field there; two tries.
template <class Accept>
bool ChooseDropPoint(const Instance* instance, bool anyRow, const void* level, qel::Vector3& out, float& height,
                     Accept accept) {
    // Points are picked on a 512 by 448 screen, in row 5 unless any row is allowed. After two
    // refusals `out` and `height` still hold the last try, so callers must look at the result.
    for (int32_t attempt = 0; attempt < 2; ++attempt) {
        WeatherScreenPoint p;
        p.x = static_cast<float>(Random() % 512);
        p.y = anyRow ? static_cast<float>(Random() % 448) : 5.0f;
        p.depth = static_cast<float>(Random() % 12288 + 1024);
        WEATHER_ScreenToWorld(p, instance, out);
        height = STREAM_SampleUnitHeightField(level, out);
        if (accept(height)) return true;
    }
    return false;
}

}  // namespace

// Yields a percentage: mode value 1024 with a full fade-in of 4096 gives 100, and 512 with 2048
// gives 25. While the mode is on, the result is at least 1, even before the fade-in has begun.
int32_t WEATHER_GetIntensity() {
    if (gAmbienceModeB == 0) return 0;
    const int64_t value = static_cast<int64_t>(gAmbienceModeB) * static_cast<int64_t>(gWeather.fadeIn) * 100 / 4194304;
    return value < 1 ? 1 : static_cast<int32_t>(value);
}

void WEATHER_Reset() {
    if (qel::MultiplexStream* stream = FX_GetMediaStream()) {
        // The shared pointer is cleared before the stream closes, so that it never refers to a
        // closed stream.
        FX_SetMediaStream(nullptr);
        MultiplexStream_Close(stream);
    }
    gWeather = WeatherState{};
    std::memset(static_cast<void*>(gWeather.pool), 0, sizeof(gWeather.pool));
    std::memset(gWeather.mask, 0, sizeof(gWeather.mask));
}

const LevelWeather* LEVEL_GetWeather(const void* level) {
    return level ? static_cast<const LevelRecord*>(level)->weather.Get() : nullptr;
}

// Takes the lowest free slot and zeroes it, or returns null when all are taken. The caller must
// set the kind and raise the matching live counter, since the update loops rely on both.
WeatherParticle* WEATHER_AllocParticle() {
    for (int32_t word = 0; word < kWeatherPoolSize / 32; ++word) {
        const uint32_t bits = gWeather.mask[word];
        // A full word is skipped without testing its 32 bits.
        if (bits == 0xFFFFFFFFu) continue;
        for (int32_t bit = 0; bit < 32; ++bit) {
            if (bits & (1u << bit)) continue;
            gWeather.mask[word] |= 1u << bit;
            WeatherParticle* record = &gWeather.pool[word * 32 + bit];
            std::memset(static_cast<void*>(record), 0, sizeof(*record));
            return record;
        }
    }
    return nullptr;
}

// Only the kind and the mask are reset here; the other fields keep old values until
// WEATHER_AllocParticle zeroes the slot.
void WEATHER_FreeAll() {
    for (WeatherParticle& record : gWeather.pool) record.kind = 0;
    std::memset(gWeather.mask, 0, sizeof(gWeather.mask));
    gWeather.liveDrops = 0;
    gWeather.liveStreaks = 0;
}

// The live counters are left to the caller, which has to lower the one for the particle's kind.
void WEATHER_FreeParticle(WeatherParticle* record) {
    const int32_t i = static_cast<int32_t>(record - gWeather.pool);
    if (i < 0 || i >= kWeatherPoolSize) return;
    gWeather.mask[i >> 5] &= ~(1u << (i & 31));
    record->kind = 0;
}

void WEATHER_RandomScreenPoint(WeatherScreenPoint& out) {
    out.x = static_cast<float>(Random() % 512);
    out.y = static_cast<float>(Random() % 448);
    out.depth = static_cast<float>(Random() % 12288 + 1024);
}

// Reads the velocity, so that must be set first. A particle that moves sideways gets zero in both
// alphas. Otherwise exactly one of them gets a value from 127 to 254: the first in about a quarter
// of the cases, the second in the rest.
void WEATHER_RandomAlpha(WeatherParticle& record) {
    if (record.velocity[0] != 0 || record.velocity[1] != 0) {
        record.alpha[0] = 0;
        record.alpha[1] = 0;
    } else if ((Random() & 0xFFF) >= 3072) {
        record.alpha[0] = static_cast<uint8_t>(127 + (Random() & 127));
        record.alpha[1] = 0;
    } else {
        record.alpha[0] = 0;
        record.alpha[1] = static_cast<uint8_t>(127 + (Random() & 127));
    }
}

void WEATHER_ScreenToWorld(const WeatherScreenPoint& p, const Instance* instance, qel::Vector3& out) {
    const float s = GetInstanceViewProjectionScale(instance);
    // Without a view the point lies on the view axis at its depth.
    const float k = s > 0.0f ? p.depth / s : 0.0f;
    const float aspect = GetAspectCorrection();
    // (256, 224) is the screen's middle, and the offset from it grows with depth. With a scale of
    // 500, an aspect of 1 and a depth of 1000, k is 2, so x = 512 lands 512 units to the side and
    // y = 224 stays on the axis.
    const qel::Vector3 local((p.x - 256.0f) / aspect * k, (p.y - 224.0f) / 1.0f * k, p.depth, 0.0f);
    const qel::Matrix4 camera = CAMERA_GetInstanceCameraTransform(instance);
    qel::Matrix4TransformPoint(out, camera, local);
    out.w = 0.0f;
}

// Callers must compare the result with kWeatherNoWater before using it as a height.
float WEATHER_WaterHeightAt(const qel::Vector3& point) {
    Instance* volume = MARKUP_FindWaterVolume(point);
    if (!volume) return kWeatherNoWater;
    return WATER_QuerySurfaceHeight(volume) + WaterVolumeGetWaveHeight(volume, point);
}

// One step of a random walk: the strength moves by at most 2 and the angle by at most 7, each held
// in its range. A sine entry of 2048 at strength 20 gives a windX of 10.
void WEATHER_UpdateWind() {
    int32_t r = Random() % 3;
    if (Random() & 1) r = -r;
    gWeather.windStrength = std::clamp(gWeather.windStrength + static_cast<float>(r), 10.0f, 30.0f);
    int32_t s = Random() & 7;
    if (Random() & 1) s = -s;
    gWeather.windAngle = std::clamp(gWeather.windAngle + s, 768, 1280);
    gWeather.windX = static_cast<float>(qel::SinTable(gWeather.windAngle)) * gWeather.windStrength / 4096.0f;
    gWeather.windY = static_cast<float>(qel::CosTable(gWeather.windAngle)) * gWeather.windStrength / 4096.0f;
}

void WEATHER_SpawnDrops(ParticleSystem*, Instance* instance) {
    const void* level = CurrentLevel();
    const LevelWeather* weather = LEVEL_GetWeather(level);
    SetWeatherSoundVariable(weather);
    const ViewerData viewer = GetViewerPosition(instance);
    const float v = std::fabs(viewer.position.z - gWeather.lastViewerHeight) * 4096.0f;
    // Stored before the early returns, so the next call measures only the movement since this one,
    // even if nothing spawns now.
    gWeather.lastViewerHeight = viewer.position.z;

    // Half the mode value caps the live drops: with a mode of 60 and 25 drops alive, 5 more may
    // spawn.
    const int32_t allowed = gAmbienceModeA / 2 - gWeather.liveDrops;
    if (allowed < 1) return;
    // Fewer drops the faster the viewer moves up or down: 20 at rest, none from
    // a speed of 40 on, never more than 50 or than the mode allows.
    const float slowdown = 0.5f * v;
    // A v of 10 gives a slowdown of 5 and so 15 drops. The self-comparison catches NaN, which
    // spawns none.
    int32_t n = slowdown >= 20.0f || !(slowdown == slowdown) ? 0 : 20 - static_cast<int32_t>(slowdown);
    n = std::clamp(std::min(n, allowed), 0, 50);
    if (n == 0) return;

    const qel::Matrix4 camera = CAMERA_GetInstanceCameraTransform(instance);
    const qel::Vector3 cameraPosition(camera.m[3][0], camera.m[3][1], camera.m[3][2], 0.0f);
    const float above = STREAM_SampleUnitHeightField(level, cameraPosition);
    const bool openSky = above < kWeatherOpenSky;
    const bool anyRow = weather && v >= weather->dropRowThreshold;

    for (int32_t i = 0; i < n; ++i) {
        qel::Vector3 point;
        float height = 0.0f;
        // A drop without a fitting point is skipped and the loop goes on with the next.
        if (!ChooseDropPoint(instance, anyRow, level, point, height, [](float h) { return h < kWeatherOpenSky; }))
            continue;
        WeatherParticle* record = WEATHER_AllocParticle();
        // Null means the pool shared with the streaks is full, so further tries are pointless.
        if (!record) return;
        StorePosition(*record, point);
        record->velocity[0] = static_cast<int16_t>(Random() % 3 - 1);
        record->velocity[1] = 0;
        record->velocity[2] = static_cast<int16_t>(-14 - (Random() & 3));
        record->life = 300;
        record->variant = static_cast<uint8_t>(Random() & 7);
        // Has to follow the velocity, which decides whether the drop gets any alpha.
        WEATHER_RandomAlpha(*record);
        record->floor = openSky ? kWeatherNoFloor : ToInt(above);
        record->kind = kWeatherDrop;
        ++gWeather.liveDrops;
    }
}

void WEATHER_UpdateDrops(int32_t steps, Instance* instance) {
    const void* level = CurrentLevel();
    const LevelWeather* weather = LEVEL_GetWeather(level);
    int32_t seen = 0;
    // Copied because freeing a drop lowers the counter during the loop. The scan stops once this
    // many drops were seen, so a counter that is too low would leave drops without an update.
    const int32_t live = gWeather.liveDrops;
    for (int32_t i = 0; i < kWeatherPoolSize && seen < live; ++i) {
        if (!Allocated(i) || gWeather.pool[i].kind != kWeatherDrop) continue;
        ++seen;
        WeatherParticle& r = gWeather.pool[i];
        if (r.velocity[2] != 0) {
            for (int32_t axis = 0; axis < 3; ++axis) r.position[axis] += r.velocity[axis] * steps;
        } else {
            // Settled: it rises by its rate and drifts, its alpha cycling.
            const int32_t rate = r.velocity[1];
            // Here velocity[1] serves as the rate of rise, not as sideways speed.
            for (int32_t s = 0; s < steps; ++s) {
                r.position[2] += rate;
                // The sum builds up from step to step; the clamp keeps it from wrapping in 16
                // bits.
                r.velocity[0] = ToInt16(static_cast<float>(r.velocity[0] + (Random() % 64) - rate / 2));
                for (uint8_t& a : r.alpha) {
                    // Zero marks the alpha that is not in use and stays zero. The other one wraps
                    // from 248 or more to 1 instead of 0, as it would otherwise stop cycling.
                    if (a == 0) continue;
                    a = a >= 248 ? 1 : static_cast<uint8_t>(a + 8);
                }
            }
        }
        bool keep = true;
        // Such a drop is moved instead of freed when a new point can be found. The test for the
        // height field is the opposite of the one at spawning. The moved drop keeps its velocity
        // and its remaining life.
        if (r.position[2] + 32 >= r.floor) {
            keep = false;
            if (gAmbienceModeA != 0) {
                qel::Vector3 point;
                float height = 0.0f;
                // The viewer's speed counts as 0 here, so other rows are used only with a
                // threshold of 0 or less.
                const bool anyRow = weather && 0.0f >= weather->dropRowThreshold;
                if (ChooseDropPoint(instance, anyRow, level, point, height,
                                    [](float h) { return h >= kWeatherOpenSky; })) {
                    StorePosition(r, point);
                    r.floor = kWeatherNoFloor;
                    r.variant = static_cast<uint8_t>(Random() & 7);
                    WEATHER_RandomAlpha(r);
                    keep = true;
                }
            }
        }
        // The life counts down in steps and ends at zero: 3 left with 3 steps frees the drop,
        // moved or not.
        if (!keep || r.life - steps <= 0) {
            WEATHER_FreeParticle(&r);
            --gWeather.liveDrops;
        } else {
            r.life = static_cast<int16_t>(r.life - steps);
        }
    }
}

// Also advances the fade-in and the flash schedule, so both stand still while AMBIENCE_Update does
// not call it.
void WEATHER_SpawnStreaks(ParticleSystem* system, Instance* instance) {
    const void* level = CurrentLevel();
    const LevelWeather* weather = LEVEL_GetWeather(level);
    const AmbienceRecord* ambience = AMBIENCE_GetCurrent();
    SetWeatherSoundVariable(weather);

    // Fade-in.
    if (gWeather.fadeIn < 4096.0f && ambience) {
        // With a rate of 0.5, the fade-in reaches 4096 once the frame times add up to 2.
        gWeather.fadeIn += gGT.frameTime * 4096.0f * ambience->fadeInRate;
        gWeather.fadeIn = std::clamp(gWeather.fadeIn, 0.0f, 4096.0f);
    }

    // Flash scheduling.
    const int32_t steps = system ? system->wholeSteps : 0;
    // Covers a level without weather as well, so the other branch can read `weather` and its span
    // is at least 1.
    const bool noRange = !weather || weather->flashMax < weather->flashMin || weather->flashMin < 0;
    if (gWeather.flashCountdown > 0 || gWeather.flashLightActive || noRange) {
        gWeather.flashCountdown = std::max(0, gWeather.flashCountdown - steps);
    } else {
        gWeather.flashPattern = 1 + Random() % 6;
        gWeather.flashPosition = 0;
        // Under water, or when no light is to be had, the flash stays dark, but the countdown
        // below is still set. The next attempt therefore waits its turn.
        if (instance && !IsViewUnderWater(instance)) {
            if (InstanceDynamicLight* light = AddAmbienceLight(instance)) {
                gWeather.flashLightId = light->lightId;
                gWeather.flashLightActive = 1;
            }
        }
        // Both ends are included: 30 to 90 gives a span of 61.
        const int32_t span = weather->flashMax - weather->flashMin + 1;
        gWeather.flashCountdown = weather->flashMin + Random() % span;
    }

    // Depth scale and spread from how far the viewer stands off the middle.
    const ViewerData viewer = GetViewerPosition(instance);
    const int32_t h = ToInt(viewer.position.x * 4096.0f);
    float factor = 1.0f;
    // Both sides start at 1 and shrink with distance, but to different limits: -2800 gives 0.5,
    // while 2800 would give 0.5 and is held at 0.6.
    if (h < -1500) factor = std::max((4100.0f + static_cast<float>(h)) / 2600.0f, 0.28f);
    if (h > 1500) factor = std::max((4100.0f - static_cast<float>(h)) / 2600.0f, 0.6f);
    int32_t spread = 0;
    // Widens the range of columns on one side only: -1280 gives 320, and the cap of 1200 is
    // reached at -4096. The 64-bit arithmetic keeps extreme values of h from overflowing.
    if (h < -256) spread = static_cast<int32_t>(std::min<int64_t>((5 * (-256 - static_cast<int64_t>(h))) / 16, 1200));
    gWeather.depthFactor = factor;

    // Holds for a single update, the last of the countdown. In it the limit of 32 streaks is
    // lifted and they start at any height of the screen, so the view fills at once.
    const bool intense = gWeather.intenseCountdown == 1;
    int32_t allowed = kWeatherPoolSize - gWeather.liveStreaks;
    if (!intense) allowed = std::min(allowed, 32);
    const bool far = weather && (weather->flags & kLevelWeatherFarStreaks);
    // Without level weather the threshold lies beyond every depth picked below, so no streak is
    // sped up.
    const int32_t threshold = weather ? (far ? weather->farStreakDepthThreshold : weather->streakDepthThreshold) : 0x7FFFFFFF;
    const float fallFactor = gWeather.fallFactor;
    const float lifeFactor = ambience ? ambience->depthLifeFactor : 0.0f;

    for (int32_t i = 0; i < allowed; ++i) {
        qel::Vector3 point;
        float floor = 0.0f;
        float depth = 0.0f;
        bool found = false;
        for (int32_t attempt = 0; attempt < 2 && !found; ++attempt) {
            WeatherScreenPoint p;
            // A spread of 320 gives columns from -160 to 671, which reaches past both screen edges
            // equally.
            p.x = static_cast<float>(Random() % (spread + 512) - spread / 2);
            p.y = intense ? static_cast<float>(Random() % 448) : 5.0f;
            depth = static_cast<float>(far ? Random() % 18000 : (Random() & 0x1FFF)) * factor;
            p.depth = depth;
            WEATHER_ScreenToWorld(p, instance, point);
            floor = STREAM_SampleUnitHeightField(level, point);
            const float water = WEATHER_WaterHeightAt(point);
            // Water above the ground takes its place as the floor, so a streak is not started
            // beneath the surface.
            if (water != kWeatherNoWater) floor = std::max(floor, water);
            found = floor != kNoHeightField && floor <= point.z;
        }
        if (!found) continue;
        float fall = static_cast<float>(-112 - 8 * (Random() & 3));
        // Distant streaks fall faster in proportion to their depth: -128 at a depth of 8192
        // becomes -256 without the far flag and stays -128 with it.
        if (depth > static_cast<float>(threshold)) fall = fall * depth / (far ? 8192.0f : 4096.0f);
        WeatherParticle* record = WEATHER_AllocParticle();
        if (!record) return;
        StorePosition(*record, point);
        record->floor = ToInt(floor);
        qel::Vector3 drift;
        // The sideways speed comes from the region vector at the streak's own point, so streaks of
        // one batch can drift differently.
        INSTANCE_GetRegionVector(drift, instance, &point, 0);
        record->velocity[0] = ToInt16(drift.x * fallFactor);
        record->velocity[1] = ToInt16(drift.y * fallFactor);
        record->velocity[2] = ToInt16(fall / 3.0f);
        // The deeper the streak, the shorter its life: a factor of 0.001 at a depth of 8000 leaves
        // 22 steps. A result of zero or less is removed by the next update that finds it.
        record->life = ToInt16(30.0f - depth * lifeFactor);
        record->variant = static_cast<uint8_t>(Random() & 3);
        record->kind = kWeatherStreak;
        ++gWeather.liveStreaks;
    }
}

// Uses the same early stop as the drops. Streaks end by their life alone; the stored floor is not
// tested here.
void WEATHER_UpdateStreaks(int32_t steps) {
    int32_t seen = 0;
    const int32_t live = gWeather.liveStreaks;
    for (int32_t i = 0; i < kWeatherPoolSize && seen < live; ++i) {
        if (!Allocated(i) || gWeather.pool[i].kind != kWeatherStreak) continue;
        ++seen;
        WeatherParticle& r = gWeather.pool[i];
        const int32_t life = r.life - steps;
        if (life <= 0) {
            WEATHER_FreeParticle(&r);
            --gWeather.liveStreaks;
            continue;
        }
        r.life = static_cast<int16_t>(life);
        for (int32_t axis = 0; axis < 3; ++axis) r.position[axis] += r.velocity[axis] * steps;
    }
}

void WEATHER_EndFlash() {
    // The light is found by its id, so it has to be removed before the id is cleared. The
    // countdown is left alone, so the wait chosen along with the flash still runs its course.
    INSTANCE_RemoveDynamicLightByID(gWeather.flashLightId);
    gWeather.flashPattern = 0;
    gWeather.flashPosition = 0;
    gWeather.flashLightId = 0;
    gWeather.flashLightActive = 0;
    gWeather.flashIntensity = 0.0f;
}

void WEATHER_UpdateFlash(const AmbienceRecord& ambience) {
    const int32_t steps = gParticleWholeFrames;
    // Each step writes one table entry to the light. When a frame brings several steps, only the
    // last value written remains to be seen.
    for (int32_t s = 0; s < steps && gWeather.flashPattern != 0 && gWeather.flashLightActive; ++s) {
        const int32_t pattern = gWeather.flashPattern;
        const int32_t position = gWeather.flashPosition;
        int32_t index = position;
        // Pattern 5 reads the table backwards from entry 26, pattern 1 starts over after 24
        // entries, and pattern 6 ends after its first six. Patterns 2 to 4 run straight through.
        if (pattern == 5) {
            index = 26 - position;
        } else if (pattern == 1 || pattern >= 7) {
            index = position % 24;
        } else if (pattern == 6 && position >= 6) {
            index = -1;
        }
        // A position outside the table ends the flash rather than read past it.
        if (index < 0 || index >= kFlashPatternEntries || ambience.flashPatterns[index] == -1) {
            WEATHER_EndFlash();
            return;
        }
        InstanceDynamicLight* light = nullptr;
        // Looked up again on each step, because the slot may have gone to another light since the
        // last one.
        for (InstanceDynamicLight& slot : gDynamicLights)
            if (slot.instance && slot.lightId == gWeather.flashLightId) light = &slot;
        if (!light) {   // the light was taken by another: the flash is over
            WEATHER_EndFlash();
            return;
        }
        gWeather.flashIntensity = static_cast<float>(ambience.flashPatterns[index]) * (1.0f / 4096.0f);
        light->baseIntensity = gWeather.flashIntensity;
        ++gWeather.flashPosition;
    }
}

void WEATHER_UpdateSplashes(ParticleSystem*, Instance* instance) {
    if (gAmbienceModeB == 0 || !AMBIENCE_GetCurrent() || !instance) return;
    const void* level = CurrentLevel();
    const int64_t fade = static_cast<int64_t>(gWeather.fadeIn);
    // Mode value 1024 at full fade-in gives 10 splashes in the first pass and 5 in the second.
    const int32_t n = static_cast<int32_t>((fade * gAmbienceModeB * 10) / 4194304);
    for (int32_t pass = 0; pass < 2; ++pass) {
        const int32_t count = pass == 0 ? n : n / 2;
        const int32_t event = pass == 0 ? 46 : 47;
        for (int32_t i = 0; i < count; ++i) {
            const float x = static_cast<float>(Random() % 512);
            float depth = static_cast<float>(512 + Random() % 4096);
            // Uses the factor last stored by WEATHER_SpawnStreaks.
            if (pass == 1) depth *= gWeather.depthFactor;
            qel::Vector3 top;
            qel::Vector3 bottom;
            WEATHER_ScreenToWorld(WeatherScreenPoint{x, 0.0f, depth}, instance, top);
            WEATHER_ScreenToWorld(WeatherScreenPoint{x, 448.0f, depth}, instance, bottom);
            // Which end is lower depends on the camera's tilt, so the heights are compared instead
            // of assuming the bottom row.
            const qel::Vector3& lower = bottom.z <= top.z ? bottom : top;
            const float ground = STREAM_SampleUnitHeightField(level, lower);
            const float water = WEATHER_WaterHeightAt(lower);
            // Water that covers the ground takes the splash at its surface, with class 0 and
            // without a ray query.
            if (water != kWeatherNoWater && water > ground) {
                const qel::Vector3 at(lower.x, lower.y, water, 0.0f);
                INSTANCE_RunEventInstructions(instance, instance->object, event, 0, &at, nullptr);
                continue;
            }
            if (ground == kNoHeightField) continue;
            // Keeps only lines whose ends lie on opposite sides of the ground: ends at 10 and -2
            // around 0 give -20 and pass. This spares the ray query for lines that cannot cross
            // it.
            if ((top.z - ground) * (bottom.z - ground) >= 0.0f) continue;
            CollisionRayRecord ray;
            ray.start = top;
            ray.end = bottom;
            if (!CollisionRayQuery(kParticleCollisionClasses, ray, nullptr)) continue;
            const int32_t hitClass = ray.geometry ? ray.geometry->collisionClass : 0;
            INSTANCE_RunEventInstructions(instance, instance->object, event, hitClass, &ray.end, nullptr);
        }
    }
}

void AMBIENCE_Update(ParticleSystem* system, Instance* player) {
    const AmbienceRecord* ambience = AMBIENCE_GetCurrent();
    if (!ambience) {
        // The flash needs the record's pattern table, so it cannot go on without one. Particles
        // stay where they are until a record returns.
        if (gWeather.flashLightActive) WEATHER_EndFlash();
        return;
    }
    // Set before the spawning below, which reads it for the streaks' drift.
    gWeather.fallFactor = ambience->fallFactor;
    if (gWeather.intenseCountdown == 1 && gAmbienceModeB != 0) {
        RenderLayer_ResetWeatherState();
        const qel::Matrix4 camera = CAMERA_GetInstanceCameraTransform(player);
        gWeather.intenseCameraPosition = qel::Vector3(camera.m[3][0], camera.m[3][1], camera.m[3][2], 0.0f);
    }
    const int32_t halfSteps = system ? system->halfSteps : 0;
    // Movement depends on the live counters and not on the modes, so particles still run out after
    // a mode is switched off. It comes before spawning, so that new ones are not moved in the
    // update that creates them.
    if (gWeather.liveDrops > 0) WEATHER_UpdateDrops(halfSteps, player);
    if (gAmbienceModeA != 0) WEATHER_SpawnDrops(system, player);
    if (gWeather.liveStreaks > 0) WEATHER_UpdateStreaks(halfSteps);
    if (gAmbienceModeB != 0) WEATHER_SpawnStreaks(system, player);
    // Follows the streak spawning, so a flash scheduled there can light up in the same update.
    if (gWeather.flashPattern != 0) WEATHER_UpdateFlash(*ambience);
    // The two spawn functions set the variable themselves; this covers the third mode when it runs
    // alone.
    if (gAmbienceModeC != 0) SetWeatherSoundVariable(LEVEL_GetWeather(CurrentLevel()));
    // Lowered only after the spawning, so the reset above and the full burst of streaks both see
    // the value 1 in one update.
    if (gWeather.intenseCountdown > 0) --gWeather.intenseCountdown;
    const int32_t wholeSteps = system ? system->wholeSteps : 0;
    // The wind walks once per whole step, so its pace does not depend on how many updates those
    // steps are spread over.
    for (int32_t s = 0; s < wholeSteps; ++s) WEATHER_UpdateWind();
    qel::MultiplexStream* stream = FX_GetMediaStream();
    if (stream != nullptr && stream->IsFinished()) {
        FX_SetMediaStream(nullptr);
        MultiplexStream_Close(stream);
    }
}
