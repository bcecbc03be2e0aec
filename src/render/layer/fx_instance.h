// Running visual effects: the records of the active effect list, their pool of
// 4,096 with its in-use byte map, and the few operations the frame update and
// the gameplay code call on them. Least form of the render layer's effects: no
// effect definitions exist yet, so nothing creates an effect from data.
#pragma once
#include <cstdint>

struct Instance;
struct FxNode;
struct Particle;
class ParticleSystem;
class FXInstance;

using FxUpdateFn = void (*)(FXInstance* effect, ParticleSystem* system, Instance* player);

// FXInstance::kind: the kind, with bit 0x40 marking an ending effect and bit
// 0x80 the kinds that run as emitters.
constexpr uint8_t kFxEnding = 0x40;
constexpr uint8_t kFxEmitterKinds = 0x80;
constexpr uint8_t kFxKindChild = 1;          // owns a child effect
constexpr uint8_t kFxKindLight = 6;          // owns a dynamic light
constexpr uint8_t kFxKindDefinition = 10;    // made from a loaded definition
constexpr uint8_t kFxKindFadeA = 0x82;       // ends through fadeOutA
constexpr uint8_t kFxKindFadeB = 0x84;       // ends through fadeOutB
constexpr uint8_t kFxKindPlayback = 0x85;    // runs from its position to its end marker
constexpr uint8_t kFxKindParticleChain = 0x87;
constexpr uint8_t kFxKindAttached = 0x88;    // carries an attached object
constexpr uint8_t kFxKindTable = 0x89;       // sits in the four-entry effect table

// FXInstance::flags: kept while its definition is unloaded and when its unit
// is dumped.
constexpr uint32_t kFxFlagKept = 0x200000;

// Effects counted by a group (a group frees nothing itself).
struct FxPoolGroup {
    int32_t count = 0;
};

class FXInstance {
public:
    FXInstance* next = nullptr;        // active effect list
    FxUpdateFn update = nullptr;
    const void* definition = nullptr;
    uint8_t kind = 0;
    Instance* owner = nullptr;
    uint32_t ownerSerial = 0;
    FXInstance** parentSlot = nullptr;
    void* buffer = nullptr;            // malloc'd working data, or null
    FXInstance* child = nullptr;       // kind 1
    FxNode* particleChain = nullptr;   // kind 0x87
    Particle* particleList = nullptr;  // its own particles (linked through nextInEffect)
    int32_t lightId = 0;               // kind 6
    void* attached = nullptr;          // kind 0x88: attached scene object
    FxPoolGroup* group = nullptr;
    uint32_t definitionId = 0;
    uint32_t flags = 0;                // kFxFlagKept
    int32_t unitId = -1;               // the unit whose level started it; -1 none
    // What a gentle end (the script effect values' stop) reads and writes.
    uint8_t active = 0;                // set while it runs; Stop clears it
    uint32_t serial = 0;               // the tag of the instruction run that started it; 0 none
    int32_t life = -1;                 // remaining frames; -1 unlimited
    uint8_t fadeOut = 0;               // kinds 1 and 0x87: frames of the fade-out, 0 none
    uint16_t fadeOutA = 0;             // kind 0x82: frames of the fade-out, 0 none
    uint16_t fadeOutB = 0;             // kind 0x84: the same
    uint32_t spawning = 0;             // kind 10: non-zero while it emits
    int32_t endMarker = -1;            // kind 0x85: -1 until an end is set
    int32_t position = 0;              // kind 0x85
    int32_t endTime = 0;               // kind 0x85
    // Instance effects (FX_CreateInstanceEffect): the id group they are ended
    // by, and the colour word and value their effect-set entry is filled with.
    int32_t idGroup = 0;               // 0 none
    uint32_t colour = 0;
    int32_t value = 0;
    int16_t firstSegment = 0;
    int16_t lastSegment = 0;

    // Stops the effect once: it is no longer active and leaves the active list
    // at the next effect update. A second stop does nothing.
    void Stop();

    // A new effect (kind 10) from a loaded effect definition, linked into the
    // active list; null while the definition is not loaded. Least form: effect
    // definitions do not load yet, so it records the request and returns null.
    static FXInstance* CreateFromDtp(Instance* owner, uint32_t effectId, const void* segment, int32_t arg = 0,
                                     int32_t last = 1, int32_t extra = 0);
    // Unlinks the effect from the active list (the predecessor, or the head when
    // null), frees what its kind owns and returns the record to its pool.
    static void Release(FXInstance* effect, FXInstance* predecessor);
};

struct FxEffectPool {
    static constexpr int32_t kCount = 4096;
    FXInstance records[kCount];
    uint8_t inUse[kCount] = {};
    FXInstance* freeList = nullptr;

    FxEffectPool();
    void Reset();
    // A cleared record, or null when the pool is empty.
    FXInstance* Alloc();
    bool Contains(const FXInstance* record) const;
    // Back on the free list; nothing for a record already free.
    void Free(FXInstance* record);
    int32_t InUseCount() const;
};

FxEffectPool& GetEffectPool();

// Head of the active effect list.
extern FXInstance* gActiveEffects;
// The four-entry effect table some effects register in.
extern FXInstance* gEffectTable[4];

// Returns an effect record to the effect pool (the pool groups' counts are the
// caller's; see FX_FreeRecord).
void FX_ReleaseInstance(FXInstance* record, FxEffectPool& pool);
// A record: its group (when any) counts one fewer; a pool record returns to the
// pool, any other to the allocator (made with new).
void FX_FreeRecord(FXInstance* record);
// Ends the instance's running effects: each active effect it owns whose id
// group is `mode` (1024: the flames of a burning object), and every one
// without a group (1025: the water volume's set-up), is stopped.
void FX_KillInstanceEffects(const Instance* instance, int32_t mode);
// Stops every running effect the instance owns, whatever its id group.
void StopObjectEffects(const Instance* instance);
// An effect of `owner` over segments first..last in id group `idGroup`, filled
// from entry `entry` of the global effect set with a colour word and a value,
// linked active; null without an owner or when the pool is empty. Least form:
// no effect set is loaded, so the record runs without drawing anything.
FXInstance* FX_CreateInstanceEffect(Instance* owner, int32_t firstSegment, int32_t lastSegment, int32_t entry,
                                    uint32_t colour, int32_t value, int32_t idGroup);

// Frees every effect already ending, and stops and frees every effect whose
// owner's serial has changed (a light effect's dynamic light goes with it).
// Effects without an owner and live ones stay, in their order.
void RemoveOrphanedEffects();
// Ends and frees an effect whose owner is gone: its dynamic light (light
// effects) is removed, then it is unlinked (through `predecessor` when given)
// and freed.
void FX_FreeOrphanedEffect(FXInstance* effect, FXInstance* predecessor);
// Removes the effects a dumped unit started: every effect of the active list
// with that unit id and without kFxFlagKept is ended and freed. -1 (no unit)
// removes nothing.
void FX_RemoveUnitEffects(int32_t unitId);

// Releases the previously attached object (through the scene) and stores the
// new one (or none).
void FX_SetAttachedObject(FXInstance* effect, void* object);

// The wind effect: its strength times the wind factor gives the particles' wind.
struct FxWindEffect {
    float strength = 0.0f;
    float factor = 1.0f;
};
extern FxWindEffect* gWindEffect;   // null while no wind effect runs

// Runs an instance's effect instructions (one instruction or a list) and tags
// the effect instances they start with `serial`. Least form: effect
// definitions do not load yet, so it records the request and starts nothing.
void FX_RunObjectInstruction(Instance* instance, const void* object, const void* soundArgument,
                             const void* instructions, const void* position, int32_t flags, int32_t segment,
                             int32_t mirrored, uint32_t serial, int32_t extra, const void* extraData);

// What the least forms were asked since the last clear.
struct FxCallLog {
    int32_t runObjectInstruction = 0;
    Instance* lastInstance = nullptr;
    const void* lastInstructions = nullptr;
    int32_t lastSegment = 0;
    int32_t lastMirrored = 0;
    uint32_t lastSerial = 0;
    int32_t createFromDtp = 0;
    uint32_t lastEffectId = 0;
    int32_t lastArg = 0;
    int32_t lastLast = 0;
    int32_t lastExtra = 0;
    int32_t attachedReleased = 0;
    int32_t weatherResets = 0;
};
FxCallLog& GetFxCallLog();

// Clears the render layer's weather draw records and counters.
void RenderLayer_ResetWeatherState();
