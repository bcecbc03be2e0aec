// Least form of the uber-object section as other subsystems reach it: the
// section record an uber object's section instance carries as its family data,
// recognised by its tag, and the instance credited with the section. The uber
// object family replaces the record behind these names.
#pragma once
#include <cstdint>

#include "instance/instance.h"
#include "instance/instance_handle.h"

inline constexpr uint32_t kUberObjectSectionTag = 0xF0012345u;

struct UberObjectSection {
    uint32_t tag = kUberObjectSectionTag;
    // The instance credited with the section: set by damage (and by script).
    qel::InstanceHandle dibs;
};

// The instance's uber-object section: its family record when that record holds
// the section tag, else null.
UberObjectSection* GetUberObjectSection(const Instance* instance);
