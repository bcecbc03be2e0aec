// How an enemy's current target moves relative to the enemy, condensed into
// tactic flags the behaviours and states read: charging, strafing,
// zig-zagging, closing in, attacking from range, out of a clear shot for
// long. It keeps short histories of the enemy's and the target's positions
// (fallbacks for other code) and a pressure countdown that refills while the
// target stays detected without a clear shot. An enemy process of the list
// "TacticTracker" (phase 1, cost 1.0). Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_process.h"
#include "ai/enemy_senses.h"
#include "ai/game_time.h"
#include "core/math/vector.h"

struct Instance;

// Tactic flags (bits 0x1-0x2000 are recomputed every turn; higher bits stay).
inline constexpr uint32_t kTacticCharge = 0x1;
inline constexpr uint32_t kTacticStrafeNegative = 0x2;
inline constexpr uint32_t kTacticStrafePositive = 0x4;
inline constexpr uint32_t kTacticCloseStrafeFast = 0x8;
inline constexpr uint32_t kTacticCloseReversalFast = 0x10;
inline constexpr uint32_t kTacticZigZag = 0x20;
inline constexpr uint32_t kTacticApproach106 = 0x40;
inline constexpr uint32_t kTacticApproach107 = 0x80;
inline constexpr uint32_t kTacticApproach108 = 0x100;
inline constexpr uint32_t kTacticCloseAttack = 0x200;
inline constexpr uint32_t kTacticNoClearShot = 0x400;
inline constexpr uint32_t kTacticFarAttack = 0x800;
inline constexpr uint32_t kTacticFar109 = 0x1000;
inline constexpr uint32_t kTacticClose = 0x2000;
inline constexpr uint32_t kTacticRecomputed = 0x3FFF;

class EnemyTacticTracker : public EnemyProcess {
public:
    static constexpr int32_t kHistory = 30;
    static constexpr int32_t kReversals = 10;
    // Histories filled with the enemy's position, no target; registers in
    // "TacticTracker" (cost 1.0).
    explicit EnemyTacticTracker(Instance* owner);
    // Steps 1-14 over the targeting's current target.
    void Update() override;
    // All entries of the target history at `point`, index 0 (a new target).
    void ResetTargetHistory(const qel::Vector3& point);
    // The newest target history entry (meaningful while HasTargetHistory).
    const qel::Vector3& GetCurrentTargetPoint() const {
        return targetHistory[targetHistoryIndex >= 0 ? targetHistoryIndex : 0];
    }
    bool HasTargetHistory() const { return targetHistoryIndex >= 0; }

    EnemySenseHandle targetSense;
    uint32_t tacticFlags = 0;
    GameTime lastLateralNegative{};
    GameTime lastLateralPositive{};
    GameTime lastClosing{};
    GameTime lastOpening{};
    GameTime lastClearShotTime{};
    qel::Vector3 lastClearShotPosition;
    qel::Vector3 targetVelocity;
    qel::Vector3 ownHistory[kHistory];
    int32_t ownHistoryIndex = 0;
    qel::Vector3 targetHistory[kHistory];
    int32_t targetHistoryIndex = -1;
    GameTime reversalTimes[kReversals] = {};
    int32_t reversalIndex = 0;
    float pressure = 0.0f;
    float pressureRefill = -1.0f;
    float pressureDecay = -1.0f;

private:
    void LoadPressure(Instance* enemy, Instance* target);
    void RecordReversal(const GameTime& now);
};
