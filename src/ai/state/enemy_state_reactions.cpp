#include "ai/state/enemy_state_reactions.h"

#include <new>

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_messages.h"
#include "ai/state/enemy_state_records.h"
#include "core/containers/scratch.h"
#include "instance/record/instance.h"

void ENEMY_AttachedPush(Instance*, const qel::Vector3&, const qel::Vector3&) {}
void ENEMY_AttachedImpulse(Instance*, const qel::Vector3&, const qel::Vector3&, float) {}
void ENEMY_StartStaggerReaction(Instance*, Instance*, const EnemyThreatReactionComponent*) {}
void ENEMY_StartPanicReaction(Instance*, float) {}
bool ENEMY_CombatMoveTest(Instance*, const void*) { return false; }
void ENEMY_StartCombatMove(Instance*, const qel::Vector3&, const void*, bool) {}

bool ENEMY_RequestFall(Instance* instance, const qel::Vector3& velocity, int32_t variant, int32_t gravityOverridePresent,
                       float gravityOverride, const AnimRef* anim) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    EnemyFallSwitchData payload{};
    payload.velocity = qel::Vector3(velocity.x, velocity.y, velocity.z, 0.0f);
    payload.variant = static_cast<uint8_t>(variant);
    payload.overridePresent = static_cast<uint8_t>(gravityOverridePresent);
    payload.gravityOverride = gravityOverride;
    payload.anim = anim;
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    return block->stateMachine.RequestStateByName(instance, block->behaviorContext, "Fall", &request, 0);
}

EnemyVaultMessage* VaultRecord_Create(Instance* instance, int32_t value, const qel::Vector3& first,
                                      const qel::Vector3& second, float amount, int32_t word1, int32_t word2,
                                      const void* pointer) {
    void* slot = qel::ScratchRing_Alloc(sizeof(EnemyVaultMessage));
    if (slot == nullptr) return nullptr;
    auto* record = new (slot) EnemyVaultMessage{};
    record->instance = instance;
    record->value = value;
    record->first = first;
    record->second = second;
    record->amount = amount;
    record->word1 = word1;
    record->word2 = word2;
    record->pointer = pointer;
    return record;
}

bool ENEMY_RequestVaulted(Instance* instance, const EnemyVaultMessage& record, int32_t callerFlag) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || instance->netController != nullptr || record.instance != instance) return false;
    // The record's fields in the payload's order: the two vectors are the
    // pose, the float its time, the first word the animation word, the
    // pointer the vaulter's move record, the caller's flag the own-animation
    // byte and the last word the vault key. The vault component is no move
    // description (its angles lie where a description's animation words
    // are), so the vault's animation comes by its key.
    EnemyVaultedSwitchData payload;
    payload.vaulter = record.instance;
    payload.rotation = qel::Quat(record.first.x, record.first.y, record.first.z, record.first.w);
    payload.position = record.second;
    payload.alignTime = record.amount;
    payload.slotKind = record.word1;
    payload.moveRecord = static_cast<const DamageMessageData*>(record.pointer);
    payload.useOwnAnim = callerFlag != 0 ? 1 : 0;
    payload.key = record.word2;
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    return block->stateMachine.RequestStateByName(instance, block->behaviorContext, "Vaulted", &request, 0);
}

const EnemyDamageModifierTable* ENEMY_GetDamageModifierTable(const Instance*) { return nullptr; }
