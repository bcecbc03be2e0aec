/*
 * Turns the track callbacks of the player's animation processors into queued player events,
 * controller releases and instruction calls. Each callback switches on the event kind: an end is
 * written to a scratch record whose address goes on the player's message queue, while an
 * instruction is carried out within the call. The full-body path tests a gate first and then joins
 * the upper-body path, which splits commands from everything else. A separate path,
 * AnimSectionCallback, runs the player's pending animation events from a cursor kept in the
 * player. The record ring and the marker hook are file-wide, shared by every processor that
 * reports here.
 */
#include "game/player/player_anim_events.h"

#include <cstring>

#include "anim/anim_component.h"
#include "anim/event_list_format.h"
#include "game/player/player_anim_commands.h"
#include "game/player/player_limb_locks.h"
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_events.h"

namespace {

// Queued events point straight into this array, which is why records are handed out in turn.
PlayerAnimEventRecord s_eventRecords[kScratchEventRecords];
int32_t s_nextEventRecord = 0;

constexpr int32_t kEventEnded = 1;
constexpr int32_t kEventLooped = 2;
constexpr int32_t kEventControllerEnd = 4;
constexpr int32_t kEventTimed = 5;
constexpr int32_t kEventInstruction = 6;
constexpr int32_t kEventObjectInstruction = 7;
constexpr int32_t kEventQueueEmpty = 8;
constexpr int32_t kEventAnimationSet = 9;
constexpr uintptr_t kControllerFade = 0;
constexpr uintptr_t kControllerRelease = 4;
constexpr uintptr_t kControllerMarkerModes = 5;   // modes from here on are the markers'
PlayerControllerMarkerHook s_markerHook = nullptr;

// Covers a null processor and a null instance as well, so a callback needs one test before it uses
// either.
Player* EventPlayer(AnimProcessor* processor) {
    return processor != nullptr && processor->instance != nullptr ? INSTANCE_GetPlayer(processor->instance) : nullptr;
}

// Finds the index by comparing addresses, so the processor must be an element of its own
// instance's array. The result is -1 without a component or an array, or when nothing matches.
int32_t ProcessorIndex(const AnimProcessor* processor) {
    const Instance* instance = processor->instance;
    const AnimComponent* anim = instance != nullptr ? instance->anim : nullptr;
    if (anim == nullptr || anim->processors == nullptr) return -1;
    for (int32_t i = 0; i < anim->processorCount; ++i)
        if (&anim->processors[i] == processor) return i;
    return -1;
}

// A nonzero selector picks the player's own first word; otherwise the pointer is followed, and a
// null pointer counts as word 0.
int32_t UpperBodyWord(const Player* player) {
    if (player->upperBodySelector != 0) return player->upperBodyWords[0];
    return player->upperBodyWordPointer != nullptr ? *player->upperBodyWordPointer : 0;
}

// The caller must have checked the processor already. The event's first value is cut to 32 bits
// and stored in `second`, while the request id goes in `first`.
PlayerAnimEventRecord* Record(AnimProcessor* processor, int32_t word, int32_t requestId, intptr_t a) {
    PlayerAnimEventRecord* r = ScratchRing_AllocEventRecord();
    r->instance = processor->instance;
    r->word = word;
    r->second = static_cast<int32_t>(a);
    r->first = requestId;
    r->processor = ProcessorIndex(processor);
    return r;
}

// The queue gets the record's address, not its contents, so the record must not be reused before
// the event is dispatched.
void Queue(Player* player, int32_t id, const PlayerAnimEventRecord* record) {
    player->m_messageEvents.Push(id, reinterpret_cast<intptr_t>(record));
}

// The instruction an event carries, bounded by its entry: its class (the
// first byte's low bits), its gate (the second byte) and its bytes.
struct Instruction {
    uint16_t header = 0;
    uint32_t size = 0;
    const uint8_t* bytes = nullptr;
    int32_t Class() const { return header & kEventClassMask; }
};

// A size of 0 leaves `bytes` null, which is how the functions below tell that there is nothing to
// read. The header is filled in by the same call that gives the size.
Instruction Read(intptr_t code, intptr_t payload) {
    Instruction in;
    in.size = EventPayloadSize(code, payload, in.header);
    in.bytes = in.size != 0 ? reinterpret_cast<const uint8_t*>(payload) : nullptr;
    return in;
}

// Bits 8 to 15 of the event code. A code of 0x12000300 has gate 3, and ToInstanceHandling takes
// its top byte, 0x12, as the key.
uint8_t InstructionGate(intptr_t code) { return static_cast<uint8_t>((code >> 8) & 0xFF); }

void ToCommandHandler(AnimProcessor* processor, const Instruction& in) {
    // Opcode and argument need 4 bytes; a shorter payload is dropped without a call.
    if (in.size < sizeof(PlayerAnimInstruction)) return;
    PlayerAnimInstruction instruction;
    // Copying the bytes avoids relying on the payload's alignment for 16-bit reads.
    std::memcpy(&instruction, in.bytes, sizeof instruction);
    PLAYER_AnimCommand(processor, &instruction, 0);
}

// Repacks the event as an instance callback record. The record is a local and `classData` points
// into the payload, so the address passed on is good only until INSTANCE_AnimCallback returns.
void ToInstanceHandling(AnimProcessor* processor, int32_t track, int32_t kind, intptr_t code, const Instruction& in) {
    if (in.bytes == nullptr) return;
    InstanceAnimCallbackRecord record;
    record.kind = kind == kEventObjectInstruction ? kAnimCallbackObjectEvent : kAnimCallbackSectionEvent;
    record.instance = processor->instance;
    record.processor = processor;
    record.sectionIndex = track;
    record.event = {in.Class(), static_cast<int32_t>(EventFilter(in.header)), 0, 0};
    record.header = in.header;
    record.key = static_cast<int32_t>((static_cast<uint32_t>(code) >> 24) & 0xFF);
    record.classData = in.bytes;
    record.classDataSize = in.size;
    record.object = processor->instance != nullptr ? processor->instance->object : nullptr;
    INSTANCE_AnimCallback(&record);
}

// Commands go to the animation-command handler, everything else (effects,
// scripts, sounds) to the instance's event handling.
void UpperBodyInstruction(AnimProcessor* processor, int32_t track, int32_t kind, intptr_t code, intptr_t payload) {
    const Instruction in = Read(code, payload);
    if (in.Class() == kEventClassCommand) ToCommandHandler(processor, in);
    else ToInstanceHandling(processor, track, kind, code, in);
}

// The full-body processor's: an instruction with a gate applies only while
// the section's gate names it.
void FullBodyInstruction(AnimProcessor* processor, Player* player, int32_t track, int32_t kind, intptr_t code,
                         intptr_t payload) {
    const uint8_t gate = InstructionGate(code);
    // Gate 0 passes unconditionally; gate 3 passes only while the track's slot holds 3. The mask
    // folds the track onto four slots, so track 5 uses slot 1.
    if (gate != 0 && gate != player->animInstructionGates[track & 3]) return;
    UpperBodyInstruction(processor, track, kind, code, payload);
}

// The event gives kind before bone, but the controller calls take bone first. Modes 1 to 3 match
// no branch and leave the controller alone, as does a marker mode while no hook is set.
void ControllerEnd(AnimProcessor* processor, intptr_t kind, intptr_t bone, uintptr_t mode) {
    const auto b = static_cast<uint8_t>(bone);
    const auto k = static_cast<uint8_t>(kind);
    if (mode == kControllerFade) processor->FadeOutBoneController(b, k, kAnimEventControllerFade);
    else if (mode == kControllerRelease) processor->ReleaseBoneControllerNow(b, k);
    else if (mode >= kControllerMarkerModes && s_markerHook != nullptr) s_markerHook(processor, b, k, mode);
}

}  // namespace

void PLAYER_SetControllerMarkerHook(PlayerControllerMarkerHook hook) { s_markerHook = hook; }

PlayerAnimEventRecord* ScratchRing_AllocEventRecord() {
    PlayerAnimEventRecord* r = &s_eventRecords[s_nextEventRecord];
    // Record 63 is followed by record 0. The reset below keeps values of an earlier event out of
    // the new one.
    s_nextEventRecord = (s_nextEventRecord + 1) % kScratchEventRecords;
    *r = PlayerAnimEventRecord{};
    return r;
}

void PLAYER_AnimEvent0(AnimProcessor* processor, int32_t requestId, const void*, int32_t track, int32_t kind,
                       intptr_t a, intptr_t b, uintptr_t dataWord) {
    Player* player = EventPlayer(processor);
    // Without a player the whole event is dropped, controller ends included.
    if (player == nullptr) return;
    switch (kind) {
        case kEventEnded:
        case kEventLooped: {
            const PlayerAnimEventRecord* r = Record(processor, 0, requestId, a);
            // The plain end event is pushed before the one with the record. An end then queues 140
            // and a loop 142, both with the same record layout.
            player->m_messageEvents.Push(kPlayerEventAnimEnd, 0);
            Queue(player, kind == kEventEnded ? kPlayerEventAnimFinished : kPlayerEventAnimInterrupted, r);
            return;
        }
        case kEventControllerEnd: ControllerEnd(processor, a, b, dataWord); return;
        // Clears the pending mark of the track's section, with the track folded onto four slots as
        // for the gates.
        case kEventTimed: player->animSectionPending[track & 3] = 0; return;
        case kEventInstruction:
        case kEventObjectInstruction: FullBodyInstruction(processor, player, track, kind, a, b); return;
        case kEventQueueEmpty: Queue(player, kPlayerEventAnimQueueEmpty, Record(processor, 0, requestId, a)); return;
        case kEventAnimationSet:
            // Puts the limb locks back to state 0 and clears model parts 7 to 10. Each half is
            // skipped when its object is absent.
            if (auto* limb = static_cast<PlayerLimbData*>(player->m_limbLockData)) limb->InitState(0);
            if (player->m_targeting != nullptr)
                for (int32_t i = kAnimSetFirstModelPart; i <= kAnimSetLastModelPart; ++i)
                    player->m_targeting->SetModelPartFlag(i, 0);
            return;
        default: return;
    }
}

// Unlike the full-body callback, this one pushes no plain end event, tests no gate and ignores
// controller ends. Its records carry the upper-body word instead of 0.
void PLAYER_AnimEvent1(AnimProcessor* processor, int32_t requestId, const void*, int32_t track, int32_t kind,
                       intptr_t a, intptr_t b, uintptr_t) {
    Player* player = EventPlayer(processor);
    if (player == nullptr) return;
    switch (kind) {
        case kEventEnded:
        case kEventLooped:
        case kEventQueueEmpty: {
            // The upper-body agent's pending transition goes with the end;
            // a queue end reaches the state control without a queued event.
            if (player->m_stateControl != nullptr)
                if (Agent* upper = player->m_stateControl->GetAgent(1)) upper->queued = nullptr;
            if (kind == kEventQueueEmpty) return;
            const PlayerAnimEventRecord* r = Record(processor, UpperBodyWord(player), requestId, a);
            Queue(player, kind == kEventEnded ? kPlayerEventAnimFinished : kPlayerEventAnimInterrupted, r);
            return;
        }
        case kEventInstruction:
        case kEventObjectInstruction: UpperBodyInstruction(processor, track, kind, a, b); return;
        default: return;
    }
}

// Needs no player. An end starts the fade to weight 0, but a loop is not handled, so a looping
// layer keeps its weight target.
void PLAYER_AnimEventLayer(AnimProcessor* processor, int32_t, const void*, int32_t track, int32_t kind, intptr_t a,
                           intptr_t b, uintptr_t) {
    if (processor == nullptr) return;
    switch (kind) {
        case kEventEnded:
        case kEventQueueEmpty: processor->SetLayerWeightTarget(0.0f, kAnimEventLayerFadeRate); return;
        case kEventInstruction:
        case kEventObjectInstruction: {
            const Instruction in = Read(a, b);
            // Zero-filled so that a payload under 4 bytes leaves opcode 0, which cannot match 117.
            PlayerAnimInstruction instruction{};
            if (in.size >= sizeof instruction) std::memcpy(&instruction, in.bytes, sizeof instruction);
            if (in.Class() == kEventClassCommand && instruction.opcode == kAnimEventLayerUpperBodyOp) {
                UpperBodyInstruction(processor, track, kind, a, b);
                return;
            }
            // Commands other than 117 also come here, not to the command handler.
            ToInstanceHandling(processor, track, kind, a, in);
            return;
        }
        default: return;
    }
}

void PlayerAnimEvents_Run(Player* player) {
    if (player == nullptr) return;
    Player::AnimEventCursor& c = player->animEventCursor;
    // Taken once, so events added during the loop are not covered by it. With 3 events and the
    // cursor at 1, events 1 and 2 run, `last` becomes 2, and `read` and `start` become 3. If the
    // list then holds only 2 events, 3 is past its end and the run begins at 0.
    const int32_t count = static_cast<int32_t>(player->animEvents.Count());
    // A cursor past the list's end means the list was emptied since: what
    // it holds now has not run.
    if (c.start < 0 || c.start > count) c.start = 0;
    if (c.read < c.start || c.read > count) c.read = c.start;
    // Each pending event runs the object's event instructions of its key once;
    // the next run starts behind the last one run, so a restart of the run
    // (an animation's end or loop) never runs an event twice.
    for (; c.read < count; ++c.read) {
        const Player::AnimEvent e = player->animEvents[static_cast<uint32_t>(c.read)];
        // Without an instance the event is still passed over and will not run later.
        if (player->m_instance != nullptr)
            INSTANCE_TriggerAnimEvent(player->m_instance, e.event, e.a, static_cast<uint32_t>(e.b), nullptr);
        c.last = c.read;
    }
    c.start = c.read;
}

void PLAYER_AnimEventReleaseControllers(AnimProcessor* processor, int32_t, const void*, int32_t, int32_t kind,
                                        intptr_t a, intptr_t b, uintptr_t dataWord) {
    if (processor == nullptr || kind != kEventControllerEnd) return;
    // Marker modes are filtered out because ControllerEnd would pass them to the hook.
    if (dataWord == kControllerFade || dataWord == kControllerRelease) ControllerEnd(processor, a, b, dataWord);
}

void Player::AnimSectionCallback(void* raw) {
    auto* r = static_cast<InstanceAnimCallbackRecord*>(raw);
    if (r == nullptr) return;
    switch (r->kind) {
        case kEventEnded:
        case kEventLooped:
        case kEventQueueEmpty:
            if (Player* player = r->instance != nullptr ? INSTANCE_GetPlayer(r->instance) : nullptr) {
                // Goes back to `start`, not to 0, so events covered by a finished run stay done.
                // `last` remains -1 if nothing is pending.
                player->animEventCursor.read = player->animEventCursor.start;
                player->animEventCursor.last = -1;
                PlayerAnimEvents_Run(player);
            }
            return;
        case kEventInstruction:
        case kEventObjectInstruction: {
            // Works on a copy so the caller's record keeps its filter. The filter is held both as
            // a field and as header bits, and both are cleared so that they agree.
            InstanceAnimCallbackRecord plain = *r;
            plain.event.filter = 0;
            plain.header = static_cast<uint16_t>(plain.header & ~(kEventFilterMask << kEventFilterShift));
            INSTANCE_AnimCallback(&plain);
            return;
        }
        default: return;
    }
}
