/*
 * Decides how an enemy answers an announced attack. ENEMY_ReactToIncomingAttack filters the attack
 * and hands it to one of two paths; a path checks arc and current state, remembers the attacker,
 * then draws one random number that picks a dive, a guard response, an evade or nothing. Guard
 * responses and evades are only written to the guard record in the enemy's data block, which both
 * paths share, so neither can start while that record is busy.
 */
#include "ai/enemy_reactions.h"

#include <cmath>

#include "ai/behavior/enemy_evade_spot.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_requests.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_services.h"
#include "ai/state/enemy_state_registry.h"
#include "core/math/random.h"
#include "instance/record/instance.h"

namespace {

// How long an attacker that set off a reaction is not reacted to again.
constexpr float kThreatMemory = 30.0f;
// How long an evade move counts as under way.
constexpr float kEvadeMoveDuration = 30.0f;
constexpr float kPanicDiveValue = 90.0f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kDegreesToRadians = 0.017453292f;

// A yaw of 0 faces along negative y, and a quarter turn faces along positive x.
qel::Vector3 Facing(const Instance* enemy) {
    const float yaw = enemy->rotation.z;
    return qel::Vector3(std::sin(yaw), -std::cos(yaw), 0.0f, 0.0f);
}

// The attacker lies within half the arc around the facing (any direction for
// an arc of 0 or less, or an attacker straight above or below).
bool WithinArc(const Instance* enemy, const Instance* attacker, float arc) {
    if (!(arc > 0.0f)) return true;
    const float dx = attacker->position.x - enemy->position.x;
    const float dy = attacker->position.y - enemy->position.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0f)) return true;
    const qel::Vector3 facing = Facing(enemy);
    // The clamp keeps rounding from pushing the cosine past 1, where acos gives NaN and the test
    // would fail. The arc is the full width in degrees: 90 accepts 45 to either side.
    const float c = std::fmax(-1.0f, std::fmin(1.0f, (facing.x * dx + facing.y * dy) / length));
    return std::acos(c) <= arc * kDegreesToRadians * 0.5f;
}

bool DivingOrGettingUp(const Instance* enemy) {
    return ENEMY_IsInState(enemy, "PanicDive") || ENEMY_IsInState(enemy, "Getup");
}

bool RecentlyThreatened(const RecentThreats& threats, const Instance* attacker) {
    for (const RecentThreats::Entry& entry : threats.entries)
        if (entry.attacker.Get() == attacker && entry.expiry.IsAfterNow()) return true;
    return false;
}

// The three chances of an attack kind: the first triple for kinds 2 and 6,
// the second for kind 1, none for the others.
void ChancesFor(const EnemyReactionParams& params, int32_t kind, float out[3]) {
    const int32_t first = kind == 2 || kind == 6 ? 0 : kind == 1 ? 3 : -1;
    for (int32_t i = 0; i < 3; ++i) out[i] = first < 0 ? 0.0f : static_cast<float>(params.chances[first + i]);
}

qel::Vector3 CourseOf(const EnemyAttackAnnouncement& attack) {
    // An attack announced without a course is taken to travel the way its attacker faces.
    if (!qel::Vector3IsZero(attack.course)) return attack.course;
    return Facing(attack.attacker);
}

bool TryDive(Instance* enemy, const EnemyAttackAnnouncement& attack) {
    const qel::Vector3 course = CourseOf(attack);
    return ENEMY_TryPanicDive(kPanicDiveValue, enemy, attack.attacker, GetThreatReactionComponent(enemy), &course,
                              0.0f);
}

void EvadePath(Instance* enemy, EnemyCombat& combat, const EnemyReactionParams& params,
               const EnemyAttackAnnouncement& attack) {
    Instance* attacker = attack.attacker;
    if (!WithinArc(enemy, attacker, params.arc) || DivingOrGettingUp(enemy)) return;
    // Remembered before the roll, so an attack that the roll leaves unanswered also silences this
    // attacker for the next 30 frames.
    combat.recentThreats.Add(attacker, kThreatMemory);
    const float roll = qel::GlobalRandomGenerator().NextFloat(0.0f, 100.0f);
    float chance[3];
    ChancesFor(params, attack.attackKind, chance);
    // One roll is held against stacked chances. With 20, 30 and 10, a roll below 20 guards or
    // dives, one from 20 to below 50 evades with variant 0, one from 50 to below 60 evades with
    // variant 1, and the rest do nothing.
    if (chance[0] > roll) {
        // Kind 6 shares the chances of kind 2 but not its guard response, so it dives.
        if (attack.attackKind == 2 && params.guardResponseCount > 0)
            combat.guard.StartGuardResponse(attacker, static_cast<float>(params.guardResponseCount));
        else
            TryDive(enemy, attack);
    } else if (roll < chance[0] + chance[1]) {
        ENEMY_TryEvade(enemy, attacker, &params, kHalfPi, 0);
    } else if (roll < chance[0] + chance[1] + chance[2]) {
        ENEMY_TryEvade(enemy, attacker, &params, kHalfPi, 1);
    }
}

void GuardBreakPath(Instance* enemy, EnemyDataBlock& block, const EnemyReactionParams& normal,
                    const EnemyAttackAnnouncement& attack) {
    EnemyCombat& combat = block.combat;
    GuardState& guard = combat.guard;
    Instance* attacker = attack.attacker;
    const EnemyReactionParams* params = &normal;
    if (guard.state == 3) {
        // A broken guard: the alternative parameters (the normal ones when the
        // data has none), and the guard starts over.
        if (!normal.alternative.IsNull()) params = normal.alternative.Get();
        // Clearing the target lets the same attacker past the test below, and state 0 lets a new
        // response start. A swap of parameters lasts for this call only.
        guard.state = 0;
        guard.target = qel::InstanceHandle{};
        guard.second = qel::InstanceHandle{};
    }
    // While the guard record still names this attacker, no threat entry and no roll are spent on
    // it.
    if (guard.target.Get() == attacker) return;
    if (!WithinArc(enemy, attacker, params->arc) || DivingOrGettingUp(enemy)) return;
    const qel::Vector3 d = attacker->position - enemy->position;
    // Height counts here, unlike in the arc test, and a distance equal to the range is already too
    // far.
    if (!(qel::Vector3Length(qel::Vector3(d.x, d.y, d.z, 0.0f)) < static_cast<float>(params->range))) return;
    combat.recentThreats.Add(attacker, kThreatMemory);
    const int32_t r = qel::GlobalRandomGenerator().NextInt(0, 99);
    // With a dodge chance of 30 and a sidestep chance of 20, r = 10 guards or dives when not
    // crouched, r = 40 evades and r = 60 does nothing. A crouched enemy skips the dodge, so for it
    // every r below 50 leads to the evade.
    if (block.crouched == 0 && r < params->dodgeChance) {
        if (params->guardResponseValue > 0)
            guard.StartGuardResponse(attacker, static_cast<float>(params->guardResponseValue));
        else if (TryDive(enemy, attack))
            return;
    }
    // Reached with the same r after a dive that failed, which makes the evade its fallback. It is
    // also reached after a guard response, but then the guard state is no longer 0 and
    // ENEMY_TryEvade turns the move down.
    if (r < params->dodgeChance + params->sidestepChance) ENEMY_TryEvade(enemy, attacker, params, 0.0f, 0);
}

}  // namespace

const EnemyReactionParams* GetReactionParams(const Instance* enemy) {
    return ENEMY_FindComponentAs<EnemyReactionParams>(ENEMY_GetCurrentComponentSet(enemy), kEnemySlotReaction);
}

const void* GetThreatReactionComponent(const Instance* enemy) {
    return ENEMY_FindComponent(ENEMY_GetCurrentComponentSet(enemy), kEnemySlotThreatReaction);
}

bool ENEMY_IsAttacking(const Instance* enemy) {
    if (ENEMY_IsInState(enemy, "Attack") || ENEMY_IsInState(enemy, "AttackTurn") || ENEMY_IsInState(enemy, "Fire"))
        return true;
    const EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return false;
    const EnemyState* pending = block->stateMachine.pending[0];
    // The null test comes first so that an empty slot can't match a lookup that finds no state.
    return pending != nullptr && (pending == EnemyStateRegistry::FindState("FinishAttack") ||
                                  pending == EnemyStateRegistry::FindState("FinishMoveAttack"));
}

void ENEMY_ReactToIncomingAttack(Instance* enemy, const EnemyAttackAnnouncement& attack) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    Instance* attacker = attack.attacker;
    if (block == nullptr || attacker == nullptr) return;
    EnemyCombat& combat = block->combat;
    if (attacker == combat.immuneTo) return;
    const EnemyReactionParams* params = GetReactionParams(enemy);
    if (params == nullptr) return;
    if (params->attackLock < 0 && ENEMY_IsAttacking(enemy)) return;
    if (RecentlyThreatened(combat.recentThreats, attacker)) return;
    if (!(attack.flags & (kAttackEvadable | kAttackGuardBreak))) return;
    // Gained before a path runs, so an attack from outside the arc or a roll that picks nothing
    // still counts. With both flags set, the guard-break path is taken.
    combat.OnAnimHit();
    if (attack.flags & kAttackGuardBreak) GuardBreakPath(enemy, *block, *params, attack);
    else EvadePath(enemy, combat, *params, attack);
}

bool ENEMY_TryEvade(Instance* enemy, Instance* attacker, const EnemyReactionParams* params, float angle,
                    int32_t variant) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr || params == nullptr || params->evadeSize < 1) return false;
    qel::Vector3 spot;
    if (!ENEMY_FindEvadeSpot(enemy, attacker, angle, variant, params->evadeSize, params->evadeLimits[0],
                             params->evadeLimits[1], spot))
        return false;
    GuardState& guard = block->combat.guard;
    if (guard.state != 0) return false;
    // The attacker becomes the guard target, which makes GuardBreakPath pass over its further
    // attacks while the record names it. Nothing moves here: the result only says that the move
    // was recorded.
    guard.StartMove(enemy->position, enemy->streamUnitID, spot, enemy->streamUnitID,
                    static_cast<float>(params->guardResponseValue), attacker, nullptr, kEvadeMoveDuration);
    return true;
}

void ENEMY_OnGrappled(Instance* enemy, Instance* grappler, uintptr_t value) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return;
    if (ENEMY_FindComponent(ENEMY_GetCurrentComponentSet(enemy), kEnemySlotFall) != nullptr) {
        block->flags.Set(kEnemyFlagGrapplePull);
        ENEMY_RequestGrappledTugged(enemy, grappler, value);
    }
    // Runs without fall data too; the lookup keeps a grappler that is already tracked from being
    // added twice.
    if (grappler != nullptr && block->senses.FindSenseTracking(grappler) == nullptr) block->senses.AddSense(grappler);
}
