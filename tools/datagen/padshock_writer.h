// The rumble library file (input/padshock_library.h) and the demo's library.
#pragma once
#include <cstdint>
#include <vector>

#include "input/padshock_library.h"

namespace datagen {

// The file holding `effects` in the order given (the reader halves the range,
// so give them sorted by name without regard to case). Names are cut to 63
// bytes, tracks to eight.
std::vector<uint8_t> BuildPadshockLibrary(const std::vector<padshock::Effect>& effects);

// The demo's effects, sorted: "Bump" (one short step track), "engine_loop"
// (looping between 0.5 and 1.5 s, two tracks) and "Hit" (a linear fall).
std::vector<padshock::Effect> DemoPadshockEffects();

// Where the demo library lies under the language folder.
inline constexpr const char* kDemoPadshockPath = "padshock\\padshocklib.tfb";

}  // namespace datagen
