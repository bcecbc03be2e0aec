/*
 * Turns the light records of stream units into the state of scene lights, and the view's colours
 * into shader registers. UpdateUnitLights chooses a unit's key light and stores its colour and
 * intensity in the unit's cell group record; ApplyKeyLight passes them on to the render light, so
 * the unit has to be updated first. The lights are tinted from s_channelTable, which
 * UpdateSceneColours refreshes, so they see the colours of the latest colour step. The cinematic
 * light sets take a separate path: they are copied from loaded data and submitted to the device.
 */
#include "render/layer/frame_lighting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "core/util/routines.h"
#include "data/res/dtp_data_section.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_scene.h"
#include "instance/record/instance.h"
#include "render/backend/formats/environment_format.h"
#include "render/backend/pc_light.h"
#include "render/backend/pc_render_device.h"
#include "render/layer/render_view.h"
#include "render/layer/screen_colour.h"
#include "render/layer/unit_environment.h"
#include "render/layer/view_steps.h"
#include "render/scene/scene_light.h"

namespace {

constexpr float kByteScale = 1.0f / 255.0f;

// The scene light enabled as key light and the switches since start.
qel::SceneLight* s_keyLight = nullptr;
uint64_t s_keySwitches = 0;

// Starts white, so lights updated before the first colour step are not tinted.
float s_channelTable[kScreenColourChannels][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}};
// Only the first three components can be set, so the fourth stays 1, and with it the fourth
// component of the table.
float s_sampleColour[4] = {1, 1, 1, 1};
float s_sampleTable[4] = {1, 1, 1, 1};
float s_effectColours[2][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}};

CinematicLightSource s_cinematicSource = nullptr;

bool EnabledFor(const LevelUnitLight& record, bool alternate) {
    return (alternate ? record.enabledAlternate : record.enabledNormal) != 0;
}

// Switching relinks the light, so it only happens on a change.
void Switch(qel::SceneLight* light, bool on) {
    if (light->IsEnabled() != on) light->SetEnabled(on);
}

// Takes the translation row of the first player's camera matrix. Without a camera hook the lights
// fade by their distance from the world origin.
qel::Vector3 CameraPosition() {
    const RenderViewHooks& hooks = RENDER_GetViewHooks();
    if (hooks.cameraTransform == nullptr) return qel::Vector3(0.0f, 0.0f, 0.0f);
    const qel::Matrix4 camera = hooks.cameraTransform(RENDER_GetPlayer(0));
    return qel::Vector3(camera.m[3][0], camera.m[3][1], camera.m[3][2]);
}

const qel::LightDataRecord* ResourceRecord(const qel::SceneLight& light) {
    const qel::ILightResource* resource = light.GetLightResource();
    return resource != nullptr ? &resource->Record() : nullptr;
}

// Whether the light is still one of a loaded unit's: a unit's dump releases
// its lights, and the key light must not be touched after that.
bool IsPlacedLight(const qel::SceneLight* light) {
    // The light is compared by address and not read, so the pointer may already be stale when it
    // is passed in. A null light ends the loop at once and gives false.
    for (int32_t i = 0; light != nullptr && i < kStreamUnitSlotCount; ++i) {
        const CellGroupUserData* record = GetUnitCellGroupRecord(STREAM_GetUnitSlot(i));
        if (record == nullptr) continue;
        for (const UnitLight& l : record->lights)
            if (l.light == light) return true;
    }
    return false;
}

// A sink takes the place of the device; with neither, the value is dropped.
void Emit(ShaderConstantSink sink, int32_t reg, const float value[4]) {
    if (sink != nullptr) {
        sink(reg, value);
    } else if (qel::PCRenderDevice* device = qel::GetPCRenderDevice()) {
        device->SetConstants(reg, 1, value);
    }
}

// The unit whose environment describes the player: its instance's, else the
// current unit.
const StreamUnit* PlayerUnit(const Player* player) {
    const Instance* instance = RENDER_PlayerInstance(player);
    const StreamUnit* unit = instance != nullptr ? STREAM_GetStreamUnitWithID(instance->streamUnitID) : nullptr;
    return unit != nullptr ? unit : STREAM_GetStreamUnitWithID(gGT.currentUnitId);
}

// Float to a table byte: values that are not finite are 0.
uint8_t TableByte(float value) {
    // Tested before the clamp, since a NaN passes through std::clamp and converting it to an
    // integer is undefined. The conversion cuts the fraction: 254.9 gives 254.
    if (!std::isfinite(value)) return 0;
    return static_cast<uint8_t>(static_cast<int32_t>(std::clamp(value, 0.0f, 255.0f)));
}

float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

}  // namespace

void ArgbToColour(float out[4], uint32_t argb) {
    qel::Vector4 colour;
    qel::ColorFromARGB(colour, argb);
    out[0] = colour.x;
    out[1] = colour.y;
    out[2] = colour.z;
    out[3] = colour.w;
}

float LightDistance(const qel::SceneLight& light, const qel::Vector3& point) {
    const qel::Matrix4& m = *light.GetMatrix();
    const qel::Vector3 c(m.m[3][0], m.m[3][1], m.m[3][2]);
    const qel::LightDataRecord* record = ResourceRecord(light);
    // Without a resource the light counts as an omni light of radius 0, which gives the plain
    // distance to its centre.
    const uint32_t kind = record != nullptr ? record->kind : qel::kLightOmni;
    const float r = record != nullptr ? record->sourceRadius : 0.0f;
    const qel::Vector3 d(point.x - c.x, point.y - c.y, point.z - c.z);
    if (kind == qel::kLightOmni) return std::max(0.0f, qel::Vector3Length(d) - r);
    // A light without a resource has already returned as an omni light, so from here on the record
    // is not null and its range can be read.
    if (kind != qel::kLightSpot && kind != qel::kLightDirectional) return r;
    const float range = record->range;
    const qel::Vector3 axis(m.m[2][0] * range, m.m[2][1] * range, m.m[2][2] * range);
    const float lengthSquared = qel::Vector3LengthSquared(axis);
    // How far along the axis the point projects: 0 at the light, 1 at the end of its range. An
    // axis of length 0 keeps s at 0 instead of dividing by zero.
    const float s = lengthSquared > 0.0f ? std::clamp(qel::Vector3Dot(d, axis) / lengthSquared, 0.0f, 1.0f) : 0.0f;
    // A directional light has distance 0 from every point, so the camera's position does not
    // change its fade.
    if (kind == qel::kLightDirectional) return 0.0f;
    const qel::Vector3 q(c.x + s * axis.x, c.y + s * axis.y, c.z + s * axis.z);
    const qel::Vector3 e(point.x - q.x, point.y - q.y, point.z - q.z);
    // The radius grows with s up to half the source radius. With a unit axis, range 10 and radius
    // 4, a point 5 along and 3 to the side has s = 0.5 and distance 3 - 4 x 0.5 x 0.5 = 2.
    return std::max(0.0f, qel::Vector3Length(e) - r * 0.5f * s);
}

UnitLightState UnitLightStateAt(const LevelUnitLight& record, bool unitHidden, bool alternate, float distance) {
    UnitLightState state;
    if (unitHidden || record.excluded != 0 || !EnabledFor(record, alternate)) return state;
    if (record.distanceFade == 0) {
        state.on = state.lit = true;
        return state;
    }
    // Moves the fade band inwards so that it lies around the range. Range 10 and width 4 give e =
    // min(3, 2) = 2, outer 12 and inner 8; at distance 9 the fade is 1 - 1/4 = 0.75. A width of 0
    // makes inner equal outer, a hard edge at the range.
    const float e = std::min(record.range * 0.3f, record.fadeWidth * 0.5f);
    const float outer = record.range + record.fadeWidth - e;
    const float inner = outer - record.fadeWidth;
    if (distance < outer) {
        state.on = state.lit = true;
        if (distance >= inner && record.fadeWidth > 0.0f) state.fade = 1.0f - (distance - inner) / record.fadeWidth;
    }
    return state;
}

void UpdateUnitLights(StreamUnit* unit, bool alternate) {
    if (unit == nullptr || unit->level == nullptr || unit->lightsSuppressed != 0) return;
    CellGroupUserData* state = GetUnitCellGroupRecord(unit);
    if (state == nullptr) return;
    const bool hidden = unit->hidden != 0;
    // keyLight and keyRecord are set and cleared together, so a non-null light implies a record to
    // read. Dropping them before the loop lets another directional record of the unit take over in
    // the same call.
    if (state->keyLight != nullptr &&
        (hidden || state->keyRecord->excluded != 0 || !EnabledFor(*state->keyRecord, alternate))) {
        state->keyLight = nullptr;
        state->keyRecord = nullptr;
    }
    const LevelList<LevelUnitLight>* list = unit->level->unitLights.Get();
    const LevelUnitLight* records = list != nullptr ? list->first.Get() : nullptr;
    const qel::Vector3 camera = CameraPosition();
    for (uint32_t i = 0; records != nullptr && i < list->count; ++i) {
        const LevelUnitLight& record = records[i];
        // Each record names its light by index; an index outside the unit's light array, or an
        // empty entry there, skips just that record.
        if (record.lightIndex < 0 || static_cast<size_t>(record.lightIndex) >= state->lights.size()) continue;
        qel::SceneLight* light = state->lights[static_cast<size_t>(record.lightIndex)].light;
        if (light == nullptr) continue;
        // The distance is worked out only when UnitLightStateAt will use it; in the other cases
        // the 0 passed instead has no effect on the result.
        const bool fades = !hidden && record.excluded == 0 && EnabledFor(record, alternate) && record.distanceFade != 0;
        const UnitLightState now =
            UnitLightStateAt(record, hidden, alternate, fades ? LightDistance(*light, camera) : 0.0f);
        const bool directional = record.kind == kUnitLightDirectional;
        // Directional lights are not switched here, because ApplyKeyLight enables the chosen one
        // and disables its predecessor.
        if (!directional) Switch(light, now.on);
        // A light that is not lit keeps its last colour and intensity.
        if (!now.lit) continue;
        const qel::LightDataRecord* resource = ResourceRecord(*light);
        // The record's own intensity wins, then the resource's, then 1. The colour below follows
        // the same order, with white as the last choice.
        const float intensity = record.ownIntensity != 0 ? record.intensity : resource != nullptr ? resource->intensity : 1.0f;
        float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        for (int k = 0; k < 3; ++k) {
            if (record.ownColour != 0)
                colour[k] = record.colour[k] * kByteScale;
            else if (resource != nullptr)
                colour[k] = resource->color[k] * kByteScale;
        }
        float tint[4];
        RENDER_GetColourChannelTableEntry(record.colourChannel, tint);
        for (int k = 0; k < 3; ++k) colour[k] *= tint[k];
        colour[3] = 1.0f;
        // The first lit directional record in list order becomes the key light, and only if the
        // unit has none. Once chosen it stays until the check at the top drops it.
        if (state->keyLight == nullptr && directional) {
            state->keyLight = light;
            state->keyRecord = &record;
        }
        // The key light's values are only stored here; its render light receives them in
        // ApplyKeyLight, and only if this unit is the one KeyLightUnit returns.
        if (light == state->keyLight) {
            std::memcpy(state->keyColour, colour, sizeof colour);
            state->keyIntensity = intensity * now.fade;
        } else if (qel::IRenderLight* render = light->GetRenderLight()) {
            render->SetColor(colour);
            render->SetIntensity(intensity * now.fade);
        }
    }
}

// The viewer's unit is returned as it is; the fallback to the current unit has to pass the loaded
// test.
StreamUnit* KeyLightUnit() {
    if (StreamUnit* unit = STREAM_GetViewerUnit()) return unit;
    StreamUnit* unit = STREAM_GetStreamUnitWithID(gGT.currentUnitId);
    return unit != nullptr && unit->loadState == kStreamUnitLoaded ? unit : nullptr;
}

void ApplyKeyLight() {
    // Runs before the early returns and before the old light is switched off below, so a light
    // whose unit has gone is forgotten even in a frame without a player.
    if (s_keyLight != nullptr && !IsPlacedLight(s_keyLight)) s_keyLight = nullptr;
    if (RENDER_GetPlayer(0) == nullptr) return;
    StreamUnit* unit = KeyLightUnit();
    CellGroupUserData* state = GetUnitCellGroupRecord(unit);
    // Leaving here changes no switch, so a key light enabled earlier stays enabled until another
    // one replaces it.
    if (state == nullptr || state->keyLight == nullptr || unit->level == nullptr) return;
    qel::SceneLight* light = state->keyLight;
    if (qel::IRenderLight* render = light->GetRenderLight()) {
        render->SetColor(state->keyColour);
        render->SetIntensity(state->keyIntensity);
    }
    // The record's light index was checked at load against the level's lights.
    const LevelLight& placed = unit->level->lights.first.Get()[state->keyRecord->lightIndex];
    qel::Matrix4 direction;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) direction.m[r][c] = placed.matrix[r][c];
    // Only the orientation is wanted, so the translation row is cleared.
    direction.m[3][0] = direction.m[3][1] = direction.m[3][2] = 0.0f;
    light->SetMatrix(direction);
    // An unchanged key light has still had its colour, intensity and direction refreshed above,
    // but does not count as a switch.
    if (light == s_keyLight) return;
    // The old light goes off before the new one comes on, so the two are not enabled together.
    if (s_keyLight != nullptr) Switch(s_keyLight, false);
    Switch(light, true);
    s_keyLight = light;
    ++s_keySwitches;
}

qel::SceneLight* RENDER_GetKeyLight() { return s_keyLight; }
uint64_t RENDER_GetKeyLightSwitches() { return s_keySwitches; }
// The old light is not switched off, only forgotten.
void RENDER_ResetKeyLight() {
    s_keyLight = nullptr;
    s_keySwitches = 0;
}

void RENDER_GetColourChannelTableEntry(int32_t index, float out[4]) {
    static const float kWhite[4] = {1, 1, 1, 1};
    std::memcpy(out, index >= 0 && index < kScreenColourChannels ? s_channelTable[index] : kWhite, 4 * sizeof(float));
}

void RENDER_SetSampleColour(int32_t index, float value) {
    if (index >= 0 && index < 3) s_sampleColour[index] = value;
}
const float* RENDER_GetSampleColourTable() { return s_sampleTable; }
// An index other than 1 reads the first colour.
const float* RENDER_GetEffectColour(int32_t index) { return s_effectColours[index == 1 ? 1 : 0]; }

// The argument decides only registers 10, 11 and 7. Registers 0, 1 and 2 are filled from players 0
// and 1 by index, whichever view is being drawn.
void SetPlayerShaderConstants(const Player* player, ShaderConstantSink sink) {
    const RenderViewHooks& hooks = RENDER_GetViewHooks();
    const StreamUnit* unit = player != nullptr ? PlayerUnit(player) : nullptr;
    // These starting values are what the shaders get without a player: a direction straight down
    // the y axis, a white environment and no overlay.
    float direction[4] = {0.0f, -1.0f, 0.0f, 0.0f};
    float environment[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float overlay[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (player != nullptr) {
        if (hooks.biasedViewDirection == nullptr || !hooks.biasedViewDirection(player, direction)) {
            // Clears all four components, including what a hook may have written before it
            // returned false.
            for (float& v : direction) v = 0.0f;
        }
        const LevelUnitEnvironment& env = unit != nullptr ? UnitEnvironmentOf(*unit) : DefaultUnitEnvironment();
        ArgbToColour(environment, env.colourWord);
        // Replaces the alpha that came from the colour word.
        environment[3] = env.colourValue;
        const LevelScreenOverlayBlock* block =
            unit != nullptr && unit->level != nullptr ? unit->level->screenOverlays.Get() : nullptr;
        if (block != nullptr) overlay[0] = block->value;
    }
    Emit(sink, 10, direction);
    Emit(sink, 11, environment);
    Emit(sink, 7, overlay);
    const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Emit(sink, 5, one);
    float fraction[2] = {0.0f, 0.0f}, value[2] = {0.0f, 0.0f};
    for (int32_t i = 0; i < 2; ++i) {
        const Player* p = RENDER_GetPlayer(i);
        const Instance* instance = RENDER_PlayerInstance(p);
        if (instance == nullptr) continue;
        const float v[4] = {instance->position.x, instance->position.y, instance->position.z, instance->rotation.z};
        if (i == 0) Emit(sink, 0, v);
        // Written for both players in turn, so register 1 ends with the second player's position
        // when there is one and the first player's otherwise. Register 0 keeps the first player's.
        Emit(sink, 1, v);
        fraction[i] = hooks.healthFraction != nullptr ? hooks.healthFraction(instance) : 0.0f;
        value[i] = hooks.counterFraction != nullptr ? hooks.counterFraction(p) : 0.0f;
    }
    const float reg2[4] = {fraction[0], fraction[1], value[0], value[1]};
    Emit(sink, 2, reg2);
}

void UpdateSceneColours(const Player* player, float dt, ShaderConstantSink sink) {
    ++RENDER_GetStepCounts().sceneColours;
    SetPlayerShaderConstants(player, sink);
    // The fades have to advance before the loop below, which sends their current values to
    // registers 8 and 9 and copies them for the unit lights.
    RENDER_UpdateScreenColour(dt);
    for (int32_t i = 0; i < kScreenColourChannels; ++i) {
        const float* current = RENDER_GetScreenColourChannel(i)->current;
        Emit(sink, 8 + i, current);
        std::memcpy(s_channelTable[i], current, sizeof s_channelTable[i]);
    }
    if (RENDER_IsCinematicActive()) {
        std::memcpy(s_sampleTable, s_sampleColour, sizeof s_sampleTable);
    } else {
        for (float& v : s_sampleTable) v = 1.0f;
    }
    // While the override is on, channel 0's output is the override colour.
    if (RENDER_IsScreenColourOverrideOn()) {
        RENDER_GetScreenColourOutput(0, s_effectColours[0]);
        std::memcpy(s_effectColours[1], s_effectColours[0], sizeof s_effectColours[1]);
    } else {
        // Without the override, each effect colour follows the channel of the same index.
        for (int32_t i = 0; i < 2; ++i)
            std::memcpy(s_effectColours[i], RENDER_GetScreenColourChannel(i)->current, sizeof s_effectColours[i]);
    }
}

void BuildLightSetCurve(qel::EnvironmentRecord& lightSet, float a, float b, float c) {
    // Clamped to 0 to 4: b = 2 gives 2, b = 0.5 gives 8 and is cut to 4, and a negative b gives 0.
    float k = 4.0f / b;
    k = std::isnan(k) ? 0.0f : std::clamp(k, 0.0f, 4.0f);
    qel::EnvSceneBlock& scene = lightSet.scene;
    scene.curveK = k;
    const float r = k * 0.1f;
    const float t = (a - c) * b * r / (c * c);
    // The limits keep both divisors below away from zero: v + 1 is at least 0.01 and 1 - w at
    // least 0.2. A NaN is passed on and ends as 0 in Finite and TableByte.
    const float v = std::isnan(t) ? t : std::clamp(t, -0.99f, 0.99f);
    const float w = std::isnan(t) ? t : std::clamp(t, -0.8f, 0.8f);
    // With a = 3, b = 2 and c = 2, k is 2, r is 0.2 and t is 0.1, so bigB is 3 / 1.1 = 2.73 and
    // bigC is 3 / 0.9 = 3.33.
    const float bigB = a / (v + 1.0f);
    const float bigC = a / (1.0f - w);
    scene.secondRange[0] = Finite(bigB * 3.1605f);
    scene.secondRange[1] = Finite(bigC * 3.1605f);
    for (int32_t i = 0; i < 256; ++i) {
        // Runs from bigB at entry 0 towards bigC, which entry 256 would reach. In the example
        // above the table starts near 255, falls to 0 around entry 115, where e passes a, and
        // rises again towards the end.
        const float e = (bigB * static_cast<float>(256 - i) + bigC * static_cast<float>(i)) / 256.0f;
        const float f = std::fabs(e - a);
        scene.secondTable[i] = TableByte(c * c * f / (b * e * (a - c)) / r * 255.0f);
    }
}

void RENDER_SetCinematicLightSource(CinematicLightSource source) { s_cinematicSource = source; }

void RENDER_ApplyCinematicLights() {
    // Counts the step even when no source is installed or the source has no data.
    ++RENDER_GetStepCounts().cinematicLights;
    CinematicLightOverride data;
    if (s_cinematicSource != nullptr && s_cinematicSource(data)) ApplyCinematicLights(data);
}

void ApplyCinematicLights(const CinematicLightOverride& cinematic,
                          void (*submit)(const qel::EnvironmentRecord& lightSet, float weight)) {
    auto channel = [&cinematic](int32_t offset, const float*& out) {
        // Added in 64 bits, so a large base cannot overflow before the range test.
        const int64_t index = static_cast<int64_t>(cinematic.base) + offset;
        if (cinematic.channels == nullptr || index < 0 || index >= cinematic.channelCount) return false;
        out = cinematic.channels[index];
        return true;
    };
    // Linear between the value now and the next one: 2 and 6 with t = 0.25 give 3.
    auto blended = [&cinematic](const float* ch) { return ch[0] * (1.0f - cinematic.t) + ch[1] * cinematic.t; };
    const float* flagChannel = nullptr;
    if (!channel(10, flagChannel) || !cinematic.hasRecord) return;
    // The flags come from the current frame's value alone, since a blend of two flag words would
    // give unrelated bits. A value of 96 reads as 0x60 and asks for both light sets.
    const float flagValue = flagChannel[0];
    // Converting a float outside the integer's range is undefined, so such a value, like one that
    // is not finite, counts as no flags.
    const uint32_t flags = std::isfinite(flagValue) && std::fabs(flagValue) < 2147483648.0f
                               ? static_cast<uint32_t>(static_cast<int32_t>(flagValue))
                               : 0u;
    qel::PCRenderDevice* device = submit == nullptr ? qel::GetPCRenderDevice() : nullptr;
    auto send = [&](const qel::EnvironmentRecord& record) {
        if (submit != nullptr)
            submit(record, 1.0f);
        else if (device != nullptr)
            device->SubmitLight(record, 1.0f);
    };
    // Light sets are copied whole: an item shorter than a record is not one.
    auto copyOf = [](int32_t id, qel::EnvironmentRecord& out) {
        const uint32_t item = static_cast<uint32_t>(id);
        const void* data = DTP_GetLoadedData(item);
        if (data == nullptr || DTP_GetLoadedDataSize(item) < sizeof(qel::EnvironmentRecord)) return false;
        std::memcpy(&out, data, sizeof out);
        return true;
    };
    if ((flags & 0x40) != 0 && cinematic.keyLightSet != -1) {
        const float *a = nullptr, *b = nullptr, *c = nullptr;
        // The curve is rebuilt in this copy, so the loaded item keeps its own. The buffer is
        // static and is overwritten by the next call.
        static qel::EnvironmentRecord buffer;
        // A missing channel skips the key light set before anything is copied; the plain set below
        // is still handled.
        if (channel(11, a) && channel(12, b) && channel(13, c) && copyOf(cinematic.keyLightSet, buffer)) {
            BuildLightSetCurve(buffer, blended(a), blended(b), blended(c));
            send(buffer);
        }
    }
    if ((flags & 0x20) != 0 && cinematic.plainLightSet != -1) {
        static qel::EnvironmentRecord copy;
        if (copyOf(cinematic.plainLightSet, copy)) send(copy);
    }
}
