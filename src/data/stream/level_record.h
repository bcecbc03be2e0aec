// The level record: the data of one stream unit, the first section of the
// unit's resource file (type 0, a generic section), so the resolve object hands
// its address to the unit slot. The demo builder (tools/datagen) writes it from
// this header and the streaming code reads it; this is the one definition.
//
// Layout rules: little-endian, fixed width, every pointer slot a Ref32 written by
// a table-0 fixup of the level section (0 = none). A list is a count and a
// reference to its first record. Readers check each count and reference against
// the section before they use it (LevelRecord_Check).
//
// Record types the streaming code reads whole are defined here or, by what
// they are about, in the headers included below; the ones only counted so far
// are declared and get their bodies with the code that reads them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/fields/vector_field.h"
#include "core/math/matrix.h"
#include "core/memory/ref32.h"
#include "physics/collision_mesh.h"
#include "render/scene/cell_group_data.h"
#include "data/stream/level_camera_records.h"
#include "data/stream/level_intro_records.h"
#include "data/stream/level_markup_records.h"
#include "data/stream/level_nav_records.h"
#include "data/stream/level_signal_records.h"
#include "data/stream/level_sound_records.h"
#include "data/stream/level_world_records.h"

// The version word every level record starts with; any other value is refused.
inline constexpr uint32_t kLevelRecordVersion = 0x4C204BC;

// Records counted by the level but read by code that defines them.
struct LevelTerrainGroup;    // terrain groups with their collision entries and surfaces
struct LevelOptionalRecord;  // registered handle and effect records

struct LevelRecord {
    uint32_t version;                        // 0: kLevelRecordVersion
    int32_t unitId;                          // 4
    LevelSettings settings;                  // 8
    float heightPlane;                       // 36: a z value; 0 = none
    float baseOffset[3];                     // 40: subtracted from intro and path positions
    float basePosition[4];                   // 52
    LevelList<LevelIntro> intros;            // 68
    LevelList<LevelSignal> signals;          // 76
    LevelList<LevelPortal> portals;          // 84
    LevelList<LevelTerrainGroup> terrainGroups;  // 92
    LevelList<LevelPlacement> placements;    // 100
    LevelList<LevelPath> paths;              // 108
    LevelList<MarkupRecord> markupBoxes;     // 116: the markup records
    LevelList<MarkupSource> markupPolylines;  // 124: the markup sources
    LevelList<LevelPointGroup> pointGroups;  // 132
    LevelList<LevelLight> lights;            // 140
    LevelList<LevelCell> cells;              // 148
    LevelList<LevelSoundMarker> soundMarkers;  // 156
    LevelList<LevelOptionalRecord> handleRecords;  // 164
    LevelList<LevelOptionalRecord> effectRecords;  // 172
    qel::Ref32<void> optionalData[2];        // 180
    LevelList<LevelStreamGroup> streamGroups;  // 188: the groups the cells name by index
    LevelList<LevelBox> boxes;               // 196
    qel::Ref32<LevelCollisionRecord> collision;  // 204: 0 = none
    // Sound geometry: 48-byte and 64-byte items.
    LevelList<uint8_t> soundItems[2];        // 208
    uint16_t ambienceObjectId;               // 224: the level's ambience object; 0 = the default
    uint16_t pad226;
    qel::Ref32<LevelWeather> weather;        // 228: 0 = no weather settings
    qel::Ref32<LevelMarkerBlock> markerBlock;  // 232: 0 = none
    LevelList<LevelKeyedObject> keyedObjects;  // 236: the keyed object table
    qel::Ref32<LevelSurfaceDescriptor> defaultSurface;  // 244: given to terrain groups without one; 0 = none
    LevelList<LevelPlannerObstacle> plannerObstacles;  // 248
    qel::Ref32<LevelObjectSettings> levelObject;  // 256: 0 = no level object, default level values
    // 260: the unit's scene block; 0 = the unit takes no part in the scene.
    // When set, the cells list holds one record per scene cell, in its order.
    qel::Ref32<qel::CellGroupData> sceneBlock;
    // 264: instances that fall below this height leave play (the animation
    // pass removes them, family 29 excepted).
    float killHeight;
    // 268: the unit's collision meshes, placed in the physics world while the
    // unit is loaded; 0 = none.
    qel::Ref32<LevelCollisionMeshBlock> collisionMeshes;
    // 272: the unit's environment (fog, clip distances, ambient); 0 = none,
    // the views keep what the last blend gave them.
    qel::Ref32<LevelUnitEnvironment> environmentRecord;
    // 276: the unit's placed lights, switched and faded by the frame; 0 = none.
    qel::Ref32<LevelList<LevelUnitLight>> unitLights;
    // 280: the unit's screen-overlay block; 0 = none.
    qel::Ref32<LevelScreenOverlayBlock> screenOverlays;
    // 284: the unit's placed models, each drawn with one scene entity.
    LevelList<LevelUnitObject> unitObjects;
    // 292: the base height of the unit's water reflection planes, to which
    // each water entry adds its own height.
    float reflectionHeight;
    // 296: the unit's water surfaces. A record written before this list
    // ends at 296 bytes and loads with none (LevelRecord_WaterSurfaces).
    LevelList<LevelWaterSurface> waterSurfaces;
    // 304: the view biases of the unit: how far its views' aim tilts along
    // the camera's right (first) and down (second) axes. A record written
    // before them ends at 304 bytes and reads none (LevelRecord_ViewBias).
    float viewBias[2];
    // 312: the unit's cinematic value, which a cinematic takes while its
    // camera stands over the unit (0 none; LevelRecord_CinematicValue).
    uint32_t cinematicValue;
    // ---- The cameras' lists ----
    // 316: the position paths and 324 the look paths of the game camera; 332
    // the placed focus points. A record that ends before a list loads with
    // none (LevelRecord_CameraPositionPaths and the two after it).
    LevelList<CameraPositionPath> cameraPositionPaths;
    LevelList<CameraLookPathRecord> cameraLookPaths;
    LevelList<CameraFocusPointRecord> cameraFocusPoints;
    // 340: the unit's camera request, whose entries the game camera applies
    // while its target is in the unit (none when it lists no entries). A
    // record that ends before it has none (LevelRecord_CameraRequest).
    CameraRequest cameraRequest;
    // 364: the unit's camera anchors.
    LevelList<CameraAnchorRecord> cameraAnchors;
    // 372: the unit's camera splines.
    LevelList<CameraSplineRecord> cameraSplines;
    // 380: the paths the follow-spline camera rides.
    LevelList<CameraFollowPathRecord> cameraFollowPaths;
    // ---- 388: navigation. A record that ends before 416 has none.
    // 388: the unit's navigation images; 396: its link groups.
    LevelList<LevelNavImage> navImages;
    LevelList<LevelNavLinkGroup> navLinkGroups;
    // 404: the relocation vector: the offset the set-up takes off the
    // unit's positions, which its navigation data shares.
    float navRelocation[3];
    // 416: the planner volumes. A record that ends before 424 has none
    // (LevelRecord_PlannerVolumes).
    LevelList<LevelPlannerVolume> plannerVolumes;
    // 424: the unit's waypoint sets, which enemy scripts name by index. A
    // record that ends before 432 has none (LevelRecord_WaypointSets).
    LevelList<LevelWaypointSet> waypointSets;
    // 432: the unit's cinematics, which scripts name by index: each entry a
    // NUL-terminated stream name. A record that ends before 440 has none
    // (LevelRecord_CinematicNames).
    LevelList<qel::Ref32<const char>> cinematicNames;
    // 440: the level's place in the progression and its map. A record that
    // ends before 464 has none (LevelRecord_Map).
    LevelMapInfo map;
    // 464: the unit signals, and 472 and 476 which of them (index + 1; 0
    // none) an instance entering the unit's water and its head coming up
    // through the surface run. A record that ends before 480 has none
    // (LevelRecord_UnitSignal).
    LevelList<LevelUnitSignal> unitSignals;
    uint32_t enterSignal;
    uint32_t surfaceSignal;
    // 480: the unit's jump helpers. A record that ends before 488 has none
    // (LevelRecord_JumpHelpers).
    LevelList<LevelJumpHelper> jumpHelpers;
    // 488: which unit signal (index + 1; 0 none) a player entering the unit
    // runs (its switch record). A record that ends before 492 has none
    // (LevelRecord_SwitchSignal).
    uint32_t switchSignal;
    // 492: the level's current objective: an entry of the current level
    // set's objective table (-1 none), and the objective flag (not 0: the
    // objective screens take the default). A record that ends before 496
    // has none (LevelRecord_Objective).
    int16_t objectiveIndex;
    uint8_t objectiveFlag;
    uint8_t pad495;
};
static_assert(sizeof(LevelRecord) == 496);
inline constexpr uint32_t kLevelRecordSignalsEnd = 480;
inline constexpr uint32_t kLevelRecordSwitchEnd = 492;
inline constexpr uint32_t kLevelRecordObjectiveEnd = 496;
static_assert(offsetof(LevelRecord, objectiveIndex) == kLevelRecordSwitchEnd &&
              offsetof(LevelRecord, objectiveFlag) == 494);
static_assert(offsetof(LevelRecord, jumpHelpers) == kLevelRecordSignalsEnd);
static_assert(offsetof(LevelRecord, switchSignal) + sizeof(uint32_t) == kLevelRecordSwitchEnd);
static_assert(offsetof(LevelRecord, unitSignals) == 464 && offsetof(LevelRecord, enterSignal) == 472 &&
              offsetof(LevelRecord, surfaceSignal) == 476);
static_assert(offsetof(LevelRecord, map) == 440);
static_assert(offsetof(LevelRecord, cinematicNames) == 432);
static_assert(offsetof(LevelRecord, waypointSets) == 424);
static_assert(offsetof(LevelRecord, plannerVolumes) == 416);
static_assert(offsetof(LevelRecord, viewBias) == 304 && offsetof(LevelRecord, cinematicValue) == 312 &&
              offsetof(LevelRecord, cameraPositionPaths) == 316 &&
              offsetof(LevelRecord, cameraLookPaths) == 324 && offsetof(LevelRecord, cameraFocusPoints) == 332 &&
              offsetof(LevelRecord, cameraRequest) == 340 && offsetof(LevelRecord, cameraAnchors) == 364 &&
              offsetof(LevelRecord, cameraSplines) == 372 && offsetof(LevelRecord, cameraFollowPaths) == 380);
static_assert(offsetof(LevelRecord, navImages) == 388 && offsetof(LevelRecord, navLinkGroups) == 396 &&
              offsetof(LevelRecord, navRelocation) == 404);
static_assert(offsetof(LevelRecord, waterSurfaces) == 296);
static_assert(offsetof(LevelRecord, unitObjects) == 284);
static_assert(offsetof(LevelRecord, reflectionHeight) == 292);
static_assert(offsetof(LevelRecord, environmentRecord) == 272);
static_assert(offsetof(LevelRecord, unitLights) == 276);
static_assert(offsetof(LevelRecord, screenOverlays) == 280);
static_assert(offsetof(LevelRecord, killHeight) == 264);
static_assert(offsetof(LevelRecord, collisionMeshes) == 268);
static_assert(offsetof(LevelRecord, sceneBlock) == 260);
static_assert(offsetof(LevelRecord, levelObject) == 256);
static_assert(offsetof(LevelRecord, plannerObstacles) == 248);
static_assert(offsetof(LevelRecord, defaultSurface) == 244);
static_assert(offsetof(LevelRecord, keyedObjects) == 236);
static_assert(offsetof(LevelRecord, markerBlock) == 232);
static_assert(offsetof(LevelRecord, streamGroups) == 188);
static_assert(offsetof(LevelRecord, soundItems) == 208);
static_assert(offsetof(LevelRecord, ambienceObjectId) == 224);
static_assert(offsetof(LevelRecord, weather) == 228);
static_assert(offsetof(LevelRecord, settings) == 8);
static_assert(offsetof(LevelRecord, heightPlane) == 36);
static_assert(offsetof(LevelRecord, intros) == 68);
static_assert(offsetof(LevelRecord, portals) == 84);
static_assert(offsetof(LevelRecord, optionalData) == 180);

// Checks the level section of `size` bytes at `level` (already fixed up): the
// version, and every count and reference the streaming code reads (intros with
// their names, signals, portals, cells with their items, references and
// fields, stream-group indices, point groups, placements, paths with their
// node-reference tables, boxes, lights, terrain groups with their collision
// records and surface descriptors, the default surface, the collision record, sound
// geometry, the environment field, the navigation entries, the level object
// settings, the scene block with its cells, names, portals, links, occluders
// and partitions, the water surfaces, the camera paths with their keys, forces
// and markup lists, the placed focus points, the unit's camera request with
// its mode word and entries, the camera anchors, the camera splines, the
// follow paths with their
// points, the navigation images and link groups, the planner volumes) lies
// inside the section, and that no two of
// these records share a byte (load steps write into them). A record of at
// least kLevelRecordShortestSize bytes that ends before its water-surface
// list is accepted with none; a surface mesh finer than kWaterSurfaceMaxCells
// a side is refused. False with `why` set otherwise.
bool LevelRecord_Check(const LevelRecord* level, uint32_t size, std::string* why);

// The shortest level record that loads: one written before the water-surface list.
inline constexpr uint32_t kLevelRecordShortestSize = offsetof(LevelRecord, waterSurfaces);
// The finest water-surface mesh a level may ask for, per side.
inline constexpr uint16_t kWaterSurfaceMaxCells = 64;
// The water surfaces of a level record of `size` bytes: none when the
// record ends before its list.
LevelList<LevelWaterSurface> LevelRecord_WaterSurfaces(const LevelRecord* level, uint32_t size);
// The cameras' lists of a level record of `size` bytes: none when the record
// ends before the list.
LevelList<CameraPositionPath> LevelRecord_CameraPositionPaths(const LevelRecord* level, uint32_t size);
LevelList<CameraLookPathRecord> LevelRecord_CameraLookPaths(const LevelRecord* level, uint32_t size);
LevelList<CameraFocusPointRecord> LevelRecord_CameraFocusPoints(const LevelRecord* level, uint32_t size);
// The unit's camera request of a level record of `size` bytes, or null when
// the record ends before it.
const CameraRequest* LevelRecord_CameraRequest(const LevelRecord* level, uint32_t size);
LevelList<CameraAnchorRecord> LevelRecord_CameraAnchors(const LevelRecord* level, uint32_t size);
LevelList<CameraFollowPathRecord> LevelRecord_CameraFollowPaths(const LevelRecord* level, uint32_t size);
LevelList<CameraSplineRecord> LevelRecord_CameraSplines(const LevelRecord* level, uint32_t size);
// The two view biases of a level record of `size` bytes into out; zeros when
// the record ends before them or holds a value that is not a finite number.
void LevelRecord_ViewBias(const LevelRecord* level, uint32_t size, float out[2]);
// The navigation block of a level record of `size` bytes: empty lists and
// no relocation vector (false) when the record ends before it.
inline constexpr uint32_t kLevelRecordNavigationEnd = offsetof(LevelRecord, plannerVolumes);
LevelList<LevelNavImage> LevelRecord_NavImages(const LevelRecord* level, uint32_t size);
LevelList<LevelNavLinkGroup> LevelRecord_NavLinkGroups(const LevelRecord* level, uint32_t size);
bool LevelRecord_HasNavigation(const LevelRecord* level, uint32_t size);
// The planner volumes of a level record of `size` bytes: none when the record
// ends before the list.
LevelList<LevelPlannerVolume> LevelRecord_PlannerVolumes(const LevelRecord* level, uint32_t size);
LevelList<LevelWaypointSet> LevelRecord_WaypointSets(const LevelRecord* level, uint32_t size);
LevelList<qel::Ref32<const char>> LevelRecord_CinematicNames(const LevelRecord* level, uint32_t size);
// The unit's jump helpers; none when the record ends before the list.
LevelList<LevelJumpHelper> LevelRecord_JumpHelpers(const LevelRecord* level, uint32_t size);
// The level's map block; null when the record ends before it.
const LevelMapInfo* LevelRecord_Map(const LevelRecord* level, uint32_t size);
// Entry `index` of the unit signals of a level record of `size` bytes; null
// past the list or when the record ends before it.
const LevelUnitSignal* LevelRecord_UnitSignal(const LevelRecord* level, uint32_t size, int32_t index);
// The unit's enter and surface signals; null when it has none.
const LevelUnitSignal* LevelRecord_EnterSignal(const LevelRecord* level, uint32_t size);
const LevelUnitSignal* LevelRecord_SurfaceSignal(const LevelRecord* level, uint32_t size);
// The unit's switch record: the signal a player entering the unit runs;
// null when it has none or the record ends before its index.
const LevelUnitSignal* LevelRecord_SwitchSignal(const LevelRecord* level, uint32_t size);
// The first unit signal with that signal id; null when none has it.
const LevelUnitSignal* LevelRecord_FindUnitSignal(const LevelRecord* level, uint32_t size, int32_t id);
// Entry `index` of the unit's cinematic name list; null past its end.
const char* LevelRecord_CinematicName(const LevelRecord* level, uint32_t size, int32_t index);
// The level's current objective index and objective flag; -1 and 0 when
// the record ends before them.
struct LevelObjectiveState {
    int32_t index = -1;
    uint8_t flag = 0;
};
LevelObjectiveState LevelRecord_Objective(const LevelRecord* level, uint32_t size);
// The cinematic value of a level record of `size` bytes; 0 when the record
// ends before it.
uint32_t LevelRecord_CinematicValue(const LevelRecord* level, uint32_t size);
