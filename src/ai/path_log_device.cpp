/*
 * Holds the game's warning device and the kit's current device, a plain pointer without ownership,
 * so whatever is set must outlive its use.
 */
#include "ai/path_log_device.h"

#include "core/debug/debug_channels.h"

namespace {

constinit BFXWarningLogDevice s_warningDevice;
PathLogDevice* s_kitDevice = nullptr;

}  // namespace

void PathLogDevice::Write(const char*) {}

void BFXWarningLogDevice::Write(const char* text) {
    // Null text prints as an empty string, since %s needs a valid pointer.
    QEL_DPRINTF(g_dcRoot, "Path-finding warning: %s\n", text ? text : "");
}

BFXWarningLogDevice& GetBFXWarningLogDevice() { return s_warningDevice; }

PathLogDevice* NAV_GetLogDevice() { return s_kitDevice; }
void NAV_SetLogDevice(PathLogDevice* device) { s_kitDevice = device; }
