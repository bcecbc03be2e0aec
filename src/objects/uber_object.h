// Least form of the uber object as other subsystems reach it: the section
// record an uber object's section instance carries as its family data, and the
// composite record the composite instance carries, each recognised by its tag.
// The uber object family replaces the records behind these names.
#pragma once
#include <cstdint>

#include "instance/instance.h"
#include "instance/instance_handle.h"
#include "script/script_sequence.h"

inline constexpr uint32_t kUberObjectSectionTag = 0xF0012345u;

struct UberObjectSection {
    uint32_t tag = kUberObjectSectionTag;
    // The instance credited with the section: set by damage (and by script).
    qel::InstanceHandle dibs;
    // The section's state; below 0 while none was entered.
    int32_t state = -1;

    // Enters a state with its two arguments. Least form until the family's
    // states exist: the state is recorded.
    static void EnterState(UberObjectSection* section, int32_t state, int32_t a, int32_t b);
};

// The instance's uber-object section: its family record when that record holds
// the section tag, else null.
UberObjectSection* GetUberObjectSection(const Instance* instance);

inline constexpr uint32_t kUberObjectCompositeTag = 0xFEA51B1Eu;
inline constexpr int32_t kUberObjectMaxSections = 32;

// The composite: its section instances by index and whether all are born.
struct UberObjectComposite {
    uint32_t tag = kUberObjectCompositeTag;
    uint8_t allSectionsBorn = 0;
    int32_t sectionCount = 0;
    qel::InstanceHandle sections[kUberObjectMaxSections];

    // Section i's live instance; null for an index outside 0 .. count - 1 or
    // a section that is gone.
    static Instance* GetSectionInstance(const UberObjectComposite* composite, int32_t i);
};

// The instance's composite record: its family record when that record holds
// the composite tag, else null.
UberObjectComposite* GetUberObjectComposite(const Instance* instance);

// What a script waits on until all sections of an uber object are born.
// While the instance of the intro is not there it reports running whatever
// was stopped; once it is, running while not stopped and its composite says
// the sections are not all born (an instance without a composite: finished).
class WaitForAllSectionsBirthSequence : public qel::ScriptSequence {
public:
    explicit WaitForAllSectionsBirthSequence(uint32_t introUniqueId) : m_introUniqueId(introUniqueId) {}
    const char* GetTypeName() const override { return "WaitForAllSectionsBirthSequence"; }
    bool IsRunning() const override;
    void Stop() override { m_running = 0; }
    void Update(float) override {}

private:
    uint8_t m_running = 1;
    uint32_t m_introUniqueId;
};

// The sequence for the owner instance's intro unique id (the uber object
// class's native); null without an owner.
qel::ScriptSequence* CreateWaitForAllSectionsBirthSequence(const Instance* owner);
