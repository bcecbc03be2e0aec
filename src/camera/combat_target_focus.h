// Keeps one dynamic focus point on what the player fights or holds: a locked
// or current combat target, the object the grapple holds, or a target that
// has just died and lingers in view for a while. The focus point glides
// toward its thing at a limited speed. Main thread only.
#pragma once
#include <cstdint>

#include "camera/camera_settings.h"
#include "core/containers/weak_ref.h"
#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

class CameraFocusSet;
class Player;
struct DynamicFocusPoint;
struct Instance;

class CombatTargetFocus {
public:
    static constexpr int32_t kNone = 0;
    static constexpr int32_t kTarget = 1;
    static constexpr int32_t kGrapple = 2;
    static constexpr int32_t kLingering = 3;

    // No point, no target, state none, fallback zero; points go into `set`.
    void Init(CameraFocusSet* set);
    // Drops both handles; state none.
    void Reset();
    // The frame's step: lingering, what is wanted, following it or changing to it.
    void Update(Player* player, const TargetFocusParameters& parameters, float dt);
    // The point the focus wants, by state, from the fallback point.
    qel::Vector4 TargetPoint(Player* player);
    // The owner's target moved by `offset`: the focus point moves with it.
    void Shift(const qel::Vector4& offset);
    // The focus point while it lives in the set, else null (its handle dropped).
    DynamicFocusPoint* FocusPoint();

    Instance* target = nullptr;          // the owning camera's target
    CameraFocusSet* set = nullptr;
    qel::Vector4 fallback;               // written by the owner each frame
    qel::WeakRef focusPoint;
    // What the player's targeting named when it was taken: the instance (a
    // handle, so a target that goes is found gone) and the bone aimed at.
    qel::InstanceHandle trackedTarget;
    int32_t trackedBone = -1;
    qel::InstanceHandle lingerTarget;
    float lingerLeft = 0.0f;
    int32_t state = kNone;

private:
    // The focus point goes to fading out; the handle is dropped.
    void Release();
    // What the player wants focused now, and its instance for a target.
    int32_t Wanted(Player* player, Instance*& wanted);
};
