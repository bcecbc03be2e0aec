// Playback rates and small timer slots of the player's first agent: the swim
// rate by depth and stick, the rate that matches a distance or turn speed,
// the rate the ammunition sets, the stored time; and the one-line readers
// they share (ammunition value, typed value, stick fraction, move-target time).
#pragma once
#include <cstdint>

namespace qel {
struct Vector3;
struct Quat;
}
class Agent;
class AnimProcessor;
class PlayerAmmo;
struct Instance;
struct Player;
struct PlayerObjectData;
struct TuningData;

// Activity 67 per-frame: without water 1; else the depth fraction between the
// swim depth limits (1 when high <= low) eases the stick into a rate between
// properties 146 and 147, a speed above 2 divided by the animation's own.
void PSCAF_P_Swim_AnimRate(Agent* agent);
// Activity 70 per-frame: property 350 (distance per second), else 349
// (angle per second), over the animation's own speed, in [0.1, the cap]; 1
// when both are 0 or the animation has no speed of its own.
void PSCAF_P_Anim_RateFromDistance(Agent* agent);
// Activity 73 (all four entry slots): 1 + the value of ammunition type 6
// when type 5 has none, else type 6's count times its rate.
void PSCAF_Anim_RateFromAmmo(Agent* agent);
// Activity 76 exit: the game's millisecond ticks as 30 Hz frames, stored in
// the agent.
void PSCAF_X_Timer_Store(Agent* agent);

// The rates above as plain arithmetic (tests and other slots use them).
// Swim: `depth` against [low, high], `stick` 0..1, the rates of properties
// 146 and 147 and the animation's own speed (0: the rate stays as it is).
float Swim_AnimRate(float depth, float low, float high, float stick, float slow, float fast, float natural);
// Speed over the natural speed in [0.1, maximum] (a maximum below 0.1 is
// 0.1); 1 for a speed of 0 or a natural speed that is 0 or not finite.
float Anim_RateForSpeed(float speed, float natural, float maximum);

// The processor's playback rate (null: nothing).
void Anim_SetRate(AnimProcessor* processor, float rate);
// 0 without a row, for a locked row while the relic power is off and above
// type 13; else (loaded + spare) times the type's factor for types 2-9 and
// 11-13, 0 for the others.
float Ammo_TypeValue(const PlayerAmmo& ammo, int32_t type);
// Kinds 1 and 2 as floats, 3 and 4 as they are, 5 as 1 or 0; with
// `floatOnly` only kinds 3 and 4 (others 0). Null: 0.
float Value_ReadFloat(const TuningData* value, bool floatOnly);
// 0 when hi <= lo; else (horizontal distance(a, b) - bias) / (hi - lo) in
// [-1, 1].
float Stick_Fraction(const qel::Vector3& a, const qel::Vector3& b, float lo, float bias, float hi);
// The time left to the agent's move target: with `reset` its distance over
// the object data's target speed (0 for a speed of 0), else the stored time
// less the frame time; stored, and the processor's root aims at the target
// over that time (at least a frame).
float Anim_TargetTime(Agent* agent, bool reset);
void Anim_TargetTimeReset(Agent* agent);

// A slot's countdown: runs down by the frame time each call, held in
// [0, the slot tuning's countdownMaximum] (0 without the tuning).
struct ActivityCountdown {
    float countdown = 0.0f;
};
void Timer_Countdown(ActivityCountdown& timer, const Player* player);
// A move started soon after a landing counts once: when the instance moved
// further across the ground this frame than the frame time at the moving
// speed, and fewer than `timeLimit` seconds of frames have passed since the
// landing stamp, the stamp's flag is set; a flag that was clear adds
// `amount` to the player's moving total. A set flag stays set.
void Player_AccumulateMoving(Player* player, float timeLimit, float amount);
// The root offset of the processor's current animation at `time` (its own
// units), x negated while the processor plays mirrored, turned into the
// world by the instance's rotation. False (out zero) without an animation.
bool AnimPose_WorldOffset(qel::Vector3& out, const AnimProcessor* processor, const Instance* instance, float time);
// The stored attach frame moved by the slot tuning's water offset, its
// height at most the water's surface (the still surface plus the wave height
// there). False, and nothing written, without a water volume.
bool Water_StoredFrameClamp(Agent* agent, qel::Vector3& point, qel::Quat& rotation);
// The object data's slot value at 840; 0 without object data or for a value
// that is not finite.
float Object_DataValue840(const PlayerObjectData* data);
