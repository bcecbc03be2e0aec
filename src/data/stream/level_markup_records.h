// The level record's markup items and markers, camera views, under-water
// rays and occupancy groups.
// level_record.h includes it; its layout rules hold here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

// ---- Markup and markers ----
// A markup record: a box or a polyline that characters climb, hang from or
// balance on. Level units hold an array of them (the "markup items"), object
// models and object families hold their own. 144 bytes.
struct MarkupPolyline;
// Where a walk off an open end of a polyline record goes on: onto the item of
// markup id `markupId` among the same unit's markup (an object's: among the
// same owner's), at `position` (segment index plus fraction) on it. `ends`
// says which end joins (kMarkupConnect...); 0 is no connection. It lies in
// bytes of the record the manager never reads, so records written without
// one (all zero) join nothing.
struct MarkupConnectionRecord {
    uint8_t ends;               // 0
    uint8_t pad;                // 1
    int16_t markupId;           // 2
    float position;             // 4
};
static_assert(sizeof(MarkupConnectionRecord) == 8);
inline constexpr uint8_t kMarkupConnectForward = 0x1;    // past the last point
inline constexpr uint8_t kMarkupConnectBackward = 0x2;   // before the first point
struct MarkupRecord {
    uint32_t sourceWord;        // 0: bit 2 of a source's flag byte when built from one
    uint32_t words[2];          // 4
    MarkupConnectionRecord connection;   // 12
    // 20: the item's camera request (a 24-byte request the cameras read; all
    // zero: none).
    uint8_t cameraRequest[24];
    // 44: the item's camera data: the class of camera markup it is (the game
    // camera's settings say in which situations each class counts), and with
    // kMarkupCameraInstance the intro unique id of an instance whose camera
    // request comes with it.
    int8_t cameraClass;         // 44
    uint8_t cameraFlags;        // 45: kMarkupCamera...
    uint8_t pad46[2];
    uint32_t cameraInstance;    // 48
    uint8_t reserved[36];       // 52
    float jumpPriority;         // 88: added to a jump's cost of landing here (0: the jumper's default)
    uint32_t flags;             // 92: 0 = derive from the type
    int16_t introName;          // 96: the owning intro's unique id (low 16 bits)
    int16_t markupId;           // 98
    int16_t boneIndex;          // 100
    int8_t kind;                // 102: 0 plain, 1 rides on a source's segment chain
    int8_t type;                // 103: 0..24
    float centre[3];            // 104
    float minOffset[3];         // 116: relative to the centre
    float maxOffset[3];         // 128
    qel::Ref32<MarkupPolyline> polyline;   // 140: 0 = a box
};
static_assert(sizeof(MarkupRecord) == 144);
static_assert(offsetof(MarkupRecord, flags) == 92 && offsetof(MarkupRecord, jumpPriority) == 88);
static_assert(offsetof(MarkupRecord, kind) == 102);
static_assert(offsetof(MarkupRecord, connection) == 12 && offsetof(MarkupRecord, cameraRequest) == 20 &&
              offsetof(MarkupRecord, cameraClass) == 44 && offsetof(MarkupRecord, cameraFlags) == 45 &&
              offsetof(MarkupRecord, cameraInstance) == 48 && offsetof(MarkupRecord, reserved) == 52);
inline constexpr uint8_t kMarkupCameraInstance = 0x1;   // cameraInstance names an instance
static_assert(offsetof(MarkupRecord, centre) == 104);
static_assert(offsetof(MarkupRecord, polyline) == 140);

// A polyline: the point count, then `count` points of four floats (x, y, z, w)
// from byte 16. n points make n - 1 segments.
struct MarkupPolyline {
    int32_t count;
    uint32_t pad[3];
};
static_assert(sizeof(MarkupPolyline) == 16);
inline constexpr uint32_t kMarkupPolylinePointSize = 16;

// The segment chain a kind-1 source rides on: its first byte is the item type,
// then the chain block handed to the chain animator (registered only when the
// block's word at offset 8 is not 0) and the link array, one link per point,
// each with its radius at link offset 44.
struct MarkupChain {
    uint8_t type;                    // 0
    uint8_t pad1[3];
    qel::Ref32<uint8_t> chainBlock;  // 4: kMarkupChainBlockSize bytes
    uint32_t pad8[2];
    qel::Ref32<uint8_t> links;       // 16: kMarkupChainLinkSize bytes each, one per source point
};
static_assert(sizeof(MarkupChain) == 20);
static_assert(offsetof(MarkupChain, links) == 16);
inline constexpr uint32_t kMarkupChainBlockSize = 12;
inline constexpr uint32_t kMarkupChainLinkSize = 100;
inline constexpr uint32_t kMarkupChainLinkRadius = 44;

// A markup source (the unit's "markup2" list): points placed by a matrix,
// turned into a markup record at load. 224 bytes; bytes not named are not read.
struct MarkupSourcePoint {
    float position[3];
    uint8_t pad[20];
};
static_assert(sizeof(MarkupSourcePoint) == 32);
struct MarkupSource {
    float matrix[16];               // 0: rows 0-2 the axes, row 3 the translation
    uint8_t pad64[8];               // 64
    int16_t markupId;               // 72
    int16_t secondId;               // 74
    uint8_t kind;                   // 76
    uint8_t type;                   // 77
    uint8_t pad78[2];
    uint8_t flags;                  // 80: bit 2 goes to the record's source word
    uint8_t pad81[119];
    qel::Ref32<MarkupChain> chain;  // 200: kind 1 only
    int32_t pointCount;             // 204
    qel::Ref32<MarkupSourcePoint> points;   // 208
    uint8_t pad212[12];
};
static_assert(sizeof(MarkupSource) == 224);
static_assert(offsetof(MarkupSource, markupId) == 72);
static_assert(offsetof(MarkupSource, flags) == 80);
static_assert(offsetof(MarkupSource, chain) == 200);
static_assert(offsetof(MarkupSource, pointCount) == 204);
static_assert(offsetof(MarkupSource, points) == 208);

// A level marker: a named place. 144 bytes.
struct LevelMarker {
    float rotation[4];      // 0: Euler angles
    float position[4];      // 16
    uint8_t pad32[50];
    int16_t number;         // 82
    uint8_t pad84[4];
    int32_t id;             // 88
    uint8_t pad92[52];
};
static_assert(sizeof(LevelMarker) == 144);
static_assert(offsetof(LevelMarker, number) == 82);
static_assert(offsetof(LevelMarker, id) == 88);

// The level's markers-and-markup block: markers, occupancy groups, camera
// views and under-water rays as counts and references. (The markup records
// and sources themselves are the level record's markupBoxes and
// markupPolylines lists.) Bytes not named are reserved.
struct LevelMarkerBlock {
    uint8_t pad0[28];
    uint32_t markerCount;                     // 28
    qel::Ref32<LevelMarker> markers;          // 32
    uint8_t pad36[244];
    uint32_t occupancyCount;                  // 280
    qel::Ref32<uint8_t> occupancyGroups;      // 284
    uint8_t pad288[16];
    uint32_t cameraViewCount;                 // 304: 96 bytes each
    qel::Ref32<uint8_t> cameraViews;          // 308
    uint8_t pad312[40];
    uint32_t underWaterRayCount;              // 352: 256 bytes each
    qel::Ref32<uint8_t> underWaterRays;       // 356
};
static_assert(sizeof(LevelMarkerBlock) == 360);
static_assert(offsetof(LevelMarkerBlock, markerCount) == 28);
static_assert(offsetof(LevelMarkerBlock, occupancyCount) == 280);
static_assert(offsetof(LevelMarkerBlock, cameraViewCount) == 304);
static_assert(offsetof(LevelMarkerBlock, underWaterRayCount) == 352);
inline constexpr uint32_t kLevelCameraViewSize = 96;

// A camera view of the marker block: what a monitor of the unit showing it
// pictures. A camera monitor looks through its camera instance with its
// field of view; a mirror reflects the world in its display instance's
// surface, fading out between its two distances. Instances are named by
// intro unique id (0 = none). Bytes not named are reserved.
inline constexpr int32_t kCameraViewCamera = 0;
inline constexpr int32_t kCameraViewMirror = 1;
struct LevelCameraView {
    int32_t kind;                          // 0: kCameraViewCamera or kCameraViewMirror
    float fieldOfView;                     // 4: degrees
    float fadeNear;                        // 8: mirror
    float fadeFar;                         // 12
    float strength;                        // 16
    uint32_t cameraId;                     // 20
    uint32_t displayId;                    // 24
    uint8_t ownView;                       // 28: mirror drawn from its own matrix, not reflected
    uint8_t reserved29[67];
};
static_assert(sizeof(LevelCameraView) == kLevelCameraViewSize);
static_assert(offsetof(LevelCameraView, fadeNear) == 8 && offsetof(LevelCameraView, cameraId) == 20 &&
              offsetof(LevelCameraView, displayId) == 24 && offsetof(LevelCameraView, ownView) == 28);
inline constexpr uint32_t kLevelUnderWaterRaySize = 256;

// An under-water ray record of the marker block. The ray volume stands on
// its base: rows 0-2 of the transform are its first horizontal, second
// horizontal and vertical axes, row 3 the base's position. Its columns rise
// H = 1000 x heightFactor + baseOffset along the vertical axis; its width is
// the largest half-size value. Bytes not named are reserved.
struct LevelUnderWaterRay {
    float transform[16];                   // 0
    float baseOffset;                      // 64
    float halfSize[4];                     // 68
    float heightFactor;                    // 84
    // 88: the render resource id of the material the ray pass draws the
    // columns with; 0 = the ray is not drawn.
    uint32_t materialId;
    uint8_t reserved92[40];
    uint32_t flags;                        // 132: bit 0 drawn with the shared mesh
    float rayLength;                       // 136
    // 140: the occupancy grid (LevelRayGrid); 0 = none, the ray has no columns.
    // Rays of one grid key name the same grid.
    qel::Ref32<uint8_t> grid;
    int32_t gridKey;                       // 144: rays of one key share a mesh; -1 = not cached
    uint8_t reserved148[84];
    qel::Ref32<void> item;                 // 232: written at load: the game's item
    uint8_t reserved236[20];
};
static_assert(sizeof(LevelUnderWaterRay) == kLevelUnderWaterRaySize);
static_assert(offsetof(LevelUnderWaterRay, baseOffset) == 64 && offsetof(LevelUnderWaterRay, halfSize) == 68 &&
              offsetof(LevelUnderWaterRay, heightFactor) == 84 &&
              offsetof(LevelUnderWaterRay, materialId) == 88 && offsetof(LevelUnderWaterRay, flags) == 132 &&
              offsetof(LevelUnderWaterRay, rayLength) == 136 && offsetof(LevelUnderWaterRay, grid) == 140 &&
              offsetof(LevelUnderWaterRay, gridKey) == 144 && offsetof(LevelUnderWaterRay, item) == 232);
inline constexpr uint32_t kUnderWaterRayFlags = offsetof(LevelUnderWaterRay, flags);
inline constexpr uint32_t kUnderWaterRayBackRef = offsetof(LevelUnderWaterRay, item);
inline constexpr uint32_t kUnderWaterRaySharedMesh = 0x1;

// An under-water ray's occupancy grid: int32 N (the grid is N x N), then from
// byte 18 N x N entries of 4 bytes, row by row; an entry whose first byte is
// not 0 is a solid cell. The load refuses a grid whose entries would lie
// outside the level.
inline constexpr uint32_t kRayGridEntries = 18;
inline constexpr uint32_t kRayGridEntrySize = 4;
// The bytes a grid of side n takes (n >= 0).
constexpr uint64_t RayGridBytes(int32_t n) {
    return kRayGridEntries + uint64_t{kRayGridEntrySize} * static_cast<uint64_t>(n) * static_cast<uint64_t>(n);
}

// An occupancy group of the marker block: its placement in the unit and its
// points. 96 bytes; bytes not named are not read.
struct LevelOccupancyGroup {
    float matrix[16];                      // 0: rows 0-2 the axes, row 3 the translation
    uint8_t pad64[12];
    uint32_t pointCount;                   // 76
    qel::Ref32<uint8_t> points;            // 80: pointCount x LevelOccupancyPoint
    uint8_t pad84[12];
};
static_assert(sizeof(LevelOccupancyGroup) == 96);
static_assert(offsetof(LevelOccupancyGroup, pointCount) == 76);
static_assert(offsetof(LevelOccupancyGroup, points) == 80);
// An occupancy point: its placement in the group (its -y axis faces away
// from its cover), three values and a flag word (only bit 0 is read). As a
// tactical point the values are its cover's sector angle (degrees), depth and
// height, and it carries its own radius, its tactical kind and the two
// words the enemies' candidate filter is given (-1 none). 96 bytes.
struct LevelOccupancyPoint {
    float matrix[16];                      // 0
    float radius;                          // 64
    float values[3];                       // 68, 72, 76
    uint32_t flags;                        // 80
    int32_t tacticalKind;                  // 84: 0 anywhere, 1 only near the enemy, above 1 never searched
    int32_t tacticWords[2];                // 88, 92
};
static_assert(sizeof(LevelOccupancyPoint) == 96);
static_assert(offsetof(LevelOccupancyPoint, radius) == 64 && offsetof(LevelOccupancyPoint, values) == 68);
static_assert(offsetof(LevelOccupancyPoint, flags) == 80 && offsetof(LevelOccupancyPoint, tacticalKind) == 84);
static_assert(offsetof(LevelOccupancyPoint, tacticWords) == 88);
