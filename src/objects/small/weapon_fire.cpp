#include "objects/small/weapon_fire.h"

#include <cmath>

#include "ai/enemy_senses.h"
#include "core/math/random.h"
#include "instance/messages/instance_attach.h"
#include "instance/record/instance.h"

namespace {

constexpr float kDegrees = 0.0174532924f;
HitLogRecord s_hitLog[kHitLogRecords];
int32_t s_hitLogNext = 0;

}  // namespace

float WEAPON_ApplySpread(Instance*, FireRequest* request, const WeaponShotDefinition& shot, const qel::Vector4* launch,
                         const qel::Vector4* aim, int32_t pelletIndex) {
    float angle = 0.0f;
    const float half = shot.spreadHalfAngle;
    const int32_t n = shot.pelletCount;
    if (shot.spreadMode == 1 && n >= 2)
        angle = (2.0f * half / static_cast<float>(n - 1)) * static_cast<float>(pelletIndex) - half;
    else if (shot.spreadMode == 2)
        angle = qel::GlobalRandomGenerator().NextFloat(-half, half);
    if (request == nullptr || launch == nullptr || aim == nullptr) return angle;
    const float r = angle * kDegrees;
    const qel::Vector4 turned(std::cos(r), std::sin(r), 0.0f, 0.0f);
    request->aimOffset = qel::Vector4(launch->x + turned.x - aim->x, launch->y + turned.y - aim->y,
                                      launch->z + turned.z - aim->z, 0.0f);
    return angle;
}

qel::Vector4* INSTANCE_GetLaunchPoint(qel::Vector4* out, Instance* instance, int32_t boneOrMarker) {
    if (out == nullptr) return nullptr;
    if (instance == nullptr) {
        *out = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        return out;
    }
    *out = qel::Vector4(instance->position);
    if (boneOrMarker >= 0) {
        if (instance->boneMatrices != nullptr && boneOrMarker < INSTANCE_GetBoneCount(instance)) {
            const qel::Matrix4& m = instance->boneMatrices[boneOrMarker];
            *out = qel::Vector4(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f);
        }
        return out;
    }
    qel::Vector3 marker;
    if (INSTANCE_GetMarkerWorldPosition(marker, instance, -boneOrMarker)) *out = qel::Vector4(marker);
    return out;
}

void WEAPON_BroadcastShotEvent(const FireRequest* request, int32_t zone) {
    if (request == nullptr) return;
    Instance* shooter = request->shooter.Get();
    Instance* weapon = request->weapon.Get();
    if (shooter == nullptr || weapon == nullptr || INSTANCE_GetPlayer(shooter) == nullptr) return;
    InstanceEventData event;
    event.pointA = shooter->position;
    event.pointB = weapon->position;
    event.source = shooter;
    event.second = weapon;
    event.type = zone;
    ENEMY_BroadcastSenseEvent(kEnemyMessageSenseEvent, shooter, reinterpret_cast<uintptr_t>(&event));
}

HitLogRecord* HITLOG_Add(Instance* instance, const qel::Vector4* point) {
    HitLogRecord& record = s_hitLog[s_hitLogNext];
    s_hitLogNext = (s_hitLogNext + 1) % kHitLogRecords;
    record.instance = instance;
    record.point = point != nullptr ? *point : qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    return &record;
}
