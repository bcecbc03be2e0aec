// The enemy's message callback: every message no state consumed ends here,
// one dispatch on its id, with the helpers only it uses.
#include <cmath>
#include <cstring>

#include "ai/behavior/enemy_behavior.h"
#include "ai/enemy_attack_announcement.h"
#include "ai/enemy_reactions.h"
#include "ai/enemy_birth.h"
#include "ai/enemy_callbacks.h"
#include "ai/enemy_channel.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_handlers.h"
#include "ai/enemy_messages.h"
#include "ai/enemy_queries.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_services.h"
#include "ai/enemy_state_tests.h"
#include "ai/state/enemy_state_machine.h"
#include "ai/enemy_operations.h"
#include "ai/enemy_requests.h"
#include "ai/state/enemy_state_reactions.h"
#include "ai/state/enemy_state_records.h"
#include "ai/state/enemy_regenerate.h"
#include "core/containers/scratch.h"
#include "core/debug/debug_channel.h"
#include "core/math/matrix.h"
#include "core/math/random.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "game/combat/damage.h"
#include "game/combat/health_component.h"
#include "game/player/player_manager.h"
#include "game/player/player_melee.h"
#include "game/player/player_point_lists.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "core/debug/debug_channels.h"
#include "physics/contact.h"
#include "physics/geometry.h"
#include "physics/physics_proxy.h"
#include "sound/bark_speaker.h"

namespace {
using qel::Vector3;

constexpr uint32_t kInstanceHiddenChild = 0x200000;   // second flag word: hidden with its parent
constexpr uint8_t kRestoredPrimitiveBits = 70;
constexpr float kBarkTimerSeconds = 0.01f;
constexpr int16_t kFamilyProjectile = 7;
constexpr float kGrappleFallSpeed = 20.0f;
constexpr uint32_t kDamageKindKill = 2;

bool GloballyDisabled() { return (gGT.stateFlags & kStateFlagEnemiesPuppeted) != 0; }

template <class T>
const T* DataAs(uintptr_t data) {
    return reinterpret_cast<const T*>(data);
}

// A damage record of that amount and type from `source` (null: none).
void Damage(Instance* instance, int32_t amount, int32_t damageType, uint32_t kind, Instance* source,
            const Vector3* at = nullptr) {
    // Without a health component nothing is dealt and nobody is told. The record is handed over at
    // once, so the health may already be lower when this returns. `at` is optional; without it the
    // record keeps its default hit point.
    if (instance->health == nullptr) return;
    qel::DamageInfo damage;
    damage.kind = kind;
    damage.amount = amount;
    damage.damageType = damageType;
    damage.mode = 1;
    damage.source = source;
    if (at != nullptr) damage.hit = *at;
    instance->health->TakeDamage(damage, nullptr);
}

void Kill(Instance* instance, Instance* source) {
    if (instance->health == nullptr) return;
    // The amount is the maximum health, not what is left: an enemy with 40 of 100 still gets a
    // record of 100, so the request covers a full bar whatever it has lost.
    Damage(instance, instance->health->m_maximum, 0, kDamageKindKill, source);
}

// Calls `f` with every collision primitive of the instance's models, in order.
template <class F>
void ForEachCollisionPrimitive(Instance* instance, F&& f) {
    const ObjectDefinition* definition = INSTANCE_GetDefinition(instance);
    // The index runs on across the models and skips markers: three primitives with a marker in the
    // middle take 0 and 1, and the next model starts at 2. The collision switch mask is keyed by
    // this number, so switching off and restoring match up only while the models, their primitive
    // counts and the marker types stay the same in between.
    if (definition == nullptr || instance->modelState == nullptr) return;
    int32_t index = 0;
    for (int32_t m = 0; m < definition->modelCount; ++m) {
        InstanceModelState& record = instance->modelState[m];
        for (int32_t p = 0; p < record.primitiveCount; ++p) {
            InstancePrimitive& primitive = record.primitives[p];
            if (primitive.type == kPrimitiveMarker) continue;
            f(primitive, index++);
        }
    }
}

// The three words hold 96 bits, so `i` must be 0 to 95; 40 is word 1, bit 8. The range is not
// tested here: ENEMY_RestoreCollisionPrims turns higher indices away before it asks.
bool MaskBit(const uint32_t mask[3], int32_t i) { return ((mask[i >> 5] >> (i & 31)) & 1u) != 0; }

void HideWithChildren(Instance* instance) {
    instance->flags |= kInstanceFlagHidden;
    instance->flags2 |= kInstanceHiddenChild;
    // Goes one level deep: the children of a child keep their flags. ENEMY_ShowWithAttachments
    // walks the same list to undo this.
    for (Instance* child = instance->attachment.firstChild; child != nullptr; child = child->attachment.nextSibling) {
        child->flags |= kInstanceFlagHidden;
        child->flags2 |= kInstanceHiddenChild;
    }
}

void Message2Or12(Instance* instance, EnemyDataBlock& block, uintptr_t data) {
    // Zero enables, 2 merely sets the disabled flag without running ENEMY_Disable, and any other
    // value goes through ENEMY_Disable.
    if (data == 0) ENEMY_Enable(instance);
    else if (data == 2) block.flags.Set(kEnemyFlagDisabled);
    else ENEMY_Disable(instance, true);
}

void HostAnimation(Instance* instance, EnemyDataBlock& block, const EnemyHostAnimationMessage* request) {
    if (request == nullptr) return;
    // With this flag set the animation is played within the call and no state is requested.
    // Otherwise the request's fields are copied into the data of a state switch, and the host
    // animation flag records that one was asked for.
    if (block.flags.Test(kEnemyFlagHostAnimationNow)) {
        INSTANCE_PlayAnimFromObject(instance, request->host, request->entry, request->frame, request->speedFactor,
                                    request->mode);
        return;
    }
    EnemyHostAnimationSwitchData payload;
    payload.host = request->host;
    payload.entry = request->entry;
    payload.frame = request->frame;
    payload.speedFactor = request->speedFactor;
    payload.mode = request->mode;
    payload.reportEnd = 0;
    payload.duration = -1;
    ENEMY_RequestHostAnimation(instance, "HostAnimation", payload);
    block.flags.Set(kEnemyFlagHostAnimation);
}

void Push(Instance* instance, EnemyDataBlock& block, const EnemyPushMessage* push) {
    if (push == nullptr) return;
    const bool attached = instance->attachment.parentInstance != nullptr;
    if (push->kind == EnemyPushMessage::kKindPush) {
        // An attached enemy has its push handled at once by ENEMY_AttachedPush; a free one
        // collects it in the accumulator, where it counts for the current enemy time.
        if (attached) ENEMY_AttachedPush(instance, push->a, push->b);
        else block.pushes.AddPush(push->a, push->b);
        return;
    }
    // Any kind but a push is taken as an impulse with `a` as its vector. The accumulator keeps
    // just the length of `b`, while the attached path receives `b` itself as well.
    const float length = qel::Vector3Length(push->b);
    if (attached) ENEMY_AttachedImpulse(instance, push->a, push->b, length);
    else block.pushes.AddImpulse(push->a, EnemyPushAccumulator::s_pushFactor, length);
}

void PhysicsContact(Instance* instance, const EnemyPhysicsContactMessage* message) {
    if (message == nullptr || message->contact == nullptr) return;
    const EnemyContactRecord& contact = *message->contact;
    Instance* owners[2] = {contact.owners[0], contact.owners[1]};
    // Two owners under one root are dropped, so an enemy does not strike itself with something
    // attached to it. A contact that lacks an owner goes on, because the message's `other` can
    // stand in for it.
    if (owners[0] != nullptr && owners[1] != nullptr && INSTANCE_HaveSameRoot(owners[0], owners[1])) return;
    for (int32_t side = 0; side < 2; ++side) {
        if (owners[side] != instance) continue;
        if (instance->physicsProxy != nullptr && contact.points != nullptr)
            instance->physicsProxy->CollectContacts(contact.points, contact.count);
        // The result is ignored on purpose of order: the body impact is tested on the same contact
        // even when the attack was refused.
        ENEMY_HandleAttackContact(instance, contact, message->other, side);
        ENEMY_HandleBodyImpact(instance, contact, contact.count, side);
    }
}

void Bark(Instance* instance, uintptr_t barkId, uint32_t kind) {
    BarkDefinition definition;
    definition.id = static_cast<uint32_t>(barkId);
    // The kind becomes the bark's priority: 1 for message 195, 2 for message 241. Both delays of
    // the definition get the same hundredth of a second.
    definition.priority = kind;
    definition.speakerDelay = kBarkTimerSeconds;
    definition.sharedDelay = kBarkTimerSeconds;
    BarkEntry entry;
    entry.Init(definition, instance);
    ENEMY_PlayBark(instance, static_cast<uint32_t>(barkId), entry);
}

void ThreatStimulus(Instance* instance, EnemyDataBlock& block, const EnemyThreatMessage* threat) {
    const auto* component = ENEMY_FindComponentAs<EnemyThreatReactionComponent>(ENEMY_GetCurrentComponentSet(instance),
                                                                                kEnemySlotThreatReaction);
    if (threat == nullptr || component == nullptr || threat->instance == nullptr) return;
    // Bit 3 must be set: flags of 0x0C pass, 0x04 do not.
    if (!(threat->stimulusFlags & 0x8)) return;
    // The source is offered to the senses before the distance test, so one too far away to cause
    // panic can still be noticed. A source exactly at the component's distance already counts as
    // too far.
    ENEMY_AddSenseIfSensable(instance, threat->instance);
    const Vector3 to = threat->instance->position - instance->position;
    if (qel::Vector3Length(to) >= component->distance) return;
    block.combat.ambush.Start(g_enemyTime, static_cast<float>(component->ambushFrames));
    // The angle follows the yaw used in this code, where 0 faces -y. A source at offset (0, -5)
    // gives atan2(0, 5) = 0, and one at (5, 0) gives a quarter turn, the yaw at which the enemy
    // would face it. The ambush timer is already running when the reaction starts.
    ENEMY_StartPanicReaction(instance, threat->instance, component, std::atan2(to.x, -to.y));
}
}  // namespace

// ---- the push accumulator and the recent hits ----

float EnemyPushAccumulator::s_pushFactor = 1.0f;
// Added to the contact's restitution when a body impact is turned into an impulse; at 1 the sum is
// the usual 1 + e of a collision. It is a shared static, so a change affects the impacts of all
// enemies.
float EnemyContactRecord::s_restitutionBias = 1.0f;

void EnemyPushAccumulator::Renew() {
    // Both lists belong to a single value of the enemy time. The first add at a new time empties
    // them by resetting the counts, so older pushes do not mix with new ones. Without an add
    // nothing is emptied: a reader has to compare the stamp itself or it may meet entries of an
    // earlier time.
    if (stamp == g_enemyTime) return;
    stamp = g_enemyTime;
    countA = 0;
    countB = 0;
}

void EnemyPushAccumulator::AddPush(const Vector3& point, const Vector3& impulse) {
    Renew();
    // A full list drops the newcomer without a report; the pushes collected first stay.
    if (countA >= kEntries) return;
    listA[countA++] = {point, impulse};
}

void EnemyPushAccumulator::AddImpulse(const Vector3& vector, float factor, float length) {
    Renew();
    if (countB >= kEntries) return;
    listB[countB++] = {vector, factor, length};
}

void EnemyRecentHits::Add(Instance* hitter, const Vector3& localPoint) {
    // The entries form a ring, and `count` is the slot to write next, not the number of hits held.
    // The modulo keeps it below kEntries, so after the last slot the write goes back to 0 and
    // replaces the oldest hit.
    entries[count].localPoint = localPoint;
    entries[count].hitter.Set(hitter);
    count = (count + 1) % kEntries;
}

// ---- the helpers ----

void ENEMY_DisableCollisionPrims(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // A second call while the primitives are off must stop here. It would find their bits at 0,
    // mark them as having been off before, and the restore would then leave them off.
    if (block == nullptr || block->flags.Test(kEnemyFlagCollisionPrimsOff)) return;
    std::memset(block->collisionSwitchMask, 0, sizeof(block->collisionSwitchMask));
    bool reported = false;
    ForEachCollisionPrimitive(instance, [&](InstancePrimitive& primitive, int32_t i) {
        // The mask has a bit for 96 primitives: the ones past it keep their
        // flags, so the restore leaves them as they are.
        if (i >= kEnemyCollisionSwitchBits) {
            if (!reported)
                QEL_DPRINTF(ENEMY_Channel(), "ENEMY_DisableCollisionPrims: more than %d collision primitives; the rest stay on\n",
                            kEnemyCollisionSwitchBits);
            reported = true;
            return;
        }
        // The mask marks the primitives that were at 0 beforehand, so that the restore can leave
        // those off: primitive 40 sets word 1, bit 8. The previous bits of the others are not
        // remembered.
        if (primitive.bits != 0) primitive.bits = 0;
        else block->collisionSwitchMask[i >> 5] |= 1u << (i & 31);
    });
    block->flags.Set(kEnemyFlagCollisionPrimsOff);
}

void ENEMY_RestoreCollisionPrims(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || !block->flags.Test(kEnemyFlagCollisionPrimsOff)) return;
    ForEachCollisionPrimitive(instance, [&](InstancePrimitive& primitive, int32_t i) {
        if (i >= kEnemyCollisionSwitchBits) return;
        const bool wasOff = MaskBit(block->collisionSwitchMask, i);
        // A primitive that ENEMY_DisableCollisionPrims switched off comes back as 70 whatever it
        // held before: bits of 6 return as 70. One that was off beforehand but has been given bits
        // since is cleared again, while one that was on and has been given new bits in the
        // meantime keeps them.
        if (!wasOff && primitive.bits == 0) primitive.bits = kRestoredPrimitiveBits;
        else if (wasOff && primitive.bits != 0) primitive.bits = 0;
    });
    block->flags.Clear(kEnemyFlagCollisionPrimsOff);
}

void ENEMY_HideWeapons(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    for (EnemyWeapon& weapon : block->weapons) {
        // The held instance's flag is touched only when `hidden` changes. The mark is set even for
        // a slot that holds nothing, and ENEMY_ShowWithAttachments reads it to keep a hidden
        // weapon hidden when the enemy reappears.
        if (weapon.hidden != 0) continue;
        weapon.hidden = 1;
        if (Instance* held = weapon.held.Get()) held->flags |= kInstanceFlagHidden;
    }
}

void ENEMY_ShowWeapons(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    for (EnemyWeapon& weapon : block->weapons) {
        if (weapon.hidden == 0) continue;
        weapon.hidden = 0;
        if (Instance* held = weapon.held.Get()) held->flags &= ~kInstanceFlagHidden;
    }
}

void ENEMY_ShowWithAttachments(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    ENEMY_ReregisterProcesses(instance);
    instance->flags &= ~kInstanceFlagHidden;
    instance->flags2 &= ~kInstanceHiddenChild;
    // Showing the enemy must not reveal all that it carries: the health pack and the weapons
    // marked hidden keep their hidden flag. An empty pack slot gives null, which matches no child.
    // The second flag is cleared for these as well, so afterwards they are no longer marked as
    // hidden along with their parent.
    const Instance* pack = block->healthPack.held.Get();
    for (Instance* child = instance->attachment.firstChild; child != nullptr; child = child->attachment.nextSibling) {
        child->flags2 &= ~kInstanceHiddenChild;
        bool keepHidden = child == pack;
        for (const EnemyWeapon& weapon : block->weapons)
            if (weapon.hidden != 0 && weapon.held.Get() == child) keepHidden = true;
        if (!keepHidden) child->flags &= ~kInstanceFlagHidden;
    }
}

void ENEMY_ShiftPositions(Instance* instance, const Vector3& delta) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // The offset's w is dropped and the shifted vectors keep their own. A field added later that
    // holds a world position belongs in this function too; left out, it would stay at the old
    // coordinates while the enemy's other positions move.
    const Vector3 d(delta.x, delta.y, delta.z, 0.0f);
    auto shift = [&](Vector3& v) { v = Vector3(v.x + d.x, v.y + d.y, v.z + d.z, v.w); };
    EnemyGrounding& grounding = block->grounding;
    shift(grounding.landingPosition);
    shift(grounding.groundedAgainPosition);
    shift(grounding.lastPosition);
    block->stateMachine.Relocate(d);
    shift(block->routeRequest.start);
    shift(block->routeRequest.goal);
    shift(block->routeRequest.previousGoal);
    EnemyPushAccumulator& pushes = block->pushes;
    // Just the filled part of the lists is shifted; slots past the counts hold leftovers that the
    // next add overwrites.
    for (int32_t i = 0; i < pushes.countA; ++i) {
        shift(pushes.listA[i].point);
        shift(pushes.listA[i].impulse);
    }
    for (int32_t i = 0; i < pushes.countB; ++i) shift(pushes.listB[i].vector);
    block->behaviorContext.RelocateBehaviors(d);
    block->patrolPath.Relocate(d);
    shift(block->animDriver.paired.startPosition);
    shift(block->animDriver.paired.alignmentPoint);
    for (EnemyAnimDriver::Processor& p : block->animDriver.processors) shift(p.alignment.position);
    shift(block->targeting.current.point);
    shift(block->targeting.previous.point);
}

bool ENEMY_GrapplePull(Instance* instance, Instance* puller) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // `puller` does not point to an instance here: message 148 passes its data through this
    // parameter, and it is turned back into the pull record. Nothing may be read from it as an
    // Instance.
    const auto* pull = DataAs<EnemyGrapplePullMessage>(reinterpret_cast<uintptr_t>(puller));
    if (block == nullptr || pull == nullptr) return false;
    Vector3 direction;
    qel::Vector3RotateAboutZ(direction, pull->vector, pull->angle);
    const bool alive = instance->health != nullptr && instance->health->m_health > 0;
    // A dying enemy is handled like a living one and is sent into a fall. That needs a fall
    // component in the current set; without one the pull is refused with false and nothing has
    // been changed.
    if (alive || ENEMY_IsDying(instance)) {
        if (ENEMY_FindComponent(ENEMY_GetCurrentComponentSet(instance), kEnemySlotFall) == nullptr) return false;
        block->grounding.scratchWords[0] = 0;
        block->grounding.scratchWords[1] = 0;
        const Vector3 forward(std::sin(instance->rotation.z), -std::cos(instance->rotation.z), 0.0f);
        // At yaw 0 forward is (0, -1), so a pull along (0, 1) gives a dot of -1 and the fall is
        // requested with 1. A pull straight to the side gives 0 and is treated like one to the
        // front.
        const bool behind = qel::Vector3Dot(direction, forward) < 0.0f;
        return ENEMY_RequestFall(instance, direction, behind ? 1 : 0, 0, kGrappleFallSpeed);
    }
    // Dead already: the pull finishes it.
    ENEMY_Kill(instance, &direction, 1, 0, 1, 7, true, block->combat.lastAttacker.Get());
    return true;
}

void ENEMY_HandleHitReaction(Instance* instance, Instance* hitter, const EnemyMessage& message) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const auto* hit = DataAs<EnemyHitMessage>(message.data);
    if (block == nullptr || hit == nullptr) return;
    // 1
    qel::Matrix4 world, inverse;
    qel::Matrix4BuildRotationXYZ(world, instance->rotation);
    // The transpose of a rotation is its inverse, so the hit point, taken relative to the enemy's
    // position, ends up in the enemy's own frame. Stored that way it stays on the same spot of the
    // enemy when it moves or turns afterwards.
    qel::Matrix4TransposeRotation(inverse, world);
    Vector3 local;
    qel::Matrix4TransformVector(local, inverse, hit->point - instance->position);
    block->recentHits.Add(hitter, local);
    // 2
    const int32_t kind = hit->kind >= 1 && hit->kind <= 6 ? hit->kind : 0;
    ENEMY_CallScriptHitEvent(instance, kind);
    // 3
    const auto* threat = ENEMY_FindComponentAs<EnemyThreatReactionComponent>(ENEMY_GetCurrentComponentSet(instance),
                                                                             kEnemySlotThreatReaction);
    // A chance of -1 skips the roll. The remainder is at most 100, so a chance of 101 passes on
    // any roll, while 100 fails on a roll of 100. When it passes, the behaviours take over the
    // hit, and neither the stagger nor the query below runs. Otherwise the stagger starts, and
    // `threat` may then be null.
    if (threat != nullptr && threat->reactionChance != -1 &&
        static_cast<int32_t>(qel::Rand() % 101) < threat->reactionChance) {
        block->behaviorContext.SendMessageToBehaviors(instance, message.sender, message.id, message.data,
                                                      EnemyMessageTypes::s_hitReactionType);
        return;
    }
    ENEMY_StartStaggerReaction(instance, hitter, threat);
    // 4
    ENEMY_Query(instance, kEnemyQueryHitReaction);
}

bool ENEMY_HandleAttackContact(Instance* instance, const EnemyContactRecord& contact, Instance* other, int32_t side) {
    Instance* self = contact.owners[side];
    Instance* them = contact.owners[1 - side];
    // The contact may name no owner for the other side; the instance from the message then takes
    // its place, and it can be null too.
    if (them == nullptr) them = other;
    // 1
    const auto* query = static_cast<const EnemyQueryComponent*>(ENEMY_GetQueryPoint(instance));
    // This contact damage goes to the other party and is posted before the attack tests, so it is
    // sent even when those refuse the hit on this enemy. A projectile on either side suppresses
    // it, and so does a contact damage type of 0.
    if (!INSTANCE_HasFamily(self, kFamilyProjectile) && !INSTANCE_HasFamily(them, kFamilyProjectile) &&
        query != nullptr && query->contactDamageType != 0 && them != nullptr) {
        const float* point = &contact.point.x;
        const int32_t words[3] = {0, 0, 0};
        const int32_t moreWords[5] = {0, 0, 0, 0, 0};
        const uint8_t bytes[4] = {0, 0, 0, 0};
        DamageMessageData* damage =
            DamageMessageData_Create(point, nullptr, nullptr, instance, nullptr,
                                     static_cast<int32_t>(query->contactDamageType), nullptr, words, 0.0f, moreWords, bytes);
        INSTANCE_PostMessage(them, kEnemyMessageContactDamage, reinterpret_cast<uintptr_t>(damage));
    }
    // 2
    if (them == nullptr || contact.subIds[1 - side] == 0) return false;
    // Normals that point the same way refuse the hit; perpendicular ones, with a dot of 0, still
    // pass.
    if (qel::Vector3Dot(contact.normals[0], contact.normals[1]) > 0.0f) return false;
    if (INSTANCE_Query(them, kEnemyQueryAttackable) == 0) return false;
    // 3
    if (instance->health != nullptr)
        Damage(instance, contact.subIds[1 - side], kEnemyContactDamageType, 0, them, &contact.point);
    // 4
    if (self != nullptr && self->scriptObject != nullptr && them->scriptObject != nullptr) {
        // The script events need a script object on both sides but no health: an enemy without a
        // health component takes no damage, yet the events are still called and the contact still
        // counts as a hit.
        const uintptr_t a = INSTANCE_Query(self, kEnemyQueryContactEvent);
        const uintptr_t b = INSTANCE_Query(them, kEnemyQueryContactEvent);
        ENEMY_CallContactEvents(self, them, a, b);
    }
    return true;
}

void ENEMY_HandleBodyImpact(Instance* instance, const EnemyContactRecord& contact, int32_t count, int32_t side) {
    const int32_t otherSide = 1 - side;
    const Body* body = contact.bodies[otherSide];
    Instance* other = contact.owners[otherSide];
    if (body == nullptr || other == nullptr || other == instance || contact.ownerWords[otherSide] != 0) return;
    const auto* move = ENEMY_FindComponentAs<EnemyCombatMoveComponent>(ENEMY_GetCurrentComponentSet(instance),
                                                                       kEnemySlotCombatMove);
    if (move == nullptr) return;
    const Vector3 speed = contact.velocities[otherSide];
    // This tests the other body's own speed, so an enemy that runs into something slow or resting
    // is not hurt by it here. Comparing squares saves the root. The impulse further down uses the
    // relative velocity instead.
    if (qel::Vector3LengthSquared(speed) < move->impactSpeedLimit * move->impactSpeedLimit) return;
    // Climbs from a mini instance to the nearest parent that is not one, so that the damage and
    // the events name the object it belongs to. A mini without a parent stands for itself.
    while ((other->flags & kInstanceFlagMini) != 0 && other->attachment.parentInstance != nullptr)
        other = other->attachment.parentInstance;
    const float inverseMasses = contact.inverseMasses[0] + contact.inverseMasses[1];
    // Two immovable bodies exchange no impulse.
    if (!(inverseMasses > 0.0f)) return;
    const Vector3 relative = contact.velocities[otherSide] - contact.velocities[side];
    float applied = 0.0f;
    for (int32_t i = 0; i < count && contact.points != nullptr; ++i) {
        const ContactPoint& point = contact.points[i];
        const float normalSpeed = qel::Vector3Dot(relative, point.normal);
        // The common impulse along the normal, (1 + e) x v / (1/m1 + 1/m2). With restitution 0.2,
        // a bias of 1, a normal speed of 6 and inverse masses of 0.1 and 0.5 it is 1.2 x 6 / 0.6 =
        // 12.
        const float impulse = (contact.restitution + EnemyContactRecord::s_restitutionBias) * normalSpeed / inverseMasses;
        // The first point above the threshold decides: it deals the whole maximum health as a
        // kill, adds a single push and ends the loop, so further points cannot repeat the damage.
        // Written as a negation, the test also skips a NaN impulse.
        if (!(impulse > move->impactThreshold)) continue;
        if (instance->health != nullptr) {
            applied = static_cast<float>(instance->health->m_maximum);
            Damage(instance, instance->health->m_maximum, kEnemyContactDamageType, kDamageKindKill, other);
        }
        if (EnemyDataBlock* block = ENEMY_GetData(instance))
            block->pushes.AddPush(point.position, point.normal * impulse);
        break;
    }
    // The events are called even when no point passed the threshold; the amount is then 0, as it
    // is for an enemy without health.
    ENEMY_CallImpactEvents(instance, other, applied);
}

void ENEMY_PlayBark(Instance* instance, uint32_t barkId, const BarkEntry& entry) {
    auto* speaker = static_cast<BarkSpeaker*>(INSTANCE_GetComponentFromMap(instance, kComponentBarkSpeaker));
    // An enemy without a bark speaker stays silent; the entry is dropped.
    if (speaker != nullptr) speaker->TryPlayBark(barkId, entry);
}

void ENEMY_ClearSpawner(Instance* instance) {
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->spawnData.spawner.Set(nullptr);
}

// ---- the dispatch ----

bool ENEMY_MessageCallback(Instance* instance, const EnemyMessage& message) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // These are the cases that return false. Any other enemy answers true, also for an id the
    // switch does not list, so true does not tell the caller that something was done.
    if (block == nullptr || (instance->flags & kInstanceFlagKilled)) return false;
    const uintptr_t data = message.data;
    EnemyBehaviorTreeContext& behaviors = block->behaviorContext;
    // The three helpers hand the message on with its sender, id and data unchanged. They differ in
    // who hears it: toBehaviors broadcasts to the behaviours, toChain follows the active chain,
    // and toType addresses the behaviours of one type.
    auto toBehaviors = [&] { behaviors.BroadcastToBehaviors(instance, message.sender, message.id, data); };
    auto toChain = [&] { behaviors.SendMessageToActiveChain(instance, message.sender, message.id, data); };
    auto toType = [&](int32_t type) { behaviors.SendMessageToBehaviors(instance, message.sender, message.id, data, type); };
    switch (message.id) {
    case 2:
    case 12:
        Message2Or12(instance, *block, data);
        break;
    case 4:
        if (instance->netController != nullptr && block->flags.Test(kEnemyFlagRemote)) {
            // For an object of the enemy class the remote flag is cleared before the kill. A
            // repeated message 4 then finds it off and does not kill again, unless the flag has
            // been set anew.
            if (INSTANCE_GetObjectClassFlags(instance) & kObjectClassEnemy) block->flags.Clear(kEnemyFlagRemote);
            ENEMY_Kill(instance, nullptr, 0, 0, 0, ENEMY_ChooseDeathKind(instance, false, static_cast<int32_t>(data)),
                       true, nullptr);
        }
        break;
    case 5:
        if (instance->health != nullptr) instance->health->Heal(static_cast<int32_t>(data));
        break;
    case 7:
        if (data != 0) HideWithChildren(instance);
        else ENEMY_ShowWithAttachments(instance);
        break;
    case 9:
        block->weapons[0].Drop(true);
        block->weapons[1].Drop(true);
        block->healthPack.Drop(true);
        ENEMY_Kill(instance, nullptr, 0, 0, 0, 0, true, nullptr);
        break;
    case 11:
        HostAnimation(instance, *block, DataAs<EnemyHostAnimationMessage>(data));
        break;
    case 13:
        if (!block->flags.Test(kEnemyFlagInvulnerable) && instance->health != nullptr) {
            // The low 32 bits are the amount, read as signed: 0xFFFFFFFF is -1. The death handling
            // follows at once, without direction or attacker. The invulnerable flag is tested in
            // this case and not in Damage, so a new message that should respect it has to test it
            // too.
            Damage(instance, static_cast<int32_t>(static_cast<uint32_t>(data)), 0, 0, nullptr);
            ENEMY_ProcessDeath(instance, Vector3(), 0, 0, 0, 0, 0, nullptr);
        }
        break;
    case 16:
        if (const auto* at = DataAs<Vector3>(data)) INSTANCE_SetPosition(instance, at);
        break;
    case 17:
        if (const auto* rotation = DataAs<Vector3>(data)) INSTANCE_SetRotation(instance, rotation);
        break;
    case 18:
        // Message 19 is the counterpart: it restores the collision primitives from the mask that
        // is filled here, so the mask must stay untouched between the two.
        ENEMY_DisableSenses(instance);
        ENEMY_DisableProxy(instance);
        ENEMY_DisableCollisionPrims(instance);
        break;
    case 19:
        ENEMY_ResetUpdateStamps(instance);
        ENEMY_ReregisterProcesses(instance);
        ENEMY_EnableProxy(instance);
        ENEMY_RestoreCollisionPrims(instance);
        break;
    case 21: case 24: case 39: case 109: case 133: case 141: case 215: case 289: case 290:
        toBehaviors();
        break;
    case 33:
        if (const auto* delta = DataAs<Vector3>(data)) ENEMY_ShiftPositions(instance, *delta);
        break;
    case 35:
        if (const auto* record = DataAs<EnemySavedRecord>(data)) ENEMY_ApplySavedState(instance, *record);
        break;
    case 40:
        if (instance->health != nullptr) {
            // Kill only deals the damage; the death state comes from the request below, made once
            // layer 0 has been marked done.
            Kill(instance, nullptr);
            ENEMY_MarkStateLayerDone(instance, 0);
            EnemyDeathSwitchData payload;
            ENEMY_RequestDeath(instance, "DeferredInstantDie", payload, 0);
        }
        break;
    case 41:
    case 42:
        // The two ids have the same effect: the global flag decides, not the id. The loop over the
        // players runs either way, so even a disabled enemy is entered in their point lists and is
        // offered the players to sense.
        if (GloballyDisabled()) ENEMY_Disable(instance, true);
        else ENEMY_Enable(instance);
        for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i) {
            Player* player = PlayerManager::GetPlayer(i);
            if (player == nullptr) continue;
            if (player->m_pointLists != nullptr) player->m_pointLists->AddInstanceChecked(instance);
            if (player->m_instance != nullptr) ENEMY_AddSenseIfSensable(instance, player->m_instance);
        }
        break;
    case 43:
        Push(instance, *block, DataAs<EnemyPushMessage>(data));
        break;
    case 60:
        PhysicsContact(instance, DataAs<EnemyPhysicsContactMessage>(data));
        break;
    case 148:
        if (block->flags.Test(kEnemyFlagGrapplePull)) ENEMY_GrapplePull(instance, reinterpret_cast<Instance*>(data));
        break;
    case 152:
        if (instance->physicsProxy != nullptr) instance->physicsProxy->DisableGeometry();
        break;
    case 154:
        if (instance->physicsProxy != nullptr) instance->physicsProxy->EnableCollision();
        break;
    case 189:
        if (const auto* stimulus = DataAs<EnemyStimulusMessage>(data)) {
            // A stimulus owned by a player goes to the behaviours of the type it names. One owned
            // by another instance, or by none, leads to ENEMY_ForgetInstance with that owner.
            if (stimulus->owner != nullptr && (stimulus->owner->flags & kInstanceFlagPlayer)) toType(stimulus->type);
            else ENEMY_ForgetInstance(instance, stimulus->owner);
        }
        break;
    // The byte is signed: 0x102 gives 2, 0xFF gives -1.
    case 191:
        // Scripts switch the patrol's pace: the low byte is the path's movement kind.
        block->patrolPath.moveKind = static_cast<int8_t>(static_cast<uint8_t>(data & 0xFF));
        break;
    case 192:
        // A paired move that yields no vault record requests nothing. The sense broadcast below
        // does not depend on it and goes out even when the data is 0.
        if (const auto* request = DataAs<PairedMoveData>(data))
            if (const EnemyVaultMessage* vault = ENEMY_VaultRecordFromPairedMove(instance, *request))
                ENEMY_RequestVaulted(instance, *vault, 1);
        ENEMY_BroadcastSenseEvent(192, instance, data);
        break;
    case kEnemyMessageSenseEvent:
        // An event record comes first; without one the sender itself is the thing sensed, and with
        // neither nothing happens.
        if (data != 0) ENEMY_HandleSenseEvent(instance, *DataAs<InstanceEventData>(data));
        else if (message.sender != nullptr) ENEMY_HandleInstanceSenseEvent(instance, message.sender);
        break;
    case 195:
        Bark(instance, data, 1);
        break;
    case 241:
        Bark(instance, data, 2);
        break;
    case 197: {
        GameTime start = g_enemyTime;
        // The data is a delay added to the current enemy time. It is read as unsigned, so it
        // cannot place the start in the past.
        start.Add(static_cast<float>(static_cast<uint32_t>(data)));
        block->combat.startStamp = start;
        break;
    }
    case 200: case 205: case 206: case 506:
        toChain();
        break;
    case 202:
        // The points are reset before the chain hears of it, so a behaviour that reacts at once
        // finds the path already reset. Message 224 selects its point first for the same reason.
        block->patrolPath.ResetPoints();
        toChain();
        break;
    case 204:
        if (block->flags.Test(kEnemyFlagDrownDeath)) {
            EnemyDeathSwitchData payload;
            ENEMY_RequestDeath(instance, "DrownDeath", payload, 0);
        }
        break;
    case 214:
        // Exactly 1 hides and any other value shows. Messages 217 and 221 read their data the same
        // way, whereas 237 takes any non-zero value as on.
        if (data == 1) ENEMY_HideWeapons(instance);
        else ENEMY_ShowWeapons(instance);
        break;
    case 217:
        if (data == 1) block->flags.Set(kEnemyFlagInvulnerable);
        else block->flags.Clear(kEnemyFlagInvulnerable);
        break;
    case 220:
    case 244:
        toType(EnemyMessageTypes::s_firstNotifyType);
        toType(EnemyMessageTypes::s_secondNotifyType);
        break;
    case 221:
        if (data == 1) block->flags.Set(kEnemyFlagMessage221);
        else block->flags.Clear(kEnemyFlagMessage221);
        break;
    case 222:
        ThreatStimulus(instance, *block, DataAs<EnemyThreatMessage>(data));
        break;
    case 224:
        block->patrolPath.SelectPoint(static_cast<int32_t>(data));
        toChain();
        break;
    case 225:
        block->selector.SelectByKey(instance, static_cast<int32_t>(data), false);
        break;
    case 228:
        block->patrolPath.SetMode(static_cast<int32_t>(data));
        break;
    case 232:
        ENEMY_HandleAttackWarning(instance, data);
        break;
    case 237:
        if (data != 0) block->flags.Set(kEnemyFlagScript4);
        else block->flags.Clear(kEnemyFlagScript4);
        break;
    case 243:
        if (const auto* record = DataAs<EnemyVaultMessage>(data)) ENEMY_RequestVaulted(instance, *record, 0);
        break;
    case 246:
        // Meant for a networked enemy whose health is used up, that is below 1; a living one
        // ignores the message.
        if (instance->netController != nullptr && instance->health != nullptr && instance->health->m_health < 1) {
            const void* move = GetCombatMoveComponent(instance);
            if (ENEMY_CombatMoveTest(instance, move)) ENEMY_StartCombatMove(instance, Vector3(), move, false);
        }
        break;
    case 256:
        ENEMY_ClearSpawner(instance);
        break;
    case 280:
        if (const auto* stimulus = DataAs<EnemyStimulusMessage>(data))
            ENEMY_AddSenseIfSensable(instance, stimulus->owner);
        break;
    case 282:
        block->combat.ClearGuardNodes();
        break;
    case 284:
        ENEMY_ClearHostileSenses(instance);
        break;
    case 325:
        if (const auto* attack = DataAs<EnemyAttackAnnouncement>(data)) ENEMY_ReactToIncomingAttack(instance, *attack);
        break;
    case 326:
        // The null test has to be here: the hitter is read from the record before
        // ENEMY_HandleHitReaction can make its own check.
        if (data != 0) ENEMY_HandleHitReaction(instance, DataAs<EnemyHitMessage>(data)->hitter, message);
        break;
    case 354:
        if (const auto* notice = DataAs<EnemyGrappleNotice>(data))
            ENEMY_OnGrappled(instance, notice->grappler, notice->value);
        break;
    case 377:
        // Unlike message 221, this one has no data value that clears its flag.
        block->flags.Set(kEnemyFlagMessage377);
        break;
    case 498:
        if (const auto* record = DataAs<EnemySpawnRecord>(data)) {
            // The behaviours hear of the spawn before ENEMY_OnSpawned works on the record, and
            // without a record neither happens.
            toType(EnemyMessageTypes::s_firstNotifyType);
            ENEMY_OnSpawned(instance, *record);
        }
        break;
    case 517:
        if (Instance* target = block->targeting.current.GetInstance()) {
            INSTANCE_TriggerAnimEvent(instance, 142, 255, 0, nullptr);
            // The target receives 517 in turn, with this enemy as the first of the pair, so it can
            // tell whom the message concerns. Without a current target neither the animation event
            // nor the message is sent.
            auto* pair = qel::ScratchRing_AllocPair(instance, 0);
            INSTANCE_PostMessage(target, 517, reinterpret_cast<uintptr_t>(pair));
        }
        break;
    case 522: {
        const void* move = GetCombatMoveComponent(instance);
        const Vector3* motion = DataAs<Vector3>(data);
        const Vector3 v = motion != nullptr ? *motion : Vector3();
        // A networked enemy starts the move only if the test passes, and passes true as the last
        // argument; a local one starts it untested, with false. Missing motion data counts as a
        // zero vector in both cases.
        if (instance->netController != nullptr) {
            if (ENEMY_CombatMoveTest(instance, move)) ENEMY_StartCombatMove(instance, v, move, true);
        } else {
            ENEMY_StartCombatMove(instance, v, move, false);
        }
        break;
    }
    default:
        // Ids below 2, the consumed ids (22, 95, 108, 122, 134, 210) and every
        // id not listed: nothing.
        break;
    }
    return true;
}
