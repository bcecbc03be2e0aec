/*
 * Routes the messages sent to a striking state to the combat helpers that deal the hit or switch
 * the attack volumes. Each handler first filters on the message id, then fetches the attack data
 * from the top record of the state layer. A false result means the message was not taken, either
 * for its id or because that record holds no data of the expected type.
 */
#include "ai/state/enemy_attack_family.h"

#include <cstring>

#include "ai/enemy_data_block.h"
#include "ai/state/enemy_combat_helpers.h"

namespace {

template <class T>
T* LayerData(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return nullptr;
    EnemyStateDataRecord& record = block->stateMachine.TopRecord(layer);
    // The tag text is compared before the cast, so a record with no tag or another type's tag
    // yields null.
    if (record.tag == nullptr || std::strcmp(record.tag, T::kTypeName) != 0) return nullptr;
    return static_cast<T*>(record.Data());
}

}  // namespace

bool ENEMY_HandleAttackMessage(Instance* instance, int32_t layer, const EnemyMessage& message, bool withArcHit) {
    const bool ours = message.id == kEnemyMessageAttackContact || message.id == kEnemyMessageAttackVolumesOn ||
                      message.id == kEnemyMessageAttackVolumesOff ||
                      (withArcHit && message.id == kEnemyMessageAttackArcHit);
    if (!ours) return false;
    EnemyAttackData* data = LayerData<EnemyAttackData>(instance, layer);
    if (data == nullptr) return false;
    switch (message.id) {
    case kEnemyMessageAttackContact:
        ENEMY_HandleAttackContact(instance, *data, reinterpret_cast<Instance*>(message.data));
        break;
    case kEnemyMessageAttackVolumesOn: ENEMY_SetAttackVolumes(instance, data->definition, true); break;
    case kEnemyMessageAttackVolumesOff: ENEMY_SetAttackVolumes(instance, data->definition, false); break;
    // Only the arc hit can get here, as the id filter above lets no other message through.
    default: ENEMY_HitTargetIfInArc(instance, *data); break;
    }
    return true;
}

bool ENEMY_HandleMoveAttackMessage(Instance* instance, int32_t layer, const EnemyMessage& message) {
    if (message.id != kEnemyMessageAttackVolumesOn && message.id != kEnemyMessageAttackVolumesOff) return false;
    EnemyMoveAttackData* data = LayerData<EnemyMoveAttackData>(instance, layer);
    if (data == nullptr) return false;
    ENEMY_SetMoveAttackVolumes(instance, data->definition, message.id == kEnemyMessageAttackVolumesOn);
    return true;
}
