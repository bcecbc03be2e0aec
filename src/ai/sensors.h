// The enemy and navigation entry points used by the shell. Main thread only.
#pragma once

// Player-sensor event dispatch (run only while the game mode is 0).
void DispatchPlayerSensorEvents();
// Sensor enter and leave notifications.
void UpdateSensorNotifications();

using NavigationColliderCallback = bool (*)(void* context);
void StartNavigationSystem(NavigationColliderCallback collider);
bool NavigationSystemStarted();
// The two navigation releases of the shutdown list: the level's navigation
// data, then the kit itself.
void ReleaseNavigationData();
void ReleaseNavigationSystem();
