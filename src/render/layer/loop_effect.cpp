#include "render/layer/loop_effect.h"

#include <algorithm>
#include <vector>

#include "render/layer/fx_instance.h"

namespace {
int32_t s_created = 0;
int32_t s_stopped = 0;
int32_t s_lastStop = -1;

// Every live handle. Kept to the end of the process so that effects still
// running at exit stay reachable.
std::vector<LoopEffect*>& LiveEffects() {
    static auto* live = new std::vector<LoopEffect*>();
    return *live;
}

void Forget(LoopEffect* effect) {
    std::vector<LoopEffect*>& live = LiveEffects();
    live.erase(std::remove(live.begin(), live.end(), effect), live.end());
}

// An effect no reference names any more can never be placed or stopped again:
// it ends (a one-shot rotation loop whose key was cleared is such an effect).
bool Orphaned(const LoopEffect* effect) {
    const uint16_t index = effect->GetWeakRefSlotIndex();
    if (index == 0) return true;
    const qel::WeakRefSlot* slot = qel::WeakRef::GetSlot(index);
    return slot == nullptr || slot->count <= 1;
}

void EndOrphans() {
    std::vector<LoopEffect*> orphans;
    for (LoopEffect* effect : LiveEffects())
        if (Orphaned(effect)) orphans.push_back(effect);
    for (LoopEffect* effect : orphans) {
        if (FXInstance* record = effect->Effect()) record->Stop();
        Forget(effect);
        delete effect;
    }
}
}  // namespace

LoopEffect* LoopEffect::Create(const void* source) {
    if (source == nullptr) return nullptr;
    EndOrphans();
    FXInstance* record = GetEffectPool().Alloc();
    if (record == nullptr) return nullptr;
    record->kind = FX_KIND_LOOP;
    record->definition = source;
    record->endCountdown = -1;
    record->active = 1;
    FXInstance::LinkActive(record);
    auto* effect = new LoopEffect;
    effect->source = source;
    effect->m_effect = record;
    LiveEffects().push_back(effect);
    ++s_created;
    return effect;
}

void LoopEffect::Place(const float where[4]) {
    for (int32_t k = 0; k < 4; ++k) placement[k] = where[k];
    ++placedCount;
}

void LoopEffect::Stop(int32_t argument) {
    ++s_stopped;
    s_lastStop = argument;
    // The record ends now and the next effect pass frees it; the handle
    // goes at once, so no holder reaches it any more.
    if (m_effect != nullptr) m_effect->Stop();
    Forget(this);
    delete this;
}

LoopEffect* LoopEffect::OfEffect(const FXInstance* effect) {
    if (effect == nullptr) return nullptr;
    for (LoopEffect* handle : LiveEffects())
        if (handle->m_effect == effect) return handle;
    return nullptr;
}

void LoopEffect::EffectFreed(const FXInstance* effect) {
    LoopEffect* handle = OfEffect(effect);
    if (handle == nullptr) return;
    Forget(handle);
    delete handle;
}

int32_t LoopEffect::CreatedCount() { return s_created; }
int32_t LoopEffect::StoppedCount() { return s_stopped; }
int32_t LoopEffect::LastStopArgument() { return s_lastStop; }
int32_t LoopEffect::LiveCount() { return static_cast<int32_t>(LiveEffects().size()); }
