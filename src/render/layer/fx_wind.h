// The effects system's global gust switch: while it is above 0, swaying bones
// and other wind-driven effects add random gusts of their own.
#pragma once
#include <cstdint>

inline int32_t gFxGlobalGust = 0;
