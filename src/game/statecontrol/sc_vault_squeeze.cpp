// The first agent's probes of the way ahead and to the sides.
#include "game/statecontrol/sc_vault_squeeze.h"

#include <algorithm>
#include <cmath>

#include "anim/anim_component.h"
#include "game/traversal/jump_search.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/sc_activity_reads.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "physics/multibody_system.h"

using qel::Vector3;

namespace {

constexpr uint32_t kProbeRayFlags = 0x2C19E7;
constexpr int32_t kPropertyVaultDescriptor = 186;
constexpr int32_t kTargetReprobed = 1;
// The tuning's widths are in the world's own units.
constexpr float kSqueezeUnitScale = 1.0f;

const PlayerSlotActivityTuning* VaultSqueezeTuning(const Agent* agent) {
    return agent->objectData != nullptr ? agent->objectData->slotActivityTuning.Get() : nullptr;
}

// The instance's facing axis (the negated second row of its world matrix)
// and its side axis (the first row); from the yaw before it has bones.
void Axes(const Instance* instance, Vector3& forward, Vector3& side) {
    forward = SCActivity_ForwardAxis(instance);
    if (instance->boneMatrices == nullptr) {
        const float yaw = instance->rotation.z;
        side = Vector3(std::cos(yaw), std::sin(yaw), 0.0f);
        return;
    }
    const qel::Matrix4& w = instance->boneMatrices[0];
    side = Vector3(w.m[0][0], w.m[0][1], w.m[0][2]);
}

// The first row of bone `bone`'s world matrix, else the instance's side axis.
Vector3 BoneSideAxis(const Instance* instance, int32_t bone) {
    if (instance->boneMatrices != nullptr && bone >= 0 && bone < INSTANCE_GetBoneCount(instance)) {
        const qel::Matrix4& m = instance->boneMatrices[bone];
        return Vector3(m.m[0][0], m.m[0][1], m.m[0][2]);
    }
    Vector3 forward, side;
    Axes(instance, forward, side);
    return side;
}

Vector3 ProbeUnit(const Vector3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 0.0f) || !std::isfinite(length)) return Vector3(0.0f, 0.0f, 0.0f);
    return Vector3(v.x / length, v.y / length, v.z / length);
}

// The ray from `from` along `direction` over `length`: how far it reached
// (the length when clear), and whether it hit.
bool Cast(Instance* instance, const Vector3& from, const Vector3& direction, float length, float& reached,
          Vector3& end) {
    CollisionRayRecord ray;
    ray.start = from;
    ray.end = Vector3(from.x + direction.x * length, from.y + direction.y * length, from.z + direction.z * length);
    const bool hit = CollisionRayQuery(kProbeRayFlags, ray, instance);
    end = ray.end;
    reached = hit ? std::min(qel::Vector3Distance(ray.start, ray.end), length) : length;
    return hit;
}

float ProbeDistance(const PlayerSlotActivityTuning* t) { return t != nullptr ? t->vaultProbeDistance : 0.0f; }

// Both vault-height probes from the instance moved by `base`; true when
// neither hits.
bool WayClear(Agent* agent, const Vector3& base, const PlayerSlotActivityTuning* t) {
    if (t == nullptr) return true;
    Vector3 hit;
    bool clear = true;
    for (const float height : t->vaultProbeHeights)
        if (Vault_Probe(hit, Vector3(base.x, base.y, base.z + height), ProbeDistance(t), agent)) clear = false;
    return clear;
}

int32_t VaultDescriptor(const Agent* agent) {
    const SCProperty* item = agent->GetPropertyValue(kPropertyVaultDescriptor);
    return item != nullptr ? SCPROPERTY_GetInt(item) : kVaultDefaultDescriptor;
}

}  // namespace

bool Vault_Probe(Vector3& hit, const Vector3& offsets, float distance, Agent* agent) {
    Instance* instance = agent != nullptr ? agent->owner : nullptr;
    if (instance == nullptr || !(distance > 0.0f) || !std::isfinite(distance)) return false;
    Vector3 forward, side;
    Axes(instance, forward, side);
    forward = ProbeUnit(forward);
    const Vector3 from(instance->position.x + offsets.x, instance->position.y + offsets.y,
                       instance->position.z + offsets.z);
    float reached = 0.0f;
    const bool struck = Cast(instance, from, forward, distance, reached, hit);
    if (!struck) return false;
    // Across the ray: the hit's offset from the facing axis through the
    // instance, along the side axis.
    const Vector3 d(hit.x - instance->position.x, hit.y - instance->position.y, 0.0f);
    agent->motion.vault.side = d.x * side.x + d.y * side.y < 0.0f ? -1.0f : 1.0f;
    return true;
}

void Vault_Classify(VaultRecord& record, Agent* agent) {
    Instance* instance = agent != nullptr ? agent->owner : nullptr;
    if (instance == nullptr) return;
    const float distance = ProbeDistance(VaultSqueezeTuning(agent));
    Vector3 forward, side;
    Axes(instance, forward, side);
    forward = ProbeUnit(forward);
    bool clear = true;
    if (distance > 0.0f && std::isfinite(distance)) {
        for (const float height : record.heights) {
            const Vector3 from(record.origin.x, record.origin.y, record.origin.z + height);
            float reached = 0.0f;
            Vector3 end;
            if (Cast(instance, from, forward, distance, reached, end)) clear = false;
        }
    }
    const AnimProcessor* body = SCActivity_OwnerProcessor(agent, 0);
    const bool mirrored = body != nullptr && (body->flags & kAnimProcessorUseMarkerB) != 0;
    record.mode = clear ? kVaultModeClear : (mirrored ? kVaultModeHandMirrored : kVaultModeHand);
}

void PSCAF_A_Vault_Choose(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    VaultRecord& record = agent->motion.vault;
    record = VaultRecord{};
    if (player == nullptr || instance == nullptr) return;
    const PlayerSlotActivityTuning* t = VaultSqueezeTuning(agent);
    if (t != nullptr) {
        record.heights[0] = t->vaultClassifyHeights[0];
        record.heights[1] = t->vaultClassifyHeights[1];
    }
    record.origin = instance->position;
    if (!WayClear(agent, Vector3(0.0f, 0.0f, 0.0f), t)) {
        record.choice = kVaultBlocked;
    } else {
        MarkupAttachRecord scratch;
        scratch.Init(instance);
        record.choice = kVaultOver;
        // A free jump (no item found) is no landing target: the vault goes
        // over onto the ground beyond.
        if (JUMP_SearchTargets(player, scratch, VaultDescriptor(agent)) && scratch.item != nullptr) {
            const Vector3 target(scratch.point.x, scratch.point.y, scratch.point.z);
            const Vector3 base(target.x - instance->position.x, target.y - instance->position.y,
                               target.z - instance->position.z);
            // A target of the first kind is only taken when its own way on
            // is clear too.
            if (scratch.kind != kTargetReprobed || WayClear(agent, base, t)) {
                record.choice = kVaultToTarget;
                record.target = target;
            }
        }
    }
    Vault_Classify(record, agent);
}

void Squeeze_SideProbe(Agent* agent) {
    Instance* instance = agent->owner;
    const PlayerSlotActivityTuning* t = VaultSqueezeTuning(agent);
    if (instance == nullptr || t == nullptr) return;
    const float half = t->squeezeWidth * kSqueezeUnitScale;
    if (!(half > 0.0f) || !std::isfinite(half) || !std::isfinite(t->squeezeDepth)) return;
    const Vector3 axis = ProbeUnit(BoneSideAxis(instance, t->squeezeBone));
    if (axis.x == 0.0f && axis.y == 0.0f && axis.z == 0.0f) return;
    const Vector3 from(instance->position.x, instance->position.y, instance->position.z - t->squeezeDepth);
    float deepest = 0.0f;
    for (const float sense : {1.0f, -1.0f}) {
        float reached = half;
        Vector3 end;
        Cast(instance, from, Vector3(axis.x * sense, axis.y * sense, axis.z * sense), half, reached, end);
        deepest = std::max(deepest, half - reached);
    }
    if (AnimProcessor* body = SCActivity_OwnerProcessor(agent, 0))
        body->blendParams[0] = std::clamp(deepest / half, 0.0f, 1.0f);
}
