// Small routines the player, gear and combat code share: the turn class of a
// heading change, the point-record test the targeting lists use, starting a
// sound by its data id, a heading record's direction, the downward push on
// what a player stands on and the anchor point a script hands the player.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct PointRecord;
struct SoundHandle;
struct EngagementPointRecord;
class PlayerEngagement;
namespace qel {
class IAnchor;
}

// The classes of the turn from one heading to another: within a quarter turn
// either side, at or beyond three eighths of a turn either side, and the two
// sides between. What each means is up to the caller.
inline constexpr int32_t kTurnClassAhead = 0x1000001;
inline constexpr int32_t kTurnClassBehind = 0x1000002;
inline constexpr int32_t kTurnClassPositive = 0x1000003;   // [pi/4, 3pi/4)
inline constexpr int32_t kTurnClassNegative = 0x1000004;   // (-3pi/4, -pi/4]
// d = AngleDifference(from, to), against the single-precision bounds pi/4
// and 3pi/4; 0 for a NaN difference.
int32_t PLAYER_ClassifyTurn(float from, float to);

// The record is enabled (flag bit 0), names a live instance whose second
// flag word has neither bit of 0x2200000, and that instance answers query
// 30 with something.
bool HandleRecord_AnswersQuery30(const PointRecord* record);

// Starts the sound definition of a loaded data id on the global owner list
// with `value` as its delay; an id whose data is not loaded leaves out empty.
SoundHandle& PLAYER_StartSoundById(SoundHandle& out, int32_t soundId, float value);

// out = the direction of the heading (Vector3FromHeading); false when either
// pointer is null.
bool HeadingRecord_GetDirection(const float* heading, qel::Vector3* out);

// The push the player code applies to an instance it touches: (context, the
// one pushed, the one pushing, point, a record or null, the push, a result
// or null). Installed by the player's contact code; none: nothing is pushed.
using PlayerPushRoutine = void (*)(void* context, Instance* pushed, Instance* by, const qel::Vector3& point,
                                   const void* record, const qel::Vector4& push, void* result);
void PLAYER_SetPushRoutine(PlayerPushRoutine routine);
// For an amount above 0: `other` is pushed down by `amount` at the point.
void PLAYER_ApplyDownwardPush(void* context, Instance* instance, Instance* other, float amount,
                              const qel::Vector3& point);

// The player of the instance (when it has one) takes the anchor's position
// as its pending point (moveVector, which a movement reset clears).
void PlayerScript_SetAnchorPoint(Instance* instance, const qel::IAnchor* anchor);

// Where a pose comes from: a stored position and rotation while the override
// flag is set, else the instance's.
struct PoseSource {
    Instance* instance = nullptr;
    uint8_t override = 0;
    qel::Vector3 position;
    qel::Vector3 rotation;   // Euler angles, z the heading
};
inline constexpr float kPoseSourceStickThreshold = 0.25f;
// The source's position and rotation: a player instance's position is
// raised by its object data's height; with `useStick`, a player whose move
// stick is past kPoseSourceStickThreshold takes the stick's world heading as
// the rotation's z. Nothing is written without a source or an instance.
void PoseSource_Get(const PoseSource* source, qel::Vector3* position, qel::Vector3* rotation, bool useStick);

// The engagement a partner's machine reports (ObjectEngagePacket's receive
// path): the player's engagement record takes the instance, its engagement
// point (position and point record, with the point's index in the object's
// list) and the item held. True when the record then holds the instance.
bool ObjectEngage_Apply(PlayerEngagement* record, Instance* instance, const qel::Vector4& position,
                        const EngagementPointRecord* data, Instance* other);

// Every effect the instance owns takes `value` (FX_SetInstanceEffectsValue,
// every id).
void INSTANCE_SetEffectSlotsValue(Instance* instance, int32_t value);
