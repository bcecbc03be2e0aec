/*
 * Turns what an enemy's animation tracks report into enemy messages, state changes and effects.
 * Set-up gives the processors their animations and hooks one callback on the first and another on
 * the next two, with the instance pointer as the callback word. Both callbacks translate end, loop
 * and empty-queue notifications into messages and then clear pending event bytes. Game commands go
 * to RunEnemyAnimInstruction, which switches on the opcode and uses the argument as a key where a
 * table is involved. Events that none of these take are passed on to the instance's own callback.
 */
#include "ai/behavior/enemy_anim_events.h"

#include <cstring>

#include "ai/enemy_channel.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_services.h"
#include "ai/enemy_simple_processes.h"
#include "anim/anim_component.h"
#include "anim/event_list_format.h"
#include "camera/camera_effect.h"
#include "camera/player_camera.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_loaded.h"
#include "data/objects/object_tracker.h"
#include "data/res/dtp_data_section.h"
#include "data/res/section_span.h"
#include "game/combat/attack_hit_volumes.h"
#include "game/player/player_manager.h"
#include "instance/messages/instance_events.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "objects/family/launched_object.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_launch.h"
#include "objects/family/projectile_birth.h"
#include "physics/multibody_system.h"

namespace {

constexpr int32_t kEventEnded = 1;
constexpr int32_t kEventLooped = 2;
constexpr int32_t kEventControllerSettled = 4;
constexpr int32_t kEventInstruction = 6;
constexpr int32_t kEventQueueEmpty = 8;
constexpr int32_t kQueryLaunchTuning = 59;
constexpr uint32_t kInstanceFlagAnimInstruction = 0x2000000;
// Where the "camerashakes" object keeps its key table: {count, entries}.
constexpr uint32_t kShakeTableOffset = 92;
const char kCameraShakeObject[] = "camerashakes";

struct ShakeTable {
    uint32_t count;
    qel::Ref32<void> entries;
};
struct ShakeEntry {
    int32_t shakeId;    // -1: none
    float duration;     // seconds
    int32_t key;
};
// Both structures are laid directly over the object's bytes, so their sizes must match the stored
// layout; the entry size is also the stride through the table.
static_assert(sizeof(ShakeTable) == 8 && sizeof(ShakeEntry) == 12);

Instance* InstanceOf(uintptr_t word) { return reinterpret_cast<Instance*>(word); }

const char* NameOf(const Instance* instance) {
    return instance->object != nullptr && instance->object->name != nullptr ? instance->object->name : "?";
}

// Goes straight to the enemy's message handler, unlike opcodes 13 and 14, which use
// INSTANCE_PostMessage.
void Message(Instance* instance, int32_t id, uintptr_t data = 0) {
    ENEMY_HandleMessage(instance, EnemyMessage{nullptr, id, data});
}

// The instance's own handling of an event the enemy does not take.
void ToInstance(AnimProcessor* processor, int32_t requestId, const void* data, int32_t track, int32_t kind, intptr_t a,
                intptr_t b, uintptr_t instanceWord) {
    INSTANCE_AnimTrackCallback(processor, requestId, data, track, kind, a, b, instanceWord);
}

// The processor's place among the instance's first five, -1 when not there.
int32_t PositionOf(const Instance* instance, const AnimProcessor* processor) {
    const AnimComponent* anim = instance->anim;
    if (anim == nullptr || anim->processors == nullptr) return -1;
    // The cap matters because the returned position also indexes the driver's event bytes, which
    // have room for kProcessors entries.
    const int32_t count = anim->processorCount < EnemyAnimDriver::kProcessors ? anim->processorCount
                                                                               : EnemyAnimDriver::kProcessors;
    for (int32_t i = 0; i < count; ++i)
        if (&anim->processors[i] == processor) return i;
    return -1;
}

// A game command: the class of the code's low nibble, at least its opcode and
// argument in the entry.
bool ReadCommand(intptr_t code, intptr_t payload, int16_t& opcode, int16_t& argument) {
    if ((code & 0xF) != kEventClassCommand) return false;
    uint16_t header = 0;
    // Opcode and argument take two bytes each, so a shorter payload is refused before anything is
    // loaded from it, and both outputs keep the caller's values.
    if (EventPayloadSize(code, payload, header) < 4) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload);
    // The loaded halves are unsigned and are reinterpreted as signed, so a stored 0xFFFF becomes
    // -1. Arguments can therefore match negative keys.
    opcode = static_cast<int16_t>(EventLoadU16(bytes));
    argument = static_cast<int16_t>(EventLoadU16(bytes + 2));
    return true;
}

// The keyed table of `slot` in the enemy's components and the bytes of the
// object it lies in; false when the enemy has none.
bool FindTable(const Instance* instance, uint32_t slot, const EnemyKeyedTable*& table, SectionSpan& span) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    table = block != nullptr ? static_cast<const EnemyKeyedTable*>(ENEMY_FindComponent(block->selector.current, slot))
                             : nullptr;
    // The object's start and size are what the table's extents are checked against, so without
    // them the enemy counts as having no table. The span is filled in only on success.
    if (table == nullptr || instance->object == nullptr || instance->object->objectData == nullptr) return false;
    span = SectionSpan(instance->object->objectData, instance->object->dataSize);
    return true;
}

// The table's entries when they lie inside its object; else a line and null.
template <class Entry>
const Entry* Entries(const Instance* instance, const EnemyKeyedTable& table, const SectionSpan& span,
                     const char* what) {
    // The count is read from the object's data, so the whole array must fit before the first entry
    // is touched. The null returned otherwise makes the callers' loops run zero times.
    if (span.Holds(table.entries.Offset(), table.count, sizeof(Entry), 4))
        return static_cast<const Entry*>(table.entries.Get());
    QEL_DPRINTF(ENEMY_Channel(), "RunEnemyAnimInstruction: %s's %s table of %u entries runs past its object, skipped\n",
                NameOf(instance), what, table.count);
    return nullptr;
}

qel::Vector3 BonePosition(const Instance* instance, int32_t bone) {
    // Missing matrices or a bone index outside the skeleton fall back to the instance position, so
    // a spawn still has a place. Row 3 of a bone matrix is its translation.
    if (instance->boneMatrices != nullptr && bone >= 0 && bone < INSTANCE_GetBoneCount(instance)) {
        const qel::Matrix4& m = instance->boneMatrices[bone];
        return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    }
    return instance->position;
}

void SpawnChildren(Instance* instance, int32_t key) {
    const EnemyKeyedTable* table = nullptr;
    SectionSpan span;
    if (!FindTable(instance, kEnemySlotSpawnChildren, table, span)) return;
    const auto* entries = Entries<EnemySpawnChildEntry>(instance, *table, span, "spawn");
    for (uint32_t i = 0; entries != nullptr && i < table->count; ++i) {
        // The search does not stop at a match: with keys 4, 7, 4 and an argument of 4, the first
        // and third entries each spawn a child.
        if (entries[i].key != key) continue;
        const qel::Vector3 at = BonePosition(instance, entries[i].bone);
        ENEMY_SpawnChild(instance, entries[i].objectId, at);
    }
}

void RunHitVolumes(Instance* instance, int32_t key) {
    const EnemyKeyedTable* table = nullptr;
    SectionSpan span;
    if (!FindTable(instance, kEnemySlotHitVolumes, table, span)) return;
    const auto* entries = Entries<EnemyHitVolumeEntry>(instance, *table, span, "hit-volume");
    for (uint32_t i = 0; entries != nullptr && i < table->count; ++i) {
        const EnemyHitVolumeEntry& entry = entries[i];
        if (entry.key != key) continue;
        // The earlier check covers only the table's entries; each entry refers to a volume array
        // of its own elsewhere in the object. A bad array drops this entry alone, and later
        // entries under the same key still run.
        if (!span.Holds(entry.attack.volumes.Offset(), entry.attack.volumeCount, sizeof(ObjectAttackVolumeRecord), 4)) {
            QEL_DPRINTF(ENEMY_Channel(),
                        "RunEnemyAnimInstruction: %s's hit volumes under key %d (%u) run past its object, skipped\n",
                        NameOf(instance), key, entry.attack.volumeCount);
            continue;
        }
        // The enemy is both the attacker and the source.
        ApplyAttackRecord(instance, &entry.attack);
    }
}

void Throw(Instance* instance, int32_t key) {
    const EnemyKeyedTable* table = nullptr;
    SectionSpan span;
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || !FindTable(instance, kEnemySlotLaunch, table, span)) return;
    const auto* entries = Entries<EnemyLaunchEntry>(instance, *table, span, "launch");
    Instance* target = block->targeting.CurrentTarget();
    // At most one projectile is launched, and none without a current target. An entry whose
    // projectile cannot be born is passed over, so a later entry with the same key gets its turn.
    for (uint32_t i = 0; entries != nullptr && target != nullptr && i < table->count; ++i) {
        const EnemyLaunchEntry& entry = entries[i];
        if (entry.key != key) continue;
        // Birth has to come before the launch is worked out: the projectile is asked for its
        // tuning, and its position is the starting point of the velocity.
        Instance* projectile = PROJECTILE_BirthFromObject(instance, entry.objectId, entry.origin);
        if (projectile == nullptr) continue;
        LaunchData launch;
        launch.holder.Set(instance);
        launch.thrower.Set(instance);
        launch.target.Set(target);
        launch.speed = entry.speed;
        launch.pitch = entry.pitch;
        const auto* tuning = reinterpret_cast<const LaunchTuning*>(INSTANCE_Query(projectile, kQueryLaunchTuning));
        // The projectile's own gravity is preferred; the physics world's z gravity stands in when
        // the query gives no tuning.
        const float gravity = tuning != nullptr ? tuning->gravity : GetMultibodySystem().GetGravity().z;
        qel::Vector3 velocity;
        PHYSOBJ_ComputeLaunchVelocity(velocity, &launch, projectile->position, gravity);
        PHYSOBJ_Launch(projectile, &launch, velocity);
        return;
    }
}

// The shake of `key` in the "camerashakes" object, started on every player
// at the enemy's root bone.
void ShakeCameras(Instance* instance, int32_t key) {
    const ObjectTrackerEntry* object = STREAM_RequestObjectByName(kCameraShakeObject);
    // The table reference is four bytes at offset 92, so an object of fewer than 96 bytes cannot
    // hold it.
    if (object == nullptr || object->objectData == nullptr || object->dataSize < kShakeTableOffset + 4) return;
    const SectionSpan span(object->objectData, object->dataSize);
    qel::Ref32<ShakeTable> tableRef;
    std::memcpy(&tableRef, static_cast<const uint8_t*>(object->objectData) + kShakeTableOffset, sizeof tableRef);
    // The check has two stages because the entry count is itself stored in the table: the
    // eight-byte header must lie inside the object before the count is read to check the entries.
    const bool tableInside = span.Holds(tableRef.Offset(), 1, sizeof(ShakeTable), 4);
    const ShakeTable* table = tableInside ? tableRef.Get() : nullptr;
    if (table == nullptr || !span.Holds(table->entries.Offset(), table->count, sizeof(ShakeEntry), 4)) {
        QEL_DPRINTF(ENEMY_Channel(), "RunEnemyAnimInstruction: the \"%s\" key table runs past its object, skipped\n",
                    kCameraShakeObject);
        return;
    }
    const auto* entries = static_cast<const ShakeEntry*>(table->entries.Get());
    const ShakeEntry* entry = nullptr;
    for (uint32_t i = 0; i < table->count && entry == nullptr; ++i)
        if (entries[i].key == key) entry = &entries[i];
    // Either no entry has the key, or the first one that has it is marked as having no shake.
    // Later entries with the same key are not tried.
    if (entry == nullptr || entry->shakeId < 0) return;
    const auto id = static_cast<uint32_t>(entry->shakeId);
    const void* definition = DTP_GetLoadedData(id);
    // The definition's size is checked before any effect starts, since the falloff flag is later
    // read from its raw bytes.
    if (definition == nullptr || DTP_GetLoadedDataSize(id) < kCameraShakeDataSize) return;
    // Taken once and copied to each player's effect, so all of them share one origin. Without bone
    // matrices the source is an unrotated frame at the instance position.
    const qel::Matrix4 source = instance->boneMatrices != nullptr ? instance->boneMatrices[0] : [&] {
        qel::Matrix4 m = qel::kMatrix4Identity;
        m.m[3][0] = instance->position.x;
        m.m[3][1] = instance->position.y;
        m.m[3][2] = instance->position.z;
        return m;
    }();
    for (int32_t p = 0; p < PlayerManager::GetPlayerCount(); ++p) {
        CameraEffectSlot* slot = PlayerCamera::StartEffect(PlayerManager::GetPlayer(p), definition, entry->duration);
        // A player who gets no effect slot is skipped, and the remaining players are still tried.
        if (slot == nullptr) continue;
        slot->source = source;
        slot->positional = 1;
        slot->distanceFalloff = static_cast<const uint8_t*>(definition)[kCameraShakeFalloffFlagOffset];
    }
}

// The controller's blend has settled: it takes its target rotation (as Euler
// angles in order 21) and runs on.
void SettleController(AnimProcessor* processor, uint8_t kind, uint8_t bone) {
    // Controllers are linked by index and zero ends the list. Bone and kind must both match, since
    // either alone may belong to another controller.
    for (uint16_t at = processor->activeControllers; at != 0;) {
        BoneController* c = BoneController_FromIndex(at);
        if (c == nullptr) break;
        if (c->bone == bone && c->kind == kind) {
            qel::Quat now, settled;
            c->GetRotation(*processor, now);
            // A fraction of 1 puts the result at the target orientation whatever the current
            // rotation is; it is then stored in the controller's value as Euler angles.
            qel::QuatSlerp(settled, now, c->targetRotation, 1.0f);
            qel::Matrix4 m;
            qel::Matrix4FromQuat(m, settled);
            qel::EulerFromMatrix4Order21(c->value, m);
            break;
        }
        at = c->next;
    }
    // Reached whether or not the list held a match, and after the value is written, so a matched
    // controller resumes from its settled rotation.
    processor->EnableBoneController(bone, kind);
}

// A negative position clears the byte of every processor, a valid one only its own, and one past
// the end none. The enemy-wide byte is cleared in all three cases, as long as there is a data
// block.
void ClearPendingBytes(EnemyDataBlock* block, int32_t position) {
    if (block == nullptr) return;
    if (position < 0) {
        for (uint8_t& byte : block->animDriver.eventBytes) byte = 0;
    } else if (position < EnemyAnimDriver::kProcessors) {
        block->animDriver.eventBytes[position] = 0;
    }
    block->animEventByte = 0;
}

}  // namespace

// ---- set-up ----

void ENEMY_PrepareAnimProcessors(Instance* instance) {
    AnimComponent* anim = instance != nullptr ? instance->anim : nullptr;
    if (anim == nullptr || anim->processors == nullptr) return;
    const ObjectDefinition* definition = INSTANCE_GetDefinition(instance);
    const int32_t count = anim->processorCount < EnemyAnimDriver::kProcessors ? anim->processorCount
                                                                               : EnemyAnimDriver::kProcessors;
    const auto word = reinterpret_cast<uintptr_t>(instance);
    for (int32_t n = 0; n < count; ++n) {
        AnimProcessor& processor = anim->processors[n];
        // A processor without an animation of its number is not given one here, but the hooks
        // below are still installed on the first three.
        if (const AnimationData* animation = OBJECT_GetAnim(definition, n)) {
            const uint32_t size = instance->object != nullptr ? instance->object->dataSize : 0;
            processor.SetAnimationDirect(animation, static_cast<uint16_t>(n), definition,
                                         OBJECT_GetAnimEvents(definition, size, n));
        }
        if (n == 0) {
            processor.HoldAllTracks();
            processor.ResetCurrentTrackCache();
            processor.SetCallbackForAllTracks(&EnemyAnimEvent_Main, word);
        } else if (n <= 2) {
            // Processors 1 and 2 share the layer callback, which finds out by address which of
            // them called. Those from 3 up get an animation but no callback here.
            processor.SetCallbackForAllTracks(&EnemyAnimEvent_Layer, word);
        }
    }
}

// ---- the callbacks ----

void EnemyAnimEvent_Main(AnimProcessor* processor, int32_t requestId, const void* data, int32_t track, int32_t kind,
                         intptr_t a, intptr_t b, uintptr_t instanceWord) {
    Instance* instance = InstanceOf(instanceWord);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (instance == nullptr || processor == nullptr) return;
    switch (kind) {
    case kEventEnded:
    case kEventLooped:
    case kEventQueueEmpty:
        Message(instance, kind == kEventEnded ? 21 : kind == kEventLooped ? 24 : 141);
        // A notification ends what the events were waiting for, heard or not.
        ClearPendingBytes(ENEMY_GetData(instance), -1);
        return;
    case kEventControllerSettled:
        if (block != nullptr) {
            // For this kind, `a` carries the controller's kind and `b` its bone. An instance
            // without enemy data leaves the event to the instance's callback.
            SettleController(processor, static_cast<uint8_t>(a), static_cast<uint8_t>(b));
            return;
        }
        break;
    case kEventInstruction:
        if ((a & 0xF) == kEventClassCommand) {
            // Set-up hooks this callback on processor 0 only, so the position is passed as a
            // constant with no search.
            RunEnemyAnimInstruction(instance, processor, 0, track, kind, a, b);
            return;
        }
        break;
    default: break;
    }
    ToInstance(processor, requestId, data, track, kind, a, b, instanceWord);
}

void EnemyAnimEvent_Layer(AnimProcessor* processor, int32_t requestId, const void* data, int32_t track, int32_t kind,
                          intptr_t a, intptr_t b, uintptr_t instanceWord) {
    Instance* instance = InstanceOf(instanceWord);
    if (instance == nullptr || processor == nullptr) return;
    switch (kind) {
    case kEventEnded:
    case kEventLooped:
    case kEventQueueEmpty: {
        // These ids differ from the main callback's 21, 24 and 141, so the handler can tell a
        // layer's notification from the body's. The track's data pointer travels with the message.
        const int32_t id = kind == kEventEnded ? 140 : kind == kEventLooped ? 142 : 513;
        Message(instance, id, reinterpret_cast<uintptr_t>(data));
        const int32_t position = PositionOf(instance, processor);
        // The guard is needed because PositionOf answers -1 for an unknown processor, and
        // ClearPendingBytes would take that as a request to clear them all.
        if (position >= 0) ClearPendingBytes(ENEMY_GetData(instance), position);
        return;
    }
    case kEventInstruction:
        if ((a & 0xF) == kEventClassCommand) {
            // The position may be -1 here; opcodes 44 and 45, the only ones that use it, test it
            // first.
            RunEnemyAnimInstruction(instance, processor, PositionOf(instance, processor), track, kind, a, b);
            return;
        }
        break;
    default: break;
    }
    ToInstance(processor, requestId, data, track, kind, a, b, instanceWord);
}

void RunEnemyAnimInstruction(Instance* instance, AnimProcessor* processor, int32_t position, int32_t track,
                             int32_t kind, intptr_t code, intptr_t payload) {
    const auto word = reinterpret_cast<uintptr_t>(instance);
    int16_t opcode = 0, argument = 0;
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // ReadCommand fills in the opcode, so it must run before the range test. Commands outside
    // 11..138 go to the instance, as do unlisted opcodes inside that range through the end of the
    // switch.
    if (block == nullptr || !ReadCommand(code, payload, opcode, argument) || opcode < 11 || opcode > 138) {
        ToInstance(processor, 0, nullptr, track, kind, code, payload, word);
        return;
    }
    auto message = [&](int32_t id) { Message(instance, id); };
    switch (opcode) {
    case 11: ShakeCameras(instance, argument); return;
    // Widening through the signed type keeps the sign: an argument of -1 arrives as a word of all
    // ones, which reads back as -1.
    case 13: INSTANCE_PostMessage(instance, 151, static_cast<uintptr_t>(static_cast<intptr_t>(argument))); return;
    case 14: INSTANCE_PostMessage(instance, 146, static_cast<uintptr_t>(static_cast<intptr_t>(argument))); return;
    case 15: message(152); return;
    case 16: message(154); return;
    case 19: message(514); return;
    case 20: message(515); return;
    case 30: instance->flags |= kInstanceFlagAnimInstruction; return;
    case 31: instance->flags &= ~kInstanceFlagAnimInstruction; return;
    case 32: message(199); return;
    case 33: message(203); return;
    case 34: message(208); return;
    case 35: message(205); return;
    case 36: message(206); return;
    case 37:
        block->grounding.Reset();
        // Set after the reset, so the ground test ends up off whatever the reset does to the
        // flags. Opcode 38 clears it again once the physics proxy has been reset.
        block->grounding.flags |= EnemyGrounding::kFlagNoGroundTest;
        return;
    case 38:
        ENEMY_ResetPhysicsProxy(instance);
        block->grounding.flags &= ~EnemyGrounding::kFlagNoGroundTest;
        return;
    // This byte belongs to the whole enemy, while opcodes 44 and 45 keep one for each processor.
    // Besides opcode 43, a notification from the main track or from a layer also clears it.
    case 42: block->animEventByte = 1; return;
    case 43: block->animEventByte = 0; return;
    case 44:
    case 45:
        if (position >= 0 && position < EnemyAnimDriver::kProcessors)
            block->animDriver.eventBytes[position] = opcode == 44 ? 1 : 0;
        return;
    case 74: message(218); return;
    case 87: message(1); return;
    case 88: message(223); return;
    case 115: message(242); return;
    case 117: message(246); return;
    case 122:
        // The flag and its time stamp change together: this opcode sets both, and 123 clears the
        // flag and returns the stamp to zero.
        block->flags.Set(kEnemyFlagTimeScaleExempt);
        block->slowMotionStamp = gGT.gameplayTimeMs;
        return;
    case 123:
        block->flags.Clear(kEnemyFlagTimeScaleExempt);
        block->slowMotionStamp = 0;
        return;
    case 126: block->flags.Set(kEnemyFlagInvulnerable); return;
    case 127: block->flags.Clear(kEnemyFlagInvulnerable); return;
    case 132: message(516); return;
    case 133: message(517); return;
    case 134: message(518); return;
    case 135: message(522); return;
    case kEnemyAnimOpSpawnChildren: SpawnChildren(instance, argument); return;
    case kEnemyAnimOpHitVolumes: RunHitVolumes(instance, argument); return;
    case kEnemyAnimOpThrow: Throw(instance, argument); return;
    default: break;
    }
    ToInstance(processor, 0, nullptr, track, kind, code, payload, word);
}
