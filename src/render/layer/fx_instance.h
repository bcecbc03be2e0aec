// Running visual effects: the records of the active effect list, their pool of
// 4,096 with its in-use byte map, and the few operations the frame update and
// the gameplay code call on them. Effects start from the effect tables of
// object data and loaded effect definitions through the effect instructions
// (fx_definitions.h).
#pragma once
#include <cstdint>

struct Instance;
struct FxNode;
struct Particle;
class ParticleSystem;
class FXInstance;

using FxUpdateFn = void (*)(FXInstance* effect, ParticleSystem* system, Instance* player);

// FXInstance::kind: the kind, with two flag bits: an ending effect (freed by
// the next effect pass) and the kinds that draw themselves.
constexpr uint8_t FX_KIND_ENDING = 0x40;
constexpr uint8_t FX_KIND_DRAWN = 0x80;
constexpr uint8_t FX_KIND_SEGMENT_TRAIL = 0;
constexpr uint8_t FX_KIND_EMITTER = 1;
constexpr uint8_t FX_KIND_LIGHT = 6;
constexpr uint8_t FX_KIND_TIMELINE = 10;
constexpr uint8_t FX_KIND_FIELD = 11;
// A looping effect a moving joint keeps running (loop_effect.h: its handle).
constexpr uint8_t FX_KIND_LOOP = 12;
constexpr uint8_t FX_KIND_GLOW = 0x82;
constexpr uint8_t FX_KIND_RING = 0x83;
constexpr uint8_t FX_KIND_BEAM = 0x84;
constexpr uint8_t FX_KIND_PULSE = 0x85;
constexpr uint8_t FX_KIND_CHAIN_EMITTER = 0x87;
constexpr uint8_t FX_KIND_MODEL_SPREAD = 0x88;
constexpr uint8_t FX_KIND_POINT_TRAIL = 0x89;
// FXInstance::id: the low 12 bits are the effect id, these its id groups.
constexpr uint16_t FX_ID_GROUP_MASK = 0xe000;
// The names the callers already use for the same values.
constexpr uint8_t kFxEnding = FX_KIND_ENDING;
constexpr uint8_t kFxEmitterKinds = FX_KIND_DRAWN;
constexpr uint8_t kFxKindChild = FX_KIND_EMITTER;          // may own a linked second emitter
constexpr uint8_t kFxKindLight = FX_KIND_LIGHT;            // owns a dynamic light
constexpr uint8_t kFxKindDefinition = FX_KIND_TIMELINE;    // made from a loaded definition
constexpr uint8_t kFxKindFadeA = FX_KIND_GLOW;             // ends through fadeOutA
constexpr uint8_t kFxKindFadeB = FX_KIND_BEAM;             // ends through fadeOutB
constexpr uint8_t kFxKindPlayback = FX_KIND_PULSE;         // runs from its position to its end marker
constexpr uint8_t kFxKindParticleChain = FX_KIND_CHAIN_EMITTER;
constexpr uint8_t kFxKindAttached = FX_KIND_MODEL_SPREAD;  // carries an attached object
constexpr uint8_t kFxKindTable = FX_KIND_POINT_TRAIL;      // sits in the four-entry effect table

// True when an effect of that id matches a kill or stop of `requested`: -1
// matches all; a request with group bits matches every effect sharing one of
// them; else the low 12 bits must be equal.
bool FX_IdMatches(uint16_t id, int32_t requested);

// FXInstance::flags: kept while its definition is unloaded and when its unit
// is dumped.
constexpr uint32_t kFxFlagKept = 0x200000;

// Effects counted by a group (a group frees nothing itself).
struct FxPoolGroup {
    int32_t count = 0;
};

class FXInstance {
public:
    // The header every kind shares.
    FXInstance* next = nullptr;        // active effect list
    FxUpdateFn update = nullptr;       // called by the effect pass; null none
    Instance* owner = nullptr;         // never null while linked (by creators)
    uint32_t ownerSerial = 0;          // orphaned once the owner's serial differs
    uint8_t kind = 0;                  // FX_KIND_..., with FX_KIND_ENDING / FX_KIND_DRAWN
    uint8_t variant = 0;               // kind-specific sub-type
    int16_t endCountdown = -1;         // ticks before it ends; -1 until stopped; 0 ended
    uint16_t id = 0;                   // effect id (low 12 bits) and id-group bits
    uint8_t tagged = 0;                // tag is valid
    int32_t tag = 0;                   // the starting instruction run's tag (script effect values)

    const void* definition = nullptr;
    FXInstance** parentSlot = nullptr;
    void* buffer = nullptr;            // malloc'd working data, or null
    FxNode* particleChain = nullptr;   // kind 0x87
    Particle* particleList = nullptr;  // its own particles (linked through nextInEffect)
    int32_t lightId = 0;               // kind 6
    void* attached = nullptr;          // kind 0x88: attached scene object
    FxPoolGroup* group = nullptr;
    uint32_t definitionId = 0;
    uint32_t flags = 0;                // kFxFlagKept
    int32_t unitId = -1;               // the unit whose level started it; -1 none
    // What a gentle end (Finish) reads and writes.
    uint8_t active = 0;                // set while it runs; Stop clears it
    uint8_t fadeOutCount = 0;          // kinds 1 and 0x87: ticks of the fade-out, 0 none
    uint16_t fadeOutA = 0;             // kind 0x82: frames of the fade-out, 0 none
    uint16_t fadeOutB = 0;             // kind 0x84: the same
    uint32_t spawning = 0;             // kind 10: non-zero while it emits
    int32_t endMarker = -1;            // kind 0x85: -1 until an end is set
    int32_t position = 0;              // kind 0x85
    int32_t endTime = 0;               // kind 0x85
    // Instance effects (FX_CreateInstanceEffect): the colour word and value
    // their effect-set entry is filled with.
    uint32_t colour = 0;
    int32_t value = 0;
    int16_t firstSegment = 0;
    int16_t lastSegment = 0;
    // An effect that follows a point its owner moves each frame: where it
    // stands and the three values the owner hands it (the player's ability
    // effect: meter, cooldown, meter).
    float place[3] = {0.0f, 0.0f, 0.0f};
    float parameters[3] = {0.0f, 0.0f, 0.0f};
    // Kind 10 (timelines; definitionId is the effect definition's id): ticks
    // played and at the last update, the owner's object and the effect tables
    // its instructions read, its event filters, the passes still to play
    // (negative: endless), the finished passes and whether the owner is
    // killed at the end.
    int32_t now = 0;
    int32_t previous = 0;
    const void* objectData = nullptr;
    const void* table = nullptr;
    int32_t filterB = 0;
    int32_t filterA = 0;
    int16_t loops = 0;
    int16_t endPasses = 0;
    uint8_t killOwnerAtEnd = 0;
    // Kind 6 (light effects, variant = the row's type; lightId names its
    // dynamic light): the ray from `segment` (type 0: rayLength along it;
    // type 1: to `secondSegment`), the light's colour and radius at the near
    // and far ends, the ray's mask choice and the light's priority, and the
    // last ray: its start, its end and where it met the world (the end when
    // nothing), with that distance.
    int32_t rayLength = 0;
    int16_t segment = 0;
    int16_t secondSegment = 0;
    uint8_t nearColour[3] = {0, 0, 0};
    uint8_t farColour[3] = {0, 0, 0};
    int32_t nearRadius = 0;
    int32_t farRadius = 0;
    uint8_t narrowMask = 0;
    int16_t priority = 0;
    float rayStart[3] = {0.0f, 0.0f, 0.0f};
    float rayEnd[3] = {0.0f, 0.0f, 0.0f};
    float rayHit[3] = {0.0f, 0.0f, 0.0f};
    float rayHitDistance = 0.0f;
    // Kind 11 (vector fields; endCountdown is the ticks left): the row, and
    // the region it added to the vector-field set (-1 none).
    const uint8_t* row = nullptr;
    int32_t fieldRegion = -1;

    // Ends the effect at once: a light effect's dynamic light goes, a chain
    // emitter's particles go back to the particle system, and the ending bit is
    // set (the next effect pass frees it). Nothing for an ending effect.
    void Stop();
    // Asks the effect to end gracefully, by kind (an emitter counts down its
    // fade-out; kinds without a graceful end are stopped).
    void Finish();

    // Links an effect into the active list: an endless one (countdown -1)
    // behind the first entry of its own kind or with a countdown, else at the
    // head. Returns the entry it went behind, or the former head.
    static FXInstance* LinkActive(FXInstance* effect);
    // A cleared emitter record of the owner on `segment` from the emitter pool
    // (the heap once the pool is empty), not linked; null without a record.
    static FXInstance* CreateEmitter(Instance* owner, int32_t segment);
    // Back to the emitter pool (a heap record to the heap); its light rig, if
    // any, counts one holder fewer.
    static void FreeEmitterRecord(FXInstance* record);

    // A timeline (kind 10) of the loaded effect definition `dtpId` on the
    // owner, linked active: its instructions read the definition's own
    // effect tables, else `table`, else the object's. Null for id 0, an
    // effect definition not loaded, no tables or no record. A nonzero
    // markOwner sets the owner's third flag word bit 0x4.
    static FXInstance* CreateFromDtp(Instance* owner, const void* object, const void* table, uint32_t dtpId,
                                     int32_t filterB = 0, int32_t filterA = 0, int32_t loops = 0,
                                     uint8_t killOwner = 0, uint8_t markOwner = 0);
    // An emitter (kind 1, or 0x87 for row type 2) from emitter row `row` of
    // `table` (null: the object's), on segments A and B (0: the row's), with
    // the countdown (0: the row's emitter life), linked active; null when the
    // row is missing, refused by enabledOnly or its target is empty. `attach`
    // replaces the row's target; a nonzero remap mirrors the segments.
    // From light row `row` of `table` (null: the object's) on `segment` (0:
    // the row's): a row without a ray adds a plain dynamic light and returns
    // null; any other makes a light effect (kind 6) with a dynamic light of
    // its own, linked active. Null when the row is missing, refused by
    // enabledOnly or nothing could be made.
    static FXInstance* CreateLightFromRow(Instance* owner, const void* object, const void* table, int32_t row,
                                          int32_t segment, int32_t enabledOnly);
    // A vector-field effect (kind 11) from field row `row`: a radial region
    // of the row's definition at the owner's position for the row's
    // duration, linked active; null when the row is missing or its data
    // lies outside the tables, or the set has no room.
    static FXInstance* CreateFieldFromRow(Instance* owner, const void* object, const void* table, int32_t row);
    static FXInstance* CreateEmitterFromRow(Instance* instance, const void* object, const void* table, int32_t row,
                                            int32_t segmentA, int32_t countdown, int32_t segmentB, Instance* attach,
                                            int32_t remap, int32_t enabledOnly, const Instance* other);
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

// Unlinks an effect from the active list (through `predecessor` when it is the
// entry before, else found from the head), clears its ending bit and frees what
// its kind owns: an emitter its linked second emitter, a chain emitter its
// particles; emitters go back through FreeEmitterRecord, every other kind to
// the effect pool (or the allocator: its group, when any, counts one fewer).
void FX_FreeInstance(FXInstance* effect, FXInstance* predecessor);
// Stops at once every effect not already ending whose owner is the instance
// (any owner when null) and whose id matches (FX_IdMatches); then the
// instance's dynamic lights of that effect id are released.
void FX_KillInstanceEffects(const Instance* instance, int32_t id);
// Finishes (FXInstance::Finish) every effect but the rings whose owner is the
// instance (any when null) and whose id matches; then gives the instance's
// dynamic lights of that id a fade-out.
void FX_StopInstanceEffects(const Instance* instance, int32_t id);
// The instance's dynamic-light slots of effect id `id` (-1 all): a nonzero
// length becomes their fade length and remaining life; 0 caps an endless or
// longer remaining life at the fade length.
void FX_SetLightFadeOut(const Instance* instance, int32_t length, int32_t id);
// Every effect of the instance (not one already ending) whose id matches
// (FX_IdMatches; -1 every one) takes `value`.
void FX_SetInstanceEffectsValue(const Instance* instance, int32_t value, int32_t id);
// Stops every running effect the instance owns, whatever its id group.
void StopObjectEffects(const Instance* instance);
// An effect of `owner` over segments first..last in id group `idGroup`, filled
// from entry `entry` of the global effect set with a colour word and a value,
// linked active (`id` = idGroup); null without an owner or when the pool is
// empty. Least form: no effect set is loaded, so the record runs without
// drawing anything.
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

// Runs one effect instruction (FxEffectInstruction) for an instance and
// returns the effect it created (null when none). `object` is the owner's
// object (its tracker entry) whose effect tables serve when `table` is null;
// `attach` carries emitters instead of their target; a nonzero enabledOnly
// refuses rows without their enable bit; segment 255 keeps the instruction's
// segment, else replaces it; a created effect gets `tagged` and, when tagged,
// `tag`; a nonzero remap mirrors emitter segments.
FXInstance* FX_RunObjectInstruction(Instance* instance, const void* object, const void* table,
                                    const void* instruction, Instance* attach, int32_t enabledOnly, int32_t segment,
                                    int32_t tagged, uint32_t tag, int32_t remap, const Instance* other);
// One instruction of the instance's own object, untagged, on segment 255,
// attached to `data`, with `flags` as the enabled-only word.
FXInstance* FX_RunInstruction(Instance* instance, const void* instruction, Instance* data, int32_t flags);

// The global effect blend: its value moves towards its target by its rate.
struct FxEffectBlend {
    float value = 1.0f;
    float target = 1.0f;
    float rate = 0.0f;
};
extern FxEffectBlend gFxEffectBlend;

// What the effect calls were asked since the last clear.
struct FxCallLog {
    int32_t runObjectInstruction = 0;
    Instance* lastInstance = nullptr;
    const void* lastInstructions = nullptr;
    int32_t lastSegment = 0;        // the segment override
    int32_t lastMirrored = 0;       // the tagged argument
    uint32_t lastSerial = 0;        // the tag
    int32_t createFromDtp = 0;
    uint32_t lastEffectId = 0;
    int32_t lastArg = 0;            // filterB
    int32_t lastLast = 0;           // killOwner
    int32_t lastExtra = 0;          // loops
    int32_t attachedReleased = 0;
    int32_t weatherResets = 0;
};
FxCallLog& GetFxCallLog();

// Clears the render layer's weather draw records and counters.
void RenderLayer_ResetWeatherState();
