// The demo objects of the small families: "demo_fade" (a timed fade object
// that lasts 2.0 s and is killed at its end), "demo_prop" (an animated prop
// that runs the turn animation) and "demo_holder" (a collectable holder of two
// damage stages that rests active at full health).
#pragma once
#include "datagen/object_writer.h"

namespace datagen {

inline constexpr float kDemoFadeSeconds = 2.0f;
inline constexpr uint16_t kDemoHolderHealth = 20;

ObjectDefinitionSpec DemoFadeDefinition();
ObjectDefinitionSpec DemoPropDefinition();
ObjectDefinitionSpec DemoHolderDefinition();
// "demo_bolt": a projectile (kind 0) that idles 2.0 s and then fades (end of
// life 1, no fade animation, so it is gone at once); a world contact sticks
// it (response 3). It keeps no physics until it is launched.
inline constexpr float kDemoBoltLifetime = 2.0f;
ObjectDefinitionSpec DemoBoltDefinition();

}  // namespace datagen
