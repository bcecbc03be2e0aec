// The trigger pass of the frame update's sensor step: once per frame every
// active trigger plane and volume looks at the instances it watches and at the
// combatants, and tells its script who crossed, entered, left or stayed. For
// volumes it also keeps, per player, whether the player is inside alive or
// inside dead. Positions of a tested instance are raised by 20 on the up axis
// and only the two end points of the frame's motion are tested. Main thread
// only.
#pragma once
#include <cstdint>

struct Instance;
struct InstanceWatcherNode;

namespace qel {
class NsTriggerPlaneBase;
class NsTriggerVolumeBase;
class ScriptObject;
}  // namespace qel

// Volume results.
inline constexpr int32_t kTriggerOutside = 0;
inline constexpr int32_t kTriggerStayedInside = 1;
inline constexpr int32_t kTriggerEntered = 2;
inline constexpr int32_t kTriggerLeft = 3;

// Trigger volume script functions.
inline constexpr uint32_t kVolumePlayerEntered = 6;
inline constexpr uint32_t kVolumePlayerLeft = 7;
inline constexpr uint32_t kVolumeEntered = 8;
inline constexpr uint32_t kVolumeLeft = 9;
inline constexpr uint32_t kVolumeWatchPlayerEnter = 10;
inline constexpr uint32_t kVolumeWatchPlayerExit = 11;
inline constexpr uint32_t kVolumeWatchPlayerEnterExtra = 12;
inline constexpr uint32_t kVolumeWatchPlayerExitExtra = 13;
inline constexpr uint32_t kVolumePlayerReset = 14;
inline constexpr uint32_t kVolumePlayerDied = 16;
inline constexpr uint32_t kVolumeWatchEnter = 17;
inline constexpr uint32_t kVolumeWatchExit = 18;
inline constexpr uint32_t kVolumeWatchEnterExtra = 19;
inline constexpr uint32_t kVolumeWatchExitExtra = 20;
inline constexpr uint32_t kVolumeStayedInside = 23;
// Trigger plane script functions: a player crossed / any other instance.
inline constexpr uint32_t kPlanePlayerCrossed = 6;
inline constexpr uint32_t kPlaneCrossed = 7;

// The instance's place in the volume over the frame (kTrigger...).
int32_t TriggerVolumeTest(const Instance* instance, const qel::NsTriggerVolumeBase* trigger);
// Whether the instance's motion over the frame crossed the plane's rectangle.
bool TriggerPlaneCrossed(const Instance* instance, const qel::NsTriggerPlaneBase* trigger);

// The pass over both registries.
void ProcessTriggers();

// A watched instance's watch record: advances its state with this frame's
// result and fires the enter and exit functions (kind 1 normal, 2 first test,
// 3 reset).
struct TriggerWatch {
    static void Update(InstanceWatcherNode* watch, qel::NsTriggerVolumeBase* trigger, bool inside);
};

// An installed filter may refuse a trigger's shape (the volume test gives 0).
using TriggerFilter = bool (*)(const qel::NsTriggerVolumeBase* trigger);
void TRIGGER_SetFilter(TriggerFilter filter);
// The global trigger mode word: 2 makes every player inside a volume a reset.
void TRIGGER_SetMode(int32_t mode);
int32_t TRIGGER_GetMode();
