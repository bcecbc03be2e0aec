#include "ai/sensors.h"

void DispatchPlayerSensorEvents() {}
void UpdateSensorNotifications() {}
