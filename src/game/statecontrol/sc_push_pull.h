// Pushing, pulling and rolling an engaged object: the body agent's
// activities that attach the player to the object through a private proxy
// body, drive the object through the physics world each frame, keep the
// player glued to it through the state callback and let go; the partner's
// machine mirrors the attachment on its replica of the player and only
// replays the animation. Main thread only, between physics steps.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

class Agent;
class Body;
class Player;
struct ConditionScratch;
struct Instance;
struct SCCondition;

// The object's flag word (Instance::flags): a player holds it (exclusive
// between the two players), and it is being torn down (no release is sent).
inline constexpr uint32_t kObjectFlagHeldByPlayer = 0x20;
inline constexpr uint32_t kObjectFlagTornDown = 0x4;
// Messages and the attach kinds they carry.
inline constexpr int32_t kMessageAttachRefused = 469;   // to the player, no data
inline constexpr int32_t kMessageAttached = 346;        // {player, kind, engagement value}
inline constexpr int32_t kMessageReleased = 336;        // data: the kind
inline constexpr int32_t kAttachKindPushPull = 1;
inline constexpr int32_t kAttachKindBallRoll = 2;
// The proxies' collision class, geometry flags and contact coefficient.
inline constexpr int32_t kAttachProxyClass = 7;
inline constexpr uint8_t kAttachProxyFlags = 15;
inline constexpr float kAttachProxyContact = 0.1f;
// The steady lift on the proxy each frame, and the ball roll's distance of
// the player from the ball's surface.
inline constexpr float kAttachProxyLift = 3.0f;
inline constexpr float kBallRollStandOff = 90.0f;
// The ball's answer to this query caps the roll's force and speed.
inline constexpr int32_t kQueryBallRollCap = 378;

struct PlayerSC_PushPull {
    // Activity 186 Entry: attaches to the engaged object (message 469 and
    // nothing built when there is none, it is held, or the world has no
    // room for the proxy).
    static void AttachEntry(Agent* agent);
    // Activities 187 Start and 188 Exit, the death and knock-down states:
    // lets go (nothing when not attached).
    static void DetachEntry(Agent* agent);
    // Activity 188 Start / StartContinued: FollowObject becomes the state callback.
    static void Start(Agent* agent);
    // Activity 188 Process: the per-frame drive (a replica only animates).
    static void Process(Agent* agent);
    // The blend parameters and playback rate of the player's first processor
    // from the contact point's velocity.
    static void UpdateAnimation(Agent* agent, Body* objectBody, const qel::Vector3& desired);
    // The state callback: the player stands at the grip point, facing along
    // the object's flattened axis.
    static void FollowObject(Agent* agent);
    // Condition 317: the grip must let go (the object tilted past the limits).
    static bool MustDetach(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
};

struct PlayerSC_BallRoll {
    // Activity 189 Entry.
    static void AttachEntry(Agent* agent);
    // Activities 190 Start and 191 Exit; nothing when not attached.
    static void DetachEntry(Agent* agent);
    // Activity 191 Start / StartContinued: FollowBall becomes the state callback.
    static void Start(Agent* agent);
    // The state callback: the player stands off the ball's surface, facing it.
    static void FollowBall(Agent* agent);
};

// The four limits of a push or steer angle: {L0 push half, L1 -push half,
// L2 180 - pull half, L3 pull half - 180} (degrees), from full cone widths.
struct PushPullCones {
    float limits[4] = {};
    static PushPullCones FromWidths(float push, float pull);
};
// Classes of an angle: 0 straight (push), 1 reverse (pull), 2 and 3 the side
// sectors on the negative and positive side.
int32_t PLAYER_ClassifyPushAngle(float angle, const PushPullCones& cones);
inline int32_t PLAYER_ClassifySteerAngle(const PushPullCones& cones, float angle) {
    return PLAYER_ClassifyPushAngle(angle, cones);
}
// Degrees between `facing` and `input`, negative on `side`'s side; 0 for a
// zero input.
float PushPull_SignedInputAngle(const qel::Vector3& facing, const qel::Vector3& side, const qel::Vector3& input);
inline float PLAYER_SignedSteerAngle(const qel::Vector3& input, const qel::Vector3& heading, const qel::Vector3& right) {
    return PushPull_SignedInputAngle(heading, right, input);
}
// The push-pull target velocity: along -axis (push) or axis (pull) x stick x
// speed, turned continuously across a side sector; an upright axis is
// replaced by -facing. A side sector of no width takes the push direction.
qel::Vector3 PushPull_DesiredVelocity(const Player* player, float angle, float speed, int32_t directionClass,
                                      const qel::Vector3& axis, const PushPullCones& cones);
// The ball-roll target velocity from the player's offset A from the ball:
// along the ball's tangent m = A x up (-heading when A is too short), turned
// as the push-pull one, normalised and times `cap`.
qel::Vector3 PLAYER_BallRollTargetVelocity(const PushPullCones& cones, const Player* player, float angle, int32_t cap,
                                           int32_t directionClass, const qel::Vector3& offset);
// The drive forces at `point` toward `target` (local players only).
void PLAYER_PushPullApplyForce(Agent* agent, Body* body, const qel::Vector3& point, const qel::Vector3& target);
void PLAYER_BallRollApplyForce(Agent* agent, Body* body, const qel::Vector3& point, const qel::Vector3& target,
                               float cap);
// The two blend values of a velocity in the player's frame: scaled by
// 1 / fullScale (0 for a full scale of 0), turned a quarter turn, clamped to
// [-1, 1], the second negated.
void PLAYER_PushPullBlend(const qel::Vector3& right, const qel::Vector3& up, const qel::Vector3& velocity, float out[2],
                          float fullScale, const qel::Vector3& heading);
inline void PLAYER_BallRollBlend(const qel::Vector3& right, const qel::Vector3& up, const qel::Vector3& velocity,
                                 float out[2], float fullScale, const qel::Vector3& heading) {
    PLAYER_PushPullBlend(right, up, velocity, out, fullScale, heading);
}
// The playback rate for a contact speed: 1.0 up to 1.0, then from the rest
// rate to the full rate by speed / fullSpeed (the full rate for a full speed
// of 0).
float PushPull_PlaybackRate(float speed, float fullSpeed, float rateAtRest, float rateAtFull);
// The ball roll's blends and playback rate from the ball's surface under the
// player (the ball's centre when the player stands right over it).
void PLAYER_BallRollAnimate(Agent* agent, Body* ballBody);
// Activity 191 after-enter (shared): the ball-roll state callback.
void PSCAF_A_BallRoll_InstallCallback(Agent* agent);
// Activity 191 per frame: the ball-roll drive (a replica only animates).
void PSCAF_P_BallRoll_Roll(Agent* agent);

// The partner attached its player to `object` (the attach packet's
// receiver, installed by PLAYER_InstallObjectAttachPacket): this machine's
// player lets go of the same object, the partner's replica takes it over and
// this machine hands the object's control to the partner.
void PLAYER_ReceiveObjectAttach(Instance* player, Instance* object);
void PLAYER_InstallObjectAttachPacket();
