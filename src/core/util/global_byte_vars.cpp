/*
 * Keeps the variables in one zero-initialised array; both accessors check the index, so a negative
 * one never reaches memory.
 */
#include "core/util/global_byte_vars.h"

#include <cstring>

namespace {
uint8_t s_vars[256];
}

void SetGlobalByteVar(int32_t index, uint8_t value) {
    if (index >= 0 && index < 256) s_vars[index] = value;
}

uint8_t GetGlobalByteVar(int32_t index) { return (index >= 0 && index < 256) ? s_vars[index] : 0; }

void ClearGlobalByteVars() { std::memset(s_vars, 0, sizeof(s_vars)); }
