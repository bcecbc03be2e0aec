// The sensor entry points used by the shell. Main thread only.
#pragma once

// The player-sensor step (run only while the game mode is 0): the player
// sensors' every-other-frame scan.
void DispatchPlayerSensorEvents();
// The sensor enter-and-leave step: the trigger pass the trigger classes
// install (nothing before they do).
void UpdateSensorNotifications();
void SENSORS_SetTriggerPass(void (*pass)());
