// The demo hero and the yard's block: holding the grab button beside it the
// hero takes hold of the face in front of it, pushes it with the stick
// forward and pulls it with the stick back (the grip drives the block's body
// over the floor), and lets go when the button is released (the full-body
// agent's states after the water's).
#pragma once
#include <cstdint>

#include "datagen/hero_states.h"
#include "datagen/player_data_writer.h"

namespace datagen {

struct HeroPushStates {
    int16_t grab, push, pull, release;
};

// The grip drives the block's contact point at kHeroBlockDriveSpeed a frame
// along the stick (within the push and pull cones), the hero following it.
inline constexpr float kHeroBlockDriveSpeed = 2.5f;
inline constexpr float kHeroPushConeDegrees = 90.0f;
inline constexpr float kHeroPullConeDegrees = 90.0f;
// The grab and the release take their animations' frames.
inline constexpr int16_t kHeroPushGrabFrames = 10;
inline constexpr int16_t kHeroPushReleaseFrames = 10;

HeroPushStates AddHeroPush(PlayerDataSpec& spec, const HeroStates& locomotion);

}  // namespace datagen
