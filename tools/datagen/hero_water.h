// The demo hero in the yard's pool: it swims once the water reaches its
// chest, treads water when the stick rests, dives under while the dive
// button is held (its breath running down) and comes back up to the surface
// (the breath refilling); where the step out of the pool lifts it into
// wading water it climbs out and walks on (the full-body agent's states
// after the traversal's).
#pragma once
#include <cstdint>

#include "datagen/hero_states.h"
#include "datagen/player_data_writer.h"

namespace datagen {

struct HeroWaterStates {
    int16_t swim, tread, dive, stepOut;
};

// The depth bands' lower limits (the feet below the water's surface): the
// hero swims from kHeroSwimFromDepth and wades below kHeroWadeBelowDepth.
inline constexpr int16_t kHeroWaterDepthLimits[4] = {20, 60, 100, 130};
inline constexpr float kHeroSwimFromDepth = 100.0f;
inline constexpr float kHeroWadeBelowDepth = 100.0f;
// Swimming the feet hang kHeroSwimFeetDepth below the surface (the head
// above it); diving they go down to kHeroDiveFeetDepth. Rising and sinking
// take at most kHeroSwimRiseSpeed a frame.
inline constexpr float kHeroSwimFeetDepth = 140.0f;
inline constexpr float kHeroDiveFeetDepth = 200.0f;
inline constexpr float kHeroSwimRiseSpeed = 4.0f;
// The breath: a full lung lasts kHeroBreathFrames under water and refills in
// kHeroBreathRefillFrames at the surface.
inline constexpr int16_t kHeroBreathFrames = 900;
inline constexpr int16_t kHeroBreathRefillFrames = 60;
// The climb out of the water takes its animation's frames before the hero
// walks or stands again.
inline constexpr int16_t kHeroStepOutFrames = 20;
// The dive button: the pad's B button, action kHeroDiveAction of the
// binding table.
inline constexpr uint8_t kHeroDiveAction = 34;
inline constexpr uint16_t kHeroDiveButton = 66;

HeroWaterStates AddHeroWater(PlayerDataSpec& spec, const HeroStates& locomotion);

}  // namespace datagen
