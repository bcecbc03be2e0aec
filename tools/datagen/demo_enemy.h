// The demo's enemies, kept in one place so they can move with the level they
// stand in: "demo_enemy", an object of the enemy class whose data has two
// component sets (key 0, the default, with health, physics proxy, movement,
// sense and weapon components; key 1, "wounded", claiming the health band
// 0.0 to 0.5 and falling back to key 0 for the rest; key 0 also holds its
// idle animations, two entries of its looping request, its patrol and its
// investigate tuning), and no variant group;
// and "demo_enemyweapon", the gear item each enemy holds at bone 1 (the enemy
// object names it as a dependency, so it loads with the enemy).
#pragma once
#include <array>
#include <cstdint>

#include "datagen/archive_writer.h"
#include "datagen/enemy_data_writer.h"
#include "datagen/level_writer.h"
#include "datagen/nav_image_writer.h"
#include "datagen/object_writer.h"
#include "objects/small/small_families.h"

namespace datagen {

inline constexpr uint16_t kDemoEnemyObjectId = 3620;
inline constexpr int32_t kDemoEnemyMaxHealth = 100;
inline constexpr uint32_t kDemoEnemyWoundedKey = 1;
inline constexpr uint16_t kDemoEnemyWeaponObjectId = 3623;
// "demo_enemychunks": what a demo enemy blows apart into (query 394 names it,
// the enemy names it as a dependency): two chunks, a solid one between the
// hips and the head and a decorative one at the head.
inline constexpr uint16_t kDemoEnemyChunksObjectId = 3624;
// The enemy's idle animation: request 0 of its table, which loops its one
// animation.
inline constexpr AnimRef kDemoEnemyIdleAnim{1, 0};

// Its walk: request 1 of its table, a loop whose root moves 300 along its
// facing over 30 keys of 100 (the patrol's movement
// definition walks with it).
inline constexpr int16_t kDemoEnemyWalkAnimationId = 0x0B56;
inline constexpr AnimRef kDemoEnemyWalkAnim{1, 1};
// The start and end of an investigation: request 2 of its table, which plays
// animation entry 0 once.
inline constexpr AnimRef kDemoEnemyInvestigateAnim{1, 2};
// Its jumps: a take-off and a landing of 10 keys of 100 without root motion
// (request 3 of its table plays it once) and a flight that loops it
// (request 4).
inline constexpr int16_t kDemoEnemyJumpAnimationId = 0x0B57;
inline constexpr AnimRef kDemoEnemyJumpAnim{1, 3};
inline constexpr AnimRef kDemoEnemyFlightAnim{1, 4};
// The back enemy's patrol: three waypoints around where it stands (cyclic,
// plain kind 4); the third plays request 0 of its table for 20 units.
inline constexpr float kDemoPatrolPoints[3][2] = {{-700.0f, 0.0f}, {700.0f, 0.0f}, {0.0f, 900.0f}};
inline constexpr float kDemoPatrolStopDistance = 40.0f;

EnemyDataSpec DemoEnemyData();
// The placed demo enemy's hit-reaction record: no reactions of its own, and
// its damage modifier table (tests' enemies go without it).
EnemyComponentSetSpec::HitReactions DemoEnemyStateData();
ObjectDefinitionSpec DemoEnemyDefinition();
// A chunk object (family 59 of the physical class): `models` models, each a
// box of `edge` about its origin that makes its body, and the chunk table
// (its count and entries filled in from `chunks`).
ObjectDefinitionSpec GibChunkObjectDefinition(const GibChunkObjectData& table, const std::vector<GibChunkEntry>& chunks,
                                              int32_t models, float edge);
ObjectDefinitionSpec DemoEnemyChunksDefinition();
// The demo enemies' object files.
void AddDemoEnemyObjects(ArchiveWriter& archive);
// The demo enemies placed around the player start `start` (which faces -y,
// the way the game camera behind the player looks): "demo_enemy00" 800 in
// front of the player facing it, and "demo_enemy01" 3000 behind it, beyond
// the camera that stands 1200 behind the player, facing away.
inline constexpr int32_t kDemoEnemyIntros[2] = {3621, 3622};
inline constexpr float kDemoEnemyFrontDistance = 800.0f;
inline constexpr float kDemoEnemyBackDistance = 3000.0f;
// The patrolling enemy's guard zone: one circle round its patrol path (the
// centre this far from where it stands), kept as marker
// kDemoGuardZoneMarkerIndex of the start unit.
inline constexpr float kDemoGuardZoneCentre[2] = {0.0f, 200.0f};
inline constexpr int32_t kDemoGuardZoneRadius = 800;
inline constexpr int32_t kDemoGuardZoneOuterRadius = 1000;
inline constexpr int32_t kDemoGuardZoneMarkerIndex = 2;
inline constexpr int32_t kDemoGuardZoneMarkerId = 7;
// The start unit's name as the streaming code knows it (GuardNode names it).
inline constexpr const char* kDemoStartUnitName = "obn_1_aa_beginning";
// The guard-zone marker, after the unit's other markers (AddDemoMarkup).
void AddDemoGuardZoneMarker(LevelSpec& spec, const float start[3]);
inline constexpr float kDemoEnemyFrontLift = 60.0f;
void AddDemoEnemies(LevelSpec& spec, const float start[3]);
// The back enemy's patrol crosses a block kDemoJumpBlockHeight high around
// its third waypoint (its box relative to the enemy, x0 y0 x1 y1), on a
// floor laid under the whole patrol: it jumps up onto the block from its
// second waypoint's side and down from it toward its first. The block and
// floor are collision meshes, the jumps two one-way navigation links, and
// the third waypoint stands on the block. Returns the block's box in the
// world; the navigation floor leaves it out and lays the block's top there
// (DemoJumpBlockNavigation).
inline constexpr float kDemoJumpBlock[4] = {-200.0f, 700.0f, 200.0f, 1100.0f};
inline constexpr float kDemoJumpBlockHeight = 120.0f;
// The links' ends (x, y relative to the enemy): up from the floor onto the
// block, and down from the block to the floor.
inline constexpr float kDemoJumpUp[2][2] = {{110.0f, 500.0f}, {110.0f, 800.0f}};
inline constexpr float kDemoJumpDown[2][2] = {{-100.0f, 800.0f}, {-100.0f, 500.0f}};
std::array<float, 4> AddDemoEnemyJumpBlock(LevelSpec& spec, const float start[3]);
// The floor graph without its squares whose middle lies on the block, and
// the block's top as one area.
void DemoJumpBlockNavigation(NavGraphSpec& graph, const std::array<float, 4>& box);
// The start unit's one planner obstacle: a box of half extents 200 (identity
// transform), active at load, centred halfway between the front enemy and
// the player start `start`; the demo unit's script switches it off and on.
inline constexpr float kDemoPlannerObstacleHalfExtent = 200.0f;
LevelPlannerObstacle DemoPlannerObstacle(const float start[3]);

}  // namespace datagen
