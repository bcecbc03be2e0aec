// The level record's world data: stream groups, cells, point groups,
// collision, lights, terrain, settings, weather, planner data, the unit's
// environment and lights, screen overlays, collision meshes and water surfaces.
// level_record.h includes it; its layout rules hold here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/fields/vector_field.h"
#include "core/memory/ref32.h"
#include "data/stream/level_intro_records.h"
#include "data/stream/level_signal_records.h"
#include "physics/collision_mesh.h"

// Heights meaning "no plane".
inline constexpr float kLevelNoHeightHigh = 16384000.0f;
inline constexpr float kLevelNoHeightLow = -16384000.0f;

// A stream group: heavy data of a group of cells, in "StreamGroups\<name>.res".
struct LevelStreamGroup {
    char name[48];
    uint32_t hasResource;     // 0: the group has no file and is never requested
    int32_t itemCount;
    uint8_t pad[8];
};
static_assert(sizeof(LevelStreamGroup) == 64);

// A cell's sub-item that names a stream group of its own.
struct LevelCellItem {
    int32_t key;              // requesting key (the owning unit's id)
    int32_t streamGroup;      // index into the unit's group table, -1 none
};
static_assert(sizeof(LevelCellItem) == 8);

// A cell's reference to a group of another unit.
struct LevelCellCrossRef {
    int16_t unitId;
    int16_t groupIndex;
};
static_assert(sizeof(LevelCellCrossRef) == 4);

struct LevelCell {
    float boxMin[3];
    float boxMax[3];
    int32_t streamGroup;      // 24: index into the group table, -1 none
    uint16_t itemCount;
    uint16_t crossRefCount;
    qel::Ref32<LevelCellItem> items;                // 32
    qel::Ref32<LevelCellCrossRef> crossRefs;
    qel::Ref32<qel::VectorFieldDef> environment;   // kind 2 region; 0 = none
    uint32_t flags;
    char name[16];
};
static_assert(sizeof(LevelCell) == 64);
static_assert(offsetof(LevelCell, streamGroup) == 24);
static_assert(offsetof(LevelCell, items) == 32);

// A unit's effect group: one effect spread over a list of points. Centre and
// radius (the farthest point plus the margin) are computed when the unit loads
// and again at a death reset; a group without points keeps its centre. The
// carrier words are the game's, 0 until a carrier is made.
struct LevelPointGroup {
    float position[4];        // centre (w kept)
    int32_t unitId;           // written at load
    float radius;             // written at load
    int32_t pointCount;
    qel::Ref32<float> points;  // pointCount x {x, y, z, w}
    int32_t effectId;          // 32: 0 = none
    float margin;              // 36: added to the radius
    uint32_t carrier;          // 40: run time
    uint32_t carrierSerial;    // 44: run time
    uint8_t pad[96];
};
static_assert(sizeof(LevelPointGroup) == 144);
static_assert(offsetof(LevelPointGroup, effectId) == 32);
static_assert(offsetof(LevelPointGroup, margin) == 36);

// Collision primitives of a placed record or box: the second vector of each
// entry moves with the unit, the third and fourth too when the list has flag 0x8.
inline constexpr uint32_t kCollisionListMovesAll = 0x8;
struct LevelCollisionPrimitive {
    float v[4][4];
};
static_assert(sizeof(LevelCollisionPrimitive) == 64);
struct LevelCollisionList {
    int32_t count;
    uint32_t flags;
    qel::Ref32<LevelCollisionPrimitive> entries;
    uint32_t pad;
};
static_assert(sizeof(LevelCollisionList) == 16);

// A box record: 16-bit world coordinates.
struct LevelBox {
    int16_t min[3];
    int16_t max[3];
    qel::Ref32<LevelCollisionList> collision;
};
static_assert(sizeof(LevelBox) == 16);

// A record of the 144-byte placement list.
struct LevelPlacement {
    float position[4];
    float position2[4];
    qel::Ref32<LevelCollisionList> collision;
    uint8_t pad[108];
};
static_assert(sizeof(LevelPlacement) == 144);

// A path: the first vector is its origin; nodes follow. The node-reference
// table has one entry per node; the file leaves it zero and the unit's load
// fills entry i with a reference to node i (a path with nodes must have it).
struct LevelPath {
    float position[4];                      // 0
    int32_t nodeCount;                      // 16
    qel::Ref32<float> nodes;                // 20: nodeCount x {x, y, z, w}
    qel::Ref32<qel::Ref32<float>> nodeRefs; // 24: nodeCount entries
    uint8_t pad[4];
};
static_assert(sizeof(LevelPath) == 32);
static_assert(offsetof(LevelPath, nodes) == 20);
static_assert(offsetof(LevelPath, nodeRefs) == 24);

// The level's collision record: its position and its signal tree's, and the
// tree's faces.
struct LevelCollisionRecord {
    float position[4];
    float signalTreePosition[4];
    uint32_t signalFaceCount;                 // 32
    qel::Ref32<LevelSignalFace> signalFaces;  // 36
};
static_assert(sizeof(LevelCollisionRecord) == 40);

// A light of the level; the scene light made from it at stream-in is kept by
// the streaming code, not in the record.
inline constexpr int32_t kLightResourcePlaced = 2;   // placed by its resource; keeps its own cell
struct LevelLight {
    float matrix[4][4];
    int32_t resourceKind;         // 0: no light resource
    uint16_t resourceAttenuation; // the resource's attenuation word
    uint8_t colourEnable;
    uint8_t colour[3];            // R, G, B
    uint8_t intensityEnable;
    uint8_t fadeEnable;
    float intensity;
    float fade;
    uint8_t attenuationMode[2];
    uint8_t group;
    uint8_t ownCell;              // put into the scene's global cell
    float attenuation[2][3];
    uint8_t castFlags[32];        // two blocks of 16 bool bytes
    uint8_t sharedFlags[3];       // 0x1000000, 0x2000000 and 0x80000000 of both words
    uint8_t firstOption;          // entity flags 2 when set
    float radius[3];
    uint32_t falloff;
    uint8_t modeBytes[2];
    uint8_t draw;
    uint8_t disabled;             // 1 while a script has switched the light off
    uint32_t sort;
    // 172: the light item (data table, sub-type 17) the light is made from;
    // 0, or an item not loaded: a light without a resource.
    uint32_t lightItem;
};
static_assert(sizeof(LevelLight) == 176);
static_assert(offsetof(LevelLight, lightItem) == 172);
static_assert(offsetof(LevelLight, disabled) == 167);
static_assert(offsetof(LevelLight, castFlags) == 112);
static_assert(offsetof(LevelLight, radius) == 148);

// The collision record of a terrain group; only its flag byte is read here.
struct LevelTerrainCollision {
    uint8_t reserved0[2];
    uint8_t flags;               // 2: kTerrainCollisionMoved
    uint8_t reserved3;
};
static_assert(sizeof(LevelTerrainCollision) == 4);
inline constexpr uint8_t kTerrainCollisionMoved = 0x80;   // the group moved this frame

// How a terrain group's surface is drawn: with kSurfaceWater the group is a
// water surface made from the three water parameters. 16 bytes. A group that
// names no descriptor gets the level's default one when the unit loads, so
// every group of a loaded (non-overlay) unit has one when the level has a
// default.
inline constexpr uint32_t kSurfaceWater = 0x1;
struct LevelSurfaceDescriptor {
    uint32_t flags;              // 0: kSurface* bits
    float water[3];              // 4: the water surface's parameters
};
static_assert(sizeof(LevelSurfaceDescriptor) == 16);

// A terrain group; 80 bytes. A group with a link index and an intro unique id
// follows that instance: it moves by the instance's movement each frame and
// carries the instances standing on it.
struct LevelTerrainGroup {
    float boundMin[4];           // 0
    float boundMax[4];           // 16
    int32_t linkIndex;           // 32: -1 = none
    int32_t introUniqueId;       // 36: the instance it follows; 0 = none
    qel::Ref32<LevelTerrainCollision> collision;   // 40: 0 = none
    qel::Ref32<LevelSurfaceDescriptor> surface;    // 44: 0 = none (the level's default from load on)
    uint8_t reserved48[32];
};
static_assert(sizeof(LevelTerrainGroup) == 80);
static_assert(offsetof(LevelTerrainGroup, linkIndex) == 32);
static_assert(offsetof(LevelTerrainGroup, introUniqueId) == 36);
static_assert(offsetof(LevelTerrainGroup, collision) == 40);
static_assert(offsetof(LevelTerrainGroup, surface) == 44);

// Settings block: copied into the unit slot at load end; the flags word steers
// the load (bit 0: no height plane lies above the level).
struct LevelSettings {
    float values[3];
    uint8_t bytes[3];            // [0] mode byte, [1] light mode, [2] spot lights (kLevelSettings*)
    uint8_t pad;                 // the slot's copy sets it to 0
    uint32_t flags;
    qel::Ref32<qel::VectorFieldDef> environment;   // the level-wide wind field; 0 = none
    qel::Ref32<LevelAreaBlend> areaBlend;          // 0 = none
};
static_assert(sizeof(LevelSettings) == 28);
static_assert(offsetof(LevelSettings, flags) == 16);
static_assert(offsetof(LevelSettings, environment) == 20);

// Indices of LevelSettings::bytes. The mode byte becomes the current level
// byte; the light mode makes carried lights use the player's setting; the spot
// byte lets the player's carried spot lights be placed (0: never placed).
inline constexpr int kLevelSettingsModeByte = 0;
inline constexpr int kLevelSettingsLightMode = 1;
inline constexpr int kLevelSettingsSpotLights = 2;

inline constexpr uint32_t kLevelFlagNoPlaneAbove = 0x1;
inline constexpr uint32_t kLevelFlagAlwaysVisibleCell = 0x2;       // with no cells
inline constexpr uint32_t kLevelFlagFastLoad = 0x40;              // neighbours may load after the level opens
inline constexpr uint32_t kLevelFlagPlaceByNeighbour = 0x100000;   // hooks to any neighbour place this unit

// What the streaks of a level's weather look like: a texture per intensity
// band (render resource ids, 0: none), the four band bounds (intensities:
// the weather intensity / 1024, rising), the width factor with the least
// half width a streak keeps, the length factor (velocities to world units),
// the near limit and the fade distance (view depths), the colour word with
// alpha (red lowest), two words whose bytes scale the colour's channels by
// 255ths for the first and the second texture, and the flags
// (kLevelWeatherStreaksSplitHalf). Every float is finite.
struct LevelWeatherStreaks {
    uint32_t textures[3];             // 0
    float bands[4];                   // 12
    float widthFactor;                // 28
    float minHalfWidth;               // 32
    float lengthFactor;               // 36
    float nearLimit;                  // 40
    float fadeDistance;               // 44
    uint32_t colour;                  // 48
    uint32_t channelScales[2];        // 52
    uint8_t flags;                    // 60
    uint8_t pad61[3];
};
static_assert(sizeof(LevelWeatherStreaks) == 64);
static_assert(offsetof(LevelWeatherStreaks, widthFactor) == 28 && offsetof(LevelWeatherStreaks, colour) == 48 &&
              offsetof(LevelWeatherStreaks, flags) == 60);
// Split the streaks in halves between the band's two textures, their
// alphas weighted by the band fraction.
inline constexpr uint8_t kLevelWeatherStreaksSplitHalf = 0x1;

// The level's weather settings.
struct LevelWeather {
    uint32_t flags;                   // bit 1: weather sound variable; kLevelWeatherFarStreaks
    int32_t flashMin;                 // whole frames between flashes; max < min: no flashes
    int32_t flashMax;
    float dropRowThreshold;           // viewer speed from which drops start anywhere on screen
    int32_t streakDepthThreshold;     // depth beyond which streaks fall slower
    int32_t farStreakDepthThreshold;  // the same for far-streak levels
    // 24: how its streaks are drawn (0: they are not), and the flake frame
    // set its drops are drawn with (texture ids; none: the default effect
    // frame 0).
    qel::Ref32<LevelWeatherStreaks> streaks;
    uint32_t flakeFrameCount;         // 28
    qel::Ref32<uint32_t> flakeFrames; // 32: [flakeFrameCount]
};
static_assert(sizeof(LevelWeather) == 36);
static_assert(offsetof(LevelWeather, dropRowThreshold) == 12);
static_assert(offsetof(LevelWeather, streaks) == 24 && offsetof(LevelWeather, flakeFrames) == 32);
inline constexpr uint32_t kLevelWeatherFarStreaks = 0x20000;

// A record of the level's keyed object table: objects scripts switch by key.
// Kind 2 is a placed instance named by intro unique id (0: none), whose switch
// is message 7 with the flag; other kinds are not switched by scripts.
struct LevelKeyedObject {
    uint32_t kind;
    int32_t key;
    uint32_t object;      // kind 2: the intro unique id
    uint32_t reserved;
};
static_assert(sizeof(LevelKeyedObject) == 16);
inline constexpr uint32_t kLevelKeyedInstance = 2;

// A planner obstacle of the level: a box that blocks path planning while it
// is switched on (the planner's registration holds its kit obstacle, never
// the record). Active at load: switched on when the unit's navigation data
// goes to the path-finding kit, and again by a death reset; the others are
// switched off by it.
struct LevelPlannerObstacle {
    float transform[4][4];     // 0: the rotation rows, then the position row
    float halfExtents[3];      // 64
    uint32_t flags;            // 76: kLevelPlannerObstacleActive
    uint32_t reserved[4];      // 80
};
static_assert(sizeof(LevelPlannerObstacle) == 96);
static_assert(offsetof(LevelPlannerObstacle, halfExtents) == 64 && offsetof(LevelPlannerObstacle, flags) == 76);
inline constexpr uint32_t kLevelPlannerObstacleActive = 0x2;
// A waypoint set: 96 bytes, read by the "waypointset" script value, which
// writes the word at 72 and reads the word at 68; the rest is kept as read.
struct LevelWaypointSet {
    uint8_t reserved0[68];
    int32_t word68;      // 68
    int32_t word72;      // 72
    uint8_t reserved76[20];
};
static_assert(sizeof(LevelWaypointSet) == 96);
static_assert(offsetof(LevelWaypointSet, word68) == 68 && offsetof(LevelWaypointSet, word72) == 72);

// A planner volume: a volume of the unit's second navigation resource that
// scripts switch on and off, named by its index in the list.
struct LevelPlannerVolume {
    uint32_t reserved[20];
};
static_assert(sizeof(LevelPlannerVolume) == 80);

// The level's object and level values, taken when the level becomes the
// player's unit (STREAM_ApplyLevelSettings). The level object is one instance
// kept across units: a level naming the object already there keeps it.
struct LevelObjectSettings {
    uint16_t objectId;             // 0: no level object
    uint16_t alternativeId;        // taken instead while `useAlternative` is set
    float values[2];               // the object's two values
    float alternativeValues[2];
    uint8_t useAlternative;
    uint8_t keep;                  // without an object id: the current level object stays
    uint8_t hasLevelValues;        // the streaming code's level values come from `levelValues`
    uint8_t pad;
    float levelValues[2];
};
static_assert(sizeof(LevelObjectSettings) == 32);
static_assert(offsetof(LevelObjectSettings, useAlternative) == 20);
static_assert(offsetof(LevelObjectSettings, levelValues) == 24);

// A count and the first of `count` records.
template <class T>
struct LevelList {
    uint32_t count;
    qel::Ref32<T> first;
};
static_assert(sizeof(LevelList<LevelIntro>) == 8);

// A unit's environment: what the view's environment blend reads of the unit.
// Colours are 0..255; a fog end of 0 fogs out at the far clip.
struct LevelUnitEnvironment {
    uint8_t fogColour[3];             // 0
    uint8_t underWaterFogColour[3];   // 3
    uint8_t pad6[2];
    float farClip;                    // 8
    float nearClip;                   // 12
    float fogEnd;                     // 16: 0 = the far clip
    float fogStart;                   // 20
    float underWaterFarClip;          // 24
    float underWaterNearClip;         // 28
    float underWaterFogEnd;           // 32
    float underWaterFogStart;         // 36
    int32_t lightValue0;              // 40: blended and stored
    float lightValue1;                // 44
    float lightValue2;                // 48
    int32_t areaLightSets[2];         // 52: above water, under water; 0 = none
    float lightBlendDistances[2];     // 60
    int32_t underWaterEffectId;       // 68
    int32_t surfaceEffectId;          // 72
    float ambientScalar;              // 76
    uint8_t ambientColour[3];         // 80
    uint8_t pad83;
    float ambientIntensity;           // 84: multiplies the ambient colour
    float deviceValue;                // 88: handed to the device with every view
    uint32_t colourWord;              // 92: ARGB, the players' environment colour
    float colourValue;                // 96: goes with the colour word
    // 100: the render resource id of the material the one-pixel sample pass
    // draws while the player holds the sample item; 0 = the target is only
    // cleared. Its two values go to the quad with it.
    uint32_t sampleMaterialId;
    float sampleValues[2];            // 104
};
static_assert(sizeof(LevelUnitEnvironment) == 112);
static_assert(offsetof(LevelUnitEnvironment, sampleMaterialId) == 100);
static_assert(offsetof(LevelUnitEnvironment, sampleValues) == 104);
static_assert(offsetof(LevelUnitEnvironment, farClip) == 8);
static_assert(offsetof(LevelUnitEnvironment, lightValue0) == 40);
static_assert(offsetof(LevelUnitEnvironment, areaLightSets) == 52);
static_assert(offsetof(LevelUnitEnvironment, ambientScalar) == 76);
static_assert(offsetof(LevelUnitEnvironment, ambientColour) == 80);
static_assert(offsetof(LevelUnitEnvironment, deviceValue) == 88);
static_assert(offsetof(LevelUnitEnvironment, colourWord) == 92);

// The light kind words of a spot and of a directional unit light.
inline constexpr int32_t kUnitLightSpot = 1;
inline constexpr int32_t kUnitLightDirectional = 2;

// One of a unit's placed lights: the level light it switches (an index into
// the level's lights) and how the frame fades and colours it.
struct LevelUnitLight {
    int32_t lightIndex;          // 0: into the level's lights
    int32_t kind;                // 4: kUnitLightDirectional or another kind
    uint8_t excluded;            // 8: never the key light, never switched
    uint8_t enabledNormal;       // 9
    uint8_t enabledAlternate;    // 10
    uint8_t distanceFade;        // 11
    float range;                 // 12
    float fadeWidth;             // 16
    uint8_t ownIntensity;        // 20
    uint8_t ownColour;           // 21
    uint8_t colour[3];           // 22: R, G, B
    uint8_t colourChannel;       // 25: 0 or 1
    uint8_t pad26[2];
    float intensity;             // 28
};
static_assert(sizeof(LevelUnitLight) == 32);
static_assert(offsetof(LevelUnitLight, range) == 12);
static_assert(offsetof(LevelUnitLight, intensity) == 28);

// A unit's screen-overlay block: the value the players' overlay constant
// takes while they are in the unit, and the level's screen overlay quad,
// taken from the block of the unit a level starts in.
struct LevelScreenOverlayBlock {
    float value;                 // 0
    uint32_t materialId;         // 4: render resource id of the quad's material; 0 = no quad
    float intensity;             // 8: the quad is drawn from |intensity| >= 0.000001
    float position[2];           // 12
    uint32_t colour;             // 20: ARGB
    uint8_t flags;               // 24: bit 0 the second value is used
    uint8_t pad25[3];
    float values[8];             // 28: further shader values
    uint8_t pad60[4];
};
static_assert(sizeof(LevelScreenOverlayBlock) == 64);
static_assert(offsetof(LevelScreenOverlayBlock, materialId) == 4 && offsetof(LevelScreenOverlayBlock, intensity) == 8 &&
              offsetof(LevelScreenOverlayBlock, position) == 12 && offsetof(LevelScreenOverlayBlock, colour) == 20 &&
              offsetof(LevelScreenOverlayBlock, flags) == 24 && offsetof(LevelScreenOverlayBlock, values) == 28);

// One collision mesh of a unit: the mesh record and its owner record inline,
// with the counts of the arrays the mesh names. The mesh record holds no
// counts, so these are what the loader checks every index and link against.
// The mesh's owner reference is null or names this entry's owner; the owner's
// flag bytes (null or at least two bytes) lie inside the level.
struct LevelCollisionMesh {
    CollisionMesh mesh;         // 0: vertices, faces and tree inside the level
    CollisionMeshOwner owner;   // 88
    uint32_t vertexCount;       // 140: 16-byte float or 6-byte int16 vertices, by mesh.floatVertices
    uint32_t faceCount;         // 144
    uint32_t nodeCount;         // 148: the tree's nodes, root first
};
static_assert(sizeof(LevelCollisionMesh) == 152);
static_assert(offsetof(LevelCollisionMesh, owner) == 88 && offsetof(LevelCollisionMesh, vertexCount) == 140 &&
              offsetof(LevelCollisionMesh, nodeCount) == 148);

// The block a level's collision-mesh reference names: the count, then that
// many LevelCollisionMesh records.
struct LevelCollisionMeshBlock {
    uint32_t count;             // 0
    LevelCollisionMesh meshes[1];  // 4: count of them
};
static_assert(offsetof(LevelCollisionMeshBlock, meshes) == 4);

// One unit object: a plain model placed in the unit, drawn by the render
// layer with one scene entity. 96 bytes.
struct LevelUnitObject {
    float matrix[16];                // 0: its world matrix
    uint32_t renderModelId;          // 64: render resource id; 0 = no model, no entity
    uint8_t reserved68[6];
    uint8_t viewMask;                // 74: 0 = not drawn in preset-2 views
    uint8_t reserved75;
    uint32_t materialWords[4];       // 76: 0 keeps the model's own
    qel::Ref32<void> entity;         // 92: written by the stream-in: its scene entity
};
static_assert(sizeof(LevelUnitObject) == 96);
static_assert(offsetof(LevelUnitObject, renderModelId) == 64 && offsetof(LevelUnitObject, viewMask) == 74 &&
              offsetof(LevelUnitObject, materialWords) == 76 && offsetof(LevelUnitObject, entity) == 92);

// Water-surface flags.
inline constexpr uint32_t kWaterSurfaceStatic = 0x1;          // an under-water view surface at its own place
inline constexpr uint32_t kWaterSurfaceCurrentUnitOnly = 0x2;  // seen from above only while its unit is current
inline constexpr uint32_t kWaterSurfaceMeshOff = 0x4;          // its under-water view draws no surface mesh
inline constexpr uint32_t kWaterSurfaceSeenAnywhere = 0x8;     // seen from above wherever the camera is
inline constexpr uint32_t kWaterSurfaceFollowsPlayer = 0x10;   // takes the first player's water volume

// One water surface of a unit: how its under-water look and its distortion
// seen from above are drawn. Heights and positions are the unit's (its
// offset is added); materials are render resource ids (0: none, that quad
// is not drawn). 128 bytes.
struct LevelWaterSurface {
    uint32_t flags;                  // 0: kWaterSurface*
    float nearFade;                  // 4: full strength closer than this
    float farFade;                   // 8: gone beyond this
    uint32_t colour;                 // 12: ARGB
    uint32_t tintMaterialId;         // 16: the under-water tint quad
    uint32_t compositeMaterialId;    // 20: the distortion composite
    uint32_t blurMaterialId;         // 24
    uint32_t surfaceMaterialId;      // 28: the surface mesh
    float position[4];               // 32
    float boxMin[3];                 // 48: offsets around the position
    float boxMax[3];                 // 60
    float bottom;                    // 72: the depth fraction runs from here ...
    float top;                       // 76: ... to the water level
    float meshSize[2];               // 80: the surface mesh's width and length
    uint16_t meshCells[2];           // 88: its columns and rows (0: one cell)
    uint32_t instanceId;             // 92: intro unique id of the instance a moving surface takes its place from; 0 none
    // 96: shader values: 0-1 wave scale and speed (the nearest surface's are
    // kept for the next view), 2 the distortion's damping (strength 1 - v /
    // 0.7), 3 the blur width per 1000 units of distance, 4-7 handed on.
    float values[8];
};
static_assert(sizeof(LevelWaterSurface) == 128);
static_assert(offsetof(LevelWaterSurface, position) == 32 && offsetof(LevelWaterSurface, bottom) == 72 &&
              offsetof(LevelWaterSurface, meshCells) == 88 && offsetof(LevelWaterSurface, instanceId) == 92 &&
              offsetof(LevelWaterSurface, values) == 96);
