#include "ai/state/enemy_state_reactions.h"

#include <cmath>
#include <new>

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_messages.h"
#include "ai/enemy_object_data.h"
#include "ai/enemy_requests.h"
#include "ai/enemy_state_tests.h"
#include "ai/game_time.h"
#include "ai/state/enemy_hit_states.h"
#include "ai/state/enemy_panic_reaction.h"
#include "ai/state/enemy_state_records.h"
#include "core/containers/scratch.h"
#include "core/math/quat.h"
#include "game/player/player_melee.h"
#include "instance/record/instance.h"
#include "net/packets.h"
#include "physics/body.h"

namespace {
// The panic a threat starts flees at right angles to it.
constexpr float kPanicRange = 90.0f;
// Attachment chains are short; a longer one is taken as broken.
constexpr int32_t kMaxAttachDepth = 16;
// The combat move's flag: a dying enemy cannot be moved.
constexpr uint32_t kCombatMoveNotWhileDying = 0x2;

bool Finite(const qel::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// What an attached enemy's push reaches: the first instance up its
// attachment chain that is not an attached enemy (an enemy at the top takes
// it in its own accumulator, set in `block`). Null when the chain ends in
// nothing or is too long.
Instance* PushHolder(Instance* instance, EnemyDataBlock*& block) {
    Instance* holder = instance->attachment.parentInstance;
    for (int32_t depth = 0; holder != nullptr && depth < kMaxAttachDepth; ++depth) {
        block = ENEMY_GetData(holder);
        if (block == nullptr || holder->attachment.parentInstance == nullptr) return holder;
        holder = holder->attachment.parentInstance;
    }
    block = nullptr;
    return nullptr;
}

Body* AwakeBody(Instance* holder) {
    auto* body = static_cast<Body*>(holder->rigidBody);
    if (body != nullptr) body->Wake();
    return body;
}
}  // namespace

void ENEMY_AttachedPush(Instance* instance, const qel::Vector3& point, const qel::Vector3& impulse) {
    if (instance == nullptr || !Finite(point) || !Finite(impulse)) return;
    EnemyDataBlock* block = nullptr;
    Instance* holder = PushHolder(instance, block);
    if (holder == nullptr) return;
    if (block != nullptr) block->pushes.AddPush(point, impulse);
    else if (Body* body = AwakeBody(holder)) body->ApplyImpulseAtPoint(impulse, point);
}

void ENEMY_AttachedImpulse(Instance* instance, const qel::Vector3& vector, const qel::Vector3& direction, float length) {
    if (instance == nullptr || !Finite(vector) || !Finite(direction) || !std::isfinite(length)) return;
    EnemyDataBlock* block = nullptr;
    Instance* holder = PushHolder(instance, block);
    if (holder == nullptr) return;
    if (block != nullptr) {
        block->pushes.AddImpulse(vector, EnemyPushAccumulator::s_pushFactor, length);
        return;
    }
    // A body takes the direction at its strength, scaled as an enemy scales it.
    const float directionLength = qel::Vector3Length(direction);
    Body* body = AwakeBody(holder);
    if (body == nullptr || !(directionLength > 0.0f)) return;
    const float scale = length * EnemyPushAccumulator::s_pushFactor / directionLength;
    body->ApplyLinearImpulse(qel::Vector3(direction.x * scale, direction.y * scale, direction.z * scale, 0.0f));
}

bool ENEMY_StartStaggerReaction(Instance* instance, Instance* hitter, const EnemyThreatReactionComponent* component) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || ENEMY_IsDying(instance)) return false;
    // The stagger is a hit from the hitter: the hit state picks its reaction
    // from the enemy's hit-reaction record and pushes it away from the hitter.
    EnemyHitSwitchData payload;
    payload.attacker = hitter;
    payload.reactionRecord = ENEMY_GetHitReactionData(instance);
    if (hitter != nullptr) payload.hitInfo.source.Set(hitter);
    if (!ENEMY_RequestHit(instance, payload, EnemyStateMachine::kReplace)) return false;
    // The panic the threat reaction offers waits for the stagger's end.
    if (hitter != nullptr && component != nullptr) {
        block->panicThreat.Set(hitter);
        block->panicReactionData = component;
        block->panicWaitTime = EnemyGameTime();
    }
    return true;
}

bool ENEMY_StartPanicReaction(Instance* instance, Instance* threat, const EnemyThreatReactionComponent* component,
                              float heading) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || threat == nullptr || component == nullptr || ENEMY_IsDying(instance)) return false;
    if (ENEMY_IsInState(instance, "Hit")) {
        // A hit in progress runs the panic at its end.
        block->panicThreat.Set(threat);
        block->panicReactionData = component;
        block->panicWaitTime = EnemyGameTime();
        return true;
    }
    return ENEMY_TryPanicReaction(instance, threat, component, heading, kPanicRange);
}

bool ENEMY_CombatMoveTest(Instance* instance, const void* combatMove) {
    const auto* move = static_cast<const EnemyCombatMoveComponent*>(combatMove);
    if (ENEMY_GetData(instance) == nullptr || move == nullptr) return false;
    if (instance->attachment.parentInstance != nullptr || ENEMY_IsFalling(instance)) return false;
    return !ENEMY_IsDying(instance) || (move->flags & kCombatMoveNotWhileDying) == 0;
}

bool ENEMY_StartCombatMove(Instance* instance, const qel::Vector3& motion, const void*, bool remote) {
    if (ENEMY_GetData(instance) == nullptr || !Finite(motion)) return false;
    const qel::Vector3 velocity(motion.x, motion.y, motion.z, 0.0f);
    if (remote) {
        // A remote copy flies the move as its peer's launch and snaps back
        // when the peer's state arrives.
        if (AIRemoteController* copy = AIRemoteController::Of(instance)) {
            copy->OnJumpPacketC(velocity);
            return true;
        }
    }
    // The enemy is thrown along the motion, falling backwards when it points
    // behind it.
    const qel::Vector3 forward(std::sin(instance->rotation.z), -std::cos(instance->rotation.z), 0.0f, 0.0f);
    const bool behind = qel::Vector3Dot(velocity, forward) < 0.0f;
    return ENEMY_RequestFall(instance, velocity, behind ? 1 : 0, 0, 0.0f);
}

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

EnemyVaultMessage* VaultRecord_Create(Instance* instance, Instance* vaulter, const qel::Vector3& first,
                                      const qel::Vector3& second, float amount, int32_t word1, int32_t word2,
                                      const void* pointer) {
    void* slot = qel::ScratchRing_Alloc(sizeof(EnemyVaultMessage));
    if (slot == nullptr) return nullptr;
    auto* record = new (slot) EnemyVaultMessage{};
    record->instance = instance;
    record->vaulter = vaulter;
    record->first = first;
    record->second = second;
    record->amount = amount;
    record->word1 = word1;
    record->word2 = word2;
    record->pointer = pointer;
    return record;
}

EnemyVaultMessage* ENEMY_VaultRecordFromPairedMove(Instance* instance, const PairedMoveData& request) {
    if (instance == nullptr || request.target != instance) return nullptr;
    qel::Quat facing;
    qel::QuatFromEuler(facing, request.targetRotation);
    const qel::Vector3 rotation(facing.x, facing.y, facing.z, facing.w);
    return VaultRecord_Create(instance, request.player, rotation, instance->position, request.blendTime, 0,
                              request.kind, nullptr);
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
    payload.vaulter = record.vaulter != nullptr ? record.vaulter : record.instance;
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

const EnemyDamageModifierTable* ENEMY_GetDamageModifierTable(const Instance* instance) {
    if (ENEMY_GetData(instance) == nullptr) return nullptr;
    const auto* record =
        ENEMY_FindComponentAs<EnemyHitReactionDef>(ENEMY_GetCurrentComponentSet(instance), kEnemySlotHitReactions);
    return record != nullptr ? record->damageModifiers.Get() : nullptr;
}
