// What the window system tells about the display the OpenGL backend runs on:
// its name, rectangle, current mode and full-screen modes. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/window_system.h"

namespace qel {

struct GfxAdapterInfo {
    std::string description;
    WindowRect rect;              // the display's rectangle
    VideoMode desktop;            // the display's current mode
    std::vector<VideoMode> modes; // every full-screen mode, as the display lists them
};

// Describes display 0. When the window system is down or lists no modes, a
// fixed table of common modes at 60 Hz stands in and the desktop is 1024 x 768.
GfxAdapterInfo QueryGfxAdapter();

}  // namespace qel
