#include "datagen/hero_push.h"

#include <cstring>
#include <vector>

#include "datagen/hero_writer.h"

namespace datagen {

namespace {

// Condition ids of the full-body agent's table: time in the state, the
// stick's magnitude zones and sectors, the grab button (the dive's action:
// on dry ground it takes hold) and the engagement's kind (310: 1, an
// object to take hold of, in front).
constexpr int16_t kCondTimeInState = 3;
constexpr int16_t kCondMoveSpeed = 57;
constexpr int16_t kCondMoveDir = 58;
constexpr int16_t kCondGrabButton = 16;
constexpr int16_t kCondEngagementKind = 310;
constexpr int16_t kZoneRest = 21;
constexpr int16_t kDirForward = 26, kDirBack = 27;
constexpr int16_t kButtonHeld = 1;
constexpr int16_t kKindGrip = 1;
// Activities: the hold (92: the grip's callback places the hero), the
// attach to the engaged object (186, on entry), the drive (188: the state
// callback that keeps the hero at the grip, the per-frame force; it lets go
// as the last state holding it ends) and the let-go (187).
constexpr int16_t kActHold = 92;
constexpr int16_t kActAttach = 186;
constexpr int16_t kActDetach = 187;
constexpr int16_t kActDrive = 188;

}  // namespace

HeroPushStates AddHeroPush(PlayerDataSpec& spec, const HeroStates& h) {
    PlayerPushPullTuning& t = spec.pushPull;
    t.rateFullSpeed = kHeroBlockDriveSpeed;
    t.rateAtRest = 1.0f;
    t.rateAtFull = 1.0f;
    t.speed = kHeroBlockDriveSpeed;
    t.forcePerMass = 1.0f;
    t.pushCone = kHeroPushConeDegrees;
    t.pullCone = kHeroPullConeDegrees;
    t.proxyRadius = 20.0f;
    t.proxyMassFraction = 0.1f;
    t.jointIterations = 4;
    t.detachHorizontalSpeed = 1000.0f;
    t.detachVerticalSpeed = 1000.0f;
    t.detachTiltBack = 45.0f;
    t.detachTiltForward = 45.0f;
    t.detachTiltSide = 45.0f;
    t.detachAnchorDistance = 1000.0f;

    HeroGraph g{spec.agents[0]};
    HeroPushStates p{};
    p.grab = g.State("hero_push_grab", kHeroAnimPushGrab);
    p.push = g.State("hero_push", kHeroAnimPush);
    p.pull = g.State("hero_pull", kHeroAnimPull);
    p.release = g.State("hero_push_release", kHeroAnimPushRelease);
    g.At(p.grab).activities = {kActHold, kActAttach, kActDrive};
    for (int16_t s : {p.push, p.pull}) g.At(s).activities = {kActHold, kActDrive};
    g.At(p.release).activities = {kActHold, kActDetach};
    for (int16_t s : {p.grab, p.push, p.pull, p.release}) g.At(s).properties = HeroStickProperties();

    const SCCondition grip = HeroIs(kCondEngagementKind, kKindGrip);
    const SCCondition held = HeroIs(kCondGrabButton, kButtonHeld);
    const SCCondition letGo = HeroNot(kCondGrabButton, kButtonHeld);
    const SCCondition moving = HeroNot(kCondMoveSpeed, kZoneRest);
    const SCCondition atRest = HeroIs(kCondMoveSpeed, kZoneRest);
    // Standing or walking up to the block with the button held takes hold.
    for (int16_t s : {h.idle, h.walkStart, h.walk, h.walkStop}) g.Link(s, p.grab, {grip, held});
    g.Link(p.grab, p.release, {letGo});
    g.Link(p.grab, p.push, {HeroIs(kCondTimeInState, kHeroPushGrabFrames), moving, HeroIs(kCondMoveDir, kDirForward)});
    g.Link(p.grab, p.pull, {HeroIs(kCondTimeInState, kHeroPushGrabFrames), moving, HeroIs(kCondMoveDir, kDirBack)});
    for (int16_t s : {p.push, p.pull}) {
        g.Link(s, p.release, {letGo});
        g.Link(s, p.grab, {atRest});
    }
    g.Link(p.push, p.pull, {moving, HeroIs(kCondMoveDir, kDirBack)});
    g.Link(p.pull, p.push, {moving, HeroIs(kCondMoveDir, kDirForward)});
    g.Link(p.release, h.idle, {HeroIs(kCondTimeInState, kHeroPushReleaseFrames)});
    return p;
}

}  // namespace datagen
