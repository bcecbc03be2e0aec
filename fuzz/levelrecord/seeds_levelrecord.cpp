// Seeds of the unit load: units the level writer lays out, with an intro's cues, portals,
// signals, cells naming stream groups, point groups, boxes, placements, lights,
// terrain groups with surfaces, paths, planner obstacles and volumes, level object settings and
// an environment field, the cameras' paths, focus points, anchors, splines, follow paths and the unit's camera
// request, and the demo units.
#include <cstddef>
#include <cstring>

#include "data/stream/level_record.h"
#include "datagen/camera_level_writer.h"
#include "datagen/level_writer.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(levelrecord) {
    seeds.Input("demo-start", datagen::BuildLevelResFile(datagen::DemoStartLevel()));
    seeds.Input("demo-corridor", datagen::BuildLevelResFile(datagen::DemoCorridorLevel()));

    datagen::LevelSpec full;
    full.unitId = 7;
    full.baseOffset[0] = 4.0f;
    full.intros = {{5, 100, "crate_1", 0, 0}};
    LevelIntroCueEntry cue{};
    std::memcpy(cue.name, "death", 5);
    cue.cue.id = 12;
    full.intros[0].cues = {cue, cue};
    full.signals = {{1, kSignalFlagLoadWithUnit}, {2, kSignalFlagNoPortalCell}};
    full.portals = {{"next", 8, 3, 1, {10, 0, 0}}, {"other", 9, 4, 2, {0, 10, 0}}};
    datagen::LevelCellSpec cell;
    cell.streamGroup = 0;
    cell.items = {{7, 1}};
    cell.crossRefs = {{8, 0}};
    cell.name = "room";
    full.cells = {cell};
    full.streamGroups = {"g0", "g1"};
    full.pointGroups = {{{0, 0, 0}, {{1, 2, 3}, {4, 5, 6}}}, {{1, 1, 1}, {}}};
    full.boxes = {{{1, 2, 3}, {4, 5, 6}, {}}};
    full.placements.resize(1);
    full.lights.resize(2);
    full.lights[1].resourceKind = kLightResourcePlaced;
    full.environmentElements = 2;
    full.defaultSurface = LevelSurfaceDescriptor{0, {0, 0, 0}};
    datagen::LevelTerrainGroupSpec water;
    water.surface = LevelSurfaceDescriptor{kSurfaceWater, {1, 2, 3}};
    full.terrainGroups = {datagen::LevelTerrainGroupSpec{}, water};
    datagen::LevelPathSpec path;
    path.nodes = {{1, 0, 0}, {2, 0, 0}};
    full.paths = {path};
    LevelPlannerObstacle obstacle{};
    obstacle.transform[0][0] = obstacle.transform[1][1] = obstacle.transform[2][2] = obstacle.transform[3][3] = 1.0f;
    obstacle.halfExtents[0] = obstacle.halfExtents[1] = obstacle.halfExtents[2] = 50.0f;
    obstacle.flags = kLevelPlannerObstacleActive;
    full.plannerObstacles = {obstacle, LevelPlannerObstacle{}};
    full.plannerVolumes = {LevelPlannerVolume{}};
    full.levelObject = LevelObjectSettings{5, 6, {1, 2}, {3, 4}, 1, 0, 1, 0, {0.5f, 0.25f}};
    seeds.Input("every-list", datagen::BuildLevelResFile(full));

    // A point group with an effect whose run-time carrier words the file fills
    // (with the smallest negative slot).
    datagen::LevelSpec carried;
    carried.unitId = 7;
    carried.pointGroups = {{{0, 0, 0}, {{1, 2, 3}}, 9, 0.5f}};
    datagen::ResSectionSpec section = datagen::BuildLevelSection(carried);
    for (const auto& fixUp : section.table0) {
        if (fixUp.patchOffset != offsetof(LevelRecord, pointGroups) + 4) continue;
        datagen::PutWord(section.data, fixUp.targetOffset + offsetof(LevelPointGroup, carrier), 0x80000000u);
        datagen::PutWord(section.data, fixUp.targetOffset + offsetof(LevelPointGroup, carrierSerial), 1);
    }
    datagen::ResFileSpec file;
    file.sections.push_back(section);
    seeds.Input("carrier-words", datagen::BuildResFile(file));

    // The cameras' lists: a position path of each kind (kind 3 listing the
    // unit's markup), with forces, a held look path and two focus points.
    datagen::LevelSpec cameras;
    cameras.unitId = 7;
    cameras.markup.resize(2);
    for (int32_t kind = kCameraPathNearestToPivot; kind <= kCameraPathMarkupListed; ++kind) {
        datagen::CameraPositionPathSpec path;
        path.record.kind = kind;
        path.keys.resize(static_cast<size_t>(kind) + 1);
        path.forces.resize(static_cast<size_t>(kind));
        if (kind == kCameraPathMarkupListed) path.listedMarkup = {1, 0};
        cameras.cameraPositionPaths.push_back(path);
    }
    datagen::CameraLookPathSpec look;
    look.keys.resize(2);
    look.record.holdWord = 1;
    cameras.cameraLookPaths = {look};
    CameraFocusPointRecord focus{};
    focus.flags = kFocusPointEnabled | kFocusPointFallOff;
    cameras.cameraFocusPoints = {focus, focus};
    // The unit's camera request with two commands.
    CameraRequestEntry command{};
    command.type = 11;
    cameras.cameraRequest.late = 1;
    cameras.cameraRequest.entries = {command, command};
    // Two camera anchors.
    CameraAnchorRecord anchor{};
    CAMERA_SetAnchorTransform(anchor, qel::kMatrix4Identity);
    anchor.flags = kAnchorLookAtFocus | kAnchorDistanceLimit;
    cameras.cameraAnchors = {anchor, anchor};
    // Two camera splines.
    CameraSplineRecord spline{};
    spline.blendIn = 0.5f;
    cameras.cameraSplines = {spline, spline};
    // The first flies three keys with events (one chains to the second)
    // and looks along two look-at points; it has a transform and a name.
    datagen::CameraSplinePartsSpec parts;
    parts.keys = {datagen::SplineKey(0, 0, 0, 0), datagen::SplineKey(100, 0, 0, 1), datagen::SplineKey(200, 0, 0, 3)};
    parts.keys[0].events = {CameraSplineEvent{3, 0, 0.0f}, CameraSplineEvent{4, 7, 0.0f}};
    parts.keys[1].events = {CameraSplineEvent{1, 1, 0.0f}};
    parts.lookAt.resize(2);
    parts.lookAt[1].events = {CameraSplineEvent{1, 0, 1.0f}};
    parts.hasTransform = true;
    parts.name = "seed";
    cameras.cameraSplineParts = {parts};
    // A follow path of three points and one of none.
    datagen::CameraFollowPathSpec follow;
    follow.points = {datagen::CameraKey(0, 0, 0), datagen::CameraKey(100, 0, 0), datagen::CameraKey(200, 0, 0)};
    cameras.cameraFollowPaths = {follow, datagen::CameraFollowPathSpec{}};
    seeds.Input("camera-lists", datagen::BuildLevelResFile(cameras));

    seeds.Word32("level-version", kLevelRecordVersion);
    seeds.Word32("signal-load-with-unit", kSignalFlagLoadWithUnit);
}
