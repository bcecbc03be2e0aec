/*
 * Keeps the life cycle of effect records: they come from fixed pools, join one active list, are
 * stopped or faded out by owner and id, and are finally unlinked and given back. Ending is split
 * in two. Stop only marks a record and drops what it holds elsewhere, so list walks may call it
 * freely; RemoveOrphanedEffects later frees the marked ones, along with those whose owner's serial
 * has changed. FX_FreeInstance is where a record's origin matters, since it may lie in the general
 * pool, in the emitter pool or in a block of its own, and each goes back a different way.
 */
#include "render/layer/fx_instance.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "core/fields/vector_field.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "render/layer/beam.h"
#include "render/layer/dynamic_light.h"
#include "render/layer/fx_emitter.h"
#include "render/layer/glow.h"
#include "render/layer/loop_effect.h"
#include "render/layer/particle_system.h"
#include "render/layer/ring.h"
#include "render/layer/segment_trail.h"
#include "render/layer/point_trail.h"
#include "render/layer/model_spread.h"

// Head of the singly linked list through next. LinkActive inserts into it and FX_FreeInstance
// takes out; the walks in between rely on Stop and Finish leaving the links alone.
FXInstance* gActiveEffects = nullptr;
FXInstance* gEffectTable[4] = {nullptr, nullptr, nullptr, nullptr};
FxWindEffect* gWindEffect = nullptr;
FxEffectBlend gFxEffectBlend;

namespace {
FxCallLog s_log;
}

FxCallLog& GetFxCallLog() { return s_log; }

void RenderLayer_ResetWeatherState() { ++s_log.weatherResets; }

FxEffectPool::FxEffectPool() { Reset(); }

// Puts every record back on the free list in array order. Active list links are not touched, so no
// pool record may still be linked there when this runs.
void FxEffectPool::Reset() {
    for (int32_t i = 0; i < kCount; ++i) {
        records[i] = FXInstance{};
        records[i].next = i + 1 < kCount ? &records[i + 1] : nullptr;
        inUse[i] = 0;
    }
    freeList = &records[0];
}

// Returns null when the pool is dry; unlike the emitters there is no heap record to fall back on.
FXInstance* FxEffectPool::Alloc() {
    FXInstance* record = freeList;
    if (!record) return nullptr;
    // The link must be read before the record is cleared, because clearing wipes next.
    freeList = record->next;
    *record = FXInstance{};
    inUse[record - records] = 1;
    return record;
}

// Tells pool records from separately allocated ones; the freeing code picks its way of release by
// this answer.
bool FxEffectPool::Contains(const FXInstance* record) const {
    return record >= records && record < records + kCount;
}

// The range test comes first because the index into inUse is only valid for pool records. The
// inUse test makes a second free of the same record do nothing, which would otherwise put it on
// the free list twice and hand it out to two effects.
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

// Replacing an object by a different one or by null counts one release in the log; setting the
// same object again counts none.
void FX_SetAttachedObject(FXInstance* effect, void* object) {
    if (!effect) return;
    if (effect->attached && effect->attached != object) ++s_log.attachedReleased;
    effect->attached = object;
}

// A request is one of three things: -1 matches everything, one with group bits matches ids sharing
// at least one of those bits, and a plain number is compared with the low 12 bits alone. So a
// request of 5 matches an id of 0x3005, as 0x3005 & 0xfff is 5.
bool FX_IdMatches(uint16_t id, int32_t requested) {
    if (requested == -1) return true;
    if (requested & FX_ID_GROUP_MASK) return (id & requested & FX_ID_GROUP_MASK) != 0;
    return (id & 0x0fff) == requested;
}

namespace {
// The dynamic-light id a kill or stop passes on: -1 stays, a group request
// becomes 0x1000, which no 12-bit effect id equals.
int32_t LightId(int32_t id) { return id != -1 && (id & FX_ID_GROUP_MASK) ? 0x1000 : id; }
}  // namespace

// A null instance means the effects of all owners, but then the dynamic lights are left alone.
// Records already ending are passed over, and the matching ones stay linked until the next
// cleanup.
void FX_KillInstanceEffects(const Instance* instance, int32_t id) {
    for (FXInstance* e = gActiveEffects; e != nullptr; e = e->next) {
        if (e->kind & FX_KIND_ENDING) continue;
        if (instance != nullptr && e->owner != instance) continue;
        if (FX_IdMatches(e->id, id)) e->Stop();
    }
    if (instance == nullptr) return;
    INSTANCE_RemoveDynamicLights(instance, LightId(id));
}

// Here a null instance selects the effects without an owner, not all effects as in the kill and
// stop functions.
void FX_SetInstanceEffectsValue(const Instance* instance, int32_t value, int32_t id) {
    for (FXInstance* e = gActiveEffects; e != nullptr; e = e->next)
        if (e->owner == instance && (e->kind & FX_KIND_ENDING) == 0 && FX_IdMatches(e->id, id)) e->value = value;
}

// The gentle counterpart of the kill: Finish lets effects with a fade-out run it. Rings are left
// to run their course. The length 0 passed for the lights makes each fade over its own stored
// fadeOut.
void FX_StopInstanceEffects(const Instance* instance, int32_t id) {
    for (FXInstance* e = gActiveEffects; e != nullptr; e = e->next) {
        if (e->kind == FX_KIND_RING) continue;
        if (instance != nullptr && e->owner != instance) continue;
        if (FX_IdMatches(e->id, id)) e->Finish();
    }
    if (instance != nullptr) FX_SetLightFadeOut(instance, 0, LightId(id));
}

// A nonzero length replaces both the fade and the remaining life. With length 0, a light that is
// endless (-1) or has more life than its fade is cut down to the fade: with fadeOut 20, a life of
// 100 becomes 20 while a life of 5 stays 5. A null instance matches no slot.
void FX_SetLightFadeOut(const Instance* instance, int32_t length, int32_t id) {
    for (InstanceDynamicLight& slot : gDynamicLights) {
        if (slot.instance == nullptr || slot.instance != instance) continue;
        if (id != -1 && slot.effectId != id) continue;
        if (length != 0) {
            slot.fadeOut = static_cast<int16_t>(length);
            slot.life = length;
        } else if (slot.life == -1 || slot.life > slot.fadeOut) {
            slot.life = slot.fadeOut;
        }
    }
}

void StopObjectEffects(const Instance* instance) {
    if (instance == nullptr) return;
    for (FXInstance* e = gActiveEffects; e != nullptr; e = e->next)
        if (e->owner == instance && e->active != 0) e->Stop();
}

// Makes a general record and links it at once. It returns null without an owner or when the pool
// is empty.
FXInstance* FX_CreateInstanceEffect(Instance* owner, int32_t firstSegment, int32_t lastSegment, int32_t entry,
                                    uint32_t colour, int32_t value, int32_t idGroup) {
    if (owner == nullptr) return nullptr;
    FXInstance* e = GetEffectPool().Alloc();
    if (e == nullptr) return nullptr;
    e->owner = owner;
    // Kept to compare with the owner's serial later; once they differ, RemoveOrphanedEffects
    // treats the effect as orphaned.
    e->ownerSerial = owner->serial;
    e->definitionId = static_cast<uint32_t>(entry);
    e->colour = colour;
    e->value = value;
    e->id = static_cast<uint16_t>(idGroup);
    e->firstSegment = static_cast<int16_t>(firstSegment);
    e->lastSegment = static_cast<int16_t>(lastSegment);
    e->active = 1;
    FXInstance::LinkActive(e);
    return e;
}

// Ends the effect at once but does not free or unlink it. The ending bit is set last because the
// tests above compare the plain kind, and it makes a repeated call return early.
void FXInstance::Stop() {
    if (kind & FX_KIND_ENDING) return;
    if (kind == FX_KIND_LIGHT) INSTANCE_RemoveEffectLightByID(lightId);
    if (kind == FX_KIND_FIELD) {
        // The region is given up here, while the definition it was made from is still on the
        // record; -1 then marks that none is held.
        qel::VectorField_RemoveRegion(fieldRegion, static_cast<const qel::VectorFieldDef*>(definition));
        fieldRegion = -1;
    }
    if (kind == FX_KIND_CHAIN_EMITTER) {
        // Without a particle system there are no particles to release, so one is not created just
        // for this.
        if (ParticleSystem* system = PeekParticleSystem()) FX_ReleaseChainParticles(this, *system);
    }
    active = 0;
    kind |= FX_KIND_ENDING;
}

namespace {
// The countdown becomes the fade-out unless it already runs and is shorter.
void ShortenCountdown(FXInstance* e, int32_t fadeOut) {
    // With a fade-out of 30, an endless countdown (-1) or one of 50 becomes 30, while one of 10
    // stays, so repeated calls never prolong an ending.
    if (e->endCountdown == -1 || e->endCountdown > fadeOut) e->endCountdown = static_cast<int16_t>(fadeOut);
}
}  // namespace

// Asks the effect to end in its own way. The switch sees the kind with its ending bit, so a
// stopped effect matches none of the named cases.
void FXInstance::Finish() {
    switch (kind) {
    case FX_KIND_EMITTER:
    case FX_KIND_CHAIN_EMITTER:
        if (fadeOutCount != 0) {
            ShortenCountdown(this, fadeOutCount);
        } else if (kind == FX_KIND_EMITTER) {
            Stop();
        } else {
            // Spawns no more and lives on until its particles are gone.
            endCountdown = 0;
        }
        break;
    case FX_KIND_TIMELINE:
        // Ends after the pass in progress.
        spawning = 0;
        loops = 0;
        break;
    case FX_KIND_GLOW:
    case FX_KIND_BEAM: {
        // Glows and beams keep their fade-out length in different fields.
        const uint16_t fadeOut = kind == FX_KIND_GLOW ? fadeOutA : fadeOutB;
        if (fadeOut != 0) {
            ShortenCountdown(this, fadeOut);
        } else {
            Stop();
        }
        break;
    }
    case FX_KIND_PULSE:
        // An endless hold ends now: it fades out from full strength.
        if (endMarker == -1) {
            endMarker = position;
            // The product is formed in 64 bits and clamped, so a large position cannot overflow; a
            // position of 100 gives an endTime of 1600.
            endTime = static_cast<int32_t>(
                std::clamp<int64_t>(static_cast<int64_t>(position) * 16, INT32_MIN, INT32_MAX));
        }
        break;
    default:
        // Ending kinds included: Stop does nothing for them.
        Stop();
        break;
    }
}

// An endless effect goes behind the first record that has its kind or a running countdown; if
// there is none, or the effect has a countdown itself, it becomes the head. With endless records
// of kinds G, B, G in the list, a new B lands right after the first B. Returns the record it was
// put behind, or the former head when it went in front.
FXInstance* FXInstance::LinkActive(FXInstance* effect) {
    FXInstance* head = gActiveEffects;
    if (effect->endCountdown == -1 && head != nullptr) {
        for (FXInstance* e = head; e != nullptr; e = e->next) {
            if (e->kind == effect->kind || e->endCountdown != -1) {
                effect->next = e->next;
                e->next = effect;
                return e;
            }
        }
    }
    effect->next = head;
    gActiveEffects = effect;
    return head;
}

FXEmitterPool::FXEmitterPool() { Reset(); }

void FXEmitterPool::Reset() {
    for (int32_t i = 0; i < kCount; ++i) {
        records[i] = FXEmitter{};
        records[i].next = i + 1 < kCount ? &records[i + 1] : nullptr;
    }
    freeList = &records[0];
    inUse = 0;
}

// Compares byte addresses, since an emitter record is larger than the FXInstance header the
// pointer is typed as.
bool FXEmitterPool::Contains(const FXInstance* record) const {
    const auto* p = reinterpret_cast<const unsigned char*>(record);
    const auto* first = reinterpret_cast<const unsigned char*>(records);
    return p >= first && p < first + sizeof(records);
}

FXEmitterPool& GetEmitterPool() {
    static std::unique_ptr<FXEmitterPool> pool(new FXEmitterPool);
    return *pool;
}

// Takes a pool record or, when the pool is empty, one from the heap, which inUse does not count.
// The record is not put on the active list here. The owner may be null; the serial is then 0 and
// the orphan test skips it.
FXInstance* FXInstance::CreateEmitter(Instance* owner, int32_t segment) {
    FXEmitterPool& pool = GetEmitterPool();
    FXEmitter* record = pool.freeList;
    if (record != nullptr) {
        pool.freeList = static_cast<FXEmitter*>(record->next);
        ++pool.inUse;
        *record = FXEmitter{};
    } else {
        record = new (std::nothrow) FXEmitter;
        if (record == nullptr) return nullptr;
    }
    record->owner = owner;
    record->ownerSerial = owner != nullptr ? owner->serial : 0;
    record->kind = FX_KIND_EMITTER;
    record->variant = 0;
    record->update = FX_UpdateEmitter;
    record->segmentA = static_cast<int16_t>(segment);
    record->active = 1;
    if (owner != nullptr) owner->markerBits |= kInstanceMarkerEffects;
    record->floorHandle = qel::InstanceHandle{};
    return record;
}

// Sorts the record by origin: emitter pool, general pool, otherwise heap. Both pools must be ruled
// out before the delete at the end, which is valid only for a heap record. Null is accepted, so a
// missing linked emitter needs no test by the caller.
void FXInstance::FreeEmitterRecord(FXInstance* record) {
    if (record == nullptr) return;
    FXEmitterPool& pool = GetEmitterPool();
    if (pool.Contains(record)) {
        auto* emitter = static_cast<FXEmitter*>(record);
        if (emitter->lightingRig != kParticleNoRig && emitter->lightingRig < kChainNodeCount) {
            // The rig's use is given back before the record is cleared, because clearing resets
            // lightingRig to none. The range test keeps the index inside chainNodes.
            if (ParticleSystem* system = PeekParticleSystem()) --system->chainNodes[emitter->lightingRig].useCount;
        }
        *emitter = FXEmitter{};
        emitter->next = pool.freeList;
        pool.freeList = emitter;
        --pool.inUse;
        return;
    }
    FxEffectPool& general = GetEffectPool();
    if (general.Contains(record)) {
        // A general record of an emitter kind carries no emitter fields.
        general.Free(record);
        return;
    }
    auto* emitter = static_cast<FXEmitter*>(record);
    if (emitter->lightingRig != kParticleNoRig && emitter->lightingRig < kChainNodeCount) {
        if (ParticleSystem* system = PeekParticleSystem()) --system->chainNodes[emitter->lightingRig].useCount;
    }
    delete emitter;
}

namespace {
// Returns an effect record to its pool (one allocated outside the pool to the
// allocator); its group counts one fewer.
void FX_ReleaseInstance(FXInstance* record) {
    // The group's count must drop while the record is intact, as both ways of release lose the
    // group pointer.
    if (record->group) --record->group->count;
    FxEffectPool& pool = GetEffectPool();
    if (pool.Contains(record)) {
        pool.Free(record);
    } else {
        delete record;
    }
}

// True for pool emitters and for heap ones, which lie in neither pool. A general record has only
// the header, so reading emitter fields such as linkedEmitter from it would run past its end.
bool IsEmitterRecord(const FXInstance* record) {
    return GetEmitterPool().Contains(record) || !GetEffectPool().Contains(record);
}
}  // namespace

// Unlinks first, then releases by kind. Cases that return have disposed of the whole record; those
// that break leave a general record for FX_ReleaseInstance at the end.
void FX_FreeInstance(FXInstance* effect, FXInstance* predecessor) {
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
    // A stopped effect still carries the ending bit, which would keep it from matching its kind
    // below and so from releasing what it owns.
    effect->kind &= static_cast<uint8_t>(~FX_KIND_ENDING);
    switch (effect->kind) {
    case FX_KIND_EMITTER:
        if (IsEmitterRecord(effect)) {
            auto* emitter = static_cast<FXEmitter*>(effect);
            // The linked emitter is reached only through this record, so it goes before the record
            // does.
            FXInstance::FreeEmitterRecord(emitter->linkedEmitter);
            emitter->linkedEmitter = nullptr;
        }
        FXInstance::FreeEmitterRecord(effect);
        return;
    case FX_KIND_CHAIN_EMITTER:
        // Particles and node chain hang on the record's header and have to be released before it
        // is freed. After a Stop the particles have been through this call already.
        if (ParticleSystem* system = PeekParticleSystem()) FX_ReleaseChainParticles(effect, *system);
        ReleaseNodeChain(effect->particleChain);
        FXInstance::FreeEmitterRecord(effect);
        return;
    case kFxKindAttached:
        FX_SetAttachedObject(effect, nullptr);
        std::free(effect->buffer);
        effect->buffer = nullptr;
        // Model spreads are blocks of their own with their state bytes and
        // point buffers.
        if (!GetEffectPool().Contains(effect)) {
            FX_FreeModelSpread(static_cast<FXModelSpread*>(effect));
            return;
        }
        break;
    case kFxKindTable:
        FX_SetAttachedObject(effect, nullptr);
        std::free(effect->buffer);
        effect->buffer = nullptr;
        // Clears table slots pointing at this effect, which would otherwise dangle.
        for (FXInstance*& slot : gEffectTable)
            if (slot == effect) slot = nullptr;
        // Point trails are blocks of their own with their point buffer.
        if (!GetEffectPool().Contains(effect)) {
            FX_FreePointTrail(static_cast<FXPointTrail*>(effect));
            return;
        }
        break;
    case FX_KIND_SEGMENT_TRAIL:
        std::free(effect->buffer);
        effect->buffer = nullptr;
        // Trails made from rows are records of their own.
        if (!GetEffectPool().Contains(effect)) {
            TRAIL_Free(static_cast<FXSegmentTrail*>(effect));
            return;
        }
        break;
    case FX_KIND_GLOW:
        // Glows are blocks of their own with their colour list behind them.
        if (!GetEffectPool().Contains(effect)) {
            GLOW_Free(static_cast<FXGlow*>(effect));
            return;
        }
        break;
    case FX_KIND_BEAM:
        if (!GetEffectPool().Contains(effect)) {
            BEAM_Free(static_cast<FXBeam*>(effect));
            return;
        }
        break;
    case FX_KIND_RING:
        if (!GetEffectPool().Contains(effect)) {
            FX_FreeRing(static_cast<FXRing*>(effect));
            return;
        }
        break;
    case FX_KIND_PULSE:
        if (!GetEffectPool().Contains(effect)) {
            FX_FreePulse(static_cast<FXPulse*>(effect));
            return;
        }
        break;
    // Told while the record is still intact; the release follows below.
    case FX_KIND_LOOP: LoopEffect::EffectFreed(effect); break;
    default:
        break;
    }
    FX_ReleaseInstance(effect);
}

void FX_FreeOrphanedEffect(FXInstance* effect, FXInstance* predecessor) {
    if (!effect) return;
    // Stop has to come first: it removes the light or field region the effect holds, which
    // FX_FreeInstance does not do.
    effect->Stop();
    FX_FreeInstance(effect, predecessor);
}

// Frees stopped effects and those whose owner's serial no longer matches. Effects without an owner
// stay until they are stopped.
void RemoveOrphanedEffects() {
    if (ObjectTracker_ObjectsReleased()) FX_ReleaseObjectParticles();
    FXInstance* kept = nullptr;
    for (FXInstance* effect = gActiveEffects; effect;) {
        // Read before the record can be freed. kept moves on only past survivors, so it is the
        // true predecessor and each unlink avoids a search from the head.
        FXInstance* next = effect->next;
        if (effect->kind & kFxEnding) {
            FX_FreeInstance(effect, kept);
        } else if (effect->owner && effect->owner->serial != effect->ownerSerial) {
            FX_FreeOrphanedEffect(effect, kept);
        } else {
            kept = effect;
        }
        effect = next;
    }
}

// Removes a unit's effects at once rather than marking them, except those flagged kFxFlagKept,
// which outlive the unit.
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
