// The demo hero's traversal on the yard's course: the catch of a ledge from
// the air and the hang from it (the full-body agent's states after the
// locomotion's), with the jump descriptor the airborne states search with
// each frame, the ledge kind's markup tuning and the hands' attach offset.
#pragma once
#include <cstdint>

#include "datagen/hero_states.h"
#include "datagen/player_data_writer.h"

namespace datagen {

struct HeroTraversalStates {
    int16_t catchLedge, hang;
    // Along the ledge, by the stick.
    int16_t shimmyLeft, shimmyRight;
    // Up onto the top, by the stick ahead.
    int16_t climbUp;
};

// The in-air search's jump descriptor (its id is fixed: the per-frame
// search of the fall names it) and the ledge kind's one attach point, the
// hands, which the descriptor places kHeroHandsHeight above the feet and
// kHeroHandsReach in front of them.
inline constexpr int32_t kHeroCatchDescriptorId = 62;
inline constexpr int32_t kHeroHandsAttachPointId = 1;
inline constexpr float kHeroHandsHeight = 200.0f;
inline constexpr float kHeroHandsReach = 30.0f;
// How far ahead (frames) the fall looks for a ledge to catch, and how long
// the catch takes before the hang (the attach's pose carries the hero there).
inline constexpr int32_t kHeroCatchLookAhead = 8;
inline constexpr int16_t kHeroCatchFrames = 10;
// How far past the ledge's line (onto its top) the climb up ends.
inline constexpr float kHeroClimbOnto = 50.0f;

HeroTraversalStates AddHeroTraversal(PlayerDataSpec& spec, const HeroStates& locomotion);

}  // namespace datagen
