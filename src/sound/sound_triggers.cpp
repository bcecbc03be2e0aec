/*
 * Decides each frame which level sound triggers fire and carries out their actions. The update
 * walks the loaded units, their markers and the markers' triggers; each trigger is tested against
 * the listener position held by the sound system, and a crossing of its sphere in the right
 * direction runs its action. All memory between frames lives in the level data: the armed bit in
 * the trigger's flags, the inside bit and fire count in its state, and packed sound handles in the
 * marker's slots. Rearming clears just the armed bit, which sends a trigger through its
 * first-evaluation path again.
 */
#include "sound/sound_triggers.h"

#include <cmath>

#include "core/debug/debug_channels.h"
#include "core/util/global_byte_vars.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "sound/sound_owner.h"
#include "sound/sound_system.h"

namespace {

// The kinds are compared with the masked flags without a shift, so 2 and 4 are values in place.
// The action, in contrast, is shifted down to 0..15 before use.
constexpr uint32_t kKindOnce = 0;
constexpr uint32_t kKindEnter = 2;
constexpr uint32_t kKindLeave = 4;
constexpr uint32_t kFireCountMask = 0x3F << kTriggerFireCountShift;

enum TriggerAction : uint32_t { kPlay = 0, kStop = 1, kSet = 2, kAdd = 3, kSubtract = 4 };

uint32_t KindOf(const LevelSoundTrigger& t) { return t.flags & kTriggerKindMask; }
uint32_t ActionOf(const LevelSoundTrigger& t) { return (t.flags >> kTriggerActionShift) & 0xF; }
qel::Vector3 PositionOf(const LevelSoundMarker& m) { return qel::Vector3(m.position[0], m.position[1], m.position[2]); }

// The count has six bits and wraps past zero: after 63 the sum is 64, masked to 0, and stored as
// 1. A zero would make a trigger that has fired look unfired to SOUND_EvaluateTrigger.
void Fire(LevelSoundMarker* marker, LevelSoundTrigger* t) {
    uint32_t count = ((t->state & kFireCountMask) >> kTriggerFireCountShift) + 1;
    count &= 0x3F;
    if (count == 0) count = 1;   // after the first firing the count never reads 0
    t->state = (t->state & ~kFireCountMask) | count << kTriggerFireCountShift;
    SOUND_RunTriggerAction(marker, t);
}

// The marker's sound index, or -1 when it names none (the level check refused
// indices at or past the sound count).
int32_t SoundIndex(const LevelSoundMarker& marker, const LevelSoundTrigger& t, uint32_t k) {
    const int32_t* indices = t.sounds.Get();
    if (indices == nullptr) return -1;
    const int32_t i = indices[k];
    return i >= 0 && i < marker.soundCount ? i : -1;
}

}  // namespace

bool SOUND_TestTriggerSphere(LevelSoundTrigger* t, const qel::Vector3& listener, const LevelSoundMarker* marker) {
    const float dx = listener.x - marker->position[0];
    const float dy = listener.y - marker->position[1];
    const float dz = listener.z - marker->position[2];
    // The surface counts as inside: at distance 5 with radius 5 the listener is in.
    const bool inside = std::sqrt(dx * dx + dy * dy + dz * dz) <= t->radius;
    const bool was = (t->state & kTriggerInside) != 0;
    t->state = inside ? t->state | kTriggerInside : t->state & ~kTriggerInside;
    return was != inside;
}

void SOUND_EvaluateTrigger(LevelSoundMarker* marker, LevelSoundTrigger* t) {
    const uint32_t kind = KindOf(*t);
    // First evaluation, or the first after rearming. It does not look at the fire count, so an
    // enter trigger fires here whenever the listener already stands inside.
    if ((t->flags & kTriggerArmed) == 0) {
        t->flags |= kTriggerArmed;
        if (kind == kKindOnce) {
            // Called directly and not through Fire, so the fire count stays untouched. The armed
            // bit alone keeps this kind from running again.
            SOUND_RunTriggerAction(marker, t);
            return;
        }
        // The result is ignored because there is no meaningful earlier side yet; the call is made
        // to record where the listener starts. A leave trigger therefore never fires on this pass.
        SOUND_TestTriggerSphere(t, SOUND_GetListenerPosition(), marker);
        if ((t->state & kTriggerInside) != 0 && kind == kKindEnter) Fire(marker, t);
        return;
    }
    if (kind == kKindOnce) return;
    // A trigger that is not repeatable is done after one firing. It returns before the sphere
    // test, so its inside bit is no longer updated.
    if ((t->state & kTriggerRepeatable) == 0 && (t->state & kFireCountMask) != 0) return;
    if (!SOUND_TestTriggerSphere(t, SOUND_GetListenerPosition(), marker)) return;
    const bool inside = (t->state & kTriggerInside) != 0;
    // Reached only on a crossing. For a leave trigger the comparison holds when the listener is
    // now outside, for other kinds when it is now inside.
    if (inside != (kind == kKindLeave)) Fire(marker, t);
}

void SOUND_UpdateMarkerTriggers(LevelSoundMarker* marker) {
    LevelSoundTrigger* triggers = marker->triggers.Get();
    for (int32_t i = 0; triggers != nullptr && i < marker->triggerCount; ++i) SOUND_EvaluateTrigger(marker, &triggers[i]);
}

void SOUND_UpdateAllMarkerTriggers() {
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        StreamUnit* unit = STREAM_GetUnitSlot(slot);
        // Only fully loaded units are walked, as the marker data of others may not be usable yet.
        if (unit == nullptr || unit->loadState != kStreamUnitLoaded || unit->level == nullptr) continue;
        LevelSoundMarker* markers = unit->level->soundMarkers.first.Get();
        for (uint32_t i = 0; markers != nullptr && i < unit->level->soundMarkers.count; ++i)
            SOUND_UpdateMarkerTriggers(&markers[i]);
    }
}

void SOUND_RunTriggerAction(LevelSoundMarker* marker, LevelSoundTrigger* t) {
    const uint32_t action = ActionOf(*t);
    // For the variable actions the parameter packs two bytes: 0x0305 means variable 5, operand 3.
    // The stop action passes the same field on whole.
    const uint8_t variable = static_cast<uint8_t>(t->stopParameter & 0xFF);
    const uint8_t operand = static_cast<uint8_t>(t->stopParameter >> 8);
    LevelSoundHandleSlot* slots = marker->handles.Get();
    const int32_t* ids = marker->soundIds.Get();
    switch (action) {
    case kPlay:
        for (uint32_t k = 0; k < t->soundCount; ++k) {
            const int32_t i = SoundIndex(*marker, *t, k);
            if (i < 0 || slots == nullptr || ids == nullptr) continue;
            LevelSoundHandleSlot& slot = slots[i];
            // The slot holds a packed owner and serial, not a pointer, so it can outlive its
            // sound; a sound that has ended unpacks to a handle whose Get gives null.
            SoundHandle handle = SOUND_UnpackHandle(SoundHandlePacked{slot.owner, slot.serial});
            if (handle.Get() != nullptr) continue;   // still playing: not restarted
            SOUND_PlayWithHandle(handle, ids[i]);
            const SoundHandlePacked packed = SOUND_PackHandle(handle);
            slot.owner = packed.owner;
            slot.serial = packed.serial;
            // Starting may leave no live owner, so the handle is asked again before the sound is
            // placed at the marker.
            if (qel::SoundOwner* owner = handle.Get()) qel::SoundOwner::SetPosition(owner, PositionOf(*marker));
        }
        break;
    case kStop:
        for (uint32_t k = 0; k < t->soundCount; ++k) {
            const int32_t i = SoundIndex(*marker, *t, k);
            if (i < 0 || slots == nullptr || slots[i].owner == 0) continue;
            const SoundHandle handle = SOUND_UnpackHandle(SoundHandlePacked{slots[i].owner, slots[i].serial});
            if (qel::SoundOwner* owner = handle.Get()) {
                // The slot is kept after this, since the sound may still be live; a later stop
                // that finds it gone empties the slot.
                owner->Stop(t->stopParameter);
            } else {
                slots[i] = LevelSoundHandleSlot{0, 0};
            }
        }
        break;
    case kSet: SetGlobalByteVar(variable, operand); break;
    // Arithmetic wraps within a byte: 250 plus 10 gives 4, and in the subtraction below 3 minus 5
    // gives 254.
    case kAdd: SetGlobalByteVar(variable, static_cast<uint8_t>(GetGlobalByteVar(variable) + operand)); break;
    case kSubtract: SetGlobalByteVar(variable, static_cast<uint8_t>(GetGlobalByteVar(variable) - operand)); break;
    default:
        QEL_DPRINTF(g_dcSound, "Unknown Trigger Action %d at %f, %f, %f\n", static_cast<int>(action),
                    static_cast<double>(marker->position[0]), static_cast<double>(marker->position[1]),
                    static_cast<double>(marker->position[2]));
        break;
    }
}

void SOUND_RearmUnitTriggers() {
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        StreamUnit* unit = STREAM_GetUnitSlot(slot);
        if (unit != nullptr && unit->loadState == kStreamUnitLoaded) SOUND_RearmLevelTriggers(unit->level);
    }
}

// Fire counts and inside bits stay as they are. Triggers of the once kind will run their action
// again on the next evaluation.
void SOUND_RearmLevelTriggers(LevelRecord* level) {
    if (level == nullptr) return;
    LevelSoundMarker* markers = level->soundMarkers.first.Get();
    for (uint32_t i = 0; markers != nullptr && i < level->soundMarkers.count; ++i) {
        LevelSoundTrigger* triggers = markers[i].triggers.Get();
        for (int32_t k = 0; triggers != nullptr && k < markers[i].triggerCount; ++k) triggers[k].flags &= ~kTriggerArmed;
    }
}

void SOUND_PlaceMarkerSounds(LevelSoundMarker* marker) {
    if (marker == nullptr) return;
    LevelSoundHandleSlot* slots = marker->handles.Get();
    for (int32_t i = 0; slots != nullptr && i < marker->soundCount; ++i) {
        // Owner 0 marks an empty slot. Slots whose sound has ended are passed over and not
        // cleared.
        if (slots[i].owner == 0) continue;
        const SoundHandle handle = SOUND_UnpackHandle(SoundHandlePacked{slots[i].owner, slots[i].serial});
        if (qel::SoundOwner* owner = handle.Get()) qel::SoundOwner::SetPosition(owner, PositionOf(*marker));
    }
}
