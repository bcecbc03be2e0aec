// The world-position lists that are not kept per unit and move when the world
// is relocated: moving objects, effect emitters, a list of transforms, the
// node list, the accumulated offset and the table of bounds. Each owner keeps
// its records here while they live. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

// Moving-object flags read here.
constexpr uint32_t kMovingObjectCachedTriples = 0x400;
constexpr uint32_t kMovingObjectNoCachedShift = 0x4;

struct MovingObjectRecord {
    float position[4];
    uint32_t flags;
    float cached[4][3];           // four cached position triples
};

inline constexpr float kEmitterNoHeightHigh = 16384000.0f;
struct EmitterRecord {
    float position[4];
    int32_t kindIndex;            // into the effect-kind table
    float height;                 // a 16-bit height in the original; kept as read
};

struct NodeRecord {
    int32_t kind;                 // 0 point list, 1 attached, 130 and 131 positioned
    uint32_t flags;
    float position[3];
    std::vector<float> points;    // kind 0: {x, y, z} triples
};

struct BoundsRecord {
    bool active;
    bool fixed;
    float position[2];
    float heightRange[2];
};

struct RelocationGlobals {
    std::vector<MovingObjectRecord*> movingObjects;
    std::vector<EmitterRecord*> emitters;
    std::vector<int32_t> effectKinds;          // kind of each effect-kind table index
    std::vector<float*> transforms;            // 4 floats: translation and w
    std::vector<NodeRecord*> nodes;
    float accumulatedOffset[3] = {0, 0, 0};
    bool boundsSwitches[2] = {false, false};
    std::vector<BoundsRecord> bounds;          // four records per entry
};

RelocationGlobals& STREAM_GetRelocationGlobals();
// Adds the offset to every record above.
void STREAM_RelocateGlobals(const float offset[3]);
