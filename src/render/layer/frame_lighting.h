// The frame's lighting: before the views, every loaded unit's placed lights
// are switched and faded by the camera's distance and one directional light
// becomes the frame's key light; at the start of each view the two scene
// colour fades advance and the players are described to the shaders; while
// a cinematic plays its light overrides are submitted. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

class Player;
struct LevelUnitLight;
struct StreamUnit;
namespace qel {
class SceneLight;
struct EnvironmentRecord;
}

// (r, g, b, a), each byte / 255: red from bits 16-23, green 8-15, blue 0-7,
// alpha 24-31.
void ArgbToColour(float out[4], uint32_t argb);

// Distance from a point to the light's shape: a sphere of the resource's
// source radius (kind 0), a segment along the light's axis (its matrix's z
// axis times the range) widening to half the radius at its end (kind 1),
// on the segment (kind 2); the radius for other kinds. A light without a
// resource is a point.
float LightDistance(const qel::SceneLight& light, const qel::Vector3& point);

// What one unit light record makes of its light this frame.
struct UnitLightState {
    bool on = false;    // switched on (lights that are not directional)
    bool lit = false;   // coloured and given its intensity
    float fade = 1.0f;  // the intensity's factor
};
// The record's state at `distance` from the camera: off while its unit is
// hidden, it is excluded or it is disabled for the current lighting; with
// distance fading on inside range + width - E (E = min(range x 0.3, width x
// 0.5)), fading over the last `width` of that; else on.
UnitLightState UnitLightStateAt(const LevelUnitLight& record, bool unitHidden, bool alternate, float distance);

// Switches, fades and colours the unit's lights for the current camera and
// keeps (or drops) the unit's key light; nothing while its lights are
// suppressed. `alternate`: the unit's alternate lighting is in force.
void UpdateUnitLights(StreamUnit* unit, bool alternate);
// The loaded unit of the instance the first player's camera follows, else
// the tracker's current unit; null when neither is loaded.
StreamUnit* KeyLightUnit();
// Gives the key light unit's key light its colour, intensity and direction,
// and makes it the one enabled key light (the previous one is switched
// off). Nothing without a first player or a key light.
void ApplyKeyLight();
// The scene light enabled as key light, and how often that changed since
// start (the exit line's count).
qel::SceneLight* RENDER_GetKeyLight();
uint64_t RENDER_GetKeyLightSwitches();
// Forgets the key light (a new world scene took it) and zeroes the count.
void RENDER_ResetKeyLight();

// The two scene colours as the unit lights read them (index 0 or 1; any
// other index reads white).
void RENDER_GetColourChannelTableEntry(int32_t index, float out[4]);
// The per-index sample colour (index 0..2) an instance callback sets while a
// cinematic plays, and the table the frame copies it to.
void RENDER_SetSampleColour(int32_t index, float value);
const float* RENDER_GetSampleColourTable();
// The colour pair the particle drawing reads (index 0 or 1).
const float* RENDER_GetEffectColour(int32_t index);

// Receives one shader constant register (tests replace the device with it).
using ShaderConstantSink = void (*)(int32_t reg, const float value[4]);
// Registers 0, 1, 2, 5, 7, 10 and 11 for the view of `player` (null: no
// player). Entries of register 2 for a missing player are 0.
void SetPlayerShaderConstants(const Player* player, ShaderConstantSink sink = nullptr);
// The view's colour step: the player constants, the colour fades by dt
// seconds, registers 8 and 9, the colour channel table, the sample colour
// table and the effect colour pair.
void UpdateSceneColours(const Player* player, float dt, ShaderConstantSink sink = nullptr);

// The current cinematic's light override data: frame channels of four
// values {now, next, two more}, the current frame's base index and blend
// factor, and the override record's light set ids (-1 = none).
struct CinematicLightOverride {
    const float (*channels)[4] = nullptr;
    int32_t channelCount = 0;
    int32_t base = 0;
    float t = 0.0f;
    bool hasRecord = false;
    int32_t keyLightSet = -1;
    int32_t plainLightSet = -1;
};
// Submits the cinematic's light sets: with flag 0x40 (channel base + 10) a
// copy of the key light set with its curve rebuilt from channels base + 11
// to + 13, with flag 0x20 a copy of the plain one, each with weight 1. A
// light set item shorter than a light set record is skipped; channels past
// the array read nothing. `submit` (tests) replaces the device.
void ApplyCinematicLights(const CinematicLightOverride& cinematic,
                          void (*submit)(const qel::EnvironmentRecord& lightSet, float weight) = nullptr);
// Where the frame finds the current cinematic's override data (installed by
// the cinematics; false: none this frame).
using CinematicLightSource = bool (*)(CinematicLightOverride& out);
void RENDER_SetCinematicLightSource(CinematicLightSource source);
// The frame's step: the installed source's data, when it gives any.
void RENDER_ApplyCinematicLights();

// Recomputes the light set's curve from (a, b, c): k = 4 / b within [0, 4]
// in the scene block's curve word, B x 3.1605 and C x 3.1605 as its second
// range and the 256 entries of its second table. Values that are not finite
// (a zero b, c, E or a - c) are stored as 0.
void BuildLightSetCurve(qel::EnvironmentRecord& lightSet, float a, float b, float c);
