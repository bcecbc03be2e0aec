// Messages to instances and the list of active instances. Least forms: the
// instance model's pool threads its records through the same links.
#pragma once
#include <cstdint>

#include "instance/instance.h"

// Delivers a message to the instance's message handler and returns its answer;
// 0 for a null instance or one without a handler.
uintptr_t INSTANCE_PostMessage(Instance* instance, int32_t message, uintptr_t data);

// The active list (instance_pool.cpp): pool records are pushed at the head,
// records made outside the pool appended.
void INSTANCE_AddActive(Instance* instance);
void INSTANCE_RemoveActive(Instance* instance);
Instance* INSTANCE_FirstActive();
Instance* INSTANCE_NextActive(const Instance* instance);
