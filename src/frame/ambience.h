// The ambience in force: its settings record (from the level's ambience object,
// else the global default), the three exclusive ambience mode levels, the
// ambience light added to the viewer's instance, and the camera-shake native.
#pragma once
#include <cstddef>
#include <cstdint>

#include <vector>

#include "core/math/vector.h"
#include "data/objects/object_definition.h"
#include "instance/record/instance_handle.h"

struct Instance;
struct InstanceDynamicLight;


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
    InstanceDynamicLight* light = nullptr;
    int32_t lightId = 0;
    uint32_t colour = 0;
    qel::Vector3 position;
    float extra = 0.0f;
};
extern AmbienceLightMemory gAmbienceLight;

// The ambience record in force: the current level's ambience object when it is
// loaded and holds ambience settings, else the default ambience (the override
// below when set, else the "rainfx" well-known object's); null when none exists.
const AmbienceRecord* AMBIENCE_GetCurrent();
// Overrides the default ambience; null goes back to the well-known object's.
void AMBIENCE_SetDefault(const AmbienceRecord* record);
// The current level's ambience object id; 0 without a level or ambience object.
uint16_t AMBIENCE_GetLevelAmbienceId();

// The light item's render light, when loaded (data-table sub-type 17): the
// render layer's LightItem_GetDefinition unless replaced; null restores it.
struct LightDefinition;
using AmbienceLightItemFn = const LightDefinition* (*)(uint32_t itemId);
void AMBIENCE_SetLightItemSource(AmbienceLightItemFn source);

// Adds the ambience light to the instance (see the record's light fields).
InstanceDynamicLight* AddAmbienceLight(Instance* instance);
// C := percent x 1024 / 100; a non-zero percent clears A and B (and global byte
// variable 2 when B was on).
void SetAmbienceModeC(int32_t percent);

// What scripts set through their global effect handle. The levels are
// percent x 1024 / 100, truncated towards zero (saturated to 32 bits).
// A := the level; a non-zero percent clears B (and global byte variable 2
// when B was on) and C.
void SetAmbienceModeA(int32_t percent);
// B, the flash level: a zero percent sets global byte variable 2 to 0; a
// non-zero percent while B was 0 first records the camera position as the
// reference position, sets global byte variable 2 to 1 and runs event 46 on
// every flash listener. A level of 0 resets the flash accumulator; a non-zero
// percent clears A and C.
void SetAmbienceModeB(int32_t percent);
// Where the flash level was switched on from (the camera's translation).
extern qel::Vector3 gAmbienceReferencePosition;
// Instances told (event 46) when the flash level switches on; entries whose
// instance has gone are skipped. Nothing adds to it yet.
std::vector<qel::InstanceHandle>& AMBIENCE_GetFlashListeners();

// The ambient flash interval in frames (the script gives whole seconds, x 30,
// saturated). Setting it ends a flash whose light is alive and, with a
// non-zero minimum, restarts the flash countdown, position and count. A
// minimum of 0 stops new flashes. The bounds last until set again.
void AMBIENCE_SetFlashInterval(int32_t minSeconds, int32_t maxSeconds);
int32_t AMBIENCE_GetFlashIntervalMin();
int32_t AMBIENCE_GetFlashIntervalMax();
// Copies three floats; a null destination is ignored.
void Vector3Copy(float* destination, const float* source);

// The "globaleffect" natives set and read the ambience levels and the flash
// interval through here (start-up).
void AMBIENCE_InstallEffectHooks();
