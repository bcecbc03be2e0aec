/*
 * Walks packed event lists and turns the entries that match a key, variant and section into
 * sounds, effects, script events and game commands. Direct runs go from an entry straight to its
 * class, while triggers and track callbacks first fill an animation record that
 * INSTANCE_AnimCallback filters by variant. Global lists name a target instance in each entry and
 * dispatch the record themselves. Sounds, fades and effects leave through the hooks in s_hooks,
 * and an unset hook makes its action do nothing. Delayed entries are parked in slots of the
 * instance's family state instead of running at once.
 */
#include "instance/messages/instance_events.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "anim/anim_component.h"
#include "core/debug/debug_channels.h"
#include "core/math/random.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "anim/event_list_format.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_game_hooks.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/values/instance_natives.h"
#include "instance/record/instance_pool.h"
#include "instance/record/family_data.h"
#include "script/core_base.h"
#include "script/script_dispatcher.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_type.h"

namespace {

InstanceEventHooks s_hooks;
qel::Vector3 s_eventPosition;
// Raised only by INSTANCE_TriggerAnimEvent, for the length of a call that was given a position.
// While it is down, animation sounds take their place from a segment or the instance, even if
// s_eventPosition still holds an older point.
bool s_eventPositionValid = false;
std::map<int32_t, ObjectEventHandler> s_objectEventHandlers;
// 0 means no id is reserved, and every global event target is then looked up by its intro id.
uint32_t s_playerTargetId = 0;
Instance* (*s_player0)() = nullptr;

constexpr int32_t kQueryAnimVariant = 49;
// The low half, 0xFF01, read as a signed 16-bit number is -255, which the position lookup takes as
// marker 255. It differs from 0x00FF, so it also overrides the segment stored in a sound
// instruction.
constexpr uint32_t kMarker255Argument = 0xFFFFFF01u;
constexpr int32_t kKeyEffectGlobalState = 44;
constexpr int32_t kKeyEffectVariantGated = 45;
// The two hold bits are tested in a section's stateByte; an entry that meets its bit is dropped,
// not kept for later.
constexpr uint8_t kSectionHoldEffects = 0x80;
constexpr uint8_t kSectionHoldSounds = 0x40;
constexpr uint32_t kSoundOwnedFlag = 0x800000;   // what the sound code tags owned sounds with
constexpr uint32_t kScriptEventInstruction = 59;

const ObjectTrackerEntry* Entry(const void* object) { return static_cast<const ObjectTrackerEntry*>(object); }

// Accepts null, so a global list, which has no object, is logged as "(unnamed)".
const char* ObjectName(const void* object) {
    const ObjectTrackerEntry* e = Entry(object);
    return e != nullptr && e->name != nullptr ? e->name : "(unnamed)";
}

// Bytes from p to the end of the object's data; 0 when p lies outside it.
uint32_t BytesLeftInObject(const void* object, const void* p) {
    const ObjectTrackerEntry* e = Entry(object);
    if (e == nullptr || e->objectData == nullptr || p == nullptr) return 0;
    const auto base = reinterpret_cast<uintptr_t>(e->objectData);
    const auto at = reinterpret_cast<uintptr_t>(p);
    // The test against base comes first so that the unsigned subtraction cannot wrap. With 100
    // bytes of data, a list at offset 40 has 60 left and one at offset 100 has none.
    if (at < base || at - base >= e->dataSize) return 0;
    return static_cast<uint32_t>(e->dataSize - (at - base));
}

// The object's own list, or null when its definition names none inside its data.
const uint8_t* ObjectList(const void* object) {
    const ObjectTrackerEntry* e = Entry(object);
    // The events reference is a field of the definition, so data too short to hold a whole
    // definition must not be read for it.
    if (e == nullptr || e->objectData == nullptr || e->dataSize < sizeof(ObjectDefinition)) return nullptr;
    const auto* def = static_cast<const ObjectDefinition*>(e->objectData);
    return reinterpret_cast<const uint8_t*>(def->events.Get());
}

// A bounded walk over a packed list: each call gives the next entry and its
// size, or null at the end mark or at an entry that would leave the data (with
// a line naming the object).
class EventWalk {
public:
    EventWalk(const void* object, const uint8_t* list, uint32_t bytes, uint32_t headerSize)
        : m_object(object), m_p(list), m_left(bytes), m_headerSize(headerSize) {}

    // m_p and m_left move together, so m_left stays the exact number of readable bytes from m_p.
    // The end mark is not stepped over, and Stop clears m_p, so further calls after either keep
    // giving null.
    const uint8_t* Next(uint32_t* size) {
        if (m_p == nullptr) return nullptr;
        if (m_left < 2) return Stop("has no end mark");
        const uint16_t header = EventLoadU16(m_p);
        if (header == kEventListEnd) return nullptr;
        const uint32_t n = EventEntrySize(header, m_headerSize);
        // Tested before the advance; otherwise m_left, being unsigned, would wrap to a huge count
        // and the walk would leave the data.
        if (n > m_left) return Stop("has an entry running past its data");
        const uint8_t* entry = m_p;
        m_p += n;
        m_left -= n;
        ++m_index;
        *size = n;
        return entry;
    }
    // Index of the entry Next gave last.
    int32_t Index() const { return m_index - 1; }

private:
    const uint8_t* Stop(const char* why) {
        QEL_DPRINTF(g_dcInstance, "Event list of %s %s\n", ObjectName(m_object), why);
        m_p = nullptr;
        return nullptr;
    }
    const void* m_object;
    const uint8_t* m_p;
    uint32_t m_left;
    uint32_t m_headerSize;
    int32_t m_index = 0;
};

// A zero-padded copy of up to 16 bytes of class data, so fixed-offset reads
// of short instructions read zeros instead of the next entry.
struct Padded {
    uint8_t bytes[16] = {};
    Padded(const uint8_t* data, uint32_t size) {
        // Longer instructions are cut at 16 bytes. The furthest read made through this copy is
        // U32(8), which ends at byte 11, so a new read must stay within the 16.
        if (data != nullptr) std::memcpy(bytes, data, std::min<uint32_t>(size, sizeof bytes));
    }
    int16_t S16(uint32_t at) const { return static_cast<int16_t>(EventLoadU16(bytes + at)); }
    uint32_t U32(uint32_t at) const { return EventLoadU32(bytes + at); }
};

// Filter 0 lets every variant through; filter 3 passes variant 3 alone.
bool VariantPasses(uint16_t header, int32_t variant) {
    const uint32_t filter = EventFilter(header);
    return filter == 0 || static_cast<int32_t>(filter) == variant;
}

void SegmentPosition(qel::Vector3& out, Instance* instance, int32_t segment, bool mirrored) {
    // Only bones are mirrored. Negative numbers name markers and 0 means the instance position, so
    // both go to the lookup unchanged.
    if (mirrored && segment > 0) segment = INSTANCE_MirrorSegment(instance, segment);
    INSTANCE_GetBoneOrMarkerPosition(out, instance, segment);
}

void CreateScriptObject(int32_t scriptId) {
    qel::ScriptManager* manager = GetScriptManager();
    qel::ScriptType* type =
        manager != nullptr ? manager->FindScriptTypeByRuntimeId(static_cast<uint32_t>(scriptId), "intro", nullptr)
                           : nullptr;
    if (type == nullptr) {
        QEL_DPRINTF(g_dcInstance, "Could not find intro script with ID %d.\n", scriptId);
        return;
    }
    if (qel::ScriptObject* object = manager->CreateObject(type->GetPackageId(), type->GetImage()->instantiatedId))
        object->StartObject();
}

// Class 1: the script ops, then the effect gates and the effect system.
void RunEffectOrScript(Instance* instance, const void* object, int32_t key, const uint8_t* data, uint32_t size,
                       int32_t variant, bool mirrored) {
    const Padded in(data, size);
    // The first two bytes choose a script op. A number that is none of the three falls through to
    // the effect system, which reads the same bytes in its own way.
    switch (in.S16(0)) {
        case kEventOpNothing: return;
        case kEventOpCreateScript: CreateScriptObject(static_cast<int32_t>(in.U32(4))); return;
        case kEventOpScriptEvent: {
            // Widened with its sign, so a stored 0xFFFF reaches the script as 0xFFFFFFFF, not
            // 65535.
            const uint32_t arg = static_cast<uint32_t>(static_cast<int32_t>(in.S16(2)));
            INSTANCE_RaiseScriptEvent(instance, kScriptEventInstruction, 1, &arg);
            return;
        }
        default: break;
    }
    if (key == kKeyEffectVariantGated && instance != nullptr && (instance->animVariant == 2 || instance->animVariant == 3))
        return;
    // Without the hook this key counts as not running, so its effects are skipped rather than
    // played unconditionally.
    if (key == kKeyEffectGlobalState && (s_hooks.timedGlobalStateRuns == nullptr || !s_hooks.timedGlobalStateRuns()))
        return;
    // Gets the raw data and its true size, not the padded copy, because an effect instruction may
    // be longer than 16 bytes.
    if (s_hooks.runEffectInstruction != nullptr)
        s_hooks.runEffectInstruction(instance, object, data, size, variant, mirrored);
}

// The shared class dispatch of the animation callback and the global events.
void DispatchAnimEntry(InstanceAnimCallbackRecord& r, int32_t variant) {
    // The callers have already checked that the instance is not null and that the variant passes
    // the entry's filter; neither is tested again here.
    Instance* instance = r.instance;
    AnimComponent* anim = instance->anim;
    // The index comes from pointer distance, so r.processor must be an element of this same
    // instance's processors array. With no processor the index is 0, not -1, and the sound code
    // will still ask for a start time.
    const int32_t processorIndex =
        (anim != nullptr && r.processor != nullptr) ? static_cast<int32_t>(r.processor - anim->processors) : 0;
    const bool mirrored = r.processor != nullptr && r.processor->mirrored;
    const qel::Vector3* at = s_eventPositionValid ? &s_eventPosition : nullptr;
    switch (r.event.eventClass) {
        case kEventClassSound:
            // The low byte of the parameter is the segment to play at. A value of 0xFF makes a
            // sound played by id fall back to the segment in its own instruction.
            INSTANCE_PlaySoundInstruction(r.classData, r.classDataSize, instance, at, variant,
                                          static_cast<uint32_t>(r.event.parameter & 0xFF), processorIndex,
                                          r.sectionIndex, mirrored);
            break;
        case kEventClassEffect: {
            // Of the records built here, those for global events carry an object; the others leave
            // the choice to the instance.
            const void* object = r.object != nullptr ? r.object : instance->object;
            RunEffectOrScript(instance, object, r.key, r.classData, r.classDataSize, variant, mirrored);
            break;
        }
        case kEventClassCommand:
            INSTANCE_RunGameCommand(instance, variant, r.classData, r.classDataSize, r.event.parameter & 0xFF, mirrored);
            break;
        default: INSTANCE_PlayRandomSound(r.classData, r.classDataSize, instance, at, variant); break;
    }
}

// The variant an animation event runs under, or -1 when its filter skips it.
int32_t AnimEventVariant(Instance* instance, uint16_t header) {
    // An animVariant of 0xFF stands for unset and reads as 0. The query is made only for a
    // filtered entry on an instance that is not mini and has no variant. If such an entry has
    // filter 2 and the query answers 2, it runs under variant 2; any other answer gives -1.
    int32_t variant = instance->animVariant == 0xFF ? 0 : instance->animVariant;
    if (variant == 0 && EventFilter(header) != 0 && !(instance->flags & kInstanceFlagMini))
        variant = static_cast<int32_t>(INSTANCE_Query(instance, kQueryAnimVariant));
    return VariantPasses(header, variant) ? variant : -1;
}

}  // namespace

// Replaces the whole set at once, so a hook left null in the new set is switched off even if the
// old set had it.
void INSTANCE_SetEventHooks(const InstanceEventHooks& hooks) { s_hooks = hooks; }
const InstanceEventHooks& INSTANCE_GetEventHooks() { return s_hooks; }
const qel::Vector3& INSTANCE_GetEventPosition() { return s_eventPosition; }
bool INSTANCE_EventPositionMarked() { return s_eventPositionValid; }

// Returns 0xFFFF on every path, so the result does not tell whether an entry ran.
int32_t INSTANCE_RunEventInstructions(Instance* instance, const void* object, int32_t key, int32_t variant,
                                      const qel::Vector3* position, const void* list) {
    // Recorded before any check, so calls that find no list or no matching entry are recorded too.
    INSTANCE_RecordEventCall(instance, key, variant, position);
    if (position != nullptr) s_eventPosition = *position;
    const uint8_t* own = ObjectList(object);
    const auto* words = list != nullptr ? static_cast<const uint8_t*>(list) : own;
    // An object without a list of its own runs nothing, even when the caller passes a list.
    if (own == nullptr || words == nullptr) return 0xFFFF;
    // A list passed in must also lie inside the object's data, since the bound for the walk is
    // measured from there.
    const uint32_t bytes = BytesLeftInObject(object, words);
    if (bytes == 0) {
        QEL_DPRINTF(g_dcInstance, "Event list of %s lies outside its data\n", ObjectName(object));
        return 0xFFFF;
    }
    EventWalk walk(object, words, bytes, kObjectEventHeaderSize);
    uint32_t size = 0;
    while (const uint8_t* entry = walk.Next(&size)) {
        const uint16_t header = EventLoadU16(entry);
        // Only the low byte of the key is compared: key 300 matches entries with key 44. Every
        // match in the list runs, not just the first.
        if ((header & kEventDisabled) || !VariantPasses(header, variant) || entry[4] != static_cast<uint8_t>(key))
            continue;
        INSTANCE_RunEventInstruction(entry, size, variant, header & kEventClassMask, instance, object, position);
    }
    return 0xFFFF;
}

void INSTANCE_RunEventInstruction(const uint8_t* entry, uint32_t size, int32_t variant, int32_t eventClass,
                                  Instance* instance, const void* object, const qel::Vector3* position) {
    // An entry shorter than its header would make the unsigned dataSize below wrap.
    if (entry == nullptr || size < kObjectEventHeaderSize) return;
    const uint8_t* data = entry + kObjectEventHeaderSize;
    const uint32_t dataSize = size - kObjectEventHeaderSize;
    switch (eventClass) {
        case kEventClassSound:
            // Processor and section -1 mean that no animation drives the sound, so it gets no
            // start time taken from one.
            INSTANCE_PlaySoundInstruction(data, dataSize, instance, position, variant, kMarker255Argument, -1, -1, false);
            break;
        case kEventClassEffect: RunEffectOrScript(instance, object, entry[4], data, dataSize, variant, false); break;
        // Byte 6 of the entry is the segment for the command; here it is never mirrored.
        case kEventClassCommand: INSTANCE_RunGameCommand(instance, variant, data, dataSize, entry[6], false); break;
        default: INSTANCE_PlayRandomSound(data, dataSize, instance, position, variant); break;
    }
}

// One handler per key: a second registration replaces the first, and a null handler removes the
// key.
void INSTANCE_RegisterObjectEventHandler(int32_t key, ObjectEventHandler handler) {
    if (handler != nullptr)
        s_objectEventHandlers[key] = handler;
    else
        s_objectEventHandlers.erase(key);
}
void INSTANCE_ClearObjectEventHandlers() { s_objectEventHandlers.clear(); }

uintptr_t INSTANCE_DispatchObjectEvent(Instance* instance, const void* object, int32_t variant, const void* list) {
    const uint8_t* own = ObjectList(object);
    const auto* words = list != nullptr ? static_cast<const uint8_t*>(list) : own;
    // With no handlers registered the walk is skipped altogether, as no entry could be answered.
    if (own == nullptr || words == nullptr || s_objectEventHandlers.empty()) return 0;
    EventWalk walk(object, words, BytesLeftInObject(object, words), kObjectEventHeaderSize);
    uint32_t size = 0;
    while (const uint8_t* entry = walk.Next(&size)) {
        const uint16_t header = EventLoadU16(entry);
        if ((header & kEventDisabled) || !VariantPasses(header, variant)) continue;
        auto handler = s_objectEventHandlers.find(entry[4]);
        // The first entry that passes and has a handler ends the walk, and its result is returned.
        // Entries whose key has no handler are passed over. The handler gets the whole entry,
        // header included. A result of 0 can mean either no match or a handler that returned 0.
        if (handler != s_objectEventHandlers.end()) return handler->second(instance, entry);
    }
    return 0;
}

namespace {

// The delayed-event slots of the family state the instance's user data begins
// with; null when its user data is no family state (the event is dropped).
ObjState* DelayedSlotsOf(const Instance* instance) {
    // When the extra record names another instance, that one's family state holds the slots, so
    // counting and queuing must both come through here to see the same ones.
    const Instance* holder = instance->extra != nullptr && instance->extra->instance != nullptr ? instance->extra->instance
                                                                                                : instance;
    // The cast relies on this mark: only with it set is familyData taken to begin with an
    // ObjState.
    if (!(holder->familyMarks & kFamilyMarkState) || holder->familyData == nullptr) return nullptr;
    return static_cast<ObjState*>(holder->familyData);
}

ObjStateDelayedEvent* FreeDelayedSlot(Instance* instance) {
    ObjState* state = DelayedSlotsOf(instance);
    if (state == nullptr) return nullptr;
    // An eventIndex of -1 marks a free slot. The slot is not reserved by this search, so the
    // caller must store an index before searching again or it will get the same one.
    for (ObjStateDelayedEvent& slot : state->delayedEvents)
        if (slot.eventIndex == -1) return &slot;
    return nullptr;
}

}  // namespace

int32_t INSTANCE_CountDelayedEvents(const Instance* instance) {
    const ObjState* state = instance != nullptr ? DelayedSlotsOf(instance) : nullptr;
    if (state == nullptr) return 0;
    int32_t n = 0;
    for (const ObjStateDelayedEvent& slot : state->delayedEvents) n += slot.eventIndex != -1 ? 1 : 0;
    return n;
}

void INSTANCE_TriggerAnimEvent(Instance* instance, int32_t key, int32_t parameter, uint32_t flags,
                               const qel::Vector3* position) {
    if (instance == nullptr) return;
    INSTANCE_RecordEventCall(instance, key, parameter, position);
    // Key 255 is recorded but runs nothing.
    if (key == 255) return;
    const bool mini = (instance->flags & kInstanceFlagMini) != 0;
    // A mini instance gets its animation component on its first event; any other instance without
    // one ignores the event. The component is needed because section 0 of processor 0 holds the
    // suppress state, the hold bits and the callback used below.
    if (instance->anim == nullptr) {
        if (!mini) return;
        instance->anim = AnimComponent::Create(1, instance);
        if (instance->anim == nullptr) return;
    }
    AnimProcessor* processor = instance->anim->GetProcessor(0);
    AnimSection* section = processor != nullptr ? processor->GetSection(0) : nullptr;
    const uint8_t* list = ObjectList(instance->object);
    if (section == nullptr || list == nullptr) return;
    // All early returns lie above, so the flag raised here is always put back at the end.
    // Restoring the old value instead of clearing it keeps an outer trigger's mark alive when a
    // callback raises another event.
    const bool hadPosition = s_eventPositionValid;
    if (position != nullptr) {
        s_eventPosition = *position;
        s_eventPositionValid = true;
    }
    EventWalk walk(instance->object, list, BytesLeftInObject(instance->object, list), kObjectEventHeaderSize);
    uint32_t size = 0;
    while (const uint8_t* entry = walk.Next(&size)) {
        const uint16_t header = EventLoadU16(entry);
        // The section bits of the entry must equal those in flags exactly, so plain entries run
        // only when flags has none of these bits.
        if (entry[4] != static_cast<uint8_t>(key) || (header & kEventSectionBits) != (flags & kEventSectionBits)) continue;
        if (section->suppress != 0 || (header & kEventDisabled)) continue;
        const uint16_t eventClass = header & kEventClassMask;
        if (eventClass == kEventClassEffect && (section->stateByte & kSectionHoldEffects)) continue;
        if ((eventClass == kEventClassSound || eventClass == kEventClassRandomSound) &&
            (section->stateByte & kSectionHoldSounds))
            continue;
        const int16_t delay = static_cast<int16_t>(EventLoadU16(entry + 2));
        // An entry without delay runs inside the walk. Its variant filter is not tested here but
        // travels in record.header for INSTANCE_AnimCallback to judge.
        if (delay == 0) {
            InstanceAnimCallbackRecord record;
            record.kind = kAnimCallbackSectionEvent;
            record.instance = instance;
            record.processor = processor;
            record.sectionIndex = 0;
            record.event = {eventClass, static_cast<int32_t>(EventFilter(header)), parameter, 0};
            record.header = header;
            record.key = key;
            record.classData = entry + kObjectEventHeaderSize;
            record.classDataSize = size - kObjectEventHeaderSize;
            // A callback set on the section takes the place of the default one, so it receives the
            // record before any variant test.
            if (section->callback != nullptr)
                section->callback(&record);
            else
                INSTANCE_AnimCallback(&record);
            continue;
        }
        // Mini instances run immediate entries only; delayed ones are dropped without a log line.
        if (mini) continue;
        ObjStateDelayedEvent* slot = FreeDelayedSlot(instance);
        if (slot == nullptr) {
            QEL_DPRINTF(g_dcInstance, "Object %s: no room for a delayed event, dropped\n", ObjectName(instance->object));
            continue;
        }
        // The family ticks it down in frame units and fires it then.
        slot->eventIndex = static_cast<int16_t>(walk.Index());
        slot->argument = static_cast<int16_t>(parameter);
        slot->delay = static_cast<float>(delay);
    }
    s_eventPositionValid = hadPosition;
}

// Handles a finished animation first, as that needs no header or variant; kinds other than
// finished, section event and object event are ignored.
void INSTANCE_AnimCallback(void* raw) {
    auto* r = static_cast<InstanceAnimCallbackRecord*>(raw);
    if (r == nullptr || r->instance == nullptr) return;
    Instance* instance = r->instance;
    if (r->kind == kAnimCallbackFinished) {
        if (!(instance->flags & kInstanceFlagNoAnimation)) return;
        // A mini instance is only flagged as killed, while another is removed through
        // INSTANCE_Remove. The killed test keeps an instance already on its way out from being
        // removed a second time.
        if (instance->flags & kInstanceFlagMini)
            instance->flags |= kInstanceFlagKilled;
        else if (!(instance->flags & kInstanceFlagKilled))
            INSTANCE_Remove(instance);
        return;
    }
    if (r->kind != kAnimCallbackSectionEvent && r->kind != kAnimCallbackObjectEvent) return;
    const int32_t variant = AnimEventVariant(instance, r->header);
    if (variant < 0) return;
    DispatchAnimEntry(*r, variant);
}

void INSTANCE_ForwardTrackEvent(Instance* instance, AnimProcessor* processor, int32_t track, int32_t kind,
                                intptr_t code, intptr_t payload) {
    InstanceAnimCallbackRecord record;
    record.kind = kind;
    record.instance = instance;
    record.processor = processor;
    record.sectionIndex = track;
    // The low 16 bits of the code are a list header, so the variant test works on track events as
    // it does on list entries.
    record.header = static_cast<uint16_t>(code);
    record.classData = reinterpret_cast<const uint8_t*>(payload);
    if (kind == kAnimCallbackSectionEvent) {
        // The code packs {key, segment, filter, class} from the high byte down.
        record.classDataSize = EventPayloadSize(code, payload, record.header);
        // A code of 0x2D050000 gives key 45 and segment 5. The mask drops sign bits that the shift
        // would carry down when the code is negative.
        record.key = static_cast<int32_t>((code >> 24) & 0xFF);
        record.event = {static_cast<int32_t>(code & kEventClassMask), static_cast<int32_t>((code >> 8) & kEventFilterMask),
                        static_cast<int32_t>((code >> 16) & 0xFF), 0};
    }
    // A finished event arrives with no key or class data filled in, which is enough because that
    // branch reads only the kind and the instance.
    INSTANCE_AnimCallback(&record);
}

void INSTANCE_AnimTrackCallback(AnimProcessor* processor, int32_t, const void*, int32_t track, int32_t kind,
                                intptr_t code, intptr_t payload, uintptr_t data) {
    // The callback's user data is the instance pointer carried as an integer; 0 means no instance
    // and is ignored.
    auto* instance = reinterpret_cast<Instance*>(data);
    if (instance != nullptr) INSTANCE_ForwardTrackEvent(instance, processor, track, kind, code, payload);
}

// Global events aimed at reservedId call player0 each time they run, so they follow the current
// player. An id of 0 or a null function turns this off.
void INSTANCE_SetGlobalAnimPlayerTarget(uint32_t reservedId, Instance* (*player0)()) {
    s_playerTargetId = reservedId;
    s_player0 = player0;
}

void INSTANCE_RunGlobalAnimEvents(float from, float to, uint32_t flags, const void* list, uint32_t size) {
    const auto* bytes = static_cast<const uint8_t*>(list);
    // A null list gets size 0 and the walk ends at once. There is no object here, so the caller
    // must give the list's true size.
    EventWalk walk(nullptr, bytes, bytes != nullptr ? size : 0, kGlobalEventHeaderSize);
    uint32_t n = 0;
    while (const uint8_t* entry = walk.Next(&n)) {
        const uint16_t header = EventLoadU16(entry);
        if ((header & kEventSectionBits) != (flags & kEventSectionBits) || (header & kEventDisabled)) continue;
        const float frame = static_cast<float>(EventLoadU16(entry + 2));
        // The range takes from but not to: a step from 10 to 12 runs frames 10 and 11 and leaves
        // 12 to the step that starts there. Any nonzero flags skips the frame test and runs all
        // entries with matching section bits.
        if (flags == 0 && !(frame >= from && frame < to)) continue;
        const uint32_t id = EventLoadU32(entry + 4);
        Instance* target = (s_playerTargetId != 0 && id == s_playerTargetId && s_player0 != nullptr)
                               ? s_player0()
                               : INSTANCE_FindByIntroUniqueID(id);
        // A composite target with a section index means that section.
        const uint16_t section = EventLoadU16(entry + 8);
        // Section 0xFFFF addresses the target as a whole. A negative section count means the
        // target is not a composite, and it is then used as it is. The section lookup may give
        // null, so the null test has to follow it.
        if (target != nullptr && section != 0xFFFF) {
            const InstanceGameHooks& game = INSTANCE_GetGameHooks();
            if (game.compositeSection != nullptr && game.compositeSectionCount != nullptr &&
                game.compositeSectionCount(target) >= 0)
                target = game.compositeSection(target, section);
        }
        if (target == nullptr) continue;
        InstanceAnimCallbackRecord record;
        record.kind = kAnimCallbackObjectEvent;
        record.instance = target;
        record.processor = target->anim != nullptr ? target->anim->GetProcessor(0) : nullptr;
        // The parameter is 0, so a sound by id without a marked position plays at the instance
        // position, not at the segment in its instruction.
        record.event = {header & kEventClassMask, static_cast<int32_t>(EventFilter(header)), 0, 0};
        record.header = header;
        record.key = entry[10];
        record.classData = entry + kGlobalEventHeaderSize;
        record.classDataSize = n - kGlobalEventHeaderSize;
        record.object = target->object;
        // Dispatched directly, so a callback set on the target's section is not asked.
        const int32_t variant = AnimEventVariant(target, header);
        if (variant >= 0) DispatchAnimEntry(record, variant);
    }
}

void INSTANCE_PlaySoundInstruction(const uint8_t* instruction, uint32_t size, Instance* instance,
                                   const qel::Vector3* position, int32_t variant, uint32_t segmentArgument,
                                   int32_t processorIndex, int32_t sectionIndex, bool mirrored) {
    if (instance == nullptr || instruction == nullptr || size < 1) return;
    switch (instruction[0]) {
        case kSoundKindData: {
            // The data reference occupies bytes 4 to 7, so a shorter instruction cannot hold it.
            if (size < 8) return;
            const uint8_t flags = instruction[1];
            const int32_t segment = static_cast<int16_t>(EventLoadU16(instruction + 2));
            const auto data = qel::Ref32<const void>::FromOffset(EventLoadU32(instruction + 4));
            if (data.IsNull()) return;
            qel::Vector3 at;
            if (position != nullptr)
                at = *position;
            else
                SegmentPosition(at, instance, segment, mirrored);
            const ObjectTrackerEntry* object = instance->object;
            const int32_t bank =
                (s_hooks.soundBankIndex != nullptr && object != nullptr) ? s_hooks.soundBankIndex(object->objectId) : 0;
            // Stays -1 when no animation drives the sound; otherwise it is the section's current
            // animation value.
            float startTime = -1.0f;
            if (processorIndex >= 0 && instance->anim != nullptr) {
                if (AnimProcessor* p = instance->anim->GetProcessor(processorIndex))
                    startTime = p->GetCurrentAnimValue(sectionIndex);
            }
            const bool keep = (flags & 1) != 0 || processorIndex >= 0;
            // The segment is passed on only when bit 0 of the flags is set; otherwise the hook
            // gets 0, although the starting position was still taken from that segment.
            if (s_hooks.playSoundData != nullptr)
                s_hooks.playSoundData(instance, data.Get(), at, variant, bank | static_cast<int32_t>(kSoundOwnedFlag),
                                      keep, (flags & 1) ? segment : 0, startTime);
            return;
        }
        case kSoundKindById: {
            EventSoundById s{};
            // Copied into a zeroed struct because the data may be unaligned or short; fields
            // beyond the instruction read as 0.
            std::memcpy(&s, instruction, std::min<uint32_t>(size, sizeof s));
            // 0xFF selects the segment stored in the instruction. Any other value is used as a
            // signed number, so negative ones reach markers.
            const int32_t segment = (segmentArgument & 0xFFFF) == 0xFF ? s.segment
                                                                      : static_cast<int16_t>(segmentArgument & 0xFFFF);
            qel::Vector3 at;
            if (position != nullptr)
                at = *position;
            else
                SegmentPosition(at, instance, segment, mirrored);
            const int32_t volume = RandomSpreadByte(s.volume, s.volumeSpread);
            const float pitch = RandomSpreadFloat(s.pitch, s.pitchSpread);
            // The spread is drawn around 0 and then added, so the clamp in RandomSpreadFloat
            // limits the offset and not the sum. A start of 2 with spread 0.5 gives 1.5 to 2.5.
            const float start = s.startSpread != 0.0f ? s.start + (RandomSpreadFloat(0.0f, s.startSpread)) : s.start;
            INSTANCE_PlaySoundAt(variant, at, s.soundId, pitch, volume, s.time, start);
            return;
        }
        case kSoundKindSpeech:
            if (size >= 8 && s_hooks.speak != nullptr) {
                const auto data = qel::Ref32<const void>::FromOffset(EventLoadU32(instruction + 4));
                if (!data.IsNull()) s_hooks.speak(instance, data.Get());
            }
            return;
        default: return;   // kind 2 and unknown kinds play nothing
    }
}

void INSTANCE_PlaySoundAt(int32_t variant, const qel::Vector3& position, uint32_t soundId, float pitch, int32_t volume,
                          int32_t time, float start) {
    if (s_hooks.playSoundById == nullptr) return;
    // Scales the volume byte to a fraction: 127 becomes 1.0 and 64 about 0.504.
    s_hooks.playSoundById(variant, position, soundId, pitch, static_cast<float>(volume) / 127.0f, time, start);
}

void INSTANCE_PlayRandomSound(const uint8_t* instruction, uint32_t size, Instance* instance,
                              const qel::Vector3* position, int32_t variant) {
    if (instruction == nullptr) return;
    EventRandomSound s{};
    std::memcpy(&s, instruction, std::min<uint32_t>(size, sizeof s));
    const int32_t a = s.weights[0], b = s.weights[1], c = s.weights[2];
    // Also guards the remainder below against division by zero.
    if (a + b + c == 0) return;
    const int32_t n = qel::Rand() % (a + b + c);
    // With weights 2, 3 and 5, n runs from 0 to 9: 0-1 picks the first sound, 2-4 the second and
    // 5-9 the third. A sound with weight 0 is never picked.
    const int32_t pick = n < a ? 0 : (n < a + b ? 1 : 2);
    qel::Vector3 at;
    if (position != nullptr)
        at = *position;
    else if (instance != nullptr)
        at = instance->position;
    INSTANCE_PlaySoundAt(variant, at, s.soundIds[pick], RandomSpreadFloat(s.pitches[pick], s.pitchSpreads[pick]),
                         RandomSpreadByte(s.volumes[pick], s.volumeSpreads[pick]), s.time, 0.0f);
}

void INSTANCE_RunGameCommand(Instance* instance, int32_t, const uint8_t* instruction, uint32_t size, int32_t segment,
                             bool mirrored) {
    if (instance == nullptr || instruction == nullptr) return;
    const Padded in(instruction, size);
    const int16_t value = in.S16(2);
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    // Without a definition block the default fade is 0, the same target that the fade-out command
    // uses.
    const float defaultFade = block != nullptr ? block->defaultFade : 0.0f;
    switch (in.S16(0)) {
        case kGameCommandFadeOut:
            if (s_hooks.fadeModel) s_hooks.fadeModel(instance, 0.0f);
            break;
        case kGameCommandFadeTo:
            // The value is in percent, so 50 fades to 0.5; 0 or a negative value asks for the
            // object's default.
            if (s_hooks.fadeModel) s_hooks.fadeModel(instance, value < 1 ? defaultFade : static_cast<float>(value) / 100.0f);
            break;
        case kGameCommandFadeDefault:
            if (s_hooks.fadeModel) s_hooks.fadeModel(instance, defaultFade);
            break;
        case kGameCommandCameraShake:
            if (s_hooks.cameraShake) s_hooks.cameraShake(0, value);
            break;
        case kGameCommandSoundSlot:
            // Byte 2 equal to 255 turns the command off. An instance without a sound record is
            // skipped as well.
            if (in.bytes[2] != 255 && instance->sound != nullptr && s_hooks.soundSlotCommand != nullptr) {
                const int32_t at = mirrored ? INSTANCE_MirrorSegment(instance, segment) : segment;
                s_hooks.soundSlotCommand(instance, static_cast<int8_t>(in.bytes[4]), in.bytes[5], at, mirrored);
            }
            break;
        case kGameCommandGlobalByte:
            if (s_hooks.setGlobalByte) s_hooks.setGlobalByte(in.bytes[2], in.bytes[3]);
            break;
        case kGameCommandSoundSystem1:
            // Bytes 2-3 are divided by 30, so 45 becomes 1.5. The number at byte 4 goes through
            // unscaled here, while the second sound system command divides it by 100.
            if (s_hooks.soundSystemCommand)
                s_hooks.soundSystemCommand(1, static_cast<int32_t>(in.U32(8)), static_cast<float>(static_cast<int32_t>(in.U32(4))),
                                           static_cast<float>(value) / 30.0f);
            break;
        case kGameCommandSoundSystem2:
            if (s_hooks.soundSystemCommand)
                s_hooks.soundSystemCommand(2, static_cast<int32_t>(in.U32(8)),
                                           static_cast<float>(static_cast<int32_t>(in.U32(4))) / 100.0f,
                                           static_cast<float>(value) / 30.0f);
            break;
        default: break;   // every other command does nothing
    }
}

namespace {
float SpreadUniform() {
    // Takes 15 bits of the seed, 0 to 32767, so both 0.0 and 1.0 can come out.
    return static_cast<float>((qel::NextRandomSineSeed() >> 16) & 0x7FFF) / 32767.0f;
}
}  // namespace

float RandomSpreadFloat(float value, float spread) {
    // A zero spread returns the value unclamped and draws no random number. Otherwise value 1 with
    // spread 0.25 gives 0.75 to 1.25.
    if (spread == 0.0f) return value;
    const float r = value + (SpreadUniform() * 2.0f * spread - spread);
    return std::clamp(r, -60.0f, 59.996f);
}

int32_t RandomSpreadByte(int32_t value, int32_t spread) {
    const float u = SpreadUniform();
    // The cast cuts toward zero after adding 0.5: value 100 with spread 10 gives 91 at u = 0, 100
    // at u = 0.5 and 110 at u = 1. A spread of 0 adds nothing but still uses up a random number.
    const int32_t r = value + static_cast<int32_t>(u * 2.0f * static_cast<float>(spread) - static_cast<float>(spread) + 0.5f);
    // Keeps the result a valid volume: 120 with spread 20 can reach 140 and is cut to 127.
    return std::clamp(r, 0, 127);
}
