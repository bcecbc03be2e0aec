#include "datagen/yard_traversal.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "datagen/yard_render.h"
#include "instance/record/instance_matrices.h"

namespace datagen {

namespace {

constexpr uint32_t kYardLedgeFlags = kDemoLedgeFlags;

MarkupRecordSpec Polyline(int8_t type, int16_t id, uint32_t flags, const std::vector<std::vector<float>>& points) {
    MarkupRecordSpec r;
    r.record.type = type;
    r.record.markupId = id;
    r.record.flags = flags;
    r.points = points;
    return r;
}

// The pool's way out at its east edge: a ramp up from the pool's floor to
// kYardPoolStepHeight at the edge, and one down to the floor beyond it.
LevelCollisionMeshSpec PoolStep() {
    LevelCollisionMeshSpec mesh;
    const float edge = kYardPool[2], y0 = kYardPool[1], y1 = kYardPool[3], h = kYardPoolStepHeight,
                run = kYardPoolStepRun;
    const float up[3] = {-h / run, 0.0f, 1.0f}, down[3] = {h / run, 0.0f, 1.0f};
    YardQuad(mesh, {{edge - run, y0, 0}, {edge, y0, h}, {edge, y1, h}, {edge - run, y1, 0}}, up);
    YardQuad(mesh, {{edge, y0, h}, {edge + run, y0, 0}, {edge + run, y1, 0}, {edge, y1, h}}, down);
    return YardLeaf(mesh);
}

}  // namespace

ObjectDefinitionSpec YardBlockDefinition() {
    ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical | kObjectPhysicsFromModel | kObjectFlagMeshContacts;
    spec.flags2 |= kObjectFlag2NoRootSlot;
    ObjectDefinitionSpec::Engagement e;
    e.record.playType = 1;
    e.record.initialAnim = kReactionNoAnim;
    e.record.afterUseAnim = kReactionNoAnim;
    e.record.anim298 = kReactionNoAnim;
    std::fill(std::begin(e.record.anims297), std::end(e.record.anims297), kReactionNoAnim);
    e.record.obstacle = 1;
    e.record.interactionRadius = kYardBlockSize;
    // A body from its box, which the hero's grip drives over the floor.
    // It stops soon after the grip lets go: damping takes up what speed it
    // has (the drive holds its speed against it while the hero pushes).
    PhysicsBodyRecord body{};
    body.contact = 1;
    body.linearDamping = 0.05f;
    body.angularDamping = 0.2f;
    // Placed resting on the floor, it sleeps until the grip wakes it.
    body.flags = kPhysicsBodyStartAsleep;
    e.descriptor = body;
    // An engagement point at each face: a cylinder about a marker where the
    // hero stands to take hold (kYardBlockStandOff out from the face, on the
    // floor), used against the block's box (kind 1). Lengths are data units,
    // a third of the world's.
    constexpr float kDataUnit = 3.1605f;
    const float out = 0.5f * kYardBlockSize + kYardBlockStandOff;
    const float faces[4][2] = {{0.0f, out}, {0.0f, -out}, {out, 0.0f}, {-out, 0.0f}};
    std::vector<EngagementPointRecord> grips;
    std::vector<ObjectMarkerRecord> markers;
    for (uint16_t i = 0; i < 4; ++i) {
        ObjectMarkerRecord m{};
        m.id = static_cast<uint16_t>(kYardBlockFirstMarkerId + i);
        m.offset[0] = faces[i][0];
        m.offset[1] = faces[i][1];
        markers.push_back(m);
        EngagementPointRecord grip{};
        grip.kind = 1;
        grip.marker = m.id;
        grip.alwaysSensed = 1;
        grip.noRay = 1;
        grip.shape = kEngageShapeCylinder;
        grip.centre[2] = 0.5f * kYardBlockSize / kDataUnit;
        grip.radius = kYardBlockReach / kDataUnit;
        grip.height = kYardBlockSize / kDataUnit;
        grip.approach = kEngageApproachSurface;
        grip.facingsOnly = 1;   // facing the face, not the stand-off point
        grip.approachValues[0] = kYardBlockStandOff / kDataUnit;
        std::memcpy(&grip.approachWord, &grip.approachValues[0], sizeof(float));
        grips.push_back(grip);
    }
    ObjectDefinitionSpec::Engagement::State still;
    still.record.id = 0;
    still.record.anim = 0;
    still.record.frameMarker = -1;
    still.properties = 0;
    e.properties = {EngagementProperties{1, {}, 0}};
    e.points = {grips};
    e.states = {still};
    e.initialState = 0;
    spec.engagement = e;
    // The block stands on its base: its origin on the floor, its box
    // centred half its size up.
    ObjectModelSpec model;
    ObjectBoxRecord box{};
    box.edges[0] = box.edges[1] = box.edges[2] = kYardBlockSize;
    box.position[2] = 0.5f * kYardBlockSize;
    box.orientation[3] = 1.0f;
    box.flags = kPrimitiveTakesPart;
    model.boxes = {box};
    model.markers = markers;
    // The grab markup: the block's top edges as one closed ledge, so that
    // each face has its edge to take hold of.
    const float s = 0.5f * kYardBlockSize, top = kYardBlockSize;
    ObjectModelSpec::Markup grab;
    grab.record.type = 1;
    grab.record.markupId = kYardBlockMarkupId;
    grab.record.flags = kYardLedgeFlags;
    grab.record.centre[2] = top;
    grab.record.minOffset[0] = grab.record.minOffset[1] = -s;
    grab.record.maxOffset[0] = grab.record.maxOffset[1] = s;
    grab.points = {qel::Vector3(-s, -s, top), qel::Vector3(s, -s, top), qel::Vector3(s, s, top),
                   qel::Vector3(-s, s, top), qel::Vector3(-s, -s, top)};
    model.markup = {grab};
    // Drawn as its box is (its file carries the model).
    model.renderModelId = kYardBlockModelId;
    model.boundingRadius = kYardBlockSize;
    spec.modelRecords = {model};
    spec.modelSlots = {0};
    return spec;
}

ObjectDefinitionSpec YardPoolDefinition() {
    ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical;
    spec.family = 33;
    spec.flags2 |= kObjectFlag2NoRootSlot;
    // The water box (an oriented box markup) over the pool, from the floor
    // to 300 up; the intro's level fills it to kYardPoolLevel.
    ObjectModelSpec model;
    ObjectModelSpec::Markup water;
    water.record.type = 10;
    water.record.flags = 0x100000;
    water.record.centre[2] = 150.0f;
    const float half[2] = {0.5f * (kYardPool[2] - kYardPool[0]), 0.5f * (kYardPool[3] - kYardPool[1])};
    for (int axis = 0; axis < 2; ++axis) {
        water.record.minOffset[axis] = -half[axis];
        water.record.maxOffset[axis] = half[axis];
    }
    water.record.minOffset[2] = -150.0f;
    water.record.maxOffset[2] = 150.0f;
    model.markup = {water};
    spec.modelRecords = {model};
    spec.modelSlots = {0};
    return spec;
}

void AddYardTraversal(LevelSpec& spec) {
    const float x0 = kYardLedgeWall[0], y0 = kYardLedgeWall[1], x1 = kYardLedgeWall[2], y1 = kYardLedgeWall[3],
                h = kYardLedgeWallHeight;
    LevelCollisionMeshSpec wall;
    YardBlock(wall, x0, y0, x1, y1, h);
    spec.collisionMeshes.push_back(YardLeaf(wall));
    spec.collisionMeshes.push_back(PoolStep());

    // The ledge lies on the wall's top east edge: the hang height.
    spec.markup.push_back(
        Polyline(1, kYardLedgeMarkupId, kYardLedgeFlags, {{x1, y0, h}, {x1, 0.5f * (y0 + y1), h}, {x1, y1, h}}));
    // The ladder on the platform's east face: its rail's top (where rung 0
    // is counted from), the rail's foot, and the other rail's foot across
    // the ladder's width, on the rails' line just in front of the face.
    const float px = kYardPlatform[2] + kYardLadderRailOffset, ph = kYardPlatformHeight, half = 0.5f * kYardLadderWidth;
    spec.markup.push_back(Polyline(9, kYardLadderMarkupId, kYardLadderFlags,
                                   {{px, kYardLadderY - half, ph}, {px, kYardLadderY - half, 0}, {px, kYardLadderY + half, 0}}));
    // The beam: from the walkway's north edge down to the platform's south
    // edge, each end on its top face's edge.
    spec.markup.push_back(Polyline(8, kYardBeamMarkupId, kYardBeamFlags,
                                   {{kYardBeamX, y1, h}, {kYardBeamX, kYardPlatform[1], ph}}));

    LevelIntroSpec block;
    block.objectId = kYardBlockObjectId;
    block.uniqueId = kYardBlockIntroId;
    block.name = "yardblock";
    block.position[0] = kYardBlockAt[0];
    block.position[1] = kYardBlockAt[1];
    spec.intros.push_back(block);

    LevelIntroSpec pool;
    pool.objectId = kYardPoolObjectId;
    pool.uniqueId = kYardPoolIntroId;
    pool.name = "yardpool";
    pool.position[0] = 0.5f * (kYardPool[0] + kYardPool[2]);
    pool.position[1] = 0.5f * (kYardPool[1] + kYardPool[3]);
    IntroWaterRecord level{};
    level.level = kYardPoolLevel;
    pool.water = level;
    spec.intros.push_back(pool);
}

}  // namespace datagen
