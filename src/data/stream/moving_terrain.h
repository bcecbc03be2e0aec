// Terrain groups that follow an instance: each frame the group moves by the
// instance's movement and carries the instances standing on it.
#pragma once
#include <cstdint>

// StreamUnit::terrainFlags: some group of the unit moved this frame.
constexpr uint16_t kUnitTerrainMoved = 0x2;

// Moves the terrain groups of the unit in slot `slot` (a unit placed inside
// another is moved with its parent instead).
void STREAM_UpdateMovingTerrain(int32_t slot);
