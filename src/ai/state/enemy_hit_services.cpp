/*
 * Applies the effects of a hit to one enemy: it stores velocity, acceleration and heading on the
 * instance, and sets the filtered flag and cooldown timers in its data block. ENEMY_StartPush
 * works out a decelerating slide and stores it through ENEMY_SetLocalMotion;
 * ENEMY_StopDecelerationAt then has to be called while the slide runs, since the stored
 * deceleration does not end by itself. ENEMY_Launch also asks the state machine for "Fall". Yaw 0
 * faces -Y, and the sine and cosine pairs here depend on that.
 */
#include "ai/state/enemy_hit_services.h"

#include <cmath>

#include "ai/enemy_data_block.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_records.h"
#include "instance/record/instance.h"
#include "instance/record/instance_motion.h"

int32_t ENEMY_MatchHitFilter(Instance* enemy, int32_t key, const EnemyHitFilter* filter) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr || filter == nullptr) return -1;
    const int32_t* keys = filter->keys.Get();
    const int32_t count = static_cast<int32_t>(filter->count);
    // Starting at the count gives an absent key and a null key array the same result: an allow
    // list filters the hit, a deny list lets it through.
    int32_t found = count;
    for (int32_t i = 0; i < count && keys != nullptr; ++i)
        if (keys[i] == key) {
            found = i;
            break;
        }
    const bool listed = found < count;
    // The flag is only raised here, never cleared, so a caller that needs a fresh answer has to
    // clear it first.
    if (filter->allowList ? !listed : listed) block->hitFiltered = 1;
    return found;
}

bool ENEMY_Launch(Instance* enemy, const qel::Vector3& velocity, int32_t variant, bool face, float gravity) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return false;
    INSTANCE_SetVelocity(enemy, velocity);
    // The flight falls under its gravity from the launch on, whichever sign
    // the caller gives it (a hit gives the magnitude, a replicated jump the
    // downward acceleration); the enemy turns to its course at once.
    const float magnitude = std::fabs(gravity);
    INSTANCE_SetAcceleration(enemy, qel::Vector3(0.0f, 0.0f, -magnitude, 0.0f));
    // A vertical launch has no course, so the old heading stays. Velocity (5, 0) gives a quarter
    // turn, and Forward of that yaw points along +X again.
    if (face && (velocity.x != 0.0f || velocity.y != 0.0f)) enemy->rotation.z = std::atan2(velocity.x, -velocity.y);
    EnemyFallSwitchData payload;
    payload.velocity = qel::Vector3(velocity.x, velocity.y, velocity.z, 0.0f);
    payload.variant = static_cast<uint8_t>(variant);
    payload.overridePresent = 1;
    payload.gravityOverride = -magnitude;
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    // Motion and heading are already stored at this point, so a refused request returns false with
    // the enemy still moving.
    return block->stateMachine.RequestStateByName(enemy, block->behaviorContext, "Fall", &request,
                                                  EnemyStateMachine::kReplace);
}

namespace {

// The local forward (0, -1, 0) turned by `yaw`.
qel::Vector3 Forward(float yaw, float length) {
    return qel::Vector3(std::sin(yaw) * length, -std::cos(yaw) * length, 0.0f, 0.0f);
}

}  // namespace

void ENEMY_SetLocalMotion(Instance* instance, float yaw, float speed, float acceleration) {
    INSTANCE_SetVelocity(instance, speed != 0.0f ? Forward(yaw, speed) : qel::Vector3());
    INSTANCE_SetAcceleration(instance, acceleration != 0.0f ? Forward(yaw, acceleration) : qel::Vector3());
}

void ENEMY_StopDecelerationAt(Instance* instance, float x, float y, float z) {
    qel::Vector3 v = INSTANCE_GetStoredVelocity(instance);
    qel::Vector3 a = INSTANCE_GetAcceleration(instance);
    float* vs[3] = {&v.x, &v.y, &v.z};
    float* as[3] = {&a.x, &a.y, &a.z};
    const float limits[3] = {x, y, z};
    for (int32_t i = 0; i < 3; ++i) {
        // The acceleration's sign tells which way the speed is changing: speed 10 with
        // acceleration -1 runs on until it is 0 or below, say -0.2, and is then set to the limit
        // 0. An axis without acceleration is left alone.
        const bool reached = (*as[i] < 0.0f && *vs[i] <= limits[i]) || (*as[i] > 0.0f && *vs[i] >= limits[i]);
        if (!reached) continue;
        *as[i] = 0.0f;
        *vs[i] = limits[i];
    }
    INSTANCE_SetVelocity(instance, v);
    INSTANCE_SetAcceleration(instance, a);
}

void ENEMY_SetReactionTimers(Instance* instance, int32_t hitType, int32_t duration) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    GameTime end = EnemyGameTime();
    // A zero or negative duration sets the timers to now; cast to unsigned, -1 would become a huge
    // wait.
    if (duration > 0) end.Add(static_cast<uint32_t>(duration));
    GameTime* timers = block->hitReaction.cooldownUntil;
    if (hitType == 1) {
        timers[1] = end;
        return;
    }
    for (int32_t i = 0; i < EnemyHitReactionState::kKinds; ++i)
        if (hitType != 2 || i != 3) timers[i] = end;
}

bool ENEMY_StartPush(Instance* instance, const qel::Vector3& direction, float distance, float time) {
    // An infinite or NaN push from the data would give a NaN acceleration:
    // such a push is no push.
    if (!(distance > 0.0f && time > 0.0f) || !std::isfinite(distance) || !std::isfinite(time)) return false;
    const float horizontal = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    if (!(horizontal > 0.0f) || !std::isfinite(horizontal)) return false;
    const float a = ENEMY_AccelerationFor(distance, time);
    // Distance 50 in time 10 gives a = 1 and u = 10: the speed reaches 0 after 10 at a mean of 5,
    // which covers 50.
    const float u = std::sqrt(2.0f * a * distance);
    // A tiny positive time can still overflow the division, so the results are tested as well as
    // the inputs.
    if (!std::isfinite(a) || !std::isfinite(u)) return false;
    // Along the push: the reversed direction's yaw, with the speed negated.
    const float yaw = std::atan2(-direction.x, direction.y);
    // Direction (1, 0) gives a yaw of -90 degrees; the speed -u then moves along +X while a pulls
    // along -X.
    ENEMY_SetLocalMotion(instance, yaw, -u, a);
    return true;
}

const AnimRef* ENEMY_ChooseDirectionalHitAnim(const Instance* instance, const EnemyHitReactionEntry* entry,
                                              const qel::Vector3& hitDirection, int32_t& outSlot) {
    outSlot = 1;
    if (entry == nullptr) return nullptr;
    outSlot = entry->slot == 2 ? 2 : 1;
    const float yaw = instance->rotation.z;
    // Forward (0, -1, 0) and right (-1, 0, 0) turned by the yaw.
    const float f = std::sin(yaw) * hitDirection.x - std::cos(yaw) * hitDirection.y;
    const float h = -std::cos(yaw) * hitDirection.x - std::sin(yaw) * hitDirection.y;
    auto valid = [](const AnimRef& a) { return a.IsSet() ? &a : nullptr; };
    // Each test covers a quarter turn centred on its axis. A hit exactly on a diagonal passes none
    // of them, nor does one whose animation is unset; both end at the front animation.
    if (f > 0.0f && std::fabs(h) < f && valid(entry->front)) return &entry->front;
    if (f <= 0.0f && std::fabs(h) < std::fabs(f) && valid(entry->back)) return &entry->back;
    if (h > 0.0f && std::fabs(f) < h && valid(entry->sideA)) return &entry->sideA;
    if (h <= 0.0f && std::fabs(f) < std::fabs(h) && valid(entry->sideB)) return &entry->sideB;
    return valid(entry->front);
}
