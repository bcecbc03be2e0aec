// The view's environment: each drawn view blends the fog, clip distances and
// ambient of the viewer's home unit with those of the loaded units behind
// stream portals near the viewer, weighs the area-blend light sets and queues
// them for the device. The result goes to the view state (render_view.h) and
// the fog store (screen_colour.h), which the next view's set-up hands to the
// device. Main thread only.
#pragma once
#include <cstdint>

struct GameTracker;
struct Instance;
struct LevelUnitEnvironment;
struct StreamUnit;
namespace qel {
struct EnvironmentRecord;
}

// A unit's fog as the blend sums it: colour 0..255, distances.
struct UnitFog {
    float colour[3] = {};
    float start = 0.0f;
    float end = 0.0f;
    float nearClip = 0.0f;
    float farClip = 0.0f;
};

// What the environment of a unit without an environment record reads as: no
// fog colour, the start-up clip distances 16 and 12000, no ambient.
const LevelUnitEnvironment& DefaultUnitEnvironment();
// The unit's environment record, or the default one.
const LevelUnitEnvironment& UnitEnvironmentOf(const StreamUnit& unit);

// The unit's fog: the unit's script fog when it set one (near clip from the
// record), else the record's; an end of 0 is the far clip, and an end not
// above the start moves the start to end - 1.
UnitFog UnitFogValues(const StreamUnit& unit);

// The result of a blend, handed to the environment callback before it is
// applied.
constexpr uint32_t kEnvironmentApplyFog = 1;
constexpr uint32_t kEnvironmentApplyColour = 2;
constexpr uint32_t kEnvironmentApplyAmbient = 4;
struct EnvironmentBlendResult {
    float ambientScalar[4] = {};      // (s, s, s, 0)
    float ambientColour[4] = {};      // colour x intensity, fourth 0
    float environmentFogColour[3] = {};
    float deviceFogColour[3] = {};
    float fogStart = 0.0f;
    float fogEnd = 0.0f;
    float farClip = 0.0f;
    float nearClip = 0.0f;
    uint32_t flags = 0;               // kEnvironmentApply*
};
using EnvironmentCallback = void (*)(EnvironmentBlendResult& result);
// Sets or (null) removes the one callback that may change each blend's result.
void SetEnvironmentCallback(EnvironmentCallback callback);
EnvironmentCallback GetEnvironmentCallback();

// The unit whose environment the view uses: the playing cinematic's unit
// when it is loaded; else in debug-camera mode the tracker's current unit;
// otherwise the first player's instance's unit (the given instance's without
// players) when loaded, else the tracker's current unit, either replaced by
// the unit the camera finds toward that instance. Null when none is loaded.
StreamUnit* ChooseEnvironmentUnit(const GameTracker* tracker, const Instance* instance);

// The per-view blend around the instance's position (nothing for null): every
// unit's blend weight is set (home 1 before the scaling by 1 / W), the area
// lights are queued, the callback runs and the result is applied.
void BlendEnvironment(const Instance* instance);
// Weighs the area-blend slots for the instance and queues their light sets.
void BlendAreaLights(const Instance* instance);

// The weighted queue of light sets submitted to the device once per view.
constexpr int32_t kWeightedRenderQueueSize = 5;
struct WeightedRenderRequest {
    const qel::EnvironmentRecord* lightSet = nullptr;
    float weight = 0.0f;
};
// Appends; ignored for a null light set, a zero weight or a full queue.
void AddWeightedRenderRequest(const qel::EnvironmentRecord* lightSet, float weight);
void ClearWeightedRenderQueue();
int32_t WeightedRenderQueueCount();
const WeightedRenderRequest* WeightedRenderQueueEntries();
// Submits the queue to the device and empties it. The first negative weight
// w marks an entry that takes |w| and leaves the others scaled by 1 + w.
// `submit` (tests) replaces the device.
void FlushWeightedRenderQueue(void (*submit)(const qel::EnvironmentRecord& lightSet, float weight) = nullptr);
