#include "datagen/demo_enemy.h"

#include "datagen/demo_scripts.h"

#include <cstddef>
#include <string>

#include "datagen/animation_writer.h"
#include "datagen/demo_data.h"
#include "objects/family/object_physics.h"

namespace datagen {

namespace {
template <class T>
std::vector<uint8_t> RecordBytes(const T& record) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(p, p + sizeof(T));
}

AnimationSpec DemoEnemyWalkAnimation() {
    AnimationSpec spec;
    spec.id = kDemoEnemyWalkAnimationId;
    spec.keyCount = 30;
    spec.frameTime = 100;
    spec.bones.resize(2);
    AnimChannelSpec forward{kAnimChannelPerKey, {}, {}};
    for (int k = 0; k < 30; ++k) forward.values.push_back(-10.0f * static_cast<float>(k + 1));
    spec.bones[0].channels[7] = forward;
    spec.rootTranslation[1] = forward.values.back();
    return spec;
}
AnimationSpec DemoEnemyJumpAnimation() {
    AnimationSpec spec;
    spec.id = kDemoEnemyJumpAnimationId;
    spec.keyCount = 10;
    spec.frameTime = 100;
    spec.bones.resize(2);
    return spec;
}

// A jump of the patrol walk: up or down (height window) between 60 and 400,
// under gravity -3.0 with an apex 60 above the higher end, snapped onto the
// landing within 30; it turns first when it faces the jump by more than 30
// degrees.
EnemyComponentSetSpec::JumpEntrySpec DemoJumpEntry(float heightMin, float heightMax) {
    EnemyComponentSetSpec::JumpEntrySpec jump;
    JumpEntry& e = jump.entry;
    e.takeOff = kDemoEnemyJumpAnim;
    e.takeOffAlternate = AnimRef{0, kAnimRefNone};
    e.flight = kDemoEnemyFlightAnim;
    e.gravity = -3.0f;
    e.apexHeight = 60.0f;
    e.snapDistance = 30.0f;
    e.heightMin = heightMin;
    e.heightMax = heightMax;
    e.alignDegrees = 30.0f;
    e.bendToleranceDegrees = 90.0f;
    e.takeOffToleranceDegrees = 90.0f;
    e.landingToleranceDegrees = 90.0f;
    jump.landing = kDemoEnemyJumpAnim;
    return jump;
}

}  // namespace

EnemyComponentSetSpec::HitReactions DemoEnemyStateData() {
    // The record plays nothing of its own and keeps the waits and alignments
    // an enemy without one has (60 units for a melee hit, no alignment); its
    // damage modifier table scales the damage the enemy takes: contacts
    // (type 13) at half, type 9 at a quarter, type 4 doubled by its one entry.
    EnemyComponentSetSpec::HitReactions reactions;
    reactions.header.waitTime = 60;
    for (int16_t& key : reactions.header.alignKeys) key = kHitReactionNoAlignment;
    EnemyDamageModifierTable modifiers;
    modifiers.type13 = 50;
    modifiers.type9 = 25;
    reactions.damageModifiers = modifiers;
    EnemyDamageModifierEntry doubled;
    doubled.damageType = 4;
    doubled.multiplier = 200;
    reactions.damageModifierEntries = {doubled};
    return reactions;
}

EnemyDataSpec DemoEnemyData() {
    EnemyDataSpec data;
    EnemyComponentSetSpec standing;
    standing.key = 0;
    EnemyComponentSetSpec::Health health;
    health.definition.initial = kDemoEnemyMaxHealth;
    health.definition.maximum = kDemoEnemyMaxHealth;
    standing.health = health;
    EnemyPhysicsProxyComponent proxy{};
    proxy.radius = 100.0f;
    proxy.height = 448.0f;
    proxy.verticalOffset = 64.0f;
    proxy.massScale = 1.0f;
    proxy.collisionMask = 0xFFFF;
    standing.proxy = proxy;
    EnemyMovementComponent movement{};
    movement.slopeLimit = 45;
    standing.movement = movement;
    // The relaxed senses: zone A 3000 deep, 60 degrees to each side and 45
    // up and down, no zone B, the notice cone zone A's, a close radius of 200,
    // the eye 150 up, clear shots of 2000, no admission limits and hearing of
    // 2000 for every event type.
    SenseParams senses{};
    senses.zoneA = SenseZone{3000, 60, 45};
    senses.zoneB = SenseZone{0, 0, 0};
    senses.notice = SenseZone{-1, -1, -1};
    senses.closeRadius = 200;
    senses.eyeHeight = 150.0f;
    senses.clearShotLength = 2000.0f;
    senses.clearShots = 1;
    senses.sameObjectLimit = -1;
    senses.enemyLimit = -1;
    for (int16_t& range : senses.hearing) range = 2000;
    // Targets score by distance over 6000, with no off-arc penalty.
    senses.targetingFalloff = 6000.0f;
    senses.targetingArc = 360.0f;
    standing.otherSlots[kEnemySlotSenseMode0] = RecordBytes(senses);
    // The combat meter with its defaults: 2000 at most, above 1000 counts.
    EnemyMeterParams meter{};
    meter.maximum = 2000;
    meter.threshold = 1000;
    standing.otherSlots[kEnemySlotMeter] = RecordBytes(meter);
    // Players (category 2) are hostile.
    SenseCategoryLists categories{};
    categories.countA = 1;
    categories.listA[0] = SenseCategoryEntry{2, 1.0f, 100, 0};
    standing.otherSlots[kEnemySlotSenseCategories] = RecordBytes(categories);
    EnemyWeaponComponent weapon{};
    weapon.objectIds[0] = kDemoEnemyWeaponObjectId;
    weapon.bones[0] = 1;
    weapon.throwSpeed = 10.0f;
    standing.weapon = weapon;
    // The idle animations: the looping request 0, a timed entry of 3 units
    // and an untimed one three times as likely; no facing.
    EnemyComponentSetSpec::IdleAnims idle;
    idle.entries = {EnemyWeightedAnimEntry{kDemoEnemyIdleAnim, 1, 3, 1, 1, {}},
                    EnemyWeightedAnimEntry{kDemoEnemyIdleAnim, 3, 0, 0, 1, {}}};
    standing.idleAnims = idle;
    // The patrol: the walk definition (stop distance 40), the head turns to
    // a seen target within 2000 and 60 / 30 degrees, no resume delay.
    EnemyComponentSetSpec::Patrol patrol;
    MoveAnimSet walk{};
    const AnimRef none{0, kAnimRefNone};
    walk.start = walk.stop = walk.halt = none;
    walk.loop = kDemoEnemyWalkAnim;
    walk.stand = kDemoEnemyIdleAnim;
    for (AnimRef* a : {&walk.step1, &walk.step2, &walk.step3, &walk.step4, &walk.step5, &walk.step6, &walk.step7,
                       &walk.step8})
        *a = none;
    for (TurnAnimSet* t : {&walk.animatedTurns, &walk.turns})
        t->left45 = t->right45 = t->left90 = t->right90 = t->left180 = t->right180 = none;
    patrol.animSet = walk;
    patrol.moveDef.arrivalDistance = static_cast<int16_t>(kDemoPatrolStopDistance);
    patrol.moveDef.turnRate = 10.0f;
    patrol.moveDef.turnThreshold = 20.0f;
    patrol.moveDef.turnStartAngle = 30.0f;
    patrol.moveDef.stepDistance = 100.0f;
    patrol.moveDef.linkTriggerHorizontal = 50.0f;
    patrol.moveDef.linkTriggerVertical = 50.0f;
    patrol.moveDef.regoalDistance = -1;
    patrol.moveDef.followLimit = -1;
    patrol.moveDef.followHeightLimit = -1;
    // Re-routed only once it strays 150 from its route (0 would re-route
    // every step it takes off the line).
    patrol.moveDef.rerouteDistance = 150;
    patrol.moveDef.jumpDown.flight = none;
    patrol.moveDef.jumpUp.flight = none;
    patrol.moveDef.jumpLevel.flight = none;
    patrol.jumpEntries = {DemoJumpEntry(60.0f, 400.0f), DemoJumpEntry(-400.0f, -60.0f)};
    patrol.tuning.look = EnemyLookLimits{0, 2000, 60, 30, 0};
    patrol.tuning.resumeDelay = 0.0f;
    standing.patrol = patrol;
    // The investigation walks as the patrol does, and starts and ends with
    // the once-played request 2 of its table.
    EnemyComponentSetSpec::Investigate investigate;
    investigate.walkDef = patrol.moveDef;
    investigate.jumpEntries = patrol.jumpEntries;
    investigate.animSet = walk;
    investigate.tuning.startAnim = kDemoEnemyInvestigateAnim;
    investigate.tuning.endAnim = kDemoEnemyInvestigateAnim;
    standing.investigate = investigate;
    standing.otherSlots[kEnemySlotLookAt] = RecordBytes(EnemyLookAtTuning{1, 10});
    // Its combat move names its chunk object (query 394); no body impact is
    // strong enough to kill it and a dying one is not pushed.
    EnemyCombatMoveComponent combatMove{};
    combatMove.impactThreshold = 3.0e38f;
    combatMove.impactSpeedLimit = 3.0e18f;
    combatMove.flags = 0x2;
    combatMove.query394 = static_cast<int16_t>(kDemoEnemyChunksObjectId);
    standing.otherSlots[kEnemySlotCombatMove] = RecordBytes(combatMove);
    // The behaviour movement tuning names the guard zone the patrolling
    // enemy's class gives it (zone 0, at its own scale); it names no
    // definition to return there with.
    EnemyComponentSetSpec::BehaviorMove behaviorMove;
    behaviorMove.tuning.guardZoneIndex = 0;
    behaviorMove.tuning.guardZoneScale = 1.0f;
    behaviorMove.tuning.guardZoneStep = -1;
    standing.behaviorMove = behaviorMove;
    EnemyComponentSetSpec wounded;
    wounded.key = kDemoEnemyWoundedKey;
    wounded.healthBandMin = 0.0f;
    wounded.healthBandMax = 0.5f;
    wounded.setFlags = kEnemySetNeedsHealthBand;
    wounded.next = 0;
    data.sets = {standing, wounded};
    data.defaultSet = 0;
    // The ground probes reach 100 above and 200 below the enemy.
    data.groundReachAbove = 100;
    data.groundReachBelow = 200;
    data.groundReachBelowOnObject = 200;
    // Its route follower steers at a point 100 ahead along the route (with
    // none a route of more than two points holds it at its first corner).
    data.routeLookAhead = 100.0f;
    // A jump's landing is looked for 100 above and below where it was planned.
    data.landingProbeUp = 100.0f;
    data.landingProbeDown = 100.0f;
    // Routes end within 50 of their goal, across and along the up axis.
    data.navSettings = EnemyNavSettings{50.0f, 50.0f};
    data.onScreenBone = 2;
    data.onScreenFactor = 0.0f;
    return data;
}

ObjectDefinitionSpec DemoEnemyDefinition() {
    ObjectDefinitionSpec enemy;
    enemy.flags = kObjectClassEnemy | kObjectClassNeverCulled;
    // A skeleton without a drawn model: hips 100 and head 180 above the root.
    ObjectModelSpec model;
    model.segmentCount = 3;
    // Its root translation is taken out of the pose: the walk's root motion
    // moves the enemy along its route.
    model.flags = 0x80;
    model.segments = {ObjectModelSegment{-1, 0, {0.0f, 0.0f, 0.0f}}, ObjectModelSegment{0, 0, {0.0f, 0.0f, 100.0f}},
                      ObjectModelSegment{1, 0, {0.0f, 0.0f, 80.0f}}};
    enemy.modelRecords = {model};
    enemy.modelSlots = {0};
    enemy.animCount = 3;
    enemy.animIds = {kDemoTurnAnimationId, kDemoEnemyWalkAnimationId, kDemoEnemyJumpAnimationId};
    enemy.defaultAnim = 0;
    // Its animation table: request 0 loops animation entry 0.
    ObjectDefinitionSpec::AnimRequestSpec loop;
    loop.record.playMode = kAnimPlayLoop;
    loop.entries = {AnimRequestListEntry{0, 1, 0}};
    ObjectDefinitionSpec::AnimRequestSpec walkLoop;
    walkLoop.record.playMode = kAnimPlayLoop;
    walkLoop.entries = {AnimRequestListEntry{1, 1, 0}};
    ObjectDefinitionSpec::AnimRequestSpec once;
    once.record.playMode = kAnimPlayOnce;
    once.entries = {AnimRequestListEntry{0, 1, 0}};
    ObjectDefinitionSpec::AnimRequestSpec jumpOnce;
    jumpOnce.record.playMode = kAnimPlayOnce;
    jumpOnce.entries = {AnimRequestListEntry{2, 1, 0}};
    ObjectDefinitionSpec::AnimRequestSpec flightLoop;
    flightLoop.record.playMode = kAnimPlayLoop;
    flightLoop.entries = {AnimRequestListEntry{2, 1, 0}};
    enemy.animRequests = {loop, walkLoop, once, jumpOnce, flightLoop};
    enemy.enemyData = DemoEnemyData();
    enemy.enemyData->sets[0].hitReactions = DemoEnemyStateData();
    enemy.dependencies = {kDemoEnemyWeaponObjectId, kDemoEnemyChunksObjectId};
    return enemy;
}

ObjectDefinitionSpec GibChunkObjectDefinition(const GibChunkObjectData& table, const std::vector<GibChunkEntry>& chunks,
                                              int32_t models, float edge) {
    ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical;
    for (int32_t m = 0; m < models; ++m) {
        ObjectModelSpec model;
        ObjectBoxRecord box{};
        box.edges[0] = box.edges[1] = box.edges[2] = edge;
        box.orientation[3] = 1.0f;
        box.flags = kPrimitiveTakesPart;
        model.boxes = {box};
        spec.modelRecords.push_back(model);
        spec.modelSlots.push_back(m);
    }
    GibChunkObjectData record = table;
    record.header.familyId = kFamilyFadeObject;
    record.header.tag = kObjectFamilyTag;
    record.chunkCount = static_cast<int32_t>(chunks.size());
    record.chunks = qel::Ref32<GibChunkEntry>();
    ObjectDefinitionSpec::FamilyBytes family;
    family.record = RecordBytes(record);
    if (!chunks.empty()) {
        const auto* p = reinterpret_cast<const uint8_t*>(chunks.data());
        family.arrays.emplace_back(offsetof(GibChunkObjectData, chunks),
                                   std::vector<uint8_t>(p, p + chunks.size() * sizeof(GibChunkEntry)));
    }
    spec.familyBytes = family;
    return spec;
}

ObjectDefinitionSpec DemoEnemyChunksDefinition() {
    GibChunkObjectData table{};
    table.duration = 5.0f;   // the chunks fade out over five seconds
    table.minimumFreeRule = 2;
    table.spareRule = -1;
    GibChunkEntry body{};
    body.model = 0;
    body.firstBone = 2;
    body.secondBone = 1;
    body.blend = 0.5f;
    body.collisionSet = 0;
    GibChunkEntry head = body;
    head.model = 1;
    head.firstBone = head.secondBone = 2;
    head.blend = 1.0f;
    head.collisionSet = 1;
    head.flags = kGibChunkDecorative;
    return GibChunkObjectDefinition(table, {body, head}, 2, 40.0f);
}

void AddDemoEnemies(LevelSpec& spec, const float start[3]) {
    // Both face +y (a heading of pi faces (0, 1, 0)): the front one toward
    // the player, the back one away from it.
    const float facePositiveY = 3.14159265f;
    const float along[2] = {-kDemoEnemyFrontDistance, kDemoEnemyBackDistance};
    const char* names[2] = {"enemy_front", "enemy_back"};
    for (int32_t k = 0; k < 2; ++k) {
        LevelIntroSpec enemy;
        enemy.objectId = kDemoEnemyObjectId;
        enemy.uniqueId = kDemoEnemyIntros[k];
        enemy.name = names[k];
        enemy.nameNumber = static_cast<uint16_t>(k);
        enemy.position[0] = start[0];
        enemy.position[1] = start[1] + along[k];
        // The front one is born above the floor and the ground test puts it
        // down.
        enemy.position[2] = k == 0 ? kDemoEnemyFrontLift : 0.0f;
        enemy.rotation[2] = facePositiveY;
        enemy.scriptId = kDemoEnemyScriptId;
        if (k == 1) {
            // Its class gives it the guard zone round its path.
            enemy.scriptId = kDemoGuardEnemyScriptId;
            // The back one patrols where it stands; the third waypoint plays
            // entry 0 of its animation list.
            IntroPatrolPathSpec path;
            LevelPatrolWaypointValues values{};
            values.defaultKind = 4;
            for (uint32_t i = 0; i < 3; ++i) {
                path.points.push_back({enemy.position[0] + kDemoPatrolPoints[i][0],
                                       enemy.position[1] + kDemoPatrolPoints[i][1], 0.0f});
                values.points[i] = LevelPatrolPointValues{-1, -1, 0, 0, 0};
            }
            values.points[2] = LevelPatrolPointValues{20, 0, 0, 0, 0};
            path.values = values;
            enemy.patrolPath = path;
        }
        spec.intros.push_back(enemy);
    }
}

void AddDemoGuardZoneMarker(LevelSpec& spec, const float start[3]) {
    LevelMarker marker{};
    marker.id = kDemoGuardZoneMarkerId;
    marker.number = static_cast<int16_t>(kDemoGuardZoneMarkerId);
    marker.position[0] = start[0] + kDemoGuardZoneCentre[0];
    marker.position[1] = start[1] + kDemoEnemyBackDistance + kDemoGuardZoneCentre[1];
    marker.position[2] = 0.0f;
    marker.position[3] = 1.0f;
    // The script names the marker by its index.
    if (spec.markers.size() < static_cast<size_t>(kDemoGuardZoneMarkerIndex))
        spec.markers.resize(static_cast<size_t>(kDemoGuardZoneMarkerIndex));
    spec.markers.push_back(marker);
}

std::array<float, 4> AddDemoEnemyJumpBlock(LevelSpec& spec, const float start[3]) {
    const float x = start[0], y = start[1] + kDemoEnemyBackDistance;
    const std::array<float, 4> box = {x + kDemoJumpBlock[0], y + kDemoJumpBlock[1], x + kDemoJumpBlock[2],
                                      y + kDemoJumpBlock[3]};
    // The floor under the patrol, 300 beyond its waypoints.
    LevelCollisionMeshSpec floor;
    const float up[3] = {0.0f, 0.0f, 1.0f};
    const float x0 = x - 1000.0f, x1 = x + 1000.0f, y0 = y - 300.0f, y1 = y + 1200.0f;
    YardQuad(floor, {{x0, y0, 0.0f}, {x1, y0, 0.0f}, {x1, y1, 0.0f}, {x0, y1, 0.0f}}, up);
    spec.collisionMeshes.push_back(YardLeaf(floor));
    LevelCollisionMeshSpec block;
    YardBlock(block, box[0], box[1], box[2], box[3], kDemoJumpBlockHeight);
    spec.collisionMeshes.push_back(YardLeaf(block));
    auto link = [&](const float (&ends)[2][2], float z0, float z1) {
        LevelNavLinkGroup group{};
        group.pointCount = 2;
        group.points[0] = LevelNavLinkPoint{{x + ends[0][0], y + ends[0][1], z0}, 1};
        group.points[1] = LevelNavLinkPoint{{x + ends[1][0], y + ends[1][1], z1}, 1};
        spec.navLinkGroups.push_back(group);
    };
    link(kDemoJumpUp, 0.0f, kDemoJumpBlockHeight);
    link(kDemoJumpDown, kDemoJumpBlockHeight, 0.0f);
    for (LevelIntroSpec& intro : spec.intros)
        if (intro.uniqueId == kDemoEnemyIntros[1] && intro.patrolPath && intro.patrolPath->points.size() > 2)
            intro.patrolPath->points[2][2] = kDemoJumpBlockHeight;
    return box;
}

void DemoJumpBlockNavigation(NavGraphSpec& graph, const std::array<float, 4>& box) {
    auto inside = [&](const NavAreaSpec& area) {
        float cx = 0.0f, cy = 0.0f;
        for (const auto& v : area.vertices) cx += v[0], cy += v[1];
        const auto n = static_cast<float>(area.vertices.size());
        cx /= n, cy /= n;
        return cx > box[0] && cx < box[2] && cy > box[1] && cy < box[3];
    };
    std::erase_if(graph.areas, inside);
    NavAreaSpec top;
    const float z = kDemoJumpBlockHeight;
    top.vertices = {{box[0], box[1], z}, {box[2], box[1], z}, {box[2], box[3], z}, {box[0], box[3], z}};
    graph.areas.push_back(top);
}

LevelPlannerObstacle DemoPlannerObstacle(const float start[3]) {
    LevelPlannerObstacle obstacle{};
    for (int32_t k = 0; k < 4; ++k) obstacle.transform[k][k] = 1.0f;
    const float front[3] = {start[0], start[1] - kDemoEnemyFrontDistance, kDemoEnemyFrontLift};
    for (int32_t k = 0; k < 3; ++k) {
        obstacle.transform[3][k] = (front[k] + start[k]) * 0.5f;
        obstacle.halfExtents[k] = kDemoPlannerObstacleHalfExtent;
    }
    obstacle.flags = kLevelPlannerObstacleActive;
    return obstacle;
}

void AddDemoEnemyObjects(ArchiveWriter& archive) {
    ResFileSpec file;
    file.sections = {BuildAnimationSection(DemoTurnAnimation()), BuildAnimationSection(DemoEnemyWalkAnimation()),
                     BuildAnimationSection(DemoEnemyJumpAnimation()),
                     BuildObjectSection(kDemoEnemyObjectId, DemoEnemyDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_enemy.res", BuildResFile(file));
    ResFileSpec weapon;
    weapon.sections = {BuildObjectSection(kDemoEnemyWeaponObjectId, DemoGearDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_enemyweapon.res", BuildResFile(weapon));
    ResFileSpec chunks;
    chunks.sections = {BuildObjectSection(kDemoEnemyChunksObjectId, DemoEnemyChunksDefinition())};
    archive.AddFile(std::string(kDemoLanguageFolder) + "\\demo_enemychunks.res", BuildResFile(chunks));
}

}  // namespace datagen
