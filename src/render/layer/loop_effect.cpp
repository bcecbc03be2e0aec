#include "render/layer/loop_effect.h"

namespace {
int32_t s_created = 0;
int32_t s_stopped = 0;
int32_t s_lastStop = -1;
}  // namespace

LoopEffect* LoopEffect::Create(const void* source) {
    if (source == nullptr) return nullptr;
    auto* effect = new LoopEffect;
    effect->source = source;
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
    delete this;
}

int32_t LoopEffect::CreatedCount() { return s_created; }
int32_t LoopEffect::StoppedCount() { return s_stopped; }
int32_t LoopEffect::LastStopArgument() { return s_lastStop; }
