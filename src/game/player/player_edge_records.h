// What the player's edge and wall probe is handed and what it leaves in the
// player record, and the probe the player's frame runs after the physics step
// (Player::RunEdgeProbe). The probe itself is the traversal's (edge_probe.h),
// which installs it at game initialisation; until then the pass finds
// nothing. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// The probe's lengths as the caller derives them from the enabled rules: rise
// above the feet where the downward probes start, drop below the feet where
// they end, farDrop below a wall top. The pass reads only those three; the
// slope limit and the direction are the caller's.
struct EdgeProbeParams {
    float drop = 0.0f, rise = 0.0f, farDrop = 0.0f;
    float slopeCos = 1.0f;
    qel::Vector3 direction;
};
// The wall the best wall-side rule of a frame saw: the wall point at the feet's
// height, the far-drop depth behind its top, the ledge height above the feet
// and the wall normal.
struct EdgeWallContact {
    qel::Vector4 wallPoint;
    float farDropDepth = 0.0f;
    float ledgeHeight = 0.0f;
    qel::Vector4 wallNormal;
};

inline constexpr int32_t kEdgeProbeModePostPhysics = 6;
inline constexpr uint32_t kEdgeProbeModePush = 0x4;
inline constexpr uint32_t kEdgeProbeFoundEdge = 0x8;

// Raised while a player's probe runs: the casts take the player's collision
// flag word (PLAYER_ProbeCollisionFlags).
extern bool gPlayerProbeRunning;

using PlayerEdgeProbe = uint32_t (*)(Instance* instance, const EdgeProbeParams& params, int32_t mode);
void PLAYER_SetEdgeProbe(PlayerEdgeProbe probe);
