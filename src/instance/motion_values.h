// Script value classes of instance motion and state: splines, animation
// players, health and modifiable values. Their makers join the native class
// registry before the script manager registers the native types.
#pragma once

void INSTANCE_RegisterMotionValueClasses();
