// The player's handler after the physics step: replication of its position,
// the shared camera's edges, following the physics proxy body, the edge
// probe, warps, the model's smoothed height and the bone offset that moves
// the skeleton with the instance.
#include "game/player/player_post_physics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "camera/camera_manager.h"
#include "camera/camera_view.h"
#include "core/debug/trace.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/tracker/game_tracker.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_frame_steps.h"
#include "game/player/player_manager.h"
#include "game/player/player_movement.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_accessors.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_item.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "physics/body.h"
#include "physics/collision_ray.h"
#include "physics/joint.h"
#include "physics/physics_proxy.h"
#include "instance/record/instance_motion.h"

namespace {

constexpr int32_t kMessagePostPhysics = 169;
constexpr int32_t kMessageReleaseLink = 469;
constexpr uint32_t kMoveRecordEdgeFound = 0x200;
constexpr uint32_t kFlagsKeepMotion = 0x4;
constexpr float kProxyDeadBand = 0.1f;
// How far above the feet the ground ray of the proxy's target starts: a face
// up to this high under them is stepped onto; and how far below them it
// reaches, so feet resting on a face find it. The ray's segment flags: level
// faces and geometries.
constexpr float kTargetStepHeight = 40.0f;
constexpr float kTargetGroundReach = 1.0f;
constexpr uint32_t kTargetRayFlags = 0x2c19e7;
// The heights above the feet of the rays that find walls: over what is
// stepped onto, and at the chest.
constexpr float kWallKneeHeight = 50.0f;
constexpr float kWallChestHeight = 130.0f;
// Horizontal moves shorter than this are not tested against walls.
constexpr float kWallMinMove = 0.001f;
constexpr float kProxyClip = 0.5f;
constexpr float kProxyExtraClip = 0.0f;
constexpr float kProxyMaxStep = 316.05f;
constexpr float kCameraEdgeLimit = 500.0f;
// Bone offsets at or below this (squared) are taken as zero.
constexpr float kBoneOffsetThreshold = 1e-6f;
// A received position this far from the instance is jumped to.
constexpr float kRemoteSnapDistance = 300.0f;
constexpr float kSupportJumpLimit = 20.0f;
constexpr float kSmootherDecay = 0.75f;
constexpr float kTwoPi = 6.2831855f;
constexpr int32_t kHangTypeBalance = 22;


qel::Vector3 Translation(const qel::Matrix4& m) { return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

float Clamp(float v, float lo, float hi) { return std::fmax(lo, std::fmin(v, hi)); }

void TracePlayerMove(const Player* player) {
    if (!qel::TraceEnabled("player-move")) return;
    const Instance* instance = player->m_instance;
    const qel::Vector4& d = player->lastProxyDisplacement;
    qel::TracePrint("player-move", "pass %u player %d mode %d pos %.9g %.9g %.9g proxy %.9g %.9g %.9g smooth %.9g",
                    gMainLoopPass, PlayerManager::IndexOf(player), player->moveMode, instance->position.x,
                    instance->position.y, instance->position.z, d.x, d.y, d.z, player->lastSmoothOffset);
}

// A player of a session, as this machine drives it (local) or mirrors the
// partner's (remote).
void TraceReplication(const Instance* instance) {
    if (!qel::TraceEnabled("replication")) return;
    const InstanceNetworkController* c = INSTANCE_GetNetController(instance);
    if (c == nullptr) return;
    const char* side = (c->flags & InstanceNetworkController::kFlagPlayerRemote) != 0  ? "remote"
                       : (c->flags & InstanceNetworkController::kFlagPlayerLocal) != 0 ? "local"
                                                                                   : nullptr;
    if (side == nullptr) return;
    qel::TracePrint("replication", "pass %u %s %u %.9g %.9g %.9g", gMainLoopPass, side,
                    static_cast<unsigned>(c->networkId), instance->position.x, instance->position.y,
                    instance->position.z);
}

// While the player has a support: where along it the player is.
void TraceMarkupFollow(const Player* player) {
    const MarkupItem* item = player->m_support;
    if (item == nullptr || !qel::TraceEnabled("markup-follow")) return;
    const qel::Vector4& p = player->attachPoint;
    qel::TracePrint("markup-follow", "pass %u player %d item %d param %.9g point %.9g %.9g %.9g", gMainLoopPass,
                    PlayerManager::IndexOf(player), item->index, player->supportPosition, p.x, p.y, p.z);
}

void TraceEdgeProbe(const Player* player) {
    if (!qel::TraceEnabled("edge")) return;
    const Instance* instance = player->m_instance;
    if (instance == nullptr) return;
    const qel::Vector3 axis = PLAYER_ModelAxis(instance, 1);
    const GatheredMarkup& first = player->m_gatheredMarkup[0];
    // The segment that holds the first record's point.
    qel::Vector3 a, b;
    const int32_t segment = first.item != nullptr ? static_cast<int32_t>(first.param) : -1;
    if (segment < 0 || !MarkupItem::GetSegment(first.item, segment, a, b)) a = b = qel::Vector3();
    char rule[16] = "-";
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    if (player->m_edgeRule != nullptr && data != nullptr && data->edgeProbe.rules.Get() != nullptr)
        std::snprintf(rule, sizeof rule, "%d", static_cast<int32_t>(player->m_edgeRule - data->edgeProbe.rules.Get()));
    qel::TracePrint("edge",
                    "pass %u player %d feet %.9g %.9g %.9g axis %.9g %.9g %.9g count %d item %.9g %.9g %.9g %.9g %.9g "
                    "%.9g param %.9g point %.9g %.9g %.9g rule %s valid %d",
                    gMainLoopPass, PlayerManager::IndexOf(player), instance->position.x, instance->position.y,
                    instance->position.z, axis.x, axis.y, axis.z, static_cast<int32_t>(player->m_markupFound), a.x,
                    a.y, a.z, b.x, b.y, b.z, first.param, first.point.x, first.point.y, first.point.z, rule,
                    static_cast<int32_t>(player->m_edgeRuleValid));
}

// The bodies jointed to the proxy body (what the player carries or drags on
// a joint) move with it by the proxy's displacement; the proxy's own motor
// joint links none.
void CarryJointedBodies(Body* body, const Joint* motor, qel::Vector3 displacement) {
    displacement.w = 0.0f;
    if (displacement.x == 0.0f && displacement.y == 0.0f && displacement.z == 0.0f) return;
    for (Joint* j = body->GetFirstJoint(); j != nullptr; j = body->GetNextJoint(j)) {
        if (j == motor) continue;
        Body* other = j->GetFirstBody() == body ? j->GetSecondBody() : j->GetFirstBody();
        if (other == nullptr || other == body) continue;
        other->SetPosition(other->GetPosition() + displacement);
    }
}

// How far the body may go from `start` along the horizontal unit direction
// `dir` before its side (`radius` out) meets a wall: rays at the knee and the
// chest (the feet `feetZ`); `length` when nothing is in the way, else the
// wall's normal in `normal`.
float WallRoom(Instance* instance, const qel::Vector3& start, float feetZ, const qel::Vector3& dir, float length,
               float radius, qel::Vector3& normal) {
    float room = length;
    for (float height : {kWallKneeHeight, kWallChestHeight}) {
        const qel::Vector3 a(start.x, start.y, feetZ + height);
        const qel::Vector3 b(a.x + dir.x * (length + radius), a.y + dir.y * (length + radius), a.z);
        CollisionHit hit;
        if (!CollisionRayCast(kTargetRayFlags, a, b, hit, instance)) continue;
        const float along = (hit.position.x - a.x) * dir.x + (hit.position.y - a.y) * dir.y - radius;
        if (along < room) {
            room = along > 0.0f ? along : 0.0f;
            normal = qel::Vector3(hit.normal.x, hit.normal.y, 0.0f);
        }
    }
    return room;
}

// The horizontal move from `from` to `to` stopped at walls: up to the wall,
// then along it for what is left (once, so a corner stops it).
qel::Vector3 SlideAlongWalls(Instance* instance, const qel::Vector3& from, const qel::Vector3& to, float feetZ,
                             float radius) {
    qel::Vector3 at(from.x, from.y, to.z);
    float mx = to.x - from.x, my = to.y - from.y;
    for (int32_t pass = 0; pass < 2; ++pass) {
        const float length = std::sqrt(mx * mx + my * my);
        if (!(length > kWallMinMove)) break;
        const qel::Vector3 dir(mx / length, my / length, 0.0f);
        qel::Vector3 normal;
        const float room = WallRoom(instance, at, feetZ, dir, length, radius, normal);
        at.x += dir.x * room;
        at.y += dir.y * room;
        if (room >= length) break;
        // What is left, without its part into the wall.
        float lx = dir.x * (length - room), ly = dir.y * (length - room);
        const float nn = normal.x * normal.x + normal.y * normal.y;
        if (!(nn > 0.0f)) break;
        const float into = (lx * normal.x + ly * normal.y) / nn;
        lx -= normal.x * into;
        ly -= normal.y * into;
        mx = lx;
        my = ly;
    }
    return at;
}

// One step of the proxy body toward where the character stands now (the
// movement step and the root motion have moved the instance this frame; the
// body stands the pose offset above it): the target is that point from where
// the body stood, stopped by walls (the body's radius kept from them, what is
// left of the move going along the wall), the character's feet kept on the
// level's faces under their path by a ray from a step above down to just
// below them; the proxy's move then goes there against the world, clipping
// `velocity` (world axes, per frame unit) into what it touches. True when the
// feet stand on a face.
bool MoveProxyToCharacter(Instance* instance, PhysicsProxy* proxy, qel::Vector3& velocity) {
    Body* body = proxy->body;
    const float dt = gGT.frameTime;
    if (body == nullptr || !(dt > 0.0f) || !std::isfinite(dt)) return false;
    const qel::Vector3 from = body->GetPosition();
    const qel::Vector3 offset = INSTANCE_GetProxyPoseOffset(instance);
    const qel::Vector3 wanted(instance->position.x + offset.x, instance->position.y + offset.y,
                              instance->position.z + offset.z);
    if (!std::isfinite(wanted.x) || !std::isfinite(wanted.y) || !std::isfinite(wanted.z)) return false;
    // The capsule's radius, else the one it was configured with.
    const float radius = proxy->currentRadius > 0.0f  ? proxy->currentRadius
                         : proxy->config.radius > 0.0f ? proxy->config.radius
                                                       : 0.0f;
    qel::Vector3 to = SlideAlongWalls(instance, from, wanted, from.z - offset.z, radius);
    const qel::Vector3 feet(to.x - offset.x, to.y - offset.y, to.z - offset.z);
    const qel::Vector3 above(feet.x, feet.y, std::fmax(from.z - offset.z, feet.z) + kTargetStepHeight);
    const qel::Vector3 below(feet.x, feet.y, feet.z - kTargetGroundReach);
    CollisionHit hit;
    bool supported = false;
    if (CollisionRayCast(kTargetRayFlags, above, below, hit, instance)) {
        supported = true;
        if (hit.position.z > feet.z) to.z = hit.position.z + offset.z;
    }
    to.w = 0.0f;
    proxy->bodyPosition = from;
    proxy->bodyTarget = to;
    proxy->Move(velocity, kProxyClip, kProxyExtraClip);
    return supported;
}

}  // namespace

InstanceNetworkController* PLAYER_ActiveController(const Instance* instance, uint32_t bit) {
    InstanceNetworkController* c = instance != nullptr ? INSTANCE_GetNetController(instance) : nullptr;
    return c != nullptr && (c->flags & bit) != 0 ? c : nullptr;
}

bool PLAYER_IsRemotelyControlled(const Instance* instance) {
    return PLAYER_ActiveController(instance, InstanceNetworkController::kStateRemoteControlled) != nullptr;
}

void PlayerRemoteController_CorrectPosition(InstanceNetworkController* followed, Instance* instance) {
    PlayerRemoteController* controller = PlayerRemoteController::Cast(followed);
    if (controller == nullptr || instance == nullptr) return;
    const uint32_t now = gGT.gameTimeMs;
    if (controller->replicationState != PlayerRemoteController::kReplicationWaiting) {
        if (!controller->received) {
            controller->lastCorrectionTimeMs = now;
            controller->correctionTimed = true;
            return;
        }
        const qel::Vector3 gap = controller->receivedPosition - instance->position;
        if (qel::Vector3LengthSquared(gap) > kRemoteSnapDistance * kRemoteSnapDistance) {
            instance->position = controller->receivedPosition;
            controller->receivedVelocity = qel::Vector3(0.0f, 0.0f, 0.0f);
        } else {
            const float elapsed =
                controller->correctionTimed ? static_cast<float>(now - controller->lastCorrectionTimeMs) : 0.0f;
            // The velocity reaches the received position in the sender's time
            // between updates. When this machine's frames are longer than that
            // (a slow machine, or updates that stop while the owner stands) the
            // plain step carries the copy past the position; each next update's
            // velocity then points back over a longer way, and the copy swings
            // ever wider. The step stops where it comes nearest the received
            // position.
            const qel::Vector3 step = controller->receivedVelocity * elapsed;
            const qel::Vector3 remaining = controller->receivedPosition - instance->prevPosition;
            const float stepSq = qel::Vector3LengthSquared(step);
            float part = 1.0f;
            if (stepSq > 0.0f) part = std::clamp(qel::Vector3Dot(remaining, step) / stepSq, 0.0f, 1.0f);
            instance->position = instance->prevPosition + step * part;
        }
        instance->position.w = 0.0f;
    }
    controller->lastCorrectionTimeMs = now;
    controller->correctionTimed = true;
    controller->correctionPending = false;
}

void InstanceNetworkController_RecordPosition(InstanceNetworkController* own, const Instance* instance) {
    PlayerLocalController* controller = PlayerLocalController::Cast(own);
    if (controller == nullptr || instance == nullptr) return;
    controller->sentPosition = instance->position;
}

void InstanceNetworkController_RecordRotation(InstanceNetworkController* own, const Instance* instance) {
    PlayerLocalController* controller = PlayerLocalController::Cast(own);
    if (controller == nullptr || instance == nullptr) return;
    qel::Matrix4 r;
    qel::Matrix4BuildRotationZYX(r, instance->rotation);
    qel::QuatFromMatrix4(controller->sentRotation, r);
}

void Player::ProcessCollisionWithCameraEdges(const qel::Vector3& start) {
    Instance* instance = m_instance;
    const Player* first = PlayerManager::GetPlayer(0);
    if (instance == nullptr || first == nullptr || m_cameraManager == nullptr || m_cameraManager->IsCinematicActive() ||
        gGT.currentCinematic != nullptr || (gGT.levelFlags & kLevelFlagFrameFreeze) != 0)
        return;
    const qel::Matrix4 view = CAMERA_GetInstanceCurrentViewMatrix(instance);
    const qel::Matrix4 toWorld = CAMERA_GetInstanceCameraTransform(instance);
    const qel::Vector3 p = instance->boneMatrices != nullptr ? Translation(instance->boneMatrices[0]) : instance->position;
    qel::Vector3 c, c0;
    qel::Matrix4TransformPoint(c, view, p);
    qel::Matrix4TransformPoint(c0, view, start);
    const qel::Vector3 moved = c - c0;
    const float s = std::sin(CAMERA_GetPlayerFov(this, 1.0f / GetInverseDisplayAspect()) * 0.125f);
    // The four edge planes of the view; a player that started the frame
    // outside one of them is not on the screen, and holding it at an edge
    // would pull it across the world onto the view.
    const PlayerCamera& block = first->camera;
    auto planeNormal = [&](int32_t i) {
        const qel::Vector4& n = block.planeNormals[PlayerCamera::kFirstEdgePlane + i];
        return qel::Vector3(n.x, n.y, n.z);
    };
    auto planeOffset = [&](int32_t i) { return block.planeOffsets[PlayerCamera::kFirstEdgePlane + i]; };
    for (int32_t i = 0; i < 4; ++i)
        if (qel::Vector3Dot(c0, planeNormal(i)) - planeOffset(i) > 0.0f) return;
    bool corrected = false;
    for (int32_t i = 0; i < 4; ++i) {
        const qel::Vector3 n = planeNormal(i);
        float m = qel::Vector3Length(c) * s;
        if (i < 2) m /= GetInverseDisplayAspect();
        const float d = qel::Vector3Dot(c, n) - planeOffset(i);
        if (!(d + m > 0.0f)) continue;
        if (!(qel::Vector3Dot(moved, n) > 0.0f)) continue;
        c = c - n * (d + m);
        corrected = true;
        if (m_linkedInstance.Get() != nullptr) INSTANCE_PostMessage(instance, kMessageReleaseLink, 0);
    }
    if (!corrected) return;
    qel::Vector3 q;
    qel::Matrix4TransformPoint(q, toWorld, c);
    const bool balancing = m_support != nullptr && MarkupItem::GetMarkupType(m_support) == kHangTypeBalance;
    if (!balancing) {
        // The point on the camera ray through the corrected point at p's height.
        const qel::Vector3 eye = Translation(toWorld);
        const float dz = q.z - eye.z;
        if (dz != 0.0f) {
            const float t = (p.z - eye.z) / dz;
            q = eye + (q - eye) * t;
        }
    }
    const qel::Vector3 offset(q.x - p.x, q.y - p.y, q.z - p.z);
    const float length = qel::Vector3Length(offset);
    if (!(length < kCameraEdgeLimit)) {
        std::fprintf(stderr, "ProcessCollisionWithCameraEdges - Something's wrong, offset is > 500 - OOB\n");
        return;
    }
    instance->position = instance->position + offset;
}

void Player::FollowPhysicsProxy() {
    lastProxyDisplacement = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    Instance* instance = m_instance;
    if (instance == nullptr || (m_flags & kFlagDeadWaiting) != 0 || (m_flags3 & kFlags3NoProxyFollow) != 0) return;
    PhysicsProxy* proxy = instance->physicsProxy;
    if (proxy == nullptr) return;
    // The body follows the character from where it stood, and takes the
    // stored velocity in world axes; the velocity then keeps, per axis, only
    // the share of this frame's step the body could follow (the ground holds
    // a fall, a wall the run into it).
    const qel::Vector3 v = INSTANCE_GetStoredVelocity(instance);
    const qel::Vector3 world = velocitySpaceLocal != 0 ? ToWorldAxes(v) : v;
    Body* body = proxy->body;
    const qel::Vector3 before = body != nullptr ? body->GetPosition() : qel::Vector3();
    qel::Vector3 moved = world;
    const bool supported = MoveProxyToCharacter(instance, proxy, moved);
    if (body != nullptr) CarryJointedBodies(body, proxy->joint, body->GetPosition() - before);
    const float dt = gGT.frameTime;
    if (body != nullptr && dt > 0.0f) {
        const qel::Vector3 wanted = instance->position + INSTANCE_GetProxyPoseOffset(instance);
        const qel::Vector3 missedWorld = wanted - body->GetPosition();
        const qel::Vector3 missed = velocitySpaceLocal != 0 ? RotateToLocal(missedWorld) : missedWorld;
        const float m[3] = {missed.x, missed.y, missed.z};
        float out[3] = {v.x, v.y, v.z};
        for (int32_t i = 0; i < 3; ++i) {
            const float step = out[i] * dt;
            if (std::fabs(step) > 1e-6f && step * m[i] > 0.0f) out[i] *= Clamp(1.0f - m[i] / step, 0.0f, 1.0f);
        }
        // Standing feet take no speed downward.
        qel::Vector3 kept(out[0], out[1], out[2]);
        if (supported) {
            qel::Vector3 w = velocitySpaceLocal != 0 ? ToWorldAxes(kept) : kept;
            if (w.z < 0.0f) w.z = 0.0f;
            kept = velocitySpaceLocal != 0 ? RotateToLocal(w) : w;
        }
        INSTANCE_SetVelocity(instance, kept);
    }
    if (body != nullptr) {
        // The point the pose places the body at, for the instance where it
        // stands now (its matrices may be from before this frame's move).
        const qel::Vector3 reference = instance->position + INSTANCE_GetProxyPoseOffset(instance);
        qel::Vector3 d = body->GetPosition() - reference;
        d.w = 0.0f;
        const float length = qel::Vector3Length(d);
        if (length > kProxyDeadBand && std::isfinite(length)) {
            if (length > kProxyMaxStep) {
                if (PLAYER_ActiveController(instance, InstanceNetworkController::kStateRemoteControlled) != nullptr) return;
                d = d * (kProxyMaxStep / length);
            }
            instance->position = instance->position + d;
            lastProxyDisplacement = qel::Vector4(d.x, d.y, d.z, 0.0f);
        }
    }
    proxyOffset = qel::Vector4(proxy->currentOffset.x, proxy->currentOffset.y, proxy->currentOffset.z, 0.0f);
}

EdgeProbeParams PLAYER_BuildEdgeProbeParams(const Player* player) {
    EdgeProbeParams params;
    if (player == nullptr) return params;
    const PlayerObjectData* data = PLAYER_GetObjectData(player->m_instance);
    const float length = data != nullptr ? static_cast<float>(data->movement.edgeProbeLength) : 0.0f;
    params.drop = length;
    params.rise = length;
    params.farDrop = length;
    params.slopeCos = player->m_slopeCos;
    // The probe reaches as far as the enabled rules look.
    const int32_t ruleCount = data != nullptr && data->edgeProbe.rules.Get() != nullptr ? data->edgeProbe.ruleCount : 0;
    for (int32_t i = 0; i < ruleCount; ++i) {
        const EdgeRule& rule = data->edgeProbe.rules.Get()[i];
        if (rule.enabled == 0) continue;
        const float c = std::cos(rule.minimumGroundSlope * (kTwoPi / 360.0f));
        if (c < 1.0f && c > params.slopeCos) params.slopeCos = c;
        params.drop = std::fmax(params.drop, rule.minimumDrop);
        params.rise = std::fmax(params.rise, rule.maximumHeight);
        params.farDrop = std::fmax(params.farDrop, rule.minimumFarDrop);
    }
    params.rise += 10.0f;
    params.drop *= 10.0f;
    // The stick heading's (cos h, -sin h), negated.
    const MoveStickFilter* filter = player->MoveInput();
    const float h = filter != nullptr ? filter->wantedHeading : 0.0f;
    params.direction = qel::Vector3(-std::cos(h), std::sin(h), 0.0f);
    return params;
}

bool gPlayerProbeRunning = false;

namespace {
PlayerEdgeProbe s_edgeProbe = nullptr;
}  // namespace

void PLAYER_SetEdgeProbe(PlayerEdgeProbe probe) { s_edgeProbe = probe; }

void Player::RunEdgeProbe() {
    if ((m_flags3 & (kFlags3ProbeEdges | kFlags3ProbeWalls)) == 0) {
        edgeProbeResult = 0;
        return;
    }
    const EdgeProbeParams params = PLAYER_BuildEdgeProbeParams(this);
    m_probeWalls = (m_flags3 & kFlags3ProbeWalls) != 0 ? 1 : 0;
    m_probeEdges = (m_flags3 & kFlags3ProbeEdges) != 0 ? 1 : 0;
    gPlayerProbeRunning = true;
    const uint32_t result = s_edgeProbe != nullptr ? s_edgeProbe(m_instance, params, kEdgeProbeModePostPhysics) : 0;
    gPlayerProbeRunning = false;
    edgeProbeResult = static_cast<uint8_t>(result);
    if ((result & kEdgeProbeFoundEdge) != 0) moveRecordFlags |= kMoveRecordEdgeFound;
    TraceEdgeProbe(this);
}

float Player::SmoothModelHeight(const qel::Vector3& start) {
    HeightSmoother& s = heightSmoother;
    Instance* instance = m_instance;
    Instance* support = secondSupport.Get();
    const bool active = instance != nullptr && movingSupport != 0 && (rideByte != 0 || support != nullptr) &&
                        rideSuppress == 0 && supportDisplacement.z <= kSupportJumpLimit;
    if (!active) {
        if (std::fabs(s.offset) > 1.0f) {
            s.offset *= kSmootherDecay;
            return s.offset;
        }
        s.offset = 0.0f;
        s.active = 0;
        return 0.0f;
    }
    if (s.active == 0) {
        s.supportHeight = start.z;
        s.position = start.z;
        s.velocity = 0.0f;
        s.active = 1;
    }
    // The handler already runs in the player's unscaled time. A frame of no
    // length keeps the spring as it is.
    const float dt = gGT.frameTime;
    if (!(dt > 0.0f) || !std::isfinite(dt)) return s.offset;
    const float D = instance->position.z;
    float C = (D - s.supportHeight) / dt;
    if (support != nullptr && support->rigidBody != nullptr)
        C = static_cast<const Body*>(support->rigidBody)->GetPointVelocity(instance->position).z;
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    const PlayerMovementData zero{};
    const PlayerMovementData& tuning = data != nullptr ? data->movement : zero;
    const float upper = tuning.heightUpperLimit, lower = tuning.heightLowerLimit;
    float w = tuning.heightFrequency * kTwoPi / 30.0f;
    float z = tuning.heightDamping;
    const float a = tuning.heightAsymmetry;
    if (a > 0.0f) {
        float r = s.offset;
        if (s.offset > 0.0f && upper > 0.0f)
            r = s.offset / upper;
        else if (s.offset < 0.0f && lower < 0.0f)
            r = s.offset / lower;
        const float k = r * a + (1.0f - r);
        // A k of 0 or less would divide by 0 or flip the damping: the plain
        // spring runs.
        if (k > 0.0f) {
            w *= k;
            z /= k;
        }
    }
    const float y = s.position, v = s.velocity;
    const float A = 1.0f / (dt * dt * w * w + 2.0f * z * w * dt + 1.0f);
    const float v1 = (v - dt * w * w * y + dt * w * w * D + 2.0f * z * w * dt * C) * A;
    const float y1 = (2.0f * z * w * dt * y + y + dt * v + dt * dt * w * w * D + 2.0f * z * w * dt * dt * C) * A;
    float offset = y1 - D;
    if (!std::isfinite(offset) || !std::isfinite(v1)) return s.offset;
    offset = std::fmax(lower, std::fmin(offset, upper));
    s.supportHeight = D;
    s.position = D + offset;
    s.velocity = v1;
    s.offset = offset;
    return offset;
}

void Player::FinishWarpAndAck() {
    Instance* instance = m_instance;
    if (warpPending == 0 || instance == nullptr) return;
    ResetMovementState();
    instance->position = qel::Vector3(warpTarget.x, warpTarget.y, warpTarget.z);
    // The proxy body goes with the instance, so the follow does not pull it back.
    if (instance->physicsProxy != nullptr && instance->physicsProxy->body != nullptr)
        instance->physicsProxy->body->SetPosition(instance->position);
    warpPending = 0;
    PlayerRemoteController* remote = PlayerRemoteController::Of(instance);
    PlayerLocalController* local = PlayerLocalController::Of(instance);
    if (remote != nullptr) remote->replicationState = PlayerRemoteController::kReplicationWaiting;
    if (local != nullptr) local->ResetSend();
    const InstanceNetworkController* named = local != nullptr ? static_cast<const InstanceNetworkController*>(local) : remote;
    if (named == nullptr) return;
    if (NetworkManagerPC* network = GetNetworkManager())
        network->BroadcastPacket(WarpAckPacket(named->networkId));
}

bool PLAYER_ReceiveWarp(Instance* instance, const qel::Vector3& from, const qel::Vector3& to) {
    Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr) return false;
    if (PlayerRemoteController* remote = PlayerRemoteController::Cast(instance->netController))
        remote->replicationState = 1;
    if (auto* local = dynamic_cast<CharacterLocalController*>(instance->localController)) local->enabled = 0;
    qel::Vector3 start = from;
    INSTANCE_SetPosition(instance, &start);
    player->SetWarpPosition(to);
    return true;
}

void PLAYER_PostPhysics(Instance* instance) {
    Player* player = INSTANCE_GetPlayer(instance);
    // 1
    if (player == nullptr || instance->ragdoll != nullptr || player->ragdoll) return;
    // 2: the player's unscaled time until 17.
    const float savedFrameTime = gGT.frameTime;
    const float scale = gGT.timeMultiplier;
    if (scale > 0.0f && std::isfinite(scale)) gGT.frameTime = savedFrameTime / scale;
    // 3-4: the edge flag and the proxy offset are this frame's: a frame whose
    // follow does not run (dead, held) reads no offset of an earlier one.
    player->moveRecordFlags &= ~kMoveRecordEdgeFound;
    player->proxyOffset = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    if (PlayerRemoteController* remote = PlayerRemoteController::Of(instance)) {
        player->UpdateGroundProbe();
        PlayerRemoteController_CorrectPosition(remote, instance);
    } else if (PlayerLocalController* local = PlayerLocalController::Of(instance)) {
        InstanceNetworkController_RecordPosition(local, instance);
        InstanceNetworkController_RecordRotation(local, instance);
    }
    // 5-10
    const qel::Vector3 start = instance->position;
    player->ProcessCollisionWithCameraEdges(start);
    player->FollowPhysicsProxy();
    player->RunEdgeProbe();
    player->UpdateGroundProbe();
    player->FinishWarpAndAck();
    // 11-12
    qel::Vector3 o = instance->position - start;
    o.w = 0.0f;
    qel::Matrix4* root = instance->boneMatrices != nullptr ? instance->boneMatrices - 1 : nullptr;
    const qel::Vector3 rootTranslation = root != nullptr ? Translation(*root) : qel::Vector3();
    player->UpdateLimbLocksPostPhysics();
    // 13-14
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    player->lastSmoothOffset = player->SmoothModelHeight(start);
    float h = o.z + player->lastSmoothOffset;
    if ((player->rideByte != 0 || player->rideSuppress != 0) && data != nullptr) h += data->movement.ridingHeight;
    qel::Vector3 bone(o.x, o.y, h);
    if (bone.x * bone.x + bone.y * bone.y + bone.z * bone.z > kBoneOffsetThreshold) {
        INSTANCE_OffsetBoneMatrices(instance, bone);
        for (Instance* child = instance->attachment.firstChild; child != nullptr; child = child->attachment.nextSibling)
            INSTANCE_OffsetBoneMatrices(child, bone);
    } else
        bone = qel::Vector3(0.0f, 0.0f, 0.0f);
    player->modelHeightOffset = h;
    if (root != nullptr) {
        qel::Matrix4SetTranslation(*root, rootTranslation + o);
        qel::Matrix4& world = instance->boneMatrices[0];
        world.m[3][0] = instance->position.x;
        world.m[3][1] = instance->position.y;
        world.m[3][2] = instance->position.z;
    }
    // 15
    if (data != nullptr && data->movement.noRootBoneCorrection == 0 && instance->boneMatrices != nullptr) {
        const int32_t rootBone = data->movement.rootBone;
        if (rootBone >= 0 && rootBone < INSTANCE_GetBoneCount(instance))
            instance->boneMatrices[rootBone].m[3][2] -= h;
    }
    // 16
    if ((player->m_flags & Player::kFlagDeadWaiting) != 0 ||
        ((player->m_flags3 & Player::kFlags3Event456) == 0 && (player->m_flags & kFlagsKeepMotion) == 0))
        INSTANCE_SetVelocity(instance, qel::Vector3(0.0f, 0.0f, 0.0f));
    // 17
    INSTANCE_PostMessage(instance, kMessagePostPhysics, 0);
    gGT.frameTime = savedFrameTime;
    TracePlayerMove(player);
    TraceMarkupFollow(player);
    TraceReplication(instance);
}
