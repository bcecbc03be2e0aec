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
    };
    static constexpr int32_t kMaxCallbacks = 6;
    explicit Sense(Instance* owner) : m_owner(owner) {}
    void AddStimulus(int32_t kind, const void* definition) { m_stimuli.Append(Stimulus{kind, definition}); }
    // False when every callback slot is taken.
    bool AddCallback(int32_t kind, SenseCallback callback);
    int32_t StimulusCount() const { return m_stimuli.Count(); }
    int32_t CallbackCount() const { return m_callbackCount; }
    Instance* Owner() const { return m_owner; }

private:
    Instance* m_owner;
    qel::DynArray<Stimulus> m_stimuli;
    struct Entry {
        int32_t kind = 0;
        SenseCallback callback = nullptr;
    } m_callbacks[kMaxCallbacks];
    int32_t m_callbackCount = 0;
};
