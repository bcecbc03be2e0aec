// The data and payload records of the enemy states, one struct per type
// name. A state's data lives in its layer's data record and its payload in
// the layer's switch buffer; both are plain bytes built in place. Each type
// names itself in kTypeName, the tag its records carry. Least forms: the
// types whose states are not built yet hold no fields; their states' code
// gives them their fields here.
#pragma once

struct EnemyIdleData {
    static constexpr char kTypeName[] = "EnemyIdleData";
};
struct EnemyIdleSwitchData {
    static constexpr char kTypeName[] = "EnemyIdleSwitchData";
};
struct EnemyNapData {
    static constexpr char kTypeName[] = "EnemyNapData";
};
struct EnemyAnimationData {
    static constexpr char kTypeName[] = "EnemyAnimationData";
};
struct EnemyAnimationSwitchData {
    static constexpr char kTypeName[] = "EnemyAnimationSwitchData";
};
struct EnemyHostAnimationData {
    static constexpr char kTypeName[] = "EnemyHostAnimationData";
};
struct EnemyHostAnimationSwitchData {
    static constexpr char kTypeName[] = "EnemyHostAnimationSwitchData";
};
struct EnemyFallData {
    static constexpr char kTypeName[] = "EnemyFallData";
};
struct EnemyFallSwitchData {
    static constexpr char kTypeName[] = "EnemyFallSwitchData";
};
struct EnemyFallDeadData {
    static constexpr char kTypeName[] = "EnemyFallDeadData";
};
struct EnemyPhysMoveData {
    static constexpr char kTypeName[] = "EnemyPhysMoveData";
};
struct EnemySplatSwitchData {
    static constexpr char kTypeName[] = "EnemySplatSwitchData";
};
struct EnemyLandSwitchData {
    static constexpr char kTypeName[] = "EnemyLandSwitchData";
};
struct EnemyGetupSwitchData {
    static constexpr char kTypeName[] = "EnemyGetupSwitchData";
};
struct EnemyHitData {
    static constexpr char kTypeName[] = "EnemyHitData";
};
struct EnemyHitSwitchData {
    static constexpr char kTypeName[] = "EnemyHitSwitchData";
};
struct EnemyStunnedData {
    static constexpr char kTypeName[] = "EnemyStunnedData";
};
struct EnemyStunnedSwitchData {
    static constexpr char kTypeName[] = "EnemyStunnedSwitchData";
};
struct EnemyStunnedFinishingMoveData {
    static constexpr char kTypeName[] = "EnemyStunnedFinishingMoveData";
};
struct EnemyVaultedData {
    static constexpr char kTypeName[] = "EnemyVaultedData";
};
struct EnemyVaultedSwitchData {
    static constexpr char kTypeName[] = "EnemyVaultedSwitchData";
};
struct EnemyAdrenalineMeleeHitData {
    static constexpr char kTypeName[] = "EnemyAdrenalineMeleeHitData";
};
struct EnemyAdrenalineMeleeHitSwitchData {
    static constexpr char kTypeName[] = "EnemyAdrenalineMeleeHitSwitchData";
};
struct EnemyGrappledTuggedData {
    static constexpr char kTypeName[] = "EnemyGrappledTuggedData";
};
struct EnemyGrappledTuggedSwitchData {
    static constexpr char kTypeName[] = "EnemyGrappledTuggedSwitchData";
};
struct EnemyDeathData {
    static constexpr char kTypeName[] = "EnemyDeathData";
};
struct EnemyDeathSwitchData {
    static constexpr char kTypeName[] = "EnemyDeathSwitchData";
};
struct EnemyFadeData {
    static constexpr char kTypeName[] = "EnemyFadeData";
};
struct EnemyFadeSwitchData {
    static constexpr char kTypeName[] = "EnemyFadeSwitchData";
};
struct EnemyAttackData {
    static constexpr char kTypeName[] = "EnemyAttackData";
};
struct EnemyAttackSwitchData {
    static constexpr char kTypeName[] = "EnemyAttackSwitchData";
};
struct EnemyAnimTurnSwitchData {
    static constexpr char kTypeName[] = "EnemyAnimTurnSwitchData";
};
struct EnemyReloadSwitchData {
    static constexpr char kTypeName[] = "EnemyReloadSwitchData";
};
struct EnemyMoveAttackData {
    static constexpr char kTypeName[] = "EnemyMoveAttackData";
};
struct EnemyMoveAttackSwitchData {
    static constexpr char kTypeName[] = "EnemyMoveAttackSwitchData";
};
struct EnemyMoveHitData {
    static constexpr char kTypeName[] = "EnemyMoveHitData";
};
struct EnemyMoveHitSwitchData {
    static constexpr char kTypeName[] = "EnemyMoveHitSwitchData";
};
struct EnemySearchIdleData {
    static constexpr char kTypeName[] = "EnemySearchIdleData";
};
struct EnemySearchIdleSwitchData {
    static constexpr char kTypeName[] = "EnemySearchIdleSwitchData";
};
struct EnemySidestepData {
    static constexpr char kTypeName[] = "EnemySidestepData";
};
struct EnemySidestepSwitchData {
    static constexpr char kTypeName[] = "EnemySidestepSwitchData";
};
struct EnemyJumpAlignData {
    static constexpr char kTypeName[] = "EnemyJumpAlignData";
};
struct EnemyMoveSpecialMoveSwitchData {
    static constexpr char kTypeName[] = "EnemyMoveSpecialMoveSwitchData";
};
struct EnemyJumpData {
    static constexpr char kTypeName[] = "EnemyJumpData";
};
struct EnemyCornerAlignData {
    static constexpr char kTypeName[] = "EnemyCornerAlignData";
};
struct EnemyMoveCornerMoveSwitchData {
    static constexpr char kTypeName[] = "EnemyMoveCornerMoveSwitchData";
};
struct EnemyCornerData {
    static constexpr char kTypeName[] = "EnemyCornerData";
};
struct EnemyAnimatedTurnData {
    static constexpr char kTypeName[] = "EnemyAnimatedTurnData";
};
struct EnemyPostureChangeData {
    static constexpr char kTypeName[] = "EnemyPostureChangeData";
};
struct EnemyCrouchSwitchData {
    static constexpr char kTypeName[] = "EnemyCrouchSwitchData";
};
struct EnemyWaitForMeleeData {
    static constexpr char kTypeName[] = "EnemyWaitForMeleeData";
};
struct EnemyWaitForMeleeSwitchData {
    static constexpr char kTypeName[] = "EnemyWaitForMeleeSwitchData";
};
struct EnemyDrownDeathData {
    static constexpr char kTypeName[] = "EnemyDrownDeathData";
};
struct EnemyAnimTurnData {
    static constexpr char kTypeName[] = "EnemyAnimTurnData";
};
struct EnemyJumpOverJumpData {
    static constexpr char kTypeName[] = "EnemyJumpOverJumpData";
};
struct EnemyJumpOverJumpSwitchData {
    static constexpr char kTypeName[] = "EnemyJumpOverJumpSwitchData";
};
struct EnemyMoveData {
    static constexpr char kTypeName[] = "EnemyMoveData";
};
struct EnemyMoveSwitchData {
    static constexpr char kTypeName[] = "EnemyMoveSwitchData";
};
struct EnemyMoveHaltSwitchData {
    static constexpr char kTypeName[] = "EnemyMoveHaltSwitchData";
};
struct EnemyPanicData {
    static constexpr char kTypeName[] = "EnemyPanicData";
};
struct EnemyPanicSwitchData {
    static constexpr char kTypeName[] = "EnemyPanicSwitchData";
};
struct EnemyRegenerateData {
    static constexpr char kTypeName[] = "EnemyRegenerateData";
};
