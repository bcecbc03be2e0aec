#include "datagen/hero_states.h"

#include <cstring>
#include <utility>
#include <vector>

#include "anim/anim_component.h"
#include "datagen/hero_writer.h"

namespace datagen {

namespace {

// Condition ids of the full-body agent's table.
constexpr int16_t kCondTimeInState = 3;
constexpr int16_t kCondDropHeight = 6;
constexpr int16_t kCondButton = 11;
constexpr int16_t kCondMoveSpeed = 57;
constexpr int16_t kCondMoveDir = 58;
constexpr int16_t kCondOnGround = 116;
// Their comparisons: the stick's magnitude zones (below property 153 at
// rest, then up to 154 a walk, up to 155 a run), the stick's sectors about
// the facing (properties 134-137) and a button pressed this frame.
constexpr int16_t kZoneRest = 21, kZoneWalk = 22, kZoneRun = 23;
constexpr int16_t kDirForward = 26, kDirBack = 27, kDirLeft = 28, kDirRight = 29;
constexpr int16_t kPressedThisFrame = 3;
// Activities: the idle variations, the ground move that sums the movement
// requests (98), the foot speed that asks for the animation's speed (66),
// the turn toward the stick and the facing's turn in place (100, 108), the
// jump-target search (59), the jump's velocity frame (71), the in-air process
// (74) and the fall's start height (79).
constexpr int16_t kActIdleVariations = 4;
constexpr int16_t kActGroundMove = 98;
constexpr int16_t kActFootSpeed = 66;
constexpr int16_t kActTurnToInput = 100;
constexpr int16_t kActTurnInPlace = 108;
constexpr int16_t kActJumpSearch = 59;
constexpr int16_t kActJumpVelocity = 71;
constexpr int16_t kActInAir = 74;
constexpr int16_t kActFallStart = 79;
// The falling damage (171): applied as the state starts, then the motion is
// reset.
constexpr int16_t kActFallDamage = 171;
// The attach property's anim target (23), of the kind property 99 names.
constexpr int16_t kActAttachTarget = 23;
constexpr int16_t kPropAttachTarget = 99;
constexpr uint32_t kAttachInAir = 9;
// Property types and ids.
constexpr int16_t kTypeBool = 2;
constexpr int16_t kTypeCode = 36;
constexpr int16_t kPropFacingModeZero = 176;
constexpr int16_t kPropTurnOnSettle = 195;
constexpr int16_t kPropFirstJumpRecord = 128;
constexpr uint32_t kSearchOnEntry = 65;

// A moving state: its cycle's root motion carries the hero at the
// animation's own speed; the foot speed keeps the playback rate and asks the
// ground move for nothing more, so a velocity left from before dies away.
std::vector<SCProperty> MovingProperties() { return HeroStickProperties(); }


}  // namespace

int16_t HeroGraph::State(const char* name, int16_t animation) {
    SCStateSpec s;
    s.name = name;
    s.animation = static_cast<uint16_t>(animation);
    // The cycles and the fall loop: their looping requests.
    for (int16_t loop : kHeroLoops)
        if (loop == animation) {
            s.animation = HeroLoopRequest(animation);
            s.animationType = kAnimPlayRequest;
        }
    body.states.push_back(s);
    return static_cast<int16_t>(body.states.size() - 1);
}

void HeroGraph::Link(int16_t from, int16_t to, std::vector<SCCondition> conditions) {
    body.transitions.push_back(SCTransitionSpec{to, {}, std::move(conditions)});
    At(from).transitions.push_back(static_cast<int16_t>(body.transitions.size() - 1));
}

void HeroGraph::LinkFirst(int16_t from, int16_t to, std::vector<SCCondition> conditions) {
    body.transitions.push_back(SCTransitionSpec{to, {}, std::move(conditions)});
    std::vector<int16_t>& list = At(from).transitions;
    list.insert(list.begin(), static_cast<int16_t>(body.transitions.size() - 1));
}

HeroStates AddHeroLocomotion(PlayerDataSpec& spec) {
    AgentSpec& body = spec.agents[0];
    HeroGraph g{body};
    HeroStates h{};
    h.idle = 0;
    h.walkStart = g.State("hero_walk_start", kHeroAnimWalkStart);
    h.walk = g.State("hero_walk", kHeroAnimWalk);
    h.run = g.State("hero_run", kHeroAnimRun);
    h.walkStop = g.State("hero_walk_stop", kHeroAnimWalkStop);
    h.turnLeft = g.State("hero_turn_left", kHeroAnimTurnLeft);
    h.turnRight = g.State("hero_turn_right", kHeroAnimTurnRight);
    h.turnBack = g.State("hero_turn_back", kHeroAnimTurnBack);
    h.runJump = g.State("hero_run_jump", kHeroAnimRunJumpTakeOff);
    h.drop = g.State("hero_drop", kHeroAnimFall);
    h.fall = g.State("hero_fall", kHeroAnimFall);
    h.land = g.State("hero_land", kHeroAnimJumpLand);
    h.hardLand = g.State("hero_hard_land", kHeroAnimHardLand);
    h.jump = g.State("hero_jump", kHeroAnimJumpTakeOff);
    h.jumpRise = g.State("hero_jump_rise", kHeroAnimJumpRise);
    h.jumpFall = g.State("hero_jump_fall", kHeroAnimJumpFall);

    // The idle reads the stick too; its facing turns nowhere.
    SCStateSpec& idle = g.At(h.idle);
    for (const SCProperty& p : HeroStickProperties()) idle.properties.push_back(p);
    idle.properties.push_back(SCProperty{kPropFacingModeZero, kTypeBool, 1});
    // The moving states turn toward the stick as they go (the facing's turn
    // at the object's rate); the stop goes straight on.
    for (int16_t s : {h.walkStart, h.walk, h.run, h.walkStop}) {
        g.At(s).activities = {kActGroundMove, kActFootSpeed};
        if (s != h.walkStop) g.At(s).activities.push_back(kActTurnInPlace);
        g.At(s).properties = MovingProperties();
    }
    // The turns in place: toward the stick at the object's turn rate, never
    // walking (property 195 false keeps the steering from moving).
    // A turn holds until the stick lies close ahead (within
    // kHeroTurnAheadDegrees), then walks or runs on when it is still pushed.
    for (int16_t s : {h.turnLeft, h.turnRight, h.turnBack}) {
        g.At(s).activities = {kActTurnToInput, kActTurnInPlace};
        g.At(s).properties = HeroStickProperties();
        g.At(s).properties[0] = HeroFloat(134, kHeroTurnAheadDegrees);
        g.At(s).properties[3] = HeroFloat(137, -kHeroTurnAheadDegrees);
        g.At(s).properties.push_back(SCProperty{kPropTurnOnSettle, kTypeBool, 0});
    }
    // The running jump searches for its target as it leaves the ground (a
    // free jump on the descriptor's launch when there is none) and flies:
    // the in-air target (attach kind 9) gives the hero the jump record's
    // launch velocity.
    g.At(h.runJump).activities = {kActJumpSearch, kActAttachTarget, kActJumpVelocity, kActInAir, kActFallStart,
                                  kActFallDamage};
    g.At(h.drop).activities = {kActInAir, kActFallStart, kActFallDamage};
    g.At(h.runJump).properties = {SCProperty{kPropFirstJumpRecord, kTypeCode, kSearchOnEntry},
                                  SCProperty{kPropAttachTarget, kTypeCode, kAttachInAir}};
    // The standing jump crouches on the ground, then leaves it as the running
    // jump does (the same search, in-air target and launch); its fall plays
    // the jump's own fall, then the fall loop if the ground is further down.
    g.At(h.jump).properties = HeroStickProperties();
    g.At(h.jumpRise).activities = g.At(h.runJump).activities;
    g.At(h.jumpRise).properties = g.At(h.runJump).properties;
    g.At(h.jumpFall).activities = {kActInAir, kActFallStart};
    // Leaving the ground starts the motion afresh (the falling damage's
    // motion reset: gravity alone, no speed, nothing left of the ground's
    // requests), in the take-off or in the drop when the ground gives way;
    // the fall goes on from either, and the landing takes its damage by the
    // height fallen and starts the motion afresh again.
    g.At(h.fall).activities = {kActInAir, kActFallStart};
    for (int16_t s : {h.land, h.hardLand}) {
        g.At(s).activities = {kActFallDamage};
        g.At(s).properties = HeroStickProperties();
    }

    const SCCondition moving = HeroNot(kCondMoveSpeed, kZoneRest);
    const SCCondition atRest = HeroIs(kCondMoveSpeed, kZoneRest);
    const SCCondition airborne = HeroIs(kCondOnGround, 0);
    const SCCondition grounded = HeroIs(kCondOnGround, 1);
    const SCCondition jump = HeroIs(kCondButton, kPressedThisFrame);
    auto after = [](int16_t frames) { return HeroIs(kCondTimeInState, frames); };

    // From the idle (which does not fall: the start's drop onto the floor
    // stays in it): the jump button on the ground jumps where it stands; the
    // stick behind or to a side turns in place first; a stick forward starts
    // the walk, or the run when pushed far.
    g.Link(h.idle, h.jump, {jump, grounded});
    g.Link(h.idle, h.turnBack, {moving, HeroIs(kCondMoveDir, kDirBack)});
    g.Link(h.idle, h.turnLeft, {moving, HeroIs(kCondMoveDir, kDirLeft)});
    g.Link(h.idle, h.turnRight, {moving, HeroIs(kCondMoveDir, kDirRight)});
    g.Link(h.idle, h.run, {HeroIs(kCondMoveSpeed, kZoneRun), HeroIs(kCondMoveDir, kDirForward)});
    g.Link(h.idle, h.walkStart, {HeroIs(kCondMoveSpeed, kZoneWalk), HeroIs(kCondMoveDir, kDirForward)});
    // A turn ends at rest, or goes on into the walk or the run.
    for (int16_t turn : {h.turnLeft, h.turnRight, h.turnBack}) {
        g.Link(turn, h.idle, {atRest});
        g.Link(turn, h.run, {HeroIs(kCondMoveSpeed, kZoneRun), HeroIs(kCondMoveDir, kDirForward)});
        g.Link(turn, h.walkStart, {HeroIs(kCondMoveSpeed, kZoneWalk), HeroIs(kCondMoveDir, kDirForward)});
    }
    g.Link(h.walkStart, h.drop, {airborne});
    g.Link(h.walkStart, h.walkStop, {atRest});
    g.Link(h.walkStart, h.walk, {after(12)});
    for (int16_t moving_ : {h.walk, h.run}) {
        g.Link(moving_, h.drop, {airborne});
        g.Link(moving_, h.walkStop, {atRest});
    }
    g.Link(h.walk, h.run, {HeroIs(kCondMoveSpeed, kZoneRun)});
    g.Link(h.run, h.runJump, {jump});
    g.Link(h.run, h.walk, {HeroIs(kCondMoveSpeed, kZoneWalk)});
    g.Link(h.walkStop, h.walk, {HeroIs(kCondMoveSpeed, kZoneWalk)});
    g.Link(h.walkStop, h.run, {HeroIs(kCondMoveSpeed, kZoneRun)});
    g.Link(h.walkStop, h.drop, {airborne});
    g.Link(h.walkStop, h.idle, {after(12)});
    // In the air: the take-off gives way to the fall once it is under way;
    // the landing is hard past kHeroHardLandingDrop.
    g.Link(h.runJump, h.fall, {after(6)});
    g.Link(h.drop, h.fall, {after(1)});
    g.Link(h.fall, h.hardLand, {grounded, HeroIs(kCondDropHeight, static_cast<int16_t>(kHeroHardLandingDrop))});
    g.Link(h.fall, h.land, {grounded});
    g.Link(h.jump, h.jumpRise, {after(kHeroJumpCrouchFrames)});
    g.Link(h.jumpRise, h.jumpFall, {after(kHeroJumpRiseFrames)});
    g.Link(h.jumpFall, h.hardLand, {grounded, HeroIs(kCondDropHeight, static_cast<int16_t>(kHeroHardLandingDrop))});
    g.Link(h.jumpFall, h.land, {grounded});
    g.Link(h.jumpFall, h.fall, {after(10)});
    g.Link(h.land, h.idle, {after(8)});
    g.Link(h.hardLand, h.idle, {after(24)});
    spec.maxMoveSpeed = kHeroTurnRate;
    return h;
}

const char* HeroWalkthrough() {
    return "# The demo hero's walk through the yard: VEMRA_INPUT=walkthrough.txt.\n"
           "# Each line: PASS CONTROL VALUE (axis0 the move stick across, +1 right;\n"
           "# axis1 along it, -1 forward, both as the following camera sees them;\n"
           "# A_Button the jump).\n"
           "# Stand while the hero lands from the start and breathes.\n"
           "# Turn left in place, a quarter turn (four frames of pi/8). From\n"
           "# here to pass 90 the demo cinematic's camera shows the hero from\n"
           "# where the game camera stood, looking south: east, the way the hero\n"
           "# faces now, is the stick's left.\n"
           "30 axis0 -1\n"
           "34 axis0 0\n"
           "# Walk the way it faces now (half the stick), then run (all of it);\n"
           "# the game camera, back behind the hero, keeps the held stick's way.\n"
           "45 axis0 -0.5\n"
           "80 axis0 -1\n"
           "# Let go: the walk's stop, then the idle.\n"
           "120 axis0 0\n"
           "# Turn right in place, a quarter turn: the stick to the right.\n"
           "140 axis0 1\n"
           "144 axis0 0\n"
           "# Run at the platform, a little left of away from the camera (the\n"
           "# probes about the start stopped its swing), and jump onto it.\n"
           "155 axis0 -0.215\n"
           "155 axis1 -0.977\n"
           "180 A_Button 1\n"
           "182 A_Button 0\n"
           "275 axis0 0\n"
           "# Land on the platform, run across and off its far edge, fall, land\n"
           "# and run on; then stop.\n"
           "275 axis1 0\n"
           "# To the ledge wall: turn right in place and run south along its\n"
           "# east side, stop; turn right again to face it (west) and run at\n"
           "# it; jump 50 short of it: the hands catch its top edge, 250 up,\n"
           "# and the hero hangs there.\n"
           "345 axis0 0.792\n"
           "345 axis1 -0.61\n"
           "367 axis0 0\n"
           "367 axis1 0\n"
           "385 axis0 0.95\n"
           "385 axis1 0.31\n"
           "409 A_Button 1\n"
           "410 axis0 0\n"
           "410 axis1 0\n"
           "411 A_Button 0\n"
           "# Shimmy left along the ledge (south), then let go.\n"
           "460 axis0 -1\n"
           "530 axis0 0\n"
           "# Climb up onto the walkway: the stick ahead, a moment; then walk\n"
           "# on along it a few steps (half the stick) and stand.\n"
           "560 axis1 -1\n"
           "562 axis1 0\n"
           "600 axis1 -0.5\n"
           "630 axis1 0\n"
           "# Turn to the north (a touch of the stick ahead and to the right,\n"
           "# the camera behind the hero) and walk off the walkway's north end\n"
           "# at the beam: the fall's search finds the beam by the feet and the\n"
           "# hero steps onto it, walks along it down to the platform and off\n"
           "# its end onto the platform's top.\n"
           "670 axis0 0.936\n"
           "670 axis1 -0.351\n"
           "674 axis0 0\n"
           "674 axis1 0\n"
           "720 axis1 -0.5\n"
           "760 axis1 0\n"
           "# Turn right (east), run off the platform's east side, land, run on\n"
           "# and stop below the block; turn left (north) and run up to its south\n"
           "# face.\n"
           "940 axis0 1\n"
           "944 axis0 0\n"
           "980 axis1 -1\n"
           "1030 axis1 0\n"
           "1060 axis0 -1\n"
           "1064 axis0 0\n"
           "1100 axis1 -1\n"
           "1110 axis1 0\n"
           "# Take hold of the block (the grab button held), push it north about\n"
           "# 300, pull it back about 100 and let go.\n"
           "1140 B_Button 1\n"
           "1155 axis1 -1\n"
           "1305 axis1 1\n"
           "1358 axis1 0\n"
           "1363 B_Button 0\n"
           "# Turn left (west), run past the block, stop, turn right (north) and\n"
           "# run into the pool: the swim. A dive (the grab button held) draws\n"
           "# the breath down, back at the surface it refills; let go of the\n"
           "# stick, the hero treads water.\n"
           "1390 axis0 -1\n"
           "1394 axis0 0\n"
           "1430 axis1 -1\n"
           "1445 axis1 0\n"
           "1480 axis0 1\n"
           "1484 axis0 0\n"
           "1520 axis1 -1\n"
           "1592 B_Button 1\n"
           "1612 B_Button 0\n"
           "1620 axis1 0\n"
           "# Turn right (east) in the water, swim across to the step at the\n"
           "# pool's east end, climb out and run on onto the floor beyond; stop.\n"
           "1640 axis0 1\n"
           "1645 axis0 0\n"
           "1670 axis1 -1\n"
           "1785 axis1 0\n"
           "# Turn north, run up beside the platform's east side, stop; turn west\n"
           "# and run at the ladder on its face; jump short of it: the hero\n"
           "# catches its top rung and holds the rails (\"hero_ladder\").\n"
           "1870 axis0 1\n"
           "1875 axis0 0\n"
           "1905 axis0 0.426\n"
           "1905 axis1 -0.905\n"
           "2009 axis0 0\n"
           "2009 axis1 0\n"
           "2040 axis0 1\n"
           "2078 A_Button 1\n"
           "2080 A_Button 0\n"
           "2086 axis0 0\n"
           "# Climb down it rung by rung (the stick back) and off its foot onto\n"
           "# the floor; then run back east to the yard's wall and stop.\n"
           "2110 axis1 1\n"
           "2137 axis1 0\n"
           "2160 axis1 1\n"
           "2225 axis1 0\n"
           "# Turn round, run at the ladder again and jump: the top rung again;\n"
           "# climb up (the stick ahead) and over its top onto the platform.\n"
           "2245 axis1 1\n"
           "2289 A_Button 1\n"
           "2291 A_Button 0\n"
           "2297 axis1 0\n"
           "2320 axis1 -1\n"
           "2323 axis1 0\n";
}

}  // namespace datagen
