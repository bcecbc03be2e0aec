#include "render/layer/fx_instance.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "instance/instance.h"
#include "render/layer/dynamic_light.h"
#include "render/layer/particle_system.h"

FXInstance* gActiveEffects = nullptr;
FXInstance* gEffectTable[4] = {nullptr, nullptr, nullptr, nullptr};
FxWindEffect* gWindEffect = nullptr;

namespace {
FxCallLog s_log;
}

FxCallLog& GetFxCallLog() { return s_log; }

void RenderLayer_ResetWeatherState() { ++s_log.weatherResets; }

FxEffectPool::FxEffectPool() { Reset(); }

void FxEffectPool::Reset() {
    for (int32_t i = 0; i < kCount; ++i) {
        records[i] = FXInstance{};
        records[i].next = i + 1 < kCount ? &records[i + 1] : nullptr;
        inUse[i] = 0;
    }
    freeList = &records[0];
}

FXInstance* FxEffectPool::Alloc() {
    FXInstance* record = freeList;
    if (!record) return nullptr;
    freeList = record->next;
    *record = FXInstance{};
    inUse[record - records] = 1;
    return record;
}

bool FxEffectPool::Contains(const FXInstance* record) const {
    return record >= records && record < records + kCount;
}

void FxEffectPool::Free(FXInstance* record) {
    if (!Contains(record) || !inUse[record - records]) return;
    inUse[record - records] = 0;
    *record = FXInstance{};
    record->next = freeList;
    freeList = record;
}

int32_t FxEffectPool::InUseCount() const {
    int32_t n = 0;
    for (uint8_t b : inUse) n += b ? 1 : 0;
    return n;
}

FxEffectPool& GetEffectPool() {
    static std::unique_ptr<FxEffectPool> pool(new FxEffectPool);
    return *pool;
}

void FX_ReleaseInstance(FXInstance* record, FxEffectPool& pool) { pool.Free(record); }

void FX_FreeRecord(FXInstance* record) {
    if (!record) return;
    if (record->group) --record->group->count;
    FxEffectPool& pool = GetEffectPool();
    if (pool.Contains(record)) {
        FX_ReleaseInstance(record, pool);
    } else {
        delete record;
    }
}

void FX_SetAttachedObject(FXInstance* effect, void* object) {
    if (!effect) return;
    if (effect->attached && effect->attached != object) ++s_log.attachedReleased;
    effect->attached = object;
}

FXInstance* FXInstance::CreateFromDtp(Instance*, uint32_t effectId, const void*, int32_t arg, int32_t last,
                                      int32_t extra) {
    ++s_log.createFromDtp;
    s_log.lastEffectId = effectId;
    s_log.lastArg = arg;
    s_log.lastLast = last;
    s_log.lastExtra = extra;
    return nullptr;
}

void FX_RunObjectInstruction(Instance* instance, const void*, const void*, const void* instructions, const void*,
                             int32_t, int32_t segment, int32_t mirrored, uint32_t serial, int32_t, const void*) {
    ++s_log.runObjectInstruction;
    s_log.lastInstance = instance;
    s_log.lastInstructions = instructions;
    s_log.lastSegment = segment;
    s_log.lastMirrored = mirrored;
    s_log.lastSerial = serial;
}

void FX_KillInstanceEffects(const Instance* instance, int32_t mode) {
    if (instance == nullptr) return;
    for (FXInstance* e = gActiveEffects; e != nullptr; e = e->next)
        if (e->owner == instance && e->active != 0 && (e->idGroup == 0 || e->idGroup == mode)) e->Stop();
}

void StopObjectEffects(const Instance* instance) {
    if (instance == nullptr) return;
    for (FXInstance* e = gActiveEffects; e != nullptr; e = e->next)
        if (e->owner == instance && e->active != 0) e->Stop();
}

FXInstance* FX_CreateInstanceEffect(Instance* owner, int32_t firstSegment, int32_t lastSegment, int32_t entry,
                                    uint32_t colour, int32_t value, int32_t idGroup) {
    if (owner == nullptr) return nullptr;
    FXInstance* e = GetEffectPool().Alloc();
    if (e == nullptr) return nullptr;
    e->owner = owner;
    e->ownerSerial = owner->serial;
    e->definitionId = static_cast<uint32_t>(entry);
    e->colour = colour;
    e->value = value;
    e->idGroup = idGroup;
    e->firstSegment = static_cast<int16_t>(firstSegment);
    e->lastSegment = static_cast<int16_t>(lastSegment);
    e->active = 1;
    e->next = gActiveEffects;
    gActiveEffects = e;
    return e;
}

void FXInstance::Stop() {
    if (kind & kFxEnding) return;
    active = 0;
    kind |= kFxEnding;
}

void FXInstance::Release(FXInstance* effect, FXInstance* predecessor) {
    if (!effect) return;
    // Unlink: through the predecessor when given, else search from the head, so
    // a wrong predecessor never cuts the list.
    if (predecessor && predecessor->next == effect) {
        predecessor->next = effect->next;
    } else if (gActiveEffects == effect) {
        gActiveEffects = effect->next;
    } else {
        for (FXInstance* e = gActiveEffects; e; e = e->next) {
            if (e->next == effect) {
                e->next = effect->next;
                break;
            }
        }
    }
    effect->next = nullptr;
    effect->kind &= static_cast<uint8_t>(~kFxEnding);
    switch (effect->kind) {
    case kFxKindChild:
        if (effect->child) {
            FX_FreeRecord(effect->child);
            effect->child = nullptr;
        }
        break;
    case kFxKindParticleChain:
        ReleaseNodeChain(effect->particleChain);
        break;
    case kFxKindAttached:
        FX_SetAttachedObject(effect, nullptr);
        std::free(effect->buffer);
        effect->buffer = nullptr;
        break;
    case kFxKindTable:
        FX_SetAttachedObject(effect, nullptr);
        std::free(effect->buffer);
        effect->buffer = nullptr;
        for (FXInstance*& slot : gEffectTable)
            if (slot == effect) slot = nullptr;
        break;
    case 0:
        std::free(effect->buffer);
        effect->buffer = nullptr;
        break;
    default:
        break;
    }
    FX_FreeRecord(effect);
}

void FX_FreeOrphanedEffect(FXInstance* effect, FXInstance* predecessor) {
    if (!effect) return;
    if ((effect->kind & static_cast<uint8_t>(~kFxEnding)) == kFxKindLight) INSTANCE_RemoveDynamicLightByID(effect->lightId);
    effect->kind |= kFxEnding;
    FXInstance::Release(effect, predecessor);
}

void RemoveOrphanedEffects() {
    FXInstance* kept = nullptr;
    for (FXInstance* effect = gActiveEffects; effect;) {
        FXInstance* next = effect->next;
        if (effect->kind & kFxEnding) {
            FXInstance::Release(effect, kept);
        } else if (effect->owner && effect->owner->serial != effect->ownerSerial) {
            FX_FreeOrphanedEffect(effect, kept);
        } else {
            kept = effect;
        }
        effect = next;
    }
}

void FX_RemoveUnitEffects(int32_t unitId) {
    // -1 is "no unit": effects no level started are never a unit's.
    if (unitId == -1) return;
    FXInstance* kept = nullptr;
    for (FXInstance* effect = gActiveEffects; effect;) {
        FXInstance* next = effect->next;
        if (effect->unitId == unitId && (effect->flags & kFxFlagKept) == 0) {
            FX_FreeOrphanedEffect(effect, kept);
        } else {
            kept = effect;
        }
        effect = next;
    }
}
