// The state graphs of the player's object data: the tuning data entries, the
// conditions, properties, transitions, states and request-responses the
// agent descriptors hang them from, and the idle entries.
// Layout rules as for the rest of the player's object data
// (player_object_data.h): little-endian, fixed width, every pointer slot a
// Ref32 the section's fix-ups wrote.
#pragma once
#include <cstddef>
#include <cstdint>

#include "anim/anim_component.h"
#include "core/memory/ref32.h"

// A tuning value: kinds 1 and 2 integer, 3 and 4 float, 5 bool (first byte).
struct TuningData {
    int32_t kind;
    uint32_t value;
};
static_assert(sizeof(TuningData) == 8);

// One guard of a transition. marker 1000: `comparison` is the index of a
// TuningData entry (and enumerated conditions read 193); 20: a literal number.
struct SCCondition {
    int16_t marker;
    int16_t id;          // link id of the condition
    int16_t comparison;  // SCCondComparison, or the integer operand
    uint8_t flags;       // bit 0: negate
    uint8_t pad;
};
static_assert(sizeof(SCCondition) == 8);
inline constexpr int16_t kSCConditionTuningMarker = 1000;
// The codes of a condition's comparison field (EnumSCCondComparison): a
// yes/no fact false or true, a status that went off or came on since the
// previous evaluation, the move-speed zones 1-4 and "sprint", left and
// right, the wall-hug move zones, and what a tuning-marker item reads.
enum EnumSCCondComparison : int16_t {
    kSCCondFalse = 0,
    kSCCondTrue = 1,
    kSCCondWentOff = 2,
    kSCCondCameOn = 3,
    kSCCondMoveZone1 = 21,
    kSCCondMoveZone4 = 24,
    kSCCondSprint = 25,
    kSCCondLeft = 28,
    kSCCondRight = 29,
    kSCCondWallHugZoneFirst = 51,
    kSCCondWallHugZoneLast = 53,
    kSCComparisonFromTuning = 193,
};
inline constexpr uint8_t kSCConditionNegate = 0x1;

// One property of a state: the value's meaning comes from its type (type 42:
// `value` is the arena offset of a TuningData; 44: the link parent's value).
struct SCProperty {
    int16_t id;
    int16_t type;
    uint32_t value;
};
static_assert(sizeof(SCProperty) == 8);
// The limb-lock entries of a property that names several (types other than
// 25 and the bool): `value` is the Ref32 of this record, each entry an index
// into the player's limb-lock controllers.
struct SCLimbLockList {
    int32_t count;
    int32_t entries[1];   // [count]
};
inline constexpr int16_t kSCPropertyTypeLimbLockEntry = 25;
// The stimulus definitions a type-38 property names, switched on in order.
struct SCStimulusList {
    int32_t count;
    qel::Ref32<const void> definitions[1];   // [count]
};
static_assert(sizeof(SCStimulusList) == 8);

struct SCTransition {
    int16_t target;           // state index; negative: the current state
    uint16_t tagCount;
    uint16_t conditionCount;
    uint16_t pad6;
    qel::Ref32<int16_t> tags;            // 8
    qel::Ref32<SCCondition> conditions;  // 12
    uint32_t pad16;
};
static_assert(sizeof(SCTransition) == 20);
static_assert(offsetof(SCTransition, conditions) == 12);

struct SCState {
    int16_t number;                      // -1 until first entered
    AnimRequestRecord animation;         // 2: id (at +4) 0xFFFF for none
    int16_t parent;                      // 6: -1 for a root state
    int16_t forceProperties;             // 8
    uint16_t propertyCount;              // 10
    uint16_t activityCount;              // 12
    uint16_t transitionCount;            // 14
    uint16_t requestCount;               // 16
    uint16_t pad18;
    qel::Ref32<SCProperty> properties;   // 20
    qel::Ref32<int16_t> activities;      // 24
    qel::Ref32<int16_t> transitions;     // 28: negative entries name no transition
    qel::Ref32<int16_t> requests;        // 32: request-response indices
    qel::Ref32<char> name;               // 36
};
static_assert(sizeof(SCState) == 40);
static_assert(offsetof(SCState, animation) + offsetof(AnimRequestRecord, id) == 4);
static_assert(offsetof(SCState, name) == 36);
inline constexpr uint16_t kSCStateNoAnimation = 0xFFFF;

// A request-response record: the transitions (index pairs, the first of each
// pair the index, -1 none) that may grant request `requestId`.
struct SCRequestResponse {
    int16_t requestId;
    uint8_t accept;
    uint8_t refuse;
    uint8_t recordTime;
    uint8_t pad5;
    uint16_t pairCount;                  // 6
    qel::Ref32<int16_t> transitions;     // 8: [2 x pairCount]
};
static_assert(sizeof(SCRequestResponse) == 12);

struct AgentDescriptor {
    int16_t initialState;                // negative: none
    uint16_t animProcId;                 // 2
    qel::Ref32<AgentDescriptor> partner; // 4: the agent this one follows, or null
    uint16_t stateCount;                 // 8: entries of the state table (the check's bound)
    uint16_t transitionCount;            // 10
    qel::Ref32<qel::Ref32<SCState>> states;            // 12
    qel::Ref32<qel::Ref32<SCTransition>> transitions;  // 16
    qel::Ref32<qel::Ref32<SCRequestResponse>> requests; // 20
    uint32_t requestCount;               // 24: entries of the request table (the check's bound)
    qel::Ref32<SCTransition> transitionRecords;  // 28: [transitionCount], the numbers sent on the wire
    uint32_t pad32[2];
};
static_assert(sizeof(AgentDescriptor) == 40);
static_assert(offsetof(AgentDescriptor, transitionRecords) == 28);

inline constexpr uint16_t kPlayerObjectFamilyId = 0;
inline constexpr int32_t kPlayerMaxAgents = 2;

// One idle variation the player may play while standing idle. Times are in
// seconds of accumulated idle time.
struct PlayerIdleEntry {
    int32_t type;                 // 0 or negative: no extra condition
    int32_t physicsPreset;        // physics-proxy preset applied when it plays
    float minimum;                // accumulated idle time it needs
    float maximum;                // > 0: accumulated idle time past which it no longer plays
    float coolDown;               // since the last idle start
    int32_t chance;               // percent
    float duration;               // <= 0: durationPercent of the current animation's length
    uint16_t durationPercent;
    uint16_t pad;
    AnimRequestRecord animation;
};
static_assert(sizeof(PlayerIdleEntry) == 36);
