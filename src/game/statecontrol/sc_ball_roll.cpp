// Rolling an engaged ball: the attach through a proxy body held to the ball
// by two ball joints, the per-frame drive from the stick, the animation, the
// state callback that keeps the player at the ball and the release; and the
// receiver of the partner's attach packet.
#include <algorithm>
#include <cmath>

#include "anim/anim_component.h"
#include "camera/camera_manager.h"
#include "core/debug/debug_channels.h"
#include "core/math/quat.h"
#include "data/objects/object_tracker.h"
#include "game/player/player_components.h"
#include "game/player/player_manager.h"
#include "game/player/player_post_physics.h"
#include "game/statecontrol/sc_push_pull.h"
#include "game/statecontrol/sc_push_pull_shared.h"
#include "game/player/state_control.h"
#include "game/player/state_control_packet.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/values/instance_natives.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"
#include "net/object_attach_packet.h"
#include "objects/uber/uber_object.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"

using qel::Vector3;

namespace {

// A missing body or one without geometry counts as radius 0, so FollowBall then keeps the player
// at the stand-off distance alone. Only the first geometry is asked.
float BallRadius(const Body* ball) {
    const Geometry* g = ball != nullptr ? ball->GetFirstGeometry() : nullptr;
    return g != nullptr ? g->GetRadius() : 0.0f;
}

// The player's height for the grip: bone matrix 1 when the model has it.
float GripHeight(const Instance* instance) {
    // The count must be above 1 because index 1 is read. Row 3 of the matrix is its translation,
    // and column 2 the height.
    if (instance->boneMatrices != nullptr && INSTANCE_GetBoneCount(instance) > 1) return instance->boneMatrices[1].m[3][2];
    return instance->position.z;
}

// The result points from the first argument to the second, with its height zeroed. Swapping the
// arguments would put the player on the other side of the ball.
Vector3 HorizontalOffset(const Vector3& from, const Vector3& to) { return Vector3(to.x - from.x, to.y - from.y, 0.0f); }

}  // namespace

// Everything that can fail is made first in local variables, and the attachment block is filled
// only once both joints exist. A refused attach therefore leaves no half-made hold for DetachEntry
// to find.
void PlayerSC_BallRoll::AttachEntry(Agent* agent) {
    Player* player = agent->player;
    Instance* me = agent->owner;
    const PlayerPushPullTuning* t = PushPull_Tuning(agent);
    if (player == nullptr || me == nullptr || t == nullptr) return;
    Instance* ball = player->engagedObject;
    if (PushPull_Refuse(player, ball)) return;
    Body* objectBody = PushPull_EngagedBody(player, ball);
    // The partner's replica is attached by the attach packet's receiver.
    if (PushPull_IsReplica(me)) return;
    Body* ballBody = static_cast<Body*>(ball->rigidBody);
    // The joint goes on the ball's own rigid body, or on the engaged body when it has none. The
    // block stores the engaged body as objectBody, and that is the one FollowBall and the local
    // grip values use.
    if (ballBody == nullptr) ballBody = objectBody;
    BallRollAttachment& a = player->m_ballRoll;
    const PlayerEngagement* engagement = player->m_engagement;
    MultibodySystemImpl* world = PushPull_WorldOf(ballBody);
    // Each creation from here on runs only if the one before it succeeded, so a failure anywhere
    // ends with worldJoint null and a single test covers the whole chain. The geometry is given
    // the address of userData in the player's block, whose contents are filled in further down.
    Geometry* geometry = ballBody != nullptr && objectBody != nullptr
                             ? PushPull_CreateProxyGeometry(world, BallRadius(ballBody), &a.userData)
                             : nullptr;
    const Vector3 at = ballBody != nullptr ? ballBody->GetPosition() : Vector3();
    Body* body = geometry != nullptr ? PushPull_CreateProxyBody(world, geometry, 1.0f, t->proxyRadius, me, "BallRoll Proxy", at)
                                     : nullptr;
    Joint* ballJoint = body != nullptr ? world->CreateJoint() : nullptr;
    Joint* worldJoint = ballJoint != nullptr ? world->CreateJoint() : nullptr;
    if (worldJoint == nullptr) {
        // Out of room in the world: what was made goes again, nothing is held.
        if (ballJoint != nullptr) world->DestroyJoint(ballJoint);
        PushPull_DestroyProxy(world, geometry, body, false);
        // The message is how the player's instance hears of the failure, since this function
        // returns nothing.
        INSTANCE_PostMessage(me, kMessageAttachRefused, 0);
        return;
    }
    // Only an attach that holds is announced to the partner.
    PushPull_AnnounceAttach(player, ball, objectBody, "PlayerSC_BallRoll::AttachEntry");
    a.object.Set(ball);
    a.objectBody = objectBody;
    a.localContactPoint = engagement != nullptr ? engagement->gripVector : qel::Vector4();
    // The grip takes its horizontal place from the engagement but its height from the player.
    // Without an engagement the player's own position is used.
    const Vector3 grip = engagement != nullptr ? Vector3(engagement->worldPoint.x, engagement->worldPoint.y, GripHeight(me))
                                               : Vector3(me->position.x, me->position.y, GripHeight(me));
    // Stored in the body's own space, the grip point keeps its place on the ball as the ball
    // turns.
    const Vector3 gripLocal = objectBody->WorldToLocalPoint(grip);
    a.localGripPoint = qel::Vector4(gripLocal.x, gripLocal.y, gripLocal.z, 0.0f);
    Vector3 forward;
    qel::QuatRotateVector(engagement != nullptr ? engagement->orientation : qel::kQuatIdentity, forward,
                          qel::kWorldForward);
    // A direction goes through the vector conversion, not the point conversion, so the body's
    // position does not enter into it.
    const Vector3 axisLocal = objectBody->WorldToLocalVector(forward);
    a.localAxis = qel::Vector4(axisLocal.x, axisLocal.y, axisLocal.z, 0.0f);
    a.userData = AttachmentUserData{};
    // The first word names the ball, so code that meets the proxy's geometry can find the instance
    // it belongs to.
    a.userData.words[0] = ball;
    a.geometry = geometry;
    a.body = body;
    ballJoint->SetDestroyCallback(&PushPull_NoJointCallback);
    // The order of the bodies matters: PSCAF_P_BallRoll_Roll gets the ball back with
    // GetSecondBody, so the proxy goes first and the ball second.
    ballJoint->InitBall(body, ballBody, at);
    ballJoint->SetEnabled(false);
    worldJoint->SetDestroyCallback(&PushPull_NoJointCallback);
    // No other body is given here, so this joint ties the proxy to a fixed point, the same one at
    // which the ball joint was placed.
    worldJoint->InitBallWithAxes(nullptr, body, at);
    worldJoint->SetEnabled(false);
    a.ballJoint = ballJoint;
    a.worldJoint = worldJoint;
    a.blend[0] = a.blend[1] = 0.0f;
    PushPull_Attached(me, ball, kAttachKindBallRoll, PushPull_EngagementValue(ball));
    if (player->m_cameraManager != nullptr)
        player->m_cameraManager->BeginObjectCamera(ball, engagement != nullptr ? engagement->handles[0].Get() : nullptr);
    // This is set last because DetachEntry goes by it alone: until it is 1, a detach does nothing.
    a.attached = 1;
}

void PlayerSC_BallRoll::DetachEntry(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    BallRollAttachment& a = player->m_ballRoll;
    // This makes a second detach harmless: once attached is 0 nothing is released or announced
    // again.
    if (a.attached == 0) return;
    // The ball is read from the player's own block: no copy of any instance.
    Instance* ball = PushPull_Live(a.object);
    // A replica never built a proxy, since AttachEntry returns early for it. This branch therefore
    // touches only the ball's state and the player's block, and destroys nothing.
    if (PushPull_IsReplica(agent->owner)) {
        if (ball == nullptr || (ball->flags & kObjectFlagTornDown) != 0) return;
        QEL_DPRINTF(g_dcOnlineMP, "[PlayerSC_BallRoll::DetachEntry] Detach processing. Remote Player: %s, Object: %s\n",
                    PushPull_NameOf(agent->owner), PushPull_NameOf(ball));
        if (PlayerRemoteController* remote = PlayerRemoteController::Of(agent->owner)) remote->holdFlag = 1;
        const Player* local = PushPull_FirstLocalPlayer();
        // The ball is marked free only if the local player is not holding the same one. Clearing
        // the flag regardless would drop the local player's hold along with the partner's.
        if (local == nullptr || PushPull_Live(local->m_ballRoll.object) != ball) {
            INSTANCE_PostMessage(ball, kMessageReleased, kAttachKindBallRoll);
            ball->flags &= ~kObjectFlagHeldByPlayer;
            QEL_DPRINTF(g_dcOnlineMP, "[PlayerSC_BallRoll::DetachEntry] Resetting attached instance. Player: %s, Object: %s\n",
                        PushPull_NameOf(agent->owner), PushPull_NameOf(ball));
        }
        // The release event goes out in either case, because the partner has let go even when the
        // local player has not.
        NsInstance_RaiseReleaseEvent(ball, -1, kAttachKindBallRoll);
        a.localContactPoint = qel::Vector4();
        a.objectBody = nullptr;
        a.object.Set(nullptr);
        a.attached = 0;
        PushPull_SetPlaybackRate(agent, 1.0f);
        return;
    }
    if (Body* body = PushPull_LiveBody(a.objectBody); body != nullptr && IsOnlineGameActive()) body->ClearFlagBit9();
    // Destroying the proxy body takes both its joints with it.
    PushPull_DestroyProxy(PushPull_WorldOf(a.body), a.geometry, a.body, false);
    // The pointers must not outlive the joints: Roll tests ballJoint for null before asking it for
    // its body.
    a.ballJoint = a.worldJoint = nullptr;
    // The ball is told of the release only while it exists and is not torn down. The player's side
    // below is cleared whatever became of the ball, so the state can always leave.
    if (ball != nullptr && (ball->flags & kObjectFlagTornDown) == 0) {
        a.localContactPoint = qel::Vector4();
        a.objectBody = nullptr;
        PushPull_Released(ball, kAttachKindBallRoll);
        QEL_DPRINTF(g_dcOnlineMP, "[PlayerSC_BallRoll::DetachEntry] Resetting engaged instance. Local Player: %s, Object: %s\n",
                    PushPull_NameOf(agent->owner), PushPull_NameOf(ball));
    } else if (ball == nullptr) {
        QEL_DPRINTF(g_dcOnlineMP, "[PlayerSC_BallRoll::DetachEntry] Attached instance is NULL. Local Player: %s\n",
                    PushPull_NameOf(agent->owner));
    }
    // This undoes the BeginObjectCamera call made in AttachEntry.
    if (player->m_cameraManager != nullptr) player->m_cameraManager->ClearObjectCameraSettings();
    a.object.Set(nullptr);
    a.objectBody = nullptr;
    a.attached = 0;
    PushPull_SetPlaybackRate(agent, 1.0f);
}

// The callback needs nothing but the agent: FollowBall reads the ball from the player's block on
// every call and returns if its body is no longer live.
void PlayerSC_BallRoll::Start(Agent* agent) { agent->SetStateCallback(&PlayerSC_BallRoll::FollowBall); }

void PSCAF_A_BallRoll_InstallCallback(Agent* agent) { PlayerSC_BallRoll::Start(agent); }

void PlayerSC_BallRoll::FollowBall(Agent* agent) {
    Player* player = agent->player;
    Instance* me = agent->owner;
    if (player == nullptr || me == nullptr) return;
    const Body* ball = PushPull_LiveBody(player->m_ballRoll.objectBody);
    if (ball == nullptr) return;
    const Vector3 centre = ball->GetPosition();
    const Vector3 offset = HorizontalOffset(centre, me->position);
    const float distance = qel::Vector3LengthXY(offset);
    // Right over the centre there is no side to stand on: the player stays.
    if (distance <= 0.0f) return;
    // The offset is rescaled, so the player is pulled in or pushed out along the line he already
    // stands on. If radius plus stand-off is 150 and he is 100 away, reach is 1.5 and an offset of
    // (100, 0) becomes (150, 0). His height is left alone.
    const float reach = (BallRadius(ball) + kBallRollStandOff) / distance;
    me->position.x = centre.x + offset.x * reach;
    me->position.y = centre.y + offset.y * reach;
    me->moved = 1;
    // The offset runs from ball to player, so it is reversed to make him face the ball.
    PushPull_FaceYaw(me, qel::Vector3ToYaw(offset * -1.0f));
}

void PLAYER_BallRollAnimate(Agent* agent, Body* ballBody) {
    Player* player = agent->player;
    Instance* me = agent->owner;
    const PlayerPushPullTuning* t = PushPull_Tuning(agent);
    if (player == nullptr || me == nullptr || ballBody == nullptr || t == nullptr) return;
    const Vector3 centre = ballBody->GetPosition();
    const Vector3 offset = HorizontalOffset(centre, me->position);
    const float distance = qel::Vector3LengthXY(offset);
    // With no horizontal distance there is no direction to go out in, so the velocity is read at
    // the centre and the division below is skipped.
    Vector3 contact = centre;
    if (distance > 0.0f) {
        const float reach = (BallRadius(ballBody) + kBallRollStandOff) / distance;
        contact = Vector3(centre.x + offset.x * reach, centre.y + offset.y * reach, centre.z);
    }
    // Reading the velocity at a point includes what the ball's spin adds there, not just the
    // motion of its centre. The point lies at the height of the centre, on the player's side, at
    // the distance FollowBall keeps.
    Vector3 v = ballBody->GetPointVelocity(contact);
    // Only horizontal motion should drive the animation, so a bouncing or falling ball does not
    // speed up the steps.
    v.z = 0.0f;
    v.w = 0.0f;
    float blend[2] = {0.0f, 0.0f};
    // A replica has no stick of its own, so its blend comes from the values its controller
    // received, or stays zero without a controller. The playback rate further down is still taken
    // from the ball's speed on this machine.
    if (PushPull_IsReplica(me)) {
        if (const PlayerRemoteController* remote = PlayerRemoteController::Of(me)) {
            blend[0] = remote->replicatedBlend[0];
            blend[1] = remote->replicatedBlend[1];
        }
    } else {
        const Vector3 heading = PushPull_Facing(me);
        Vector3 right;
        // The order of the operands gives the right-hand side: a heading of +x with +z up gives
        // -y. Swapped, it would give the left and mirror the blend.
        qel::Vector3Cross(right, heading, qel::kWorldUp);
        PLAYER_BallRollBlend(right, qel::kWorldUp, v, blend, t->speed, heading);
    }
    PushPull_StoreBlend(agent, player->m_ballRoll.blend, blend);
    PushPull_SetPlaybackRate(agent, PushPull_PlaybackRate(qel::Vector3Length(v), t->rateFullSpeed, t->rateAtRest,
                                                          t->rateAtFull));
}

void PSCAF_P_BallRoll_Roll(Agent* agent) {
    Player* player = agent->player;
    Instance* me = agent->owner;
    const PlayerPushPullTuning* t = PushPull_Tuning(agent);
    if (player == nullptr || me == nullptr || t == nullptr) return;
    BallRollAttachment& a = player->m_ballRoll;
    // The replica only keeps the ball awake and plays the animation. Its stick is not read and no
    // force is applied from here.
    if (PushPull_IsReplica(me)) {
        Instance* ball = PushPull_Live(a.object);
        Body* body = ball != nullptr ? PushPull_LiveBody(static_cast<Body*>(ball->rigidBody)) : nullptr;
        if (body == nullptr) return;
        if (body->IsAsleep()) body->Wake();
        PLAYER_BallRollAnimate(agent, body);
        return;
    }
    // No live proxy means no attachment made by AttachEntry, so there is nothing to drive.
    if (PushPull_LiveBody(a.body) == nullptr) return;
    a.body->AddForce(Vector3(0.0f, 0.0f, kAttachProxyLift));
    const Vector3 heading = PushPull_Facing(me);
    Vector3 right;
    qel::Vector3Cross(right, heading, qel::kWorldUp);
    // Without state control the stick counts as centred, which gives a zero input vector and not
    // an early return.
    const float magnitude = player->m_stateControl != nullptr ? player->m_stateControl->moveStick.magnitude : 0.0f;
    const float stickHeading = player->m_stateControl != nullptr ? player->m_stateControl->moveStick.stickWorldHeading : 0.0f;
    qel::Quat q;
    qel::QuatFromAxisAngle(q, qel::kWorldUp, stickHeading);
    Vector3 input;
    // A heading of 0 points along -y, and the vector's length is how far the stick is pushed: half
    // way gives (0, -0.5, 0) before the turn about the up axis.
    qel::QuatRotateVector(q, input, Vector3(0.0f, -magnitude, 0.0f));
    input.w = 0.0f;
    // The angle is measured against the player's facing, so the same stick direction can mean push
    // or pull depending on which side of the ball he stands.
    const float angle = PLAYER_SignedSteerAngle(input, heading, right);
    const PushPullCones cones = PushPullCones::FromWidths(t->pushCone, t->pullCone);
    Body* ballBody = a.ballJoint != nullptr ? a.ballJoint->GetSecondBody() : nullptr;
    if (ballBody == nullptr) return;
    Instance* ball = PushPull_Live(a.object);
    // The cap is asked of the ball on each run and cut to a whole number. It goes into both the
    // target velocity and the force, so the two work with the same limit. A ball that is gone
    // gives 0.
    const int32_t cap = ball != nullptr ? static_cast<int32_t>(INSTANCE_Query(ball, kQueryBallRollCap)) : 0;
    const Vector3 offset = HorizontalOffset(ballBody->GetPosition(), me->position);
    const int32_t directionClass = PLAYER_ClassifySteerAngle(cones, angle);
    const Vector3 target = PLAYER_BallRollTargetVelocity(cones, player, angle, cap, directionClass, offset);
    PLAYER_BallRollApplyForce(agent, ballBody, ballBody->GetPosition(), target, static_cast<float>(cap));
    PLAYER_BallRollAnimate(agent, ballBody);
}

// ---- the partner's attach ----

void PLAYER_ReceiveObjectAttach(Instance* attacher, Instance* object) {
    if (attacher == nullptr || object == nullptr) return;
    // The packet names its sender by network id: an id that is some other
    // instance than a player is no attach, and lets nothing go here.
    Player* player = nullptr;
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount() && player == nullptr; ++i) {
        Player* p = PlayerManager::GetPlayer(i);
        if (p != nullptr && p->m_instance == attacher) player = p;
    }
    if (player == nullptr) return;
    // On the host this step is skipped, so an attach packet does not make the host's own player
    // let go.
    if (!IsNetworkHost()) {
        // This machine's player lets go of what the partner now holds.
        Player* local = PushPull_FirstLocalPlayer();
        if (local != nullptr && local->m_engagement != nullptr && local->GetCarriedObject() == object) {
            local->m_engagement->SetHeldObject(nullptr);
            INSTANCE_PostMessage(local->m_instance, kMessageAttachRefused, 0);
            // The flag must be cleared before the held test below, since the object just let go
            // may be the very one the partner is engaged with. Left set, it would have the
            // partner's attach turned away.
            object->flags &= ~kObjectFlagHeldByPlayer;
        }
    }
    const PlayerEngagement* engagement = player->m_engagement;
    // The hold is recorded against the object the sender's player is engaged with. The object
    // named by the packet serves for the local release above and the control transfer at the end.
    Instance* engaged = player->engagedObject;
    if (engagement == nullptr || engaged == nullptr || (engaged->flags & kObjectFlagHeldByPlayer) != 0) return;
    Body* body = PushPull_EngagedBody(player, engaged);
    const int32_t kind = engagement->recordKind;
    // Only the fields a replica uses are filled. There is no proxy and no joint, which is why
    // DetachEntry has a branch of its own for replicas.
    if (kind == kAttachKindBallRoll) {
        BallRollAttachment& a = player->m_ballRoll;
        a.object.Set(engaged);
        a.objectBody = body;
        a.localContactPoint = engagement->gripVector;
        a.attached = 1;
    } else if (kind == kAttachKindPushPull) {
        PushPullAttachment& a = player->m_pushPull;
        a.object.Set(engaged);
        a.objectBody = body;
        a.localContactPoint = engagement->gripVector;
        // Without a body the local grip point and axis keep their earlier values, yet the hold
        // still counts as attached. Unlike the ball's AttachEntry, the grip height here comes from
        // the engagement's point and not from a bone.
        if (body != nullptr) {
            const Vector3 grip = body->WorldToLocalPoint(Vector3(engagement->worldPoint.x, engagement->worldPoint.y,
                                                                 engagement->worldPoint.z));
            Vector3 forward;
            qel::QuatRotateVector(engagement->orientation, forward, qel::kWorldForward);
            const Vector3 axis = body->WorldToLocalVector(forward);
            a.localGripPoint = qel::Vector4(grip.x, grip.y, grip.z, 0.0f);
            a.localAxis = qel::Vector4(axis.x, axis.y, axis.z, 0.0f);
        }
        a.attached = 1;
    } else {
        // Any other kind records no hold and transfers no control, though the local release above
        // has already taken place.
        return;
    }
    PushPull_Attached(attacher, engaged, kind, PushPull_EngagementValue(engaged));
    if (PlayerRemoteController* remote = PlayerRemoteController::Of(attacher)) {
        // DetachEntry sets this flag to 1 for the ball when the replica lets go, and a new hold
        // clears it again.
        remote->holdFlag = 0;
        // The replica follows the partner's turns from here, not at once.
        remote->turnAtOnce = 0;
    }
    // Control is passed on only if this machine has a local controller for the object and a
    // network manager exists.
    if (InstanceNetworkController* own = object->localController)
        if (NetworkManagerPC* net = GetNetworkManager()) net->TransferInstanceControl(own);
}

// Both hooks are static members, so one call serves all attach packets, and a repeated call stores
// the same handlers again.
void PLAYER_InstallObjectAttachPacket() {
    ObjectAttachPacket::s_receiveHandler = &PLAYER_ReceiveObjectAttach;
    ObjectAttachPacket::s_sectionResolver = [](uint16_t networkId, uint8_t section) -> Instance* {
        UberObjectSection* s = UBEROBJECT_PacketSection(networkId, section);
        // A section that is not found resolves to null, and PLAYER_ReceiveObjectAttach returns at
        // once when given a null object.
        return s != nullptr ? s->instance : nullptr;
    };
    SC_InstallTakeControlTransitions();
}
