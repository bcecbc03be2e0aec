// The demo hero on the yard's ladder and beam: stepping off the platform's
// top at the ladder puts it on the ladder's top rung, the stick back climbs
// it down rung by rung and off its foot (the stick ahead up and off its
// top); stepping off the walkway's end at the beam puts it on the beam,
// which it walks along to the platform and steps off.
#pragma once
#include <cstdint>

#include "datagen/hero_states.h"
#include "datagen/player_data_writer.h"

namespace datagen {

struct HeroLadderStates {
    int16_t ladderMount, ladderHold, ladderDown, ladderUp, ladderOffBottom, ladderOffTop;
    int16_t beamMount, beamWalk, beamOff;
};

// The ladder's rungs: 30 apart, the first 10 below the ladder's top (where
// the drawn rungs are), the two lowest never stood on (the floor is
// there); the climber's feet 30 out from the ladder's face.
inline constexpr float kHeroRungSpacing = 30.0f;
inline constexpr float kHeroFirstRungOffset = 10.0f;
inline constexpr uint8_t kHeroReservedRungs = 2;
inline constexpr float kHeroLadderStandOff = 30.0f;
// How far below its hold on the ladder's rail the climber's root is.
inline constexpr float kHeroLadderFeetBelow = 10.0f;
// The lowest rung the hero stands on (the ladder's 120 make five rungs).
inline constexpr int16_t kHeroLowestRung = 2;
// The frames of the mounts and the dismounts (their animations' keys).
inline constexpr int16_t kHeroLadderMountFrames = 12;
inline constexpr int16_t kHeroLadderOffBottomFrames = 12;
inline constexpr int16_t kHeroLadderOffTopFrames = 20;
inline constexpr int16_t kHeroBeamMountFrames = 6;
inline constexpr int16_t kHeroBeamWalkFrames = 20;   // before its end can end the walk
inline constexpr int16_t kHeroBeamOffFrames = 12;
// The attach point the catch search gives the feet (the ladder's and the
// beam's kinds attach by it): at the feet, 10 in front.
inline constexpr int32_t kHeroFeetAttachPointId = 2;
inline constexpr float kHeroFeetReach = 10.0f;

HeroLadderStates AddHeroLadderAndBeam(PlayerDataSpec& spec, const HeroStates& locomotion);

}  // namespace datagen
