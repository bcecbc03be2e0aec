// Writes navigation resource images (platform/nav/nav_format.h): graphs of
// convex areas with their neighbours, islands and search tree worked out
// from the areas' shared edges, and volume graphs. Used by the demo units
// and by tests for small graphs.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "datagen/archive_writer.h"
#include "platform/nav/nav_format.h"

namespace datagen {

struct NavAreaSpec {
    std::vector<std::array<float, 3>> vertices;   // counter-clockwise seen from above, 3 to 127
    uint16_t flags = 0;
    uint32_t moverMask = 0;
};

struct NavGraphSpec {
    int32_t layer = 0;
    float agentRadius = 30.0f;
    float stepHeight = 40.0f;
    float agentHeight = 180.0f;
    // Two areas border each other where one's edge runs between the same two
    // vertices as the other's, the other way.
    std::vector<NavAreaSpec> areas;
};

struct NavConnectionSpec {
    uint32_t from = 0;
    uint32_t to = 0;
    std::vector<NavConnectionEntry> entries;
};
struct NavVolumeGraphSpec {
    int32_t layer = 0;
    std::vector<NavVolumeRecord> volumes;
    std::vector<NavConnectionSpec> connections;
};

struct NavImageSpec {
    std::vector<NavGraphSpec> graphs;              // one navigation-graph chunk, when any
    std::vector<NavVolumeGraphSpec> volumeGraphs;  // one volume-graph chunk, when any
    // Written in the other byte order (header, chunk headers and the graph
    // payload swapped, and flagged so).
    bool swapped = false;
};

// One graph record as the navigation-graph payload holds it.
Bytes BuildNavGraphRecord(const NavGraphSpec& spec);
// A navigation-graph payload of these records (and the given graph count).
Bytes BuildNavGraphPayload(const std::vector<Bytes>& records);
Bytes BuildNavGraphPayload(const std::vector<NavGraphSpec>& graphs);
// A whole image: header, checksum and chunks; `chunks` of {type, payload}.
Bytes BuildNavImage(const std::vector<std::pair<uint32_t, Bytes>>& chunks, bool swapped = false);
Bytes BuildNavImage(const NavImageSpec& spec);

// `columns` x `rows` square areas of side `cell` at height z, the first
// spanning (x0, y0) to (x0 + cell, y0 + cell).
NavGraphSpec NavGridGraph(float x0, float y0, int32_t columns, int32_t rows, float cell, float z = 0.0f);
// A strip of `count` areas along +x from (x0, y0), each `length` long and
// `width` wide, every area rising `rise` above the one before.
NavGraphSpec NavStripGraph(float x0, float y0, int32_t count, float length, float width, float rise = 0.0f);

// A demo unit's floor graph: 100-unit squares over the box (x, y) from `lo`
// to `hi` at height z, on layer 0.
NavGraphSpec DemoFloorNavGraph(const float lo[2], const float hi[2], float z);

}  // namespace datagen
