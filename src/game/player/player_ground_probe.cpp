// The player's per-frame ground probe and foot probes: the shared ground
// collision under the instance, then one ray down each leg whose plant and
// lift raise animation events 4 and 5. Main thread only.
#include <algorithm>
#include <cmath>

#include "core/debug/trace.h"
#include "core/tracker/game_tracker.h"
#include "game/player/player_frame_steps.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_operations.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance.h"
#include "instance/record/instance_ground.h"
#include "physics/body.h"
#include "physics/ground_probe.h"
#include "physics/multibody_system.h"
#include "physics/physics_proxy.h"

namespace {

constexpr float kSecondDownDistance = 320.0f;
// The foot rays ask for static faces (0x20000001) and, with bit 28, for the
// meshes whose owners carry no foot flag: the mesh filter reads only the two
// flag bytes the level check vouches for, so a mesh could never carry the
// third byte's flag a bit-29 query alone takes.
constexpr uint32_t kFootRayMask = 0x30000001;
constexpr float kFootRayDrop = 32.0f;
// The ground collision's flags: the displacement, the messages, the snap and
// the state-control selection bit.
constexpr uint32_t kGroundSelectorChecked = 15;
constexpr int32_t kFootDownEvent = 4;
constexpr int32_t kFootUpEvent = 5;

bool BoneTranslation(const Instance* instance, int32_t bone, qel::Vector3& out) {
    if (instance->boneMatrices == nullptr || bone < 0 || bone >= INSTANCE_GetBoneCount(instance)) return false;
    const qel::Matrix4& m = instance->boneMatrices[bone];
    out = qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f);
    return true;
}

// How far above the instance the ground ray starts: from the proxy's
// reference point down to the bottom of its capsule, or the fall since the
// last frame when that is more; at least half a radius.
float ProbeUpDistance(const Instance* instance, float radius) {
    float up = 0.0f;
    if (const PhysicsProxy* proxy = instance->physicsProxy)
        up = (proxy->position.z - instance->position.z) - std::min(proxy->currentRadius, proxy->currentLength * 0.5f);
    up = std::max(up, instance->prevPosition.z - instance->position.z);
    if (!std::isfinite(up)) up = 0.0f;
    return std::max(up, 0.5f * radius);
}

}  // namespace

void Player::UpdateGroundProbe() {
    Instance* instance = m_instance;
    if (instance == nullptr) return;
    // 1: out of the ground checks (or dead): only what it stands on is let go.
    if ((m_flags3 & kFlags3Event456) == 0 || (m_flags & kFlagDeadWaiting) != 0) {
        INSTANCE_ReleaseHeld(instance);
        movingSupport = 0;
        return;
    }
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    if (data == nullptr) return;
    const float radius = data->body.radius;
    // 2-4
    const bool supported = movingSupport != 0 || ridden.Get() != nullptr;
    float down = supported ? 0.5f * radius : 0.0f;
    if (probeDistanceOverride > 0.0f) down = probeDistanceOverride;
    CollisionProbe* probe = AllocCollisionProbe(ProbeUpDistance(instance, radius), down, kSecondDownDistance, 0.0f,
                                                0.0f, 0.0f, m_slopeCos);
    // 6
    const qel::Vector3 straightDown(0.0f, 0.0f, 1.0f, 0.0f);
    // The displacement is from where the instance stood before the snap.
    const qel::Vector3 from = instance->position;
    g_playerGroundProbe = 1;
    const uint32_t result = INSTANCE_CheckGroundCollision(instance, probe, kGroundSelectorChecked, &straightDown);
    g_playerGroundProbe = 0;
    // Unsupported, the collision's near test reaches no lower than its start:
    // ground it finds within half a radius under the feet is stood on too
    // (the movement's on-ground test reads this bit).
    const bool found = (result & kGroundResultFound) != 0;
    const bool surfaceFound = found || probe->surface.x != 0.0f || probe->surface.y != 0.0f || probe->surface.z != 0.0f;
    if (found || (surfaceFound && probe->extra[2] >= -0.5f * radius)) {
        groundProbeResult |= kGroundProbeHit;
        groundPoint = qel::Vector4(from.x + probe->extra[0], from.y + probe->extra[1], from.z + probe->extra[2], 0.0f);
        // The foot-lock fade compares the last two ground heights.
        if (instance->ground.frame != gGT.gameplayFrameCounter) {
            instance->ground.earlier = instance->ground.later;
            instance->ground.frame = gGT.gameplayFrameCounter;
        }
        instance->ground.later = groundPoint.z;
    } else {
        groundProbeResult &= ~kGroundProbeHit;
    }
    // 7-8
    UpdateFootProbe(data->firstFootBones[0], data->firstFootBones[1], kGroundProbeFirstFoot, 1);
    UpdateFootProbe(data->secondFootBones[0], data->secondFootBones[1], kGroundProbeSecondFoot, 2);
    // 9
    if (plantByte == 0 && ((movingSupport == 0 && ridden.Get() == nullptr) || replantByte != 0)) CheckFootPlant();
}

void Player::UpdateFootProbe(int32_t startBone, int32_t endBone, uint32_t plantedBit, int32_t foot) {
    Instance* instance = m_instance;
    CollisionRayRecord ray;
    bool planted = false;
    if (BoneTranslation(instance, startBone, ray.start) && BoneTranslation(instance, endBone, ray.end)) {
        ray.end.z -= kFootRayDrop;
        planted = CollisionRayQuery(kFootRayMask, ray, instance) && ray.hitKind == CollisionRayRecord::kHitStaticFace;
    }
    const int32_t key = endBone & 0xFF;
    if (planted) {
        instance->groundContact = ray.material;
        instance->groundContactPoint = ray.end;
        INSTANCE_DisturbWater(instance, waterSurface);
        if ((groundProbeResult & plantedBit) == 0) {
            TriggerAnimEvent(kFootDownEvent, key, 0);
            groundProbeResult |= plantedBit;
            qel::TracePrint("player-foot", "pass %u player %d foot %d event %d", gMainLoopPass,
                            PlayerManager::IndexOf(this), foot, kFootDownEvent);
        }
    } else if ((groundProbeResult & plantedBit) != 0) {
        TriggerAnimEvent(kFootUpEvent, key, 0);
        groundProbeResult &= ~plantedBit;
        qel::TracePrint("player-foot", "pass %u player %d foot %d event %d", gMainLoopPass, PlayerManager::IndexOf(this),
                        foot, kFootUpEvent);
    }
}

// Least form of the foot-plant check: a planted foot marks the player as
// planted until the state code asks for a new plant.
void Player::CheckFootPlant() {
    if ((groundProbeResult & (kGroundProbeFirstFoot | kGroundProbeSecondFoot)) != 0) {
        plantByte = 1;
        replantByte = 0;
    }
}
