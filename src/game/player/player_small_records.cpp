/*
 * Implements small independent helpers for the player's records. The listener table and the
 * reticle mask are state shared by the whole process; the other functions work only on the records
 * their callers pass in.
 */
#include "game/player/player_small_records.h"

#include <cmath>

#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"

void TimedEntryList::PurgeExpired() {
    if (count > kCapacity) count = kCapacity;
    for (int32_t i = 0; i < count;) {
        if (entries[i].time <= gGT.gameTimeMs) {
            // The index stays put so that the entry moved in is tested too. At clock 10, times 5,
            // 20, 7 become 7, 20, then 20 alone.
            entries[i] = entries[count - 1];
            --count;
        } else {
            ++i;
        }
    }
}

// The reference points into `list`, and the next filtering by a specific key refills the same
// result array, so a caller must finish with one result or copy it first.
const qel::DynArray<KeyedTarget>& KeyedTargetList_Filter(KeyedTargetList& list, int32_t key) {
    if (key == kKeyedTargetAll) return list.entries;
    list.result.Clear();
    for (const KeyedTarget& e : list.entries) {
        if (e.key != key) continue;
        KeyedTarget copy;
        copy.object = e.object;
        copy.key = e.key;
        copy.instance.Set(e.instance.Get());
        list.result.Append(copy);
    }
    return list.result;
}

namespace {

struct Listener {
    int32_t key = 0;
    ValueListener listener = nullptr;
};
Listener s_listeners[kListenerCapacity];
uint32_t s_reticleMask = 0;

}  // namespace

bool ListenerList_Register(int32_t key, ValueListener listener) {
    if (listener == nullptr) return false;
    // Takes the first free place without looking for duplicates. A place freed earlier is reused,
    // so a later listener can come before an older one of the same key.
    for (Listener& l : s_listeners)
        if (l.listener == nullptr) {
            l = Listener{key, listener};
            return true;
        }
    return false;
}

void ListenerList_Unregister(int32_t key, ValueListener listener) {
    for (Listener& l : s_listeners)
        if (l.key == key && l.listener == listener) l = Listener{};
}

bool ListenerList_Notify(int32_t key, int32_t value) {
    for (const Listener& l : s_listeners)
        if (l.listener != nullptr && l.key == key) {
            // Returning straight after the call means the table is not walked further, even if the
            // listener changed it.
            l.listener(value);
            return true;
        }
    return false;
}

// Bit 0 is never set, and the upper bound keeps the shift within 32 bits; n = 5 adds 0x20.
void ReticleMask_SetBit(int32_t n) {
    if (n >= 1 && n <= 31) s_reticleMask |= 1u << n;
}
uint32_t ReticleMask_Get() { return s_reticleMask; }
void ReticleMask_Clear() { s_reticleMask = 0; }

void Controller_SetValue(ControllerValue* record, float value) {
    if (record != nullptr) record->value = value;
}

void WeakRefHolder_Stop(qel::WeakRef& holder) {
    // Get lets go of the reference itself once the object has died.
    if (StoppableTarget* target = holder.Get<StoppableTarget>()) target->Stop(kWeakStopMode);
}

void LimbLockEntry::Init(const LimbLockDefinition* lock, float v, int32_t k) {
    *this = LimbLockEntry{};
    definition = lock;
    value = v;
    kind = k;
    enable = 1;
}

// Init leaves `pending` at 0, so this does nothing until that byte has been set.
void LimbLockEntry::Latch(float v) {
    if (pending == 0) return;
    pending = 0;
    value = v;
    second = 0;
}

bool NavHandle_IsNearLine(const NavHandle& handle, const qel::Vector3& point, const qel::Vector3& direction,
                          float distance) {
    if (!handle.IsValid()) return false;
    const float at[3] = {point.x, point.y, point.z};
    float closest[3];
    if (!NAVKIT_ClosestPointInArea(handle.Area(), at, closest)) return false;
    const float lengthSq = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    if (!(lengthSq > 0.0f)) return false;
    // The distance of the closest point from the line: |d x (c - p)| / |d|.
    const float cx = closest[0] - point.x, cy = closest[1] - point.y, cz = closest[2] - point.z;
    const float x = direction.y * cz - direction.z * cy;
    const float y = direction.z * cx - direction.x * cz;
    const float z = direction.x * cy - direction.y * cx;
    // Both sides are squared to avoid a root and a division. Direction (2,0,0) and offset (5,3,0)
    // give a cross product of length 6; at distance 3 that is 36 <= 9 * 4, so it passes. The line
    // runs both ways from `point`.
    return (x * x + y * y + z * z) <= distance * distance * lengthSq;
}
