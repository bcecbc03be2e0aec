/*
 * Adds the spline, animated and animation value type makers to the native class registry, so it
 * must run before the script manager registers native types.
 */
#include "instance/values/motion_values.h"

#include "instance/values/animated_value.h"
#include "instance/values/spline_value.h"
#include "script/native_classes.h"

void INSTANCE_RegisterMotionValueClasses() {
    qel::RegisterNativeClassFactory("NtSpline", INSTANCE_CreateSplineValueType);
    qel::RegisterNativeClassFactory("NtAnimated", INSTANCE_CreateAnimatedValueType);
    qel::RegisterNativeClassFactory("NtAnimation", INSTANCE_CreateAnimationValueType);
}
