#include "ai/sensors.h"

#include "ai/nav_entries.h"
#include "ai/path_log_device.h"

namespace {
bool g_navigationStarted = false;
}

void DispatchPlayerSensorEvents() {}
void UpdateSensorNotifications() {}
void StartNavigationSystem(NavigationColliderCallback) {
    NAV_SetLogDevice(&GetBFXWarningLogDevice());
    NAV_CreateEntryList();
    g_navigationStarted = true;
}
bool NavigationSystemStarted() { return g_navigationStarted; }
void ReleaseNavigationData() {}
void ReleaseNavigationSystem() {
    NAV_SetLogDevice(nullptr);
    NAV_DestroyEntryList();
    g_navigationStarted = false;
}
