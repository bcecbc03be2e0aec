#include "ai/sensors.h"

#include "ai/path_log_device.h"

namespace {
bool g_navigationStarted = false;
}

void DispatchPlayerSensorEvents() {}
void UpdateSensorNotifications() {}
void StartNavigationSystem(NavigationColliderCallback) {
    NAV_SetLogDevice(&GetBFXWarningLogDevice());
    g_navigationStarted = true;
}
bool NavigationSystemStarted() { return g_navigationStarted; }
void ReleaseNavigationData() {}
void ReleaseNavigationSystem() {
    NAV_SetLogDevice(nullptr);
    g_navigationStarted = false;
}
