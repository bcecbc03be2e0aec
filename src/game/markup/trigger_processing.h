// The per-frame trigger processing of the enemy frame steps: every enabled
// trigger plane and volume of the registries looks at the instances it
// watches and, while its players bit is set, at the players' characters, and
// tells its script when one crosses the plane or enters or leaves the volume.
// Main thread only.
#pragma once
#include <cstdint>

// Plane events: crossed along the plane's normal (its local x axis) / against it.
inline constexpr uint32_t kTriggerPlaneCrossedForward = 6;
inline constexpr uint32_t kTriggerPlaneCrossedBack = 7;
// Volume events: entered / left. The volume is the box of half sizes the
// trigger instance's scale, centred on it, in its own frame.
inline constexpr uint32_t kTriggerVolumeEntered = 6;
inline constexpr uint32_t kTriggerVolumeLeft = 7;

// One pass over both registries. An instance's first sighting by a trigger
// raises nothing (there is no side or inside before it); the argument of
// each event is the moving instance's script object (skipped without one).
void TRIGGER_ProcessAll();
// Forgets every remembered side and inside (a new level).
void TRIGGER_ResetProcessing();
