// The navigation resource image: the one definition of the layout that the
// demo builder (tools/datagen) writes and the path-finding kit reads in place.
//
// An image is a 24-byte header and a body of chunks. Each chunk is a 12-byte
// header and a payload; the kit hands a payload to the component registered
// for its type. Two payloads are defined: navigation graphs (the areas ground
// characters walk on) and volume graphs (boxes flying characters move
// through). All words are 32-bit little-endian unless the image or payload
// says it was written in the other order; floats are IEEE single precision.
// The world is z-up.
//
// Navigation-graph payload: a 12-byte header, then `graphCount` graph records
// one after the other, each `recordSize` bytes:
//   0    NavGraphRecord (312 bytes)
//   312  the area block, `areaBlockSize` bytes: `areaCount` areas back to
//        back, each a NavAreaRecord followed by its edges (NavEdgeRecord,
//        counter-clockwise seen from above)
//   then the search tree: `areaCount` u32 byte offsets of the areas from the
//        start of the area block, `treeNodeCount` NavTreeNode, `treeIndexCount`
//        u32 area indices the leaves name. Node 0 is the root; an inner node's
//        children come after it. The kit recomputes every node's box when it
//        adds the graph, so only the shape of the tree is taken from the file.
// An area is a convex polygon of 3 to 127 edges. Edge k runs from its vertex
// to the vertex of edge k + 1 (the last to the first); it borders the area
// `neighbour` of the same graph, whose edge `neighbourEdge` runs the other
// way, or nothing (kNavNoNeighbour).
//
// Volume-graph payload: a version word (2), a count word, then the volume
// graph records, each a NavVolumeGraphHeader, its volumes (NavVolumeRecord)
// and its connections (NavConnectionHeader and its entries).
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kNavResourceVersion = 2;
inline constexpr uint32_t kNavResourceAdded = 0x1;   // flags: set by the kit when it takes the image

struct NavResourceHeader {
    uint32_t byteOrder;   // 0: 0 native; else words 4, 8, 12 and every chunk header word are swapped on adding
    uint32_t version;     // 4: kNavResourceVersion
    uint32_t bodySize;    // 8: bytes of chunks after the header
    uint32_t checksum;    // 12: NavChecksum of the body
    uint32_t flags;       // 16: kNavResourceAdded
    uint32_t reserved;    // 20
};
static_assert(sizeof(NavResourceHeader) == 24);

struct NavChunkHeader {
    uint32_t type;           // 0: component << 16 | type within the component
    uint32_t payloadSize;    // 4: bytes of payload after this header
    uint32_t pointerWidth;   // 8: 0 for images built for 32-bit pointers (ours hold no pointers)
};
static_assert(sizeof(NavChunkHeader) == 12);

inline constexpr uint32_t kNavComponentGraph = 1;
inline constexpr uint32_t kNavComponentVolume = 2;
inline constexpr uint32_t kNavTypeNavGraph = kNavComponentGraph << 16;
inline constexpr uint32_t kNavTypeVolumeGraph = kNavComponentVolume << 16;

// The 32-bit wrapping sum of the body's little-endian words, over its size
// rounded down to a multiple of 4.
inline uint32_t NavChecksum(const uint8_t* body, uint32_t size) {
    uint32_t sum = 0;
    for (uint32_t at = 0; at + 4 <= size; at += 4)
        sum += static_cast<uint32_t>(body[at]) | static_cast<uint32_t>(body[at + 1]) << 8 |
               static_cast<uint32_t>(body[at + 2]) << 16 | static_cast<uint32_t>(body[at + 3]) << 24;
    return sum;
}

// ---- navigation graphs -------------------------------------------------------

inline constexpr uint32_t kNavGraphVersion = 20;

struct NavGraphPayloadHeader {
    uint8_t byteOrder;     // 0: non-zero: every word after this one is swapped before use
    uint8_t pad[3];
    uint32_t version;      // 4: kNavGraphVersion
    uint32_t graphCount;   // 8
};
static_assert(sizeof(NavGraphPayloadHeader) == 12);

struct NavGraphRecord {
    uint32_t kitWord;          // 0: 0 as written
    int32_t layer;             // 4: 0-31 once the resource's layer offset is added
    uint32_t areaBlockSize;    // 8
    uint32_t recordSize;       // 12: the next graph starts this many bytes later
    uint32_t areaCount;        // 16
    float agentRadius;         // 20: what the graph was built for
    float stepHeight;          // 24
    float agentHeight;         // 28
    float boundsMin[3];        // 32: the graph's box (recomputed on adding)
    float boundsMax[3];        // 44
    uint32_t treeNodeCount;    // 56
    uint32_t treeIndexCount;   // 60
    uint32_t islandCount;      // 64: every area's island lies below it
    uint32_t reserved[61];     // 68
};
static_assert(sizeof(NavGraphRecord) == 312);
static_assert(offsetof(NavGraphRecord, layer) == 4 && offsetof(NavGraphRecord, areaBlockSize) == 8 &&
              offsetof(NavGraphRecord, recordSize) == 12 && offsetof(NavGraphRecord, agentRadius) == 20 &&
              offsetof(NavGraphRecord, boundsMin) == 32 && offsetof(NavGraphRecord, treeNodeCount) == 56);
inline constexpr uint32_t kNavAreaBlockOffset = 312;

// Word 10 of an area.
inline constexpr uint32_t kNavAreaEdgeMask = 0x7F;         // edge count, 3 to 127
inline constexpr uint32_t kNavAreaFlagShift = 7;           // 16 area flag bits, matched by the area filter
inline constexpr uint32_t kNavAreaFlagMask = 0xFFFFu << kNavAreaFlagShift;
inline constexpr uint32_t kNavAreaLayerShift = 23;         // the layer, 5 bits; the layer offset is added on adding
inline constexpr uint32_t kNavAreaLayerMask = 0x1Fu << kNavAreaLayerShift;
// Word 11 of an area.
inline constexpr uint32_t kNavAreaIslandMask = 0xFFFF;      // the connected part of the graph it lies in
inline constexpr uint32_t kNavAreaSlotShift = 16;           // the graph's slot in its layer, set on adding
inline constexpr uint32_t kNavAreaSlotMask = 0x3FFu << kNavAreaSlotShift;

struct NavAreaRecord {
    float centre[3];         // 0: word 0
    float normal[3];         // 12: unit, pointing up
    uint32_t kitWord6;       // 24: 0 as written
    float radius;            // 28: no vertex lies farther than this from the centre
    uint32_t index;          // 32: the area's place in its graph
    uint32_t moverMask;      // 36: the movers that may walk it; 0 = every mover
    uint32_t bits;           // 40: word 10
    uint32_t place;          // 44: word 11
    uint32_t blockers;       // 48: written by the kit: obstacles over the area
};
static_assert(sizeof(NavAreaRecord) == 13 * 4);

inline constexpr uint32_t kNavNoNeighbour = 0xFFFFFFFFu;
struct NavEdgeRecord {
    float vertex[3];          // 0: where the edge starts
    uint32_t neighbour;       // 12: the area across it, or kNavNoNeighbour
    uint32_t neighbourEdge;   // 16: that area's edge back, or kNavNoNeighbour
    uint32_t reserved;        // 20
};
static_assert(sizeof(NavEdgeRecord) == 6 * 4);

inline constexpr uint32_t kNavTreeLeaf = 0x80000000u;
struct NavTreeNode {
    float boundsMin[3];
    float boundsMax[3];
    uint32_t link;   // leaf: first entry of the index list; inner: left child
    uint32_t span;   // leaf: kNavTreeLeaf | entry count; inner: right child
};
static_assert(sizeof(NavTreeNode) == 32);

inline constexpr uint32_t NavAreaRecordBytes(uint32_t edges) { return sizeof(NavAreaRecord) + edges * sizeof(NavEdgeRecord); }

// ---- volume graphs -------------------------------------------------------------

inline constexpr uint32_t kNavVolumeGraphVersion = 2;
inline constexpr uint32_t kNavVolumeEnabled = 0x1;   // volume flags: open at load

struct NavVolumeGraphHeader {
    uint32_t recordSize;        // 0: header, volumes and connections
    int32_t layer;              // 4
    uint32_t reserved[4];       // 8
    uint32_t volumeCount;       // 24: word 6
    uint32_t connectionCount;   // 28: word 7
};
static_assert(sizeof(NavVolumeGraphHeader) == 32);

struct NavVolumeRecord {
    float boundsMin[3];
    float boundsMax[3];
    uint32_t index;   // the volume's number, which planner volumes name
    uint32_t flags;   // kNavVolumeEnabled
};
static_assert(sizeof(NavVolumeRecord) == 32);

struct NavConnectionHeader {
    uint32_t from;         // volume indices in the graph
    uint32_t to;
    uint32_t entryCount;   // NavConnectionEntry records after the header
};
static_assert(sizeof(NavConnectionHeader) == 12);

struct NavConnectionEntry {
    float point[3];
    float radius;
};
static_assert(sizeof(NavConnectionEntry) == 16);
