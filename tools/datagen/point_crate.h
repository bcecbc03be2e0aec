// "demo_pointcrate": a carryable object (family 50, no body) whose model carries
// one target point of the general kind (the aim, throw and interaction
// lists, list 0 among them). The start unit places three.
#pragma once
#include <cstdint>

#include "datagen/object_writer.h"

namespace datagen {

inline constexpr uint16_t kDemoPointCrateObjectId = 3610;
// The intros' unique ids; the first stands 300 in front of the player start.
inline constexpr int32_t kDemoPointCrateIntros[3] = {3611, 3612, 3613};
inline constexpr float kDemoPointCrateHeight = 50.0f;   // the target point above the crate's origin

ObjectDefinitionSpec DemoPointCrateDefinition();

}  // namespace datagen
