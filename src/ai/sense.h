// What an instance perceives and offers to be perceived: its stimuli (one per
// stimulus definition of its data) and the callbacks the sense code calls.
// Least form: the stimuli are kept, nothing perceives them yet.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"

struct Instance;

using SenseCallback = void (*)(Instance* owner, int32_t kind, void* data);

class Sense {
public:
    struct Stimulus {
        int32_t kind = 0;
        const void* definition = nullptr;   // the data's record, read in place
        bool enabled = true;
    };
    // The enable table's slots (0-4), all on at first.
    static constexpr int32_t kSlots = 5;
    static constexpr int32_t kMaxCallbacks = 6;
    explicit Sense(Instance* owner) : m_owner(owner) {}
    void AddStimulus(int32_t kind, const void* definition) { m_stimuli.Append(Stimulus{kind, definition}); }
    // False when every callback slot is taken.
    bool AddCallback(int32_t kind, SenseCallback callback);
    int32_t StimulusCount() const { return m_stimuli.Count(); }
    int32_t CallbackCount() const { return m_callbackCount; }
    Instance* Owner() const { return m_owner; }
    const Stimulus& GetStimulus(int32_t i) const { return m_stimuli[i]; }
    // The stimuli built from `definition` are switched on and every other
    // stimulus of their kind off; a definition no stimulus uses changes
    // nothing. False then.
    bool EnableStimulusExclusive(const void* definition);
    // Slots 1-4 of the enable table: 0 all on, 1-3 that slot off, 4 all off;
    // other values change nothing.
    void SetSlots(int32_t value);
    bool SlotEnabled(int32_t slot) const { return slot >= 0 && slot < kSlots && m_slots[slot]; }

private:
    Instance* m_owner;
    qel::DynArray<Stimulus> m_stimuli;
    struct Entry {
        int32_t kind = 0;
        SenseCallback callback = nullptr;
    } m_callbacks[kMaxCallbacks];
    int32_t m_callbackCount = 0;
    bool m_slots[kSlots] = {true, true, true, true, true};
};
