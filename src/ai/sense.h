// A character's own perception of the objects around it: its typed stimuli
// (sensing volumes placed on it, taken from its object data), per stimulus
// kind (0-4) the callbacks its owner installs to filter candidates, give
// their points and decide on the always-inside and sight-ray tests (an empty
// entry is not called), one enable byte per kind, and the instances sensed
// this pass. Each player holds one, filled at its birth. Main thread only.
#pragma once
#include <cstdint>

#include "ai/stimulus_definition.h"
#include "core/containers/dyn_array.h"
#include "core/math/matrix.h"
#include "instance/record/instance_handle.h"

struct Instance;

// Callbacks by table: the filter (owner, other), the point getter (other,
// capacity, out points) -> count, and the always-inside and sight-ray tests.
using SenseFilter = bool (*)(Instance* owner, Instance* other);
using SensePointGetter = int32_t (*)(Instance* other, int32_t capacity, qel::Vector3* out);
using SenseTest = bool (*)(Instance* other);

class Sense {
public:
    static constexpr int32_t kTypes = 5;      // stimulus kinds 0-4
    static constexpr int32_t kTables = 4;
    static constexpr int32_t kAllTypes = 4;   // GetStimuliOfKind: the whole array
    static constexpr int32_t kSlots = kTypes;
    static constexpr int32_t kMaxPoints = 32;   // points a getter may give per candidate
    static constexpr float kDefaultRangeSquared = 10000.0f;
    static constexpr float kSightRaise = 31.605f;
    static constexpr uint32_t kSightRayFlags = 0x2C19E7;
    static constexpr uint32_t kOwnerFlagOwnRange = 0x8;   // owner's first flag word: its own range and sense bone
    static constexpr uint32_t kCandidateFlagSkip = 0x4;

    // One sensing volume (96 bytes in the original layout).
    struct Stimulus {
        int32_t type = 0;
        const void* data = nullptr;    // its StimulusDefinition, read in place, or null
        int32_t durationMs = 0;
        float radiusSquared = 0.0f;
        qel::Matrix4 matrix{};         // placed each pass; row 3 the position
        uint8_t flag = 0;              // 1: a sight ray is required
        uint8_t active = 0;            // the enabled byte: cleared when added
        const StimulusDefinition* Definition() const { return static_cast<const StimulusDefinition*>(data); }
    };
    using StimulusArray = qel::DynArray<Stimulus>;
    // An instance a stimulus found: until `expiry` (game milliseconds).
    struct SensedEntry {
        uint32_t expiry = 0;
        int32_t kind = 0;
        qel::InstanceHandle instance;
    };

    // Empty arrays with room for 16 stimuli, 16 matches and 128 sensed entries
    // each, every callback and enable byte cleared and an empty owner.
    Sense();
    virtual ~Sense();
    Sense(const Sense&) = delete;
    Sense& operator=(const Sense&) = delete;

    // Appends {type, data, duration x 1000 truncated, radius squared, flag},
    // disabled.
    void AddStimulus(int32_t type, float durationSeconds, uint8_t flag, float radius, const void* data);
    // Kind 4: the whole array; any other kind: `matches`, refilled with
    // copies of the stimuli of that kind (valid until the next query).
    const StimulusArray& GetStimuliOfKind(int32_t kind);
    const StimulusArray& GetStimuliOfType(int32_t type) { return GetStimuliOfKind(type); }
    int32_t StimulusCount() const { return stimuli.Count(); }
    const Stimulus& GetStimulus(int32_t i) const { return stimuli[i]; }
    Stimulus& GetStimulus(int32_t i) { return stimuli[i]; }

    // Typed installers; false for a kind outside 0-4.
    bool SetFilter(int32_t kind, SenseFilter f);
    bool SetPointGetter(int32_t kind, SensePointGetter f);
    bool SetAlwaysInsideTest(int32_t kind, SenseTest f);
    bool SetSightRayTest(int32_t kind, SenseTest f);
    // The installed (non-empty) entries of the four tables.
    int32_t CallbackCount() const;

    // The stimuli built from `definition` become active and every other
    // stimulus of their kind inactive; a definition no stimulus uses changes
    // nothing (false then).
    bool EnableStimulusExclusive(const void* definition);
    // The enable bytes of kinds 1-4: 0 all on, 1-3 that one off, 4 all off;
    // other values change nothing.
    void SetSlots(int32_t value);
    bool SlotEnabled(int32_t slot) const { return slot >= 0 && slot < kTypes && enabled[slot] != 0; }

    // ---- The pass ----
    // Places every enabled stimulus of an enabled kind that has a definition:
    // on its marker when it names one the owner has, else in the owner's
    // rotation, offset by the definition's (scaled) offset.
    void UpdateStimulusTransforms();
    // Tests every other live instance near the owner against the stimuli and
    // records what they find.
    void UpdateVisibility();
    // The volume test of one stimulus for a world point.
    bool StimulusContains(const Stimulus& s, const Instance* owner, const Instance* other, const qel::Vector3& point) const;
    // The sight test of one point: both ends raised, true without a required
    // ray or when the kind's sight-ray test declines one, else a ray that
    // hits nothing, the other or a child of it.
    bool HasLineOfSight(const Stimulus& s, Instance* owner, Instance* other, const qel::Vector3& from,
                        const qel::Vector3& to) const;
    // Adds or refreshes the entry of (other, the stimulus's kind).
    SensedEntry* RecordSensed(Instance* other, const Stimulus& s);
    // Kind 4: the sensed array itself; any other kind: the scratch array
    // refilled with that kind's entries (valid until the next query).
    const qel::DynArray<SensedEntry>& GetSensedOfKind(int32_t kind);
    // Entries whose expiry is at or before `nowMs` go (the last entry moves
    // into the gap).
    void ExpireSensed(uint32_t nowMs);

    qel::InstanceHandle owner;
    Instance* Owner() const { return owner.Get(); }
    // What the owner's object data gives for an owner with kOwnerFlagOwnRange:
    // its sense range and the bone kinds 1 and 2 look from.
    float ownRange = 0.0f;
    int32_t senseBone = -1;

    SenseFilter filters[kTypes] = {};
    SensePointGetter pointGetters[kTypes] = {};
    SenseTest alwaysInsideTests[kTypes] = {};
    SenseTest sightRayTests[kTypes] = {};
    uint8_t enabled[kTypes] = {};
    StimulusArray stimuli;
    StimulusArray matches;
    qel::DynArray<SensedEntry> sensed;
    qel::DynArray<SensedEntry> sensedScratch;
    // Rays cast by the last UpdateVisibility (a tally tests read).
    int32_t raysCast = 0;
};
