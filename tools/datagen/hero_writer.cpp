#include "datagen/hero_writer.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "anim/anim_request.h"
#include "anim/animation_data.h"
#include "datagen/material_writer.h"
#include "datagen/texture_writer.h"
#include "render/backend/vertex_layout.h"

namespace datagen {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 2.0f * kPi;

// Channel slots of one bone (rotation x y z, scale x y z, translation x y z).
constexpr int kRotX = 0;
constexpr int kRotY = 1;
constexpr int kRotZ = 2;
constexpr int kMoveX = 6;
constexpr int kMoveY = 7;
constexpr int kMoveZ = 8;

ObjectModelSegment Segment(int16_t parent, float x, float y, float z) {
    return ObjectModelSegment{parent, 0, {x, y, z}};
}

// A posed animation: `keys` keys of one frame each over every bone, each
// channel filled by a function of the key.
struct Builder {
    AnimationSpec spec;
    explicit Builder(int16_t entry, uint16_t keys) {
        spec.id = static_cast<int16_t>(kHeroAnimationIdBase + entry);
        spec.keyCount = keys;
        spec.frameTime = 100;
        spec.bones.resize(kHeroBoneCount);
    }
    template <class F>
    Builder& Channel(int16_t bone, int slot, F value) {
        AnimChannelSpec c{kAnimChannelPerKey, {}, {}};
        for (uint16_t k = 0; k < spec.keyCount; ++k) c.values.push_back(value(static_cast<float>(k)));
        spec.bones[static_cast<size_t>(bone)].channels[slot] = c;
        return *this;
    }
    // Root translation forward (-y) of `distance(k)` at key k, which is
    // played at time (k + 1) frames; the header gets the whole animation's.
    template <class F>
    Builder& Forward(F distance) {
        Channel(kHeroRoot, kMoveY, [&](float k) { return -distance(k); });
        spec.rootTranslation[1] = -distance(static_cast<float>(spec.keyCount - 1));
        return *this;
    }
    // Root translation along the hero's own x (its left) and up, as
    // Forward does along its facing.
    template <class F>
    Builder& Sideways(F distance) {
        Channel(kHeroRoot, kMoveX, [&](float k) { return distance(k); });
        spec.rootTranslation[0] = distance(static_cast<float>(spec.keyCount - 1));
        return *this;
    }
    template <class F>
    Builder& Up(F distance) {
        Channel(kHeroRoot, kMoveZ, [&](float k) { return distance(k); });
        spec.rootTranslation[2] = distance(static_cast<float>(spec.keyCount - 1));
        return *this;
    }
    // A root turn about z reaching `angle` (radians, positive to the left)
    // at the last key, eased in and out.
    Builder& Turn(float angle) {
        const float n = static_cast<float>(spec.keyCount);
        Channel(kHeroRoot, kRotZ, [&](float k) {
            const float u = (k + 1.0f) / n;
            return angle * (0.5f - 0.5f * std::cos(kPi * u));
        });
        spec.rootRotation[2] = angle;
        return *this;
    }
    AnimationSpec Done() { return spec; }
};

// Legs and arms swinging through a stride of phase 2pi k / keys: the left
// thigh furthest forward (its foot landing) at key 0, the right at the half.
void Stride(Builder& b, float thigh, float knee, float arm, float lean) {
    const float n = static_cast<float>(b.spec.keyCount);
    auto phase = [n](float k) { return kTwoPi * k / n; };
    b.Channel(kHeroThighLeft, kRotX, [&](float k) { return -thigh * std::cos(phase(k)); })
        .Channel(kHeroThighRight, kRotX, [&](float k) { return thigh * std::cos(phase(k)); })
        // The knee bends while its leg swings through (the foot off the floor).
        .Channel(kHeroShinLeft, kRotX, [&](float k) { return knee * std::fmax(0.0f, std::sin(phase(k))); })
        .Channel(kHeroShinRight, kRotX, [&](float k) { return knee * std::fmax(0.0f, -std::sin(phase(k))); })
        .Channel(kHeroUpperArmLeft, kRotX, [&](float k) { return arm * std::cos(phase(k)); })
        .Channel(kHeroUpperArmRight, kRotX, [&](float k) { return -arm * std::cos(phase(k)); })
        .Channel(kHeroSpineLower, kRotX, [&](float) { return -lean; });
}

// A held pose: the legs bent by `crouch` (0 straight, 1 deep) and the arms
// raised by `arms` radians.
void Pose(Builder& b, float crouch, float arms) {
    b.Channel(kHeroThighLeft, kRotX, [&](float) { return -0.9f * crouch; })
        .Channel(kHeroThighRight, kRotX, [&](float) { return -0.9f * crouch; })
        .Channel(kHeroShinLeft, kRotX, [&](float) { return 1.6f * crouch; })
        .Channel(kHeroShinRight, kRotX, [&](float) { return 1.6f * crouch; })
        .Channel(kHeroUpperArmLeft, kRotX, [&](float) { return -arms; })
        .Channel(kHeroUpperArmRight, kRotX, [&](float) { return -arms; });
}

// A pose that moves from `from` to `to` crouch over the animation.
void Bend(Builder& b, float from, float to, float arms) {
    const float n = static_cast<float>(b.spec.keyCount);
    auto c = [=](float k) { return from + (to - from) * (k + 1.0f) / n; };
    b.Channel(kHeroThighLeft, kRotX, [&](float k) { return -0.9f * c(k); })
        .Channel(kHeroThighRight, kRotX, [&](float k) { return -0.9f * c(k); })
        .Channel(kHeroShinLeft, kRotX, [&](float k) { return 1.6f * c(k); })
        .Channel(kHeroShinRight, kRotX, [&](float k) { return 1.6f * c(k); })
        .Channel(kHeroUpperArmLeft, kRotX, [&](float) { return -arms; })
        .Channel(kHeroUpperArmRight, kRotX, [&](float) { return -arms; });
}

// A cycle at `speed` units a frame over `keys` frames.
AnimationSpec Cycle(int16_t entry, uint16_t keys, float speed, float thigh, float knee, float arm, float lean) {
    Builder b(entry, keys);
    b.Forward([speed](float k) { return speed * (k + 1.0f); });
    Stride(b, thigh, knee, arm, lean);
    return b.Done();
}

// The arms reaching up over the head (hands at the hang point), swinging
// by `swing` radians with the phase of key k of n.
void ArmsUp(Builder& b, float swing, float n) {
    b.Channel(kHeroUpperArmLeft, kRotX, [=](float k) { return -2.9f + swing * std::sin(kTwoPi * k / n); })
        .Channel(kHeroUpperArmRight, kRotX, [=](float k) { return -2.9f - swing * std::sin(kTwoPi * k / n); });
}

// A linear move of `total` over the animation's keys (key k at k + 1 frames).
auto Linear(float total, uint16_t keys) {
    return [=](float k) { return total * (k + 1.0f) / static_cast<float>(keys); };
}

std::vector<AnimationSpec> TraversalAnimations() {
    std::vector<AnimationSpec> list;
    {
        // The jump up to the hang: crouch and reach up; the jump's arc
        // carries the hero, so the root stays put.
        Builder b(kHeroAnimJumpToHang, 10);
        Bend(b, 0.4f, 0.0f, 2.9f);
        list.push_back(b.Done());
    }
    {
        // The hang: hands on the ledge, the body swaying a little.
        Builder b(kHeroAnimHang, 40);
        ArmsUp(b, 0.05f, 40.0f);
        b.Channel(kHeroThighLeft, kRotX, [](float k) { return 0.1f * std::sin(kTwoPi * k / 40.0f); })
            .Channel(kHeroThighRight, kRotX, [](float k) { return 0.1f * std::sin(kTwoPi * k / 40.0f); });
        list.push_back(b.Done());
    }
    for (const auto& [entry, sign] : {std::pair{kHeroAnimShimmyLeft, 1.0f}, std::pair{kHeroAnimShimmyRight, -1.0f}}) {
        // Hand over hand along the ledge.
        Builder b(entry, kHeroShimmyKeys);
        b.Sideways([s = sign](float k) { return s * kHeroShimmySpeed * (k + 1.0f); });
        ArmsUp(b, 0.25f, static_cast<float>(kHeroShimmyKeys));
        list.push_back(b.Done());
    }
    {
        // The climb up: the hands push the body from the hang over the edge
        // onto the top, a step forward.
        Builder b(kHeroAnimClimbUp, kHeroClimbUpKeys);
        const float n = kHeroClimbUpKeys;
        b.Up([n](float k) {
            const float u = (k + 1.0f) / n;
            return kHeroHangDrop * (0.5f - 0.5f * std::cos(kPi * u));
        });
        b.Forward([n](float k) {
            const float u = (k + 1.0f) / n;
            return kHeroClimbUpReach * u * u;
        });
        Bend(b, 1.0f, 0.0f, 2.0f);
        list.push_back(b.Done());
    }
    {
        // From the top down over the edge into the hang: back and down.
        Builder b(kHeroAnimDropToHang, kHeroClimbUpKeys);
        const float n = kHeroClimbUpKeys;
        b.Up([n](float k) { return -kHeroHangDrop * (k + 1.0f) / n; });
        b.Forward([n](float k) { return -kHeroClimbUpReach * (k + 1.0f) / n; });
        Bend(b, 0.0f, 1.0f, 2.9f);
        list.push_back(b.Done());
    }
    {
        // Onto the ladder: a step forward to it, hands up to a rung.
        Builder b(kHeroAnimLadderMount, 12);
        b.Forward(Linear(20.0f, 12));
        Bend(b, 0.0f, 0.3f, 2.2f);
        list.push_back(b.Done());
    }
    for (const auto& [entry, sign] : {std::pair{kHeroAnimLadderUp, 1.0f}, std::pair{kHeroAnimLadderDown, -1.0f}}) {
        // Rung over rung: the arms and legs by turns.
        Builder b(entry, kHeroLadderKeys);
        b.Up([s = sign](float k) { return s * kHeroLadderSpeed * (k + 1.0f); });
        ArmsUp(b, 0.3f, static_cast<float>(kHeroLadderKeys));
        Stride(b, 0.6f, 1.2f, 0.0f, 0.0f);
        list.push_back(b.Done());
    }
    {
        // Off the top of the ladder: up over its end and forward onto the top.
        Builder b(kHeroAnimLadderDismountTop, 20);
        b.Up(Linear(40.0f, 20));
        b.Forward(Linear(40.0f, 20));
        Bend(b, 0.5f, 0.0f, 1.5f);
        list.push_back(b.Done());
    }
    {
        // Off the foot of the ladder: a step back onto the floor.
        Builder b(kHeroAnimLadderDismountBottom, 12);
        b.Forward(Linear(-20.0f, 12));
        Bend(b, 0.3f, 0.0f, 1.0f);
        list.push_back(b.Done());
    }
    {
        // The beam walk: short careful steps, arms out to the sides.
        Builder b(kHeroAnimBeamWalk, 30);
        b.Forward([](float k) { return kHeroBeamSpeed * (k + 1.0f); });
        Stride(b, 0.25f, 0.3f, 0.0f, 0.0f);
        b.Channel(kHeroUpperArmLeft, kRotY, [](float) { return -1.4f; })
            .Channel(kHeroUpperArmRight, kRotY, [](float) { return 1.4f; });
        list.push_back(b.Done());
    }
    {
        // Balancing in place: a slow sway of the body and the arms.
        Builder b(kHeroAnimBeamBalance, 40);
        b.Channel(kHeroSpineLower, kRotY, [](float k) { return 0.15f * std::sin(kTwoPi * k / 40.0f); })
            .Channel(kHeroUpperArmLeft, kRotY, [](float k) { return -1.4f + 0.3f * std::sin(kTwoPi * k / 40.0f); })
            .Channel(kHeroUpperArmRight, kRotY, [](float k) { return 1.4f + 0.3f * std::sin(kTwoPi * k / 40.0f); });
        list.push_back(b.Done());
    }
    {
        // The block: hands onto it, the push and pull cycles (leaning into
        // it, leaning back from it) and letting go.
        Builder grab(kHeroAnimPushGrab, 10);
        Bend(grab, 0.0f, 0.3f, 1.5f);
        list.push_back(grab.Done());
        Builder push(kHeroAnimPush, 30);
        push.Forward([](float k) { return kHeroPushSpeed * (k + 1.0f); });
        Stride(push, 0.5f, 0.6f, 0.0f, 0.4f);
        push.Channel(kHeroUpperArmLeft, kRotX, [](float) { return -1.5f; })
            .Channel(kHeroUpperArmRight, kRotX, [](float) { return -1.5f; });
        list.push_back(push.Done());
        Builder pull(kHeroAnimPull, 30);
        pull.Forward([](float k) { return -kHeroPushSpeed * (k + 1.0f); });
        Stride(pull, 0.5f, 0.6f, 0.0f, -0.2f);
        pull.Channel(kHeroUpperArmLeft, kRotX, [](float) { return -1.3f; })
            .Channel(kHeroUpperArmRight, kRotX, [](float) { return -1.3f; });
        list.push_back(pull.Done());
        Builder release(kHeroAnimPushRelease, 10);
        Bend(release, 0.3f, 0.0f, 0.5f);
        list.push_back(release.Done());
    }
    {
        // The swim: body level, arms pulling and legs kicking.
        Builder swim(kHeroAnimSwim, 30);
        swim.Forward([](float k) { return kHeroSwimSpeed * (k + 1.0f); });
        swim.Channel(kHeroPelvis, kRotX, [](float) { return -1.4f; });
        ArmsUp(swim, 0.8f, 30.0f);
        Stride(swim, 0.3f, 0.4f, 0.0f, 0.0f);
        list.push_back(swim.Done());
        // Treading water: upright, slow sculls and kicks.
        Builder tread(kHeroAnimTread, 40);
        tread.Channel(kHeroUpperArmLeft, kRotY, [](float k) { return -1.2f + 0.3f * std::sin(kTwoPi * k / 40.0f); })
            .Channel(kHeroUpperArmRight, kRotY, [](float k) { return 1.2f - 0.3f * std::sin(kTwoPi * k / 40.0f); });
        Stride(tread, 0.3f, 0.5f, 0.0f, 0.0f);
        list.push_back(tread.Done());
        // Out of the water over the edge onto the step.
        Builder out(kHeroAnimWaterStepOut, kHeroStepOutKeys);
        out.Up(Linear(kHeroStepOutRise, kHeroStepOutKeys));
        out.Forward(Linear(40.0f, kHeroStepOutKeys));
        Bend(out, 0.8f, 0.0f, 1.0f);
        list.push_back(out.Done());
    }
    return list;
}

}  // namespace

std::vector<ObjectModelSegment> HeroSkeleton() {
    std::vector<ObjectModelSegment> s(kHeroBoneCount);
    s[kHeroRoot] = Segment(-1, 0.0f, 0.0f, 0.0f);
    s[kHeroPelvis] = Segment(kHeroRoot, 0.0f, 0.0f, 95.0f);
    s[kHeroSpineLower] = Segment(kHeroPelvis, 0.0f, 0.0f, 15.0f);
    s[kHeroSpineUpper] = Segment(kHeroSpineLower, 0.0f, 0.0f, 25.0f);
    s[kHeroNeck] = Segment(kHeroSpineUpper, 0.0f, 0.0f, 25.0f);
    s[kHeroHead] = Segment(kHeroNeck, 0.0f, 0.0f, 8.0f);   // the head's box reaches 180
    s[kHeroUpperArmLeft] = Segment(kHeroSpineUpper, 20.0f, 0.0f, 20.0f);
    s[kHeroLowerArmLeft] = Segment(kHeroUpperArmLeft, 0.0f, 0.0f, -28.0f);
    s[kHeroHandLeft] = Segment(kHeroLowerArmLeft, 0.0f, 0.0f, -25.0f);
    s[kHeroUpperArmRight] = Segment(kHeroSpineUpper, -20.0f, 0.0f, 20.0f);
    s[kHeroLowerArmRight] = Segment(kHeroUpperArmRight, 0.0f, 0.0f, -28.0f);
    s[kHeroHandRight] = Segment(kHeroLowerArmRight, 0.0f, 0.0f, -25.0f);
    s[kHeroThighLeft] = Segment(kHeroPelvis, 10.0f, 0.0f, -5.0f);
    s[kHeroShinLeft] = Segment(kHeroThighLeft, 0.0f, 0.0f, -45.0f);
    s[kHeroFootLeft] = Segment(kHeroShinLeft, 0.0f, 0.0f, -42.0f);
    s[kHeroThighRight] = Segment(kHeroPelvis, -10.0f, 0.0f, -5.0f);
    s[kHeroShinRight] = Segment(kHeroThighRight, 0.0f, 0.0f, -45.0f);
    s[kHeroFootRight] = Segment(kHeroShinRight, 0.0f, 0.0f, -42.0f);
    s[kHeroBackAttach] = Segment(kHeroSpineUpper, 0.0f, 15.0f, 10.0f);
    s[kHeroHipAttach] = Segment(kHeroPelvis, 15.0f, 0.0f, 0.0f);
    return s;
}

std::vector<AnimationSpec> HeroAnimations() {
    std::vector<AnimationSpec> list;
    {
        // A slow breath: the chest rises and falls over two seconds.
        Builder b(kHeroAnimIdle, 60);
        b.Channel(kHeroSpineUpper, kRotX, [](float k) { return 0.04f * std::sin(kTwoPi * k / 60.0f); })
            .Channel(kHeroUpperArmLeft, kRotX, [](float k) { return 0.03f * std::sin(kTwoPi * k / 60.0f); })
            .Channel(kHeroUpperArmRight, kRotX, [](float k) { return 0.03f * std::sin(kTwoPi * k / 60.0f); });
        list.push_back(b.Done());
    }
    list.push_back(Cycle(kHeroAnimWalk, kHeroWalkKeys, kHeroWalkSpeed, 0.45f, 0.6f, 0.35f, 0.05f));
    list.push_back(Cycle(kHeroAnimRun, kHeroRunKeys, kHeroRunSpeed, 0.8f, 1.3f, 0.8f, 0.2f));
    {
        // From standing to the walk's speed over 12 frames.
        Builder b(kHeroAnimWalkStart, 12);
        b.Forward([](float k) { return kHeroWalkSpeed * (k + 1.0f) * (k + 1.0f) / 24.0f; });
        Stride(b, 0.3f, 0.4f, 0.2f, 0.03f);
        list.push_back(b.Done());
    }
    {
        // From the walk's speed to standing over 12 frames.
        Builder b(kHeroAnimWalkStop, 12);
        b.Forward([](float k) {
            const float t = k + 1.0f;
            return kHeroWalkSpeed * (t - t * t / 24.0f);
        });
        Stride(b, 0.3f, 0.4f, 0.2f, 0.03f);
        list.push_back(b.Done());
    }
    const struct {
        int16_t entry;
        uint16_t keys;
        float angle;
    } turns[] = {{kHeroAnimTurnLeft, 16, kPi * 0.5f}, {kHeroAnimTurnRight, 16, -kPi * 0.5f}, {kHeroAnimTurnBack, 24, kPi}};
    for (const auto& t : turns) {
        Builder b(t.entry, t.keys);
        b.Turn(t.angle);
        Stride(b, 0.2f, 0.3f, 0.1f, 0.0f);
        list.push_back(b.Done());
    }
    {
        Builder takeOff(kHeroAnimJumpTakeOff, 8);
        Bend(takeOff, 0.0f, 0.5f, 0.3f);
        list.push_back(takeOff.Done());
        Builder rise(kHeroAnimJumpRise, 10);
        Pose(rise, 0.2f, 1.2f);
        list.push_back(rise.Done());
        Builder fall(kHeroAnimJumpFall, 10);
        Pose(fall, 0.1f, 0.8f);
        list.push_back(fall.Done());
        Builder land(kHeroAnimJumpLand, 8);
        Bend(land, 0.5f, 0.0f, 0.3f);
        list.push_back(land.Done());
    }
    {
        // The running take-off: the hero is already in the air, carried by
        // the jump's launch velocity, so its root stays put.
        Builder b(kHeroAnimRunJumpTakeOff, 6);
        Bend(b, 0.2f, 0.4f, 0.6f);
        list.push_back(b.Done());
    }
    {
        // The fall loop: arms up, legs reaching down.
        Builder b(kHeroAnimFall, 20);
        b.Channel(kHeroUpperArmLeft, kRotX, [](float k) { return -2.0f + 0.2f * std::sin(kTwoPi * k / 20.0f); })
            .Channel(kHeroUpperArmRight, kRotX, [](float k) { return -2.0f - 0.2f * std::sin(kTwoPi * k / 20.0f); })
            .Channel(kHeroThighLeft, kRotX, [](float) { return -0.3f; })
            .Channel(kHeroShinLeft, kRotX, [](float) { return 0.5f; });
        list.push_back(b.Done());
    }
    {
        // A hard landing: down into a deep crouch and slowly back up.
        Builder b(kHeroAnimHardLand, 24);
        const float n = 24.0f;
        auto c = [n](float k) {
            const float u = (k + 1.0f) / n;
            return u < 0.25f ? u * 4.0f : 1.0f - (u - 0.25f) / 0.75f;
        };
        b.Channel(kHeroThighLeft, kRotX, [&](float k) { return -1.2f * c(k); })
            .Channel(kHeroThighRight, kRotX, [&](float k) { return -1.2f * c(k); })
            .Channel(kHeroShinLeft, kRotX, [&](float k) { return 2.0f * c(k); })
            .Channel(kHeroShinRight, kRotX, [&](float k) { return 2.0f * c(k); })
            .Channel(kHeroSpineLower, kRotX, [&](float k) { return -0.6f * c(k); });
        list.push_back(b.Done());
    }
    for (AnimationSpec& a : TraversalAnimations()) list.push_back(std::move(a));
    return list;
}

std::vector<ObjectDefinitionSpec::AnimRequestSpec> HeroLoopRequests() {
    std::vector<ObjectDefinitionSpec::AnimRequestSpec> requests;
    for (int16_t entry : kHeroLoops) {
        ObjectDefinitionSpec::AnimRequestSpec loop;
        loop.record.playMode = kAnimPlayLoop;
        loop.entries = {{static_cast<uint16_t>(entry), 1, 0}};
        requests.push_back(loop);
    }
    return requests;
}

uint16_t HeroLoopRequest(int16_t entry) {
    uint16_t i = 0;
    for (int16_t loop : kHeroLoops) {
        if (loop == entry) return static_cast<uint16_t>(kHeroFirstLoopRequest + i);
        ++i;
    }
    return kHeroFirstLoopRequest;
}

std::vector<int16_t> HeroAnimationIds() {
    std::vector<int16_t> ids;
    for (int16_t entry = 0; entry < kHeroAnimCount; ++entry)
        ids.push_back(static_cast<int16_t>(kHeroAnimationIdBase + (entry == kHeroAnimIdleVariation ? kHeroAnimIdle : entry)));
    return ids;
}

std::vector<HeroFootEvent> HeroFootEvents(int16_t entry) {
    uint16_t keys = 0;
    if (entry == kHeroAnimWalk) keys = kHeroWalkKeys;
    if (entry == kHeroAnimRun) keys = kHeroRunKeys;
    if (keys == 0) return {};
    const auto half = static_cast<int16_t>(keys / 2);
    // The left foot lands at key 0 (its thigh furthest forward) and the right
    // at the half; each lets go when the other lands.
    return {{0, kHeroLockLeftFoot}, {0, kHeroReleaseRightFoot}, {half, kHeroLockRightFoot}, {half, kHeroReleaseLeftFoot}};
}

namespace {

// A part's box: its bone and the box's extent about the point it hangs
// from (x, y half sizes; z from its bottom to its top, relative to the bone).
struct HeroPart {
    int16_t bone;
    float halfX, halfY, bottom, top;
};
constexpr HeroPart kHeroParts[] = {
    {kHeroPelvis, 16.0f, 10.0f, -10.0f, 15.0f},     {kHeroSpineLower, 17.0f, 10.0f, 0.0f, 25.0f},
    {kHeroSpineUpper, 20.0f, 11.0f, 0.0f, 25.0f},   {kHeroNeck, 5.0f, 5.0f, 0.0f, 8.0f},
    {kHeroHead, 10.0f, 11.0f, 0.0f, 12.0f},         {kHeroUpperArmLeft, 5.0f, 5.0f, -28.0f, 0.0f},
    {kHeroLowerArmLeft, 4.5f, 4.5f, -25.0f, 0.0f},  {kHeroHandLeft, 4.0f, 3.0f, -10.0f, 0.0f},
    {kHeroUpperArmRight, 5.0f, 5.0f, -28.0f, 0.0f}, {kHeroLowerArmRight, 4.5f, 4.5f, -25.0f, 0.0f},
    {kHeroHandRight, 4.0f, 3.0f, -10.0f, 0.0f},     {kHeroThighLeft, 7.0f, 7.0f, -45.0f, 0.0f},
    {kHeroShinLeft, 6.0f, 6.0f, -42.0f, 0.0f},      {kHeroFootLeft, 5.0f, 12.0f, -3.0f, 2.0f},
    {kHeroThighRight, 7.0f, 7.0f, -45.0f, 0.0f},    {kHeroShinRight, 6.0f, 6.0f, -42.0f, 0.0f},
    {kHeroFootRight, 5.0f, 12.0f, -3.0f, 2.0f},
};

// A one-colour texture under `id`.
ResSectionSpec HeroTexture(uint32_t id, uint32_t argb) {
    ResSectionSpec texture;
    texture.type = kTextureSectionType;
    texture.subType = kTextureSectionSubType;
    texture.id = id;
    texture.data = BuildSolidTexture(4, 4, argb);
    return texture;
}

}  // namespace

MeshSpec HeroModelSpec() {
    // Where each bone stands in the rest pose: parents come first.
    const std::vector<ObjectModelSegment> skeleton = HeroSkeleton();
    std::vector<std::array<float, 3>> at(skeleton.size());
    for (size_t b = 0; b < skeleton.size(); ++b) {
        const ObjectModelSegment& s = skeleton[b];
        const std::array<float, 3> parent =
            s.parent >= 0 ? at[static_cast<size_t>(s.parent)] : std::array<float, 3>{0.0f, 0.0f, 0.0f};
        at[b] = {parent[0] + s.offset[0], parent[1] + s.offset[1],
                 parent[2] + s.offset[2]};
    }
    // Position (three floats, where the vertex stands in the rest pose), the
    // bone it rides on (one float: its palette entry, the bone's own index)
    // and texture coordinates (two); the front faces (-y) in group 0, the
    // other five of each box in group 1.
    std::vector<float> vertices;
    std::vector<uint16_t> front, back;
    float bone = 0.0f;
    auto quad = [&](std::vector<uint16_t>& into, const std::array<std::array<float, 3>, 4>& corners) {
        const uint16_t first = static_cast<uint16_t>(vertices.size() / kHeroVertexFloats);
        const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (int c = 0; c < 4; ++c) {
            vertices.insert(vertices.end(), corners[c].begin(), corners[c].end());
            vertices.push_back(bone);
            vertices.push_back(uv[c][0]);
            vertices.push_back(uv[c][1]);
        }
        // Both windings: the figure is seen from every side, whatever the
        // culling.
        for (uint16_t i : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}) into.push_back(static_cast<uint16_t>(first + i));
    };
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const HeroPart& part : kHeroParts) {
        const std::array<float, 3>& p = at[static_cast<size_t>(part.bone)];
        bone = static_cast<float>(part.bone);
        const float x0 = p[0] - part.halfX, x1 = p[0] + part.halfX;
        const float y0 = p[1] - part.halfY, y1 = p[1] + part.halfY;
        const float z0 = p[2] + part.bottom, z1 = p[2] + part.top;
        quad(front, {{{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}});
        quad(back, {{{x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}}});
        quad(back, {{{x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}}});
        quad(back, {{{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}});
        quad(back, {{{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}});
        quad(back, {{{x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}}});
        const float l[3] = {x0, y0, z0}, h[3] = {x1, y1, z1};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::fmin(lo[k], l[k]);
            hi[k] = std::fmax(hi[k], h[k]);
        }
    }
    MeshSpec spec;
    // Skinned (kind 1): the drawable hands each bone's skin matrix to the
    // vertices that ride on it, so the figure takes the animated pose.
    spec.flags = qel::kMeshSkinned;
    spec.kind = 1;
    for (uint32_t b = 0; b < kHeroBoneCount; ++b) spec.bones.push_back(b);
    for (int k = 0; k < 3; ++k) {
        spec.boxMin[k] = lo[k];
        spec.boxMax[k] = hi[k];
        spec.sphereCentre[k] = 0.5f * (lo[k] + hi[k]);
    }
    spec.sphereRadius = 0.5f * std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                         (hi[2] - lo[2]) * (hi[2] - lo[2]));
    spec.textureIds = {kHeroFrontTextureId, kHeroBackTextureId};
    spec.materialIds = {kHeroMaterialId};
    MeshGroupSpec frontGroup, backGroup;
    for (MeshGroupSpec* g : {&frontGroup, &backGroup})
        for (int k = 0; k < 3; ++k) g->centre[k] = spec.sphereCentre[k];
    frontGroup.firstIndex = 0;
    frontGroup.triangleCount = static_cast<uint32_t>(front.size() / 3);
    frontGroup.textures[0] = 0;
    backGroup.firstIndex = static_cast<uint32_t>(front.size());
    backGroup.triangleCount = static_cast<uint32_t>(back.size() / 3);
    backGroup.textures[0] = 1;
    spec.groups = {frontGroup, backGroup};
    MeshRowSpec row;
    row.groupCount = 2;
    row.stride = kHeroVertexFloats * sizeof(float);
    row.vertexCount = static_cast<uint32_t>(vertices.size() / kHeroVertexFloats);
    row.vertices.resize(vertices.size() * sizeof(float));
    std::memcpy(row.vertices.data(), vertices.data(), row.vertices.size());
    // The palette: entry b is the instance's matrix b (bone b).
    for (uint32_t b = 0; b < kHeroBoneCount; ++b) row.palette.push_back(b);
    const qel::VertexLayoutElement elements[3] = {{qel::VertexAttributeKey(qel::kAttrPosition), 0, 2, 0},
                                                  {qel::VertexAttributeKey(qel::kAttrSkinIndices), 12, 0, 0},
                                                  {qel::VertexAttributeKey(qel::kAttrTexcoord1), 16, 1, 0}};
    row.elements.resize(sizeof elements);
    std::memcpy(row.elements.data(), elements, sizeof elements);
    spec.rows = {row};
    spec.indices = front;
    spec.indices.insert(spec.indices.end(), back.begin(), back.end());
    return spec;
}

std::vector<ObjectModelSpec::RenderBone> HeroRenderBones() {
    // The bind pose is the skeleton's rest pose: each bone's pivot is its
    // rest offset from its parent.
    std::vector<ObjectModelSpec::RenderBone> bones;
    for (const ObjectModelSegment& s : HeroSkeleton()) {
        ObjectModelSpec::RenderBone b;
        for (int k = 0; k < 3; ++k) b.record.pivot[k] = s.offset[k];
        b.record.parent = s.parent;
        bones.push_back(b);
    }
    return bones;
}

std::vector<ResSectionSpec> HeroModelSections() {
    MaterialSpec material = DemoMaterialSpec();
    material.id = kHeroMaterialId;
    material.colorLib = kDemoPixelLibraryId;
    material.passWord = 0;
    return {BuildMaterialSection(material), HeroTexture(kHeroFrontTextureId, kHeroFrontColour),
            HeroTexture(kHeroBackTextureId, kHeroBackColour), BuildMeshSection(HeroModelSpec(), kHeroModelId)};
}

}  // namespace datagen
