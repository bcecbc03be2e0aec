/*
 * Turns typed reaction and move payloads into state requests on an enemy's state machine. The
 * request functions end in one of two templates: RequestOnLayer takes a layer and a state name,
 * RequestMainObject takes a state object for the main layer, and RequestMain looks a name up
 * before calling the latter. Both templates fetch the enemy's data block, wrap the payload in a
 * request and pass it on with the block's behavior context. Nothing is stored here, and the state
 * machine's answer is returned unchanged.
 */
#include "ai/enemy_requests.h"

#include "ai/enemy_data_block.h"
#include "ai/state/enemy_state_registry.h"

namespace {

// The state name goes to the state machine as it is, together with the layer; the main-layer path
// below instead finds the state in EnemyStateRegistry first.
template <class T>
bool RequestOnLayer(Instance* enemy, int32_t layer, const char* state, const T& payload, int32_t mode) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return false;
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    return block->stateMachine.RequestNamedState(enemy, block->behaviorContext, layer, state, &request, mode);
}

// The request is a local, and callers such as ENEMY_RequestLand pass a local payload too, so
// neither address may be used once RequestMainState has returned.
template <class T>
bool RequestMainObject(Instance* enemy, const EnemyState* state, const T& payload, int32_t mode) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return false;
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    return block->stateMachine.RequestMainState(enemy, block->behaviorContext, state, &request, mode);
}

// By name: the registered state of that name (none: the empty state).
template <class T>
bool RequestMain(Instance* enemy, const char* state, const T& payload, int32_t mode) {
    return RequestMainObject(enemy, EnemyStateRegistry::FindState(state), payload, mode);
}

}  // namespace

bool ENEMY_RequestMoveHit(Instance* enemy, const EnemyMoveHitSwitchData& payload, int32_t mode) {
    // The moving hit is an upper-body reaction: the legs keep their state.
    return RequestOnLayer(enemy, 1, "MoveHit", payload, mode);
}

bool ENEMY_RequestLand(Instance* enemy, const char* state, uint8_t variant, int32_t mode) {
    EnemyLandSwitchData payload;
    payload.variant = variant;
    return RequestMain(enemy, state, payload, mode);
}

// `value` is cast to a pointer without a check, so it has to be the address of an Instance or
// zero.
bool ENEMY_RequestGrappledTugged(Instance* enemy, Instance* grappler, uintptr_t value) {
    // The grapple's value is its end, the instance the tug keeps on a bone.
    EnemyGrappledTuggedSwitchData payload;
    payload.puller = grappler;
    payload.grappleEnd = reinterpret_cast<Instance*>(value);
    return RequestMain(enemy, "GrappledTugged", payload, EnemyStateMachine::kReplace);
}

bool ENEMY_RequestCornerMove(Instance* enemy, int32_t layer, const char* state,
                             const EnemyMoveCornerMoveSwitchData& payload, int32_t mode) {
    return RequestOnLayer(enemy, layer, state, payload, mode);
}

bool ENEMY_RequestCornerState(Instance* enemy, int32_t layer, const char* state,
                              const EnemyMoveCornerMoveSwitchData& payload) {
    return RequestOnLayer(enemy, layer, state, payload, 0);
}

bool ENEMY_RequestSpecialMove(Instance* enemy, int32_t layer, const char* state,
                              const EnemyMoveSpecialMoveSwitchData& payload, int32_t mode) {
    return RequestOnLayer(enemy, layer, state, payload, mode);
}

// The result is either a literal or the caller's own `state` pointer, so that string must stay
// valid as long as the result is used. Kind 3 gives "MeleeWindup" whatever `state` says; kind 0
// gives `state` back.
const char* ENEMY_AttackStateName(int32_t attackKind, const char* state) {
    if (attackKind == 1 || attackKind == 3) return "MeleeWindup";
    if (attackKind == 2) return "Attack";
    return state;
}

bool ENEMY_RequestAttack(Instance* enemy, int32_t attackKind, const char* state,
                         const EnemyAttackSwitchData& payload, int32_t mode) {
    return RequestMain(enemy, ENEMY_AttackStateName(attackKind, state), payload, mode);
}

bool ENEMY_RequestHit(Instance* enemy, const EnemyHitSwitchData& payload, int32_t mode) {
    return RequestMain(enemy, "Hit", payload, mode);
}

bool ENEMY_RequestSearchIdle(Instance* enemy, const EnemySearchIdleSwitchData& payload, int32_t mode) {
    return RequestMain(enemy, "SearchIdle", payload, mode);
}

// Skips the mapping of ENEMY_AttackStateName, so the named state is requested whatever the
// attack's kind is.
bool ENEMY_RequestAttackByName(Instance* enemy, const char* state, const EnemyAttackSwitchData& payload,
                                         int32_t mode) {
    return RequestMain(enemy, state, payload, mode);
}

bool ENEMY_RequestAttackState(Instance* enemy, const EnemyAttackDef* attack, int32_t aimMode, const char* state,
                              int32_t attackSlot, int16_t marker, uint8_t snapToMarker) {
    EnemyAttackSwitchData payload;
    payload.definition = attack;
    payload.aimMode = aimMode;
    payload.marker = marker;
    payload.snapToMarker = snapToMarker;
    payload.attackSlot = attackSlot;
    // A null definition counts as kind 0, which keeps `state`; the payload then still goes out,
    // with a null definition in it.
    return ENEMY_RequestAttack(enemy, attack != nullptr ? attack->kind : 0, state, payload, EnemyStateMachine::kReplace);
}

bool ENEMY_RequestHostAnimation(Instance* enemy, const char* state, const EnemyHostAnimationSwitchData& payload) {
    return RequestMain(enemy, state, payload, EnemyStateMachine::kReplace);
}

bool ENEMY_RequestSplat(Instance* enemy, const qel::Vector3& normal, int32_t variant) {
    EnemySplatSwitchData payload;
    // Only x, y and z are taken from the contact normal; w is set to 0 whatever the caller left in
    // it.
    payload.normal = qel::Vector3(normal.x, normal.y, normal.z, 0.0f);
    payload.variant = variant;
    return RequestMain(enemy, "Splat", payload, 0);
}

bool ENEMY_RequestAnimTurn(Instance* enemy, const EnemyState* state, const EnemyAnimTurnSwitchData& payload,
                           int32_t mode) {
    return RequestMainObject(enemy, state, payload, mode);
}

bool ENEMY_RequestNavMove(Instance* enemy, const EnemyState* state, const EnemyMoveSwitchData& payload, int32_t mode) {
    return RequestMainObject(enemy, state, payload, mode);
}
