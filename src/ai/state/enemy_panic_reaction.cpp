/*
 * Turns a random roll into a panic choice and requests the state that plays it. The chooser
 * depends on nothing but the record and the roll it is given; the requesting function supplies the
 * randomness and draws a second number when a flee side is needed. Dives go out through their own
 * routine, while backing away and cowering share one payload and differ in the state name.
 */
#include "ai/state/enemy_panic_reaction.h"

#include "ai/enemy_data_block.h"
#include "ai/enemy_object_data.h"
#include "ai/enemy_services.h"
#include "ai/state/enemy_state_machine.h"
#include "ai/state/enemy_state_records.h"
#include "core/math/random.h"

namespace {
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
}

EnemyPanicChoice ENEMY_ChoosePanicReaction(const EnemyThreatReactionComponent& record, uint32_t r) {
    // With chances of dive 20, backup 30 and idle 10, rolls 0 to 19 dive, 20 to 50 back away, 51
    // to 60 cower and 61 to 99 do nothing.
    const int32_t roll = static_cast<int32_t>(r % 100u);
    const int32_t dive = record.diveChance;
    const int32_t backup = dive + record.backupChance;
    if (roll < dive) return EnemyPanicChoice::kDive;
    if (roll <= backup) return EnemyPanicChoice::kBackup;
    if (roll <= backup + record.idleChance) return EnemyPanicChoice::kIdle;
    return EnemyPanicChoice::kNone;
}

bool ENEMY_TryPanicReaction(Instance* instance, Instance* threat, const void* panicRecord, float yaw,
                            float angleRange) {
    const auto* record = static_cast<const EnemyThreatReactionComponent*>(panicRecord);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (record == nullptr || block == nullptr) return false;
    const EnemyPanicChoice choice = ENEMY_ChoosePanicReaction(*record, qel::GlobalRandomGenerator().Next());
    if (choice == EnemyPanicChoice::kDive)
        return ENEMY_TryPanicDive(yaw, instance, threat, record, nullptr, angleRange);
    if (choice == EnemyPanicChoice::kNone) return false;
    const float side = (qel::GlobalRandomGenerator().Next() & 1u) != 0 ? 1.0f : -1.0f;
    EnemyPanicSwitchData payload;
    payload.record = record;
    // The heading stays in radians while angleRange is in degrees: yaw 1.0, angleRange 90 and side
    // -1 give about -0.57. The sum is not wrapped here.
    payload.fleeYaw = yaw + side * angleRange * kDegreesToRadians;
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    return block->stateMachine.RequestStateByName(instance, block->behaviorContext,
                                                  choice == EnemyPanicChoice::kBackup ? "PanicBackup" : "PanicIdle",
                                                  &request, EnemyStateMachine::kReplace);
}
