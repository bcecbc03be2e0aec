#include "ai/enemy_frame_drive.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "ai/behavior/enemy_behavior_context.h"
#include "ai/enemy_channel.h"
#include "ai/enemy_data_block.h"
#include "ai/state/enemy_state_machine.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "instance/instance.h"
#include "render/backend/debug_text.h"
#include "render/layer/view_queries.h"

namespace {

// The frame between an instance's axes and its 3D mover's: a quarter turn
// about the vertical axis.
const qel::Matrix4& MoverFrame() {
    static const qel::Matrix4 frame = [] {
        qel::Matrix4 m = qel::kMatrix4Identity;
        m.m[0][0] = 0.0f;
        m.m[0][1] = -1.0f;
        m.m[1][0] = 1.0f;
        m.m[1][1] = 0.0f;
        return m;
    }();
    return frame;
}

// A data frame or payload of `size` bytes must fit the storage after its
// 16-byte boundary (the storage starts on one).
bool Fits(uint32_t size) { return size <= kEnemyStateStorageBytes; }

const char* NameOf(const EnemyState* state) { return state != nullptr && state->name != nullptr ? state->name : "(none)"; }

}  // namespace

// ---- the state machine ----

EnemyStateSwitchRequest EnemyStateMachine::GetPendingSwitchData(int32_t layer) {
    if (layer < 0 || layer >= kLayers || !(payloadPresent & (1u << layer))) return EnemyStateSwitchRequest{};
    EnemyStateSwitchBuffer& buffer = layers[layer].payload;
    if (buffer.tag == nullptr) return EnemyStateSwitchRequest{};
    return EnemyStateSwitchRequest{buffer.Data(), buffer.tag, buffer.size};
}

void EnemyStateMachine::ReleasePendingSwitchData(const EnemyState* state, int32_t layer) {
    if (layer < 0 || layer >= kLayers || !(payloadPresent & (1u << layer))) return;
    if (state != nullptr) state->DestroySwitchData(layers[layer].payload);
    payloadPresent &= ~(1u << layer);
}

bool EnemyStateMachine::StoreSwitchData(int32_t layer, const EnemyState* state, const EnemyStateSwitchRequest& request) {
    if (layer < 0 || layer >= kLayers || state == nullptr) return false;
    if (!Fits(request.size)) {
        QEL_DPRINTF(ENEMY_Channel(), "EnemyStateMachine: %s payload of %u bytes for %s does not fit its buffer, refused\n",
                    request.typeName != nullptr ? request.typeName : "(untyped)", request.size, NameOf(state));
        return false;
    }
    EnemyStateSwitchBuffer& buffer = layers[layer].payload;
    buffer.tag = request.typeName;
    buffer.size = request.size;
    state->ConstructSwitchData(buffer, request);
    payloadPresent |= 1u << layer;
    return true;
}

void EnemyStateMachine::ReleaseFrameData(int32_t layer) {
    EnemyStateDataRecord& frame = layers[layer].Frame();
    if (frame.owner != nullptr) frame.owner->DestroyData(frame);
    frame.owner = nullptr;
    frame.tag = nullptr;
    frame.size = 0;
}

void EnemyStateMachine::PushLayerState(int32_t layer) {
    Layer& l = layers[layer];
    // A third level is not kept: the new state runs on the top frame.
    if (l.depth >= 1) return;
    l.depth = 1;
    EnemyStateDataRecord& frame = l.Frame();
    frame.owner = l.current;
    if (l.current != nullptr) l.current->ConstructData(frame);
}

void EnemyStateMachine::PopLayerState(int32_t layer) {
    Layer& l = layers[layer];
    if (l.depth == 0) return;
    EnemyStateDataRecord& top = l.Frame();
    if (top.owner != nullptr) top.owner->DestroyData(top);
    top.owner = nullptr;
    top.tag = nullptr;
    top.size = 0;
    l.depth = 0;
}

bool EnemyStateMachine::SetLayerState(int32_t layer, const EnemyState* state, int32_t kind) {
    if (layer < 0 || layer >= kLayers) return false;
    Layer& l = layers[layer];
    // Data that would not fit its frame is never built: the layer stays.
    if (state != nullptr && !Fits(state->dataType.size)) {
        QEL_DPRINTF(ENEMY_Channel(), "EnemyStateMachine: %s (data of %s) of %u bytes does not fit its frame, refused\n",
                    state->dataType.name != nullptr ? state->dataType.name : "(untyped)", NameOf(state), state->dataType.size);
        return false;
    }
    const EnemyState* previous = l.current;
    l.current = state;
    if (kind == kPush) {
        PushLayerState(layer);
        return true;
    }
    if (kind == kPop) {
        PopLayerState(layer);
        previous = nullptr;
    }
    if (state == nullptr) {
        if (previous != nullptr) ReleaseFrameData(layer);
        return true;
    }
    EnemyStateDataRecord& frame = l.Frame();
    // States that share a data type keep the frame's data across a switch.
    if (!state->CheckData(frame)) return true;
    if (previous != nullptr) {
        ReleaseFrameData(layer);
    } else {
        frame.tag = nullptr;
        frame.size = 0;
    }
    frame.owner = state;
    state->ConstructData(frame);
    return true;
}

void EnemyStateMachine::ApplyPendingSwitches(Instance* instance, EnemyBehaviorTreeContext& context) {
    // The main layer.
    bool mainSwitched = false;
    Layer& main = layers[0];
    if (main.pendingPriority != -1) {
        EnemyStateSwitchRequest request = GetPendingSwitchData(0);
        const EnemyStateSwitchRequest* info = request.typeName != nullptr ? &request : nullptr;
        const EnemyState* pending = main.pending;
        const EnemyState* previous = main.current;
        if (SwitchLayer(instance, 0, pending, info)) {
            mainSwitched = true;
            if (EnemyDataBlock* block = ENEMY_GetData(instance))
                block->animDriver.flags &= ~(EnemyAnimDriver::kFlagStarted | EnemyAnimDriver::kFlag8000);
            if (pending != nullptr) {
                pending->Enter(instance, 0, previous, info);
                ReleasePendingSwitchData(pending, 0);
            }
            payloadPresent &= ~1u;
            context.SwitchToRequestedChain(instance);
        } else {
            // A refused switch enters no chain either.
            payloadPresent &= ~1u;
            context.pendingStateOwner = nullptr;
            context.flags &= ~kBehaviorRequestFromUpdate;
        }
    }
    // The second layer: a state that may not run beside the main layer's
    // empties it.
    Layer& second = layers[1];
    EnemyStateSwitchRequest request = GetPendingSwitchData(1);
    const EnemyStateSwitchRequest* info = request.typeName != nullptr ? &request : nullptr;
    const EnemyState* target = second.pending;
    if (second.pendingPriority != -1) {
        if (target != nullptr && !target->CanRunOnLayer(instance, 1)) {
            ReleasePendingSwitchData(target, 1);
            target = nullptr;
        }
    } else {
        if (!(mainSwitched && second.current != nullptr && !second.current->CanRunOnLayer(instance, 1))) return;
        target = nullptr;
    }
    const EnemyState* previous = second.current;
    if (SwitchLayer(instance, 1, target, info)) {
        if (target != nullptr) {
            target->Enter(instance, 1, previous, info);
            ReleasePendingSwitchData(target, 1);
        }
    }
    payloadPresent &= ~2u;
}

bool EnemyStateMachine::SwitchLayer(Instance* instance, int32_t layer, const EnemyState* target,
                                    const EnemyStateSwitchRequest* info) {
    Layer& l = layers[layer];
    if (target != nullptr && !Fits(target->dataType.size)) {
        // Refused before anything changes: the request goes, the layer stays.
        QEL_DPRINTF(ENEMY_Channel(), "EnemyStateMachine: %s (data of %s) of %u bytes does not fit its frame, refused\n",
                    target->dataType.name != nullptr ? target->dataType.name : "(untyped)", NameOf(target), target->dataType.size);
        l.pending = nullptr;
        l.pendingPriority = -1;
        l.pendingKind = 0;
        ReleasePendingSwitchData(target, layer);
        return false;
    }
    if (l.current != nullptr) l.current->Exit(instance, layer, target, info);
    const int32_t kind = l.pendingKind;
    l.pending = nullptr;
    l.pendingPriority = -1;
    l.flags &= ~kLayerReleased;
    l.pendingKind = 0;
    SetLayerState(layer, target, kind);
    l.lastSwitch = g_enemyTime;
    return true;
}

void EnemyStateMachine::BeginUpdate(Instance* instance, EnemyBehaviorTreeContext& context) {
    context.SetStateMarks();
    for (int32_t layer = 0; layer < kLayers; ++layer)
        if (const EnemyState* state = layers[layer].current) state->PreUpdate(instance, layer);
}

void EnemyStateMachine::EndUpdate(Instance* instance, EnemyBehaviorTreeContext& context) {
    for (int32_t layer = 0; layer < kLayers; ++layer)
        if (const EnemyState* state = layers[layer].current) state->Update(instance, layer);
    context.ClearStateMarks();
    // Two updates within one frame measure nothing: only an interval above
    // 0.1 frames replaces the one kept.
    const float interval = g_enemyTime.Subtract(lastUpdate);
    if (interval > 0.1f) lastInterval = interval;
    lastUpdate = g_enemyTime;
}

void EnemyStateMachine::UpdateRemoteInterval() {
    const float interval = g_enemyTime.SubtractScaled(lastUpdate, 1.0f);
    if (interval > 0.1f) lastInterval = interval;
    lastUpdate = g_enemyTime;
}

// ---- the flying mover and the debug text ----

void ENEMY_UpdateMover3D(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyMover* mover = block != nullptr ? block->mover : nullptr;
    if (mover == nullptr) return;
    const qel::Matrix4& frame = MoverFrame();
    if (block->moverDrives != 0) {
        instance->position = mover->position;
        qel::Matrix4 orientation, back, turned;
        qel::Matrix4FromQuat(orientation, mover->orientation);
        qel::Matrix4TransposeRotation(back, frame);
        qel::Matrix4Multiply3x3(turned, back, orientation);   // orientation, then the frame back
        qel::Vector3 angles;
        qel::EulerFromMatrix4Order21(angles, turned);
        instance->rotation = qel::Vector3(angles.x, angles.y, angles.z);
        return;
    }
    qel::Matrix4 rotation, turned;
    qel::Matrix4BuildRotationZYX(rotation, instance->rotation);
    qel::Matrix4Multiply3x3(turned, frame, rotation);   // the rotation, then the frame
    qel::QuatFromMatrix4(mover->orientation, turned);
    mover->PlaceAt(instance->position);
}

void ENEMY_DebugPrintAt(Instance* instance, const qel::Vector3* offset, float x, float y, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    qel::Vector3 point = offset != nullptr ? *offset : qel::Vector3();
    if (instance != nullptr) {
        if (instance->model == nullptr || !(instance->flags & 0x80u)) return;
        point = qel::Vector3(instance->position.x + point.x, instance->position.y + point.y,
                             instance->position.z + point.z);
    }
    const ViewScreenPoint screen = ProjectWorldPointToScreen(nullptr, point);
    if (!(screen.depth > DebugText_NearDistance())) return;
    const DebugTextCursor saved = DebugText_GetCursor();
    DebugText_SetCursor(DebugTextCursor{screen.x + x, screen.y + y});
    DebugText_Print("%s", text);
    DebugText_SetCursor(saved);
}

bool& ENEMY_DebugDisplay() {
    static bool on = false;
    return on;
}
