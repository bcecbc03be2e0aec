// The enemy code's per-frame services the gameplay frame calls beside the four
// budgeted process phases (ai/enemy_process.h): the alignment of an enemy and
// its grounding. Least forms until the state machine runs them: the
// alignment and grounding only count their calls in the records they are
// given.
#pragma once
#include <cstdint>

struct Instance;
struct EnemyAttach;
class EnemyDataBlock;

// Aligns an enemy to its target and ground.
void EnemyStateMachine_UpdateAlignment(EnemyAttach* record, Instance* instance);
// Keeps an enemy on the ground.
void EnemyGrounding_Update(EnemyDataBlock* enemy);
