// The ambience in force: its settings record (from the level's ambience object,
// else the global default), the three exclusive ambience mode levels, the
// ambience light added to the viewer's instance, and the camera-shake native.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct DynamicLightSlot;

// The ambience settings record (object data of an ambience object): fixed
// little-endian layout, read in place.
struct AmbienceRecord {
    uint8_t flags;               // bit 1 light enabled, bit 2 second global flag
    uint8_t placement;           // bit 0: light mode 7, else 3
    uint16_t pad;
    uint32_t colour;             // red bits 0-7, green 8-15, blue 16-23
    uint32_t lightItemId;        // data-table id of a light resource (sub-type 17); 0 none
    float intensity;
    float radius;
    float extra;                 // kept with the light for the view code
    float distance;              // horizontal distance of the light from the instance
    float height;                // height of the light above the instance
    float fallFactor;            // streak drift from the wind regions
    float fadeInRate;            // streak fade-in per frame (x 4096 x frame time)
    float depthLifeFactor;       // streak life lost per depth unit
    int16_t flashPatterns[32];   // flash intensities x 4096; -1 ends a pattern
};
static_assert(sizeof(AmbienceRecord) == 108);
static_assert(offsetof(AmbienceRecord, colour) == 4);
static_assert(offsetof(AmbienceRecord, intensity) == 12);
static_assert(offsetof(AmbienceRecord, fallFactor) == 32);
static_assert(offsetof(AmbienceRecord, flashPatterns) == 44);
constexpr int32_t kFlashPatternEntries = 32;
constexpr uint8_t kAmbienceLightEnabled = 0x2;
constexpr uint8_t kAmbienceSecondFlag = 0x4;

// Mode levels A, B and C: 0 off, up to 1024; at most one is on.
extern int32_t gAmbienceModeA;
extern int32_t gAmbienceModeB;
extern int32_t gAmbienceModeC;
// The global switch of the ambience light and the two flags the record copies.
extern int32_t gAmbienceLightSwitch;
extern int32_t gAmbienceLightFlag;
extern int32_t gAmbienceSecondFlag;

// The remembered ambience light, for the view code.
struct AmbienceLightMemory {
    DynamicLightSlot* light = nullptr;
    int32_t lightId = 0;
    uint32_t colour = 0;
    qel::Vector3 position;
    float extra = 0.0f;
};
extern AmbienceLightMemory gAmbienceLight;

// The ambience record in force: the current level's ambience object when it is
// loaded, else the default ambience; null when neither exists.
const AmbienceRecord* AMBIENCE_GetCurrent();
// The default ambience (of the global object table); null clears it.
void AMBIENCE_SetDefault(const AmbienceRecord* record);
// The current level's ambience object id (0 none) and the record an ambience
// object's data holds (null when it holds none). Installed by the streaming
// code once the level record and object definitions are read.
using AmbienceIdFn = uint16_t (*)();
using AmbienceRecordFn = const AmbienceRecord* (*)(const void* objectData);
void AMBIENCE_SetSources(AmbienceIdFn levelAmbienceId, AmbienceRecordFn recordOf);

// The light item's render light, when loaded (data-table sub-type 17).
struct LightDefinition;
using AmbienceLightItemFn = const LightDefinition* (*)(uint32_t itemId);
void AMBIENCE_SetLightItemSource(AmbienceLightItemFn source);

// Adds the ambience light to the instance (see the record's light fields).
DynamicLightSlot* AddAmbienceLight(Instance* instance);
// C := percent x 1024 / 100; a non-zero percent clears A and B (and global byte
// variable 2 when B was on).
void SetAmbienceModeC(int32_t percent);
// Copies three floats; a null destination is ignored.
void Vector3Copy(float* destination, const float* source);
