/*
 * Turns the motion of an enemy and its current target into tactic flags and a pressure value, once
 * per turn. Update first records both positions, then derives distance, closing speed and sideways
 * speed, and sets flags from these together with the target's answers to queries. Time stamps and
 * the reversal ring carry over between turns, so the flags can depend on what happened shortly
 * before. LoadPressure supplies the refill and decay that the pressure step uses, and runs when
 * the sense record changes.
 */
#include "ai/enemy_tactic_tracker.h"

#include <cmath>
#include <cstring>

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "game/player/player_movement.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"

namespace {

// The target's answers the tracker reads (their meaning is the target's).
constexpr int32_t kQueryApproachA = 106;
constexpr int32_t kQueryApproachAttack = 107;
constexpr int32_t kQueryApproachC = 108;
constexpr int32_t kQueryFarAttack = 109;
constexpr int32_t kQueryPressureRefill = 342;
constexpr int32_t kQueryPressureUnits = 343;

// Exactly 1 means yes; another nonzero answer counts as no.
bool Answers1(Instance* target, int32_t query) { return INSTANCE_Query(target, query) == 1; }

// A query answer that carries a float in its low 32 bits.
float FloatAnswer(Instance* target, int32_t query) {
    // The bits are copied, not converted: 0x3F800000 becomes 1.0, where a cast would give a huge
    // number.
    const uint32_t bits = static_cast<uint32_t>(INSTANCE_Query(target, query));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float HorizontalLength(const qel::Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

}  // namespace

EnemyTacticTracker::EnemyTacticTracker(Instance* owner) : EnemyProcess(owner) {
    const qel::Vector3 at = owner != nullptr ? owner->position : qel::Vector3();
    // Filling the whole ring with the starting position keeps early readers from seeing a jump
    // from some other point.
    for (qel::Vector3& entry : ownHistory) entry = at;
    cost = 1.0f;
    RegisterEnemyProcess(owner, this, "TacticTracker", 1);
}

void EnemyTacticTracker::ResetTargetHistory(const qel::Vector3& point) {
    for (qel::Vector3& entry : targetHistory) entry = point;
    targetHistoryIndex = 0;
}

void EnemyTacticTracker::LoadPressure(Instance* enemy, Instance* target) {
    // -1 marks a value as absent; Update tests for >= 0 before it uses either one.
    pressureRefill = -1.0f;
    pressureDecay = -1.0f;
    const auto* data =
        ENEMY_FindComponentAs<EnemyTacticComponent>(ENEMY_GetCurrentComponentSet(enemy), kEnemySlotTactic);
    // A tactic component settles the matter even when its values are unusable, as the target is
    // then not asked. With pressureUnits 60 the decay is 1/60 per turn.
    if (data != nullptr) {
        if (data->pressureRefill >= 0.0f) pressureRefill = data->pressureRefill;
        if (data->pressureUnits > 0.0f) pressureDecay = 1.0f / data->pressureUnits;
        return;
    }
    if (target == nullptr) return;
    // A target that does not answer has no pressure data.
    if (INSTANCE_Query(target, kQueryPressureRefill) != 0) pressureRefill = FloatAnswer(target, kQueryPressureRefill);
    // A target that gives no duration (0 or less) leaves the countdown
    // without decay rather than dividing by it.
    const float seconds = FloatAnswer(target, kQueryPressureUnits);
    // The factor 30 turns seconds into turns' worth of decay: 2 seconds give 1/60, so a refill of
    // 1 runs out in about 60 turns.
    if (seconds > 0.0f) pressureDecay = 1.0f / (seconds * 30.0f);
}

void EnemyTacticTracker::RecordReversal(const GameTime& now) {
    // The index moves before the write, so it points at the newest entry, where the zigzag count
    // in Update starts.
    reversalIndex = reversalIndex >= kReversals - 1 ? 0 : reversalIndex + 1;
    reversalTimes[reversalIndex] = now;
}

void EnemyTacticTracker::Update() {
    Instance* enemy = Owner();
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (enemy == nullptr || block == nullptr) return;
    const GameTime now = g_enemyTime;
    // 1
    ownHistoryIndex = ownHistoryIndex >= kHistory - 1 ? 0 : ownHistoryIndex + 1;
    ownHistory[ownHistoryIndex] = enemy->position;
    // 2
    EnemySense* record = block->targeting.GetCurrentTargetSense();
    Instance* target = record != nullptr ? record->Target() : nullptr;
    // Cleared before the early return below, so a turn without a target does not keep flags from
    // the turn before.
    tacticFlags &= ~kTacticRecomputed;
    // 3
    if (record == nullptr) {
        // -1 says there is no target history; the next turn with a record starts again at slot 0.
        targetHistoryIndex = -1;
        reversalIndex = 0;
    } else {
        targetHistoryIndex = targetHistoryIndex >= kHistory - 1 || targetHistoryIndex < 0 ? 0 : targetHistoryIndex + 1;
        targetHistory[targetHistoryIndex] = block->targeting.current.GetPosition();
        if (record != targetSense.record) {
            LoadPressure(enemy, target);
            targetSense.Set(record);
        }
    }
    // 4
    if (targetHistoryIndex == -1 || target == nullptr) return;
    // 5
    const qel::Vector3 v = INSTANCE_GetVelocity(target);
    const qel::Vector3 e = INSTANCE_GetVelocity(enemy);
    targetVelocity = v;
    const qel::Vector3 d(target->position.x - enemy->position.x, target->position.y - enemy->position.y,
                         target->position.z - enemy->position.z, 0.0f);
    const float dist = qel::Vector3Length(d);
    const float horizontal = HorizontalLength(d);
    qel::Vector3 dir;
    qel::Vector3GetNormalized(d, dir);
    // The vector was normalised in three dimensions, so without z it is shorter than 1 unless both
    // stand level. An offset of (300, 0, 400) leaves (0.6, 0, 0), which scales radial and lateral
    // down alike and keeps headingAtEnemy false on steep slopes.
    dir.z = 0.0f;
    // A target is fast relative to the enemy: against an enemy moving at 20 it must exceed 100,
    // against one standing still 10.
    const float ownReach = std::fmax(5.0f * HorizontalLength(e), 10.0f);
    const float targetSpeed = HorizontalLength(v);
    const bool targetFast = targetSpeed > ownReach;
    const bool close = dist < 1000.0f;
    const qel::Vector3 rel(v.x - e.x, v.y - e.y, v.z - e.z, 0.0f);
    // Negative while the target closes in, positive while it draws away. With dir (1, 0, 0) and
    // rel (-30, 40, 0), radial is -30 and lateral is 40.
    const float radial = qel::Vector3Dot(rel, dir);
    const float lateral = -dir.y * rel.x + dir.x * rel.y;   // (up x dir) . rel

    bool zigZag = false, sideways = false, recentReversal = false, overtaking = false, headingAtEnemy = false;
    // 6
    if (qel::Vector3CanNormalize(d)) {
        if (radial < -1.0f) lastClosing = now;
        // The zigzag flag at the end reads this stamp: it needs more than 60 units without the
        // target drawing away faster than 1.
        if (radial > 1.0f) lastOpening = now;
        if (lateral > 0.0f) {
            lastLateralPositive = now;
            // A change of side counts only when the other side was seen less than 2 units ago.
            // Negative at 10 and positive at 11 is a reversal; positive at 12 after the same stamp
            // is not.
            if (now.Subtract(lastLateralNegative) < 2.0f) RecordReversal(now);
        } else if (lateral < 0.0f) {
            lastLateralNegative = now;
            if (now.Subtract(lastLateralPositive) < 2.0f) RecordReversal(now);
        }
        // In the clock's first 60 units a stamp still at zero would pass for a recent reversal, so
        // counting waits.
        if (now.Subtract(GameTime{}) > 60.0f && targetSpeed > 10.0f) {
            int32_t count = 0;
            // Walks back from the newest entry and stops at the first one 60 or more units old;
            // two recent reversals make a zigzag.
            for (int32_t k = 0, i = reversalIndex; k < kReversals - 1; ++k, i = i == 0 ? kReversals - 1 : i - 1) {
                if (!(now.Subtract(reversalTimes[i]) < 60.0f)) break;
                ++count;
            }
            zigZag = count > 1;
        } else {
            reversalIndex = 0;
        }
        // Sideways motion must clearly outweigh radial motion: with radial 5 the limit is 20, with
        // radial 1 the floor of 10 applies.
        sideways = std::fabs(lateral) > std::fmax(4.0f * std::fabs(radial), 10.0f);
        if (sideways) {
            if (lateral > 0.0f) {
                tacticFlags |= kTacticStrafePositive;
                recentReversal = now.Subtract(lastLateralNegative) < 1000.0f;
            } else {
                tacticFlags |= kTacticStrafeNegative;
                recentReversal = now.Subtract(lastLateralPositive) < 1000.0f;
            }
        }
        overtaking = targetSpeed > std::fmax(0.9f * dist, 10.0f);
        headingAtEnemy = (v.x * dir.x + v.y * dir.y) < -0.9f * targetSpeed;
    }
    // 7
    bool attacking = false;
    if (headingAtEnemy && targetSpeed > 10.0f && dist > 200.0f && dist < 1525.0f) {
        // The enemy's distance from the line the target moves along.
        const float perpendicular = std::fabs(-d.x * v.y + d.y * v.x) / targetSpeed;
        // The speed test above also keeps the division from meeting zero. For d (1000, 0) and v
        // (-400, 100) the line passes about 243 from the enemy, which is inside the limit.
        if (perpendicular < 300.0f) {
            if (dist > 800.0f && dist < 1250.0f && Answers1(target, kQueryApproachA)) tacticFlags |= kTacticApproach106;
            if (dist < 1460.0f && Answers1(target, kQueryApproachAttack)) {
                tacticFlags |= kTacticApproach107;
                attacking = true;
            }
            if (Answers1(target, kQueryApproachC)) tacticFlags |= kTacticApproach108;
        }
    }
    // Within 1000 the heading no longer matters, so a target that failed the approach test is
    // still asked.
    if (!attacking && close) attacking = Answers1(target, kQueryApproachAttack);
    // 8
    if (horizontal > 3000.0f) {
        if (attacking || Answers1(target, kQueryApproachA)) tacticFlags |= kTacticFarAttack;
        if (Answers1(target, kQueryFarAttack)) tacticFlags |= kTacticFar109;
    }
    if (attacking && close) tacticFlags |= kTacticCloseAttack;
    // 9
    if ((record->flags & kSenseZoneVisible) && record->HasClearShot()) {
        lastClearShotTime = now;
        lastClearShotPosition = target->position;
    }
    const qel::Vector3 moved(target->position.x - lastClearShotPosition.x, target->position.y - lastClearShotPosition.y,
                             target->position.z - lastClearShotPosition.z, 0.0f);
    if ((record->flags & kSenseDetected) && now.Subtract(lastClearShotTime) > 60.0f &&
        qel::Vector3Length(moved) > 500.0f)
        tacticFlags |= kTacticNoClearShot;
    // 10
    if ((record->flags & kSenseDetected) && now.Subtract(lastClearShotTime) > 3.0f) {
        // A clear shot renews its stamp, so pressure is held at the refill value only while the
        // target is detected without one for over 3 units; otherwise it counts down.
        if (pressureRefill >= 0.0f) pressure = pressureRefill;
    } else if (pressure > 0.0f) {
        if (pressureDecay >= 0.0f) pressure -= pressureDecay;
        if (pressure <= 0.0f) pressure = 0.0f;
    }
    // 11
    if (close) {
        if (sideways && targetFast) tacticFlags |= kTacticCloseStrafeFast;
        // recentReversal is set only in the sideways branch, so this flag comes along with the one
        // above, not instead of it.
        if (recentReversal && targetFast) tacticFlags |= kTacticCloseReversalFast;
    }
    // 12
    if ((tacticFlags & (kTacticApproach106 | kTacticApproach107 | kTacticApproach108)) == 0 && targetSpeed > 40.0f &&
        overtaking && headingAtEnemy && horizontal > 1000.0f && horizontal < 2000.0f)
        tacticFlags |= kTacticCharge;
    // 13
    if (zigZag && now.Subtract(lastOpening) > 60.0f) tacticFlags |= kTacticZigZag;
    // 14
    if (close) tacticFlags |= kTacticClose;
}
