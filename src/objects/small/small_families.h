// The small state-object families: the plain state object (family 4, whose
// state function is STATEOBJ_StateFunction in state_object.h), the animated
// prop (37), the stick-steered object (24), the instance reaper (46) and the
// timed fade object (59). Their records are memory only; the object data
// layouts below are read only where they lie whole inside the object's data.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/math/vector.h"
#include "core/memory/ref32.h"
#include "data/objects/object_definition.h"
#include "instance/record/family_data.h"
#include "instance/record/instance_handle.h"

struct GameTracker;
struct Instance;

inline constexpr int16_t kFamilyAnimatedProp = 37;
inline constexpr int16_t kFamilySteered = 24;
inline constexpr int16_t kFamilyReaper = 46;
inline constexpr int16_t kFamilyFadeObject = 59;

// ---- animated prop ------------------------------------------------------------

// Object data of family 37.
struct PropObjectData {
    ObjectFamilyHeader header;
    uint8_t playType;          // 8: 1 and 3 run, 2 holds, others restart; 3 kills the prop at its end
    uint8_t startAnim;         // 9: 255 none
    uint8_t endRow;            // 10: 255 none
    uint8_t configuredRow;     // 11: 255 none
};
static_assert(sizeof(PropObjectData) == 12);
static_assert(offsetof(PropObjectData, playType) == 8 && offsetof(PropObjectData, configuredRow) == 11);

inline constexpr uint8_t kPropPendingRow = 0x1;
struct PropRecord : ObjState {
    uint8_t pending = 0;       // kPropPendingRow: play the end row when the animation ends
    int32_t noteTick = -1;     // gameplay frame of the last damage note; -1 none
    int32_t noteType = 0;
    int16_t noteCode[2] = {-1, -1};
};

// Message 298: play the configured row (and the end row after it).
inline constexpr int32_t kMsgPropPlayConfigured = 298;
// Message 108: turn to face a point (a qel::Vector3).
inline constexpr int32_t kMsgFacePoint = 108;

void PROP_Init(Instance* instance, GameTracker* gameTracker);
void PROP_Process(Instance* instance);
uintptr_t PROP_Query(Instance* instance, int32_t query);
uintptr_t PROP_StateFunction(Instance* instance, ObjStateMessage* message);

// ---- stick-steered object -------------------------------------------------------

// Object data of family 24: animation-graph event ids.
struct SteerObjectData {
    ObjectFamilyHeader header;
    uint16_t moveEvent;        // 8
    uint16_t idleEvent;        // 10
    uint16_t toggleOnEvent;    // 12: toggling from off
    uint16_t toggleOffEvent;   // 14: toggling from on
    uint16_t secondEvent;      // 16: the second button
    uint16_t pad18;
};
static_assert(sizeof(SteerObjectData) == 20);
static_assert(offsetof(SteerObjectData, moveEvent) == 8 && offsetof(SteerObjectData, secondEvent) == 16);

// The controller buttons the steered object reads: the toggle and the second.
inline constexpr uint32_t kSteerToggleButton = 0;
inline constexpr uint32_t kSteerSecondButton = 1;
inline constexpr float kSteerDeadZone = 0.1f;
inline constexpr float kSteerTurnRate = 0.2f;   // radians per frame unit

struct SteerRecord : ObjState {
    uint8_t toggled = 0;
};

// The graph inputs the process writes.
inline constexpr int32_t kSteerInputTurn = 1;
inline constexpr int32_t kSteerInputMagnitude = 3;

void STEER_Init(Instance* instance, GameTracker* gameTracker);
void STEER_Process(Instance* instance);
uintptr_t STEER_Query(Instance* instance, int32_t query);
// Where the steered object's graph is told of events and inputs: its graph
// holder's root graph and variables. Tests hook them.
struct SteerGraphHooks {
    void (*event)(Instance* instance, int32_t event) = nullptr;
    void (*input)(Instance* instance, int32_t input, float value) = nullptr;
};
void STEER_SetGraphHooks(const SteerGraphHooks& hooks);

// ---- instance reaper --------------------------------------------------------------

// The reaper's settings: its intro's override record.
struct ReaperSettings {
    int32_t kind;
    float value1;              // 4
    float value2;              // 8
    uint8_t reserved12[40];
    float interval;            // 52: seconds between prunes
    int32_t limit;             // 56: message 496 prunes once the list holds this many
};
static_assert(offsetof(ReaperSettings, interval) == 52 && offsetof(ReaperSettings, limit) == 56);

inline constexpr float kReaperFirstCountdown = 1.1f;
inline constexpr float kReaperSecondTimer = 0.1f;
inline constexpr uint32_t kReaperInstanceFlag = 0x40000000;
inline constexpr uint32_t kReaperPausedFlag = 0x80000000;

struct ReaperRecord : ObjState {
    Instance* owner = nullptr;
    const ReaperSettings* settings = nullptr;
    const void* objectData = nullptr;
    float timer = kReaperSecondTimer;
    float countdown = kReaperFirstCountdown;
    uint8_t paused = 0;
    qel::DynArray<qel::InstanceHandle> watched{qel::kMemTagContainer};
};

void REAPER_Init(Instance* instance, GameTracker* gameTracker);
void REAPER_Process(Instance* instance);
uintptr_t REAPER_Query(Instance* instance, int32_t query);
uintptr_t REAPER_StateFunction(Instance* instance, ObjStateMessage* message);
// Drops entries whose instance is gone and kills (and drops) those beyond
// their despawn distance from the view.
void REAPER_Prune(ReaperRecord* record);
// The reaper's record, or null when the instance is not a reaper.
ReaperRecord* REAPER_Get(const Instance* instance);

// ---- timed fade object -----------------------------------------------------------

struct FadeKindRow {
    uint8_t model;             // 0: the model the kind selects
    uint8_t reserved1[11];
    uint32_t value;            // 12: query 217
    uint32_t flags;            // 16: kFadeKindKeepsInstance
};
static_assert(sizeof(FadeKindRow) == 20);
inline constexpr uint32_t kFadeKindKeepsInstance = 0x1;   // at the end: remove the physics, not the instance

// Object data of family 59.
struct FadeObjectData {
    ObjectFamilyHeader header;
    uint32_t reserved8;
    float duration;                      // 12: seconds
    qel::Ref32<FadeKindRow> kinds;       // 16: [kindCount]
    uint32_t kindCount;                  // 20
};
static_assert(sizeof(FadeObjectData) == 24);
static_assert(offsetof(FadeObjectData, duration) == 12 && offsetof(FadeObjectData, kinds) == 16);

// Family 59 is also the family of gib chunks: a chunk object's data keeps
// its chunk table from +16 on, where a plain fade object keeps its kind rows
// (which are read only where they lie inside the data). A chunk fades and
// goes as any fade object does.
struct GibChunkEntry {
    uint8_t model;             // 0: the chunk's model within the chunk object
    uint8_t pad1;
    int16_t firstBone;         // 2
    int16_t secondBone;        // 4
    uint8_t pad6[2];
    float blend;               // 8: 0 = the second bone, 1 = the first
    int32_t collisionSet;      // 12: the model whose primitives make the chunk's body
    uint8_t flags;             // 16: kGibChunkDecorative
    uint8_t pad17[3];
};
static_assert(sizeof(GibChunkEntry) == 20);
static_assert(offsetof(GibChunkEntry, blend) == 8 && offsetof(GibChunkEntry, flags) == 16);
inline constexpr uint8_t kGibChunkDecorative = 0x1;

// The chunk table of a chunk object's data. A rule below 0 is off.
struct GibChunkObjectData {
    ObjectFamilyHeader header;
    uint32_t reserved8;
    float duration;                          // 12: seconds a chunk lasts (the fade object's time)
    int32_t minimumFreeRule;                 // 16: no gib while fewer than min(chunks, rule) records are free
    int32_t spareRule;                       // 20: no gib while fewer than chunks - rule records are free
    int32_t chunkCount;                      // 24
    qel::Ref32<GibChunkEntry> chunks;        // 28: [chunkCount]
};
static_assert(sizeof(GibChunkObjectData) == 32);
static_assert(offsetof(GibChunkObjectData, minimumFreeRule) == 16 && offsetof(GibChunkObjectData, chunks) == 28);

// The chunk table of a loaded object's data: null unless the table and all
// its entries lie inside the object's section.
struct ObjectTrackerEntry;
const GibChunkObjectData* GIBCHUNK_Table(const ObjectTrackerEntry* object);

// What a chunk keeps of its gib. The lead chunk holds its gib's place in the
// gib budget until it is destroyed.
struct GibChunkFamily {
    int32_t owner = 0;          // the enemy's instance id
    int32_t chunkIndex = 0;
    int32_t birthFrame = 0;     // the gameplay frame counter at birth
    uint8_t leadChunk = 0;
    qel::Vector3 rootOffset;    // from the enemy's root
};

inline constexpr uint32_t kFadeObjectFlags = 36;
struct FadeObjectRecord : ObjState {
    int32_t kind = 0;
    uint32_t startTime = 0;    // game clock (ms) at birth
    uint8_t restored = 0;
    float value = 1.0f;        // the last model parameter 0 handed over
    GibChunkFamily chunk;
};

void FADEOBJ_Init(Instance* instance, GameTracker* gameTracker);
void FADEOBJ_Process(Instance* instance);
uintptr_t FADEOBJ_Query(Instance* instance, int32_t query);
uintptr_t FADEOBJ_StateFunction(Instance* instance, ObjStateMessage* message);
// The gib events whose lead chunk still exists: at most kGibEventLimit gib at
// once. A lead chunk's destruction gives its place back.
inline constexpr int32_t kGibEventLimit = 20;
int32_t FADEOBJ_CountedLive();
void GIBCHUNK_AddEvent();
void GIBCHUNK_ResetEvents();
// The chunk fields of a family-59 instance, or null.
GibChunkFamily* GIBCHUNK_Get(Instance* instance);

// The family trace's fields of these families (nothing for others).
void SMALLFAM_TraceText(const Instance* instance, char* out, size_t size);
