#include "ai/state/enemy_hit_services.h"

#include <cmath>

#include "ai/enemy_data_block.h"
#include "ai/state/enemy_state_records.h"
#include "instance/record/instance.h"
#include "instance/record/instance_motion.h"

int32_t ENEMY_MatchHitFilter(Instance* enemy, int32_t key, const EnemyHitFilter* filter) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr || filter == nullptr) return -1;
    const int32_t* keys = filter->keys.Get();
    const int32_t count = static_cast<int32_t>(filter->count);
    int32_t found = count;
    for (int32_t i = 0; i < count && keys != nullptr; ++i)
        if (keys[i] == key) {
            found = i;
            break;
        }
    const bool listed = found < count;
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
    if (face && (velocity.x != 0.0f || velocity.y != 0.0f)) enemy->rotation.z = std::atan2(velocity.x, -velocity.y);
    EnemyFallSwitchData payload;
    payload.velocity = qel::Vector3(velocity.x, velocity.y, velocity.z, 0.0f);
    payload.variant = static_cast<uint8_t>(variant);
    payload.overridePresent = 1;
    payload.gravityOverride = -magnitude;
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    return block->stateMachine.RequestStateByName(enemy, block->behaviorContext, "Fall", &request,
                                                  EnemyStateMachine::kReplace);
}
