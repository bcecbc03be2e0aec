// The gameplay frame's enemy steps around the four enemy process phases: the
// registry compaction, the route service, damage over time, the pending
// attachments and grounding, the combat variables and the game clocks.
#pragma once
#include <cstdint>

struct GameTracker;

// One of the frame's enemy steps, 0 to 3 (others do nothing): the step of
// that process phase with its housekeeping.
void ENEMY_RunPhase(int32_t phase, GameTracker& gt);
// Phases 0 and 1 with their housekeeping: ENEMY_RunPhase0 then
// ENEMY_RunPhase1 (the frame runs them as two recorded steps).
void ENEMY_RunPhases01();
// Registry compaction, then phase 0.
void ENEMY_RunPhase0();
// Phase 1, the route service and damage over time.
void ENEMY_RunPhase1();
// Phase 2, then every enemy's pending attachment and grounding.
void ENEMY_RunPhase2();
// Phase 3, the combat variables and the two game clocks.
void ENEMY_RunPhase3(GameTracker& gt);
void ENEMY_CompactRegistries();
// Byte variables 50 (engaged enemies), 51 and 55 (the tracker's counters) and
// 52 (distance code of the nearest threat, 255 at or beyond 40800).
void ENEMY_PublishCombatVariables(GameTracker& gt);

constexpr int32_t kEngagementQuery = 183;   // answered 0 by an engaged enemy
constexpr float kNoThreatDistanceSquared = 999999995904.0f;
constexpr float kThreatCodeLimitSquared = 1664640000.0f;   // 40800 squared
constexpr float kThreatCodeScale = 0.00625f;
