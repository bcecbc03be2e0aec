// What the death states share: the hits an enemy took just before dying
// (kept until its ragdoll can take them), the death data component of its
// object data, the message filter of a dead enemy and the choice of its
// death animation. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ai/enemy_message.h"
#include "ai/enemy_object_data.h"
#include "core/memory/ref32.h"
#include "core/math/vector.h"

class Body;
struct Instance;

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

// One entry of the death animation table (20 bytes of object data).
struct EnemyDeathAnimEntry {
    AnimRef anim;          // 0
    int32_t minDelay;      // 4: ragdoll delay, whole units
    int32_t maxDelay;      // 8
    int32_t sector;        // 12: 1 front, 3, 5 back, 7
    int8_t deathKind;      // 16: 0 any
    uint8_t pad17[3];
};
static_assert(sizeof(EnemyDeathAnimEntry) == 20);

// Death data bits (+88).
inline constexpr uint32_t kEnemyDeathGibWhenDrowning = 0x1;
inline constexpr uint32_t kEnemyDeathFallWithoutRagdoll = 0x4;

// The death data component: read in place; bytes not named are read by
// nothing here (gibs, regeneration and landing read their own).
struct EnemyDeathDataComponent {
    uint8_t reserved0[8];
    float quietImpulseLimit;                        // 8
    float quietDamageLimit;                         // 12
    float drownSinkGravity;                         // 16
    float drownSpeedLimit;                          // 20
    float drownSpeedFactor;                         // 24
    int16_t deathWait;                              // 28: whole units
    int16_t fadeTime;                               // 30: whole units
    uint8_t reserved32[20];
    AnimRef drownAnim;                              // 52
    AnimRef endAnim;                                // 56
    uint8_t reserved60[4];
    int16_t minSinkTime;                            // 64
    int16_t maxSinkTime;                            // 66
    uint8_t reserved68[2];
    int16_t gibData;                                // 70: non-zero: gib data present
    uint8_t reserved72[16];
    uint32_t flags;                                 // 88: kEnemyDeath...
    uint8_t reserved92[4];
    qel::Ref32<float> proxyData;                    // 96: 5 floats, the dead body's proxy
    uint8_t reserved100[12];
    int32_t debrisCount;                            // 112
    uint8_t reserved116[32];
    int32_t animCount;                              // 148
    qel::Ref32<EnemyDeathAnimEntry> anims;          // 152: [animCount]
};
static_assert(offsetof(EnemyDeathDataComponent, deathWait) == 28 && offsetof(EnemyDeathDataComponent, drownAnim) == 52);
static_assert(offsetof(EnemyDeathDataComponent, minSinkTime) == 64 && offsetof(EnemyDeathDataComponent, gibData) == 70);
static_assert(offsetof(EnemyDeathDataComponent, flags) == 88 && offsetof(EnemyDeathDataComponent, proxyData) == 96);
static_assert(offsetof(EnemyDeathDataComponent, debrisCount) == 112);
static_assert(offsetof(EnemyDeathDataComponent, animCount) == 148 && offsetof(EnemyDeathDataComponent, anims) == 152);
static_assert(sizeof(EnemyDeathDataComponent) == 156);

// The component slot that holds the death data.
inline constexpr uint32_t kEnemySlotDeath = 128;

// The enemy's death data, null without one.
const EnemyDeathDataComponent* ENEMY_GetDeathData(const Instance* instance);

// True (swallowed) for every message but the ones a dead enemy still
// answers: 1, 7, 21, 24, 33, 141, 189, 213, 214, 246 and 522.
bool DEATH_FilterMessage(Instance* instance, const EnemyMessage& message);

// The death animation for a blow from `hitYaw` (null without one); the face
// flag, the two ragdoll delays and the yaw to face come with it.
struct DeathAnimChoice {
    const AnimRef* anim = nullptr;
    bool face = false;
    int32_t minDelay = 0;
    int32_t maxDelay = 0;
    float faceYaw = 0.0f;
};
DeathAnimChoice DEATH_ChooseAnimFrom(const EnemyDeathAnimEntry* table, int32_t count, float enemyYaw, float hitYaw,
                                     int32_t deathKind);
DeathAnimChoice DEATH_ChooseAnim(const Instance* instance, const EnemyDeathDataComponent* deathData, float hitYaw,
                                 int32_t deathKind);

// The drown sink time in whole units: min + a draw in [0, max - min]; a
// maximum below the minimum leaves the minimum.
int32_t DEATH_SinkTime(int16_t minTime, int16_t maxTime, uint32_t draw);
