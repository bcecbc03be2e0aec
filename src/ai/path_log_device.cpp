#include "ai/path_log_device.h"

#include "core/debug/debug_channels.h"

namespace {

constinit PathWarningLogDevice s_warningDevice;
PathLogDevice* s_kitDevice = nullptr;

}  // namespace

void PathLogDevice::Write(const char*) {}

void PathWarningLogDevice::Write(const char* text) {
    QEL_DPRINTF(g_dcRoot, "Path-finding warning: %s\n", text ? text : "");
}

PathWarningLogDevice& GetPathWarningLogDevice() { return s_warningDevice; }

PathLogDevice* NAV_GetLogDevice() { return s_kitDevice; }
void NAV_SetLogDevice(PathLogDevice* device) { s_kitDevice = device; }
