// What the option screens read of the current adapter: the antialiasing bits
// it supports, the best quality level (texture filter) it takes, and its
// display-mode list. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "render/backend/pc_device_manager.h"

struct DisplayCaps {
    uint32_t antialiasingBits = 0;  // kMultisampleRows bits (1 to 128) the adapter can use
    int32_t maxQualityLevel = 0;    // best texture filter: 0, 1, 2, or 2 + anisotropy degree
};

// The display modes in ascending width, one entry per resolution with its
// refresh rates.
using DisplayModeList = std::vector<qel::PCDeviceManager::Resolution>;

// The adapter of the device's current settings; zeros without a device
// manager or adapter.
DisplayCaps GetDisplayCaps();
// That adapter's modes, ordered by width (a stable sort: the system's order
// within a width); an empty list without one.
DisplayModeList GetDisplayModeList();
