/*
 * Works on a single enemy from outside its state machine: reach geometry, proxy collision, saved
 * state, script events and the birth of children. ENEMY_SaveState reduces an enemy to a small
 * record, and ENEMY_ApplySavedState replays it in a fixed order that ends in ENEMY_RestoreDead for
 * an enemy that was dying. An impact runs the damage functions first and then passes through
 * ENEMY_CallContactEvents. The proxy, save and restore functions take their state from the enemy's
 * data block and give up early when there is none.
 */
#include "ai/enemy_services.h"
#include <memory>
#include "net/packets.h"
#include "net/packet_kinds.h"
#include "instance/values/instance_script.h"

#include "script/script_caller.h"
#include "script/script_object.h"

#include <algorithm>
#include "ai/enemy_birth.h"
#include "ai/enemy_callbacks.h"
#include "ai/enemy_process.h"
#include "ai/enemy_script_types.h"
#include "net/network_manager.h"
#include "data/objects/object_definition.h"

#include "ai/target_slot_manager.h"

#include <cmath>

#include "ai/enemy_components.h"
#include "ai/enemy_messages.h"
#include "ai/enemy_state_tests.h"
#include "ai/state/enemy_state_records.h"
#include <new>

#include "core/containers/scratch.h"
#include "core/math/quat.h"
#include "game/combat/health_component.h"
#include "instance/birth/instance_kill.h"
#include "physics/physics_proxy.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_item.h"
#include "instance/messages/instance_message.h"
#include "objects/small/spawner.h"

bool ENEMY_IsPointOutOfReach(const Instance* enemy, const qel::Vector3& from, const qel::Vector3& to,
                             float distance) {
    // Only lengths are taken from this offset later, so it does not matter that it points from
    // `to` towards `from`.
    const qel::Vector3 d(from.x - to.x, from.y - to.y, from.z - to.z, 0.0f);
    // d in the enemy's own frame: across it, and along its up axis.
    qel::Quat orientation = qel::kQuatIdentity;
    // Without an enemy the identity stays, and the split is then made along the world's z axis.
    if (enemy != nullptr) qel::QuatFromEuler(orientation, enemy->rotation);
    // The conjugate of a unit quaternion is its inverse, so it brings a world offset into the
    // enemy's frame. The rotation itself would turn the offset the wrong way.
    const qel::Vector3 local = qel::QuatRotated(qel::QuatConjugated(orientation), d);
    const float h = std::sqrt(local.x * local.x + local.y * local.y);
    // Straight above or below: moving would not bring it nearer.
    if (!(h > 0.0f) || !std::isfinite(h)) return false;
    const float v = std::fabs(local.z);
    const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(enemy);
    const auto* nav = data != nullptr ? static_cast<const EnemyNavSettings*>(data->navLayerSettings.Get()) : nullptr;
    // Data without navigation settings sets no height limit.
    const bool withinHeight = nav == nullptr || v < nav->verticalTolerance;
    // Both comparisons are strict, so an offset exactly at a limit counts as out of reach. An
    // upright enemy with offset (30, 40, 5) has h = 50 and v = 5: with a tolerance of 10 it is in
    // reach for a distance of 60, but not for 50.
    return !(withinHeight && h < distance);
}

// Puts start + t * c into n . x = d and solves for t. From (0, 0, 10) to (0, 0, -10) with n = (0,
// 0, 1) and d = 5, k is -20 and t is 0.25, so the crossing is at z = 5.
bool SegmentPlaneIntersection(qel::Vector3& out, const qel::Vector3& start, const qel::Vector3& end,
                           const qel::Vector3& n, float d) {
    const qel::Vector3 c = end - start;
    const float k = qel::Vector3Dot(n, c);
    // Zero also comes from a segment without length or a zero normal. A segment lying in the plane
    // itself reports no crossing either.
    if (k == 0.0f) return false;
    const float t = -(qel::Vector3Dot(n, start) - d) / k;
    // Both ends of the segment count as hits. On every false return `out` keeps its old value.
    if (t < 0.0f || t > 1.0f) return false;
    out.x = start.x + t * c.x;
    out.y = start.y + t * c.y;
    out.z = start.z + t * c.z;
    return true;
}

void ENEMY_DisableProxy(Instance* enemy) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr || block->flags.Test(kEnemyFlagProxyOff)) return;
    if (enemy->physicsProxy != nullptr) enemy->physicsProxy->DisableGeometry();
    // Set even when there is no proxy, so that ENEMY_EnableProxy still has a matching state to
    // undo. The flag makes repeated calls of either function do nothing.
    block->flags.Set(kEnemyFlagProxyOff);
}

void ENEMY_EnableProxy(Instance* enemy) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr || !block->flags.Test(kEnemyFlagProxyOff)) return;
    if (PhysicsProxy* proxy = enemy->physicsProxy) {
        // The enemy may have moved while its proxy was off, so the position comes before the
        // collision. In the other order the proxy would collide for a moment at its old place.
        proxy->SetPosition(enemy->position);
        proxy->EnableCollision();
        proxy->SyncBody();
    }
    block->flags.Clear(kEnemyFlagProxyOff);
}

EnemySavedRecord* ENEMY_SaveState(Instance* enemy, EnemySavedRecord* record) {
    // A record from the scratch ring is not the caller's to free and is meant for short use; keep
    // a copy if it has to last.
    if (record == nullptr) record = new (qel::ScratchRing_Alloc(sizeof(EnemySavedRecord))) EnemySavedRecord;
    *record = EnemySavedRecord{};
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    // An enemy without data still yields a valid record, holding the defaults: no spawner, full
    // health, neither dying nor hidden.
    if (block == nullptr) return record;
    // The spawner is stored by its intro id because a handle to a live instance has no meaning in
    // a restored level.
    if (const Instance* spawner = block->spawnData.spawner.Get()) record->spawnerIntro = static_cast<int32_t>(spawner->introUniqueID);
    record->componentKey = block->selector.currentKey;
    const qel::HealthComponent* health = enemy->health;
    // The test on the maximum guards the division; otherwise the fraction stays 1. Storing a
    // share, such as 0.25 for 50 of 200, lets the restore apply it to a maximum that is worked out
    // afresh.
    if (health != nullptr && GetHealthDataComponent(enemy) != nullptr && health->m_maximum > 0)
        record->healthFraction = static_cast<float>(health->m_health) / static_cast<float>(health->m_maximum);
    record->dying = (enemy->flags & kInstanceFlagDying) != 0 ? 1 : 0;
    record->hidden = (enemy->flags & kInstanceFlagHidden) != 0 ? 1 : 0;
    return record;
}

void ENEMY_ApplySavedState(Instance* enemy, const EnemySavedRecord& record) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr || record.kind != EnemySavedRecord::kKind) return;
    // 1.
    EnemySpawnData& spawn = block->spawnData;
    // Written for 0 as well, which clears an id still waiting from before.
    spawn.pendingSpawnerIntro = record.spawnerIntro;
    if (spawn.pendingSpawnerIntro != 0) {
        spawn.cost = 0.0f;
        RegisterEnemyProcess(enemy, &spawn, "FirstThings", 0);
    }
    // 2.
    if (record.componentKey != block->selector.currentKey) block->selector.SelectByKey(enemy, record.componentKey, false);
    // 3. The health as at birth, then the saved share of it.
    const EnemyHealthComponent* component = GetHealthDataComponent(enemy);
    qel::HealthComponent* health = enemy->health;
    if (component != nullptr && !component->definition.IsNull() && health != nullptr) {
        const ObjectHealthRecord* definition = component->definition.Get();
        // Init clears the callbacks, which the enemy's damage handling needs.
        const qel::DamageCallback damageCallback = health->m_damageCallback;
        const qel::PostDamageCallback postDamageCallback = health->m_postDamageCallback;
        health->Init(enemy, health->m_healthData);
        health->m_damageCallback = damageCallback;
        health->m_postDamageCallback = postDamageCallback;
        // The maximum must be in place before the heal and the percentage, since both work from
        // it. With a scaled maximum of 200 and a fraction of 0.25, the health is filled to 200 and
        // then set to 50.
        health->m_maximum = ENEMY_ScaledHealthMaximum(definition->maximum);
        health->Heal(health->m_maximum);
        // The finite test has to come before the clamp, because std::clamp hands a NaN straight
        // through. A stored 1.5 becomes 1, -0.5 becomes 0, and a NaN or an infinity of either sign
        // becomes 1.
        const float fraction =
            std::isfinite(record.healthFraction) ? std::clamp(record.healthFraction, 0.0f, 1.0f) : 1.0f;
        health->SetHealthPercentage(fraction);
    }
    // 4, 5.
    if (record.dying != 0) ENEMY_RestoreDead(enemy, record);
    // Restoring a dead enemy can remove it from the world, so the flag is touched only while the
    // instance still has the block this call began with.
    if (ENEMY_GetData(enemy) == block) enemy->flags &= ~kInstanceFlagHidden;
}

void ENEMY_RestoreDead(Instance* enemy, const EnemySavedRecord&) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr || enemy->attachment.parentInstance != nullptr) return;
    // The driver's flag 0x200 (its default-rate bit) holds a restore off.
    if (block->animDriver.flags & EnemyAnimDriver::kFlagDefaultRate) return;
    // Passing true takes the destroy path, so the weapons do not end up as dropped objects in the
    // tracked object table.
    block->weapons[1].Drop(true);
    block->weapons[2].Drop(true);
    // Set before the kill, so that code run by the kill can already tell a restored death from a
    // fresh one.
    block->flags.Set(kEnemyFlagRestoredDead);
    NetworkManagerPC* net = GetNetworkManager();
    // The condition below stops at its first true term: the kill is tried only offline and without
    // the near-range flag. A kill that succeeds leaves the enemy in the world to play out its
    // death state.
    const bool online = net != nullptr && net->IsInOnlineSession();
    // The instance's flag 0x80 (first word) asks for removal too.
    if (online || (enemy->flags & kInstanceFlagNearRange) != 0 ||
        !ENEMY_Kill(enemy, nullptr, 0, 0, 0, 0, false, nullptr))
        ENEMY_RemoveFromWorld(enemy);
}

namespace {
constexpr int32_t kImpactDamageType = 13;
}  // namespace

void ENEMY_CallScriptHitEvent(Instance* enemy, int32_t kind) {
    // The hit event is looked up by its number within the enemy script type, so a script of
    // another type must not receive it.
    if (!ENEMY_ScriptIsEnemyType(enemy)) return;
    qel::ScriptObjectHandle(enemy->scriptObject).Call(kEnemyScriptHitEvent, static_cast<uint32_t>(kind));
}
void ENEMY_CallContactEvents(Instance* self, Instance* other, uintptr_t selfAnswer, uintptr_t otherAnswer) {
    qel::ScriptObject* mine = self != nullptr ? self->scriptObject : nullptr;
    qel::ScriptObject* theirs = other != nullptr ? other->scriptObject : nullptr;
    if (mine == nullptr || theirs == nullptr) return;
    // Answers are script words (an integer, an arena address).
    const auto word = [](uintptr_t answer) { return static_cast<uint32_t>(answer); };
    // The answers cross over. With selfAnswer 7 and otherAnswer 9, self's script gets 9 as data
    // and 7 as buffer, and the other's script gets 7 and 9.
    qel::ScriptCaller(mine).CallInstanceEvent(mine, theirs, static_cast<int32_t>(word(otherAnswer)),
                                              qel::Ref32<void>::FromOffset(word(selfAnswer)));
    qel::ScriptCaller(theirs).CallInstanceEvent(theirs, mine, static_cast<int32_t>(word(selfAnswer)),
                                                qel::Ref32<void>::FromOffset(word(otherAnswer)));
}

void ENEMY_CallImpactEvents(Instance* enemy, Instance* other, float amount) {
    qel::ScriptObject* mine = enemy != nullptr ? enemy->scriptObject : nullptr;
    qel::ScriptObject* theirs = other != nullptr ? other->scriptObject : nullptr;
    if (mine == nullptr || theirs == nullptr) return;
    // The two calls differ only in whose script runs. The instance arguments keep their order, so
    // both scripts hear of the same attacker.
    qel::ScriptCaller(theirs).CallDamageFunction(theirs, mine, amount, kImpactDamageType);
    qel::ScriptCaller(mine).CallDamageFunction(theirs, mine, amount, kImpactDamageType);
    // The queries are made after the damage functions, so the answers reflect anything those
    // scripts have changed.
    ENEMY_CallContactEvents(enemy, other, INSTANCE_Query(enemy, kEnemyQueryContactEvent),
                            INSTANCE_Query(other, kEnemyQueryContactEvent));
}

Instance* ENEMY_SpawnChild(Instance* enemy, int32_t objectId, const qel::Vector3& position) {
    if (enemy == nullptr) return nullptr;
    const ObjectTrackerEntry* object = INSTANCE_GetLoadedObject(objectId);
    if (object == nullptr) return nullptr;
    // Online, the copy the partner drives leaves the spawn to the partner.
    NetworkManagerPC* network = GetNetworkManager();
    const bool online = network != nullptr && network->IsInOnlineSession();
    // Online there are three cases: a local controller spawns and tells the partner, a remote one
    // alone spawns nothing, and an enemy with neither spawns a child without a packet.
    if (online && enemy->localController == nullptr && enemy->netController != nullptr) return nullptr;
    const bool networked = online && enemy->localController != nullptr;
    Instance* child = INSTANCE_BirthChildObject(enemy, object, 0, true, networked ? 1 : 0, 0);
    if (child == nullptr) return nullptr;
    if (networked) {
        // The partner births its copy from the creation packet.
        auto packet = std::make_shared<ChildCreationPacket>();
        ChildCreationData& record = packet->Record();
        record.base.objectId.Set(static_cast<uint32_t>(objectId));
        record.parentId.Set(enemy->localController->networkId);
        // Where the child is put below, not where it is born.
        record.position.v[0].Set(position.x);
        record.position.v[1].Set(position.y);
        record.position.v[2].Set(position.z);
        // The same id goes into the controller data below, so the packet and the controller name
        // the same child.
        record.parameter.Set(child->introUniqueID);
        const ControllerCreationData data{child->introUniqueID, objectId, packet};
        // If no controller can be made, the child still exists and the rest of its setup goes on.
        if (InstanceNetworkController* controller = network->CreateLocalController(child, data))
            INSTANCE_SetLocalController(child, controller);
    }
    child->scale = qel::Vector3(1.0f, 1.0f, 1.0f, 0.0f);
    // Placing the child and binding its script come before the message, so that its handler finds
    // the child in its final place with a script to call.
    INSTANCE_SetPosition(child, &position);
    const ObjectDefinitionBlock* definition = INSTANCE_GetDefinitionBlock(child);
    INSTANCE_BindScriptObject(child, definition != nullptr ? static_cast<uint32_t>(definition->scriptId) : 0, nullptr);
    // The record outlives a message that is delivered later.
    static SpawnerSpawnedMessage s_record;
    s_record = SpawnerSpawnedMessage{enemy, nullptr};
    INSTANCE_PostMessage(child, kMessageSpawnerSpawned, reinterpret_cast<uintptr_t>(&s_record));
    return child;
}

bool ENEMY_StartPhysicalFall(Instance*, int32_t, float, float) { return false; }
