// An enemy's two state layers: layer 0 moves the whole body, layer 1 the upper
// body beside certain main states. Each layer has a current state, a stack of
// two 400-byte data frames, a pending request with its priority and payload.
// The frame drive applies the pending switches once per frame and measures
// the interval between state updates, which scales every enemy process.
// Least forms of the requests: no state is registered yet. Main thread only.
#pragma once
#include <cstdint>

#include "ai/game_time.h"
#include "ai/state/enemy_state.h"

class EnemyBehaviorTreeContext;

class EnemyStateMachine {
public:
    static constexpr int32_t kLayers = 2;
    static constexpr uint32_t kLayerReleased = 0x1;
    // Pending kinds.
    static constexpr int32_t kReplace = 0;
    static constexpr int32_t kPush = 1;
    static constexpr int32_t kPop = 2;

    struct Layer {
        uint32_t flags = 0;
        const EnemyState* current = nullptr;
        EnemyStateDataRecord frames[2];
        uint32_t depth = 0;                 // the frame in use, 0 or 1
        int32_t pendingKind = 0;
        GameTime lastSwitch{};
        const EnemyState* pending = nullptr;
        int32_t pendingPriority = -1;       // -1: nothing pending
        EnemyStateSwitchBuffer payload;
        EnemyStateDataRecord& Frame() { return frames[depth]; }
    };

    EnemyStateMachine() { lastUpdate = g_enemyTime; }
    EnemyStateMachine(const EnemyStateMachine&) = delete;
    EnemyStateMachine& operator=(const EnemyStateMachine&) = delete;

    // The frame drive (ai/enemy_frame_drive.cpp).
    void ApplyPendingSwitches(Instance* instance, EnemyBehaviorTreeContext& context);
    EnemyStateSwitchRequest GetPendingSwitchData(int32_t layer);
    void ReleasePendingSwitchData(const EnemyState* state, int32_t layer);
    // False (the layer unchanged) when the state's data would not fit its
    // frame.
    bool SetLayerState(int32_t layer, const EnemyState* state, int32_t kind);
    // The request's payload built in the layer's buffer for `state`; false,
    // with a line on "Enemy", when it would not fit the buffer.
    bool StoreSwitchData(int32_t layer, const EnemyState* state, const EnemyStateSwitchRequest& request);
    void PushLayerState(int32_t layer);
    void PopLayerState(int32_t layer);
    void ReleaseFrameData(int32_t layer);
    void BeginUpdate(Instance* instance, EnemyBehaviorTreeContext& context);
    void EndUpdate(Instance* instance, EnemyBehaviorTreeContext& context);
    void UpdateRemoteInterval();

    // The current state's name on the layer is `name` ("(none)" for an empty
    // layer).
    bool IsInState(int32_t layer, const char* name) const;
    // The first state (layer 0, then 1) that answers; false when none does.
    bool Query(uint32_t* out, Instance* instance, int32_t queryId) const;
    // Requests for the main layer by name or type object: least forms that
    // refuse every request (no state exists to be entered).
    bool RequestStateByName(Instance* instance, EnemyBehaviorTreeContext& context, const char* name,
                            const EnemyStateSwitchRequest* request, int32_t priority);
    bool RequestMainState(Instance* instance, EnemyBehaviorTreeContext& context, const EnemyState* state,
                          const EnemyStateSwitchRequest* request, int32_t priority);
    // The time between the last two state updates.
    float GetUpdateInterval() const { return lastInterval; }

    Layer layers[kLayers];
    uint32_t payloadPresent = 0;   // bit n: layer n's payload holds the pending request's
    GameTime lastUpdate{};
    float lastInterval = 0.0f;

private:
    // The switch of one layer to `target`: the current state's exit, the
    // pending request reset, the state installed and the stamp. False when
    // the target's data would not fit (nothing changed but the request).
    bool SwitchLayer(Instance* instance, int32_t layer, const EnemyState* target, const EnemyStateSwitchRequest* info);
};

// The enemy is in `name` on layer 0 / on `layer`; false without enemy data.
bool ENEMY_IsInState(const Instance* instance, const char* name);
bool ENEMY_IsInStateOnLayer(const Instance* instance, int32_t layer, const char* name);
