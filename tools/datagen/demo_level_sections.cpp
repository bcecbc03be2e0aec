// The demo units' level sections: their scene blocks and lights, collision
// meshes, environment, sound regions and navigation.
#include "datagen/demo_level_internal.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "datagen/demo_enemy.h"
#include "datagen/light_writer.h"
#include "datagen/terrain_writer.h"
#include "core/math/matrix.h"

namespace datagen {

// The two demo units' cells, laid out in the demo view's axes where they
// face the view (datagen/demo_view.h: the portal, "side", the corridor and
// the partition) and in the world's where they hold the yard ("main"'s box,
// grid, sub-cell and occluder). The start unit's "main" holds the demo
// view's eye, the player start, the placements and the stream portal. At
// depth kDemoPortalZ along the view a by-name portal opens
// into the corridor unit. The corridor is moved by (0, 500, 0) when it loads,
// so its cell, written 500 lower, holds the demo square (depth 50) behind the
// portal, and its portal back to "main" meets the start unit's portal
// polygon. Beyond the portal plane the group partition gives "side" its box
// to the left of the square (joined to nothing), leaves the corridor's place
// to the corridor unit and gives the rest to "main", where the drop box and
// the markers stand. "main" has a 2 x 2 grid that its partition names, a
// sub-cell far from the player start and a cube occluder. The portal, the
// corridor and the square stand kDemoPortalX right of the view's axis, so
// the hero in the middle of the view is seen beside the square.
namespace {

// `side` is the direction the portal leads in along z; its plane faces the
// other way, into the cell that owns it, so that an eye in that cell is in
// front of it, and its vertices run clockwise as seen from there.
ScenePortalSpec DemoPortal(float y, float side, const char* target) {
    ScenePortalSpec portal;
    const float h = kDemoPortalHalf, z = kDemoPortalZ, x = kDemoPortalX;
    portal.plane = {0.0f, 0.0f, -side, -side * z};
    portal.vertices = {{x - h, y + h, z}, {x + h, y + h, z}, {x + h, y - h, z}, {x - h, y - h, z}};
    // Clockwise as seen from the owning cell: the far side runs the other way.
    if (side < 0.0f) std::reverse(portal.vertices.begin(), portal.vertices.end());
    portal.targetName = target;
    return portal;
}
}  // namespace

SceneBlockSpec DemoStartSceneBlock() {
    SceneBlockSpec block;
    block.sceneName = "obn_1_aa_beginning";
    SceneCellSpec main;
    main.name = "main";
    main.centre = {0.0f, 0.0f, 0.0f, 0.0f};
    main.halfExtents = {kDemoMainHalfSize, kDemoMainHalfSize, 1000.0f, 0.0f};
    main.grid = {1, 1, 0, 2};
    main.portals = {DemoPortal(0.0f, 1.0f, "obn_1_aa_corridor:xcorridor")};
    main.occluders = {0};
    main.firstSubCell = 2;
    main.subCellCount = 1;
    // The demo terrain (its resources travel in the shader library).
    main.terrain = {SceneTerrainSpec{kDemoTerrainId, 0, 0}};
    // The water terrain beside it registers the reflection plane of "main".
    SceneTerrainSpec water{kDemoWaterTerrainId, 0, 0};
    water.described = true;
    water.material = DemoWaterTerrainMaterial();
    main.terrain.push_back(water);
    // x > kDemoAlcoveSplit, beyond the yard's wall: the alcove; elsewhere
    // "main" itself, its grid box by the signs of x and y.
    SceneBspNodeSpec alcoveSplit;
    alcoveSplit.plane = {1.0f, 0.0f, 0.0f, kDemoAlcoveSplit};
    alcoveSplit.frontLeaf = 0;
    alcoveSplit.back = 1;
    SceneBspNodeSpec xSplit;
    xSplit.plane = {1.0f, 0.0f, 0.0f, 0.0f};
    xSplit.back = 2;
    xSplit.front = 3;
    auto ySplit = [](uint32_t below, uint32_t above) {
        SceneBspNodeSpec node;
        node.plane = {0.0f, 1.0f, 0.0f, 0.0f};
        node.backLeaf = static_cast<int32_t>(qel::kBspLeafGridBox | below);
        node.frontLeaf = static_cast<int32_t>(qel::kBspLeafGridBox | above);
        return node;
    };
    main.bsp = {alcoveSplit, xSplit, ySplit(0, 2), ySplit(1, 3)};
    SceneCellSpec side;
    side.name = "side";
    side.centre = {-115.0f, 0.0f, 120.0f, 0.0f};
    side.halfExtents = {85.0f, 100.0f, 80.0f, 0.0f};
    SceneCellSpec alcove;
    alcove.name = "alcove";
    alcove.centre = {kDemoAlcoveCentre[0], kDemoAlcoveCentre[1], kDemoAlcoveCentre[2], 0.0f};
    alcove.halfExtents = {100.0f, 100.0f, 100.0f, 0.0f};
    block.cells = {main, side, alcove};
    block.topLevelCount = 2;
    const float inf = std::numeric_limits<float>::infinity(), h = kDemoPortalHalf, x = kDemoPortalX;
    block.bsp = BoxBsp({{-inf, -inf, -inf, inf, inf, kDemoPortalZ},
                        {-200.0f, -100.0f, kDemoPortalZ, -30.0f, 100.0f, 200.0f},
                        {x - h, -h, kDemoPortalZ, x + h, h, kDemoPortalZ + 160.0f},
                        {-inf, -inf, -inf, inf, inf, inf}},
                       {0, 1, qel::kBspLeafEmpty, 0});
    block.occluders = {{{300.0f, -300.0f, -100.0f}, 20.0f}};
    return block;
}

LevelLight DemoBeginningLight() {
    LevelLight light{};
    for (int i = 0; i < 4; ++i) light.matrix[i][i] = 1.0f;
    light.matrix[3][0] = kDemoLightPosition[0];
    light.matrix[3][1] = kDemoLightPosition[1];
    light.matrix[3][2] = kDemoLightPosition[2];
    light.lightItem = kDemoLightItemId;
    // It lights what asks for any of the lit-entity bits (the first block
    // of flags); it throws no shadow (the second block stays clear).
    for (int i = 0; i < 16; ++i) light.castFlags[i] = 1;
    return light;
}

LevelLight DemoDirectionalLight() {
    LevelLight light{};
    // Its z axis (the light's direction) points down.
    for (int i = 0; i < 4; ++i) light.matrix[i][i] = 1.0f;
    light.matrix[2][2] = -1.0f;
    return light;
}

LevelUnitLight DemoDirectionalUnitLight(int32_t lightIndex) {
    LevelUnitLight record{};
    record.lightIndex = lightIndex;
    record.kind = kUnitLightDirectional;
    record.enabledNormal = 1;
    record.enabledAlternate = 1;
    return record;
}

LevelLight DemoSpotLight() {
    LevelLight light{};
    const qel::Vector3 position{0.0f, demo_render::kSquareHeight, 0.0f, 0.0f};
    const qel::Vector3 target{demo_render::kSquareAcross, 0.0f, demo_render::kSquareDepth, 0.0f};
    qel::Vector3 forward = target - position;
    qel::Vector3Normalize(forward);
    // The view's right, square to the forward axis.
    qel::Vector3 right{1.0f - forward.x * forward.x, -forward.x * forward.y, -forward.x * forward.z, 0.0f};
    qel::Vector3Normalize(right);
    qel::Vector3 up;
    qel::Vector3Cross(up, forward, right);
    qel::Matrix4 place;
    qel::Matrix4FromAxesAndPosition(place, right, up, forward, position);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) light.matrix[r][c] = place.m[r][c];
    light.lightItem = kDemoSpotLightItemId;
    for (uint8_t& flag : light.castFlags) flag = 1;
    return light;
}

LevelUnitLight DemoSpotUnitLight(int32_t lightIndex) {
    LevelUnitLight record{};
    record.lightIndex = lightIndex;
    record.kind = kUnitLightSpot;
    record.enabledNormal = 1;
    record.enabledAlternate = 1;
    record.distanceFade = 1;
    record.range = 1000.0f;
    record.fadeWidth = 200.0f;
    return record;
}

SceneBlockSpec DemoCorridorSceneBlock() {
    SceneBlockSpec block;
    block.sceneName = "obn_1_aa_corridor";
    SceneCellSpec corridor;
    corridor.name = "corridor";
    corridor.centre = {kDemoPortalX, -kDemoCorridorShift, kDemoPortalZ + 80.0f, 0.0f};
    corridor.halfExtents = {kDemoPortalHalf, kDemoPortalHalf, 80.0f, 0.0f};
    corridor.portals = {DemoPortal(-kDemoCorridorShift, -1.0f, "obn_1_aa_beginning:xmain")};
    block.cells = {corridor};
    block.topLevelCount = 1;
    const float h = kDemoPortalHalf, x = kDemoPortalX, y = -kDemoCorridorShift;
    block.bsp = BoxBsp({{x - h, y - h, kDemoPortalZ, x + h, y + h, kDemoPortalZ + 160.0f}});
    return block;
}

namespace {

CollisionFace DemoFace(int32_t a, int32_t b, int32_t c) {
    CollisionFace f{};
    f.vertex[0] = a;
    f.vertex[1] = b;
    f.vertex[2] = c;
    f.categoryMask = 0x0F;
    return f;
}

CollisionMeshNode DemoLeaf(int32_t firstFace, uint8_t count) {
    CollisionMeshNode n{};
    n.link = firstFace;
    n.faceCount = count;
    return n;
}

// A small ramp at (600, 600, 0) rising along x, int16 vertices: two quads
// side by side along y, split by the root of a three-node tree.
LevelCollisionMeshSpec DemoRampMesh() {
    LevelCollisionMeshSpec m;
    m.origin[0] = m.origin[1] = 600.0f;
    m.floatVertices = false;
    m.vertices = {{0, 0, 0}, {200, 0, 100}, {200, 100, 100}, {0, 100, 0}, {200, 200, 100}, {0, 200, 0}};
    m.faces = {DemoFace(0, 1, 2), DemoFace(0, 2, 3), DemoFace(3, 2, 4), DemoFace(3, 4, 5)};
    CollisionMeshNode root{};
    root.axis = 1;
    root.leftMax = 100.0f;
    root.rightMin = 100.0f;
    root.link = 2;
    m.nodes = {root, DemoLeaf(0, 2), DemoLeaf(2, 2)};
    return m;
}

// A wall 300 high and 400 wide across the player start's view, its face 60 in
// front of the start (at y = -260) and facing it (+y).
LevelCollisionMeshSpec DemoWallMesh() {
    LevelCollisionMeshSpec m;
    m.vertices = {{-200, -260, 0}, {200, -260, 0}, {200, -260, 300}, {-200, -260, 300}};
    m.faces = {DemoFace(0, 2, 1), DemoFace(0, 3, 2)};
    m.nodes = {DemoLeaf(0, 2)};
    return m;
}

}  // namespace

// The start unit's floor: two upward triangles at z = 0 over +-2000, float vertices.
LevelCollisionMeshSpec DemoFloorMesh() {
    LevelCollisionMeshSpec m;
    m.vertices = {{-2000, -2000, 0}, {2000, -2000, 0}, {2000, 2000, 0}, {-2000, 2000, 0}};
    m.faces = {DemoFace(0, 1, 2), DemoFace(0, 2, 3)};
    m.nodes = {DemoLeaf(0, 2)};
    return m;
}


std::vector<LevelCollisionMeshSpec> DemoProbeMeshes() {
    // The block the corner ledge and its joined ledge run round.
    LevelCollisionMeshSpec probeBlock;
    YardBlock(probeBlock, kDemoProbeBlock[0], kDemoProbeBlock[1], kDemoProbeBlock[2], kDemoProbeBlock[3],
              kDemoProbeBlockHeight);
    return {DemoRampMesh(), DemoWallMesh(), YardLeaf(probeBlock)};
}

// ---- the yard: the hero's level ----
// A quad of `mesh` whose faces point along `normal` (each triangle turned
// round when its winding says otherwise).
void YardQuad(LevelCollisionMeshSpec& mesh, const std::vector<std::vector<float>>& corners, const float normal[3]) {
    const auto base = static_cast<int32_t>(mesh.vertices.size());
    for (const auto& c : corners) mesh.vertices.push_back(c);
    auto add = [&](int32_t a, int32_t b, int32_t c) {
        const auto& p = mesh.vertices;
        const float u[3] = {p[b][0] - p[a][0], p[b][1] - p[a][1], p[b][2] - p[a][2]};
        const float v[3] = {p[c][0] - p[a][0], p[c][1] - p[a][1], p[c][2] - p[a][2]};
        const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        if (n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2] < 0.0f) std::swap(b, c);
        mesh.faces.push_back(DemoFace(a, b, c));
    };
    add(base, base + 1, base + 2);
    add(base, base + 2, base + 3);
}

// A box standing on the floor from (x0, y0) to (x1, y1), `height` high: its
// top and four sides, facing out.
void YardBlock(LevelCollisionMeshSpec& mesh, float x0, float y0, float x1, float y1, float height) {
    const float up[3] = {0, 0, 1}, south[3] = {0, -1, 0}, north[3] = {0, 1, 0}, west[3] = {-1, 0, 0},
                east[3] = {1, 0, 0};
    YardQuad(mesh, {{x0, y0, height}, {x1, y0, height}, {x1, y1, height}, {x0, y1, height}}, up);
    YardQuad(mesh, {{x0, y0, 0}, {x1, y0, 0}, {x1, y0, height}, {x0, y0, height}}, south);
    YardQuad(mesh, {{x0, y1, 0}, {x1, y1, 0}, {x1, y1, height}, {x0, y1, height}}, north);
    YardQuad(mesh, {{x0, y0, 0}, {x0, y1, 0}, {x0, y1, height}, {x0, y0, height}}, west);
    YardQuad(mesh, {{x1, y0, 0}, {x1, y1, 0}, {x1, y1, height}, {x1, y0, height}}, east);
}

// One leaf over all of the mesh's faces.
LevelCollisionMeshSpec YardLeaf(LevelCollisionMeshSpec mesh) {
    mesh.nodes = {DemoLeaf(0, static_cast<uint8_t>(mesh.faces.size()))};
    return mesh;
}

std::vector<LevelCollisionMeshSpec> DemoYardMeshes() {
    std::vector<LevelCollisionMeshSpec> meshes;
    // The enclosing wall: four faces on the floor's edges, looking in.
    LevelCollisionMeshSpec wall;
    const float h = kYardWallHeight, e = kYardHalfSize;
    const float in[4][3] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
    YardQuad(wall, {{-e, -e, 0}, {e, -e, 0}, {e, -e, h}, {-e, -e, h}}, in[0]);
    YardQuad(wall, {{-e, e, 0}, {e, e, 0}, {e, e, h}, {-e, e, h}}, in[1]);
    YardQuad(wall, {{-e, -e, 0}, {-e, e, 0}, {-e, e, h}, {-e, -e, h}}, in[2]);
    YardQuad(wall, {{e, -e, 0}, {e, e, 0}, {e, e, h}, {e, -e, h}}, in[3]);
    meshes.push_back(YardLeaf(wall));
    // The raised platform, the step and a ramp up to the step's height.
    LevelCollisionMeshSpec platform;
    YardBlock(platform, kYardPlatform[0], kYardPlatform[1], kYardPlatform[2], kYardPlatform[3], kYardPlatformHeight);
    meshes.push_back(YardLeaf(platform));
    LevelCollisionMeshSpec step;
    YardBlock(step, kYardStep[0], kYardStep[1], kYardStep[2], kYardStep[3], kYardStepHeight);
    meshes.push_back(YardLeaf(step));
    LevelCollisionMeshSpec ramp;
    const float up[3] = {-0.5f, 0, 1};
    YardQuad(ramp,
             {{kYardRamp[0], kYardRamp[1], 0}, {kYardRamp[2], kYardRamp[1], kYardStepHeight},
              {kYardRamp[2], kYardRamp[3], kYardStepHeight}, {kYardRamp[0], kYardRamp[3], 0}},
             up);
    meshes.push_back(YardLeaf(ramp));
    return meshes;
}
// ---- end of the yard ----

LevelUnitEnvironment DemoUnitEnvironment() {
    LevelUnitEnvironment e{};
    const uint8_t fog[3] = {63, 127, 191};
    for (int k = 0; k < 3; ++k) {
        e.fogColour[k] = fog[k];
        e.underWaterFogColour[k] = fog[k];
        e.ambientColour[k] = 64;
    }
    e.fogStart = e.underWaterFogStart = 100.0f;
    e.fogEnd = e.underWaterFogEnd = 2000.0f;
    e.farClip = e.underWaterFarClip = 12000.0f;
    // The demo camera stands close to what it looks at.
    e.nearClip = e.underWaterNearClip = 1.0f;
    e.ambientScalar = 1.0f;
    e.ambientIntensity = 0.5f;
    e.colourWord = 0xFFFFFFFFu;
    e.colourValue = 1.0f;
    return e;
}

// The demo units' sound propagation graph: two regions joined by one portal
// (the near half of the unit and the far one, split at y = 250).
std::vector<LevelSpec::SoundRegionSpec> DemoSoundRegions() {
    LevelSpec::SoundRegionSpec near, far;
    near.region.centre[1] = -250.0f;
    near.region.radius = 1500.0f;
    near.planes = {{0.0f, 1.0f, 0.0f, -250.0f}};   // y <= 250
    far.region.centre[1] = 750.0f;
    far.region.radius = 1500.0f;
    far.planes = {{0.0f, -1.0f, 0.0f, 250.0f}};    // y >= 250
    LevelSoundPortal across{};
    across.plane[1] = 1.0f;
    across.plane[3] = -250.0f;
    across.point[1] = 250.0f;
    across.targetRegion = 1;
    across.portalId = 1;
    LevelSoundPortal back = across;
    back.plane[1] = -1.0f;
    back.plane[3] = 250.0f;
    back.targetRegion = 0;
    near.portals = {across};
    near.rows = {{0.0f}};
    // The opening between the halves: 2,000 wide and 1,000 high around the point.
    const std::vector<std::array<float, 3>> opening = {
        {{-1000.0f, 250.0f, -500.0f}}, {{1000.0f, 250.0f, -500.0f}}, {{1000.0f, 250.0f, 500.0f}}, {{-1000.0f, 250.0f, 500.0f}}};
    near.polygons = {opening};
    far.portals = {back};
    far.rows = {{0.0f}};
    far.polygons = {opening};
    return {near, far};
}

void AddDemoNavigation(LevelSpec& spec, const std::vector<std::array<float, 4>>& raised,
                       void (*raise)(NavGraphSpec&, const std::array<float, 4>&)) {
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    float floor = INFINITY;
    for (const LevelCollisionMeshSpec& mesh : spec.collisionMeshes) {
        for (const CollisionFace& face : mesh.faces) {
            float p[3][3];
            for (int v = 0; v < 3; ++v)
                for (int k = 0; k < 3; ++k) p[v][k] = mesh.vertices[face.vertex[v]][k] + mesh.origin[k];
            const float ux = p[1][0] - p[0][0], uy = p[1][1] - p[0][1], vx = p[2][0] - p[0][0], vy = p[2][1] - p[0][1];
            if (ux * vy - uy * vx <= 0.0f) continue;   // not facing up
            for (const auto& q : p) {
                lo[0] = std::min(lo[0], q[0]), lo[1] = std::min(lo[1], q[1]);
                hi[0] = std::max(hi[0], q[0]), hi[1] = std::max(hi[1], q[1]);
                floor = std::min(floor, q[2]);
            }
        }
    }
    if (!std::isfinite(floor)) {
        for (const LevelCellSpec& cell : spec.cells) {
            lo[0] = std::min(lo[0], cell.boxMin[0]), lo[1] = std::min(lo[1], cell.boxMin[1]);
            hi[0] = std::max(hi[0], cell.boxMax[0]), hi[1] = std::max(hi[1], cell.boxMax[1]);
        }
        floor = 0.0f;
    }
    if (!std::isfinite(lo[0])) return;
    // Enemies patrol on the navigation mesh: it reaches 300 beyond every
    // patrol point, also outside the floor.
    for (const LevelIntroSpec& intro : spec.intros) {
        if (!intro.patrolPath) continue;
        for (const auto& q : intro.patrolPath->points) {
            lo[0] = std::min(lo[0], q[0] - 300.0f), lo[1] = std::min(lo[1], q[1] - 300.0f);
            hi[0] = std::max(hi[0], q[0] + 300.0f), hi[1] = std::max(hi[1], q[1] + 300.0f);
        }
    }
    NavImageSpec image;
    image.graphs = {DemoFloorNavGraph(lo, hi, floor)};
    for (const auto& box : raised)
        if (raise != nullptr) raise(image.graphs[0], box);
    spec.navImages = {BuildNavImage(image)};
}

}  // namespace datagen
