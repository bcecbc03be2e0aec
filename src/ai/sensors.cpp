/*
 * Forwards the shell's two sensor steps, one to the player sensors and one to an installable
 * callback.
 */
#include "ai/sensors.h"

#include "ai/script_sensors.h"

namespace {
void (*s_triggerPass)() = nullptr;
}  // namespace

void DispatchPlayerSensorEvents() { PLAYERSENSORS_Update(); }

void UpdateSensorNotifications() {
    if (s_triggerPass != nullptr) s_triggerPass();
}

void SENSORS_SetTriggerPass(void (*pass)()) { s_triggerPass = pass; }
