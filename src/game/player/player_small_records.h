// Small records the player's frame, its state control and its HUD use: timed
// entries, keyed target lists, the first-listener notice, the reticle mask,
// a controller's stored value, the stop of a weakly held object, limb-lock
// entries and the nearness of a navigation area to a line. Main thread only.
#pragma once
#include <cstdint>

#include "ai/nav_query.h"
#include "core/containers/dyn_array.h"
#include "core/containers/weak_ref.h"
#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

struct LimbLockDefinition;

// Entries that expire at a game time (milliseconds): 16 bytes each.
struct TimedEntry {
    uint32_t time = 0;
    uint32_t words[3] = {};
};
struct TimedEntryList {
    static constexpr int32_t kCapacity = 32;
    TimedEntry entries[kCapacity];
    int32_t count = 0;
    // Removes every entry whose time is at or before the game clock
    // (gGT.gameTimeMs), the last entry taking its place (order not kept).
    void PurgeExpired();
};

// Entries {object, key, instance} a filter returns by key.
struct KeyedTarget {
    const void* object = nullptr;
    int32_t key = 0;
    qel::InstanceHandle instance;
};
inline constexpr int32_t kKeyedTargetAll = 4;
struct KeyedTargetList {
    qel::DynArray<KeyedTarget> entries;
    qel::DynArray<KeyedTarget> result;
};
// kKeyedTargetAll: the whole list; another key: the result list, emptied
// and filled with a copy of each entry of that key (an entry whose instance
// has gone copied with an empty handle).
const qel::DynArray<KeyedTarget>& KeyedTargetList_Filter(KeyedTargetList& list, int32_t key);

// Listeners by key: the first registered with a key hears its notices.
using ValueListener = void (*)(int32_t value);
inline constexpr int32_t kListenerCapacity = 16;
// False when the list is full.
bool ListenerList_Register(int32_t key, ValueListener listener);
void ListenerList_Unregister(int32_t key, ValueListener listener);
// The first listener registered with the key gets the value; false when none.
bool ListenerList_Notify(int32_t key, int32_t value);

// The global reticle mask: ReticleMask_SetBit sets bit n for n in 1-31 and
// ignores every other n.
void ReticleMask_SetBit(int32_t n);
uint32_t ReticleMask_Get();
void ReticleMask_Clear();

// A controller record's one stored value (the player's frame gives 30.0 or
// 1.0).
struct ControllerValue {
    float value = 0.0f;
};
void Controller_SetValue(ControllerValue* record, float value);

// A weakly held object that can be stopped: while it lives the stop runs
// with kWeakStopMode, otherwise the holder lets go of its reference.
class StoppableTarget : public qel::WeakRefTarget {
public:
    virtual void Stop(int32_t mode) = 0;

protected:
    ~StoppableTarget() = default;
};
inline constexpr int32_t kWeakStopMode = 6;
void WeakRefHolder_Stop(qel::WeakRef& holder);

// One limb-lock entry of a player's limb-lock controllers: Init stores the
// definition, the value and the kind, clears the flags and vectors, sets
// both weights to 0 and enables it; Latch, while the pending byte is set,
// clears it, keeps the value and clears the second byte.
struct LimbLockEntry {
    const LimbLockDefinition* definition = nullptr;
    float value = 0.0f;
    int32_t kind = 0;
    uint32_t flags = 0;
    qel::Vector3 vectors[2];
    float weights[2] = {};
    uint8_t enable = 0;
    uint8_t pending = 0;
    uint8_t second = 0;
    void Init(const LimbLockDefinition* lock, float v, int32_t k);
    void Latch(float v);
};

// With a valid handle: the point of its area closest to `point` lies within
// `distance` of the line through `point` along `direction`. False for an
// invalid handle, a zero direction or an area the kit cannot measure.
bool NavHandle_IsNearLine(const NavHandle& handle, const qel::Vector3& point, const qel::Vector3& direction,
                          float distance);
