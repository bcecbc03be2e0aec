/*
 * Answers a zero push for every instance and stores nothing.
 */
#include "instance/record/instance_push.h"

qel::Vector3 INSTANCE_GetPushVector(const Instance*) { return qel::Vector3(0.0f, 0.0f, 0.0f); }
void INSTANCE_ClearPushVector(Instance*) {}
