#include "datagen/hero_ladder.h"

#include <utility>
#include <vector>

#include "datagen/hero_writer.h"

namespace datagen {

namespace {

// Condition ids of the full-body agent's table: time in the state, the
// stick's zones and sectors, the jump target's attach time reached (181),
// the jump target's markup kind (153: test 71, the climb flag; test 84, the
// beam kind) and the ladder rung the hero is on (185: at most the value).
constexpr int16_t kCondTimeInState = 3;
constexpr int16_t kCondMoveSpeed = 57;
constexpr int16_t kCondMoveDir = 58;
constexpr int16_t kCondAttachTimeReached = 181;
constexpr int16_t kCondJumpTargetKind = 153;
constexpr int16_t kCondLadderRung = 185;
constexpr int16_t kCondAtSegmentEnd = 187;
constexpr int16_t kTestClimbFlag = 71;
constexpr int16_t kTestBeamKind = 84;
constexpr int16_t kZoneRest = 21;
constexpr int16_t kDirForward = 26, kDirBack = 27;
// Activities: the steered move mode (98) that walks by the root, the attach
// property's routine (23) of the kind property 99 names (80: onto the jump
// target from the ground; 96: onto a beam), the hold (92), the markup's
// release (49), the hanging traversal's set-up (58) and the standing
// traversal's set-up and drive (57), each with the per-frame step (46),
// and the beam's balance (39).
constexpr int16_t kActMoveMode8 = 98;
constexpr int16_t kActAttachTarget = 23;
constexpr int16_t kActHoldStill = 92;
constexpr int16_t kActReleaseMarkup = 49;
constexpr int16_t kActStandTraversal = 57;
constexpr int16_t kActTraversalStep = 46;
constexpr int16_t kActBeamBalance = 39;
constexpr int16_t kActAlignToTarget = 24;
constexpr uint32_t kClimbLanding = 98;
constexpr int16_t kPropLandingDistance = 64;
constexpr int16_t kPropLandingRaise = 65;
constexpr int16_t kPropAttachTarget = 99;
constexpr int16_t kTypeCode = 36;
constexpr uint32_t kAttachOntoTarget = 80;
constexpr uint32_t kAttachBeam = 96;
// The traversal's way along the item (133: 26 along its points) and the
// drive's placement of the root at the attach point (101: 129).
constexpr int16_t kPropMoveRequest = 133;
constexpr uint32_t kMoveAlong = 26, kMoveBack = 27;
constexpr int16_t kActHangTraversal = 58;
constexpr int16_t kPropAttachHeight = 110;
// On a ladder the drive sets the attach offset across to the ladder's
// middle (115).
constexpr int16_t kPropLadderWidth = 115;
constexpr int16_t kTypeBool = 2;
constexpr int16_t kPropPlacement = 101;
constexpr uint32_t kPlaceAtRoot = 129;
// The kind-table slots of the ladder's kind (0x400000) and the beam's
// (0x1000000).
constexpr int32_t kLadderKindTuningSlot = 1576;
constexpr int32_t kBeamKindTuningSlot = 1604;

}  // namespace

HeroLadderStates AddHeroLadderAndBeam(PlayerDataSpec& spec, const HeroStates& h) {
    spec.ladder.rungSpacing = kHeroRungSpacing;
    spec.ladder.reservedRungs = kHeroReservedRungs;
    spec.ladder.rungWallDistance = kHeroLadderStandOff;
    spec.ladder.ladderDistance = kHeroLadderStandOff;
    spec.ladder.rungBaseHeight = kHeroFirstRungOffset;
    // The ladder's and the beam's kinds: attached by the feet, the ladder
    // only by its rail (its first segment), nearest its ends.
    PlayerMarkupTuning ladder{};
    ladder.lowestSegment = 0;
    ladder.highestSegment = 0;
    ladder.kind = kMarkupTuningSegmentEnds;
    ladder.attachPointCount = 1;
    ladder.attachPointIds[0] = kHeroFeetAttachPointId;
    spec.markupKindTunings.push_back({kLadderKindTuningSlot, ladder});
    PlayerMarkupTuning beam{};
    beam.lowestSegment = -1;
    beam.highestSegment = -1;
    beam.attachPointCount = 1;
    beam.attachPointIds[0] = kHeroFeetAttachPointId;
    spec.markupKindTunings.push_back({kBeamKindTuningSlot, beam});

    HeroGraph g{spec.agents[0]};
    HeroLadderStates l{};
    l.ladderMount = g.State("hero_ladder_mount", kHeroAnimLadderMount);
    l.ladderHold = g.State("hero_ladder", kHeroAnimLadderUp);
    l.ladderDown = g.State("hero_ladder_down", kHeroAnimLadderDown);
    l.ladderUp = g.State("hero_ladder_up", kHeroAnimLadderUp);
    l.ladderOffBottom = g.State("hero_ladder_off_bottom", kHeroAnimLadderDismountBottom);
    l.ladderOffTop = g.State("hero_ladder_off_top", kHeroAnimLadderDismountTop);
    l.beamMount = g.State("hero_beam_mount", kHeroAnimBeamBalance);
    l.beamWalk = g.State("hero_beam_walk", kHeroAnimBeamWalk);
    l.beamOff = g.State("hero_beam_off", kHeroAnimWalkStop);

    // Stepping off a top onto the ladder below it or the beam from it: the
    // fall's search finds it by the feet, and once the attach is due the
    // hero takes it (before a ledge's catch).
    for (int16_t s : {h.drop, h.fall, h.runJump}) {
        g.LinkFirst(s, l.ladderMount, {HeroIs(kCondAttachTimeReached, 1), HeroIs(kCondJumpTargetKind, kTestClimbFlag)});
        g.LinkFirst(s, l.beamMount, {HeroIs(kCondAttachTimeReached, 1), HeroIs(kCondJumpTargetKind, kTestBeamKind)});
    }

    // On the ladder: the mount takes the jump target as the support; held,
    // the traversal's drive places the root kHeroLadderFeetBelow under the
    // hold on the rail each frame, and the climbs step the hold down the
    // rail (along its points) or up it at the step speed.
    g.At(l.ladderMount).activities = {kActHoldStill, kActAttachTarget, kActHangTraversal, kActTraversalStep};
    g.At(l.ladderMount).properties = {SCProperty{kPropAttachTarget, kTypeCode, kAttachOntoTarget}};
    for (const auto& [s, way] : {std::pair{l.ladderMount, 0u}, std::pair{l.ladderHold, 0u}, std::pair{l.ladderDown, kMoveAlong},
                                 std::pair{l.ladderUp, kMoveBack}}) {
        if (s != l.ladderMount) g.At(s).activities = {kActHoldStill, kActHangTraversal, kActTraversalStep};
        for (const SCProperty& p : HeroStickProperties()) g.At(s).properties.push_back(p);
        g.At(s).properties.push_back(HeroFloat(kPropAttachHeight, kHeroLadderFeetBelow));
        g.At(s).properties.push_back(SCProperty{kPropPlacement, kTypeCode, kPlaceAtRoot});
        g.At(s).properties.push_back(SCProperty{kPropMoveRequest, kTypeCode, way});
        g.At(s).properties.push_back(SCProperty{kPropLadderWidth, kTypeBool, 1});
    }
    g.At(l.ladderOffBottom).activities = {kActMoveMode8, kActAttachTarget, kActAlignToTarget, kActReleaseMarkup};
    g.At(l.ladderOffBottom).properties = {SCProperty{kPropAttachTarget, kTypeCode, kClimbLanding},
                                          HeroFloat(kPropLandingDistance, kHeroLadderStandOff),
                                          HeroFloat(kPropLandingRaise, -80.0f)};
    g.At(l.ladderOffTop).activities = {kActMoveMode8, kActAttachTarget, kActAlignToTarget, kActReleaseMarkup};
    g.At(l.ladderOffTop).properties = {SCProperty{kPropAttachTarget, kTypeCode, kClimbLanding},
                                       HeroFloat(kPropLandingDistance, -40.0f), HeroFloat(kPropLandingRaise, 0.0f)};

    const SCCondition moving = HeroNot(kCondMoveSpeed, kZoneRest);
    const SCCondition back = HeroIs(kCondMoveDir, kDirBack);
    const SCCondition ahead = HeroIs(kCondMoveDir, kDirForward);
    const SCCondition atRest = HeroIs(kCondMoveSpeed, kZoneRest);
    g.Link(l.ladderMount, l.ladderHold, {HeroIs(kCondTimeInState, kHeroLadderMountFrames)});
    g.Link(l.ladderHold, l.ladderDown, {moving, back});
    g.Link(l.ladderHold, l.ladderUp, {moving, ahead});
    // The climb goes on while the stick holds its way, and off the ladder's
    // end past its last rung that way.
    g.Link(l.ladderDown, l.ladderOffBottom, {HeroNot(kCondLadderRung, kHeroLowestRung)});
    g.Link(l.ladderUp, l.ladderOffTop, {HeroIs(kCondLadderRung, 0)});
    for (int16_t s : {l.ladderDown, l.ladderUp}) g.Link(s, l.ladderHold, {atRest});
    g.Link(l.ladderOffBottom, h.idle, {HeroIs(kCondTimeInState, kHeroLadderOffBottomFrames)});
    g.Link(l.ladderOffTop, h.idle, {HeroIs(kCondTimeInState, kHeroLadderOffTopFrames)});

    // On the beam: the attach (96) takes the jump target as the support, the
    // standing traversal steps the feet along its points at the step speed
    // each frame and the drive places the root there; at its end the hero
    // steps off onto what it reached.
    g.At(l.beamMount).activities = {kActHoldStill, kActAttachTarget};
    g.At(l.beamMount).properties = {SCProperty{kPropAttachTarget, kTypeCode, kAttachBeam}};
    g.At(l.beamWalk).activities = {kActHoldStill, kActStandTraversal, kActTraversalStep, kActBeamBalance};
    g.At(l.beamWalk).properties = HeroStickProperties();
    g.At(l.beamWalk).properties.push_back(SCProperty{kPropMoveRequest, kTypeCode, kMoveAlong});
    g.At(l.beamWalk).properties.push_back(SCProperty{kPropPlacement, kTypeCode, kPlaceAtRoot});
    g.At(l.beamOff).activities = g.At(h.walkStop).activities;
    g.At(l.beamOff).activities.push_back(kActReleaseMarkup);
    g.At(l.beamOff).properties = g.At(h.walkStop).properties;
    g.At(l.beamOff).properties.push_back(SCProperty{kPropMoveRequest, kTypeCode, 0});
    g.Link(l.beamMount, l.beamWalk, {HeroIs(kCondTimeInState, kHeroBeamMountFrames)});
    g.Link(l.beamWalk, l.beamOff, {HeroIs(kCondTimeInState, kHeroBeamWalkFrames), HeroIs(kCondAtSegmentEnd, 1)});
    g.Link(l.beamOff, h.idle, {HeroIs(kCondTimeInState, kHeroBeamOffFrames)});
    return l;
}

}  // namespace datagen
