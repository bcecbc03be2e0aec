// The point of interest the investigating and searching behaviours keep: who
// made it, where, when it was stored and the source's navigation layer value.
// A position whose x is the largest float is no point at all. Main thread only.
#pragma once
#include <cstdint>

#include "ai/game_time.h"
#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

struct Instance;

struct StimulusRecord {
    static constexpr float kUnset = 3.4028235e38f;
    qel::InstanceHandle source;
    qel::Vector3 position{kUnset, kUnset, kUnset, 0.0f};
    GameTime time{};
    int32_t area = -1;

    bool IsSet() const { return position.x != kUnset; }
};

// The navigation layer value of an instance: an enemy's kit layer, -1 for
// anything that walks no layer of ours.
int32_t InstanceAreaValue(const Instance* instance);
// All four fields, the time now.
void SetStimulus(StimulusRecord& record, Instance* source, const qel::Vector3& position);
// No point, area -1, no source.
void ResetStimulus(StimulusRecord& record);
