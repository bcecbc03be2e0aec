// The 256 one-byte global variables shared by sound triggers, combat variables,
// weather and the sound definitions. Game thread only.
#pragma once
#include <cstdint>

void SetGlobalByteVar(int32_t index, uint8_t value);   // indices outside 0..255 are ignored
uint8_t GetGlobalByteVar(int32_t index);               // 0 outside 0..255
void ClearGlobalByteVars();
