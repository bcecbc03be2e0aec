// The enemy object data's movement definitions: animation sets, jumps and
// the move definition itself.
// enemy_object_data.h includes it; its layout rules hold here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"
#include "ai/enemy_component_data.h"

// The animation set of a movement definition (read in place; an entry whose
// id is kAnimRefNone is empty). The steps are named by their direction
// sector (1 along the facing, each further one 45 degrees towards growing
// yaw); StepForSector picks them. Each turn set is followed by its blend
// flag: 0 asks the body's animation component to drop its blend parameter
// to 0.0 while a turn of that set plays. The animated turns' radius closes
// the set, so a corner record that doubles as the set keeps its corner
// definitions from byte 120 on.
struct MoveAnimSet {
    AnimRef start;        // 0
    AnimRef loop;         // 4
    AnimRef stop;         // 8
    AnimRef halt;         // 12
    AnimRef stand;        // 16: MoveIdle's
    uint8_t reserved20[8];
    AnimRef step1;        // 28: forward
    AnimRef step3;        // 32
    AnimRef step7;        // 36
    AnimRef step5;        // 40
    AnimRef step8;        // 44
    AnimRef step2;        // 48
    AnimRef step6;        // 52
    AnimRef step4;        // 56
    TurnAnimSet animatedTurns;   // 60: whole-body turns while moving
    uint8_t animatedTurnsBlend;  // 84
    uint8_t pad85[3];
    TurnAnimSet turns;           // 88: the plain turns
    uint8_t turnsBlend;          // 112
    uint8_t pad113[3];
    // 116: the animated turns are taken only for a turn whose start and end
    // lie at least this far apart and from the enemy.
    float animatedTurnRadius;
    // The blend flag of one of this set's two turn sets; 1 (the blend
    // parameter left alone) for a set that is neither.
    uint8_t BlendFlagOf(const TurnAnimSet* set) const {
        if (set == &animatedTurns) return animatedTurnsBlend;
        if (set == &turns) return turnsBlend;
        return 1;
    }
    // The step of sector 1..8; null for any other sector.
    const AnimRef* StepForSector(int32_t sector) const {
        switch (sector) {
        case 1: return &step1;
        case 2: return &step2;
        case 3: return &step3;
        case 4: return &step4;
        case 5: return &step5;
        case 6: return &step6;
        case 7: return &step7;
        case 8: return &step8;
        default: return nullptr;
        }
    }
};
static_assert(sizeof(MoveAnimSet) == 120);
static_assert(offsetof(MoveAnimSet, step1) == 28 && offsetof(MoveAnimSet, step4) == 56);
static_assert(offsetof(MoveAnimSet, animatedTurns) == 60 && offsetof(MoveAnimSet, animatedTurnsBlend) == 84);
static_assert(offsetof(MoveAnimSet, turns) == 88 && offsetof(MoveAnimSet, turnsBlend) == 112 &&
              offsetof(MoveAnimSet, animatedTurnRadius) == 116);

// The moving-attack record of a movement definition: the first and second
// ranged and the melee attack definitions, and whether moving attacks are
// allowed at all.
struct EnemyMoveAttackRecord {
    qel::Ref32<const void> firstRanged;   // 0
    qel::Ref32<const void> secondRanged;  // 4
    qel::Ref32<const void> melee;         // 8
    uint8_t allow;                        // 12
    uint8_t pad13[3];
};
static_assert(sizeof(EnemyMoveAttackRecord) == 16);

// How an enemy takes a jump link: its take-off animation (and an
// alternate), its flight animation, its landing record, the gravity (along
// up, negative), the apex height above the higher end, the landing snap
// distance, the ledge probe extents, the height window (exclusive) it
// applies to and its angles in degrees. The flight animation's id doubles as
// the entry's condition: an entry without one (id 0xFFFF, the 16-bit word at
// +10 of -1) is not in use, and the route flags read the two default entries
// so.
struct JumpEntry {
    AnimRef takeOff;                       // 0
    AnimRef takeOffAlternate;              // 4
    AnimRef flight;                        // 8
    qel::Ref32<const uint8_t> landing;     // 12: the landing animation at +0, its alternate at +16
    uint32_t reserved16;
    float gravity;                         // 20
    float apexHeight;                      // 24
    float snapDistance;                    // 28
    float ledgeBackOff;                    // 32
    float ledgeDepth;                      // 36
    float ledgeReach;                      // 40
    float heightMin;                       // 44
    float heightMax;                       // 48
    float alignDegrees;                    // 52: beyond it JumpAlign turns first
    float bendToleranceDegrees;            // 56
    float takeOffToleranceDegrees;         // 60
    float landingToleranceDegrees;         // 64

    bool InUse() const { return flight.IsSet(); }
};
static_assert(sizeof(JumpEntry) == 68);
static_assert(offsetof(JumpEntry, landing) == 12 && offsetof(JumpEntry, gravity) == 20 &&
              offsetof(JumpEntry, heightMin) == 44 && offsetof(JumpEntry, alignDegrees) == 52 &&
              offsetof(JumpEntry, landingToleranceDegrees) == 64);
// What the jump states read of a landing record: the animation and, at +16,
// its alternate.
inline constexpr uint32_t kJumpLandingRecordBytes = 20;
inline constexpr uint32_t kJumpLandingAlternate = 16;

// What the flyer reads of a movement definition's flyer record: up to its
// arrival distance, the float at +64.
inline constexpr uint32_t kEnemyFlyerRecordBytes = 68;

// What the locomotion code reads of a corner record: up to its word at +392
// (also read as a tilted animation set). Its four corner definitions, laid
// out as jump entries, lie at these offsets: walked and jumped corners of a
// falling link, then of a rising one.
inline constexpr uint32_t kEnemyCornerRecordBytes = 396;
static_assert(sizeof(MoveAnimSet) <= 120, "a tilted animation set ends before the first corner definition");
inline constexpr uint32_t kEnemyCornerDefinitionOffsets[4] = {120, 256, 188, 324};

// A movement definition, read in place from the object data (angles in
// degrees, rates per unit of time). The animation set is the part from byte
// 4 of the record at `animRecord`; the corner record doubles as the set
// while the enemy is tilted beyond `tiltLimit`.
struct EnemyMoveDef {
    uint32_t reserved0;
    qel::Ref32<const EnemyMoveAttackRecord> moveAttacks;  // 4
    uint8_t reserved8[8];
    qel::Ref32<const uint8_t> animRecord;                 // 16
    uint8_t reserved20[120];
    float tiltLimit;                                      // 140
    qel::Ref32<const uint8_t> cornerRecord;               // 144: word at +392: corners are jumped
    uint32_t reserved148;
    JumpEntry jumpDown;                                   // 152: jumps down or level; in use: route flag 4
    JumpEntry jumpUp;                                     // 220: jumps up; in use: route flag 2
    JumpEntry jumpLevel;                                  // 288: nearly level jumps, when in use
    qel::Ref32<const void> flyerRecord;                   // 356
    float turnRate;                                       // 360
    float turnThreshold;                                  // 364
    float turnStartAngle;                                 // 368
    float turnForwardRoom;                                // 372
    float turnSideRoom;                                   // 376
    uint32_t reserved380;
    float stepTurnRate;                                   // 384
    float stepDistance;                                   // 388
    float stepLeaveDistance;                              // 392
    float stepHeight;                                     // 396
    float stepLeaveHeight;                                // 400
    float stepGoalSpeedLimit;                             // 404
    float leaveGoalSpeedLimit;                            // 408
    float linkTriggerHorizontal;                          // 412
    float linkTriggerVertical;                            // 416
    uint32_t flags;                                       // 420: bit 0 a goal instance may be a moving goal
    int16_t arrivalDistance;                              // 424
    int16_t regoalDistance;                               // 426
    int16_t regoalHeight;                                 // 428
    int16_t followLimit;                                  // 430: negative: none
    int16_t followHeightLimit;                            // 432: negative: none
    int16_t rerouteDistance;                              // 434
    int32_t jumpEntryCount;                               // 436: JumpEntry records from 440

    static const EnemyMoveDef* From(const void* bytes) { return static_cast<const EnemyMoveDef*>(bytes); }
    // The table's entries follow the definition (the object-data check
    // keeps them inside the loaded data).
    const JumpEntry* JumpEntries() const { return reinterpret_cast<const JumpEntry*>(this + 1); }
    // The normal animation set, null when the definition has none.
    const MoveAnimSet* NormalAnimSet() const {
        return animRecord.IsNull() ? nullptr : reinterpret_cast<const MoveAnimSet*>(animRecord.Get() + 4);
    }
};
static_assert(sizeof(EnemyMoveDef) == 440 && offsetof(EnemyMoveDef, jumpEntryCount) == 436);
static_assert(offsetof(EnemyMoveDef, jumpDown) == 152 && offsetof(EnemyMoveDef, jumpLevel) == 288);
static_assert(offsetof(EnemyMoveDef, moveAttacks) == 4 && offsetof(EnemyMoveDef, animRecord) == 16);
static_assert(offsetof(EnemyMoveDef, tiltLimit) == 140 && offsetof(EnemyMoveDef, cornerRecord) == 144);
static_assert(offsetof(EnemyMoveDef, jumpUp) == 220);
static_assert(offsetof(EnemyMoveDef, flyerRecord) == 356 && offsetof(EnemyMoveDef, turnRate) == 360);
static_assert(offsetof(EnemyMoveDef, turnSideRoom) == 376 && offsetof(EnemyMoveDef, stepTurnRate) == 384);
static_assert(offsetof(EnemyMoveDef, leaveGoalSpeedLimit) == 408 && offsetof(EnemyMoveDef, flags) == 420);
static_assert(offsetof(EnemyMoveDef, arrivalDistance) == 424 && offsetof(EnemyMoveDef, rerouteDistance) == 434);
