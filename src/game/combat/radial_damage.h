// Area damage: everything within a radius of a source takes damage falling
// off from the inner to the outer radius, then, with an impulse, a radial
// blast pushes what stands around. Main thread only.
#pragma once
#include <cstdint>

struct Instance;

inline constexpr int16_t kFamilyCarryable = 50;

// Nothing unless maxDamage > 0. Every active instance but the source and
// `excluded` inside innerRadius <= distance < outerRadius (horizontal, with
// the height difference below verticalLimit, when that is above 0) takes
// minDamage + (maxDamage - minDamage) x u, u falling from 1 at the inner to 0
// at the outer radius; `directHit` always counts, measured by the source's
// motion. Players are hurt by the source itself (never by a carryable they
// hold), others by damageSource (the source when null). The amount is never
// below 0. With impulse > 0 a radial blast of radius outerRadius follows.
void ApplyRadialDamageAndImpulse(Instance* source, float maxDamage, float outerRadius, int16_t verticalLimit,
                                 int16_t impulse, Instance* directHit, Instance* damageSource, int32_t damageType,
                                 float minDamage, float innerRadius, Instance* excluded);
