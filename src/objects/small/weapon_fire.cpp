/*
 * Turns one pellet's aim into an offset on its fire request, finds the point a shot leaves from,
 * tells enemies of a player's shot and keeps a ring of recent hits. The helpers don't call one
 * another; a discharge combines them. The hit ring and its next index are state shared by the
 * whole program and have no lock, so they rely on use from one thread.
 */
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
    // With a half angle of 6 and 4 pellets the step is 12 / 3 = 4, so pellets 0 to 3 turn by -6,
    // -2, 2 and 6 degrees. Requiring two pellets keeps n - 1 from being zero; a single pellet in
    // this mode flies straight.
    if (shot.spreadMode == 1 && n >= 2)
        angle = (2.0f * half / static_cast<float>(n - 1)) * static_cast<float>(pelletIndex) - half;
    else if (shot.spreadMode == 2)
        angle = qel::GlobalRandomGenerator().NextFloat(-half, half);
    if (request == nullptr || launch == nullptr || aim == nullptr) return angle;
    // The pellet flies the way from the launch to the aim, turned about the
    // vertical; an aim on the launch itself gives the way (1, 0, 0).
    float x = aim->x - launch->x, y = aim->y - launch->y, z = aim->z - launch->z;
    if (x == 0.0f && y == 0.0f && z == 0.0f) x = 1.0f;
    const float r = angle * kDegrees;
    const float c = std::cos(r), s = std::sin(r);
    const qel::Vector4 turned(x * c - y * s, x * s + y * c, z, 0.0f);
    // Kept from the request's origin, as every stored aim is.
    request->aimOffset = qel::Vector4(launch->x + turned.x - request->origin.x, launch->y + turned.y - request->origin.y,
                                      launch->z + turned.z - request->origin.z, 0.0f);
    return angle;
}

qel::Vector4* INSTANCE_GetLaunchPoint(qel::Vector4* out, Instance* instance, int32_t boneOrMarker) {
    if (out == nullptr) return nullptr;
    if (instance == nullptr) {
        *out = qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        return out;
    }
    *out = qel::Vector4(instance->position);
    // Zero counts as bone 0, so only keys below zero reach the marker lookup. A bone index past
    // the count, or an instance without matrices, keeps the position written above.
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
    // Slot 2047 is followed by slot 0, so a returned record holds its values only until 2048
    // further adds come round to it.
    s_hitLogNext = (s_hitLogNext + 1) % kHitLogRecords;
    record.instance = instance;
    record.point = point != nullptr ? *point : qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    return &record;
}

const HitLogRecord* HITLOG_Find(const void* data) {
    const auto at = reinterpret_cast<uintptr_t>(data);
    const auto first = reinterpret_cast<uintptr_t>(&s_hitLog[0]);
    // The remainder test turns away addresses inside the ring that are not the start of a record.
    // Integers are compared because ordering pointers to unrelated objects is not defined by the
    // language.
    if (at < first || at >= first + sizeof s_hitLog || (at - first) % sizeof(HitLogRecord) != 0) return nullptr;
    return static_cast<const HitLogRecord*>(data);
}
