// The player's edge and wall probe: once per frame after the physics step it
// looks around the feet along a fan of horizontal directions, picks the most
// specific edge rule of the object data for what each direction shows (a
// wall, a ledge top, floor, a drop or water), keeps the best rule of the
// frame in the Player and, in push mode, moves the character off walls and
// drop edges ("edge/wall adjust"). It gathers markup at its start and for
// every wall top it finds. Game thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "game/player/player_edge_records.h"
#include "instance/record/instance_ground.h"

class Geometry;
class Player;
struct EdgeRule;
struct GrappleRope;
struct Instance;
struct MarkupItem;

// Surface flags of a probe: a 0x20 face or 0x400 geometry surface; a 0x204 or
// 0x840 surface; water.
inline constexpr uint32_t kEdgeProbeSurface1000 = 0x1000;
inline constexpr uint32_t kEdgeProbeSurface2000 = 0x2000;
inline constexpr uint32_t kEdgeProbeWater = 0x8000;
// The far-drop depth while no far ground was found.
inline constexpr float kEdgeFarDropNone = 100000.0f;
// Wall-scan heights past this many are not taken.
inline constexpr int32_t kEdgeProbeMaxWallSamples = 32;

// gPlayerProbeRunning (raised by the player's caller) and g_enemyGroundProbe
// (raised by the enemies' ground test while its probes run) choose the
// collision flag word of the casts:
// 0x2E19E7 while a player's probe runs, else 0x42C11AB while an enemy's does,
// else 0x442C11E3; each with 0x100000.
uint32_t PLAYER_ProbeCollisionFlags();

// The pass on a player's instance; push mode with bit kEdgeProbeModePush of
// mode. Nothing without bone matrices or a player. Always returns 0.
uint32_t PLAYER_ProbeEdges(Instance* instance, const EdgeProbeParams& params, int32_t mode);
// The best rule of the player's object data for what one probe saw; null
// points and normals (and zero ones) are missing. Null when none passes.
const EdgeRule* PLAYER_SelectEdgeRule(Instance* instance, uint32_t probeFlags, const qel::Vector3* groundPoint,
                                      const qel::Vector3* wallPoint, const qel::Vector3* contactPoint,
                                      const qel::Vector3* groundNormal, const qel::Vector3* wallNormal,
                                      float farDropDepth);
// The point's z becomes the water volume's surface height; nothing without a
// volume or without its family data.
void WATER_GetSurfaceHeight(qel::Vector3* point, const Instance* waterVolume);
// The same with the geometry's owner instance.
void WATER_GetSurfaceHeightOfGeometry(qel::Vector3* point, const Geometry* geometry);

// The combat-engaged test of the player's targeting.
bool PLAYER_IsCombatEngaged(const Player* player);
// The rope of the player's current item while it holds on to a live instance.
const GrappleRope* PLAYER_AttachedGrappleRope(const Player* player);

