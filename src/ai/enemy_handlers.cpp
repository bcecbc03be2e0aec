/*
 * Runs an enemy through its frame and routes what reaches it from outside. The process step sets
 * the enemy's own frame time, tests the kill height, then either mirrors a remote partner or runs
 * the state machine around the animation update. Contacts become message records or crush tests,
 * and a message passes the instance filter, then the states, then the block's callback. After
 * physics, the post-move step pulls the instance to where its proxy could go and records the
 * motion. The EnemyDataBlock is the state these steps share, and an instance without one is
 * skipped.
 */
#include "ai/enemy_handlers.h"

#include <cinttypes>
#include <cmath>

#include "ai/enemy_birth.h"
#include "ai/enemy_callbacks.h"
#include "ai/enemy_channel.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_frame_drive.h"
#include "ai/enemy_object_check.h"
#include "ai/enemy_remote_controller.h"
#include "ai/enemy_services.h"
#include "core/debug/debug_channels.h"
#include "core/debug/trace.h"
#include "core/math/quat.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/combat/health_component.h"
#include "game/player/player_movement.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/uber/uber_object.h"
#include "physics/body.h"
#include "physics/contact.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/physics_proxy.h"

// The channel is built on the first call. ENEMY_InstallClassHandlers calls this and drops the
// result, so the channel exists from then on.
qel::DebugChannel& ENEMY_Channel() {
    static qel::DebugChannel channel("Enemy", &g_dcRoot, 0);
    return channel;
}

namespace {

// Stands in for the kill height when the instance's stream unit or its level is not there, so an
// enemy is not removed just because its unit is missing.
constexpr float kNoKillHeight = -100000.0f;
constexpr uint32_t kExemptionMs = 5000;
constexpr uint8_t kClassProxy = 9;
constexpr uint8_t kClassMelee = 8;
constexpr uint32_t kNetControllerRemoteProxy = 0x40;
constexpr uint32_t kInstanceFlagOwnedPart = 0x80000;
constexpr float kCrushSpeed = 50.0f;
constexpr float kCrushMomentum = 1000.0f;

// The game's time scale: the scaled frame time over the unscaled step.
float GameTimeScale() {
    // The negated test also catches NaN, so the division below has a positive divisor. A frame
    // time of 8 over a step of 32 gives a scale of 0.25.
    if (!(gGT.unscaledFrameStep > 0.0f)) return 1.0f;
    return gGT.frameTime / gGT.unscaledFrameStep;
}

// Puts the frame time back on every way out of the process handler.
struct FrameTimeRestore {
    float saved;
    ~FrameTimeRestore() { gGT.frameTime = saved; }
};

float KillHeight(const Instance* instance) {
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(instance->streamUnitID);
    return unit != nullptr && unit->level != nullptr ? unit->level->killHeight : kNoKillHeight;
}

// Contact code relies on userData holding a GeometryOwner or null. Any other type stored there
// would be misread by this cast.
const GeometryOwner* OwnerRecord(const Geometry* geometry) {
    return geometry != nullptr ? static_cast<const GeometryOwner*>(geometry->userData) : nullptr;
}

// The record travels as an address inside the message. Callers build it on their stack, so a
// receiver has to copy what it wants to keep beyond the call.
void SendContact(Instance* enemy, const EnemyContactMessage& record) {
    ENEMY_HandleMessage(enemy, EnemyMessage{nullptr, kEnemyMessageContact, reinterpret_cast<uintptr_t>(&record)});
}

// The proxy faces the way the enemy does: its yaw alone.
qel::Quat YawQuat(float yaw) {
    qel::Quat q;
    qel::QuatFromAxisAngle(q, qel::Vector3(0.0f, 0.0f, 1.0f, 0.0f), yaw);
    return q;
}

// A crush needs the enemy to be standing on something other than the body that hits it, as if
// caught between the two. Bodies under the enemy's own root are ruled out, and so is a contact
// whose second instance belongs to that root.
bool MayCrush(Instance* enemy, const EnemyDataBlock& block, const Instance* other, const Instance* second) {
    if (other == nullptr || other->rigidBody == nullptr) return false;
    if (INSTANCE_HaveSameRoot(other, enemy) || (second != nullptr && INSTANCE_HaveSameRoot(second, enemy))) return false;
    const Instance* stoodOn = block.grounding.StoodOn();
    return stoodOn != nullptr && stoodOn != other;
}

}  // namespace

// ---- the process handler ----

void ENEMY_Process(Instance* instance) {
    if (instance == nullptr || (instance->flags & kInstanceFlagKilled)) return;
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // The block keeps the frame time from before the exemption changes it, so code that reads the
    // block during the frame can still get the common value.
    block->savedFrameTime = gGT.frameTime;
    const FrameTimeRestore restore{gGT.frameTime};
    // An enemy exempt from the time scale runs at full speed for 5000 ms; a
    // stopped clock (scale 0) leaves it stopped too.
    float factor = 1.0f;
    if (block->flags.Test(kEnemyFlagTimeScaleExempt)) {
        // With a stamp of 12000 the exemption holds up to a gameplay time of 16999. At 17000 the
        // difference reaches 5000, and the branch below clears both stamp and flag.
        if (gGT.gameplayTimeMs - block->slowMotionStamp < kExemptionMs) {
            const float scale = GameTimeScale();
            // Dividing by the scale cancels it. At a scale of 0.25 the factor is 4, and a frame
            // time of 8 becomes 32 again. A zero or non-finite scale leaves the factor at 1.
            if (scale > 0.0f && std::isfinite(scale)) factor = 1.0f / scale;
            gGT.frameTime *= factor;
        } else {
            block->slowMotionStamp = 0;
            block->flags.Clear(kEnemyFlagTimeScaleExempt);
        }
    }
    // Below its unit's kill height the enemy leaves the world after this frame.
    if (KillHeight(instance) > instance->position.z) ENEMY_RemoveFromWorld(instance);
    // Tested after the kill height, so an enemy below it is still taken out on a frame that stops
    // here. The early return is covered by the frame time guard.
    if (block->flags.Test(kEnemyFlagStopAfterKillPlane)) return;
    // The countdown is a static shared by all bosses: it drops by one for each boss processed
    // while it is above zero.
    if (block->flags.Test(kEnemyFlagBoss) && UberObjectComposite::s_bossDisplayCountdown > 0) {
        ENEMY_SendBossDisplay(instance);
        --UberObjectComposite::s_bossDisplayCountdown;
    }
    // The remote path returns before any behaviour or pending switch runs, so local decisions do
    // not compete with the replicated ones.
    if (ENEMY_IsRemoteControlled(instance)) {
        // A remote copy mirrors its partner's enemy: the replicated state
        // change and its snap belong to the remote controller.
        block->animDriver.Update(instance, factor);
        // The cast can give null, in which case the copy is still animated but nothing snaps.
        if (AIRemoteController* remote = AIRemoteController::Cast(instance->netController)) remote->SnapWhenDue();
        if (instance->flags & kInstanceFlagHidden) block->spawnData.CheckNotice();
        block->stateMachine.UpdateRemoteInterval();
        return;
    }
    if (block->mover != nullptr) ENEMY_UpdateMover3D(instance);
    EnemyBehaviorTreeContext& context = block->behaviorContext;
    context.CheckRequestWithoutBehavior(instance);
    // The order matters here. Pending switches come first, so that the update starts in the new
    // state. Alignment is prepared before the animation advances, and EndUpdate runs once the
    // animation has moved on.
    block->stateMachine.ApplyPendingSwitches(instance, context);
    block->stateMachine.BeginUpdate(instance, context);
    block->animDriver.PrepareAlignment(instance);
    block->animDriver.Update(instance, factor);
    block->stateMachine.EndUpdate(instance, context);
    if (ENEMY_DebugDisplay() && instance->health != nullptr)
        ENEMY_DebugPrintAt(instance, nullptr, 0.0f, 0.0f, "%d", instance->health->m_health);
}

// ---- collisions ----

bool ENEMY_CrushTest(Instance* enemy, const Instance* other, const qel::Vector3& normal) {
    // A null instance and an instance without a body both end up as a null body, so the one test
    // below covers them.
    const auto* body = other != nullptr ? static_cast<const Body*>(other->rigidBody) : nullptr;
    if (enemy == nullptr || body == nullptr) return false;
    const qel::Vector3 v = body->GetLinearVelocity();
    // This is the speed at which the body closes in against the normal. A velocity of (0, 0, -60)
    // with a normal of (0, 0, 1) gives 60, while a body moving away gives 0.
    const float speed = std::fmax(0.0f, -(v.x * normal.x + v.y * normal.y + v.z * normal.z));
    // Both limits are strict. At a speed of 60 a mass of 20 gives 1200 and kills, while a mass of
    // 10 gives 600 and does not. The negated form also rejects a NaN mass.
    if (!(speed > kCrushSpeed) || !(speed * body->GetMass() > kCrushMomentum)) return false;
    ENEMY_Kill(enemy, nullptr, 0, 0, 0, 0, true, nullptr);
    return true;
}

void ENEMY_Collide(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const InstanceContactRecord* record = instance != nullptr ? instance->contact : nullptr;
    if (block == nullptr || record == nullptr || record->point == nullptr) return;
    const ContactPoint& contact = *record->point;
    // Which geometry of the contact is the enemy's.
    const bool firstIsOwn = OwnerRecord(contact.firstGeometry) != nullptr &&
                            OwnerRecord(contact.firstGeometry)->owner == instance;
    // If the first geometry has no owner record or belongs to someone else, the second is taken as
    // the enemy's without checking it.
    const Geometry* own = firstIsOwn ? contact.firstGeometry : contact.secondGeometry;
    const Geometry* otherGeometry = firstIsOwn ? contact.secondGeometry : contact.firstGeometry;
    Instance* other = record->other;
    // Contacts of the enemy's own proxy end here, whatever they touch, so they produce neither a
    // contact message nor a crush. ENEMY_PostMove reports the proxy's contacts itself.
    if (own != nullptr && own->collisionClass == kClassProxy) {
        // The proxy touches only one thing: a melee attack hitting a body part.
        if (other != nullptr && otherGeometry != nullptr && otherGeometry->collisionClass == kClassMelee &&
            ENEMY_IsInState(instance, "MeleeAttack"))
            INSTANCE_PostMessage(other, 0, 0);
        return;
    }
    // A contact without another instance is handled as world geometry, so below this branch the
    // other instance may still be null.
    const bool meshFace = record->otherKind == kInstanceContactMeshFace || other == nullptr;
    if (!meshFace) {
        // Another enemy's proxy is not a solid part of it, so touching one has no effect.
        if (otherGeometry != nullptr && otherGeometry->collisionClass == kClassProxy) return;
        // When the contact was recorded for a different instance than this enemy, that instance is
        // passed along. MayCrush then refuses if it hangs from the enemy's own root.
        if (MayCrush(instance, *block, other, record->self != instance ? record->self : nullptr))
            ENEMY_CrushTest(instance, other, contact.normal);
        return;
    }
    // A face or an owned shape: the contact instance is its owner.
    Instance* contactInstance = other;
    // A part marked as owned speaks for its owner, so the message names the owner and takes its
    // position from it. The crush test further down keeps using the part itself, because speed and
    // mass come from the body that touched.
    if (contactInstance != nullptr && (contactInstance->flags & kInstanceFlagOwnedPart) && contactInstance->owner != nullptr)
        contactInstance = contactInstance->owner;
    EnemyContactMessage message;
    message.instance = contactInstance;
    message.point = contactInstance != nullptr ? contactInstance->position : contact.position;
    // A mesh face has a usable normal. An owned shape without a face gets the vector from the
    // contact instance to the enemy instead, which is not normalised.
    if (record->face != nullptr || contactInstance == nullptr) {
        message.direction = contact.normal;
    } else {
        const qel::Vector3& at = contactInstance->position;
        message.direction = qel::Vector3(instance->position.x - at.x, instance->position.y - at.y,
                                         instance->position.z - at.z);
    }
    SendContact(instance, message);
    // The contact message goes out first, so the states hear of the contact before a crush can
    // kill the enemy. A null other instance is turned down inside MayCrush.
    if (MayCrush(instance, *block, other, nullptr)) ENEMY_CrushTest(instance, other, contact.normal);
}

// ---- queries and messages ----

uintptr_t ENEMY_Query(Instance* instance, int32_t query) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return 0;
    uint32_t answer = 0;
    // The states answer first. The block's callback is asked only when they decline, and 0 is the
    // result when there is no callback either.
    if (block->stateMachine.Query(&answer, instance, query)) return answer;
    return block->queryCallback != nullptr ? block->queryCallback(instance, query) : 0;
}

uintptr_t ENEMY_Message(Instance* instance, int32_t id, uintptr_t data) {
    if (ENEMY_GetData(instance) == nullptr) return 0;
    // The result is 1 when the filter or a state consumed the message. A message that reached the
    // block's callback still gives 0.
    return ENEMY_HandleMessage(instance, EnemyMessage{nullptr, id, data}) ? 1 : 0;
}

bool ENEMY_HandleMessage(Instance* instance, const EnemyMessage& message) {
    if (instance == nullptr || instance->extra == nullptr) return false;
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    // The instance filter.
    if (instance->flags & (kInstanceFlagKilled | kInstanceFlagTearingDown)) return true;
    // Returning true counts the pull as consumed, so neither the states nor the callback hear of
    // it while the enemy is invulnerable or already grappled.
    if (message.id == kEnemyMessageGrapplePull &&
        (block->flags.Test(kEnemyFlagInvulnerable) || (block->grounding.flags & EnemyGrounding::kFlagGrappled)))
        return true;
    // The states, with a request they make attributed to the behaviour that
    // owns the running main state.
    EnemyBehaviorTreeContext& context = block->behaviorContext;
    // Read before the states run, because handling the message may change the marks and the old
    // value is needed to put them back.
    const bool wasScoped = (context.flags & kBehaviorStateScope) != 0;
    if (block->stateMachine.HandleMessage(instance, context, message)) return true;
    // Nobody consumed it: the callback runs unmarked, and the marks come back
    // as they were before the message.
    context.ClearStateMarks();
    if (block->messageCallback != nullptr) block->messageCallback(instance, message);
    // The callback may itself have touched the marks, so both cases are written out instead of
    // trusting what it left.
    if (wasScoped) context.SetStateMarks();
    else context.ClearStateMarks();
    return false;
}

// ---- after the physics step ----

void ENEMY_PostMove(Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // 1
    if (block == nullptr || instance->attachment.parentInstance != nullptr) return;
    // Read before the proxy moves. The motion history at the end therefore pairs this velocity
    // with the corrected position.
    qel::Vector3 velocity = INSTANCE_GetVelocity(instance);
    PhysicsProxy* proxy = instance->physicsProxy;
    // 2: a proxy without a body has nothing to follow.
    if (proxy != nullptr && proxy->body != nullptr) {
        // 3
        if (AIRemoteController* remote = AIRemoteController::Of(instance)) remote->Update();
        // 4: the proxy's target follows the instance, then it moves against the
        // world and the instance takes back where it could go.
        // An enemy that plays another instance's animation (a host animation)
        // is placed by it, not by its proxy.
        if (!block->flags.Test(kEnemyFlagHostAnimation)) {
            // The proxy gets its target and facing before Smooth, and the body's position is read
            // back before Move. Move would otherwise start from where the body was on an earlier
            // frame.
            proxy->SetPosition(instance->position);
            proxy->baseOrientation = YawQuat(instance->rotation.z);
            proxy->Smooth();
            proxy->bodyPosition = proxy->body->GetPosition();
            // The move is given a copy, so the velocity recorded in the motion history stays as it
            // was read.
            qel::Vector3 moved = velocity;
            proxy->Move(moved, 0.5f, 0.0f);
            // Between moves the motors hold the body where the move left it:
            // the world's step only pushes it by what it touches.
            if (proxy->joint != nullptr)
                for (int32_t axis = 0; axis < 3; ++axis) proxy->joint->SetMotorVelocity(axis, 0.0f);
            qel::Vector3 at;
            // The value is used as a position: subtracting the instance's own position leaves the
            // correction still to be applied.
            proxy->GetBodyOffset(at);
            qel::Vector3 delta(at.x - instance->position.x, at.y - instance->position.y, at.z - instance->position.z);
            const EnemyPhysicsProxyComponent* component = GetPhysicsProxyComponent(instance);
            // Without the component's consent the height is left alone, so the proxy corrects the
            // enemy sideways but does not lift or lower it.
            if (component == nullptr || component->followVertically == 0) delta.z = 0.0f;
            // 5
            if (!qel::Vector3IsZero(delta) && std::isfinite(delta.x) && std::isfinite(delta.y) && std::isfinite(delta.z)) {
                instance->position = qel::Vector3(instance->position.x + delta.x, instance->position.y + delta.y,
                                                  instance->position.z + delta.z, instance->position.w);
                // The bones were placed for the old position. Without this shift they would trail
                // the instance by delta, so it is left out only while the grounding holds its
                // ground contact.
                if (!block->grounding.HoldsGroundContact()) INSTANCE_OffsetBoneMatrices(instance, delta);
                const float length = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
                const bool collides = proxy->geometry != nullptr && proxy->geometry->GetFlags() != 0;
                // Contacts are reported only when the correction is longer than 1. A delta of (3,
                // 4, 0) has length 5 and reports them, while (0.6, 0, 0) moves the enemy silently.
                for (int32_t i = 0; collides && length > 1.0f && i < proxy->contactCount && i < PhysicsProxy::kMaxContacts;
                     ++i) {
                    const ProxyContact& c = proxy->contacts[i];
                    if (const GeometryOwner* owner = OwnerRecord(c.other); owner != nullptr && owner->owner != nullptr) {
                        EnemyContactMessage message;
                        message.direction = c.normal;
                        message.point = c.point;
                        message.third = c.velocity;
                        message.instance = owner->owner;
                        SendContact(instance, message);
                    } else {
                        // Geometry without an owning instance counts as world. This message
                        // carries the address of the normal alone, not an EnemyContactMessage, so
                        // the two ids must not share a reader.
                        ENEMY_HandleMessage(instance, EnemyMessage{nullptr, kEnemyMessageWorldContact,
                                                                   reinterpret_cast<uintptr_t>(&c.normal)});
                    }
                }
            }
        }
    }
    // 6
    block->motionHistory.Record(instance->position, velocity);
}

// ---- installation and the trace ----

void ENEMY_InstallClassHandlers() {
    ENEMY_Channel();
    // The handlers are set only if the row is found, while the installs after this block run
    // either way.
    if (ObjectClass* row = INSTANCE_GetObjectClass(kObjectClassEnemyRow)) {
        row->setup = &ENEMY_Setup;
        row->process = &ENEMY_Process;
        row->collide = &ENEMY_Collide;
        row->query = &ENEMY_Query;
        row->message = &ENEMY_Message;
        // The post-move step sits in the row's extra slot, not in one named after it.
        row->extra = &ENEMY_PostMove;
    }
    ENEMY_InstallObjectDataCheck();
    ENEMY_InstallChainPayloadFlag();
    EnemyCombat_InstallMeleeServices();
    ENEMY_InstallNetworkJump();
}

void ENEMY_TraceFrame() {
    // Leaves before the walk over the active instances, so a disabled trace costs one test per
    // call.
    if (!qel::TraceEnabled("enemy")) return;
    for (Instance* instance = INSTANCE_FirstActive(); instance != nullptr; instance = instance->next) {
        const EnemyDataBlock* block = ENEMY_GetData(instance);
        if (block == nullptr) continue;
        const char* name = instance->object != nullptr && instance->object->name != nullptr ? instance->object->name : "?";
        const qel::HealthComponent* health = instance->health;
        const PhysicsProxy* proxy = instance->physicsProxy;
        // Nine significant digits are enough to restore a float exactly, so positions from two
        // traces can be compared bit for bit. Missing health or proxy data is printed as zeros.
        qel::TracePrint("enemy",
                        "frame %d %s%02u flags %" PRIx64 " pos %.9g %.9g %.9g key %d health %d/%d procs %d"
                        " onscreen %d weapon %d ground %x proxy %g %g nav %d %d hidden %d",
                        gGT.gameplayFrameCounter, name, instance->nameNumber, block->flags.Value(), instance->position.x,
                        instance->position.y, instance->position.z, block->selector.currentKey,
                        health != nullptr ? health->m_health : 0, health != nullptr ? health->m_maximum : 0,
                        block->CountListedProcesses(), (block->statusFlags & kEnemyStatusOnScreen) ? 1 : 0,
                        block->weapons[0].held.Get() != nullptr ? 1 : 0, block->grounding.flags,
                        proxy != nullptr ? proxy->currentRadius : 0.0f, proxy != nullptr ? proxy->currentLength : 0.0f,
                        block->routing.offNavState, block->routing.navPosition.valid,
                        (instance->flags & kInstanceFlagHidden) ? 1 : 0);
    }
}
