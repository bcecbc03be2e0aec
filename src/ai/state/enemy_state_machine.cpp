/*
 * Runs an enemy's states on two layers, 0 for the main state and 1 for the upper body. A request
 * changes no current state by itself: it is weighed by priority and, if accepted, waits with its
 * payload in the layer's single pending slot. ApplyPendingSwitches later carries out what waits,
 * main layer first, through Switch, which runs Exit, swaps the state data and runs Enter. State
 * data sits in up to two records per layer, so a pushed state can leave the data below it intact.
 * BeginUpdate and EndUpdate bracket one update, and messages and queries reach the main state
 * before the upper one.
 */
#include "ai/state/enemy_state_machine.h"

#include <cstdio>
#include <cstring>

#include "ai/behavior/enemy_behavior.h"
#include "ai/behavior/enemy_behavior_context.h"
#include "ai/behavior/enemy_behavior_registry.h"
#include "ai/enemy_channel.h"
#include "ai/enemy_data_block.h"
#include "ai/state/enemy_state_registry.h"
#include "core/debug/trace.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"

namespace {

// One count for all enemies together; it includes switches that leave the main layer empty, but no
// upper-body switches.
int64_t s_mainSwitches = 0;

// Never returns null, so the result can go straight into a format string or strcmp. An empty layer
// and a state without a name both read "(none)".
const char* NameOf(const EnemyState* state) {
    return state != nullptr && state->name != nullptr ? state->name : "(none)";
}

void TraceSwitch(const Instance* instance, int32_t layer, const EnemyState* from, const EnemyState* to,
                 const EnemyBehaviorTreeContext& context) {
    if (!qel::TraceEnabled("enemy") || instance == nullptr) return;
    qel::TracePrint("enemy", "switch %s%02u layer %d %s -> %s leaf %s at %.1f %.1f %.1f",
                    instance->object != nullptr && instance->object->name != nullptr ? instance->object->name : "?",
                    instance->nameNumber, layer, NameOf(from), NameOf(to), EnemyBehaviorName(context.committedLeaf),
                    instance->position.x, instance->position.y, instance->position.z);
    if (layer != 0) return;
    // The branch the owning behaviour sits in, top node first (the root left
    // out): which of two nodes of one class owns the state.
    const EnemyBehavior* path[16];
    // The walk goes from the leaf upward and the print loop runs backward: a leaf C under B under
    // A gives path C, B, A and the text "A>B>C". Beyond 16 nodes, those nearest the root are
    // dropped.
    int32_t depth = 0;
    for (const EnemyBehavior* node = context.committedLeaf; node != nullptr && node->Parent() != nullptr && depth < 16;
         node = node->Parent())
        path[depth++] = node;
    char chain[256] = "(none)";
    // snprintf returns the length it wanted to write, so this can pass the end of the buffer: at
    // 250, a piece of 7 characters gives 257. The loop condition then stops before the remaining
    // size would wrap around; the text is cut but still terminated.
    size_t at = 0;
    for (int32_t i = depth - 1; i >= 0 && at < sizeof chain; --i)
        at += static_cast<size_t>(std::snprintf(chain + at, sizeof chain - at, "%s%s", i == depth - 1 ? "" : ">",
                                                EnemyBehaviorName(path[i])));
    qel::TracePrint("enemy", "chain %s%02u %s",
                    instance->object != nullptr && instance->object->name != nullptr ? instance->object->name : "?",
                    instance->nameNumber, chain);
}

}  // namespace

EnemyStateMachine::EnemyStateMachine() : lastUpdateTime(EnemyGameTime()) {}

// ---- requests ----

bool EnemyStateMachine::RequestStateSwitch(Instance* instance, EnemyBehaviorTreeContext& context, int32_t layer,
                                           const EnemyState* state, const EnemyStateSwitchRequest* request,
                                           int32_t mode) {
    if (layer != 0 && layer != 1) return false;
    if (ENEMY_IsRemoteControlled(instance)) return false;
    const EnemyState* now = current[layer];
    // The running state decides what the request is worth against it, so a state can bar or favour
    // particular successors. On an empty layer the requested state's own priority counts, or 0 for
    // a request to empty the layer.
    const int32_t p = now != nullptr ? now->RequestPriority(instance, layer, state, request)
                                     : (state != nullptr ? state->priority : 0);
    // Equal priority replaces the current state and an earlier pending one.
    if (now != nullptr && !(layerFlags[layer] & kLayerReleased) && p < now->CurrentPriority(instance, layer))
        return false;
    // A negative worth is a flat refusal, even on a released layer. Switch leaves the pending
    // priority at -1, so with nothing waiting any worth from 0 up passes; with a 5 waiting, a 4 is
    // refused and another 5 replaces it.
    if (p < 0 || p < pendingPriority[layer]) return false;
    // A payload shorter than what the state copies would be read past its end.
    if (state != nullptr && request != nullptr && state->switchType.name != nullptr &&
        (request->data == nullptr || request->size < state->switchType.size)) {
        QEL_DPRINTF(ENEMY_Channel(),
                    "EnemyStateMachine::RequestStateSwitch: a %s payload of %u bytes cannot fill %s's %s of %u bytes; "
                    "the request is refused\n",
                    request->typeName != nullptr ? request->typeName : "(untyped)",
                    request->data != nullptr ? request->size : 0u, NameOf(state), state->switchType.name,
                    state->switchType.size);
        return false;
    }
    // The replaced payload must be destroyed by the state that built it, so this comes before the
    // pending slot is overwritten.
    if (pending[layer] != nullptr && (payloadPresent & (1u << layer)))
        pending[layer]->DestroySwitchData(payload[layer]);
    pending[layer] = state;
    pendingPriority[layer] = p;
    if (request != nullptr && state != nullptr) {
        state->ConstructSwitchData(payload[layer], *request);
        payloadPresent |= 1u << layer;
    } else {
        payloadPresent &= ~(1u << layer);
    }
    // Only the main layer is tied to the behaviour tree; the chain noted here is taken over in
    // ApplyPendingSwitches once the switch is done.
    if (layer == 0) context.NoteStateRequest(instance);
    pendingMode[layer] = mode;
    return true;
}

bool EnemyStateMachine::RequestMainState(Instance* instance, EnemyBehaviorTreeContext& context,
                                         const EnemyState* state, const EnemyStateSwitchRequest* request,
                                         int32_t mode) {
    // The result speaks for the main layer alone. The upper-body check below runs whether or not
    // the main request was accepted.
    const bool accepted = RequestStateSwitch(instance, context, 0, state, request, mode);
    const EnemyState* upper = current[1];
    if (upper != nullptr && !upper->AllowsLayerChange(instance, 1)) {
        // Released first, so that RequestStop skips the comparison with the upper state's current
        // priority. A negative worth or a stronger pending request can still refuse the stop.
        layerFlags[1] |= kLayerReleased;
        RequestStop(instance, context, 1);
    }
    return accepted;
}

bool EnemyStateMachine::RequestStateByName(Instance* instance, EnemyBehaviorTreeContext& context, const char* name,
                                           const EnemyStateSwitchRequest* request, int32_t mode) {
    // Goes through RequestMainState and so may also stop the upper body; RequestNamedState touches
    // just the layer it is given.
    return RequestMainState(instance, context, EnemyStateRegistry::FindState(name), request, mode);
}

bool EnemyStateMachine::RequestNamedState(Instance* instance, EnemyBehaviorTreeContext& context, int32_t layer,
                                          const char* name, const EnemyStateSwitchRequest* request, int32_t mode) {
    return RequestStateSwitch(instance, context, layer, EnemyStateRegistry::FindState(name), request, mode);
}

bool EnemyStateMachine::RequestStop(Instance* instance, EnemyBehaviorTreeContext& context, int32_t layer) {
    if (layer != 0 && layer != 1) return false;
    const EnemyState* now = current[layer];
    const int32_t p = now != nullptr ? now->RequestPriority(instance, layer, nullptr, nullptr) : 0;
    if (now != nullptr && !(layerFlags[layer] & kLayerReleased) && p < now->CurrentPriority(instance, layer))
        return false;
    if (p < 0 || p < pendingPriority[layer]) return false;
    if (pending[layer] != nullptr && (payloadPresent & (1u << layer)))
        pending[layer]->DestroySwitchData(payload[layer]);
    // A stop is stored as a null state with a priority of 0 or more. Whether something is pending
    // must therefore be read from the priority, not from this pointer.
    pending[layer] = nullptr;
    pendingPriority[layer] = p;
    payloadPresent &= ~(1u << layer);
    // Pushed data goes at once; the base record stays until the switch.
    for (; depth[layer] > 0; --depth[layer]) DestroyRecord(data[layer][depth[layer]]);
    if (layer == 0) context.NoteStateRequest(instance);
    return true;
}

// ---- the switches ----

EnemyStateSwitchRequest EnemyStateMachine::GetPendingSwitchData(int32_t layer) const {
    // The result is a view into the payload buffer, usable only until that payload is destroyed.
    // Without a payload it is an empty request, which ApplyPendingSwitches turns into a null
    // pointer for Exit and Enter.
    layer = Layer(layer);
    const EnemyStateSwitchBuffer& buffer = payload[layer];
    if (!(payloadPresent & (1u << layer)) || buffer.tag == nullptr) return {};
    return EnemyStateSwitchRequest{buffer.Data(), buffer.tag, buffer.size};
}

void EnemyStateMachine::ReleasePendingSwitchData(const EnemyState* state, int32_t layer) {
    layer = Layer(layer);
    // The present bit guards against destroying a payload twice: after the first release, further
    // calls do nothing.
    if (!(payloadPresent & (1u << layer))) return;
    if (state != nullptr) state->DestroySwitchData(payload[layer]);
    payloadPresent &= ~(1u << layer);
}

void EnemyStateMachine::DestroyRecord(EnemyStateDataRecord& record) {
    // The owner is the state that built the record, which need not be the current one, since
    // related states can take over data they find. Clearing the owner makes a second call
    // harmless.
    if (record.owner != nullptr) record.owner->DestroyData(record);
    record.owner = nullptr;
    record.tag = nullptr;
    record.size = 0;
}

void EnemyStateMachine::Switch(Instance* instance, int32_t layer, const EnemyState* next,
                               const EnemyStateSwitchRequest* info) {
    const EnemyState* old = current[layer];
    // Exit runs while the layer still holds the old state and its data, and it sees the payload
    // meant for the next state. The pending slot is cleared only afterwards, so a request made
    // inside Exit for this layer does not survive.
    if (old != nullptr) old->Exit(instance, layer, next, info);
    if (layer == 0) {
        // The animation requests of this frame belong to the state left.
        if (EnemyDataBlock* block = ENEMY_GetData(instance))
            block->animDriver.flags &= ~(EnemyAnimDriver::kFlagStarted | EnemyAnimDriver::kFlag8000);
    }
    // Read out before the slot is reset to kReplace, because SetLayerState needs it to choose
    // between replace, push and pop.
    const int32_t mode = pendingMode[layer];
    pending[layer] = nullptr;
    pendingPriority[layer] = -1;
    // The release applied to the state just left; the new one starts with its priority fully in
    // force.
    layerFlags[layer] &= ~kLayerReleased;
    pendingMode[layer] = kReplace;
    SetLayerState(layer, next, mode);
    lastSwitchTime[layer] = EnemyGameTime();
    if (next != nullptr) {
        // Enter comes after the data is in place and before the payload is released, so it can use
        // both.
        next->Enter(instance, layer, old, info);
        ReleasePendingSwitchData(next, layer);
    }
    payloadPresent &= ~(1u << layer);
}

void EnemyStateMachine::ApplyPendingSwitches(Instance* instance, EnemyBehaviorTreeContext& context) {
    bool mainSwitched = false;
    if (pendingPriority[0] > -1) {
        const EnemyState* old = current[0];
        const EnemyStateSwitchRequest view = GetPendingSwitchData(0);
        const EnemyStateSwitchRequest* info = view.typeName != nullptr ? &view : nullptr;
        Switch(instance, 0, pending[0], info);
        // Follows the switch, so the old state's Exit and the new state's Enter run before the
        // chain changes, and the trace below names the new leaf.
        context.SwitchToRequestedChain(instance);
        mainSwitched = true;
        ++s_mainSwitches;
        TraceSwitch(instance, 0, old, current[0], context);
    }
    // The upper body: a state that may not run beside the main one empties it.
    const EnemyState* next = pending[1];
    // The upper layer's slot is read only after the main switch, so a request that the new main
    // state makes for it in Enter is applied in this same call.
    const EnemyStateSwitchRequest view = GetPendingSwitchData(1);
    const EnemyStateSwitchRequest* info = view.typeName != nullptr ? &view : nullptr;
    const EnemyState* old = current[1];
    if (pendingPriority[1] > -1) {
        if (next != nullptr && !next->CanRunOnLayer(instance, 1)) {
            ReleasePendingSwitchData(next, 1);
            next = nullptr;
        }
    } else if (mainSwitched && old != nullptr && !old->CanRunOnLayer(instance, 1)) {
        next = nullptr;
    } else {
        return;
    }
    Switch(instance, 1, next, info);
    TraceSwitch(instance, 1, old, current[1], context);
}

void EnemyStateMachine::SetLayerState(int32_t layer, const EnemyState* state, int32_t kind) {
    layer = Layer(layer);
    const EnemyState* previous = current[layer];
    current[layer] = state;
    if (kind == kPush) {
        PushLayerState(layer);
        return;
    }
    if (kind == kPop) {
        PopLayerState(layer);
        // The popped state's record is already gone. Without this, the code below would take the
        // record underneath for that state's data and destroy it.
        previous = nullptr;
    }
    // Indexed by depth, so a plain replacement on top of a push renews the pushed record and
    // leaves the base one alone.
    EnemyStateDataRecord& record = data[layer][depth[layer]];
    if (state == nullptr) {
        if (previous != nullptr) ReleaseFrameData(layer);
        return;
    }
    // States of one family keep the data (and its owner) they find.
    if (!state->CheckData(record)) return;
    if (previous != nullptr) {
        ReleaseFrameData(layer);
    } else {
        record.tag = nullptr;
        record.size = 0;
    }
    // Recorded as owner so that DestroyRecord later hands the data back to the state that built
    // it.
    record.owner = state;
    state->ConstructData(record);
}

void EnemyStateMachine::PushLayerState(int32_t layer) {
    layer = Layer(layer);
    // A second push runs the new state on the data already on top.
    const EnemyState* state = current[layer];
    // There is one level above the base, so depth is 0 or 1.
    if (depth[layer] != 0 || state == nullptr) return;
    depth[layer] = 1;
    data[layer][1].owner = state;
    state->ConstructData(data[layer][1]);
}

void EnemyStateMachine::PopLayerState(int32_t layer) {
    layer = Layer(layer);
    // Without an earlier push there is nothing to drop, and SetLayerState goes on with the base
    // record.
    if (depth[layer] == 0) return;
    // The frame below keeps its data: the state returned to resumes with it.
    DestroyRecord(data[layer][depth[layer]]);
    depth[layer] = 0;
}

void EnemyStateMachine::ReleaseFrameData(int32_t layer) {
    layer = Layer(layer);
    DestroyRecord(data[layer][depth[layer]]);
}

// ---- updates ----

void EnemyStateMachine::BeginUpdate(Instance* instance, EnemyBehaviorTreeContext& context) {
    // The marks stay set from here until EndUpdate clears them, so the two calls belong together
    // as a pair.
    context.SetStateMarks();
    for (int32_t layer = 0; layer < kLayers; ++layer)
        if (const EnemyState* state = current[layer]) state->PreUpdate(instance, layer);
}

void EnemyStateMachine::EndUpdate(Instance* instance, EnemyBehaviorTreeContext& context) {
    for (int32_t layer = 0; layer < kLayers; ++layer)
        if (const EnemyState* state = current[layer]) state->Update(instance, layer);
    context.ClearStateMarks();
    // Two updates within one frame measure nothing: only a gap above a tenth
    // of a unit replaces the interval kept.
    const GameTime now = EnemyGameTime();
    const float gap = now.Subtract(lastUpdateTime);
    // The last time moves on even when the gap is too small, so short gaps do not add up: three
    // updates 0.05 apart leave the interval as it was.
    if (gap > 0.1f) updateInterval = gap;
    lastUpdateTime = now;
}

// Keeps the update interval going by the same 0.1 threshold as EndUpdate, but runs no state and
// touches no marks.
void EnemyStateMachine::UpdateRemoteInterval() {
    const GameTime now = EnemyGameTime();
    const float gap = now.SubtractScaled(lastUpdateTime, 1.0f);
    if (gap > 0.1f) updateInterval = gap;
    lastUpdateTime = now;
}

// ---- delivery and queries ----

bool EnemyStateMachine::HandleMessage(Instance* instance, EnemyBehaviorTreeContext& context,
                                      const EnemyMessage& message) {
    // Read before the marks are set: if no state takes the message, this decides whether they stay
    // on, as for a message arriving in the middle of an update, or go off again.
    const bool scoped = (context.flags & kBehaviorStateScope) != 0;
    context.SetStateMarks();
    for (int32_t layer = 0; layer < kLayers; ++layer) {
        const EnemyState* state = current[layer];
        // The first state to return true ends the delivery, so the main state can keep a message
        // from the upper body.
        if (state != nullptr && state->HandleMessage(instance, layer, message)) return true;
    }
    if (scoped) context.SetStateMarks();
    else context.ClearStateMarks();
    return false;
}

bool EnemyStateMachine::Query(uint32_t* out, Instance* instance, int32_t queryId) const {
    for (int32_t layer = 0; layer < kLayers; ++layer) {
        const EnemyState* state = current[layer];
        // The main state's answer wins; the upper one is asked only if the main state gives none.
        if (state != nullptr && state->Query(out, instance, layer, queryId)) return true;
    }
    return false;
}

void EnemyStateMachine::Relocate(const qel::Vector3& offset) {
    for (int32_t layer = 0; layer < kLayers; ++layer) {
        EnemyStateDataRecord& record = data[layer][depth[layer]];
        if (current[layer] != nullptr && record.tag != nullptr) current[layer]->TranslateData(record, offset);
        // A waiting payload was filled in before the shift, and Enter will read it after, so its
        // positions have to move too.
        if (pending[layer] != nullptr && (payloadPresent & (1u << layer)) && payload[layer].tag != nullptr)
            pending[layer]->TranslateSwitchData(payload[layer], offset);
    }
}

bool EnemyStateMachine::IsInState(int32_t layer, const char* name) const {
    if (layer < 0 || layer >= kLayers || name == nullptr) return false;
    // Compares text, not objects, so an empty layer matches the name "(none)".
    return std::strcmp(NameOf(current[layer]), name) == 0;
}

// ---- by instance ----

void ENEMY_RequestLayerStop(Instance* instance, int32_t layer) {
    if (EnemyDataBlock* block = ENEMY_GetData(instance))
        block->stateMachine.RequestStop(instance, block->behaviorContext, layer);
}

void ENEMY_MarkStateLayerDone(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // The state keeps running, but its priority no longer protects it: at a current priority of 5,
    // a request worth 1 is normally refused and now gets through, unless a stronger one is already
    // pending. The next switch on the layer clears the flag.
    if (block != nullptr && (layer == 0 || layer == 1))
        block->stateMachine.layerFlags[layer] |= EnemyStateMachine::kLayerReleased;
}

bool ENEMY_IsInStateOnLayer(const Instance* instance, int32_t layer, const char* name) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr && block->stateMachine.IsInState(layer, name);
}

// Looks at the main layer only; an upper-body state has to be asked for by layer.
bool ENEMY_IsInState(const Instance* instance, const char* name) { return ENEMY_IsInStateOnLayer(instance, 0, name); }

int64_t ENEMY_CountMainSwitches() { return s_mainSwitches; }
