// What the enemy states share to move the body: starting an animation in a
// slot of the enemy's animation controller, choosing one of a weighted list,
// choosing and playing a turn animation for an angle, turning gradually
// towards a direction, deciding between an animated turn and a plain
// rotation, the locomotion request, and a few predicates. Angles are radians
// (positive to the left) unless a name says degrees. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_object_data.h"
#include "core/math/vector.h"

namespace qel {
struct Quat;
}

struct AnimRequest;
struct Instance;
class EnemyState;

// ---- animations ----

// Entry `id` of the instance's animation table (its object's request table),
// or null for a negative or out-of-range id.
const AnimRequest* INSTANCE_GetAnimListEntry(const Instance* instance, int32_t id);
// The whole root displacement of the first animation of entry `id` (w = 0);
// zero when the entry or its animation is missing.
void INSTANCE_GetAnimRootMotion(qel::Vector3& out, const Instance* instance, int32_t id);
// The first animation of entry `id`: its record, null when the entry is
// missing or empty or its animation is not loaded.
struct AnimationData;
const AnimationData* INSTANCE_GetAnimRecord(const Instance* instance, int32_t id);
// The root turn of the first animation of entry `id` (its header's rotation
// vector as a quaternion) to `out`; false, `out` untouched, when the entry
// or its animation is missing.
bool INSTANCE_GetBoneListPosition(qel::Quat& out, const Instance* instance, int32_t id);
// The key count and frame time of the first animation of entry `id`; false
// (both 0) when the entry or its animation is missing.
bool INSTANCE_GetAnimTiming(const Instance* instance, int32_t id, int32_t& outFrames, int32_t& outFrameTime);
// The enemy's controller plays `anim` (EnemyAnimController::PlayAnimation);
// nothing for an instance that is no enemy.
void ENEMY_PlayAnimation(Instance* instance, const AnimRef& anim, int32_t slot, bool restart, Instance* target,
                         float blendTime, float speed, bool keepAlignment);
// The usual form: slot 0, restart, no target, the animation's own blend,
// normal speed.
void ENEMY_PlayAnimation(Instance* instance, const AnimRef& anim);
// One entry of `list` drawn by weight from the global generator: its
// animation, with its interruptible byte and its duration (-1 when it has
// none). Null (duration -1, interruptible untouched) for no list, no entries
// or no weight. Weights are summed in 64 bits, so lists whose weights
// overflow 32 bits still draw inside the list.
const AnimRef* ENEMY_ChooseWeightedAnim(uint8_t* outInterruptible, int32_t* outDuration, const Instance* instance,
                                        const EnemyWeightedAnimList* list);

// ---- turning ----

// The animated turns an idle animation record keeps in its fixed place,
// or null when the record is missing or that set is not usable.
const TurnAnimSet* ENEMY_GetTurnAnimSet(const Instance* instance, const EnemyIdleAnimRecord* record);
// From the enemy's facing to `direction`, wrapped into -pi..pi.
float ENEMY_YawTo(const Instance* instance, const qel::Vector3& direction);
// The turn animation of `set` for `angle` and its nominal angle (plus or
// minus pi/4, pi/2 or pi); an angle of 0 turns right. Null when none is set.
const AnimRef* ENEMY_ChooseTurnAnim(const Instance* instance, const TurnAnimSet* set, float angle, float* outAngle);
// Plays the chosen turn in slot 0 and aligns the enemy to the facing it has
// after the nominal turn; returns the nominal angle (0 when nothing played).
float ENEMY_StartTurn(Instance* instance, const TurnAnimSet* set, float angle);
// The blend parameter of the instance's animation component (nothing
// without one): the turn and corner states drop it to 0.0 for a turn whose
// set's blend flag is 0 and put it back to 1.0 when they end.
void ENEMY_SetAnimBlendParameter(Instance* instance, float value);
// Rotates about the up axis towards `direction` (less `yawOffset`) by at most
// the rate times the state machine's update interval.
void ENEMY_TurnTowards(Instance* instance, const qel::Vector3& direction, float degreesPerUnit, float yawOffset);

struct EnemyFaceResult {
    uint8_t turned = 0;
    uint8_t usedAnimatedSet = 0;
    uint8_t requestAccepted = 0;
    uint8_t turnAnimStarted = 0;
};
// Faces `direction`: beyond `minAnimatedDegrees` with an animation (the
// animated set when it has room and is not too long a walk, else the plain
// set), requesting `turnState` with the turn when one is named (pushed when
// `pushFlag` is set) or playing it at once; from `minTurnDegrees` on by
// rotation; closer than that not at all. A maximum distance below 0 sets no
// limit; rooms of 0 or less skip the room test.
EnemyFaceResult ENEMY_FaceDirection(Instance* instance, const qel::Vector3& direction, const char* turnState,
                                    const EnemyState* followUp, float degreesPerUnit, float minAnimatedDegrees,
                                    float minTurnDegrees, const TurnAnimSet* animatedSet, const TurnAnimSet* turnSet,
                                    float forwardRoom, float sideRoom, bool pushFlag, float maxAnimatedDistance);
// The same towards a point.
EnemyFaceResult ENEMY_FacePoint(Instance* instance, const qel::Vector3& point, const char* turnState,
                                const EnemyState* followUp, float degreesPerUnit, float minAnimatedDegrees,
                                float minTurnDegrees, const TurnAnimSet* animatedSet, const TurnAnimSet* turnSet,
                                float forwardRoom, float sideRoom, bool pushFlag, float maxAnimatedDistance);
// How far the turn animation ENEMY_ChooseTurnAnim would pick moves the root
// (0 when there is none or it is not loaded).
float ENEMY_AnimatedTurnDistance(const Instance* instance, const TurnAnimSet* set, float angle);
// True without a test when either room is 0 or less; otherwise the enemy's
// collision sphere is swept ahead (up to three steps of its radius within
// `forwardRoom`) and to the side of the turn (up to two within `sideRoom`)
// against the level's meshes and the world's geometries, and true only when
// nothing blocks.
bool ENEMY_HasRoomToTurn(const Instance* instance, float angle, float forwardRoom, float sideRoom);
// The turn states' request on the main layer (mode 0 replace, 1 push).
struct EnemyAnimTurnSwitchData;
bool ENEMY_RequestAnimTurnByName(Instance* instance, const char* stateName, const EnemyAnimTurnSwitchData& payload,
                            int32_t mode);

// ---- locomotion request ----

// Only while the speed mode is 0: the mode becomes 1 unless locked, and the
// definition is named (also when locked).
void ENEMY_SetLocomotionRequest(Instance* instance, const void* moveDef);
// The definition is cleared; the mode becomes 0 unless locked.
void ENEMY_ClearLocomotionRequest(Instance* instance);

// ---- predicates ----

bool ENEMY_IsInMoveState(const Instance* instance, int32_t layer);
// "CombatStep", "CombatStepBack", "CombatStepTurn" or "Sidestep".
bool IsCombatStepState(const EnemyState* state);
bool ENEMY_IsRegenerateState(const EnemyState* state);
// No health component, or health of 0 or less.
bool ENEMY_HasNoHealth(const Instance* instance);
// A kind-1 reference whose request loops.
bool ENEMY_IsAnimLooping(const Instance* instance, const AnimRef& anim);
// 2 x distance / time^2; 0 for a time of 0.
float ENEMY_AccelerationFor(float distance, float time);
// Tilted beyond the limits (radians) without being turned over.
bool ENEMY_IsTilted(const qel::Vector3& rotation, float pitchLimit, float rollLimit);
// The movement definition's animation set for the enemy's tilt: its tilted
// set (the record at byte 144) when it has one and the enemy leans beyond
// the definition's tilt limit (degrees at byte 140, used only up to pi),
// otherwise its normal set (from byte 4 of the record at byte 16). Null
// without a definition.
const void* ENEMY_ChooseMoveAnimSet(const Instance* instance, const void* moveDef);
// The route flags of a movement definition: 4 when its first area filter
// (the record at byte 152) is in use, plus 2 when its second one (at byte
// 220) is; a filter is in use when its 16-bit word at +10 is not -1. 0
// without a definition.
int32_t ENEMY_RouteAvoidFlags(const Instance* instance, const void* moveDef);
