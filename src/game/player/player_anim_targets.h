// The anim targets the markup attach routines install on the player: each
// steers the player's animation onto a pose in the world over the
// animation's run. Least forms until the animation side applies them: they
// keep what they were built from, and the one-shot bone alignment lines the
// next track up at once.
#pragma once
#include <cstdint>
#include <memory>
#include <new>

#include "anim/anim_target.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "game/player/markup_attach_points.h"

class Agent;
class Player;

// An attach pose: the direction the player faces on the item, the point the
// hands reach, a second direction, the hand offset turned with the player,
// the four blend values of the item kind's tuning and the mirror flag.
struct AttachPose {
    qel::Vector4 direction;
    qel::Vector4 point;
    qel::Vector4 secondDirection;
    qel::Vector4 handOffset;
    float blends[4] = {};
    uint8_t mirror = 1;
};

class PrimAirAttachAnimTarget : public qel::AnimTarget {
public:
    PrimAirAttachAnimTarget(const AttachPose& pose, Agent* agent) : pose(pose), agent(agent) {}
    // The next track starts so that the player stands at the pose: the hand
    // offset off the point, turned to face the direction. `animIndex` names
    // the state's animation (kept for the bone alignment to come).
    void AlignPlayerToBone(Player* player, int32_t animIndex) const;

    AttachPose pose;
    Agent* agent = nullptr;
    int32_t alignedIndex = -1;
};

// A ballistic flight toward a jump target: start, launch velocity, gravity
// per frame squared and the time to the target, with the launch value.
struct InAirTrajectory {
    qel::Vector4 start;
    qel::Vector4 velocity;
    float gravity = 0.0f;
    float time = 0.0f;
};

class InAirAnimTarget : public qel::AnimTarget {
public:
    InAirAnimTarget(const InAirTrajectory& trajectory, float launchValue)
        : trajectory(trajectory), launchValue(launchValue) {}
    InAirTrajectory trajectory;
    float launchValue = 0.0f;
};

// Hands and feet matched onto two items' segment ends.
class HandMatchingFullAnimInterpTarget : public qel::AnimTarget {
public:
    explicit HandMatchingFullAnimInterpTarget(const HandMatchRecord& record) : record(record) {}
    HandMatchRecord record;
};

// The player's anim target: the new one replaces what was installed (null
// clears it).
void PLAYER_SetAnimTarget(Player* player, std::unique_ptr<qel::AnimTarget> target);
qel::AnimTarget* PLAYER_GetAnimTarget(const Player* player);
// Allocation of a target that may fail (tests make it fail); null then.
template <typename T, typename... A>
std::unique_ptr<T> PLAYER_NewAnimTarget(A&&... args);
// Set by tests: the next target allocations fail.
extern bool g_animTargetAllocationFails;

template <typename T, typename... A>
std::unique_ptr<T> PLAYER_NewAnimTarget(A&&... args) {
    if (g_animTargetAllocationFails) return nullptr;
    return std::unique_ptr<T>(new (std::nothrow) T(static_cast<A&&>(args)...));
}
