// The binding-table target's input: {u32 entry count, u32 condition count, the
// entries (4 bytes each), the conditions (24 bytes each)}, then a script of
// 6-byte steps {u8 kind, u16 control, u8 value, u16 milliseconds} played into
// the controller (value byte 0-255 maps to -1.0..1.0, kind 1 button, 2 axis,
// anything else just lets the time pass).
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "input/binding_table.h"

namespace bindingtable_fuzz {

struct Step {
    uint8_t kind;
    uint16_t control;
    uint8_t value;
    uint16_t ms;
};

inline std::vector<uint8_t> Encode(const std::vector<BindingEntry>& entries,
                                   const std::vector<BindingCondition>& conditions, const std::vector<Step>& steps) {
    std::vector<uint8_t> out(8);
    const uint32_t counts[2] = {static_cast<uint32_t>(entries.size()), static_cast<uint32_t>(conditions.size())};
    std::memcpy(out.data(), counts, 8);
    auto append = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    for (const BindingEntry& e : entries) append(&e, sizeof e);
    for (const BindingCondition& c : conditions) append(&c, sizeof c);
    for (const Step& s : steps) {
        const uint8_t bytes[6] = {s.kind, static_cast<uint8_t>(s.control), static_cast<uint8_t>(s.control >> 8),
                                  s.value, static_cast<uint8_t>(s.ms), static_cast<uint8_t>(s.ms >> 8)};
        append(bytes, 6);
    }
    return out;
}

}  // namespace bindingtable_fuzz
