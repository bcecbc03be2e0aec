// The grapple gear item: where a shot aims and how the hook holds on when it
// arrives (a Fixed joint to the hit body; a hit player gets no joint, the
// player code holds it). The rope, the swing and the release are the player
// code's. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
class Joint;

// The hook's family data: its flags, what it hit and the joint holding it.
inline constexpr uint32_t kGrappleHookAttached = 0x40;
inline constexpr uint32_t kGrappleHookOnPlayer = 0x800;
inline constexpr uint32_t kGrappleHookClearedOnAttach = 0x10 | 0x20000;
struct GrappleHookData {
    uint32_t flags = 0;
    Instance* hitInstance = nullptr;
    Joint* joint = nullptr;   // cleared when the world destroys the joint
};

// What the record knows of the hook's arrival.
struct GrappleHit {
    Instance* hook = nullptr;
    Instance* instance = nullptr;   // what it hit
    qel::Vector3 point;
    uintptr_t data = 0;
};
// Message 259 to the owner: {hook, hit instance, hit point, hit data}.
inline constexpr int32_t kGrappleHitMessage = 259;
struct GrappleHitEvent {
    Instance* hook;
    Instance* instance;
    qel::Vector4 point;
    uintptr_t data;
};

// What the fire step aims from.
struct GrappleAim {
    qel::Vector3 origin;                   // the owner's position
    float heading = 0.0f;                  // the owner's turn about z
    float launchHeight = 0.0f;
    const qel::Vector3* storedAim = nullptr;   // a player whose state control holds an aim point
    const qel::Vector3* target = nullptr;      // a live target's marker
    float range = 0.0f;                    // the grapple range for that target
    float stickMagnitude = 0.0f;           // a player owner's aim stick
    qel::Vector3 stickDirection;           // the stick turned into the world
};
// How far a shot without a target reaches.
inline constexpr float kGrappleFreeShotDistance = 1580.25f;
// Below this the stick is not aiming and the owner's heading is used.
inline constexpr float kGrappleStickDeadZone = 0.25f;

class GrappleGear {
public:
    // The fire step's aim point: the stored aim point; else a live target's
    // marker, brought back to the range along the line to it; else 1580.25
    // units along the stick (past the dead zone) or the heading, at the
    // launch height.
    static qel::Vector3 AimPoint(const GrappleAim& aim);
    // The hook arrives (the travelling state): it stops at the hit point,
    // the owner hears of the hit, and the hook is fixed to the hit body (a
    // player hit only marks the hook). Nothing without a hook or hit instance.
    static void AttachHook(Instance* owner, const GrappleHit& hit, GrappleHookData& hookData);
};
