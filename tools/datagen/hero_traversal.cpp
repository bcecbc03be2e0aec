#include "datagen/hero_traversal.h"

#include <cstddef>
#include <cstring>
#include <vector>
#include <utility>

#include "datagen/hero_ladder.h"
#include "datagen/hero_writer.h"

namespace datagen {

namespace {

// Condition ids of the full-body agent's table: time in the state, and the
// jump target's attach time reached (case 1: it is).
constexpr int16_t kCondTimeInState = 3;
constexpr int16_t kCondAttachTimeReached = 181;
// Activities: the per-frame search with the catch descriptor (60), the
// attach property's anim target (23, of the kind property 99 names: 74, the
// attach from the air) and the hold (92), whose movement mode moves nothing.
constexpr int16_t kActCatchSearch = 60;
constexpr int16_t kActAttachTarget = 23;
constexpr int16_t kActHoldStill = 92;
constexpr int16_t kPropAttachTarget = 99;
constexpr uint32_t kAttachFromAir = 74;
constexpr int16_t kTypeCode = 36;
// The take-off's search: on entry, into the second jump-target record (its
// descriptor id stays the take-off's own, 0, whatever the fall's per-frame
// search commits to the first), which the queued jump's take-over (78) then
// copies into the first for the in-air target.
constexpr int16_t kActJumpSearch = 59;
constexpr int16_t kActTakeQueued = 78;
constexpr int16_t kPropFirstJumpRecord = 128;
constexpr int16_t kPropSecondJumpRecord = 129;
// The ledge kind's (0x10000) block in the object data's kind table.
constexpr int32_t kLedgeKindTuningSlot = 1612;

// The shimmy: the hanging traversal's set-up and per-frame step (58, 46)
// under the hold, by the state's markup move request (133: 26 along the
// ledge's points, 27 back), the drive placing the hero's root from the
// attach point each frame (101: 129).
constexpr int16_t kActHangTraversal = 58;
constexpr int16_t kActTraversalStep = 46;
constexpr int16_t kPropMoveRequest = 133;
constexpr uint32_t kMoveAlong = 26, kMoveBack = 27;
constexpr int16_t kPropPlacement = 101;
constexpr uint32_t kPlaceAtRoot = 129;
// The stick: its magnitude zones and sectors about the facing.
constexpr int16_t kCondMoveSpeed = 57;
constexpr int16_t kCondMoveDir = 58;
constexpr int16_t kZoneRest = 21;
constexpr int16_t kDirForward = 26, kDirLeft = 28, kDirRight = 29;
// The climb up: the landing target (kind 98, its distance past the ledge:
// property 64), the alignment to it (24), the steered move mode (98) and
// the markup's release (49).
constexpr uint32_t kClimbLanding = 98;
constexpr int16_t kPropLandingDistance = 64;
constexpr int16_t kActAlignToTarget = 24, kActMoveMode8 = 98, kActReleaseMarkup = 49;

// The stick's sectors (ahead within 45 degrees, behind, the sides) and its
// rest bound, as the ground states read them.
std::vector<SCProperty> HangStickProperties() {
    return {HeroFloat(134, 45.0f), HeroFloat(135, 135.0f), HeroFloat(136, -135.0f), HeroFloat(137, -45.0f),
            HeroFloat(153, kHeroStickRest)};
}

// The catch: the fall's own arc, from the hero's velocity, looked along a
// few frames ahead from the hands; a ledge it passes is the target, and the
// attach is due within a frame of reaching it.
PlayerDataSpec::JumpDescriptorSpec CatchDescriptor() {
    PlayerDataSpec::JumpDescriptorSpec d;
    d.id = kHeroCatchDescriptorId;
    d.descriptor.options = 0;   // the instance's velocity
    d.descriptor.maxTime = kHeroCatchLookAhead;
    d.descriptor.verticalOffset = kHeroHandsHeight;
    d.descriptor.attachTimeLimit = 1.0f;
    // Only ledges (markup type 1) are caught by the hands; a beam (8) or a
    // ladder (9) stepped onto from above is met by the feet.
    d.hasTypeFilter = true;
    d.types = {1, 8, 9};
    d.attachOffsets = {JumpAttachOffset{kHeroHandsAttachPointId, kHeroHandsHeight, -kHeroHandsReach},
                       JumpAttachOffset{kHeroFeetAttachPointId, 0.0f, -kHeroFeetReach}};
    return d;
}

}  // namespace

HeroTraversalStates AddHeroTraversal(PlayerDataSpec& spec, const HeroStates& h) {
    // The ledge kind's tuning: every segment, tested along its edge from
    // the hands.
    PlayerMarkupTuning ledge{};
    ledge.lowestSegment = -1;
    ledge.highestSegment = -1;
    ledge.attachPointCount = 1;
    ledge.attachPointIds[0] = kHeroHandsAttachPointId;
    spec.markupKindTunings.push_back({kLedgeKindTuningSlot, ledge});
    spec.jumpDescriptors.push_back(CatchDescriptor());
    // The hang from the air holds the hands on the attach point: the root
    // kHeroHandsReach behind them (the offset is turned by the heading and
    // half a turn) and kHeroHandsHeight below.
    spec.attachTuning.handOffset[1] = kHeroHandsReach;
    spec.attachTuning.handOffset[2] = kHeroHandsHeight;

    HeroGraph g{spec.agents[0]};
    HeroTraversalStates t{};
    t.catchLedge = g.State("hero_ledge_catch", kHeroAnimJumpToHang);
    t.hang = g.State("hero_hang", kHeroAnimHang);

    SCStateSpec& takeOff = g.At(h.runJump);
    for (SCProperty& p : takeOff.properties)
        if (p.id == kPropFirstJumpRecord) p.id = kPropSecondJumpRecord;
    for (size_t i = 0; i < takeOff.activities.size(); ++i)
        if (takeOff.activities[i] == kActJumpSearch) {
            takeOff.activities.insert(takeOff.activities.begin() + static_cast<std::ptrdiff_t>(i) + 1, kActTakeQueued);
            break;
        }
    // Falling, the hero looks for a ledge along its arc each frame; once
    // the attach is due it catches it.
    for (int16_t s : {h.runJump, h.fall, h.drop}) {
        g.At(s).activities.push_back(kActCatchSearch);
        g.LinkFirst(s, t.catchLedge, {HeroIs(kCondAttachTimeReached, 1)});
    }
    g.At(t.catchLedge).activities = {kActAttachTarget};
    g.At(t.catchLedge).properties = {SCProperty{kPropAttachTarget, kTypeCode, kAttachFromAir}};
    g.Link(t.catchLedge, t.hang, {HeroIs(kCondTimeInState, kHeroCatchFrames)});

    // On the ledge the movement step rests: the hold's mode moves nothing,
    // so nothing falls or slides; the hanging traversal's drive places the
    // root from the attach point each frame (where the catch's pose put it).
    g.At(t.hang).activities = {kActHoldStill, kActHangTraversal, kActTraversalStep};
    g.At(t.hang).properties = HangStickProperties();
    g.At(t.hang).properties.push_back(SCProperty{kPropPlacement, kTypeCode, kPlaceAtRoot});
    // A state's properties last until another state sets them: the hang
    // names no way along, so the shimmy's ends with it.
    g.At(t.hang).properties.push_back(SCProperty{kPropMoveRequest, kTypeCode, 0});

    // Along the ledge: the stick to a side shimmies that way (the hero faces
    // the wall, so its left runs back along the ledge's points), at the
    // traversal step's speed, until the stick rests; the ledge's end stops
    // the step.
    spec.markupStepSpeeds[0] = spec.markupStepSpeeds[1] = static_cast<int16_t>(kHeroShimmySpeed);
    spec.markupStepSpeeds[2] = spec.markupStepSpeeds[3] = static_cast<int16_t>(kHeroShimmySpeed);
    t.shimmyLeft = g.State("hero_shimmy_left", kHeroAnimShimmyLeft);
    t.shimmyRight = g.State("hero_shimmy_right", kHeroAnimShimmyRight);
    for (const auto& [state, way] : {std::pair{t.shimmyLeft, kMoveBack}, std::pair{t.shimmyRight, kMoveAlong}}) {
        g.At(state).activities = {kActHoldStill, kActHangTraversal, kActTraversalStep};
        g.At(state).properties = HangStickProperties();
        g.At(state).properties.push_back(SCProperty{kPropMoveRequest, kTypeCode, way});
        g.At(state).properties.push_back(SCProperty{kPropPlacement, kTypeCode, kPlaceAtRoot});
        g.Link(state, t.hang, {HeroIs(kCondMoveSpeed, kZoneRest)});
    }
    const SCCondition moving = HeroNot(kCondMoveSpeed, kZoneRest);
    g.Link(t.hang, t.shimmyLeft, {moving, HeroIs(kCondMoveDir, kDirLeft)});
    g.Link(t.hang, t.shimmyRight, {moving, HeroIs(kCondMoveDir, kDirRight)});

    // Up onto the ledge's top: the stick ahead climbs. The landing target
    // (98, off the held ledge, whose normal points out of the wall, hence
    // the negative distance) puts the alignment kHeroClimbOnto past the
    // ledge's line onto the walkway, at the ledge's height; the alignment
    // (24) carries the climb's root there by its end; the move mode (98)
    // walks by the root, and leaving the climb lets go of the ledge (49).
    // The kind goes in property 99, which every attaching state sets: a
    // property outlasts its state, and 109 would win over every later 99.
    t.climbUp = g.State("hero_climb_up", kHeroAnimClimbUp);
    g.At(t.climbUp).activities = {kActMoveMode8, kActAttachTarget, kActAlignToTarget, kActReleaseMarkup};
    g.At(t.climbUp).properties = {SCProperty{kPropAttachTarget, kTypeCode, kClimbLanding},
                                  HeroFloat(kPropLandingDistance, -kHeroClimbOnto)};
    g.Link(t.hang, t.climbUp, {moving, HeroIs(kCondMoveDir, kDirForward)});
    g.Link(t.climbUp, h.idle, {HeroIs(kCondTimeInState, static_cast<int16_t>(kHeroClimbUpKeys))});

    return t;
}

}  // namespace datagen
