/*
 * These steps wrap the four enemy process phases with the work that has to happen around them.
 * They are meant to run in order within a frame: registries are tidied before phase 0, routes and
 * lasting damage follow phase 1, attachments and grounding follow phase 2, and the combat summary
 * and clocks close phase 3. Results leave through the tracker and the global byte variables.
 */
#include "frame/enemy_steps.h"

#include <cmath>

#include "ai/enemy_data_block.h"
#include "ai/enemy_handlers.h"
#include "ai/enemy_phases.h"
#include "ai/enemy_process.h"
#include "ai/enemy_registry.h"
#include "ai/game_time.h"
#include "ai/enemy_routing.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_targeting.h"
#include "core/tracker/game_tracker.h"
#include "core/util/global_byte_vars.h"
#include "frame/damage_over_time.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"

void ENEMY_CompactRegistries() {
    GetCombatantList().Compact();
    SecondEnemyTable& table = GetSecondEnemyTable();
    // Holders keep their own table index, so they are rewritten only after the table has asked for
    // it; the count is clamped to keep the loop inside the entries.
    if (!table.needsRenumbering) return;
    const int32_t n = table.count < 0 ? 0 : (table.count > SecondEnemyTable::kCapacity ? SecondEnemyTable::kCapacity : table.count);
    for (int32_t i = 0; i < n; ++i) {
        if (table.entries[i].holder != nullptr) table.entries[i].holder->index = i;
    }
    table.needsRenumbering = 0;
}

void ENEMY_RunPhase0() {
    ENEMY_CompactRegistries();
    RunProcessPhase(0);
}

void ENEMY_RunPhase1() {
    RunProcessPhase(1);
    // The route service's step starts with the managed links.
    GetRouteService().Run();
    GetDamageOverTimeList().Update();
}

void ENEMY_RunPhases01() {
    ENEMY_RunPhase0();
    ENEMY_RunPhase1();
}

void ENEMY_RunPhase2() {
    RunProcessPhase(2);
    EnemyIterator it;
    for (it.Begin(); !it.AtEnd(); it.Next()) {
        Instance* enemy = it.Get();
        EnemyDataBlock* data = ENEMY_GetData(enemy);
        if (data == nullptr) continue;
        EnemyAttach::Update(&data->attach, enemy);
        EnemyGrounding_Update(data);
    }
}

void ENEMY_PublishCombatVariables(GameTracker& gt) {
    // The reset must precede the queries, which add to these fields. With no threat reported, the
    // start value lies beyond the limit and the code stays 255.
    gt.nearestThreatDistanceSquared = kNoThreatDistanceSquared;
    gt.engagedEnemyCount = 0;
    gt.combatCounters[0] = 0;
    gt.combatCounters[1] = 0;
    EnemyIterator it;
    for (it.Begin(); !it.AtEnd(); it.Next()) {
        Instance* enemy = it.Get();
        if (enemy->flags & kInstanceFlagHidden) continue;
        // The answer may raise the counters and lower the nearest distance.
        if (INSTANCE_Query(enemy, kEngagementQuery) == 0) ++gt.engagedEnemyCount;
    }
    // Clamping keeps a large count large: 300 becomes 255, where a plain cast would wrap to 44.
    auto clampByte = [](int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    SetGlobalByteVar(50, clampByte(gt.engagedEnemyCount));
    SetGlobalByteVar(51, clampByte(gt.combatCounters[0]));
    SetGlobalByteVar(55, clampByte(gt.combatCounters[1]));
    const float nearest = gt.nearestThreatDistanceSquared;
    uint8_t code = 255;
    if (nearest < kThreatCodeLimitSquared) {
        // A negative distance from a broken answer counts as at hand.
        const float d = nearest > 0.0f ? std::sqrt(nearest) : 0.0f;
        // One code step covers 160 units, rounded down: a distance of 8000 gives 50.
        code = clampByte(static_cast<int32_t>(d * kThreatCodeScale));
    }
    SetGlobalByteVar(52, code);
}

void ENEMY_RunPhase3(GameTracker& gt) {
    RunProcessPhase(3);
    ENEMY_PublishCombatVariables(gt);
    // Both clocks move after the phase and the queries, so a frame's four phases run on the same
    // time as far as these steps go.
    GetCurrentGameTime().Add(gt.frameTime);
    GetSecondGameClock().Add(gt.frameTime);
    ENEMY_TraceFrame();
    ENEMY_TraceSenses(gt.gameplayFrameCounter);
    ENEMY_TraceTargets(gt.gameplayFrameCounter);
}

void ENEMY_RunPhase(int32_t phase, GameTracker& gt) {
    switch (phase) {
        case 0: ENEMY_RunPhase0(); break;
        case 1: ENEMY_RunPhase1(); break;
        case 2: ENEMY_RunPhase2(); break;
        case 3: ENEMY_RunPhase3(gt); break;
        default: break;
    }
}
