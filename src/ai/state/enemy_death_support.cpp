#include "ai/state/enemy_death_support.h"

#include <algorithm>
#include <cmath>

#include "ai/enemy_components.h"
#include "core/math/random.h"
#include "core/math/scalar.h"
#include "instance/record/instance.h"
#include "physics/body.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kFarAway = 1e30f;
constexpr float kPullDown = -1.5f;
constexpr float kPullScale = 3.0f;

bool IsZero(const qel::Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

qel::Vector3 PointOrFirstBody(const qel::Vector3& stored, Body* const* bodies, int32_t count,
                              const qel::Vector3& fallback) {
    if (!IsZero(stored)) return stored;
    return count > 0 && bodies[0] != nullptr ? bodies[0]->GetPosition() : fallback;
}

}  // namespace

void HitRecord_Clear(HitRecord& record) {
    record.pointCount = 0;
    record.blastCount = 0;
}

float HitRecord_TotalImpulse(const HitRecord& record) {
    float total = 0.0f;
    const int32_t count = std::clamp(record.pointCount, 0, HitRecord::kPoints);
    for (int32_t i = 0; i < count; ++i) total += qel::Vector3Length(record.impulses[i]);
    return total;
}

float HitRecord_TotalBlast(const HitRecord& record) {
    float total = 0.0f;
    const int32_t count = std::clamp(record.blastCount, 0, HitRecord::kBlasts);
    for (int32_t i = 0; i < count; ++i) total += record.blastStrengths[i];
    return total;
}

bool HitRecord_HasPendingPull(const HitRecord& record) {
    return record.pullRadii[0] > 0.0f || record.pullRadii[1] > 0.0f;
}

void HitRecord_ApplyPointImpulsesTo(const HitRecord& record, Body* const* bodies, int32_t count,
                                    const qel::Vector3& fallback) {
    const int32_t points = std::clamp(record.pointCount, 0, HitRecord::kPoints);
    for (int32_t i = 0; i < points; ++i) {
        if (IsZero(record.impulses[i])) continue;
        const qel::Vector3 point = PointOrFirstBody(record.hitPoints[i], bodies, count, fallback);
        Body* nearest = nullptr;
        float best = kFarAway;
        for (int32_t b = 0; b < count; ++b) {
            if (bodies[b] == nullptr) continue;
            const float d = qel::Vector3LengthSquared(bodies[b]->GetPosition() - point);
            if (d < best) {
                best = d;
                nearest = bodies[b];
            }
        }
        if (nearest == nullptr) continue;
        nearest->Wake();
        nearest->ApplyImpulseAtPoint(record.impulses[i], point);
    }
}

void HitRecord_ApplyBlastsTo(const HitRecord& record, Body* const* bodies, int32_t count,
                             const qel::Vector3& fallback) {
    const int32_t blasts = std::clamp(record.blastCount, 0, HitRecord::kBlasts);
    for (int32_t i = 0; i < blasts; ++i) {
        const float radius = record.blastRadii[i];
        const float strength = record.blastStrengths[i];
        if (!(radius > 0.0f) || !(strength > 0.0f)) continue;
        const qel::Vector3 centre = PointOrFirstBody(record.blastCentres[i], bodies, count, fallback);
        for (int32_t b = 0; b < count; ++b) {
            Body* body = bodies[b];
            if (body == nullptr) continue;
            qel::Vector3 offset = body->GetPosition() - centre;
            offset.w = 0.0f;
            const float distance = qel::Vector3Length(offset);
            if (!(distance < radius)) continue;
            qel::Vector3 direction(0.0f, 0.0f, 1.0f);
            if (qel::Vector3CanNormalize(offset)) qel::Vector3GetNormalized(offset, direction);
            const float amount = std::min((1.0f - distance / radius) * strength, kHitRecordMaxBlastImpulse);
            body->Wake();
            body->ApplyLinearImpulse(direction * amount);
        }
    }
}

void HitRecord_ApplyPullForcesTo(const HitRecord& record, Body* const* bodies, int32_t count) {
    for (int32_t b = 0; b < count; ++b)
        if (bodies[b] != nullptr) bodies[b]->AddForce(qel::Vector3(0.0f, 0.0f, kPullDown * bodies[b]->GetMass()));
    for (int32_t p = 0; p < HitRecord::kPulls; ++p) {
        const float radius = record.pullRadii[p];
        if (!(radius > 0.0f)) continue;
        for (int32_t b = 0; b < count; ++b) {
            Body* body = bodies[b];
            if (body == nullptr) continue;
            qel::Vector3 v = record.pullSources[p] - body->GetPosition();
            v.w = 0.0f;
            const float length = qel::Vector3Length(v);
            if (IsZero(v) || length > radius) continue;
            qel::Vector3 direction;
            qel::Vector3GetNormalized(v, direction);
            body->AddForce(direction * (kPullScale * body->GetMass() * (1.0f - length / radius) * record.pullStrengths[p]));
        }
    }
}

const EnemyDeathDataComponent* ENEMY_GetDeathData(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemyDeathDataComponent>(ENEMY_GetCurrentComponentSet(instance), kEnemySlotDeath);
}

bool DEATH_FilterMessage(Instance*, const EnemyMessage& message) {
    switch (message.id) {
        case 1: case 7: case 21: case 24: case 33: case 141: case 189: case 213: case 214: case 246: case 522:
            return false;
        default:
            return true;
    }
}

namespace {

int32_t SectorOf(float rel) {
    if (rel >= -kPi / 4 && rel <= kPi / 4) return 1;
    if (rel >= -3 * kPi / 4 && rel < -kPi / 4) return 7;
    if (rel > kPi / 4 && rel <= 3 * kPi / 4) return 3;
    return 5;
}

const EnemyDeathAnimEntry* PickInSector(const EnemyDeathAnimEntry* table, int32_t count, int32_t sector,
                                        int32_t deathKind) {
    for (const int32_t kind : {deathKind, 0}) {
        int32_t candidates = 0;
        for (int32_t i = 0; i < count; ++i)
            if (table[i].sector == sector && table[i].anim.IsSet() && table[i].deathKind == kind) ++candidates;
        if (candidates == 0) continue;
        int32_t n = static_cast<int32_t>(qel::GlobalRandomGenerator().Next() % static_cast<uint32_t>(candidates));
        for (int32_t i = 0; i < count; ++i) {
            if (table[i].sector != sector || !table[i].anim.IsSet() || table[i].deathKind != kind) continue;
            if (n-- == 0) return &table[i];
        }
    }
    return nullptr;
}

}  // namespace

DeathAnimChoice DEATH_ChooseAnimFrom(const EnemyDeathAnimEntry* table, int32_t count, float enemyYaw, float hitYaw,
                                     int32_t deathKind) {
    DeathAnimChoice choice;
    if (table == nullptr || count <= 0) return choice;
    const float rel = qel::AngleWrapPi(hitYaw - enemyYaw);
    int32_t sector = SectorOf(rel);
    const EnemyDeathAnimEntry* entry = PickInSector(table, count, sector, deathKind);
    if (entry == nullptr) {
        sector = (rel >= -kPi / 2 && rel <= kPi / 2) ? 1 : 5;
        entry = PickInSector(table, count, sector, deathKind);
    }
    if (entry == nullptr) {
        sector = 1;
        entry = PickInSector(table, count, sector, deathKind);
    }
    choice.face = true;
    float face = hitYaw;
    if (sector == 5) face = hitYaw + kPi;
    if (sector == 3) face = hitYaw - kPi / 2;
    if (sector == 7) face = hitYaw + kPi / 2;
    choice.faceYaw = qel::AngleWrapTwoPi(face);
    if (entry != nullptr) {
        choice.anim = &entry->anim;
        choice.minDelay = entry->minDelay;
        choice.maxDelay = entry->maxDelay;
    }
    return choice;
}

DeathAnimChoice DEATH_ChooseAnim(const Instance* instance, const EnemyDeathDataComponent* deathData, float hitYaw,
                                 int32_t deathKind) {
    if (instance == nullptr || deathData == nullptr) return {};
    return DEATH_ChooseAnimFrom(deathData->anims.Get(), deathData->animCount, instance->rotation.z, hitYaw, deathKind);
}

int32_t DEATH_SinkTime(int16_t minTime, int16_t maxTime, uint32_t draw) {
    // A maximum below the minimum is a range of 0: never a modulo of 0 or of a negative span.
    const int32_t span = static_cast<int32_t>(maxTime) - static_cast<int32_t>(minTime);
    if (span <= 0) return minTime;
    return minTime + static_cast<int32_t>(draw % static_cast<uint32_t>(span + 1));
}
