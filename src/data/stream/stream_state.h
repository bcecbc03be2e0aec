// The stream code's two state bytes. Least form: the second is the world flag
// scripts set; the streaming code that reads them joins later. Main thread
// only.
#pragma once
#include <cstdint>

// The bytes (two of them).
uint8_t* STREAM_GetStateBytes();
