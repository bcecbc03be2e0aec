// Damage records: what an attack hands to its victim's health component, the
// view of it the owner's callbacks see, and the message payload that announces a
// damage to the victim's handlers.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/instance.h"

namespace qel {

// Kind bits.
inline constexpr uint32_t kDamageIgnoresInvulnerability = 2;
inline constexpr uint32_t kDamageNoDeathNotice = 4;
// Mode 2: the damage is paid over time by the update, not by the apply step.
inline constexpr int32_t kDamageModeOverTime = 2;

struct DamageInfo {
    uint32_t kind = 0;
    int32_t amount = 0;
    int32_t damageType = 0;
    int32_t mode = 1;
    Vector3 hit;                    // sent in the damage response
    Vector3 force;                  // hit direction times the attack's strength
    Instance* source = nullptr;     // the attacker
    Instance* second = nullptr;
    int32_t identifier = -1;
    int32_t repeatDelay = 100;      // ms a record of this damage blocks the same hit; 0 none; < 0 for ever
    Instance* impact = nullptr;
    float impactAngle = 0.0f;       // radians
    uint32_t further[2] = {0, 0};   // passed through to the callbacks only
    Vector4 extra;                  // x and y go into the damage response as bytes
    uint32_t word = 0;
    uint32_t carried[3] = {0, 0, 0};
    int32_t result = 0;             // health left after the apply step
    // Read by the victim's hit reaction: the bone hit (negative: the bone
    // group -hitBone given directly), a hit that must take the default
    // reaction, and how far it throws the victim (0: the victim's own).
    int8_t hitBone = 0;
    uint8_t forcedHit = 0;
    float launchDistance = 0.0f;
};

// What the damage callbacks see; they may change amount and kind.
struct DamageCallbackData {
    uint32_t kind = 0;
    Instance* source = nullptr;
    Instance* second = nullptr;
    int32_t identifier = -1;
    int32_t amount = 0;
    int32_t damageType = 0;
    Vector3 hit;
    Vector3 force;
    Instance* impact = nullptr;
    float impactAngle = 0.0f;
    uint32_t further[2] = {0, 0};
    Vector4 extra;
    uint32_t word = 0;
    uint32_t carried[3] = {0, 0, 0};
    int8_t hitBone = 0;
    uint8_t forcedHit = 0;
    float launchDistance = 0.0f;

    static DamageCallbackData From(const DamageInfo& damage);
};

}  // namespace qel

// Payload of instance message 285: three optional vectors, each with a presence
// byte, then the instances, values and bytes in the caller's order. Built in
// the scratch ring; consume it before further ring use.
struct DamageMessageData {
    float vectors[3][4];
    uint8_t present[3];
    Instance* source;
    Instance* second;
    int32_t value;
    Instance* further;
    int32_t words[3];
    float amount;
    int32_t moreWords[5];
    uint8_t bytes[4];
};

DamageMessageData* DamageMessageData_Create(const float* first, const float* second, const float* third,
                                            Instance* source, Instance* secondInstance, int32_t value,
                                            Instance* further, const int32_t words[3], float amount,
                                            const int32_t moreWords[5], const uint8_t bytes[4]);

// Words of DamageMessageData::moreWords with a meaning of their own: the
// marker (kDamageMarkerChained marks a holder's chained hit) and the damage
// event id (-1 none; a holder takes each id once). A payload built without
// further words has no event id.
inline constexpr int32_t kDamageMarkerWord = 3;
inline constexpr int32_t kDamageEventIdWord = 4;
inline constexpr int32_t kDamageMarkerChained = 666;
