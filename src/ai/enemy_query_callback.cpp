// The enemy's query callback: about fifty questions answered from its data,
// every other one left to the instance's default answer.
#include <cmath>
#include <cstring>

#include "ai/enemy_callbacks.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_queries.h"
#include "ai/enemy_route_follow.h"
#include "ai/enemy_services.h"
#include "ai/enemy_state_tests.h"
#include "ai/sense.h"
#include "ai/state/enemy_state_machine.h"
#include "core/containers/scratch.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "game/combat/health_component.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_query.h"
#include "instance/record/instance.h"

namespace {
using qel::Matrix4;
using qel::Vector3;

constexpr float kDegreesToRadians = 0.0174533f;
// A vault with no upper angle needs a lower angle below this (degrees).
constexpr float kVaultLowerLimit = 90.0f;
// Turned further than this from upright, the enemy counts as upside down.
constexpr float kUpsideDownDegrees = 130.0f;

Vector3 TranslationOf(const Matrix4& m) { return Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

uintptr_t ScratchVector(const Vector3& v) { return reinterpret_cast<uintptr_t>(qel::ScratchRing_AllocVector3(v.x, v.y, v.z)); }

// Cuts toward zero and goes through a signed 32-bit value, so -2.7 becomes 0xFFFFFFFE with no sign
// extension above it. An asker that expects negative values must read the low 32 bits as signed.
uintptr_t FloatWord(float f) { return static_cast<uintptr_t>(static_cast<uint32_t>(static_cast<int32_t>(f))); }

template <class T>
const T* Component(const Instance* instance, uint32_t slot) {
    return ENEMY_FindComponentAs<T>(ENEMY_GetCurrentComponentSet(instance), slot);
}

// The query argument (a pointer the asker handed with the query), or null.
template <class T>
T* Argument() {
    // Nothing checks the type: the query id alone settles what the pointer refers to, so each case
    // must name the type its askers pass.
    return reinterpret_cast<T*>(INSTANCE_GetQueryData());
}

const EnemyStateDataRecord* StateData(EnemyDataBlock& block) {
    const EnemyStateDataRecord& record = block.stateMachine.TopRecord(0);
    // A record of size 0 counts as no state data, and the callers choose their own answer for
    // that.
    return record.size != 0 ? &record : nullptr;
}

// Reads a field by byte offset and gives zero when it does not fit in both the recorded size and
// the storage. A 4-byte read at offset 396, for instance, needs a size of at least 400. The copy
// also avoids any alignment demand on the offset.
template <class T>
T StateWord(const EnemyStateDataRecord& record, uint32_t offset) {
    T value{};
    if (offset + sizeof(T) <= record.size && offset + sizeof(T) <= sizeof(record.storage))
        std::memcpy(&value, record.storage + offset, sizeof(T));
    return value;
}

bool EnemiesGloballyDisabled() { return (gGT.stateFlags & kStateFlagEnemiesPuppeted) != 0; }

// Only the default case clears `answered`, so a 0 from any other case is a real answer and does
// not fall through to the instance's default query.
uintptr_t Answer(Instance* instance, EnemyDataBlock& block, int32_t query, bool& answered) {
    answered = true;
    const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(instance);
    const qel::HealthComponent* health = instance->health;
    switch (query) {
    case 0: {
        // 0x4000000: the state code's tilt test, the enemy turned more than
        // 130 degrees from upright.
        uint32_t flags = ENEMY_IsDying(instance) ? 0x40000000u : 0u;
        if (!ENEMY_IsUpAxisWithin(instance, qel::kWorldUp, kUpsideDownDegrees)) flags |= 0x4000000u;
        return flags;
    }
    case 1:
        return 512;
    case kEnemyQueryAimBoneMatrix: {
        const EnemyHeadBoneComponent* head = GetHeadBoneComponent(instance);
        // An aim bone the model does not have gives no matrix to copy.
        const Matrix4* bone = head != nullptr ? ENEMY_GetBoneMatrix(instance, head->aimBone) : nullptr;
        if (bone == nullptr) return 0;
        // The asker gets a copy in the scratch ring, so later changes to the live bone matrix do
        // not reach it.
        void* copy = qel::ScratchRing_Alloc(sizeof(Matrix4));
        std::memcpy(copy, bone, sizeof(Matrix4));
        return reinterpret_cast<uintptr_t>(copy);
    }
    case kEnemyQuerySavedState:
        return reinterpret_cast<uintptr_t>(ENEMY_SaveState(instance));
    case 30:
        return health != nullptr ? static_cast<uint32_t>(health->m_health) : 0;
    case 31:
        return health != nullptr ? static_cast<uint32_t>(health->m_maximum) : 0;
    case 96:
        return reinterpret_cast<uintptr_t>(block.targeting.current.GetInstance());
    case 98:
        return 0;
    case 106: {
        const EnemyCombat& combat = block.combat;
        // The null test matters: without it a missing argument would match an enemy that is immune
        // to nobody.
        return Argument<Instance>() != nullptr && Argument<Instance>() == combat.immuneTo && combat.immuneUntil.IsAfterNow();
    }
    case 183:
        return ENEMY_IsDying(instance);
    case kEnemyQueryMarkerHeight: {
        const Matrix4* bone = data != nullptr ? ENEMY_GetBoneMatrix(instance, data->query214Bone) : nullptr;
        // Zero could not mark a missing bone, because a bone level with the enemy's position has
        // height 0.
        if (bone == nullptr) return kEnemyQueryMarkerMissing;
        // The height is along the enemy's own up axis.
        const Vector3 offset = TranslationOf(*bone) - instance->position;
        Matrix4 world;
        qel::Matrix4BuildRotationXYZ(world, instance->rotation);
        const Vector3 up(world.m[2][0], world.m[2][1], world.m[2][2]);
        // The projection drops any sideways offset: for an unrotated enemy, a bone offset of (10,
        // 0, 75.8) answers 75.
        return FloatWord(qel::Vector3Dot(offset, up));
    }
    case 215:
        return data != nullptr ? data->query215 : 0;
    case 218: {
        const auto* move = Component<EnemyCombatMoveComponent>(instance, kEnemySlotCombatMove);
        return move != nullptr ? move->query218 : 0;
    }
    case 221: {
        // One static vector serves every enemy, so the answer must be read before query 221 is
        // asked again, even of another instance.
        static Vector3 s_offset;
        s_offset = Vector3(0.0f, 0.0f, 0.0f);
        // Bone 1 is the one read, hence at least two bones; otherwise the offset stays zero and
        // the pointer is still valid.
        if (instance->boneMatrices != nullptr && INSTANCE_GetBoneCount(instance) >= 2)
            s_offset = TranslationOf(instance->boneMatrices[1]) - instance->position;
        return reinterpret_cast<uintptr_t>(&s_offset);
    }
    case 224: {
        auto* argument = Argument<ObjectMarkerRecord>();
        if (argument == nullptr) return 0;
        Matrix4 at;
        // The argument works both ways: its id selects the marker and its offset receives the
        // position, staying untouched when the lookup fails.
        if (!INSTANCE_GetMarkerMatrixByFirstId(instance, argument->id, at, false)) return 0;
        argument->offset[0] = at.m[3][0];
        argument->offset[1] = at.m[3][1];
        argument->offset[2] = at.m[3][2];
        return 1;
    }
    case 240:
    case 241:
        return 0;
    case 243:
        return block.targeting.current.IsValid();
    case 244:
        return EnemiesGloballyDisabled() || block.flags.Test(kEnemyFlagDisabled);
    case 246: {
        const GameTime& hold = block.combat.holdTime;
        // True only while the hold time lies strictly between the last state machine update and
        // now. With an update at 100, a hold time of 102 and a clock of 103 it answers 1; after an
        // update at 103 it answers 0.
        return block.stateMachine.lastUpdateTime.Less(hold) && hold.Less(g_enemyTime);
    }
    case 252: {
        const EnemySense* sense = block.targeting.GetCurrentTargetSense();
        return sense != nullptr && (sense->flags & 0x40) != 0;
    }
    case 332:
        return ENEMY_GetQueryPoint(instance) != nullptr;
    case 333: {
        const auto* component = static_cast<const EnemyQueryComponent*>(ENEMY_GetQueryPoint(instance));
        float* out = Argument<float>();
        if (component == nullptr || out == nullptr) return 0;
        // Copies the whole array, so the asker's buffer must have room for all of the component's
        // values.
        std::memcpy(out, component->values, sizeof(component->values));
        return 1;
    }
    case 336:
        if (!block.targeting.current.IsValid()) return 0;
        return ScratchVector(block.targeting.current.GetPosition());
    case 337:
        return ENEMY_IsInState(instance, "Block");
    case 340:
        // Once the host animation is in force, only the driver's running bit counts, so a finished
        // one answers 0 even if kEnemyFlagHostAnimation is still set. Before that, the flag alone
        // answers.
        if (block.flags.Test(kEnemyFlagHostAnimationNow) || ENEMY_IsInState(instance, "HostAnimation"))
            return (block.animDriver.hostFlags & EnemyAnimDriver::kHostAnimationRunning) ? 1 : 0;
        return block.flags.Test(kEnemyFlagHostAnimation) ? 1 : 0;
    case 345: {
        const EnemyStateDataRecord* record = StateData(block);
        return record != nullptr && (StateWord<uint8_t>(*record, 76) & 1) != 0;
    }
    case 346: {
        const EnemyStateDataRecord* record = StateData(block);
        auto* out = Argument<Vector3>();
        Matrix4 at;
        // The record is tested first because the marker index is read from it. The asker's vector
        // is written only after the lookup succeeds.
        if (record == nullptr || out == nullptr ||
            !INSTANCE_GetBoneOrMarkerMatrix(at, instance, StateWord<int32_t>(*record, 396)))
            return 0;
        *out = TranslationOf(at);
        return 1;
    }
    case 347: {
        auto* out = Argument<Vector3>();
        return out != nullptr && ENEMY_FindMarkerPoint(instance, 1, *out);
    }
    case 349: {
        const auto* threat = Component<EnemyThreatReactionComponent>(instance, kEnemySlotThreatReaction);
        float* out = Argument<float>();
        if (threat == nullptr || out == nullptr) return 0;
        std::memcpy(out, threat->query349, sizeof(threat->query349));
        return 1;
    }
    case 351:
    case 352:
        return ENEMY_IsStable(instance);
    case 353:
        // The cast keeps this to 32 set bits; in a 64-bit word the upper half stays clear.
        return static_cast<uint32_t>(-1);
    case 354:
        return data != nullptr ? data->query21 : 0;
    case 355: {
        const auto* point = Argument<Vector3>();
        return point != nullptr && ENEMY_CanVaultOver(instance, *point);
    }
    case 356:
    case 357:
    case 358: {
        const auto* reaction = Component<EnemyReactionComponent>(instance, kEnemySlotReactionTable);
        if (reaction == nullptr) return 0;
        // An id of -1 hides only the component pointer: queries 357 and 358 still report values 0
        // and 1 of the same component.
        if (query == 356) return reaction->id == -1 ? 0 : reinterpret_cast<uintptr_t>(reaction);
        return FloatWord(reaction->values[query - 357]);
    }
    case 359:
    case 360:
    case 361:
    case 402:
    case 403: {
        // Five queries share one lookup and each picks a field. A null argument asks for the
        // default entry, and when nothing is found the fields keep their initial values, so 403
        // then answers -1 as 32 bits.
        const EnemyReactionAnswer answer = ENEMY_GetReactionEntry(instance, Argument<Instance>());
        switch (query) {
        case 359: return reinterpret_cast<uintptr_t>(answer.entry);
        case 360: return FloatWord(answer.values[0]);
        case 361: return FloatWord(answer.values[1]);
        case 402: return static_cast<uint32_t>(answer.value);
        default: return static_cast<uint32_t>(answer.last);
        }
    }
    case 362:
        return ENEMY_CanBePushedBy(instance, Argument<Instance>());
    case 363:
    case kEnemyQueryHitReaction:
        return block.behaviorContext.Query(instance, query);
    case 387:
    case 388: {
        const EnemyStateDataRecord* record = StateData(block);
        // Without state data both bits count as set, whereas a record too short to hold the word
        // reads as 0 and answers 0.
        if (record == nullptr) return 1;
        return (StateWord<uint32_t>(*record, 72) >> (query == 387 ? 21 : 20)) & 1u;
    }
    case 394: {
        const auto* move = Component<EnemyCombatMoveComponent>(instance, kEnemySlotCombatMove);
        return move != nullptr ? static_cast<uint32_t>(move->query394) : 0;
    }
    case 396:
        return ENEMY_IsRegenerating(instance);
    case 400: {
        const EnemyStateDataRecord* record = StateData(block);
        // Read as signed 16-bit before widening, so a negative value keeps its sign in the low 32
        // bits. The 23 stands in only for absent state data; a record that is too short gives 0.
        return record != nullptr ? static_cast<uint32_t>(StateWord<int16_t>(*record, 412)) : 23;
    }
    case 401:
        return ENEMY_IsVaulted(instance);
    case 404:
        return data != nullptr ? FloatWord(data->query71) : 0;
    default:
        answered = false;
        return 0;
    }
}
}  // namespace

uintptr_t ENEMY_QueryCallback(Instance* instance, int32_t query) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // An instance without a data block answers 0 to everything, and the default query is not
    // consulted.
    if (block == nullptr) return 0;
    bool answered = false;
    const uintptr_t answer = Answer(instance, *block, query, answered);
    return answered ? answer : INSTANCE_DefaultQuery(instance, query);
}

const Matrix4* ENEMY_GetBoneMatrix(const Instance* instance, int32_t bone) {
    // The 0x8000 test catches a negative 16-bit index that was widened without its sign, such as
    // 65535 for -1.
    if (instance == nullptr || bone < 0 || (bone & 0x8000) != 0 || instance->model == nullptr) return nullptr;
    if (instance->boneMatrices == nullptr || bone >= INSTANCE_GetBoneCount(instance)) return nullptr;
    return &instance->boneMatrices[bone];
}

const void* ENEMY_GetQueryPoint(const Instance* instance) { return GetQueryComponent(instance); }

bool ENEMY_FindMarkerPoint(const Instance* instance, uint32_t mask, Vector3& out) {
    const ObjectDefinition* definition = instance != nullptr ? INSTANCE_GetDefinition(instance) : nullptr;
    if (definition == nullptr || instance->modelState == nullptr) return false;
    for (int32_t m = 0; m < definition->modelCount; ++m) {
        const InstanceModelState& record = instance->modelState[m];
        for (int32_t p = 0; p < record.primitiveCount; ++p) {
            const InstancePrimitive& primitive = record.primitives[p];
            if (primitive.type != kPrimitiveMarker || primitive.data == nullptr) continue;
            const auto* marker = reinterpret_cast<const ObjectMarkerRecord*>(primitive.data);
            if ((marker->flags & mask) == 0) continue;
            const Matrix4* bone = ENEMY_GetBoneMatrix(instance, primitive.segment);
            // A matching marker without a usable bone matrix does not end the search, so a later
            // marker can still answer.
            if (bone == nullptr) continue;
            qel::Matrix4TransformPoint(out, *bone, Vector3(marker->offset[0], marker->offset[1], marker->offset[2]));
            return true;
        }
    }
    return false;
}

bool ENEMY_CanVaultOver(const Instance* instance, const Vector3& point) {
    const auto* vault = Component<EnemyVaultComponent>(instance, kEnemySlotVault);
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (vault == nullptr || block == nullptr) return false;
    if (ENEMY_IsDying(instance) || ENEMY_IsRegenerating(instance) || ENEMY_IsVaulted(instance) ||
        block->flags.Test(kEnemyFlagCannotVault))
        return false;
    // The arc: within range, and within the half-angle of the facing.
    const Vector3 to(point.x - instance->position.x, point.y - instance->position.y, 0.0f);
    const float distance = qel::Vector3LengthXY(to);
    if (distance > vault->arcRange) return false;
    // A point straight above or below has no direction, so it passes the arc test and the division
    // by zero is avoided.
    if (distance > 0.0f) {
        // A rotation of 0 about z faces along negative y, and a quarter turn faces along positive
        // x.
        const Vector3 facing(std::sin(instance->rotation.z), -std::cos(instance->rotation.z), 0.0f);
        const float cosine = qel::Vector3DotXY(facing, to) / distance;
        // A larger angle has a smaller cosine, hence the reversed test: a half-angle of 60 degrees
        // gives 0.5, and a point 45 degrees off the facing gives 0.71 and passes.
        if (cosine < std::cos(vault->arcHalfDegrees * kDegreesToRadians)) return false;
    }
    // Without a positive upper angle the enemy's actual tilt is not looked at; the component's
    // lower angle alone decides.
    if (!(vault->upperDegrees > 0.0f)) return vault->lowerDegrees < kVaultLowerLimit;
    Matrix4 world;
    qel::Matrix4BuildRotationXYZ(world, instance->rotation);
    const float tilt = world.m[2][2];   // the enemy's up axis against the world's
    // Because cosines fall as angles grow, the tilt must be at most lowerDegrees and at least
    // upperDegrees. With 60 and 30, a tilt of 45 degrees has cosine 0.71, between 0.5 and 0.87,
    // and passes. An upper angle greater than the lower one would let nothing through.
    return tilt >= std::cos(vault->lowerDegrees * kDegreesToRadians) &&
           tilt <= std::cos(vault->upperDegrees * kDegreesToRadians);
}

bool ENEMY_CanBePushedBy(const Instance* enemy, const Instance* other) {
    auto pushable = [](const Instance* who) {
        const auto* move = Component<EnemyCombatMoveComponent>(who, kEnemySlotCombatMove);
        return move != nullptr && (move->flags & 0x2) == 0;
    };
    // The enemy's own death is tested first, so when both are dying only the enemy's component
    // decides. A missing component means no push.
    if (ENEMY_IsDying(enemy)) return pushable(enemy);
    if (other != nullptr && ENEMY_IsDying(other)) return pushable(other);
    return true;
}

EnemyReactionAnswer ENEMY_GetReactionEntry(const Instance* instance, const Instance* key) {
    EnemyReactionAnswer answer;
    const auto* table = Component<EnemyReactionComponent>(instance, kEnemySlotReactionTable);
    if (table == nullptr) return answer;
    if (key == nullptr) {
        if (table->defaultId == -1) return answer;
        // The entry points into the component's own data, not a copy. The default entry supplies
        // only the two floats, so value stays 0 and last stays -1.
        answer.entry = &table->defaultId;
        answer.values[0] = table->defaultValues[0];
        answer.values[1] = table->defaultValues[1];
        return answer;
    }
    const EnemyReactionEntry* found = nullptr;
    const EnemyReactionEntry* entries = table->entries.Get();
    // The loop does not stop at a match, so the last one wins: with entries keyed 7, 9, 7 and a
    // key of 7, the third is taken.
    for (uint32_t i = 0; entries != nullptr && i < table->count; ++i)
        if (entries[i].keyIntro == key->introUniqueID) found = &entries[i];
    // A key without a match gets the empty answer, as the default entry is used only for a null
    // key. A last match whose id is -1 also ends here, even if an earlier match had a valid id.
    if (found == nullptr || found->id == -1) return answer;
    answer.entry = found;
    answer.values[0] = found->values[0];
    answer.values[1] = found->values[1];
    answer.value = found->value;
    answer.last = found->last;
    return answer;
}
