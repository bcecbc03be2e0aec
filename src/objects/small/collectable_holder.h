// The collectable holder (family 15): a container that opens and closes,
// takes hits from qualifying attackers through damage stages shown by
// animations, regenerates, breaks with an area blast, strikes back at a
// chained hit's source and can be reset. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ref32.h"
#include "data/objects/object_definition.h"
#include "instance/record/family_data.h"

struct DamageMessageData;
struct GameTracker;
struct Instance;

inline constexpr int16_t kFamilyHolder = 15;

// One damage stage: the animations of the stage (255 = none).
struct HolderStage {
    uint8_t settled;
    uint8_t enterByDamage;
    uint8_t breakAnim;
    uint8_t heal;
    uint8_t hit;
    uint8_t rejected;
    uint8_t spare[2];
};
static_assert(sizeof(HolderStage) == 8);

// Bits of attackerMask.
inline constexpr int32_t kHolderAttackerPlayers = 0x1;
inline constexpr int32_t kHolderAttackerFamily21 = 0x2;
inline constexpr int32_t kHolderAttackerProjectiles = 0x40000000;
inline constexpr int32_t kHolderAttackerClassMask = 0x20000000;
// Bits of holderFlags.
inline constexpr uint8_t kHolderKeepBroken = 0x1;
inline constexpr uint8_t kHolderNoWobble = 0x2;
inline constexpr uint8_t kHolderCountHits = 0x4;
inline constexpr uint8_t kHolderRedirectChained = 0x1;   // redirectFlags

// Object data of family 15.
struct HolderObjectData {
    ObjectFamilyHeader header;
    int32_t attackerMask;                 // 8
    uint32_t reserved12;
    uint8_t redirectFlags;                // 16
    uint8_t reserved17;
    uint16_t maxHealth;                   // 18
    uint16_t regenPerSecond;              // 20
    uint16_t retaliationAmount;           // 22
    uint16_t retaliationValue2;           // 24
    uint16_t retaliationValue3;           // 26
    uint16_t chainAmount;                 // 28
    uint16_t breakDamage;                 // 30
    int16_t breakValue2;                  // 32
    int16_t breakValue3;                  // 34
    uint16_t breakRadius;                 // 36
    int16_t breakImpulse;                 // 38
    uint16_t breakValue6;                 // 40
    uint8_t reserved42;
    uint8_t queryByte;                    // 43
    float wobbleFrequency;                // 44
    float wobbleAmplitude;                // 48
    float wobbleSpin;                     // 52
    uint8_t holderFlags;                  // 56
    uint8_t openModel;                    // 57
    uint8_t closedModel;                  // 58
    uint8_t openAnim;                     // 59
    uint8_t closeAnim;                    // 60
    uint8_t reserved61[3];
    qel::Ref32<HolderStage> stages;       // 64: [stageCount]
    uint8_t stageCount;                   // 68
    uint8_t reserved69[3];
};
static_assert(sizeof(HolderObjectData) == 72);
static_assert(offsetof(HolderObjectData, attackerMask) == 8 && offsetof(HolderObjectData, redirectFlags) == 16 &&
              offsetof(HolderObjectData, maxHealth) == 18 && offsetof(HolderObjectData, chainAmount) == 28 &&
              offsetof(HolderObjectData, breakRadius) == 36 && offsetof(HolderObjectData, queryByte) == 43 &&
              offsetof(HolderObjectData, wobbleFrequency) == 44 && offsetof(HolderObjectData, holderFlags) == 56 &&
              offsetof(HolderObjectData, closeAnim) == 60 && offsetof(HolderObjectData, stages) == 64 &&
              offsetof(HolderObjectData, stageCount) == 68);

// States.
inline constexpr int16_t kHolderClosed = 0;
inline constexpr int16_t kHolderClosing = 1;
inline constexpr int16_t kHolderOpening = 2;
inline constexpr int16_t kHolderActive = 3;
inline constexpr int16_t kHolderWobbling = 4;
inline constexpr int16_t kHolderBreaking = 5;
inline constexpr int16_t kHolderBroken = 6;
inline constexpr int16_t kHolderSettled = 7;
// hitFlags bits.
inline constexpr uint32_t kHolderHitBroken = 0x1;
inline constexpr uint32_t kHolderHitBreakEnded = 0x2;
inline constexpr uint32_t kHolderHitAccepted = 0x4;
inline constexpr uint32_t kHolderHitRejected = 0x8;
inline constexpr uint32_t kHolderHitRetaliated = 0x40000000;

// Results of HOLDER_ApplyHit.
inline constexpr int32_t kHolderHitBreaks = 0;
inline constexpr int32_t kHolderHitTaken = 2;
inline constexpr int32_t kHolderHitRefused = 3;
inline constexpr int32_t kHolderHitRepeated = 4;

struct HolderRecord : ObjState {
    int16_t state = kHolderActive;
    uint32_t hitFlags = 0;
    float health = 0.0f;
    int32_t lastHitId = -1;
    uint32_t lastRegenTime = 0;     // game clock (ms)
    int32_t lastHitTime = -1;       // gameplay frame of the last accepted hit
    int32_t lastHitType = 0;
    int16_t lastHitCode1 = -1;
    int16_t lastHitCode2 = -1;
    qel::Vector3 wobbleBase;
    uint32_t wobbleStart = 0;       // game clock (ms)
    float shownHealth = 0.0f;
    uint8_t stage = 0;
    uint32_t requiredKey = 0;
    // The maximum health in use: the object data's, or the stage count when
    // every hit counts one (the object data itself is never written).
    float maxHealth = 0.0f;
    bool listed = false;            // on the proximity list
};

void HOLDER_Init(Instance* instance, GameTracker* gameTracker);
void HOLDER_Process(Instance* instance);
uintptr_t HOLDER_Query(Instance* instance, int32_t query);
uintptr_t HOLDER_StateFunction(Instance* instance, ObjStateMessage* message);
bool HOLDER_IsActive(const Instance* instance);
// The damage stage for a health; 0 for no stages, no maximum or a negative result.
int32_t HOLDER_StageFor(int32_t stageCount, float health, float maxHealth, bool oneFewer);
bool HOLDER_AttackerQualifies(Instance* attacker, int32_t attackerMask);
// One hit of a damage payload (results kHolderHit...).
int32_t HOLDER_ApplyHit(Instance* instance, const DamageMessageData* damage, bool chained, bool countHits);
void HOLDER_Break(Instance* instance, bool useStageAnim);
// The holder's record, or null when the instance is not a holder.
HolderRecord* HOLDER_Get(const Instance* instance);
