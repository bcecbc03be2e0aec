// What the writers of the demo units share: where the demo view's portal
// stands, the start unit's floor and the units' sound regions.
#pragma once
#include <vector>

#include "datagen/level_writer.h"
#include "render/layer/demo_render_items.h"

namespace datagen {

inline constexpr float kDemoPortalZ = 40.0f;
inline constexpr float kDemoPortalHalf = 20.0f;
inline constexpr float kDemoPortalX = demo_render::kSquareAcross;
inline constexpr float kDemoCorridorShift = 500.0f;

LevelCollisionMeshSpec DemoFloorMesh();   // the start unit's floor
std::vector<LevelSpec::SoundRegionSpec> DemoSoundRegions();   // their sound propagation graph

}  // namespace datagen
