// Running visual effects: the records of the active effect list, their pool of
// 4,096 with its in-use byte map, and the few operations the frame update and
// the gameplay code call on them. Least form of the render layer's effects: no
// effect definitions exist yet, so nothing creates an effect from data.
#pragma once
#include <cstdint>

struct Instance;
struct FxNode;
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
constexpr uint8_t kFxKindParticleChain = 0x87;
constexpr uint8_t kFxKindAttached = 0x88;    // carries an attached object
constexpr uint8_t kFxKindTable = 0x89;       // sits in the four-entry effect table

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
    int32_t lightId = 0;               // kind 6
    void* attached = nullptr;          // kind 0x88: attached scene object
    FxPoolGroup* group = nullptr;
    uint32_t definitionId = 0;
    uint32_t flags = 0;                // 0x200000 kept while its definition is unloaded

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

// Releases the previously attached object (through the scene) and stores the
// new one (or none).
void FX_SetAttachedObject(FXInstance* effect, void* object);

// The wind effect: its strength times the wind factor gives the particles' wind.
struct FxWindEffect {
    float strength = 0.0f;
    float factor = 1.0f;
};
extern FxWindEffect* gWindEffect;   // null while no wind effect runs

// What the least forms were asked since the last clear.
struct FxCallLog {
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
