// The markup near the player's hands and feet: the two best candidates of the
// items the player's first markup query box overlaps, each reduced to a point
// on the item, its place along the item and the facing there. The edge pass
// gathers into the player's two records; the state control reads them.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "game/player/markup_attach_state.h"

struct MarkupItem;

// What the nearest-point search starts from: farther than any level.
inline constexpr float kMarkupFarSquared = 9999800320.0f;

// t = (end - start) . (ref - start) / |end - start|^2 (0 when start equals
// end) and out = start + t (end - start); t is not clamped.
// ClosestPointOnLineParam (player_geometry.h).

// The nearest and second-nearest points of the item's polyline to ref (the
// closing segment too on a closed item of two or more segments), their
// positions along the item (clamped to [0, segments - 1.001] on an open item,
// [0, segments - 0.001] on a closed one, never below 0) and, unless the item
// is a ladder or of type 22, the yaw of their segments (atan2(-dy, -dx) - pi
// in [0, 2 pi)). Any output may be null. Returns outBest, or null (outputs
// untouched) when the item gives no candidate: fewer than two points, or only
// segments of no length.
qel::Vector3* MARKUP_FindClosestPoints(qel::Vector3* outBest, const MarkupItem* item, const qel::Vector3* ref,
                                       float* outParam, float* outYaw, float* outParam2, float* outYaw2,
                                       qel::Vector3* outSecond);
