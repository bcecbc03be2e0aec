// Script value classes of effects and the world around instances: effects,
// global effects, terrain groups, cells, lights and underwater rays. Their
// makers join the native class registry before the script manager registers
// the native types.
#pragma once

void INSTANCE_RegisterEffectValueClasses();
