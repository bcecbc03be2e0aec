// The projectile family's per-frame process, the state after a hit or an
// attach, the grapple hook's hit response and the persistent projectiles.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "ai/game_time.h"
#include "core/containers/scratch.h"
#include "core/debug/debug_channels.h"
#include "core/debug/trace.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "game/gear/gear_data.h"
#include "game/gear/grapple_gear.h"
#include "game/player/inventory.h"
#include "game/player/player_list.h"
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "data/objects/object_tracker.h"
#include "input/input_controller.h"
#include "instance/markup/markup_item.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/record/collision_classes.h"
#include "instance/record/instance.h"
#include "instance/record/instance_motion.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "net/packet_kinds.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_state.h"
#include "objects/family/projectile_family.h"
#include "objects/family/projectile_hit.h"
#include "objects/small/gear_item.h"
#include "objects/uber/uber_object.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"

using qel::Vector3;

namespace {

// The k...Data values are the second argument posted along with the message id named beside them:
// kMsgHookLost goes out with kHookLostData, kMsgStopped with kStoppedData.
constexpr int32_t kQueryGrappleLauncher = 381;
constexpr int32_t kQueryRefusesGrapple = 392;
constexpr int32_t kMsgHookLost = 262;
constexpr int32_t kHookLostData = 17;
constexpr int32_t kMsgStopped = 269;
constexpr int32_t kStoppedData = 9;
constexpr int32_t kMsgGrappleReactive = 354;
constexpr int32_t kPropertyAllowsGrapple = 212;
constexpr int32_t kAgentEither = 2;
constexpr uint32_t kObjectFlagGrappleReactive = 0x4;
constexpr uint32_t kPlayerDetonateFlags = 0x348;
constexpr uint32_t kButtonFire1 = 0x10;
constexpr uint32_t kButtonFire2 = 0x2;
constexpr int32_t kTargetingFlagMine = 36;
constexpr int32_t kLandMineList = 4;
constexpr uint32_t kLandMineStampFrames = 6;
// Compared with a squared length, which spares a square root; the reach itself is about 316 units.
constexpr float kAttachReachSquared = 99887.6171875f;

Body* BodyOf(const Instance* instance) { return static_cast<Body*>(instance->rigidBody); }

// False for a null instance and for one without a net controller, so a false Remote does not mean
// Local: an instance without a controller is neither.
bool Remote(const Instance* instance) {
    const InstanceNetworkController* c = instance != nullptr ? INSTANCE_GetNetController(instance) : nullptr;
    return c != nullptr && c->IsRemote();
}
bool Local(const Instance* instance) {
    const InstanceNetworkController* c = instance != nullptr ? INSTANCE_GetNetController(instance) : nullptr;
    return c != nullptr && c->IsLocal();
}

// Null both for a null geometry and for one whose user data is unset, so a caller can compare the
// result with an instance directly.
Instance* GeometryOwnerOf(const Geometry* g) {
    const auto* r = g != nullptr ? static_cast<const GeometryOwner*>(g->userData) : nullptr;
    return r != nullptr ? r->owner : nullptr;
}

// ---- the land mine's leash and detonation (process step 6) -----------------------

// False when the process ends here for the frame.
bool LandMineStep(Instance* p, ProjectileRecord* record, bool expired) {
    // The result says only whether ProjectileProcess goes on this frame, not whether the mine went
    // off. True also comes back after a detonation, which is why the caller fetches the record
    // again.
    Instance* owner = record->owner.Get();
    Player* player = INSTANCE_GetPlayer(owner);
    if (player == nullptr) return true;
    const ProjectileData* data = PROJECTILE_GetData(p);
    // Only a land mine (a leash or remote detonation) answers its owner's
    // detonation: a thrown spear is not taken by the owner's flag bits.
    if (data == nullptr || (data->leashRange == -1.0f && !data->remoteDetonation)) return true;
    // A leash of -1 means none. With a leash of 500, a mine 501 units from its owner detonates and
    // one at exactly 500 does not. An expired mine skips the test because PROJECTILE_Trigger has
    // already run for it.
    bool detonate = data->leashRange != -1.0f && !expired &&
                    qel::Vector3Length(p->position - owner->position) > data->leashRange;
    // One of the bits in the mask is enough. Causes gathered in detonate end in PROJECTILE_Destroy
    // below, whereas buttons and m_detonateRequest2 end in PROJECTILE_Explode.
    detonate = detonate || (player->m_flags & kPlayerDetonateFlags) != 0 || player->m_detonateRequest != 0;
    // Cleared as soon as it is read, so that one request cannot set off another mine on a later
    // frame.
    player->m_detonateRequest = 0;
    bool fire1 = false, fire2 = false;
    if (data->remoteDetonation) {
        const InputController* input = player->GetInputController();
        // Buttons count when the owner has no net controller or a local one. For a remote owner
        // the local input device says nothing about what that player pressed.
        const bool counts = INSTANCE_GetNetController(owner) == nullptr || Local(owner);
        if (counts && input != nullptr && player->IsInputEnabled()) {
            fire1 = input->AnyButtonInState(kButtonFire1);
            fire2 = input->AnyButtonInState(kButtonFire2);
        }
    }
    if (!(fire1 || fire2 || detonate || expired || player->m_detonateRequest2 != 0)) return true;
    // Request and targeting flag are cleared before the explosion is tried, so they stay cleared
    // even if PROJECTILE_Explode declines and the mine lives on.
    player->m_detonateRequest2 = 0;
    if (player->m_targeting != nullptr) player->m_targeting->ClearFlag(kTargetingFlagMine);
    if (!expired) {
        // detonate wins over a button: if the leash breaks on the frame fire is pressed, the mine
        // is destroyed rather than exploded.
        if (detonate) {
            PROJECTILE_Destroy(p);
        } else if (!PROJECTILE_Explode(p, false)) {
            return true;
        }
    }
    if (player->m_inventory == nullptr) {
        QEL_DPRINTF(g_dcInstance, "ProjectileProcess] Missing player instance or player inventory\n");
        return false;
    }
    Instance* mine = player->m_inventory->GetItemInstance(kLandMineList);
    if (mine == nullptr) {
        QEL_DPRINTF(g_dcInstance, "[ProjectileProcess] Missing landmine instance, skipping.\n");
        return false;
    }
    // From here on the work concerns the land mine item in the owner's inventory, not the
    // projectile p.
    if (GearData* gear = GEAR_Get(mine)) {
        const GameTime now = GetCurrentGameTime();
        // The stamp only moves forward from the present: one that is still ahead of now, or equal
        // to it, is left as it stands.
        if (now > gear->stamp) gear->stamp = now.Plus(kLandMineStampFrames);
    }
    // Only the owner's own machine tells the others. Local also proves that the controller
    // dereferenced below is not null.
    if (Local(owner))
        if (NetworkManagerPC* net = GetNetworkManager()) {
            LandMinePacket packet;
            packet.Record().networkId.Set(INSTANCE_GetNetController(owner)->networkId);
            packet.Record().state[0] = 0;
            // The two bytes are opposites and carry the cause: a button press sends 1 and 0, a
            // broken leash 0 and 1. An expiry without detonate sends 1 and 0 as well.
            packet.Record().state[1] = detonate ? 0 : 1;
            packet.Record().state[2] = detonate ? 1 : 0;
            net->BroadcastPacket(packet);
        }
    return true;
}

void Trace(const Instance* p, const ProjectileRecord* record) {
    if (!qel::TraceEnabled("projectile")) return;
    qel::TracePrint("projectile", "pass %u id %u state %s clock %u flags 0x%x", gMainLoopPass, p->introUniqueID,
                    PROJECTILE_StateName(p), gGT.gameTimeMs, record->flags);
}

}  // namespace

// Runs one frame of a projectile in a fixed order: update message, animation, arming, expiry, land
// mine, lost attachment, stopped notice, deferred contact, motion. A posted message can run a
// handler that destroys the projectile, so after such steps the record is fetched again and the
// frame ends if it is gone or marked destroyed. A new step that posts messages needs the same
// check before it touches the record.
void ProjectileProcess(Instance* p, GameTracker* g) {
    ProjectileRecord* record = PROJECTILE_GetRecord(p);
    if (record == nullptr || g == nullptr || record->destroyed) return;
    Trace(p, record);
    INSTANCE_PostMessage(p, kProjMsgUpdate, 0);
    if ((record = PROJECTILE_GetRecord(p)) == nullptr || record->destroyed) return;
    INSTANCE_UpdateAnimation(p);
    // The qualified name picks the flags of the ObjState part, which hold the animation bit; the
    // kProj bits below are read through the plain name. Keep the two words apart.
    if (record->ObjState::flags & kObjStateAnimEnded) {
        // Cleared before the message goes out, so a handler that starts another animation does not
        // have a newly set bit wiped afterwards.
        record->ObjState::flags &= ~kObjStateAnimEnded;
        INSTANCE_PostMessage(p, kProjMsgAnimEnded, 0);
        if ((record = PROJECTILE_GetRecord(p)) == nullptr || record->destroyed) return;
    }
    const float tick = static_cast<float>(g->gameplayFrameCounter);
    // The stamp must lie more than two frame times back. With a frame time of 1 and the counter at
    // 100, a stamp of 97 posts the message and 98 does not yet. Nothing in this function clears
    // timed, so the message repeats until a handler does.
    if (record->timed && static_cast<float>(record->stamp) < tick - 2.0f * g->frameTime)
        INSTANCE_PostMessage(p, kProjMsgArmed, 0);
    if ((record = PROJECTILE_GetRecord(p)) == nullptr || record->destroyed) return;
    bool expired = false;
    // Both 0 and kProjectileNoExpiry mean that the projectile does not expire.
    if (record->expiryTime != kProjectileNoExpiry && record->expiryTime != 0 && g->gameTimeMs > record->expiryTime) {
        // Reset before the trigger so that the expiry fires once. The local expired carries the
        // news to LandMineStep, which then neither destroys nor explodes the mine a second time.
        record->expiryTime = kProjectileNoExpiry;
        expired = true;
        PROJECTILE_Trigger(p);
        if ((record = PROJECTILE_GetRecord(p)) == nullptr || record->destroyed) return;
    }
    // The countdown stops once it is no longer positive, but the last step may overshoot: 0.5 less
    // a frame time of 1 rests at -0.5. homingTimeLeft has no such stop and keeps falling below
    // zero.
    if (record->countdown > 0.0f) record->countdown -= g->frameTime;
    record->homingTimeLeft -= g->frameTime;
    if (!LandMineStep(p, record, expired)) return;
    if ((record = PROJECTILE_GetRecord(p)) == nullptr || record->destroyed) return;
    if (record->flags & kProjAttached) {
        // Either link may go first, the handle to the thing it stuck to or the attachment's
        // parent, and losing one is enough to count as detached.
        if (record->stuckTo.Get() == nullptr || p->attachment.parentInstance == nullptr) {
            Instance* launcher = record->launcher.Get();
            // A projectile fired by a grapple launcher survives the loss: it comes to rest and its
            // owner is told. Others are destroyed.
            if (launcher != nullptr && INSTANCE_Query(launcher, kQueryGrappleLauncher) != 0) {
                // Setting kProjStopped here lets the stopped block below run in this same frame,
                // unless a handler clears the flag in between.
                record->flags = (record->flags & ~kProjAttached) | kProjStopped;
                ObjState::RequestState(p, PROJECTILE_StateResting);
                INSTANCE_PostMessage(record->owner.Get(), kMsgHookLost, kHookLostData);
            } else {
                PROJECTILE_Destroy(p);
                return;
            }
            if ((record = PROJECTILE_GetRecord(p)) == nullptr || record->destroyed) return;
        }
    }
    // Repeats on each frame for as long as kProjStopped stays set, so the owner's handler must
    // accept the message more than once. Attaching the hook clears the flag.
    if (record->flags & kProjStopped) {
        if (Body* body = BodyOf(p)) body->ClearFlagBit6();
        INSTANCE_PostMessage(record->owner.Get(), kMsgStopped, kStoppedData);
    }
    if ((record = PROJECTILE_GetRecord(p)) == nullptr || record->destroyed) return;
    // The flag is not cleared here; the handling of the contact has to do it, or the message is
    // posted again next frame.
    if (record->flags & kProjContactPending) INSTANCE_PostMessage(p, kProjMsgDeferredContact, 0);
    if ((record = PROJECTILE_GetRecord(p)) == nullptr || record->destroyed) return;
    // Without a rigid body the instance's own velocity and acceleration move it here. With one,
    // this step leaves the position alone, as moving it here too would add a second displacement.
    if (p->rigidBody == nullptr) {
        Vector3 displacement;
        INSTANCE_IntegrateMotion(p, displacement, g->frameTime);
        p->position = p->position + displacement;
        p->position.w = 0.0f;
    }
}

// ---- the state after a hit or an attach ----------------------------------------------------

namespace {

// Settles a projectile that has just attached: resolve a pending relink or apply the stored embed
// pose, try the embed, register it as persistent, then go to the stuck state or explode. Early
// returns leave the state as it is, so the next update message comes back here.
void AttachedUpdate(Instance* p) {
    ProjectileRecord* record = PROJECTILE_GetRecord(p);
    if (record == nullptr) return;
    if (record->relinkPending) {
        const Instance* relink = record->relinkTarget.Get();
        // While the new target is still the owner or the present parent, relinkPending stays set
        // and the relink is looked at again on the next update. An empty target does not wait and
        // falls through to the copy below.
        if (relink != nullptr && (relink == record->owner.Get() || relink == p->attachment.parentInstance)) {
            record->flags &= ~kProjContactPending;
            return;
        }
        record->relinkPending = false;
        record->stuckTo = record->relinkTarget;
    } else if (record->flags & kProjEmbedFrame) {
        // Body and instance both get the pose, since they hold separate transforms and would
        // disagree if only one moved.
        if (Body* body = BodyOf(p)) {
            body->SetOrientation(record->embedRotation);
            body->SetPosition(record->embedPoint);
        }
        INSTANCE_SetPosition(p, &record->embedPoint);
        // The embed pose is a quaternion but the instance takes Euler angles, so it goes through a
        // matrix, in ZYX order.
        qel::Matrix4 m;
        qel::Matrix4FromQuat(m, record->embedRotation);
        Vector3 euler;
        qel::EulerFromMatrix4(euler, m, qel::kEulerCodeZYX);
        INSTANCE_SetRotation(p, &euler);
        record->flags &= ~kProjEmbedFrame;
    }
    // Remembered in a local because PROJECTILE_Embed may change the flags, and the tests below
    // need to know what was asked for.
    const bool requested = (record->flags & kProjEmbedRequested) != 0;
    const bool embedded = requested && PROJECTILE_Embed(p);
    if ((record = PROJECTILE_GetRecord(p)) == nullptr) return;
    // No joint free in the world: the embed is tried again on the next update.
    if (requested && !embedded && record->embedRetry) return;
    const ProjectileData* data = PROJECTILE_GetData(p);
    const bool spear = data != nullptr && data->kind == kProjectileKindSpear;
    // May explode an older projectile to make room, so the record is fetched again before it is
    // used.
    const bool kept = ProjectileManager::AddPersistent(p);
    if ((record = PROJECTILE_GetRecord(p)) == nullptr) return;
    record->flags &= ~kProjContactPending;
    // A spear whose embed failed without a retry explodes even if AddPersistent has just kept it.
    if (spear && requested && !embedded) {
        PROJECTILE_Explode(p, false);
        return;
    }
    // Only spears depend on a place in the persistent list. Another kind goes to the stuck state
    // even when the list refused it.
    if (!spear || kept)
        ObjState::RequestState(p, &PROJECTILE_StateStuck);
    else
        PROJECTILE_Explode(p, false);
}

}  // namespace

// Contact messages are swallowed here, so an attached projectile does not respond to further hits.
// Messages not named in the switch fall to the family's common handler.
uintptr_t PROJECTILE_StateAttached(Instance* p, ObjStateMessage* message) {
    switch (message->id) {
    case kObjStateMessageEnter: return 0;
    case kProjMsgUpdate: AttachedUpdate(p); return 0;
    case kProjMsgRelease: ObjState::RequestState(p, PROJECTILE_StateResting); return 0;
    case kMessageContactList59:
    case kMessageContactList60: return 0;
    default: return PROJECTILE_HandleMessage(p, message);
    }
}

// ---- the grapple hook -------------------------------------------------------------------------

void PROJECTILE_HandleGrappleResponse(Instance* h, const ContactPoint* c) {
    ProjectileRecord* record = PROJECTILE_GetRecord(h);
    if (record == nullptr) return;
    const NetworkManagerPC* net = GetNetworkManager();
    // In an online session the response to a remote player's hook is not worked out here; the
    // machine where its owner is local does that and broadcasts the result at the end of this
    // function.
    if (net != nullptr && net->IsInOnlineSession() && Remote(record->owner.Get())) return;
    // The motion is kept in the instance and in the body, so both are stopped; otherwise the hook
    // could drift on from the hit.
    INSTANCE_SetVelocity(h, Vector3());
    INSTANCE_SetAcceleration(h, Vector3());
    if (Body* body = BodyOf(h)) body->SetLinearVelocity(Vector3());
    Instance* t = record->m_hitInstance.Get();
    if (t == nullptr) {
        record->flags &= ~kProjContactPending;
        PROJECTILE_Stop(h);
        return;
    }
    // A reactive target is told of the hit and decides what follows. The hook itself stops and
    // does not attach.
    if (INSTANCE_ObjectWord(t) & kObjectFlagGrappleReactive) {
        // {user, hook}.
        auto* event = static_cast<GrappleHitEvent*>(qel::ScratchRing_Alloc(sizeof(GrappleHitEvent)));
        // If the scratch ring gives no memory, the message still goes out with a zero payload.
        if (event != nullptr) *event = GrappleHitEvent{record->owner.Get(), h, qel::Vector4(), 0};
        INSTANCE_PostMessage(t, kMsgGrappleReactive, reinterpret_cast<uintptr_t>(event));
        if ((record = PROJECTILE_GetRecord(h)) == nullptr) return;
        record->flags &= ~kProjContactPending;
        PROJECTILE_Stop(h);
        return;
    }
    // Null for a target that is not a player; then only the query can refuse the hook, and the
    // property test is passed over.
    const Player* tp = INSTANCE_GetPlayer(t);
    if (INSTANCE_Query(t, kQueryRefusesGrapple) != 0 ||
        (tp != nullptr && !tp->GetSCPropertyBool(kPropertyAllowsGrapple, kAgentEither))) {
        record->flags &= ~kProjContactPending;
        PROJECTILE_Stop(h);
        return;
    }
    // On the player who was aimed at, the hook sits at the aimed offset from the player's present
    // position instead of at the raw contact point.
    if ((record->flags & kProjAimOffsetValid) && record->target.Get() == t && tp != nullptr) {
        record->m_contactPoint = t->position + record->aimOffset;
        record->m_contactPoint.w = 0.0f;
        h->position = record->m_contactPoint;
    }
    Vector3 point = record->m_contactPoint;
    Vector3 normal = record->m_contactNormal;
    if (c != nullptr && c->firstGeometry != nullptr && c->secondGeometry != nullptr) {
        // The hook may be either side of the contact pair, so the side it does not own is taken as
        // the surface to cling to.
        const Geometry* other = GeometryOwnerOf(c->firstGeometry) == h ? c->secondGeometry : c->firstGeometry;
        Vector3 closest, n;
        other->ClosestPoint(closest, n, point);
        // A zero normal means no usable surface point. A closest point 316 units away is accepted
        // (99856 squared), one at 317 (100489) is not, and the recorded contact is then kept.
        if (qel::Vector3LengthSquared(n) > 0.0f && qel::Vector3LengthSquared(closest - point) <= kAttachReachSquared) {
            point = closest;
            normal = n;
        }
    }
    point.w = 0.0f;
    INSTANCE_SetPosition(h, &point);
    Body* hookBody = BodyOf(h);
    if (hookBody != nullptr) hookBody->SetPosition(point);
    auto* event = static_cast<GrappleHitEvent*>(qel::ScratchRing_Alloc(sizeof(GrappleHitEvent)));
    if (event != nullptr) {
        *event = GrappleHitEvent{h, t, qel::Vector4(point.x, point.y, point.z, 0.0f), 0,
                                 qel::Vector4(normal.x, normal.y, normal.z, 0.0f)};
        // In this event the hook comes first and the target second, unlike the {user, hook} of the
        // reactive event. If the allocation failed, the owner is not told but the attach goes on.
        INSTANCE_PostMessage(record->owner.Get(), 259, reinterpret_cast<uintptr_t>(event));
    }
    if ((record = PROJECTILE_GetRecord(h)) == nullptr) return;
    record->stuckTo.Set(t);
    // A joint needs a body on both sides and a physics world. A player is marked through
    // attachedToPlayer instead, and a bodiless non-player target gets neither.
    if (tp == nullptr && t->rigidBody != nullptr && hookBody != nullptr && gMultibodySystem != nullptr) {
        if (Joint* joint = GetMultibodySystem().CreateJoint()) {
            joint->InitFixed(hookBody, static_cast<Body*>(t->rigidBody), point);
            joint->SetEnabled(false);
            // The hook travels as user data so that the destroy callback can tell whose joint went
            // away.
            joint->SetUserData(h);
            joint->SetDestroyCallback(&PROJECTILE_OnJointDestroyed);
            record->joint = joint;
            record->jointOwner = h;
        }
    } else if (tp != nullptr) {
        record->attachedToPlayer = true;
    }
    // kProjStopped has to go along with setting bit 6 on the body: ProjectileProcess clears that
    // bit on each frame in which the flag is set.
    record->flags = (record->flags & ~(kProjStopped | kProjContactPending)) | kProjContactsClosed;
    if (hookBody != nullptr) hookBody->SetFlagBit6();
    Instance* user = record->owner.Get();
    const InstanceNetworkController* own = user != nullptr ? INSTANCE_GetNetController(user) : nullptr;
    // A part of an uber object goes by its composite's controller and its
    // section index.
    const InstanceNetworkController* theirs = INSTANCE_GetNetController(t);
    // Stays -1 when the target is no section, or when its composite has no owner; the target's own
    // controller is used then.
    int32_t sectionIndex = -1;
    if (const UberObjectSection* section = GetUberObjectSection(t)) {
        UberObjectComposite* composite = section->GetComposite();
        if (composite != nullptr && composite->owner != nullptr) {
            theirs = INSTANCE_GetNetController(composite->owner);
            sectionIndex = composite->FindSectionIndex(t);
        }
    }
    // A target without a net controller cannot be named in the packet, so nothing is sent, though
    // the hook still attaches locally.
    if (own != nullptr && own->IsLocal() && theirs != nullptr) {
        const char* ownName = user->object != nullptr ? user->object->name : "";
        const char* tName = t->object != nullptr ? t->object->name : "";
        QEL_DPRINTF(g_dcOnlineMP,
                    "[PROJECTILE_HandleGrappleResponse] Packed Data Sent - Controller: %s, Attached Instance: %s, "
                    "SubInstanceID: %d, AttachPosition: %f %f %f, AttachNormal: %f %f %f\n",
                    ownName != nullptr ? ownName : "", tName != nullptr ? tName : "", sectionIndex, point.x, point.y, point.z,
                    normal.x, normal.y, normal.z);
        if (NetworkManagerPC* manager = GetNetworkManager()) {
            GrappleAttachPacket packet;
            packet.Record().playerId.Set(own->networkId);
            packet.Record().targetId.Set(theirs->networkId);
            packet.Record().section = static_cast<uint8_t>(sectionIndex);   // -1: 0xFF
            const float a[3] = {point.x, point.y, point.z}, b[3] = {normal.x, normal.y, normal.z};
            for (int k = 0; k < 3; ++k) {
                packet.Record().pointA.v[k].Set(a[k]);
                packet.Record().pointB.v[k].Set(b[k]);
            }
            manager->BroadcastPacket(packet);
        }
    }
    ObjState::RequestState(h, &PROJECTILE_StateAttached);
}

// ---- persistent projectiles ------------------------------------------------------------------

namespace {

// The handle reads as null once its projectile is gone, but the entry stays in the list and counts
// until it is taken out. age is the frame counter at the time of adding, so the smaller value is
// the older projectile.
struct PersistentEntry {
    qel::InstanceHandle instance;
    uint32_t age = 0;
};
// A maximum of -1 means that projectiles of this kind are not kept at all.
struct PersistentKind {
    int32_t kind = 0;
    int32_t maximum = -1;
    std::vector<PersistentEntry> entries;
};
// Holds one row per kind, since SetMaximum adds a row only when KindRow finds none.
std::vector<PersistentKind> s_persistent;

int32_t HangingPlayers(const Instance* projectile) {
    int32_t n = 0;
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        const Player* player = PlayerManager::GetPlayer(i);
        if (player != nullptr && player->m_support != nullptr && player->m_support->owner == projectile) ++n;
    }
    return n;
}

// The pointer leads into s_persistent and goes bad when a row is added or the table is cleared, so
// don't hold it across either.
PersistentKind* KindRow(int32_t kind) {
    for (PersistentKind& row : s_persistent)
        if (row.kind == kind) return &row;
    return nullptr;
}

}  // namespace

// A negative result means that a is let go before b. Hanging players outweigh age: an entry of age
// 50 with one player on it outlasts one of age 80 with none. Two gone entries fall back to age.
int32_t ProjectileManager::ComparePersistent(const qel::InstanceHandle& a, uint32_t ageA, const qel::InstanceHandle& b,
                                             uint32_t ageB) {
    const Instance* ia = a.Get();
    const Instance* ib = b.Get();
    if ((ia == nullptr) != (ib == nullptr)) return ia == nullptr ? -1 : 1;
    if (ia != nullptr) {
        const int32_t ha = HangingPlayers(ia), hb = HangingPlayers(ib);
        if (ha != hb) return ha < hb ? -1 : 1;
    }
    if (ageA != ageB) return ageA < ageB ? -1 : 1;
    return 0;
}

// Lowering the maximum drops nothing: with five entries and a new maximum of three, the five stay
// and AddPersistent refuses more.
void ProjectileManager::SetMaximum(int32_t kind, int32_t maximum) {
    if (PersistentKind* row = KindRow(kind)) {
        row->maximum = maximum;
        return;
    }
    PersistentKind row;
    row.kind = kind;
    row.maximum = maximum;
    s_persistent.push_back(row);
}

// Forgets the maximums too, so kinds must be set again before anything is kept. The projectiles
// themselves are not exploded.
void ProjectileManager::Reset() { s_persistent.clear(); }

// Gone projectiles whose entries remain are counted too.
int32_t ProjectileManager::Count(int32_t kind) {
    const PersistentKind* row = KindRow(kind);
    return row != nullptr ? static_cast<int32_t>(row->entries.size()) : 0;
}

// p must not be null, because a gone entry also yields null and would match.
bool ProjectileManager::Holds(const Instance* p) {
    for (const PersistentKind& row : s_persistent)
        for (const PersistentEntry& e : row.entries)
            if (e.instance.Get() == p) return true;
    return false;
}

void ProjectileManager::DestroyAllPersistentProjectilesAttachedToThisInstance(Instance* instance) {
    if (instance == nullptr) return;
    // Each list is taken out before its projectiles explode: an explosion
    // may keep or let go of projectiles itself.
    for (size_t r = 0; r < s_persistent.size(); ++r) {
        std::vector<PersistentEntry> taken;
        taken.swap(s_persistent[r].entries);
        std::vector<PersistentEntry> kept;
        for (const PersistentEntry& e : taken) {
            Instance* p = e.instance.Get();
            const bool alive = p != nullptr && (p->flags & kInstanceFlagKilled) == 0;
            // A killed projectile, or one without family data, is not exploded again; its entry
            // goes back into the list.
            if (alive && INSTANCE_GetFamilyData(p) != nullptr && PROJECTILE_IsAttachedTo(p, instance)) {
                PROJECTILE_Explode(p, false);
                continue;
            }
            kept.push_back(e);
        }
        std::vector<PersistentEntry>& now = s_persistent[r].entries;
        // Entries added by the explosions landed in the emptied list, so they are joined to the
        // survivors and the whole is sorted before it goes back.
        kept.insert(kept.end(), now.begin(), now.end());
        std::stable_sort(kept.begin(), kept.end(), [](const PersistentEntry& a, const PersistentEntry& b) {
            return ComparePersistent(a.instance, a.age, b.instance, b.age) < 0;
        });
        now.swap(kept);
    }
}

// Returns whether p is in the list afterwards. With a maximum of 2 and entries of ages 10 and 20,
// adding one at 30 explodes the first and returns true. If players hang on both old ones and none
// on p, p itself is dropped and the result is false; p is not exploded here, that is left to the
// caller.
bool ProjectileManager::AddPersistent(Instance* p) {
    const ProjectileData* data = p != nullptr ? PROJECTILE_GetData(p) : nullptr;
    if (data == nullptr) return false;
    PersistentKind* row = KindRow(data->kind);
    if (row == nullptr || row->maximum == -1) return false;
    // Adding twice makes no second entry, and the first age stands.
    if (Holds(p)) return true;
    const size_t n = row->entries.size();
    // With a maximum of 0, p is pushed, sorts first as the sole entry and is taken out again, so
    // the result is false.
    const size_t maximum = row->maximum < 0 ? 0 : static_cast<size_t>(row->maximum);
    if (n > maximum) return false;   // already over: keeps no further projectile
    PersistentEntry entry;
    entry.instance.Set(p);
    entry.age = static_cast<uint32_t>(gGT.gameplayFrameCounter);
    row->entries.push_back(entry);
    if (n == maximum && !row->entries.empty()) {
        // The one to let go comes first: a gone entry, then the one fewer
        // players hang on, then the oldest.
        std::stable_sort(row->entries.begin(), row->entries.end(), [](const PersistentEntry& a, const PersistentEntry& b) {
            return ComparePersistent(a.instance, a.age, b.instance, b.age) < 0;
        });
        Instance* oldest = row->entries.front().instance.Get();
        // Erased before the explosion, which may itself change the lists; row is not used after
        // it.
        row->entries.erase(row->entries.begin());
        if (oldest != nullptr && oldest != p) PROJECTILE_Explode(oldest, false);
        return oldest != p;
    }
    return true;
}
