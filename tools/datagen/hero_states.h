// The demo hero's locomotion states on the full-body agent: the idle, walk
// and run by the stick's magnitude, their start and stop, turns in place
// toward a stick that points away from the facing, the running jump, the
// fall when the ground goes away and the soft or hard landing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "datagen/player_data_writer.h"

namespace datagen {

// The states' numbers in the agent.
struct HeroStates {
    int16_t idle, walkStart, walk, run, walkStop, turnLeft, turnRight, turnBack, runJump, drop, fall, land, hardLand;
    // The standing jump: the crouch on the ground, the rise and the fall.
    int16_t jump, jumpRise, jumpFall;
};

// The stick's magnitude below which it rests, and from which it runs.
inline constexpr float kHeroStickRest = 0.2f;
inline constexpr float kHeroStickRun = 0.7f;
// The standing jump's crouch before it leaves the ground, and the frames of
// its rise (the launch's 42 up a frame spent by gravity).
inline constexpr int16_t kHeroJumpCrouchFrames = 8;
inline constexpr int16_t kHeroJumpRiseFrames = 7;
// A fall of at least this much ends in the hard landing.
inline constexpr float kHeroHardLandingDrop = 200.0f;
// The turns in place: the object's rate, 4096ths of a turn a frame (pi/8),
// and how close ahead the stick must lie before a turn walks on.
inline constexpr int16_t kHeroTurnRate = 256;
inline constexpr float kHeroTurnAheadDegrees = 10.0f;

// The pieces every part of the hero's graph builds its states from: a float
// state property, a condition and its negation, and the stick's bounds and
// sectors every ground state reads.
inline SCProperty HeroFloat(int16_t id, float value) {
    constexpr int16_t kTypeFloat = 12;
    SCProperty p{id, kTypeFloat, 0};
    std::memcpy(&p.value, &value, sizeof value);
    return p;
}
inline SCCondition HeroIs(int16_t id, int16_t comparison) { return SCCondition{0, id, comparison, 0, 0}; }
inline SCCondition HeroNot(int16_t id, int16_t comparison) {
    return SCCondition{0, id, comparison, kSCConditionNegate, 0};
}
inline std::vector<SCProperty> HeroStickProperties() {
    return {HeroFloat(134, 45.0f),           HeroFloat(135, 135.0f),          HeroFloat(136, -135.0f),
            HeroFloat(137, -45.0f),          HeroFloat(153, kHeroStickRest), HeroFloat(154, kHeroStickRun),
            HeroFloat(155, 2.0f)};
}

// Adds the states after the agent's existing ones (state 0 is the idle,
// which gets their transitions after its own) and sets the turn rate.
// Builds the hero's full-body state graph: states with their animations (a
// cycle or the fall loop plays its looping request) and transitions.
struct HeroGraph {
    AgentSpec& body;
    int16_t State(const char* name, int16_t animation);
    SCStateSpec& At(int16_t state) { return body.states[static_cast<size_t>(state)]; }
    // A transition from `from` to `to` under all of `conditions`, taken
    // before the transitions `from` gets later.
    void Link(int16_t from, int16_t to, std::vector<SCCondition> conditions);
    // The same, taken before every one `from` has so far.
    void LinkFirst(int16_t from, int16_t to, std::vector<SCCondition> conditions);
};

HeroStates AddHeroLocomotion(PlayerDataSpec& spec);

// The walkthrough, a VEMRA_INPUT script written beside the demo data as
// kHeroWalkthroughFile: stand, turn left in place (the start faces the
// probes' wall), walk, run, stop, turn right in place, run and jump onto
// the platform, run off its far edge, fall, land, run on and stop (340
// passes); then run to the ledge wall, jump at it and hang from its ledge;
// shimmy left along it from pass kHeroShimmyStartPass to kHeroShimmyEndPass
// and hang there; climb up onto the walkway at kHeroClimbStartPass and walk
// a few steps on it from kHeroWalkwayWalkPass, then stand (to
// kHeroWalkwayEndPass); walk off its end onto the beam at
// kHeroBeamStepPass and along it down to the platform; run off the
// platform to the block, push it from kHeroBlockPushPass and pull it back
// from kHeroBlockPullPass; run into the pool and swim, dive from
// kHeroDivePass to kHeroSurfacePass, swim across to the step, climb out
// and run on onto the floor (kHeroPoolEndPass); run to the ladder on the
// platform's east face and jump at it, climb down it from its top rung and
// step off its foot; run off, come back, jump at it again and climb up
// over its top onto the platform.
inline constexpr const char* kHeroWalkthroughFile = "walkthrough.txt";
inline constexpr int kHeroShimmyStartPass = 460;
inline constexpr int kHeroShimmyEndPass = 530;
inline constexpr int kHeroClimbStartPass = 560;
inline constexpr int kHeroWalkwayWalkPass = 600;
inline constexpr int kHeroWalkwayEndPass = 660;
inline constexpr int kHeroBeamStepPass = 720;
inline constexpr int kHeroBlockPushPass = 1155;
inline constexpr int kHeroBlockPullPass = 1305;
inline constexpr int kHeroDivePass = 1592;
inline constexpr int kHeroSurfacePass = 1612;
inline constexpr int kHeroPoolEndPass = 1860;
inline constexpr int kHeroWalkthroughPasses = 2370;
const char* HeroWalkthrough();

}  // namespace datagen
