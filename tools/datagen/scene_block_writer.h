// Writes a unit's scene block (render/scene/cell_group_data.h) into a level
// section: cells with bounds, grids, sub-cells, partitions, portals, links and
// occluders, and the name table through which portals reach other units.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "datagen/section_layout.h"
#include "render/layer/terrain_callbacks.h"
#include "render/scene/cell_group_data.h"
#include "render/scene/scene_terrain_callback.h"

namespace datagen {

// A partition node; children are node indices (-1 none), leaves as the block
// stores them.
struct SceneBspNodeSpec {
    std::array<float, 4> plane = {0, 0, 0, 0};
    int32_t front = -1;
    int32_t frontLeaf = -1;
    int32_t back = -1;
    int32_t backLeaf = -1;
};

struct ScenePortalSpec {
    std::array<float, 4> plane = {0, 0, 0, 0};
    std::vector<std::array<float, 3>> vertices = {};
    int32_t targetCell = -1;      // a cell of this block, or
    std::string targetName = {};  // "<unit>:<character><cell>" in another unit
    int32_t link = -1;            // index into the block's shared links; -1 = a link of its own
};

// A cube occluder.
struct SceneOccluderSpec {
    std::array<float, 3> centre = {0, 0, 0};
    float halfSize = 1.0f;
};

// A terrain placed in a cell: the id of its render resource (a section of
// type 12 loaded before the level's), the placement's flags and word.
struct SceneTerrainSpec {
    uint32_t terrainId = 0;
    uint32_t flags = 0;
    uint32_t word = 0;
    // A descriptor of its own (render/scene/scene_terrain_callback.h) naming
    // this material record and, as its owner, the level record the block is
    // written beside; none when false.
    bool described = false;
    qel::TerrainMaterialRecord material = {};
    std::array<float, 4> reference = {0, 0, 0, 0};
    std::array<float, 3> offset = {0, 0, 0};
};

struct SceneCellSpec {
    std::string name;
    std::array<float, 4> centre = {0, 0, 0, 0};
    std::array<float, 4> halfExtents = {0, 0, 0, 0};
    std::array<uint8_t, 4> grid = {0, 0, 0, 0};
    std::vector<ScenePortalSpec> portals = {};
    std::vector<int32_t> linkedCells = {};
    std::vector<uint32_t> occluders = {};      // indices into the block's occluders
    std::vector<SceneBspNodeSpec> bsp = {};
    uint32_t firstSubCell = 0;
    uint32_t subCellCount = 0;
    uint32_t flags = 0;
    bool visibleSet = false;                  // the cell has a visible-cell set
    std::vector<uint32_t> sees = {};          // cells (with sets) it sees without a portal
    std::vector<SceneTerrainSpec> terrain = {};
};

// An ambient probe set: probes with their neighbours, and a tree of nodes
// (node 0 the root) whose leaves name probes; all probes in one block.
struct SceneProbeSpec {
    std::array<float, 3> position = {0, 0, 0};
    std::array<float, 27> rgb = {};               // nine (red, green, blue)
    std::vector<uint32_t> neighbours = {};
};
struct SceneProbeNodeSpec {
    std::array<float, 3> centre = {0, 0, 0};
    float radius = 0.0f;
    uint32_t probe = 0;
    std::vector<uint32_t> children = {};          // node indices
};
struct SceneProbeSetSpec {
    std::vector<SceneProbeSpec> probes;
    std::vector<SceneProbeNodeSpec> nodes;
    std::array<uint8_t, 3> colour = {255, 255, 255};
    float scale = 1.0f;
    float offset = 0.0f;
    uint32_t colourIndex = 0;
};

struct SceneBlockSpec {
    std::string sceneName;                    // how other units' portals address this one
    std::vector<SceneCellSpec> cells;         // top-level cells first
    uint32_t topLevelCount = 0;
    std::vector<SceneBspNodeSpec> bsp = {};   // the group partition
    std::vector<SceneOccluderSpec> occluders = {};
    std::vector<uint32_t> links = {};         // kinds of shared link records
    uint32_t dataWord = 0;
    // When it has nodes, written and referenced from the data word instead.
    SceneProbeSetSpec probeSet = {};
};

// A partition over axis-aligned boxes {min x, y, z, max x, y, z} (infinite
// bounds allowed): a point (on a face too) takes the leaf value of the first
// box holding it (`leaves`, by default the box's index), else -1 (no cell).
std::vector<SceneBspNodeSpec> BoxBsp(const std::vector<std::array<float, 6>>& boxes,
                                     std::vector<int32_t> leaves = {});

// Appends the block to `layout`; returns the offset of its root. Terrain
// descriptors name the level record at `levelRecordAt` as their unit (none
// when it is kNoLevelRecord).
inline constexpr uint32_t kNoLevelRecord = 0xFFFFFFFFu;
uint32_t WriteSceneBlock(SectionLayout& layout, const SceneBlockSpec& spec, uint32_t levelRecordAt = kNoLevelRecord);

}  // namespace datagen
