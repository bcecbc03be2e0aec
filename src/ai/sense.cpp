#include "ai/sense.h"

Sense::Sense() {
    stimuli.Reserve(16);
    matches.Reserve(16);
    for (qel::DynArray<Record16>& r : records) r.Reserve(128);
}

Sense::~Sense() = default;

void Sense::AddStimulus(int32_t type, float durationSeconds, uint8_t flag, float radius, const void* data) {
    Stimulus s;
    s.type = type;
    s.data = data;
    s.durationMs = static_cast<int32_t>(durationSeconds * 1000.0f);
    s.radiusSquared = radius * radius;
    s.flag = flag;
    s.active = 0;
    stimuli.Append(s);
}

const qel::DynArray<Sense::Stimulus>& Sense::GetStimuliOfType(int32_t type) {
    if (type == kAllTypes) return stimuli;
    matches.Clear();
    for (int32_t i = 0; i < stimuli.Count(); ++i)
        if (stimuli[i].type == type) matches.Append(stimuli[i]);
    return matches;
}

bool Sense::SetCallback(int32_t table, int32_t type, SenseCallback callback) {
    if (table < 0 || table >= kTables || type < 0 || type >= kTypes) return false;
    callbacks[table][type] = callback;
    return true;
}

SenseCallback Sense::GetCallback(int32_t table, int32_t type) const {
    return table >= 0 && table < kTables && type >= 0 && type < kTypes ? callbacks[table][type] : nullptr;
}

int32_t Sense::CallbackCount() const {
    int32_t n = 0;
    for (const auto& table : callbacks)
        for (SenseCallback c : table) n += c != nullptr ? 1 : 0;
    return n;
}

bool Sense::EnableStimulusExclusive(const void* definition) {
    if (definition == nullptr) return false;
    int32_t type = 0;
    bool found = false;
    for (int32_t i = 0; i < stimuli.Count() && !found; ++i)
        if (stimuli[i].data == definition) {
            type = stimuli[i].type;
            found = true;
        }
    if (!found) return false;
    for (int32_t i = 0; i < stimuli.Count(); ++i)
        if (stimuli[i].type == type) stimuli[i].active = stimuli[i].data == definition ? 1 : 0;
    return true;
}

void Sense::SetSlots(int32_t value) {
    if (value == 0 || value == 4) {
        for (int32_t type = 1; type < kTypes; ++type) enabled[type] = value == 0 ? 1 : 0;
    } else if (value >= 1 && value <= 3) {
        enabled[value] = 0;
    }
}
