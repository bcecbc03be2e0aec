// Reading an input device's mapping tables as lists, for tests of the bindings.
#pragma once
#include <cstdint>
#include <vector>

#include "input/input_remap_device.h"

namespace testsupport {

// The sources of a button up to its terminator (the button itself, fixed).
inline std::vector<int> Sources(const InputRemapDevice& d, uint32_t button) {
    std::vector<int> out;
    for (const ButtonMapping& m : d.buttonMap[button]) {
        if (m.source == button && m.fixed == 1) break;
        out.push_back(m.source);
    }
    return out;
}

// The sources of an axis up to its terminator (the axis itself).
inline std::vector<int32_t> AxisSources(const InputRemapDevice& d, uint32_t axis) {
    std::vector<int32_t> out;
    for (int32_t s : d.axisMap[axis]) {
        if (s == static_cast<int32_t>(axis)) break;
        out.push_back(s);
    }
    return out;
}

}  // namespace testsupport
