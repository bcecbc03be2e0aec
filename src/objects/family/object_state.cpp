/*
 * Drives an instance through its current state function and its delayed events, both kept in the
 * ObjState at the head of the user data. The record is looked up again after a state function or
 * an event has run, because either may release it. A state change sends a leave message to the old
 * function and then an enter message to the new one, while a timer that runs out walks the
 * object's event list and calls the animation track's callback. Shared messages fall through to
 * the flag messages, and 0 means handled while the message pointer itself means not handled.
 */
#include "objects/family/object_state.h"

#include <cstring>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "core/math/vector.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_family.h"

namespace {

constexpr int32_t kMessageHide = 7;
constexpr int32_t kMessageIntroduced = 42;
constexpr int32_t kMessageSetPosition = 16;
constexpr int32_t kMessageSetRotation = 17;
constexpr int32_t kMessagePlayRequest = 11;
constexpr int32_t kMessagePlayRow = 22;
constexpr int32_t kMessagePlayMode = 25;
constexpr int32_t kMessageFreeze = 47;
constexpr int32_t kMessageUnfreeze = 49;
constexpr uint32_t kHideFirstWord = 0x8200;
constexpr uint32_t kHideSecondWord = 0x200000;   // the contact callback ignores the instance
constexpr uint32_t kIntroducedClears = 0x20;
constexpr uint32_t kInstanceFrozen = 0x80000000;
constexpr uint16_t kEventListEnd = 0xFFFF;
constexpr uint32_t kEventRecordHeaderBytes = 8;   // the header and six bytes not read here

// Null until set. RequestState compares them only with a current state that is not null, so an
// empty slot matches nothing.
ObjStateFunction s_finalStates[2] = {nullptr, nullptr};

// Objects whose second object flag word has 0x800 play no animation.
bool Animated(const Instance* instance) {
    const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
    // An instance without a definition block counts as animated.
    return block == nullptr || !(block->flags2 & 0x800u);
}

}  // namespace

ObjState* OBJSTATE_Get(const Instance* instance) {
    // Other families keep records of their own there: only a user data that
    // begins with an ObjState is one.
    if (instance == nullptr || instance->extra == nullptr || instance->extra->instance == nullptr) return nullptr;
    // The family mark and the data are both read from the instance that `extra` names, not from
    // the argument.
    const Instance* holder = instance->extra->instance;
    if (!(holder->familyMarks & kFamilyMarkState)) return nullptr;
    return static_cast<ObjState*>(holder->familyData);
}

void OBJSTATE_SetFinalStates(ObjStateFunction first, ObjStateFunction second) {
    s_finalStates[0] = first;
    // A null first state empties both slots, whatever the second is.
    s_finalStates[1] = first != nullptr ? second : nullptr;
}

// Changes state without the tests RequestState makes, so passing the current function leaves it
// and enters it again. Returns the new state's answer to the enter message, or 0 without a record
// or with a null state.
uintptr_t ObjState::ChangeState(Instance* instance, ObjStateFunction state, uintptr_t argument) {
    ObjState* self = OBJSTATE_Get(instance);
    if (self == nullptr) return 0;
    if (self->stateFunction != nullptr) {
        ObjStateMessage leave{kObjStateMessageLeave, 0};
        self->stateFunction(instance, &leave);
        // The leave may have torn the user data down.
        self = OBJSTATE_Get(instance);
        if (self == nullptr) return 0;
    }
    // Stored before the enter message goes out: a state change made while entering then stands,
    // and is not overwritten when the call returns.
    self->stateFunction = state;
    if (state == nullptr) return 0;
    ObjStateMessage enter{kObjStateMessageEnter, argument};
    return state(instance, &enter);
}

// True says that the change was made; the enter message's answer is dropped. With final states A
// and B, a request to go from A to B is refused as well.
bool ObjState::RequestState(Instance* instance, ObjStateFunction state) {
    const ObjState* self = OBJSTATE_Get(instance);
    if (self == nullptr || self->stateFunction == state) return false;
    if (self->stateFunction != nullptr &&
        (self->stateFunction == s_finalStates[0] || self->stateFunction == s_finalStates[1]))
        return false;
    ChangeState(instance, state, 0);
    return true;
}

void ObjState::ClearTimers(Instance* instance) {
    ObjState* self = OBJSTATE_Get(instance);
    if (self == nullptr) return;
    // An index of -1 marks a free slot; its delay and argument are left as they are and not read.
    for (ObjStateDelayedEvent& slot : self->delayedEvents) slot.eventIndex = -1;
}

// Counts down by frameTime and fires at zero or below: a delay of 0.05 with frames of 0.03 keeps
// 0.02 after the first and fires on the second. A later slot armed by an event fired here is
// already counted down in this same call.
void ObjState::TickTimers(Instance* instance, float frameTime) {
    for (int32_t i = 0; i < kObjStateEventSlots; ++i) {
        // Read again each slot: a fired event may have released the user data.
        ObjState* self = OBJSTATE_Get(instance);
        if (self == nullptr) return;
        ObjStateDelayedEvent& slot = self->delayedEvents[i];
        if (slot.eventIndex == -1) continue;
        slot.delay -= frameTime;
        if (slot.delay > 0.0f) continue;
        const int32_t index = slot.eventIndex;
        const int32_t argument = slot.argument;
        // Freed before firing, with index and argument copied out, because the event may arm this
        // slot again or release the record that `slot` refers to.
        slot.eventIndex = -1;
        INSTANCE_FireObjectEvent(instance, index, argument);
    }
}

bool INSTANCE_FireObjectEventIn(Instance* instance, const uint8_t* list, uint32_t size, int32_t eventIndex) {
    if (instance == nullptr || list == nullptr || eventIndex < 0) return false;
    uint32_t at = 0;
    const uint8_t* record = nullptr;
    uint16_t header = 0;
    for (int32_t n = 0;; ++n) {
        // `at` grows only by lengths already checked against the rest, so it cannot pass `size`
        // and the unsigned subtraction cannot wrap.
        if (size - at < 2) return false;
        // Copied bytewise, as the list need not be aligned for a 16-bit read.
        std::memcpy(&header, list + at, sizeof header);
        if (header == kEventListEnd) return false;
        // The top four bits count the 4-byte words after the fixed part: header 0x2013 gives 8 + 2
        // * 4 = 16 bytes, and the longest record is 68.
        const uint32_t length = kEventRecordHeaderBytes + (static_cast<uint32_t>(header) >> 12) * 4u;
        if (size - at < length) return false;   // a record that leaves the data ends the walk
        if (n == eventIndex) {
            record = list + at;
            break;
        }
        at += length;
    }
    AnimProcessor* processor = instance->anim != nullptr ? instance->anim->GetProcessor(0) : nullptr;
    AnimTrack* track = processor != nullptr ? processor->GetTrack(0) : nullptr;
    if (track == nullptr || track->callback == nullptr) return false;
    // Bits 4 to 9 become the high byte and bits 0 and 1 the low one: header 0x2013 gives 0x103.
    const intptr_t code = static_cast<intptr_t>((((header >> 4) & 0x3Fu) << 8) | (header & 3u));
    // The payload points into the list itself, so the list must stay in place while the callback
    // uses it.
    const auto payload = reinterpret_cast<intptr_t>(record + kEventRecordHeaderBytes);
    track->callback(processor, 0, nullptr, 0, kAnimCallbackEvent, code, payload, track->callbackData);
    return true;
}

bool INSTANCE_FireObjectEvent(Instance* instance, int32_t eventIndex, int32_t) {
    const ObjectTrackerEntry* object = instance != nullptr ? instance->object : nullptr;
    if (object == nullptr || object->objectData == nullptr || object->dataSize < sizeof(ObjectDefinition)) return false;
    const auto* def = static_cast<const ObjectDefinition*>(object->objectData);
    const auto* list = reinterpret_cast<const uint8_t*>(def->events.Get());
    const auto* base = static_cast<const uint8_t*>(object->objectData);
    // The list must start inside the object's data. The size passed on is what remains after it:
    // 40 bytes for a list at 960 in 1000 bytes of data.
    if (list == nullptr || list < base || static_cast<size_t>(list - base) >= object->dataSize) return false;
    return INSTANCE_FireObjectEventIn(instance, list, static_cast<uint32_t>(object->dataSize - (list - base)), eventIndex);
}

uintptr_t INSTANCE_HandleFlagMessages(Instance* instance, ObjStateMessage* message) {
    if (instance == nullptr || message == nullptr) return reinterpret_cast<uintptr_t>(message);
    switch (message->id) {
    case kMessageHide:
        // Nonzero data hides and zero shows. Both flag words change together, so hiding and
        // showing undo each other.
        if (message->data != 0) {
            instance->flags2 |= kHideSecondWord;
            instance->flags |= kHideFirstWord;
        } else {
            instance->flags2 &= ~kHideSecondWord;
            instance->flags &= ~kHideFirstWord;
        }
        return 0;
    case kMessageIntroduced:
        instance->flags &= ~kIntroducedClears;
        return 0;
    default:
        return reinterpret_cast<uintptr_t>(message);
    }
}

uintptr_t OBJSTATE_HandleSharedMessages(Instance* instance, ObjStateMessage* message) {
    if (instance == nullptr || message == nullptr) return reinterpret_cast<uintptr_t>(message);
    switch (message->id) {
    case kMessagePlayRequest:
        INSTANCE_PlayAnimRequest(reinterpret_cast<const InstancePlayObjectAnimData*>(message->data));
        return 0;
    case kMessagePlayRow:
        // Counts as handled even when the data is null or the object plays no animation, so it
        // does not go on to the flag messages.
        if (const auto* d = reinterpret_cast<const InstancePlayAnimData*>(message->data); d != nullptr && Animated(instance))
            INSTANCE_PlayObjectAnimRow(instance, d->animIndex, static_cast<float>(d->param1),
                                       static_cast<float>(d->param2), d->playMode);
        return 0;
    case kMessagePlayMode:
        if (Animated(instance)) INSTANCE_SetAnimPlayMode(instance, 0, static_cast<int32_t>(message->data));
        return 0;
    case kMessageSetPosition:
        if (message->data != 0) INSTANCE_SetPosition(instance, reinterpret_cast<const qel::Vector3*>(message->data));
        return 0;
    case kMessageSetRotation:
        if (message->data != 0) INSTANCE_SetRotation(instance, reinterpret_cast<const qel::Vector3*>(message->data));
        return 0;
    case kMessageFreeze:
        // Frozen is held twice, in the family record when there is one and in the instance flags,
        // so unfreezing has to clear both.
        if (ObjState* self = OBJSTATE_Get(instance)) self->flags |= kObjStateFrozen;
        instance->flags |= kInstanceFrozen;
        return 0;
    case kMessageUnfreeze:
        if (ObjState* self = OBJSTATE_Get(instance)) self->flags &= ~kObjStateFrozen;
        instance->flags &= ~kInstanceFrozen;
        return 0;
    default:
        return INSTANCE_HandleFlagMessages(instance, message);
    }
}
