// Writes unit resource files: the level record of data/stream/level_record.h
// as the file's first section (type 0), and the stream-group files beside them.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/stream/level_patrol_path.h"
#include "data/stream/level_record.h"
#include "datagen/scene_block_writer.h"
#include "datagen/section_layout.h"

namespace datagen {

struct SpawnerPositionSpec {
    uint32_t weight = 1;
    float position[3] = {0, 0, 0};
};
struct SpawnerEntrySpec {
    uint16_t objectId = 0;
    uint8_t weight = 1;
    uint8_t key = 0;
    uint32_t positionMode = 0;
    uint32_t noPositionWeight = 0;
    uint32_t scriptId = 0;
    std::vector<SpawnerPositionSpec> positions = {};
};
struct SpawnerSettingsSpec {
    uint16_t maxAlive = 1;
    int16_t totalLimit = -1;
    float delays[4] = {0, 0, 0, 0};     // min, max while not full; min, max otherwise
    float despawnFlagged = 0.0f;
    float despawnOther = 0.0f;
    uint8_t flags = 0;
    float lifetime = 0.0f;
    uint32_t referenceId = 0;
    std::vector<SpawnerEntrySpec> entries = {};
};

// A model-and-parts overrides block (kind 12): the values replace the
// instance's value1/value2 and the model index selects a model when not 0; the
// part mask word, when given, shows (1) or hides (0) its parts.
struct IntroModelOverridesSpec {
    int32_t kind = 12;
    float value1 = 0.0f;
    float value2 = 0.0f;
    uint8_t modelIndex = 0;
    std::optional<uint32_t> partMask = {};
};

// An enemy's patrol path (an overrides block of kind 1026): its points in the
// unit (an identity path matrix), the point it starts at and, when given,
// what the patrol does at each point.
struct IntroPatrolPathSpec {
    std::vector<std::array<float, 3>> points;
    int32_t startIndex = 0;
    std::optional<LevelPatrolWaypointValues> values = {};
    // The enemy's alternative paths (1 to n; their own alternatives are not
    // written).
    std::vector<IntroPatrolPathSpec> alternatives = {};
};

struct LevelIntroSpec {
    uint16_t objectId = 0;
    int32_t uniqueId = 0;
    std::string name;
    uint8_t options = 0;
    uint8_t state = 0;
    float position[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};            // Euler angles x, y, z in radians
    std::vector<int32_t> dependencies = {};   // unique ids of the intros it waits for
    uint32_t scriptId = 0;                    // the intro's own script type; 0 = the object's or the default
    // Spline data: translation keys at frames 0, 1, ... (none: no spline data)
    // and the play mode (offset 100).
    std::vector<std::array<float, 3>> splineTranslation = {};
    uint32_t splineMode = 0;
    // A generator's settings in its overrides block (kind 0).
    std::optional<SpawnerSettingsSpec> spawner = {};
    // Model and part overrides (not with a generator's block).
    std::optional<IntroModelOverridesSpec> modelOverrides = {};
    // The number printed after the object's name (bodies "%s%02d").
    uint16_t nameNumber = 0;
    // A water volume's overrides block (kind 11).
    std::optional<IntroWaterRecord> water = {};
    // A trigger's shape (overrides kind 19).
    std::optional<IntroTriggerShape> triggerShape = {};
    // An enemy's patrol path (not with another overrides block).
    std::optional<IntroPatrolPathSpec> patrolPath = {};
    // The translation keys' times (empty: key k at frame k) and the set's
    // mode byte; with times the set's length is the last key's time.
    std::vector<float> splineKeyTimes = {};
    uint8_t splineCurveMode = 0;
    // The intro's cue table.
    std::vector<LevelIntroCueEntry> cues = {};
};

struct LevelPortalSpec {
    std::string unitName;
    int16_t unitId = 0;
    int16_t targetSignal = 0;
    int16_t ownSignal = 0;
    float position[3] = {0, 0, 0};
    float corners[4][3] = {};   // the portal quad, c0 .. c3
};

struct LevelCellSpec {
    float boxMin[3] = {-1000, -1000, -1000};
    float boxMax[3] = {1000, 1000, 1000};
    int32_t streamGroup = -1;
    std::vector<LevelCellItem> items;
    std::vector<LevelCellCrossRef> crossRefs;
    std::string name;
};

struct LevelPointGroupSpec {
    float centre[3] = {0, 0, 0};
    std::vector<std::vector<float>> points;   // {x, y, z}
    int32_t effectId = 0;
    float margin = 0.0f;
};

struct LevelSoundTriggerSpec {
    uint32_t flags = 0;            // kind and action bits (armed stays clear)
    float radius = 0.0f;
    uint32_t state = 0;            // kTriggerRepeatable
    uint16_t stopParameter = 0;    // low byte variable index, high byte operand
    std::vector<int32_t> sounds;   // indices of the marker's sounds
};

struct LevelSoundMarkerSpec {
    float position[3] = {0, 0, 0};
    std::vector<int32_t> soundIds;
    std::vector<LevelSoundTriggerSpec> triggers;
};

// A markup record with its polyline points (none: a box).
struct MarkupRecordSpec {
    MarkupRecord record{};
    std::vector<std::vector<float>> points = {};   // {x, y, z}
};
// A markup source with its points and, for kind 1, its segment chain.
struct MarkupSourceSpec {
    MarkupSource source{};
    std::vector<std::vector<float>> points = {};
    std::vector<float> linkRadii = {};   // kind 1: one per point
    uint8_t chainType = 0;
    uint32_t chainWord8 = 0;             // non-zero: the chain animator takes it
};

struct LevelTerrainGroupSpec {
    float boundMin[3] = {0, 0, 0};
    float boundMax[3] = {0, 0, 0};
    int32_t linkIndex = -1;
    int32_t introUniqueId = 0;
    bool collision = true;   // with a collision record
    std::optional<LevelSurfaceDescriptor> surface = {};   // none: the level's default at load
};

// A collision mesh of a unit: its origin, vertices (written as 16-byte floats,
// or as int16 whole units when floatVertices is false), faces and tree (root
// first), and its owner's two flag bytes. The bounds come from the vertices.
struct LevelCollisionMeshSpec {
    float origin[3] = {0, 0, 0};
    bool floatVertices = true;
    std::vector<std::vector<float>> vertices = {};
    std::vector<CollisionFace> faces = {};
    std::vector<CollisionMeshNode> nodes = {};
    uint8_t flagBytes[2] = {0, 0};
    uint32_t hitSound = 0;       // the owner's hit sound (0 none) and its material
    uint8_t hitMaterial = 0;
};

// The hit sound and material of the start unit's surfaces (the demo ping).
inline constexpr uint32_t kDemoYardHitSound = 0x0B03;
inline constexpr uint8_t kDemoYardHitMaterial = 1;

// A path: its origin and its nodes {x, y, z}; the node-reference table is
// written zeroed, one entry per node.
struct LevelPathSpec {
    float position[3] = {0, 0, 0};
    std::vector<std::vector<float>> nodes = {};
};

// A signal of a level: its id and flag word; the words the running game
// keeps are 0, as in the file.
LevelSignal SignalOf(int16_t id, uint16_t flags);

// ---- The cameras' lists of a unit ----
// A position path: its record (the writer fills the key, force and list
// words), its keys, its forces (68-byte force records) and, for kind 3, the
// markup records it lists by their index in the level's markup.
struct CameraPositionPathSpec {
    CameraPositionPath record{};
    std::vector<CameraSplineKey> keys = {};
    std::vector<std::array<uint8_t, kCameraPathForceSize>> forces = {};
    std::vector<int32_t> listedMarkup = {};
};
// A look path: its record and keys.
struct CameraLookPathSpec {
    CameraLookPathRecord record{};
    std::vector<CameraSplineKey> keys = {};
};
// A follow path: its record (the writer fills the point words) and points.
struct CameraFollowPathSpec {
    CameraFollowPathRecord record{};
    std::vector<CameraSplineKey> points = {};
};

// A key of a camera spline's position spline and the events it runs; a
// point of its look-at spline and its events (their refs are filled in).
struct CameraSplineKeySpec {
    CameraSplinePositionKey key{};
    std::vector<CameraSplineEvent> events = {};
};
struct CameraSplineLookAtSpec {
    CameraSplineLookAtPoint point{};
    std::vector<CameraSplineEvent> events = {};
};
// What camera spline i of the level names besides its record: keys,
// look-at points, a transform (when `hasTransform`) and a name. The record's
// counts and refs are written from these.
struct CameraSplinePartsSpec {
    std::vector<CameraSplineKeySpec> keys = {};
    std::vector<CameraSplineLookAtSpec> lookAt = {};
    bool hasTransform = false;
    float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::string name = {};
};

struct LevelSpec {
    uint32_t version = kLevelRecordVersion;
    int32_t unitId = 1;
    uint32_t flags = 0;                       // settings flag word
    float heightPlane = 0.0f;
    float killHeight = -100000.0f;            // instances below it leave play
    float baseOffset[3] = {0, 0, 0};
    float settingValues[3] = {0, 0, 0};
    uint8_t settingBytes[3] = {0, 0, 0};
    std::vector<LevelIntroSpec> intros;
    std::vector<LevelSignal> signals;
    std::vector<LevelPortalSpec> portals;
    std::vector<LevelCellSpec> cells;
    std::vector<std::string> streamGroups;    // names; every group has a file
    std::vector<LevelPointGroupSpec> pointGroups;
    std::vector<LevelBox> boxes;              // collision lists not written
    std::vector<LevelPlacement> placements;   // collision lists not written
    std::vector<LevelLight> lights;
    // A level-wide environment field with this many elements (0: none).
    int32_t environmentElements = 0;
    std::vector<LevelSoundMarkerSpec> soundMarkers;
    // Sound propagation: the regions (sound geometry's 48-byte items), each
    // with its bounding planes and its portals (the 64-byte items, in region
    // order), each portal with its distance row.
    struct SoundRegionSpec {
        LevelSoundRegion region{};
        std::vector<std::array<float, 4>> planes;
        std::vector<LevelSoundPortal> portals;
        std::vector<std::vector<float>> rows;   // one per portal
        // One per portal (missing or empty: the portal has no polygon).
        std::vector<std::vector<std::array<float, 3>>> polygons;
    };
    std::vector<SoundRegionSpec> soundRegions;
    // Signal faces, written in a collision record (none: no record).
    std::vector<LevelSignalFace> signalFaces;
    // The unit's own area-blend block key (0: the level has none).
    int32_t environmentKey = 0;
    int32_t environmentMode = 0;   // the block's mode word
    uint16_t ambienceObjectId = 0;
    std::optional<LevelWeather> weather;
    std::vector<MarkupRecordSpec> markup;
    std::vector<MarkupSourceSpec> markupSources;
    std::vector<LevelMarker> markers;   // written with a markers-and-markup block when not empty
    std::vector<LevelTerrainGroupSpec> terrainGroups;
    // The surface descriptor terrain groups without their own share.
    std::optional<LevelSurfaceDescriptor> defaultSurface;
    std::vector<LevelPathSpec> paths;
    // Occupancy groups (written in the same block): each placed at its
    // position, its points at theirs within it.
    struct OccupancyPoint {
        float position[3] = {};
        float values[3] = {};
        uint32_t flags = 0;
        // As a tactical point: its radius, kind and candidate filter words.
        float radius = 0.0f;
        int32_t tacticalKind = 0;
        int32_t tacticWords[2] = {0, 0};
    };
    struct OccupancyGroup {
        float position[3] = {};
        std::vector<OccupancyPoint> points;
    };
    std::vector<OccupancyGroup> occupancyGroups;
    // Under-water rays (written in the same block): each record with its
    // occupancy grid of side gridSize (solid: one byte a cell, row by row;
    // missing cells are empty). A gridSize of 0 writes no grid.
    struct UnderWaterRay {
        LevelUnderWaterRay record{};
        int32_t gridSize = 0;
        std::vector<uint8_t> solid;
    };
    std::vector<UnderWaterRay> underWaterRays;
    std::vector<LevelKeyedObject> keyedObjects;   // the keyed object table
    std::vector<LevelPlannerObstacle> plannerObstacles;
    std::vector<LevelPlannerVolume> plannerVolumes;
    std::vector<LevelWaypointSet> waypointSets;
    // The unit's cinematics, named by index in its cinematic name list.
    std::vector<std::string> cinematicNames;
    // The unit signals, and which of them (index + 1; 0 none) run when an
    // instance enters the unit's water and when it surfaces (payloads are
    // not written: message 58 is never posted).
    std::vector<LevelUnitSignal> unitSignals;
    uint32_t enterSignal = 0;
    uint32_t surfaceSignal = 0;
    // Which of them (index + 1; 0 none) a player entering the unit runs.
    uint32_t switchSignal = 0;
    // The level's current objective (an entry of the level set's objective
    // table; -1 none) and its objective flag.
    int16_t objectiveIndex = -1;
    uint8_t objectiveFlag = 0;
    std::optional<LevelObjectSettings> levelObject;   // none: no level object, default level values
    // The unit's scene block: one scene cell per entry of `cells`, in order;
    // the cell records take their bounds from it. None: no scene block.
    std::optional<SceneBlockSpec> sceneBlock;
    // The unit's collision meshes (none: no block).
    std::vector<LevelCollisionMeshSpec> collisionMeshes;
    // The unit's environment record (none: the views' defaults).
    std::optional<LevelUnitEnvironment> environmentRecord;
    // The unit's placed lights (none: no list).
    std::vector<LevelUnitLight> unitLights;
    // The unit's screen-overlay block (none: no block).
    std::optional<LevelScreenOverlayBlock> screenOverlay;
    // The unit's placed models (none: an empty list) and the base height of
    // its water reflection planes.
    std::vector<LevelUnitObject> unitObjects;
    float reflectionHeight = 0.0f;
    float viewBias[2] = {0.0f, 0.0f};   // the unit's view biases (camera right, down)
    // The level's map block: its level-progression index (-1 none), map
    // switch and map placement.
    int32_t levelProgression = -1;
    uint8_t mapDisabled = 0;
    float mapOffset[2] = {0.0f, 0.0f};
    float mapScale[2] = {1.0f, 1.0f};
    // The unit's water surfaces (none: an empty list).
    std::vector<LevelWaterSurface> waterSurfaces;
    // With `weather`: its streak setting (none: streaks are not drawn) and
    // its flake frame set (texture ids; none: the default effect frame).
    std::optional<LevelWeatherStreaks> weatherStreaks;
    std::vector<uint32_t> weatherFlakeFrames;
    // The game camera's position and look paths (camera_level_writer.h).
    std::vector<CameraPositionPathSpec> cameraPositionPaths;
    std::vector<CameraLookPathSpec> cameraLookPaths;
    // The unit's placed focus points.
    std::vector<CameraFocusPointRecord> cameraFocusPoints;
    // The unit's camera request: its kind, late word and entries (none: the
    // unit steers no camera).
    struct UnitCameraRequest {
        int32_t kind = 0;
        uint32_t late = 0;
        std::vector<CameraRequestEntry> entries;
    } cameraRequest;
    // The unit's camera anchors and follow paths.
    std::vector<CameraAnchorRecord> cameraAnchors;
    // The unit's camera splines.
    std::vector<CameraSplineRecord> cameraSplines;
    // By index of cameraSplines; a spline without parts is written as its record.
    std::vector<CameraSplinePartsSpec> cameraSplineParts;
    std::vector<CameraFollowPathSpec> cameraFollowPaths;
    // Navigation: the unit's images (platform/nav/nav_format.h; the first its
    // graphs, the second its volume graphs), its link groups (links 0 as
    // written) and the relocation vector.
    std::vector<Bytes> navImages;
    std::vector<LevelNavLinkGroup> navLinkGroups;
    float navRelocation[3] = {0, 0, 0};
    // The jump helpers, each naming a link group by index (-1 none).
    std::vector<LevelJumpHelper> jumpHelpers;
};

// The demo units' environment: fog (63, 127, 191), the clear colour of the
// demo pictures, from 100 to 2000, clip distances 1 and 12000, a grey ambient.
LevelUnitEnvironment DemoUnitEnvironment();

// The demo start unit's markup and markers.
// The demo level's corner ledge (three segments, a right angle at the third
// point) and the ledge its connection record joins past its far end.
inline constexpr int16_t kDemoCornerLedgeMarkupId = 13;
inline constexpr int16_t kDemoJoinedLedgeMarkupId = 14;
// The block they lie on, in the yard's west, off the hero's route: from
// (x0, y0) to (x1, y1), its top at the ledges' height.
inline constexpr float kDemoProbeBlock[4] = {-1200.0f, -260.0f, -800.0f, 160.0f};
inline constexpr float kDemoProbeBlockHeight = 150.0f;
// A ledge's own flag word: the ledge type's bit (a record with flags of its
// own takes nothing from its type, and without the bit the item is no
// horizontal kind a jump can attach to), the player's gathered kind and the
// polyline bit.
inline constexpr uint32_t kDemoLedgeFlags = 0x40000000u | 0x10000u | 0x1u;
void AddDemoMarkup(LevelSpec& spec);

// A demo unit's navigation image: one graph on layer 0 covering its floor
// (the upward faces of its collision meshes, else its cells' boxes at 0).
struct NavGraphSpec;
// `raised`: boxes (x0 y0 x1 y1) the floor graph leaves to `raise`, which
// lays their areas.
void AddDemoNavigation(LevelSpec& spec, const std::vector<std::array<float, 4>>& raised = {},
                       void (*raise)(NavGraphSpec&, const std::array<float, 4>&) = nullptr);

// The level section alone (records laid out in `layout`, returned as a section).
ResSectionSpec BuildLevelSection(const LevelSpec& spec);
// A whole unit file holding that section.
Bytes BuildLevelResFile(const LevelSpec& spec);
// A stream group's file ("StreamGroups\<name>.res"): one small generic section.
Bytes BuildStreamGroupFile(uint32_t id);

// The demo's start unit, archived as "obn_1_aa_beginning.res" in the data root,
// and the unit its stream portal leads to, "obn_1_aa_corridor.res"; each
// portal's target signal is the other's own signal, loaded with the unit.
inline constexpr const char* kDemoStartUnitPath = "obn_1_aa_beginning.res";
inline constexpr const char* kDemoCorridorUnitPath = "obn_1_aa_corridor.res";
inline constexpr const char* kDemoStreamGroupPath = "StreamGroups\\obn_1_aa_beginning_main.res";
// The signal id of the start unit's surface signal (no stream signal has it).
inline constexpr uint16_t kDemoSurfaceSignalId = 100;
// The corridor's switch record, which a player entering the corridor runs.
inline constexpr uint16_t kDemoSwitchSignalId = 101;
LevelSpec DemoStartLevel();
LevelSpec DemoCorridorLevel();
// The demo units' scene blocks (their levels carry them).
// The scene block of a unit without one of its own: a top-level cell per cell
// record, spanning its box, the first box holding a point taking it.
SceneBlockSpec BoxSceneBlock(const LevelSpec& spec);
SceneBlockSpec DemoStartSceneBlock();
// The start unit's "main" spans the yard and the camera's room above and
// around its wall (this far each way from the origin); its sub-cell, the
// alcove, lies beyond the wall and below the floor, behind the partition's
// split at x = kDemoAlcoveSplit, so nothing the hero or the camera reaches
// is filed there.
inline constexpr float kDemoMainHalfSize = 3000.0f;
inline constexpr float kDemoAlcoveSplit = 2600.0f;
inline constexpr float kDemoAlcoveCentre[3] = {2800.0f, 600.0f, -500.0f};
// The beginning unit's first light: the demo omni item (range 1,000, no
// shadows) in "main", where it lights "main" and, through the portal, the
// corridor; "side" has no portal from "main", and "main"'s sub-cell lies
// beyond its range.
inline constexpr float kDemoLightPosition[3] = {-300.0f, -300.0f, 0.0f};
LevelLight DemoBeginningLight();
// The beginning unit's directional light (second in its lights), pointing
// down: the demo's key light. It names no light item and lights no entity
// bit, so it adds nothing to the pictures or to the device's light slots.
// Its unit light record: no own colour or intensity, no distance fade, on in
// both lightings, colour channel 0.
LevelLight DemoDirectionalLight();
LevelUnitLight DemoDirectionalUnitLight(int32_t lightIndex);
// The beginning unit's shadow-casting spot (third in its lights): the demo
// spot item above the camera by the square's height, aimed at the square's
// centre, lighting and shadowing every lit-entity bit, so the demo caster
// halfway between them throws its shadow over the centre.
LevelLight DemoSpotLight();
// Its unit light record: on in both lightings, faded by the camera's
// distance over 200 past a range of 1,000 (the camera stands well inside).
LevelUnitLight DemoSpotUnitLight(int32_t lightIndex);
SceneBlockSpec DemoCorridorSceneBlock();

// The yard, the demo's start unit as a level to play in: the floor's
// 4,000 x 4,000 (kYardHalfSize each way from the origin, the player start
// 200 from the middle with the probes around it), an enclosing wall, a
// raised platform the hero's route leads to (x0, y0, x1, y1 and its height:
// the walkthrough's second run crosses it from its north face to its south
// face), a step and a ramp that climbs to the step's height along +x.
inline constexpr float kYardHalfSize = 2000.0f;
inline constexpr float kYardWallHeight = 400.0f;
inline constexpr float kYardPlatform[4] = {850.0f, -950.0f, 1250.0f, -550.0f};
inline constexpr float kYardPlatformHeight = 120.0f;
inline constexpr float kYardStep[4] = {-1400.0f, -1400.0f, -1000.0f, -1000.0f};
inline constexpr float kYardStepHeight = 30.0f;
inline constexpr float kYardRamp[4] = {-1700.0f, -1400.0f, -1400.0f, -1000.0f};
// The yard's collision meshes: the wall, the platform, the step, the ramp.
std::vector<LevelCollisionMeshSpec> DemoYardMeshes();
// The yard's shapes: a quad of `mesh` whose faces point along `normal`, a
// box standing on the floor from (x0, y0) to (x1, y1) with its top and four
// sides facing out, and the mesh under one leaf over all its faces.
void YardQuad(LevelCollisionMeshSpec& mesh, const std::vector<std::vector<float>>& corners, const float normal[3]);
void YardBlock(LevelCollisionMeshSpec& mesh, float x0, float y0, float x1, float y1, float height);
LevelCollisionMeshSpec YardLeaf(LevelCollisionMeshSpec mesh);
// What stands about the start for the probe objects: the small ramp at
// (600, 600), the wall across the start's view (its face at y = -260) and
// the block the corner ledge runs round. The start unit collides with them
// and the yard's model draws them, so none of them stops the hero unseen.
std::vector<LevelCollisionMeshSpec> DemoProbeMeshes();

}  // namespace datagen
