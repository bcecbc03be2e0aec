/*
 * The registration call has an empty body and changes nothing.
 */
#include "instance/effect_values.h"

void INSTANCE_RegisterEffectValueClasses() {}
