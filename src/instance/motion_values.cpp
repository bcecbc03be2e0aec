/*
 * Registers the makers of three script value types under their native class names, so they can be
 * found by name.
 */
#include "instance/motion_values.h"

#include "instance/animated_value.h"
#include "instance/spline_value.h"
#include "script/native_classes.h"

void INSTANCE_RegisterMotionValueClasses() {
    qel::RegisterNativeClassFactory("NtSpline", INSTANCE_CreateSplineValueType);
    qel::RegisterNativeClassFactory("NtAnimated", INSTANCE_CreateAnimatedValueType);
    qel::RegisterNativeClassFactory("NtAnimation", INSTANCE_CreateAnimationValueType);
}
