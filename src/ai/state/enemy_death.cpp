/*
 * Takes an enemy from its last hit to its removal, through the death, landing, drowning,
 * instant-death and fade states and the helpers they share. An Enter function picks the animation
 * and sets end times against g_enemyTime; the updates then hand the body to a ragdoll or gibs and,
 * once the wait is over, request Fade, which ends in ENEMY_Remove. Enemies whose bodies persist
 * have their ragdoll stopped instead. Timers live in the state machine's layer data, hits and
 * flags in the enemy's data block, and one list shared by all enemies caps the running ragdolls.
 */
#include "ai/state/enemy_death.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "ai/enemy_callbacks.h"
#include "ai/enemy_data_block.h"
#include "ai/instance_proximity_list.h"
#include "ai/state/enemy_attack_cue.h"
#include "ai/state/enemy_ballistic.h"
#include "ai/state/enemy_combat_helpers.h"
#include "ai/enemy_services.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_reactions.h"
#include "ai/state/enemy_state_records.h"
#include "ai/state/enemy_state_registry.h"
#include "ai/target_slot_manager.h"
#include "core/math/random.h"
#include "data/objects/object_definition.h"
#include "data/save/save_buffer.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/model/ragdoll_create.h"
#include "instance/record/instance.h"
#include "instance/record/instance_motion.h"
#include "objects/family/object_physics.h"
#include "physics/body.h"
#include "physics/physics_proxy.h"
#include "physics/ragdoll_physics.h"

namespace {

// A squared speed, so bodies count as at rest below about 3.16; it is compared with squared
// lengths to save the root.
constexpr float kRestSpeedSquared = 9.98876f;
constexpr int32_t kMessageDeathNotice = 189;
constexpr int32_t kMessageSelfEnd = 9;
constexpr int32_t kLandDeathKind = 22;

// Enemies with a running ragdoll. The first s_ragdollCount entries are in use, without gaps and in
// starting order; the rest are null. ENEMY_StartRagdoll adds an entry together with the
// kEnemyRagdollRunning bit.
Instance* s_ragdolls[kEnemyMaxRagdolls] = {};
int32_t s_ragdollCount = 0;

// Does nothing for an enemy that is not listed, so ENEMY_Remove can call it without asking first.
void LeaveRagdollList(const Instance* instance) {
    for (int32_t i = 0; i < s_ragdollCount; ++i) {
        if (s_ragdolls[i] != instance) continue;
        // Closes the gap by moving the tail down: with three entries and i = 0, entries 1 and 2
        // move to 0 and 1, the count drops to 2 and slot 2 is nulled.
        std::copy(s_ragdolls + i + 1, s_ragdolls + s_ragdollCount, s_ragdolls + i);
        s_ragdolls[--s_ragdollCount] = nullptr;
        return;
    }
}

bool HasRagdoll(const Instance* instance) { return instance->ragdoll != nullptr; }

bool Forbidden(const EnemyDataBlock& block) { return (block.ragdollFlags & kEnemyRagdollForbidden) != 0; }

// The bodies of the instance's ragdoll, at most the set's bones.
int32_t RagdollBodies(Instance* instance, Body** out) {
    // `out` needs room for kRagdollMaxBones pointers. Bones without a body are skipped, so an
    // index into `out` is not a bone index; without a ragdoll the result is 0 and `out` stays
    // untouched.
    const auto* record = static_cast<const RagdollRecord*>(instance->ragdoll);
    if (record == nullptr || record->physics == nullptr) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < record->physics->BoneCount() && i < kRagdollMaxBones; ++i) {
        const RagdollBone* bone = record->physics->GetBone(i);
        if (bone != nullptr && bone->body != nullptr) out[n++] = bone->body;
    }
    return n;
}

// Switches the geometry off but keeps the proxy, unlike ENEMY_DestroyProxy, which also frees it.
void DisableProxyGeometry(Instance* instance) {
    if (instance->physicsProxy != nullptr) instance->physicsProxy->DisableGeometry();
}

// A started ragdoll takes the brain away and the last hits (unless a pull
// waits for them); the counts go whatever happens.
void StartRagdollWithHits(Instance* instance, EnemyDataBlock& block, bool andGrounding) {
    if (ENEMY_StartRagdoll(instance)) {
        if (andGrounding) ENEMY_StopProcessesAndGrounding(instance);
        else ENEMY_StopProcesses(instance);
        // The impulses go to the ragdoll's bodies, so they can only follow a successful start.
        if (!HitRecord_HasPendingPull(block.deathHits)) {
            HitRecord_ApplyPointImpulses(instance);
            HitRecord_ApplyBlasts(instance);
        }
    }
    HitRecord_Clear(block.deathHits);
}

// The fastest body decides, so one swinging limb keeps the whole ragdoll from counting as at rest.
// Without bodies the result is 0, which reads as at rest; callers therefore also check that a
// ragdoll exists or runs.
float BodySpeedSquared(Instance* instance) {
    Body* bodies[kRagdollMaxBones];
    const int32_t n = RagdollBodies(instance, bodies);
    float best = 0.0f;
    for (int32_t i = 0; i < n; ++i) best = std::max(best, qel::Vector3LengthSquared(bodies[i]->GetLinearVelocity()));
    return best;
}

// NaN marks "no direction", which a zero vector could not do without being mistaken for a real
// value. DeathPreUpdate tests for it with isfinite before it asks for a fall.
qel::Vector3 UnsetDirection() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return qel::Vector3(nan, nan, nan, 0.0f);
}

// The cast is unchecked: T has to be the data type of the state that runs on this layer. Null when
// the enemy has no data block, so callers test the result before use.
template <class T>
T* LayerData(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr ? static_cast<T*>(block->stateMachine.GetData(layer)) : nullptr;
}

}  // namespace

int32_t ENEMY_ActiveRagdollCount() { return s_ragdollCount; }

// Takes the enemy's processes and senses off their update lists; those on no list are skipped.
// Grounding is not among them and goes on running unless ENEMY_StopProcessesAndGrounding is used.
void ENEMY_StopProcesses(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    EnemyProcess* const processes[] = {&block->firstThings, &block->behaviorProcess, &block->positionTracker,
                                       &block->routing, &block->tacticTracker, &block->targeting, &block->combat};
    for (EnemyProcess* p : processes)
        if (p->list != nullptr) p->list->Remove(p);
    for (EnemySense& sense : block->senses.records)
        if (sense.list != nullptr) sense.list->Remove(&sense);
    block->flags.Set(kEnemyFlagProcessesStopped);
}

void ENEMY_StopProcessesAndGrounding(Instance* instance) {
    ENEMY_StopProcesses(instance);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block != nullptr && block->grounding.list != nullptr) block->grounding.list->Remove(&block->grounding);
}

// The part of dying that the death, landing and drowning states share. Each calls it once from its
// Enter function, after its layer data has been checked.
void ENEMY_OnDeath(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    block->ragdollFlags |= kEnemyRagdollDeathBits;
    INSTANCE_DestroyPhysics(instance);
    block->flags.Set(kEnemyFlagDead);
    INSTANCE_SetDying(instance);
    // The flag decides whether the dead body keeps its grounding process.
    if (block->flags.Test(kEnemyFlagGroundingStops)) ENEMY_StopProcessesAndGrounding(instance);
    else ENEMY_StopProcesses(instance);
    ReleaseCombatSlots(instance);
    if (InstanceProximityList* list = InstanceProximityList::Get()) {
        // The dying enemy leaves the list before the notice goes out over it.
        list->Remove(instance);
        // The death notice {enemy, 0, 226, 0} to every enemy.
        static uintptr_t notice[4];
        // The array is static, so its address stays valid after this call, but the next death
        // overwrites the contents. A receiver has to copy what it wants to keep.
        notice[0] = reinterpret_cast<uintptr_t>(instance);
        notice[1] = 0;
        notice[2] = 226;
        notice[3] = 0;
        list->BroadcastMessage(instance, kMessageDeathNotice, reinterpret_cast<uintptr_t>(notice));
    }
}

// False when the ragdoll is already running or forbidden, when the list is full, or when the
// definition has no ragdoll. A full list is a passing condition, which is why the death updates
// try again.
bool ENEMY_StartRagdoll(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    if ((block->ragdollFlags & (kEnemyRagdollRunning | kEnemyRagdollForbidden)) != 0) return false;
    if (s_ragdollCount >= kEnemyMaxRagdolls) return false;
    const ObjectDefinitionBlock* definition = INSTANCE_GetDefinitionBlock(instance);
    if (definition == nullptr || definition->ragdolls.IsNull() || definition->ragdollCount == 0) return false;
    if (!CreateRagdoll(instance, definition->ragdolls.Get())) return false;
    // The list entry and the running bit are set only once the ragdoll has been created, so a
    // failed start takes up no slot. The two have to change together, since ENEMY_StopRagdoll
    // looks at the bit before it frees the slot.
    s_ragdolls[s_ragdollCount++] = instance;
    block->ragdollFlags |= kEnemyRagdollRunning;
    return true;
}

// Without the running bit this returns at once, so a second call is harmless. The waiting states
// pass `keep` as true for a body that stays in the world; FadeEnter passes false.
void ENEMY_StopRagdoll(Instance* instance, bool keep) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || (block->ragdollFlags & kEnemyRagdollRunning) == 0) return;
    block->ragdollFlags &= ~kEnemyRagdollRunning;
    INSTANCE_DestroyRagdoll(instance, keep);
    LeaveRagdollList(instance);
}

// The waiting states call this right after ENEMY_StopRagdoll when a persisting body has come to
// rest.
void ENEMY_RagdollEnded(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    block->flags.Set(kEnemyFlagRagdollEnded);
    block->grounding.flags &= ~1u;
}

void ENEMY_DestroyProxy(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (PhysicsProxy* proxy = instance->physicsProxy) {
        // The pointer is cleared before the teardown, so code that looks at the instance meanwhile
        // finds no proxy instead of a half-released one.
        instance->physicsProxy = nullptr;
        proxy->DisableGeometry();
        proxy->ReleaseBodies();
        delete proxy;
    }
    // Set even when there was no proxy to free, so repeated calls end in the same state.
    if (block != nullptr) block->flags.Set(kEnemyFlagNoProxy);
}

// The last step of an enemy. The linked instance is killed first, while the data block can still
// be read.
void ENEMY_Remove(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block != nullptr)
        if (Instance* linked = block->linkedInstance.Get()) INSTANCE_Kill(linked);
    // Needed even if the ragdoll was never stopped: a stale pointer would stay in the list and use
    // up one of its slots for good.
    LeaveRagdollList(instance);
    ENEMY_RemoveFromWorld(instance);
}

// With `gradual` non-zero FadeUpdate raises the fade over the fade time; with 0 it sets the full
// value on its first update, as suits a gibbed body. The updates may ask again every time until
// the switch happens.
bool ENEMY_RequestFade(Instance* instance, int32_t gradual) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    EnemyFadeSwitchData payload;
    payload.gradual = gradual;
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    return block->stateMachine.RequestStateByName(instance, block->behaviorContext, "Fade", &request, 0);
}

// Does nothing without a ragdoll, so it has to come after ENEMY_StartRagdoll and before the hit
// record is cleared.
void HitRecord_ApplyPointImpulses(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || !HasRagdoll(instance)) return;
    Body* bodies[kRagdollMaxBones];
    HitRecord_ApplyPointImpulsesTo(block->deathHits, bodies, RagdollBodies(instance, bodies), instance->position);
}

void HitRecord_ApplyBlasts(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || !HasRagdoll(instance)) return;
    Body* bodies[kRagdollMaxBones];
    HitRecord_ApplyBlastsTo(block->deathHits, bodies, RagdollBodies(instance, bodies), instance->position);
}

// Unlike the impulses and blasts, which are applied once at the start, this is called on every
// DeathUpdate while a ragdoll exists.
void HitRecord_ApplyPullForces(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || !HasRagdoll(instance)) return;
    Body* bodies[kRagdollMaxBones];
    const int32_t n = RagdollBodies(instance, bodies);
    if (n > 0) HitRecord_ApplyPullForcesTo(block->deathHits, bodies, n);
}

namespace enemy_death {

void DeathEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* payload) {
    const EnemyDeathDataComponent* deathData = ENEMY_GetDeathData(instance);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyDeathData>(instance, layer);
    if (deathData == nullptr || block == nullptr || data == nullptr) {
        // Nothing to play a death with: killed outright. It also leaves the
        // save state, as a kill always did, so that it stays dead after a load.
        if (block != nullptr)
            if (Instance* linked = block->linkedInstance.Get()) INSTANCE_Kill(linked);
        ENEMY_RemoveFromWorld(instance);
        return;
    }
    data->debrisSpawned = data->gibbed = data->debrisArmed = data->gibArmed = 0;
    // The enemy's own yaw stands in when the request carries no usable hit direction.
    float hitYaw = instance->rotation.z;
    int32_t deathKind = 0;
    // The size is checked as well, so a missing or shorter payload counts as no request instead of
    // being read past its end.
    const auto* request = payload != nullptr && payload->data != nullptr && payload->size >= sizeof(EnemyDeathSwitchData)
                              ? static_cast<const EnemyDeathSwitchData*>(payload->data)
                              : nullptr;
    if (request != nullptr) {
        qel::Vector3 back = request->direction * -1.0f;
        back.w = 0.0f;
        if (qel::Vector3CanNormalize(back)) {
            qel::Vector3Normalize(back);
            // The yaw points back along the hit, with yaw 0 facing -Y: a hit travelling along (0,
            // 1, 0) gives back = (0, -1, 0) and atan2(0, 1) = 0, while one along (1, 0, 0) gives
            // -pi/2.
            hitYaw = std::atan2(back.x, -back.y);
        }
        deathKind = request->deathKind;
    }
    const DeathAnimChoice choice = DEATH_ChooseAnim(instance, deathData, hitYaw, deathKind);
    if (choice.anim != nullptr && choice.anim->IsSet()) ENEMY_PlayAnimation(instance, *choice.anim);
    if (choice.face) instance->rotation.z = choice.faceYaw;
    // A negative wait is raised to 0 before the cast, which would otherwise turn it into a huge
    // unsigned time.
    const uint32_t wait = static_cast<uint32_t>(std::max<int16_t>(deathData->deathWait, 0));
    data->deathWaitEnd = g_enemyTime.Plus(wait);
    const HitRecord& hits = block->deathHits;
    // A quiet death, with both totals under their limits and no pull pending, lets the animation
    // play for a while before the ragdoll. Any stronger hit starts the ragdoll at the next
    // DeathPreUpdate and keeps the hits for it.
    if (!HitRecord_HasPendingPull(hits) && HitRecord_TotalImpulse(hits) < deathData->quietImpulseLimit &&
        HitRecord_TotalBlast(hits) < deathData->quietDamageLimit) {
        // The upper end is excluded: with delays 10 and 30 the span is 20, the extra lies in 0 to
        // 19 and the ragdoll starts after 10 to 29. A span of zero or less gives just minDelay and
        // avoids a modulo by zero.
        const int32_t span = choice.maxDelay - choice.minDelay;
        const int32_t extra =
            span > 0 ? static_cast<int32_t>(qel::GlobalRandomGenerator().Next() % static_cast<uint32_t>(span)) : 0;
        data->ragdollTime = g_enemyTime.Plus(static_cast<uint32_t>(std::max(choice.minDelay + extra, 0)));
        // The quiet hits are dropped here, so the later ragdoll starts without a push from them.
        HitRecord_Clear(block->deathHits);
    } else {
        data->ragdollTime = g_enemyTime;
    }
    ENEMY_OnDeath(instance);
    if (deathKind != 25) ENEMY_PlayDeathCue(instance);
    // These two flags last until message 21 or 141 arrives or the state is left.
    if (deathData->proxyData.IsNull()) {
        block->flags.Set(kEnemyFlagDeathPose);
        block->flags.Set(kEnemyFlagDeathHold);
    }
    data->blastDirection = request != nullptr && request->impulse != 0 ? request->direction : UnsetDirection();
}

void DeathPreUpdate(Instance* instance, int32_t layer) {
    const EnemyDeathDataComponent* deathData = ENEMY_GetDeathData(instance);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyDeathData>(instance, layer);
    if (deathData == nullptr || block == nullptr || data == nullptr) return;
    // Messages and DeathExit only share flags with this step: the armed flags ask for the work,
    // and `gibbed` and `debrisSpawned` keep it from happening twice.
    if (data->gibArmed && !data->gibbed) {
        ENEMY_Gib(instance, deathData, data->blastDirection, false);
        data->debrisArmed = 1;
        data->gibbed = 1;
    }
    // `debrisSpawned` is set only on success, so a failed spawn is tried again on the next update.
    if (data->debrisArmed && !data->debrisSpawned && ENEMY_SpawnDebris(instance, deathData)) data->debrisSpawned = 1;
    // A gibbed body needs no ragdoll, so it goes straight to an immediate fade.
    if (data->gibbed) {
        ENEMY_RequestFade(instance, 0);
        return;
    }
    if (g_enemyTime < data->ragdollTime) return;
    DisableProxyGeometry(instance);
    if (!HasRagdoll(instance) && !Forbidden(*block)) {
        if (ENEMY_StartRagdoll(instance)) {
            ENEMY_StopProcesses(instance);
            if (!HitRecord_HasPendingPull(block->deathHits)) {
                HitRecord_ApplyPointImpulses(instance);
                HitRecord_ApplyBlasts(instance);
            }
            HitRecord_Clear(block->deathHits);
            return;
        }
        // The start failed, for instance because the list is full. The wait begins anew from this
        // try, so it counts from the last failed attempt and not from the death.
        data->deathWaitEnd = g_enemyTime.Plus(static_cast<uint32_t>(std::max<int16_t>(deathData->deathWait, 0)));
    }
    // Reached without a ragdoll when it is forbidden or could not start. The unset NaN direction
    // must not get into the motion, so a default vector replaces it.
    if ((deathData->flags & kEnemyDeathFallWithoutRagdoll) != 0 && !HasRagdoll(instance)) {
        const qel::Vector3& d = data->blastDirection;
        const bool finite = std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z);
        ENEMY_RequestFall(instance, finite ? d : qel::Vector3(), 0, 0, 3.0f);
    }
}

void DeathUpdate(Instance* instance, int32_t layer) {
    const EnemyDeathDataComponent* deathData = ENEMY_GetDeathData(instance);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyDeathData>(instance, layer);
    if (deathData == nullptr || block == nullptr || data == nullptr) return;
    // The end time itself already counts as over; the test is written with `<` alone, as
    // everywhere in these states.
    if (!(g_enemyTime < data->deathWaitEnd)) {
        if (block->flags.Test(kEnemyFlagBodiesPersist)) {
            // A persisting ragdoll that still moves gets a whole new wait. Once it is slow enough
            // it is stopped and kept, and the cleared running bit keeps that branch from running
            // again.
            if (HasRagdoll(instance) && BodySpeedSquared(instance) >= kRestSpeedSquared) {
                data->deathWaitEnd = g_enemyTime.Plus(static_cast<uint32_t>(std::max<int16_t>(deathData->deathWait, 0)));
            } else if ((block->ragdollFlags & kEnemyRagdollRunning) != 0) {
                ENEMY_StopRagdoll(instance, true);
                ENEMY_RagdollEnded(instance);
            }
        } else {
            ENEMY_RequestFade(instance, 1);
        }
    }
    if (HasRagdoll(instance)) HitRecord_ApplyPullForces(instance);
}

// True means the message was handled here. DEATH_FilterMessage looks first and can take any
// message away from the cases below.
bool DeathHandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) {
    if (DEATH_FilterMessage(instance, message)) return true;
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyDeathDataComponent* deathData = ENEMY_GetDeathData(instance);
    auto* data = LayerData<EnemyDeathData>(instance, layer);
    if (block == nullptr) return false;
    switch (message.id) {
        // Starts the ragdoll at once, without waiting for ragdollTime.
        case 1:
            if (!HasRagdoll(instance) && !Forbidden(*block)) {
                DisableProxyGeometry(instance);
                if (ENEMY_StartRagdoll(instance)) ENEMY_StopProcesses(instance);
                HitRecord_Clear(block->deathHits);
            }
            return true;
        case 21:
        case 141:
            if (deathData != nullptr && deathData->endAnim.IsSet()) ENEMY_PlayAnimation(instance, deathData->endAnim);
            block->flags.Clear(kEnemyFlagDeathPose);
            block->flags.Clear(kEnemyFlagDeathHold);
            block->flags.Set(kEnemyFlagPhysicalMove);
            return true;
        // Message 246, like 522 below, only arms the work; the next DeathPreUpdate does it, or
        // DeathExit if the fade comes first.
        case 246:
            if (deathData != nullptr && data != nullptr && deathData->debris.pattern > 0) data->debrisArmed = 1;
            return true;
        case 522:
            if (deathData != nullptr && data != nullptr && deathData->gibData != 0) data->gibArmed = 1;
            return true;
        default:
            return false;
    }
}

void DeathExit(Instance* instance, int32_t layer, const EnemyState* next) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    block->flags.Clear(kEnemyFlagPhysicalMove);
    block->flags.Clear(kEnemyFlagDeathPose);
    block->flags.Clear(kEnemyFlagDeathHold);
    auto* data = LayerData<EnemyDeathData>(instance, layer);
    // Only a switch to Fade carries on. Armed gibs or debris have to be done now, because the Fade
    // functions do not look at these flags.
    if (data == nullptr || next == nullptr || std::strcmp(next->name, "Fade") != 0) return;
    const EnemyDeathDataComponent* deathData = ENEMY_GetDeathData(instance);
    if (data->gibArmed && !data->gibbed && ENEMY_Gib(instance, deathData, data->blastDirection, false)) {
        data->debrisArmed = 1;
        data->gibbed = 1;
    }
    if (data->debrisArmed && !data->debrisSpawned && ENEMY_SpawnDebris(instance, deathData)) data->debrisSpawned = 1;
}

// Fade is let in at any time, but the fall states only while there is no ragdoll, since the
// ragdoll then moves the body. The fall request in DeathPreUpdate depends on this.
int32_t DeathRequestPriority(Instance* instance, const EnemyState* requested) {
    if (requested == nullptr) return -1;
    if (std::strcmp(requested->name, "Fade") == 0) return 5;
    if (!HasRagdoll(instance) && (std::strcmp(requested->name, "Fall") == 0 || std::strcmp(requested->name, "FallDead") == 0))
        return 5;
    return -1;
}

void LandDeathEnter(Instance* instance, int32_t layer) {
    const EnemyDeathDataComponent* deathData = ENEMY_GetDeathData(instance);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyDeathData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    INSTANCE_DestroyPhysics(instance);
    // Unlike DeathEnter this state carries on without death data; the wait is then 0.
    const uint32_t wait = deathData != nullptr ? static_cast<uint32_t>(std::max<int16_t>(deathData->deathWait, 0)) : 0;
    data->deathWaitEnd = g_enemyTime.Plus(wait);
    data->ragdollTime = g_enemyTime;
    ENEMY_OnDeath(instance);
    const DeathAnimChoice choice = DEATH_ChooseAnim(instance, deathData, 0.0f, kLandDeathKind);
    // With an animation the ragdoll waits for exactly minDelay, with no random part. Without one
    // it starts now, unless there is gib data: ragdollTime is already due, so the first
    // LandDeathUpdate tries the gibs.
    if (choice.anim != nullptr && choice.anim->IsSet()) {
        ENEMY_PlayAnimation(instance, *choice.anim);
        data->ragdollTime = g_enemyTime.Plus(static_cast<uint32_t>(std::max(choice.minDelay, 0)));
    } else if ((deathData == nullptr || deathData->gibData == 0) && !Forbidden(*block)) {
        DisableProxyGeometry(instance);
        StartRagdollWithHits(instance, *block, false);
    }
    block->flags.Set(kEnemyFlagPhysicalMove);
}

void LandDeathUpdate(Instance* instance, int32_t layer) {
    const EnemyDeathDataComponent* deathData = ENEMY_GetDeathData(instance);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyDeathData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    // Debris, gibs and ragdoll are tried in that order, because success with the gibs returns
    // early. As long as no ragdoll exists the block is entered again on each update, so a start
    // refused by a full list is retried.
    if (!(g_enemyTime < data->ragdollTime) && !HasRagdoll(instance)) {
        if (deathData != nullptr && deathData->debris.pattern > 0 && !data->debrisSpawned) {
            data->debrisArmed = 1;
            if (ENEMY_SpawnDebris(instance, deathData)) data->debrisSpawned = 1;
        }
        if (ENEMY_Gib(instance, deathData, ENEMY_GetMotionAverage(instance), false)) {
            ENEMY_RequestFade(instance, 0);
            return;
        }
        if (!Forbidden(*block)) {
            DisableProxyGeometry(instance);
            StartRagdollWithHits(instance, *block, false);
        }
    }
    if (g_enemyTime < data->deathWaitEnd) return;
    if (!block->flags.Test(kEnemyFlagBodiesPersist)) {
        ENEMY_RequestFade(instance, 1);
    } else if (BodySpeedSquared(instance) < kRestSpeedSquared && (block->ragdollFlags & kEnemyRagdollRunning) != 0) {
        ENEMY_StopRagdoll(instance, true);
        ENEMY_RagdollEnded(instance);
    }
}

void LandDeathExit(Instance* instance) {
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->flags.Clear(kEnemyFlagPhysicalMove);
}

// Falls are accepted even with a ragdoll, unlike in DeathRequestPriority.
int32_t LandDeathRequestPriority(const EnemyState* requested) {
    if (requested == nullptr) return -1;
    for (const char* name : {"Fade", "Fall", "FallDead"})
        if (std::strcmp(requested->name, name) == 0) return 5;
    return -1;
}

void DrownEnter(Instance* instance, int32_t layer) {
    const EnemyDeathDataComponent* deathData = ENEMY_GetDeathData(instance);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyDrownDeathData>(instance, layer);
    if (deathData == nullptr || block == nullptr || data == nullptr) {
        INSTANCE_Kill(instance);
        return;
    }
    data->sinkGravity = deathData->drownSinkGravity;
    // The sink time is drawn once here and kept as an end time, so the random number does not
    // change while the body sinks.
    const int32_t sink = DEATH_SinkTime(deathData->minSinkTime, deathData->maxSinkTime, qel::GlobalRandomGenerator().Next());
    data->sinkEnd = g_enemyTime.Plus(static_cast<uint32_t>(std::max(sink, 0)));
    if (deathData->drownAnim.IsSet()) ENEMY_PlayAnimation(instance, deathData->drownAnim);
    data->deathWaitEnd = g_enemyTime.Plus(static_cast<uint32_t>(std::max<int16_t>(deathData->deathWait, 0)));
    ENEMY_OnDeath(instance);
    block->grounding.Reset();
    // The body sinks on from bone 1's motion, scaled and held to the limit.
    const float dt = block->stateMachine.GetUpdateInterval();
    qel::Vector3 v = INSTANCE_GetBonePointVelocity(instance->position, instance, 1, dt);
    v = v * deathData->drownSpeedFactor;
    v.w = 0.0f;
    const float speed = qel::Vector3Length(v);
    // The factor is applied before the limit: a scaled speed of 12 with a limit of 4 is multiplied
    // by 4/12, which keeps the direction and leaves speed 4.
    if (std::isfinite(speed) && speed > deathData->drownSpeedLimit && speed > 0.0f)
        v = v * (deathData->drownSpeedLimit / speed);
    // A broken bone velocity would spread into the position on every step, so the body starts from
    // rest instead.
    if (!std::isfinite(speed)) v = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    v.w = 0.0f;
    ENEMY_SetBallistic(instance, v, -3.0f);
}

void DrownPreUpdate(Instance* instance, int32_t layer) {
    const EnemyDeathDataComponent* deathData = ENEMY_GetDeathData(instance);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyDrownDeathData>(instance, layer);
    // Once a ragdoll exists it moves the body, and the ballistic step must not move it as well.
    if (deathData == nullptr || block == nullptr || data == nullptr || HasRagdoll(instance)) return;
    // Sinking: the body goes down under the sink gravity until the sink time.
    ENEMY_BallisticStep(instance, block->stateMachine.GetUpdateInterval(), data->sinkGravity);
    if (g_enemyTime < data->sinkEnd) return;
    // The ragdoll can start only between the two times: with sinkEnd 30 and deathWaitEnd 100, from
    // 30 up to but not including 100. If the sink time is the longer one, the body never gets a
    // ragdoll here.
    if (!(g_enemyTime < data->deathWaitEnd) || Forbidden(*block)) return;
    ENEMY_DestroyProxy(instance);
    if ((deathData->flags & kEnemyDeathGibWhenDrowning) != 0 &&
        ENEMY_Gib(instance, deathData, ENEMY_GetMotionAverage(instance), true))
        return;
    StartRagdollWithHits(instance, *block, true);
}

void DrownUpdate(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyDrownDeathData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    if (!(g_enemyTime < data->deathWaitEnd)) {
        // No rest test here: a persisting ragdoll is stopped as soon as the wait ends, moving or
        // not.
        if (block->flags.Test(kEnemyFlagBodiesPersist)) ENEMY_StopRagdoll(instance, true);
        else ENEMY_RequestFade(instance, 1);
    }
    block->flags.Set(kEnemyFlagPhysicalMove);
}

bool DrownHandleMessage(Instance* instance, int32_t, const EnemyMessage& message) {
    if (DEATH_FilterMessage(instance, message)) return true;
    if (message.id != 1) return false;
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block != nullptr && HasRagdoll(instance) && !Forbidden(*block)) {
        ENEMY_DestroyProxy(instance);
        if (ENEMY_StartRagdoll(instance)) ENEMY_StopProcessesAndGrounding(instance);
        HitRecord_Clear(block->deathHits);
    }
    return true;
}

void FadeEnter(Instance* instance, int32_t layer, const EnemyStateSwitchRequest* payload) {
    auto* data = LayerData<EnemyFadeData>(instance, layer);
    if (data == nullptr) return;
    // A request without a usable payload fades gradually.
    data->gradual = 1;
    if (payload != nullptr && payload->data != nullptr && payload->size >= sizeof(EnemyFadeSwitchData))
        data->gradual = static_cast<const EnemyFadeSwitchData*>(payload->data)->gradual;
    const EnemyDeathDataComponent* deathData = ENEMY_GetDeathData(instance);
    data->start = g_enemyTime;
    data->end = g_enemyTime.Plus(static_cast<uint32_t>(deathData != nullptr ? std::max<int16_t>(deathData->fadeTime, 0) : 0));
    // Proxy and ragdoll go at the start of the fade, so the fading body no longer takes part in
    // the physics and its ragdoll slot is free for another enemy.
    ENEMY_DestroyProxy(instance);
    ENEMY_StopRagdoll(instance, false);
}

void FadeUpdate(Instance* instance, int32_t layer) {
    auto* data = LayerData<EnemyFadeData>(instance, layer);
    if (data == nullptr) return;
    // Tested before the fraction is taken: with a fade time of 0, start equals end and the enemy
    // is removed on the first update, so Fraction never gets an empty span. After ENEMY_Remove
    // nothing here may touch the instance.
    if (!(g_enemyTime < data->end)) {
        ENEMY_Remove(instance);
        return;
    }
    instance->fade = data->gradual != 0 ? GameTime::Fraction(g_enemyTime, data->start, data->end) : 1.0f;
    instance->fadeValue = 0;
}

void InstantDieEnter(Instance* instance) {
    INSTANCE_SetDying(instance);
    // Recorded on entry, before the enemy is really gone, so the save state already has it dead
    // during the update that InstantDieUpdate still waits.
    SAVE_MarkIntroDead(instance->introUniqueID);
}

void InstantDieUpdate(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // The first update only sets the flag and the second one ends the enemy, so it lives one whole
    // update in this state.
    if (!block->flags.Test(kEnemyFlagInstantDie)) {
        block->flags.Set(kEnemyFlagInstantDie);
        return;
    }
    // Message 9 goes to the enemy's own handling (its drops and its kill
    // record): the states would swallow it, and the kill's death request
    // cannot replace this state, so the enemy is ended here once it is handled.
    if (block->messageCallback != nullptr) block->messageCallback(instance, EnemyMessage{nullptr, kMessageSelfEnd, 0});
    // The callback may have ended the enemy already; the kill follows only if the instance still
    // has the same data block.
    if (ENEMY_GetData(instance) == block) INSTANCE_Kill(instance);
}

}  // namespace enemy_death
