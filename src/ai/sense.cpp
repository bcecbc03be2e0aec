#include "ai/sense.h"

bool Sense::AddCallback(int32_t kind, SenseCallback callback) {
    if (m_callbackCount >= kMaxCallbacks) return false;
    m_callbacks[m_callbackCount++] = Entry{kind, callback};
    return true;
}

bool Sense::EnableStimulusExclusive(const void* definition) {
    int32_t kind = 0;
    bool found = false;
    for (int32_t i = 0; i < m_stimuli.Count(); ++i)
        if (m_stimuli[i].definition == definition) {
            kind = m_stimuli[i].kind;
            found = true;
            break;
        }
    if (!found || definition == nullptr) return false;
    for (int32_t i = 0; i < m_stimuli.Count(); ++i)
        if (m_stimuli[i].kind == kind) m_stimuli[i].enabled = m_stimuli[i].definition == definition;
    return true;
}

void Sense::SetSlots(int32_t value) {
    if (value == 0 || value == 4) {
        for (int32_t slot = 1; slot < kSlots; ++slot) m_slots[slot] = value == 0;
    } else if (value >= 1 && value <= 3) {
        m_slots[value] = false;
    }
}
