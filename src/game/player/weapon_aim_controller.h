// The upper body's weapon aim: while the player holds a weapon or another
// usable item, its second and third animation processors play aim
// animations laid out as a 2-D blend space, and this controller turns the
// direction to what the player aims at into the processor's two blend
// parameters (blendParams[0] = X, blendParams[1] = Y). Switching targets is
// eased over the object data's switch durations. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

class AnimProcessor;
class Player;

class WeaponAimController {
public:
    // How far the item path's blend moves toward its target per update.
    static constexpr float kItemBlendStep = 0.2f;
    // Animation kinds with their own blends.
    static constexpr int32_t kKindYaw = 21;
    static constexpr int32_t kKindYawPitchA = 22;
    static constexpr int32_t kKindYawPitchB = 23;
    static constexpr int32_t kKindSide = 26;
    static constexpr int32_t kKindBone = 28;
    static constexpr int32_t kKindTurnBehind = 36;

    // One processor's update (`which` 1: the second processor, 2: the third;
    // others do nothing) with the kind of the animation it plays and its
    // aim-enabled byte. Nothing while state-control property 40 is true, no
    // list is in use, the in-use list is 2 or above 17, or its item is gone.
    void Update(AnimProcessor* processor, int32_t which, int32_t animKind, bool aimEnabled);
    // The eased direction from `origin` to the target's aim point: at once
    // when there is no previous target, it is the same instance, or the
    // timer is not above 0 (the timer then reads 0); else the previous
    // target's direction blended toward the new by f = sqrt(1 - timer /
    // duration). A duration of 0 or less takes the new direction at once, and
    // a timer past the duration starts from the previous direction. False
    // without a live target.
    bool DirectionToTarget(const qel::Vector3& origin, qel::Vector3& out, const qel::InstanceHandle& target,
                           const qel::InstanceHandle& previous, float& timer, float duration) const;
    // A world direction in the player's aim space: the frame of its second
    // bone (the root's frame without bones).
    void ToLocal(qel::Vector3& out, const qel::Vector3& world) const;
    // The blends of the aim animation kinds for a local direction, into
    // `x` and `y`.
    void BlendDefault(const qel::Vector3& local, int32_t animKind, float& x, float& y) const;
    void BlendKind26(const qel::Vector3& local, float& x, float& y) const;
    void BlendKind28(const qel::Vector3& local, float& x, float& y) const;
    // The blend targets of an item without weapon data (yaw and pitch
    // clamped to the object data's limits; a limit of 0 gives a target of
    // 0), and the step of the blend toward them.
    void ItemTargets(const qel::Vector3& local, int32_t animKind, float& x, float& y) const;
    static float StepToward(float value, float target);

    uint8_t suspended = 0;
    Instance* owner = nullptr;
    int32_t suspendWord = 0;
    qel::Vector3 aimOrigin;
};
