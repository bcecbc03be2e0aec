// One attack's hit volumes applied to every active instance they reach.
#pragma once
#include <cstdint>

#include "ai/attack_volume.h"
#include "instance/record/instance_handle.h"

struct Attack {
    qel::InstanceHandle attacker;
    qel::InstanceHandle second;          // credited as the source when live
    const qel::InstanceHandle* ignored = nullptr;
    int32_t ignoredCount = 0;
    const AttackHitVolume* volumes = nullptr;
    int32_t volumeCount = 0;
};

inline constexpr int32_t kMessageHitReaction = 148;
inline constexpr int32_t kAchievementMultiKill = 5;

// The payload of message 148.
struct HitReactionData {
    Instance* source;
    qel::Vector3 offset;
    float impactAngle;
    int32_t damageType;
};

// Tests every volume against every active instance but the attacker and the
// ignored ones, hands hits to the targets' health, runs the area effects and
// gives the attacking player achievement 5 for more than two kills.
void ApplyAttackHitVolumes(const Attack& attack);

// The attack of an object-data record from `attacker` (its volumes as the
// record gives them); nothing for a null record or attacker.
struct ObjectAttackRecord;
void ApplyAttackRecord(Instance* attacker, const ObjectAttackRecord* record);
// The same with `instigator` credited as the attack's source (null: none).
void ApplyAttackRecord(Instance* attacker, const ObjectAttackRecord* record, Instance* instigator);
