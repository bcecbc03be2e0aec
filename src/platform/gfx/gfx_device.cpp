/*
 * Fills one record from the window system's answers for display 0. Gaps are filled in a fixed
 * order, the desktop mode first, because the mode list and the rectangle fall back on it.
 */
#include "platform/gfx/gfx_device.h"

#include <SDL.h>


namespace qel {
namespace {

const VideoMode kStandInModes[] = {
    {640, 480, 60},  {800, 600, 60},   {1024, 768, 60},  {1280, 720, 60},
    {1280, 1024, 60}, {1680, 1050, 60}, {1920, 1080, 60},
};

}  // namespace

GfxAdapterInfo QueryGfxAdapter() {
    GfxAdapterInfo info;
    info.description = "vemra display (" + (VideoDriverName().empty() ? std::string("none") : VideoDriverName()) + ")";
    info.modes = ListVideoModes(0);
    const bool desktopKnown = GetDesktopVideoMode(0, info.desktop) && info.desktop.width > 0 && info.desktop.height > 0;
    if (!desktopKnown) info.desktop = {1024, 768, 60};
    // A display that lists no usable mode still has its desktop size; stand-ins only without one.
    if (info.modes.empty() && desktopKnown) info.modes.push_back(info.desktop);
    // Still empty only when the desktop is unknown too.
    if (info.modes.empty()) info.modes.assign(std::begin(kStandInModes), std::end(kStandInModes));
    if (!GetDisplayRect(0, info.rect)) info.rect = {0, 0, info.desktop.width, info.desktop.height};
    return info;
}

}  // namespace qel
