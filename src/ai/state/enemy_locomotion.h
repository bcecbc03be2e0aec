// What the locomotion states (MoveIdle, MoveToPosition, StepToPosition,
// MoveTurn) and FlyerMove share: their data handling, exit and messages, the
// request helpers, the predicates that sort states into families, turn
// blending, the wait-chain answer and the link transitions into the jump and
// corner states. Main thread only.
#pragma once
#include <cstdint>

#include "ai/route_points.h"
#include "ai/state/enemy_state.h"
#include "ai/state/enemy_state_records.h"
#include "core/math/vector.h"

struct Instance;
struct EnemyMessage;

// ---- shared state operations ----

// EnemyMoveData built in the record: every field zero but the payload copy,
// which takes its defaults.
void ENEMY_ConstructMoveData(EnemyStateDataRecord& record);
// The payload built with its defaults, then overwritten by as much of the
// requester's record as it holds.
void ENEMY_ConstructMoveSwitchData(EnemyStateSwitchBuffer& buffer, const EnemyStateSwitchRequest& request);
// The world moved by `offset`: the payload copy's start and goal and the
// turn start follow.
void ENEMY_TranslateMoveData(EnemyStateDataRecord& record, const qel::Vector3& offset);
// The locomotion exit after each state's own first step: leaving for a state
// outside the family clears the speed mode (unless locked) and the request.
void ENEMY_LocomotionExit(Instance* instance, const EnemyState* next);
// The messages the family answers: 212 always (the wait-chain answer);
// `stepping` adds 286 (nothing to do) and 287 (the contact step). True when
// handled.
bool ENEMY_HandleLocomotionMessage(Instance* instance, const EnemyMessage& message, bool stepping);

// A locomotion state class with its payload type; `Translates` moves the
// stored positions with the world.
template <class Switch, bool Translates>
class EnemyLocomotionStateOf : public EnemyStateOf<EnemyMoveData, Switch> {
public:
    void ConstructData(EnemyStateDataRecord& record) const override { ENEMY_ConstructMoveData(record); }
    void ConstructSwitchData(EnemyStateSwitchBuffer& buffer, const EnemyStateSwitchRequest& request) const override {
        if constexpr (std::is_same_v<Switch, EnemyMoveSwitchData>) {
            ENEMY_ConstructMoveSwitchData(buffer, request);
        } else {
            EnemyState::ConstructSwitchData(buffer, request);
        }
    }
    void TranslateData(EnemyStateDataRecord& record, const qel::Vector3& offset) const override {
        if constexpr (Translates) ENEMY_TranslateMoveData(record, offset);
    }

protected:
    constexpr EnemyLocomotionStateOf(const char* stateName, int32_t basePriority)
        : EnemyStateOf<EnemyMoveData, Switch>(stateName, basePriority) {}
    ~EnemyLocomotionStateOf() = default;
};

// ---- requests ----

// On `layer` of the instance's machine, without payload, with the data mode.
bool ENEMY_RequestLocomotionState(Instance* instance, int32_t layer, const EnemyState* state, int32_t mode);
// "EnemyMoveAttackSwitchData" {attack, slot, two flag words} with the request.
bool ENEMY_RequestMoveAttack(Instance* instance, int32_t layer, const EnemyState* state,
                             const EnemyMoveAttackSwitchData& payload, int32_t mode);
bool ENEMY_RequestMoveHalt(Instance* instance, int32_t layer);
bool ENEMY_RequestMoveHaltAnim(Instance* instance, int32_t layer, const AnimRef& anim);
// The state ended by itself: the behaviour tree hears it.
void ENEMY_ReportStateResult(Instance* instance, bool success);

// ---- predicates ----

bool IsJumpState(const EnemyState* state);
bool IsCornerState(const EnemyState* state);
// Neither a locomotion state (MoveIdle, MoveToPosition, StepToPosition,
// MoveTurn, MoveHalt) nor a jump or corner state.
bool IsNonLocomotionState(const EnemyState* state);
bool ENEMY_IsMovingCombatState(const Instance* instance);
bool ENEMY_IsInJumpSequence(const Instance* instance);
bool ENEMY_IsInCornerJump(const Instance* instance);
bool ENEMY_IsInCornerWalk(const Instance* instance);
bool ENEMY_IsInJumpOrCornerJump(const Instance* instance);

// ---- turning ----

// The yaw to `direction` as a share of `angleDeg`, clamped to -1..1; 0 for
// a direction without length. An angle of 0 answers the yaw's sign (0 for
// no yaw).
float ENEMY_TurnBlend(const Instance* instance, const qel::Vector3& direction, float angleDeg);
float ENEMY_TurnBlendToPoint(const Instance* instance, const qel::Vector3& point, float angleDeg);

// ---- links ----

// The corner definitions of a movement definition's corner record (byte 144):
// for a falling link (the end lower than the start) and a rising one, each
// walked and jumped.
inline constexpr uint32_t kCornerFalling = kEnemyCornerDefinitionOffsets[0];
inline constexpr uint32_t kCornerFallingJumped = kEnemyCornerDefinitionOffsets[1];
inline constexpr uint32_t kCornerRising = kEnemyCornerDefinitionOffsets[2];
inline constexpr uint32_t kCornerRisingJumped = kEnemyCornerDefinitionOffsets[3];
// The corner definition for the link (a jump entry's layout: its animation
// at +8, gravity at +20, apex height at +24); the jump entry
// ENEMY_SelectJumpEntry picks when the definition has no corner record or
// the chosen definition has no animation.
const JumpEntry* ENEMY_GetCornerDefinition(const Instance* instance, const void* moveDef, const qel::Vector3& linkStart,
                                           const qel::Vector3& linkEnd, bool jump);
// The jump states: JumpAlign when the enemy faces the link by more than the
// entry's alignment angle, else JumpStart.
void ENEMY_StartJumpLink(Instance* instance, int32_t layer, const void* moveDef, const RouteFollowResult& result,
                         const EnemyState* fromState);
// The corner states: CornerAlign, or CornerJumpStart / CornerWalkStart /
// CornerWalk.
void ENEMY_StartCornerLink(Instance* instance, int32_t layer, const EnemyMoveData& data,
                           const RouteFollowResult& result);

// ---- deciding and turning (MoveIdle, MoveToPosition, MoveTurn) ----

// One follower step and what it means: 0 nothing, 1 success, 2 step to the
// goal, 3 walk, 4 turn first, 5 jump link, 6 corner link.
int32_t ENEMY_DecideLocomotion(RouteFollowResult& result, Instance* instance, EnemyMoveData& data, int32_t layer,
                               int32_t flag);
struct EnemyFaceResult;
// A turn toward `direction` through "MoveTurn" with the definition's sets
// (mode 0 both, 1 the plain set, 2 the animated set), a distance limit of
// the root of `maxDistanceSquared` (none when negative). Nothing without a
// definition.
EnemyFaceResult ENEMY_MoveTurnTowards(Instance* instance, const EnemyMoveData& data, const qel::Vector3& direction,
                                      float minAnimatedDegrees, int32_t mode, float maxDistanceSquared);
// The final facing is more than its tolerance away: a turn toward it starts
// (true).
bool ENEMY_FaceFinalDirection(Instance* instance, const EnemyMoveData& data);
// The tactical callout on entering MoveToPosition: "foolhardy" for a target
// closer than 200 across, else "advance" or "flank" by the cosine between
// the target's and the goal's directions. The cue played (null for none).
const char* ENEMY_MoveCallout(Instance* instance, const qel::Vector3& goal, int32_t calloutKind);

// ---- steps (StepToPosition) ----

// The set's step for a sector 1..8 (sector 1 the forward step, or the loop
// with `forwardStep` clear; 2, 4, 6 and 8 fall back to their neighbour 3 or
// 7); null when the chosen entry is empty or the sector is none.
const AnimRef* ENEMY_StepAnim(const Instance* instance, const MoveAnimSet* set, int32_t sector, bool forwardStep);
// Plays the sector's step (slot 0, no restart); false when there is none.
bool ENEMY_PlayStepAnim(Instance* instance, const MoveAnimSet* set, int32_t sector);

// ---- the contact step ----

// Message 287: while a route is followed, a contact across the way to the
// carrot tries a step over the obstacle.
void ENEMY_HandlePush(Instance* instance, const qel::Vector3& contactVector);
// The step's three probes (the object data's step height and length): up
// clear, across clear against the contact, down onto a mesh face; the face
// point in `out`.
bool ENEMY_ProbeStep(qel::Vector3& out, const Instance* instance, const qel::Vector3& vector, const qel::Vector3& up);
