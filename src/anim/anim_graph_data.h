// Animation graphs as object data: state graphs, pipeline graphs, their ports
// and connections, and the data of the node types. The layout is the file's;
// the graph writer of the data builder and the graph builders share it.
// Pointers are resource fix-ups. Durations and times are in frames.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

struct AnimPipelineData;
struct AnimStateData;

// State entry kinds.
inline constexpr uint32_t kAnimStatePipeline = 0;
inline constexpr uint32_t kAnimStateGraph = 1;

struct AnimStateEntry {
    uint32_t unused[2];
    uint32_t kind;                 // 8: kAnimStatePipeline / kAnimStateGraph; other values: no node
    qel::Ref32<void> data;         // 12: AnimPipelineData or AnimStateData, by kind
    uint32_t unused2;
};
static_assert(sizeof(AnimStateEntry) == 20);

struct AnimCondition;

struct AnimConditionGroup {
    qel::Ref32<AnimCondition> conditions;
    uint32_t count;
};
static_assert(sizeof(AnimConditionGroup) == 8);

// Condition types.
inline constexpr uint32_t kAnimConditionTimeInState = 0;
inline constexpr uint32_t kAnimConditionFloat = 3;
inline constexpr uint32_t kAnimConditionSwitch = 4;
inline constexpr uint32_t kAnimConditionCustomFirst = 5;

struct AnimCondition {
    uint32_t type;
    uint8_t negate;
    uint8_t unused[3];
    uint32_t word0;                // 8: time: operator; float/switch: variable index; custom: first parameter
    uint32_t word1;                // 12: time: f32 frames; float: operator
    float value;                   // 16: float: value
};
static_assert(sizeof(AnimCondition) == 20);

struct AnimTransitionData {
    int32_t from;
    int32_t to;
    uint8_t unused[12];
    int16_t message;               // 20: 0 = tested on every update
    uint16_t unused2;
    float blendFrames;             // 24: 0 or less: switch without blending
    float targetFrames;            // 28: time the new state reaches at the end of the blend
    uint8_t snapshotSource;        // 32
    uint8_t snapshotTarget;        // 33
    uint16_t unused3;
    qel::Ref32<AnimConditionGroup> groups;   // 36
    uint32_t groupCount;           // 40: 0 = no conditions
    uint32_t unused4;
};
static_assert(sizeof(AnimTransitionData) == 48);
static_assert(offsetof(AnimTransitionData, message) == 20 && offsetof(AnimTransitionData, groups) == 36);

struct AnimStateData {
    uint32_t unused;
    uint32_t stateCount;
    qel::Ref32<AnimStateEntry> states;            // 8
    uint32_t transitionCount;                     // 12
    qel::Ref32<AnimTransitionData> transitions;   // 16
    uint32_t initialState;                        // 20
};
static_assert(sizeof(AnimStateData) == 24);

// Node entry kinds.
inline constexpr uint32_t kAnimNodeFactory = 0;
inline constexpr uint32_t kAnimNodePipeline = 1;
inline constexpr uint32_t kAnimNodeStateGraph = 2;
inline constexpr uint32_t kAnimNodeFactory2 = 3;

struct AnimNodeEntry {
    uint32_t unused[2];
    uint32_t kind;                 // 8
    qel::Ref32<void> name;         // 12: factory kinds: the data type name; graph kinds: the sub-graph
    qel::Ref32<void> data;         // 16: factory kinds: the node's data
    uint32_t unused2;
};
static_assert(sizeof(AnimNodeEntry) == 24);

struct AnimConnection {
    int32_t source;                // -1: the graph's input ports
    uint32_t unused;
    uint32_t sourceSocket;         // 8
    int32_t destination;           // 12: -1: the graph's output ports
    uint32_t unused2;
    uint32_t destinationSocket;    // 20
    uint32_t unused3[3];
};
static_assert(sizeof(AnimConnection) == 36);

struct AnimPortDesc {
    uint32_t unused;
    uint32_t valueType;            // 4
    uint32_t variable;             // 8: graph variable index; 0 = the constant
    uint32_t constant[4];          // 12
};
static_assert(sizeof(AnimPortDesc) == 28);

struct AnimPipelineData {
    uint32_t nodeCount;
    uint32_t connectionCount;
    uint32_t inputCount;
    uint32_t outputCount;
    qel::Ref32<AnimNodeEntry> nodes;          // 16
    qel::Ref32<AnimConnection> connections;   // 20
    qel::Ref32<AnimPortDesc> inputs;          // 24
    qel::Ref32<AnimPortDesc> outputs;         // 28
};
static_assert(sizeof(AnimPipelineData) == 32);

// The data of a "Fragment.dtp" node.
inline constexpr uint16_t kAnimFragmentNoEntry = 0xFFFF;
struct AnimFragmentData {
    uint16_t entry;                // the owner object's animation list entry
    uint8_t unused[6];
    uint32_t playOnce;             // 8: non-zero: stop and hold at the end
    float rate;                    // 12
    qel::Ref32<int16_t> loopMessages;   // 16
    qel::Ref32<int16_t> endMessages;    // 20
    uint32_t loopMessageCount;     // 24
    uint32_t endMessageCount;      // 28
};
static_assert(sizeof(AnimFragmentData) == 32);

// The data of a "Blend.dtp" node.
struct AnimBlendData {
    uint32_t type;                 // 0..5; other values: no inputs
    uint32_t unused;
    float rate;                    // 8: time-step factor of the pose inputs
    uint32_t sync;                 // 12: non-zero: the pose inputs follow one phase
};
static_assert(sizeof(AnimBlendData) == 16);

// The data of a "Modifier.dtp" node.
struct AnimModifierData {
    uint32_t kind;                 // 0 time stretch, 1 root-motion target, other values inert
    uint32_t keepTarget;           // 4: kind 1: 0 = the target comes from input 1
};
static_assert(sizeof(AnimModifierData) == 8);
