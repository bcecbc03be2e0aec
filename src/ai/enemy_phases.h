// The enemy code's per-frame services the gameplay frame calls beside the four
// budgeted process phases (ai/enemy_process.h): the alignment of an enemy and
// its grounding. The alignment applies the paired alignment's step after the
// animation update (its other half, before it, is the enemy frame's). Least
// form until the state machine runs it: the grounding only counts its calls
// in the record it is given.
#pragma once
#include <cstdint>

struct Instance;
struct EnemyAttach;
class EnemyDataBlock;

// Applies the enemy's paired alignment for this frame.
void EnemyStateMachine_UpdateAlignment(EnemyAttach* record, Instance* instance);
// Keeps an enemy on the ground.
void EnemyGrounding_Update(EnemyDataBlock* enemy);
