#include "instance/motion_values.h"

void INSTANCE_RegisterMotionValueClasses() {}
