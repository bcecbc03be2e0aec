// How the player turns each update: the heading modes (toward the stick,
// away from it, toward a target, a point or a stored heading, by an amount,
// at a turning animation's pace) and the sum of the outside pushes the
// movement adds to the motion.
//
// The pushes are not the movement requests the state control leaves
// (Player::SumMoveRequests): those are the states' own moves; these are the
// short impulses and timed shoves from outside. Both are kept.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

class Agent;
class Player;
struct Instance;
struct PlayerObjectData;
struct PlayerTurnAnimEntry;

// One outside push: kind 1 (an impulse in the local frame), 2 (an impulse
// in the reference segment's frame) or 3 (a timed shove); 0 is empty. For
// kinds 1 and 2 the value is the decay code, for kind 3 the updates left.
struct PlayerPush {
    qel::Vector4 vector;
    uint32_t kind = 0;
    float value = 0.0f;
};

inline constexpr int32_t kPlayerPushes = 4;
inline constexpr uint32_t kPlayerPushImpulse = 1;
inline constexpr uint32_t kPlayerPushSegmentImpulse = 2;
inline constexpr uint32_t kPlayerPushShove = 3;

// The heading state of a player. The heading mode itself is the player's
// facing mode (Player::facingMode), switched through Player::SetFacingMode.
struct PlayerHeading {
    float turnRate = 0.0f;       // 1/4096 turn per frame; 0: the mode's default on first use
    float inputHeading = 0.0f;   // the stick's heading in the world (radians)
    float inputAngle = 0.0f;     // the stick's angle against the character
    float turnTarget = 0.0f;     // mode 9 heading, mode 10 remaining turn, mode 12 animated heading
    qel::Vector4 facePoint;      // mode 4's point; its z is mode 5's heading
    qel::Vector4 turnPoint;      // mode 16's point while the stick rests
    PlayerPush pushes[kPlayerPushes];
};

// What PLAYER_UpdateHeading answers while the stick turns the player.
inline constexpr int32_t kPlayerHeadingTurning = 0x1000000;
// Smallest stick magnitude that counts as pushed for the turn in place.
inline constexpr float kPlayerStickEpsilon = 1.19209e-07f;
// The fastest a turning animation turns the player (radians per frame).
extern float g_playerTurnAnimMaxRate;

// The dispatcher: one update of the player's heading mode, after the analog
// trigger (Player::analogTrigger) and the facing record (the stick's
// relative angle and heading) are refreshed. Answers kPlayerHeadingTurning
// while the facing record's turn amount is not 0.
int32_t PLAYER_UpdateHeading(Player* player);
// The modes' turns.
void PLAYER_SmoothTurn(Player* player);
void PLAYER_TurnToHeading(Player* player, float heading);
void PLAYER_TurnToInput(Player* player);
void PLAYER_TurnFromInput(Player* player);
void PLAYER_TurnToTargetHeading(Player* player);
void PLAYER_TurnByAmount(Player* player);
void PLAYER_TurnWithAnimation(Player* player);
void PLAYER_TurnFromSideInput(Player* player);
void PLAYER_TurnInPlace(Player* player, float heading);
void PLAYER_TurnInPlaceAway(Player* player);
// a - b wrapped into -pi..pi.
float PLAYER_HeadingDifference(float a, float b);
// The turn rate (radians per frame unit) that ends `angle` of turn with the
// current turning animation: 0 outside mode 12, without a table or an entry
// for the animation and frame; at most `largest`.
float PLAYER_AnimTurnRate(Player* player, float angle, float largest);
// The first entry of the table for `anim` whose frame window holds `frame`
// (a window with first > last wraps); null when none.
const PlayerTurnAnimEntry* PLAYER_FindTurnAnimEntry(const PlayerObjectData* data, uint32_t anim, uint32_t frame);

// The pushes summed into `out`. World: kinds 2 and 3 as they are, kind 1
// turned by the reference segment. Local: kinds 1 and 3 as they are, kind 2
// turned by the reference segment with its y negated. Impulses decay,
// shoves count down.
void PLAYER_SumPushesWorld(Player* player, Instance* instance, qel::Vector3& out, PlayerPush* pushes, int32_t count);
void PLAYER_SumPushesLocal(Player* player, Instance* instance, qel::Vector3& out, PlayerPush* pushes, int32_t count);
void PLAYER_TurnTowards(Agent* agent, float heading);

// The steering direction the animation graph reads, in the player's frame.
extern qel::Vector3 g_scSteeringVector;
// Publishes the steering direction (x, y, z of `vector`; w is not kept) for
// the animation graph: every writer goes through it.
void ANIM_SetSteeringVector(const qel::Vector4& vector);

// The facing modes (Player::facingMode) the turns switch between.
inline constexpr int32_t kFacingTurnToMove = 9;
inline constexpr int32_t kFacingInPlace = 13;
inline constexpr int32_t kFacingPivot = 14;
inline constexpr int32_t kFacingInPlaceToward = 16;
inline constexpr int32_t kFacingInPlaceAway = 17;
