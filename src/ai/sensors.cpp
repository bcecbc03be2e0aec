#include "ai/sensors.h"

namespace {
bool g_navigationStarted = false;
}

void DispatchPlayerSensorEvents() {}
void UpdateSensorNotifications() {}
void StartNavigationSystem(NavigationColliderCallback) { g_navigationStarted = true; }
bool NavigationSystemStarted() { return g_navigationStarted; }
void ReleaseNavigationData() {}
void ReleaseNavigationSystem() { g_navigationStarted = false; }
