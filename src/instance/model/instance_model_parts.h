// Hiding the parts of an instance's model by key. The parts are the entries
// of the current model's record (its collision primitives and markers, with
// the bone they hang on as their key); an entry hidden is switched off.
// Main thread only.
#pragma once
#include <cstdint>

struct Instance;

// Key -1: every part, and the instance is marked as showing none
// (kInstanceFlag3NoPartVisible); else the parts whose key matches, the mark
// set when no part stays visible. Nothing for a null instance or one without
// model records.
void Instance_HideModelParts(Instance* instance, int32_t key);
