// A reference to a pooled game instance that is valid only while the instance's
// serial number still equals the one recorded: a recycled record has a new
// serial, so a stale handle resolves to null. Resolving is one comparison.
#pragma once
#include <cstdint>

#include "instance/record/instance.h"

namespace qel {

struct InstanceHandle {
    Instance* instance = nullptr;
    int32_t serial = 0;

    // Records instance and its serial; a null instance, or one whose serial is 0
    // (not live), records the empty handle {null, 0}. Returns instance.
    Instance* Set(Instance* target) {
        if (target == nullptr || target->serial == 0) {
            instance = nullptr;
            serial = 0;
        } else {
            instance = target;
            serial = static_cast<int32_t>(target->serial);
        }
        return target;
    }
    // The instance while its serial still matches; null otherwise.
    Instance* Get() const {
        return (instance != nullptr && static_cast<int32_t>(instance->serial) == serial) ? instance : nullptr;
    }
    // As Get; a null handle pointer gives null.
    static Instance* Get(const InstanceHandle* handle) { return handle != nullptr ? handle->Get() : nullptr; }
    // Makes every handle of [first, last) empty.
    static void ConstructRange(InstanceHandle* first, InstanceHandle* last) {
        for (; first != last; ++first) *first = InstanceHandle{};
    }
};

}  // namespace qel
