#include "render/layer/loop_effect.h"

#include <algorithm>
#include <vector>

namespace {
int32_t s_created = 0;
int32_t s_stopped = 0;
int32_t s_lastStop = -1;

// Every live effect; the render layer's effect list owns them. Kept to the end
// of the process so that effects still running at exit stay reachable.
std::vector<LoopEffect*>& LiveEffects() {
    static auto* live = new std::vector<LoopEffect*>();
    return *live;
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
    std::vector<LoopEffect*>& live = LiveEffects();
    for (size_t i = 0; i < live.size();) {
        if (!Orphaned(live[i])) {
            ++i;
            continue;
        }
        LoopEffect* effect = live[i];
        live[i] = live.back();
        live.pop_back();
        delete effect;
    }
}
}  // namespace

LoopEffect* LoopEffect::Create(const void* source) {
    if (source == nullptr) return nullptr;
    EndOrphans();
    auto* effect = new LoopEffect;
    effect->source = source;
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
    std::vector<LoopEffect*>& live = LiveEffects();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    delete this;
}

int32_t LoopEffect::CreatedCount() { return s_created; }
int32_t LoopEffect::StoppedCount() { return s_stopped; }
int32_t LoopEffect::LastStopArgument() { return s_lastStop; }
int32_t LoopEffect::LiveCount() { return static_cast<int32_t>(LiveEffects().size()); }
