#include "datagen/hero_water.h"

#include <cstring>
#include <vector>

#include "datagen/hero_writer.h"

namespace datagen {

namespace {

// Condition ids of the full-body agent's table: time in the state, the
// stick's magnitude zones, the dive button (action 34) and the swimmer's
// depth band compared at most (246) or at least (247) with the operand.
constexpr int16_t kCondTimeInState = 3;
constexpr int16_t kCondMoveSpeed = 57;
constexpr int16_t kCondDiveButton = 16;
constexpr int16_t kCondSwimBandAtMost = 246;
constexpr int16_t kCondSwimBandAtLeast = 247;
constexpr int16_t kZoneRest = 21, kZoneWalk = 22, kZoneRun = 23;
constexpr int16_t kButtonHeld = 1;
// The bands: 176 + i at least limit i + 1.
constexpr int16_t kBandSwim = 178;   // kHeroWaterDepthLimits[2]
constexpr int16_t kBandWade = 177;   // below it
// Activities: the ground move (98), the water's move (93: the steering
// without the ground's kinematics, so gravity does not pull the swimmer
// under while the surface holds it) and the foot speed (66), the turn toward
// the stick as it goes (108), the surface follow (168), the sink (169) and
// the breath (139: full on entering the water, refilled or drawn on each
// frame, the surfacing on leaving).
constexpr int16_t kActGroundMove = 98;
constexpr int16_t kActWaterMove = 93;
constexpr int16_t kActFootSpeed = 66;
constexpr int16_t kActTurnInPlace = 108;
constexpr int16_t kActFollowSurface = 168;
constexpr int16_t kActSink = 169;
constexpr int16_t kActBreath = 139;
// Property types and ids: the rise or sink speed (305), the depth below
// the surface (309), the breath held (223) and the stick's zones.
constexpr int16_t kTypeBool = 2;
constexpr int16_t kPropRiseSpeed = 305;
constexpr int16_t kPropDepth = 309;
constexpr int16_t kPropBreathHeld = 223;

// A swimming state: held kHeroSwimFeetDepth (or `depth`) under the surface,
// the breath counted.
std::vector<SCProperty> SwimProperties(float depth, bool held) {
    std::vector<SCProperty> p = HeroStickProperties();
    p.push_back(HeroFloat(kPropRiseSpeed, kHeroSwimRiseSpeed));
    p.push_back(HeroFloat(kPropDepth, depth));
    p.push_back(SCProperty{kPropBreathHeld, kTypeBool, held ? 1u : 0u});
    return p;
}

}  // namespace

HeroWaterStates AddHeroWater(PlayerDataSpec& spec, const HeroStates& h) {
    for (int i = 0; i < 4; ++i) spec.waterDepthLimits[i] = kHeroWaterDepthLimits[i];
    // Sinking toward the surface's target goes as fast as rising.
    spec.swim.sinkSpeed = kHeroSwimRiseSpeed;
    spec.swim.sinkStepFactor = -kHeroSwimRiseSpeed / 3.1605f;
    // No swim depth of its own: the states' depth property holds the hero.
    spec.swim.swimDepthWaves = 0;
    spec.swim.swimDepthCalm = 0;
    spec.swim.breathRefillTime = kHeroBreathRefillFrames;
    spec.body.breathMaximum = kHeroBreathFrames;

    HeroGraph g{spec.agents[0]};
    HeroWaterStates w{};
    w.swim = g.State("hero_swim", kHeroAnimSwim);
    w.tread = g.State("hero_tread", kHeroAnimTread);
    w.dive = g.State("hero_dive", kHeroAnimSwim);
    w.stepOut = g.State("hero_water_step_out", kHeroAnimWaterStepOut);

    // The swim moves by its cycle's root motion and turns toward the stick
    // while the surface holds its height; treading
    // stays where it is; the dive swims on under the surface, the breath
    // held.
    g.At(w.swim).activities = {kActWaterMove, kActFootSpeed, kActTurnInPlace, kActFollowSurface, kActBreath};
    g.At(w.swim).properties = SwimProperties(kHeroSwimFeetDepth, false);
    g.At(w.tread).activities = {kActWaterMove, kActFootSpeed, kActFollowSurface, kActBreath};
    g.At(w.tread).properties = SwimProperties(kHeroSwimFeetDepth, false);
    g.At(w.dive).activities = {kActWaterMove, kActFootSpeed, kActTurnInPlace, kActSink, kActBreath};
    g.At(w.dive).properties = SwimProperties(kHeroDiveFeetDepth, true);
    // Out over the step: the ground move carries the animation's reach.
    g.At(w.stepOut).activities = {kActGroundMove, kActFootSpeed};
    g.At(w.stepOut).properties = HeroStickProperties();

    const SCCondition deep = HeroIs(kCondSwimBandAtLeast, kBandSwim);
    const SCCondition shallow = HeroIs(kCondSwimBandAtMost, kBandWade);
    const SCCondition atRest = HeroIs(kCondMoveSpeed, kZoneRest);
    const SCCondition moving = HeroNot(kCondMoveSpeed, kZoneRest);
    const SCCondition diveHeld = HeroIs(kCondDiveButton, kButtonHeld);
    const SCCondition diveUp = HeroNot(kCondDiveButton, kButtonHeld);

    // Walking, running or standing into deep water starts the swim.
    for (int16_t s : {h.idle, h.walkStart, h.walk, h.run, h.walkStop}) g.LinkFirst(s, w.swim, {deep});
    g.Link(w.swim, w.stepOut, {shallow});
    g.Link(w.swim, w.dive, {diveHeld});
    g.Link(w.swim, w.tread, {atRest});
    g.Link(w.tread, w.stepOut, {shallow});
    g.Link(w.tread, w.dive, {diveHeld});
    g.Link(w.tread, w.swim, {moving});
    // Letting the dive button go brings the hero back up to swim or tread.
    g.Link(w.dive, w.stepOut, {shallow});
    g.Link(w.dive, w.swim, {diveUp, moving});
    g.Link(w.dive, w.tread, {diveUp});
    // Out of the water the hero walks or runs on, or stands.
    g.Link(w.stepOut, h.run, {HeroIs(kCondTimeInState, kHeroStepOutFrames), HeroIs(kCondMoveSpeed, kZoneRun)});
    g.Link(w.stepOut, h.walk, {HeroIs(kCondTimeInState, kHeroStepOutFrames), HeroIs(kCondMoveSpeed, kZoneWalk)});
    g.Link(w.stepOut, h.idle, {HeroIs(kCondTimeInState, kHeroStepOutFrames)});
    return w;
}

}  // namespace datagen
