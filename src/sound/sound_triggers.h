// Level sound triggers: spheres around a unit's sound markers that start or
// stop the marker's sounds or change the global byte variables when the
// listener enters or leaves them, or once when first evaluated. Main thread.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct LevelRecord;
struct LevelSoundMarker;
struct LevelSoundTrigger;

// Every trigger of every marker of every loaded unit, once per frame.
void SOUND_UpdateAllMarkerTriggers();
void SOUND_UpdateMarkerTriggers(LevelSoundMarker* marker);
void SOUND_EvaluateTrigger(LevelSoundMarker* marker, LevelSoundTrigger* trigger);
// Stores whether the listener is inside the trigger's sphere; true when that
// changed.
bool SOUND_TestTriggerSphere(LevelSoundTrigger* trigger, const qel::Vector3& listener, const LevelSoundMarker* marker);
void SOUND_RunTriggerAction(LevelSoundMarker* marker, LevelSoundTrigger* trigger);
// Clears the armed bit of every trigger of every loaded unit (after a player
// death the triggers fire again as on the unit's first frame).
void SOUND_RearmUnitTriggers();
// The same for one level.
void SOUND_RearmLevelTriggers(LevelRecord* level);
// Puts every live sound of the marker at the marker's position (after the
// marker moved with its unit).
void SOUND_PlaceMarkerSounds(LevelSoundMarker* marker);
