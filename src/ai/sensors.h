// The sensor entry points used by the shell. Main thread only.
#pragma once

// Player-sensor event dispatch (run only while the game mode is 0).
void DispatchPlayerSensorEvents();
// Sensor enter and leave notifications.
void UpdateSensorNotifications();
