/*
 * Turns a stored hit record into impulses and forces on a list of bodies. The appliers only read
 * the record, so its hits land again on each call until HitRecord_Clear resets the counts. Those
 * counts are clamped to the array sizes before a loop uses them, and null body pointers are
 * skipped. Points and blasts wake the bodies they reach; pulls add forces scaled by mass and make
 * no Wake call.
 */
#include "ai/enemy_death_hits.h"

#include <algorithm>

#include "physics/body.h"

namespace {

constexpr float kFarAway = 1e30f;
constexpr float kPullDown = -1.5f;
constexpr float kPullScale = 3.0f;

bool IsZero(const qel::Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Exact zero means "not given", so a hit truly at the origin is moved as well. Only bodies[0] is
// tried: if it is null, the fallback is used even when later bodies exist.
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

// Adds raw strengths without falloff or cap: two blasts of 700 total 1400, though one body takes
// at most 600 from each.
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
        // Compared with squared distances; on a tie the earlier body in the list keeps the
        // impulse.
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
        // The negated tests also skip NaN, and a positive radius keeps the division below valid.
        if (!(radius > 0.0f) || !(strength > 0.0f)) continue;
        const qel::Vector3 centre = PointOrFirstBody(record.blastCentres[i], bodies, count, fallback);
        for (int32_t b = 0; b < count; ++b) {
            Body* body = bodies[b];
            if (body == nullptr) continue;
            qel::Vector3 offset = body->GetPosition() - centre;
            offset.w = 0.0f;
            const float distance = qel::Vector3Length(offset);
            if (!(distance < radius)) continue;
            // A body right at the centre gives no direction, so it is pushed along +z.
            qel::Vector3 direction(0.0f, 0.0f, 1.0f);
            if (qel::Vector3CanNormalize(offset)) qel::Vector3GetNormalized(offset, direction);
            // Linear falloff, then the cap: with radius 4 and strength 1000, distance 3 gives 250,
            // while distance 1 gives 750, cut to 600.
            const float amount = std::min((1.0f - distance / radius) * strength, kHitRecordMaxBlastImpulse);
            body->Wake();
            body->ApplyLinearImpulse(direction * amount);
        }
    }
}

void HitRecord_ApplyPullForcesTo(const HitRecord& record, Body* const* bodies, int32_t count) {
    // This runs even when no pull is active: a body of mass 10 gets -15 along z.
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
            // Mass 10, radius 4, length 1 and strength 2 give 3 * 10 * 0.75 * 2 = 45 towards the
            // source.
            body->AddForce(direction * (kPullScale * body->GetMass() * (1.0f - length / radius) * record.pullStrengths[p]));
        }
    }
}

