/*
 * Answers questions about an enemy and its current target from the enemy's data block and current
 * component set, and turns one answer, a free side, into a sidestep request to the state machine.
 * The target instance is looked up anew on each call and can be null, which the queries handle
 * themselves. Two helpers hold shared rules: SenseMemoryEnd gives both sense tests the same moment
 * to compare with, and InBand decides the speed test of IsAttackApplicable.
 */
#include "ai/behavior/enemy_attack_queries.h"

#include <cmath>

#include "ai/behavior/enemy_behavior_helpers.h"
#include "ai/character_motion.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_operations.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_targeting.h"
#include "ai/state/enemy_combat_helpers.h"
#include "ai/target_slot_manager.h"
#include "core/math/matrix.h"
#include "core/math/random.h"
#include "core/math/vector.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "platform/nav/nav_kit.h"

namespace {

constexpr int32_t kQueryTargetable = 350;
// A sense lost without sense data is given up after this long.
constexpr float kDefaultLostTime = 300.0f;
constexpr float kFrontConeCosine = 0.5f;
constexpr float kPi = 3.14159265358979f;

}  // namespace

const EnemyIdleAnimRecord* GetCombatIdleData(int32_t idleMode, const Instance* instance) {
    const EnemyIdleAnimRecord* own = GetIdleAnimComponent(instance);
    if (idleMode != 1 && idleMode != 2) return own;
    const auto* timing = ENEMY_FindComponentAs<EnemyCloseCombatTiming>(ENEMY_GetCurrentComponentSet(instance),
                                                                       kEnemySlotCloseCombatTiming);
    if (timing == nullptr) return own;
    const EnemyCombatIdleSet* set = timing->idleSets[idleMode == 1 ? 1 : 0].Get();
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (set == nullptr || block == nullptr) return own;
    const EnemyIdleAnimRecord* chosen = nullptr;
    // The order sets the priority: a taunt wins over both waits, and a wait for a target slot
    // hides one for an attack slot. Only a missing taunt record lets the next branch be tried; a
    // missing waiting record leads straight to the enemy's own idle record.
    if (set->taunt.Get() != nullptr && IsTargetInFrontWithin(instance, set->tauntDistance))
        chosen = set->taunt.Get();
    else if (block->combat.reservation.state == 1)
        chosen = set->waitTargetSlot.Get();
    else if (block->combat.slotRequest.state == CombatSlotReservation::kPending)
        chosen = set->waitAttackSlot.Get();
    else
        chosen = set->defaultIdle.Get();
    return chosen != nullptr ? chosen : own;
}

namespace {

// The last sighting plus the larger of twice the hold time and the sense
// data's lost time.
GameTime SenseMemoryEnd(const EnemySense& sense) {
    const auto* data = ENEMY_FindComponentAs<EnemySenseDataComponent>(ENEMY_GetCurrentComponentSet(sense.Owner()),
                                                                      kEnemySlotSenseData);
    const float lost = data != nullptr ? static_cast<float>(data->lostTime) : kDefaultLostTime;
    const float hold = 2.0f * sense.holdTime;
    GameTime until = sense.lastSeenTime;
    // With a hold time of 100 the doubled value 200 loses to the default 300; a hold time of 200
    // gives 400 and wins.
    until.Add(hold > lost ? hold : lost);
    return until;
}

}  // namespace

bool EnemySense_IsLostTooLong(const EnemySense* sense) {
    return sense != nullptr && SenseMemoryEnd(*sense) < g_enemyTime;
}

bool EnemySense_IsSeenRecently(const EnemySense* sense) {
    return sense != nullptr && SenseMemoryEnd(*sense).IsAfterNow();
}

bool IsTargetInFrontWithin(const Instance* instance, float distance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    Instance* target = block->targeting.current.GetInstance();
    if (target == nullptr || INSTANCE_Query(target, kQueryTargetable) == 0) return false;
    const qel::Vector3 d = qel::Vector3DiffXYZ(target->position, instance->position);
    const float d2 = qel::Vector3LengthSquared(d);
    if (!(d2 < distance * distance)) return false;
    qel::Matrix4 m;
    qel::Matrix4BuildRotationZYX(m, instance->rotation);
    qel::Vector3 forward;
    qel::Matrix4TransformVector(forward, m, qel::kWorldForward);
    // A target on the very same spot has no direction to compare, so it counts as in front;
    // without this line the strict test below would read 0 > 0 and fail.
    if (d2 <= 0.0f) return true;
    // The offset is not normalised, so its length moves to the right-hand side instead: at
    // distance 4 the part along forward must exceed 2.
    return qel::Vector3Dot(forward, d) > kFrontConeCosine * std::sqrt(d2);
}

void ENEMY_GetReach(const Instance* instance, float& radius, float& height) {
    // Both outputs are cleared first, so the early return leaves them at 0 and not at the caller's
    // old values.
    radius = height = 0.0f;
    const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(instance);
    if (data == nullptr || data->navLayerSettings.IsNull()) return;
    const auto* settings = static_cast<const EnemyNavSettings*>(data->navLayerSettings.Get());
    radius = settings->horizontalTolerance;
    height = settings->verticalTolerance;
}

bool EnemyTargeting::IsTargetWithinReach(float radius, float height) const {
    const EnemyDataBlock* block = ENEMY_GetData(Owner());
    if (block == nullptr || !current.IsValid()) return false;
    const qel::Vector3 targetPosition = current.GetPosition();
    // The target's own tracked area when it is an enemy, else the area
    // closest to where it stands.
    AreaHandle area;
    if (const EnemyDataBlock* other = ENEMY_GetData(current.GetInstance()))
        area = other->routing.navPosition.area;
    // This also runs when the target is an enemy whose tracked area is invalid. If the search
    // finds nothing, the area stays invalid and the final check is still made with it.
    if (!area.IsValid()) {
        const float at[3] = {targetPosition.x, targetPosition.y, targetPosition.z};
        NavAreaRef closest;
        float point[3];
        if (NAVKIT_ClosestArea(block->navLayer.layer, at, NavSearchParams{}, closest, point))
            area = AreaHandle(closest);
    }
    qel::Vector3 out;
    return IsPointOnNavigation(Owner(), Owner()->position, targetPosition, area, radius, height, out);
}

bool RequestSidestep(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    Instance* target = block->targeting.current.GetInstance();
    const auto* data =
        ENEMY_FindComponentAs<EnemySidestepComponent>(ENEMY_GetCurrentComponentSet(instance), kEnemySlotSidestep);
    if (target == nullptr || data == nullptr) return false;
    const float distance = static_cast<float>(data->distance);
    bool left = false;
    bool found = false;
    // A granted slot yields a signed side offset, with the preferred side drawn at random. The
    // sign carries the side and 0 means none was found: -1.5 is a place on the left.
    if (block->combat.reservation.IsGrantedFor(target)) {
        const bool preferLeft = qel::GlobalRandomGenerator().NextInt(0, 1) != 0;
        const float offset = block->combat.reservation.FindSideOffset(target, distance, preferLeft);
        found = offset != 0.0f;
        left = offset < 0.0f;
    } else {
        qel::Vector3 offset;
        float side = 0.0f;
        found = ENEMY_FindClearDirection(offset, side, INSTANCE_GetCharacterMotion(target), instance, target, kPi,
                                         data->distance, 0, 2);
        // The probe knows which side it went to: the payload says so.
        left = found && side < 0.0f;
    }
    if (!found) return false;
    EnemySidestepSwitchData payload;
    payload.moveDef = data;
    payload.facingTarget.Set(target);
    payload.firstSide = left ? 1 : 0;
    return ENEMY_RequestSidestep(instance, payload);
}

namespace {

// [min, max) with reversed bounds taken as [smaller, smaller).
bool InBand(float speed, float lo, float hi) {
    // The upper bound is excluded, so equal bounds admit no speed either: with 2 and 2, a speed of
    // 2 passes the first test and fails the second.
    if (hi < lo) return false;
    return speed >= lo && speed < hi;
}

}  // namespace

bool IsAttackApplicable(const Instance* instance, const qel::Vector3& enemyPosition, const qel::Vector3& targetPoint,
                        const EnemyAttackDef* definition, bool checkArc) {
    if (instance == nullptr || definition == nullptr) return false;
    if (checkArc && !IsTargetInArc(enemyPosition, INSTANCE_PlacementMatrix(instance), targetPoint, definition->arc))
        return false;
    qel::Vector3 d(targetPoint.x - enemyPosition.x, targetPoint.y - enemyPosition.y, targetPoint.z - enemyPosition.z);
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    Instance* target = block != nullptr ? block->targeting.current.GetInstance() : nullptr;
    const qel::Vector3 m = target != nullptr ? INSTANCE_GetCharacterMotion(target) : qel::Vector3();
    float speed;
    bool approachBand;
    if (qel::Vector3CanNormalize(d)) {
        qel::Vector3Normalize(d);
        // The direction runs from enemy to target, so a negative product means the target is
        // closing in. A motion of 0.1 straight toward the enemy gives c = -0.1, a speed of 3 and
        // the first pair of bounds; sideways motion adds nothing.
        const float c = qel::Vector3Dot(m, d);
        speed = std::fabs(c) * 30.0f;
        approachBand = c < 0.0f;
    } else {
        // When both points coincide there is no direction to project on, so the full length of the
        // motion counts. A target that hardly moves on any axis then takes the first pair of
        // bounds, a moving one the second.
        speed = qel::Vector3Length(m) * 30.0f;
        approachBand = !(std::fabs(m.x) >= qel::kVectorZeroEpsilon || std::fabs(m.y) >= qel::kVectorZeroEpsilon ||
                         std::fabs(m.z) >= qel::kVectorZeroEpsilon);
    }
    // Bounds 0 and 1 serve the approaching case, 2 and 3 the other. A target at rest some distance
    // away lands in the second pair, since its product of 0 is not negative.
    const float* band = definition->speedBands + (approachBand ? 0 : 2);
    return InBand(speed, band[0], band[1]);
}
