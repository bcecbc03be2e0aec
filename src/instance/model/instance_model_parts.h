// Showing and hiding the parts of an instance's model by key. Parts live in
// an instance's sub-model array; no instance carries one yet, so hiding
// changes nothing until sub-models are built. Main thread only.
#pragma once
#include <cstdint>

struct Instance;

// Key -1: every part; else the parts whose key matches. Nothing for a null
// instance or one without sub-models.
void Instance_HideModelParts(Instance* instance, int32_t key);
