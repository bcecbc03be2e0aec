// The hits an enemy took just before dying, kept in its data block until its
// ragdoll can take them, and how they act on the ragdoll's bodies. Main
// thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

class Body;

// The last hits before death: point impulses, blasts and pulls. The damage
// code stores them; the death states read and clear them.
struct HitRecord {
    static constexpr int32_t kPoints = 9;
    static constexpr int32_t kBlasts = 9;
    static constexpr int32_t kPulls = 2;
    int32_t pointCount = 0;
    qel::Vector3 hitPoints[kPoints];      // zero vector: not given
    qel::Vector3 impulses[kPoints];
    int32_t blastCount = 0;
    qel::Vector3 blastCentres[kBlasts];   // zero vector: not given
    float blastRadii[kBlasts] = {};
    float blastStrengths[kBlasts] = {};
    qel::Vector3 pullSources[kPulls];
    float pullRadii[kPulls] = {};         // 0 or less: inactive
    float pullStrengths[kPulls] = {};
};

// Point and blast counts back to 0 (the pulls stay).
void HitRecord_Clear(HitRecord& record);
// Sum of the lengths of the stored impulses.
float HitRecord_TotalImpulse(const HitRecord& record);
// Sum of the stored blast strengths.
float HitRecord_TotalBlast(const HitRecord& record);
// Either pull radius above 0.
bool HitRecord_HasPendingPull(const HitRecord& record);

// The same three impulses on a list of bodies: `fallback` stands for a zero
// stored point or centre when there are no bodies. Each touched body is woken.
void HitRecord_ApplyPointImpulsesTo(const HitRecord& record, Body* const* bodies, int32_t count,
                                    const qel::Vector3& fallback);
void HitRecord_ApplyBlastsTo(const HitRecord& record, Body* const* bodies, int32_t count,
                             const qel::Vector3& fallback);
void HitRecord_ApplyPullForcesTo(const HitRecord& record, Body* const* bodies, int32_t count);

// The largest impulse one blast gives one body.
inline constexpr float kHitRecordMaxBlastImpulse = 600.0f;

