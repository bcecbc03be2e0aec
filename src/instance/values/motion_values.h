// Script value classes of instance motion: splines and animation players.
// Their makers join the native class registry before the script manager
// registers the native types (health and modifiable values join from the
// combat code: HEALTH_RegisterValueClasses).
#pragma once

void INSTANCE_RegisterMotionValueClasses();
