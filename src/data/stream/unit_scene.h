// The scene side of a unit: its cell group and portal cells built before the
// rest of the load-end steps, its entities and pending portal links after them,
// and their removal when the unit is dumped. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

struct StreamUnit;
struct LevelLight;
struct SceneLight;

// What the streaming code keeps on a unit's cell group.
struct UnitCellGroupRecord {
    StreamUnit* unit = nullptr;
    // Per stream portal: the scene cell holding it + 1 (0: none or no portal cell).
    std::vector<int32_t> portalCells;
    int32_t counters[2] = {0, 0};
    // The scene light made for each light record, in record order.
    std::vector<SceneLight*> lights;
};

// One of a light record's two flag words from its block of 16 bool bytes and
// the three shared bytes.
uint32_t LightFlagWord(const uint8_t block[16], const uint8_t shared[3]);
// Sets a scene light from its record (colour, intensity, radius, attenuation,
// group, flag words, fade, cell, modes, draw, sort and matrix).
void ApplyLightRecord(SceneLight* light, const LevelLight& record, StreamUnit* unit);

// World units per level unit.
inline constexpr float kWorldScale = 1.0f;

// Builds the cell group (nothing for an overlay or a unit that has one).
void PreStreamIn(StreamUnit* unit);
// Finishes the scene side and tells the streaming callback (nothing for an overlay).
void PostStreamIn(StreamUnit* unit);
// Tells the streaming callback and removes the unit's cell group (its overlays
// share the parent's and lose nothing).
void StreamOutUnit(StreamUnit* unit);
UnitCellGroupRecord* GetUnitCellGroupRecord(const StreamUnit* unit);
