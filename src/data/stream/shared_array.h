// The array the player, instance, script and stream code share: one global
// DynArray of 32-bit entries, made on first use and deleted at shutdown.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"

qel::DynArray<uint32_t>& GetSharedArray();
// Whether the array exists (without making it).
bool SharedArrayExists();
// Frees the array's storage when it owns some, then deletes the array.
void DestroyArrayHolder();
