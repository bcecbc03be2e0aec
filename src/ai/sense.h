// A character's stimulus source: its typed stimulus entries, taken from its
// object data, and per stimulus type (0-4) the callbacks its owner installs
// to filter candidate objects and to give their positions (four tables, an
// empty entry is not called), and one enable byte per type. Each player holds
// one, filled at its birth. Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "instance/record/instance_handle.h"

struct Instance;

using SenseCallback = void (*)(Instance* owner, int32_t type, void* data);

class Sense {
public:
    static constexpr int32_t kTypes = 5;      // stimulus types 0-4
    static constexpr int32_t kTables = 4;
    static constexpr int32_t kAllTypes = 4;   // GetStimuliOfType: the whole array
    // The enable bytes' old name: one per stimulus type.
    static constexpr int32_t kSlots = kTypes;

    struct Stimulus {
        int32_t type = 0;
        const void* data = nullptr;    // the stimulus data record, read in place
        int32_t durationMs = 0;
        float radiusSquared = 0.0f;
        uint32_t words[16] = {};
        uint8_t flag = 0;
        uint8_t active = 0;            // cleared when added; the owner's code reads only active entries
        uint8_t bytes[2] = {0, 0};
        uint32_t more[3] = {};
    };
    struct Record16 {
        uint32_t words[4] = {};
    };

    // Empty arrays with room for 16 stimuli, 16 matches and 128 of each
    // 16-byte record, every callback cleared, every type enabled and an empty
    // owner.
    Sense();
    virtual ~Sense();
    Sense(const Sense&) = delete;
    Sense& operator=(const Sense&) = delete;

    // Appends {type, data, duration x 1000 truncated, radius squared, flag}.
    void AddStimulus(int32_t type, float durationSeconds, uint8_t flag, float radius, const void* data);
    // Type 4: the whole array; any other type: `matches`, refilled with copies
    // of the stimuli of that type.
    const qel::DynArray<Stimulus>& GetStimuliOfType(int32_t type);
    int32_t StimulusCount() const { return stimuli.Count(); }
    const Stimulus& GetStimulus(int32_t i) const { return stimuli[i]; }

    // Installs a callback in table `table` (0-3) for a stimulus type (0-4);
    // false out of range.
    bool SetCallback(int32_t table, int32_t type, SenseCallback callback);
    SenseCallback GetCallback(int32_t table, int32_t type) const;
    // The installed (non-empty) entries of the four tables.
    int32_t CallbackCount() const;

    // The stimuli built from `definition` become active and every other
    // stimulus of their type inactive; a definition no stimulus uses changes
    // nothing (false then).
    bool EnableStimulusExclusive(const void* definition);
    // The enable bytes of types 1-4: 0 all on, 1-3 that one off, 4 all off;
    // other values change nothing.
    void SetSlots(int32_t value);
    bool SlotEnabled(int32_t slot) const { return slot >= 0 && slot < kTypes && enabled[slot] != 0; }

    qel::InstanceHandle owner;
    Instance* Owner() const { return owner.Get(); }

    SenseCallback callbacks[kTables][kTypes] = {};
    // The byte per stimulus type: its enable flag for the state control's
    // slot switch, on from the start (0 switches a type's entries off).
    uint8_t enabled[kTypes] = {1, 1, 1, 1, 1};
    qel::DynArray<Stimulus> stimuli;
    qel::DynArray<Stimulus> matches;
    qel::DynArray<Record16> records[2];
};
