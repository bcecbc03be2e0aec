// The small per-frame steps of the player that follow what carries it and
// keep its histories: the timed force slots, the model offset approach, the
// linked move, the hanging support and its surface probes, the 30 Hz
// position sample, the variant animation chooser and the pool drain.
#include <cmath>

#include "anim/limb_lock_controller.h"
#include <memory>

#include "anim/anim_component.h"
#include "core/math/random.h"
#include "core/tracker/game_tracker.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/player/player_movement.h"
#include "game/player/player_post_physics.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_item.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "objects/family/object_physics.h"
#include "physics/body.h"
#include "physics/collision_mesh.h"
#include "physics/collision_ray.h"
#include "instance/record/instance_motion.h"

namespace {

constexpr int32_t kMessageForce = 43;
constexpr int32_t kForceSlots = 8;
constexpr int32_t kVariantProcessor = 3;
// Segment flags of the hanging surface probes.
constexpr uint32_t kSurfaceProbeFlags = 0x2c19e7;
constexpr uint32_t kHandProbeItemFlags = 0x4a40c000;
constexpr uint32_t kBodyProbeItemFlags = 0x4040c000;
constexpr uint32_t kLowProbeItemFlags = 0x40030000;
constexpr float kHandProbeHeight = 160.0f, kBodyProbeHeight = 90.0f, kLowProbeHeight = 40.0f;
constexpr float kSurfaceProbeLength = 60.0f;
// The instance moved less than this since the last frame: it stands still.
constexpr float kStillDistance = 1.0f;
// The linked move: the class answer's bit of an instance that stands for a
// player, and the triggers that send the free foot locks looking again.
constexpr int32_t kQueryClass = 1;
constexpr uintptr_t kClassLinksPlayer = 0x200;
constexpr uint16_t kTriggerLeftFoot = 50;
constexpr uint16_t kTriggerRightFoot = 51;

Body* RigidBody(const Instance* instance) {
    return instance != nullptr ? static_cast<Body*>(instance->rigidBody) : nullptr;
}


// The instance's forward axis: its world matrix's negated second row.
qel::Vector3 Forward(const Instance* instance) {
    if (instance->boneMatrices == nullptr) {
        const float yaw = instance->rotation.z;
        return qel::Vector3(std::sin(yaw), -std::cos(yaw), 0.0f);
    }
    const qel::Matrix4& w = instance->boneMatrices[0];
    return qel::Vector3(-w.m[1][0], -w.m[1][1], -w.m[1][2]);
}

// What a probe hit names: a face its surface bits, a geometry its owner's
// material word when it has an owner record (0 otherwise).
int32_t SurfaceId(const CollisionHit& hit) {
    if (hit.kind == CollisionHit::kFace && hit.face != nullptr) return hit.face->surfaceFlags;
    return 0;
}

int32_t Probe(Instance* instance, const qel::Vector3& from, const qel::Vector3& direction) {
    const qel::Vector3 to = from + direction * kSurfaceProbeLength;
    CollisionHit hit;
    if (!CollisionRayCast(kSurfaceProbeFlags, from, to, hit, instance)) return 0;
    return SurfaceId(hit);
}

}  // namespace

void Player::UpdateForceSlots() {
    const float frame = gGT.frameTime;
    for (int32_t i = 0; i < kForceSlots; ++i) {
        TimedForce& slot = timedForces[i];
        if (slot.active == 0) continue;
        Instance* target = slot.target.Get();
        Instance* source = slot.source.Get();
        if (target == nullptr || source == nullptr) {
            slot.active = 0;
            continue;
        }
        float share = 1.0f;
        if (frame > slot.time) {
            share = frame > 0.0f ? slot.time / frame : 1.0f;
            slot.active = 0;
        }
        slot.time -= frame;
        if (!(slot.time > 0.0f)) slot.time = 0.0f;
        qel::Vector3 point(slot.point.x, slot.point.y, slot.point.z);
        if (slot.localPoint != 0) {
            const Body* body = RigidBody(target);
            if (body == nullptr) {
                slot.active = 0;
                continue;
            }
            point = body->LocalToWorldPoint(point);
        }
        PhysObjContact force;
        force.kind = slot.kind;
        force.other = source;
        force.point = point;
        force.force = qel::Vector3(slot.force.x * share, slot.force.y * share, slot.force.z * share);
        INSTANCE_PostMessage(target, kMessageForce, reinterpret_cast<uintptr_t>(&force));
    }
}

void Player::ApproachModelOffset() {
    if ((m_flags2 & kFlags2ModelOffset) == 0) return;
    modelOffsetSpeed += modelOffsetRate * gGT.frameTime;
    modelOffset += modelOffsetSpeed;
    const bool passed = modelOffsetSpeed > 0.0f ? modelOffset > modelOffsetTarget
                                                : (modelOffsetSpeed < 0.0f && modelOffset < modelOffsetTarget);
    if (passed) {
        modelOffset = modelOffsetTarget;
        m_flags2 &= ~kFlags2ModelOffset;
    }
}

void INSTANCE_LinkedMove(Instance* instance) {
    if (instance == nullptr) return;
    Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr || player->m_instance != instance) {
        // Another instance follows what it is attached to. One that stands
        // for a player's own (class flag 0x200) names the move as the
        // player's link effect.
        if (instance->attachment.parentInstance == nullptr) return;
        if (player != nullptr && (INSTANCE_Query(instance, kQueryClass) & kClassLinksPlayer) != 0)
            player->linkEffect = kLinkEffectLinkedMove;
        return;
    }
    Instance* linked = player->secondSupport.Get();
    if (linked == nullptr) return;
    const PlayerRemoteController* remote = PlayerRemoteController::Of(instance);
    if (remote != nullptr && !remote->received) return;
    const float frame = gGT.frameTime;
    const int32_t bone = player->secondSupportBone;
    qel::Vector3 velocity(0.0f, 0.0f, 0.0f);
    if (const Body* body = RigidBody(linked))
        velocity = body->GetPointVelocity(instance->position);
    else
        velocity = INSTANCE_GetBonePointVelocity(instance->position, linked, bone, frame);
    const qel::Vector3 d(velocity.x * frame, velocity.y * frame, velocity.z * frame);
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z)) return;
    player->supportDisplacement = qel::Vector4(d.x, d.y, d.z, 0.0f);
    instance->position = instance->position + d;
    for (float& h : player->fallHeights) h += d.z;
    for (float& h : player->jumpHeights) h += d.z;
    player->MoveLimbLocks(d);
    // Off the linked bone's height the feet are not where the animation put
    // them: the foot locks that hold nothing are told to look again.
    if (linked->boneMatrices == nullptr || bone < 0 || bone >= INSTANCE_GetBoneCount(linked)) return;
    if (instance->position.z == linked->boneMatrices[bone].m[3][2]) return;
    for (int32_t side = 0; side < 2; ++side) {
        qel::GenericLimbLockController* foot = player->m_limbLockSlots[side];
        if (foot != nullptr && !foot->IsLocked()) foot->HandleTrigger(side == 0 ? kTriggerLeftFoot : kTriggerRightFoot, 0);
    }
}

void Player::MoveLimbLocks(const qel::Vector3& displacement) {
    if (displacement.x == 0.0f && displacement.y == 0.0f && displacement.z == 0.0f) return;
    for (int32_t i = 0; m_limbLocks != nullptr && i < m_limbLockCount; ++i) {
        qel::GenericLimbLockController* c = m_limbLocks[i];
        if (c == nullptr) continue;
        // In the alternate limb mode the locks start over from the pose
        // rather than being dragged along.
        if (m_limbMode != 0)
            c->ResetLimbRecord();
        else if (c->IsActive())
            c->OffsetLockPosition(displacement);
    }
}

// After the physics step every locked controller takes its frame's update
// (the controller's per-frame work runs while it holds a lock), so a held
// lock follows the pose the step left.
void Player::UpdateLimbLocksPostPhysics() {
    for (int32_t i = 0; m_limbLocks != nullptr && i < m_limbLockCount; ++i)
        if (qel::GenericLimbLockController* c = m_limbLocks[i]; c != nullptr && c->IsLocked()) c->Update();
}

void Player::UpdateHangingSupport() {
    MarkupItem* item = m_support;
    Instance* instance = m_instance;
    if (item == nullptr || instance == nullptr) return;
    if (Instance* owner = item->owner) {
        if (secondSupport.Get() != nullptr) {
            secondSupport = qel::InstanceHandle{};
        } else {
            const qel::Vector3 d(supportDisplacement.x, supportDisplacement.y, supportDisplacement.z);
            instance->position = instance->position + d;
            MoveLimbLocks(d);
        }
        if (const Body* body = RigidBody(owner)) {
            const qel::Vector3 v = body->GetPointVelocity(qel::Vector3(attachPoint.x, attachPoint.y, attachPoint.z));
            supportVelocity = qel::Vector4(v.x, v.y, v.z, 0.0f);
        }
    }
    const uint32_t flags = item->flags;
    const qel::Vector3 forward = Forward(instance);
    const qel::Vector3& at = instance->position;
    if ((flags & kHandProbeItemFlags) != 0)
        handSurface = Probe(instance, qel::Vector3(at.x, at.y, at.z + kHandProbeHeight), forward);
    if ((flags & kBodyProbeItemFlags) != 0)
        bodySurface = Probe(instance, qel::Vector3(at.x, at.y, at.z + kBodyProbeHeight), forward);
    if ((flags & kLowProbeItemFlags) != 0 && bodySurface == 0) {
        qel::Vector3 down(forward.x, forward.y, forward.z - 1.0f);
        const float length = qel::Vector3Length(down);
        if (length > 0.0f) down = down * (1.0f / length);
        bodySurface = Probe(instance, qel::Vector3(at.x, at.y, at.z + kLowProbeHeight), down);
    }
}

void Player::SamplePosition() {
    Instance* instance = m_instance;
    if (instance == nullptr || gGT.wholeFrame == 0) return;
    positionRingHead = (positionRingHead + 1) % kPositionRing;
    if (positionRingHead < 0) positionRingHead = 0;
    positionRing[positionRingHead] = qel::Vector4(instance->position.x, instance->position.y, instance->position.z, 0.0f);
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    // Each value decays to 0 over its time (seconds); a time of 0 or less
    // ends it at once.
    auto decay = [](float value, float seconds) {
        if (!(seconds > 0.0f)) return 0.0f;
        return std::fmax(0.0f, std::fmin(value - 1.0f / (seconds * 30.0f), 1.0f));
    };
    noise = std::fmax(0.0f, std::fmin(noise + noiseInput, 1.0f));
    noiseInput = 0.0f;
    noise = decay(noise, data != nullptr ? data->movement.noiseTime : 0.0f);
    visibility = decay(std::fmax(0.0f, std::fmin(visibility, 1.0f)), data != nullptr ? data->movement.visibilityTime : 0.0f);
    // The first agent's stance: the target vector its locomotion activities
    // keep.
    if (const Agent* agent = m_stateControl != nullptr ? m_stateControl->GetAgent(0) : nullptr)
        stanceVector = qel::Vector4(agent->motion.target[0], agent->motion.target[1], agent->motion.target[2], 0.0f);
    const qel::Vector3 moved = instance->position - instance->prevPosition;
    if (qel::Vector3LengthSquared(moved) < kStillDistance * kStillDistance) stillnessTime = gGT.gameTimeMs;
}

void Player::ChooseVariantAnimation(PlayerDeathEffect* record) {
    if (record == nullptr || record->byte == 0 || record->block == nullptr) return;
    const auto* table = static_cast<const PlayerVariantTable*>(record->block);
    const PlayerVariantSet* sets = table->sets.Get();
    if (sets == nullptr || table->setCount == 0) return;
    auto find = [&](int32_t id) -> const PlayerVariantSet* {
        for (uint32_t i = 0; i < table->setCount; ++i)
            if (sets[i].setId == id) return &sets[i];
        return nullptr;
    };
    int32_t& hold = record->words[2];
    const PlayerVariantSet* set = find(hold != -1 ? hold : variantCurrent);
    // A chain of next sets that loops ends after the table's set count.
    for (uint32_t step = 0; set != nullptr && holdCounter > 0 && set->nextSet != -1 && step < table->setCount; ++step) {
        hold = set->nextSet;
        set = find(hold);
    }
    if (set == nullptr || set->pairs.IsNull() || set->pairCount == 0) return;
    const PlayerVariantPair* pairs = set->pairs.Get();
    float sum = 0.0f;
    for (uint32_t i = 0; i < set->pairCount; ++i)
        if (pairs[i].weight > 0.0f) sum += pairs[i].weight;
    if (!(sum > 0.0f) || !std::isfinite(sum)) return;
    // r in [0, sum): the first pair whose running weight passes it; pairs
    // without weight are never chosen (rounding falls to the last that has).
    const float r = static_cast<float>(qel::NextRandomSineSeed() >> 9) / static_cast<float>(1u << 23) * sum;
    float running = 0.0f;
    int32_t chosen = -1;
    for (uint32_t i = 0; i < set->pairCount; ++i) {
        if (!(pairs[i].weight > 0.0f)) continue;
        chosen = static_cast<int32_t>(i);
        running += pairs[i].weight;
        if (running > r) break;
    }
    AnimProcessor* processor =
        m_instance != nullptr && m_instance->anim != nullptr ? m_instance->anim->GetProcessor(kVariantProcessor) : nullptr;
    if (processor != nullptr) processor->PlayAnimRequest(&pairs[chosen].animation, nullptr, false);
    lastVariantPair = chosen;
}

void Inventory::UpdateAmmoDrain(float frameTime, Instance* owner) {
    if (!(drainPeriod > 0.0f) || drainAmount == 0) return;
    drainTimer -= frameTime;
    if (!(drainTimer < 0.0f)) return;
    int32_t& pool = counterValue[0];
    pool = pool - drainAmount > 0 ? pool - drainAmount : 0;
    const PlayerLocalController* local = PlayerLocalController::Of(owner);
    if (local != nullptr) {
        if (NetworkManagerPC* network = GetNetworkManager())
            network->BroadcastPacket(AmmoUpdatePacket(local->networkId, pool));
    }
    drainTimer += drainPeriod;
    RecountPoolUnits();
}
