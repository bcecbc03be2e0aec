// Where an enemy aims at its first target and whether the target can still
// be attacked: the record the combat states read (filled by
// EnemyTargeting::GetAimInfo) and the look at the current target. Main
// thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

struct EnemyAimInfo {
    qel::Vector3 aimPoint;
    // The aim point at the target's own height.
    qel::Vector3 levelAimPoint;
    qel::Vector3 targetPosition;
    // Two points of the target's track: a sensed target's believed and last
    // seen points; the aim point twice for an instance; the point twice for a
    // fixed point.
    qel::Vector3 trackPointA;
    qel::Vector3 trackPointB;
    // What the aim line of a shot is traced toward and reports hits on:
    // GetAimInfo fills them with the aim point and the target's instance
    // (null for a fixed point).
    qel::Vector3 shotPoint;
    Instance* shotInstance = nullptr;
    uint8_t valid = 0;      // the aim point is usable
    uint8_t holdFire = 0;   // a sensed target's friendly-in-line flag (0x800)
    uint8_t visible = 0;    // the sense sees a clear shot (always 1 otherwise)
};

// When the enemy's first target exists or its second is valid, its primary
// look point becomes the target point of `aimMode`, or the active target's
// position when there is none.
void ENEMY_LookAtCurrentTarget(Instance* enemy, int32_t aimMode);
