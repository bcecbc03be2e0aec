// An enemy's two state layers: layer 0 moves the whole body, layer 1 the
// upper body beside certain main states. Each layer has at most one current
// state, a stack of two 400-byte data records, a pending request with its
// priority and data mode, and a payload buffer. Requests only mark a state as
// pending; the enemy's frame applies the pending switches of both layers once
// (ApplyPendingSwitches), before the states' updates, and an applied
// main-layer switch commits the requesting behaviour's chain. Nothing is
// allocated. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_message.h"
#include "ai/game_time.h"
#include "ai/state/enemy_state.h"
#include "core/math/vector.h"

class EnemyBehaviorTreeContext;

class EnemyStateMachine {
public:
    static constexpr int32_t kLayers = 2;
    // Bit 0 of a layer's flags: the layer is released, so the next request
    // need not reach the current state's CurrentPriority.
    static constexpr uint32_t kLayerReleased = 0x1;
    // Data modes of a request.
    static constexpr int32_t kReplace = 0;
    static constexpr int32_t kPush = 1;
    static constexpr int32_t kPop = 2;

    // Both layers empty, nothing pending; the update stamp at the enemy clock.
    EnemyStateMachine();
    EnemyStateMachine(const EnemyStateMachine&) = delete;
    EnemyStateMachine& operator=(const EnemyStateMachine&) = delete;

    // ---- requests (true when accepted) ----
    // The arbitration: refused for a remote enemy, below the current state's
    // CurrentPriority (unless the layer is released), at -1, or below a
    // pending request (an equal one replaces it). `state` null asks to empty
    // the layer. A payload shorter than the state's payload type is refused
    // with a line on "Enemy" naming both types.
    bool RequestStateSwitch(Instance* instance, EnemyBehaviorTreeContext& context, int32_t layer,
                            const EnemyState* state, const EnemyStateSwitchRequest* request, int32_t mode);
    // On layer 0; whatever the result, a layer-1 state that does not allow
    // the change is released and asked to stop.
    bool RequestMainState(Instance* instance, EnemyBehaviorTreeContext& context, const EnemyState* state,
                          const EnemyStateSwitchRequest* request, int32_t mode);
    // By registered name (a name no state has asks for the empty state): on
    // the main layer / on `layer` alone.
    bool RequestStateByName(Instance* instance, EnemyBehaviorTreeContext& context, const char* name,
                            const EnemyStateSwitchRequest* request, int32_t mode);
    bool RequestNamedState(Instance* instance, EnemyBehaviorTreeContext& context, int32_t layer, const char* name,
                           const EnemyStateSwitchRequest* request, int32_t mode);
    // A request to empty the layer; pushed data is destroyed at once.
    bool RequestStop(Instance* instance, EnemyBehaviorTreeContext& context, int32_t layer);

    // ---- the enemy's frame ----
    void ApplyPendingSwitches(Instance* instance, EnemyBehaviorTreeContext& context);
    // The layer's stored payload {data, type name, size}, or all three empty
    // when none is held or it has no type name.
    EnemyStateSwitchRequest GetPendingSwitchData(int32_t layer) const;
    // `state` releases the layer's payload, if one is held; the bit clears.
    void ReleasePendingSwitchData(const EnemyState* state, int32_t layer);
    // The data handover of a switch (kind 1 push, 2 pop, else replace).
    void SetLayerState(int32_t layer, const EnemyState* state, int32_t kind);
    // The frame stack's steps: a second frame built by the current state (not
    // at depth 1 already), the top frame released and dropped, the frame in
    // use released.
    void PushLayerState(int32_t layer);
    void PopLayerState(int32_t layer);
    void ReleaseFrameData(int32_t layer);
    // Sets the state marks, then each layer's PreUpdate; the marks stay.
    void BeginUpdate(Instance* instance, EnemyBehaviorTreeContext& context);
    // Each layer's Update, the marks cleared, the update interval measured
    // (kept only when the gap is above 0.1).
    void EndUpdate(Instance* instance, EnemyBehaviorTreeContext& context);
    // A remote enemy's frame: the interval alone.
    void UpdateRemoteInterval();

    // ---- delivery and queries ----
    // Offered to layer 0, then layer 1, with the state marks set; true at the
    // first that handles it (the marks stay). Otherwise the marks are as they
    // were before.
    bool HandleMessage(Instance* instance, EnemyBehaviorTreeContext& context, const EnemyMessage& message);
    bool Query(uint32_t* out, Instance* instance, int32_t queryId) const;
    void Relocate(const qel::Vector3& offset);
    // The current state's name on the layer is `name` ("(none)" for an empty
    // layer).
    bool IsInState(int32_t layer, const char* name) const;
    float GetUpdateInterval() const { return updateInterval; }
    // The current state's data on the layer.
    void* GetData(int32_t layer) { return data[Layer(layer)][depth[Layer(layer)]].Data(); }
    EnemyStateDataRecord& TopRecord(int32_t layer) { return data[Layer(layer)][depth[Layer(layer)]]; }

    // The look-control word the states keep; 0x20: the head looks at the
    // current target.
    static constexpr uint32_t kLookAtTarget = 0x20;
    uint32_t lookControl = 0;
    uint32_t layerFlags[kLayers] = {0, 0};
    const EnemyState* current[kLayers] = {nullptr, nullptr};
    EnemyStateDataRecord data[kLayers][2];       // by layer and stack depth
    uint32_t depth[kLayers] = {0, 0};             // 0 or 1: the top record
    int32_t pendingMode[kLayers] = {0, 0};
    uint32_t payloadPresent = 0;                  // bit n: payload[n] holds the pending request's
    const EnemyState* pending[kLayers] = {nullptr, nullptr};
    int32_t pendingPriority[kLayers] = {-1, -1};  // -1: nothing pending
    EnemyStateSwitchBuffer payload[kLayers];
    GameTime lastSwitchTime[kLayers] = {};        // when each layer last switched
    GameTime lastUpdateTime{};
    float updateInterval = 0.0f;

private:
    static int32_t Layer(int32_t layer) { return layer == 1 ? 1 : 0; }
    void DestroyRecord(EnemyStateDataRecord& record);
    void Switch(Instance* instance, int32_t layer, const EnemyState* next, const EnemyStateSwitchRequest* info);
};

// The instance's machine with its context: a layer asked to stop / released.
void ENEMY_RequestLayerStop(Instance* instance, int32_t layer);
void ENEMY_MarkStateLayerDone(Instance* instance, int32_t layer);
// The enemy is in `name` on layer 0 / on `layer`; false without enemy data.
bool ENEMY_IsInState(const Instance* instance, const char* name);
bool ENEMY_IsInStateOnLayer(const Instance* instance, int32_t layer, const char* name);
// Main-layer switches applied since start (the exit line's count).
int64_t ENEMY_CountMainSwitches();
