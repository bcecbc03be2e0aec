// The per-frame traversal along markup: the step that moves the player along
// its current item within the room the probes left, the hang and plain step
// variants built on it, the markup frame's reset and clear, and the set-up
// activities of hanging traversal that install the per-frame callback.
#pragma once
#include <cstdint>

class Agent;
struct MarkupItem;

// What a traversal step reports.
inline constexpr uint32_t kMarkupMoveMoved = 0x10;
inline constexpr uint32_t kMarkupMoveReached = 0x8;
inline constexpr uint32_t kMarkupMoveBlocked = 0x4;

// The speeds of a traversal step: free moving, blocked moving, free and
// blocked at an end (object-data 16-bit values), whether the attach is free,
// and the extra values the caller's variant passes.
struct MarkupMoveSpeeds {
    float speeds[4] = {};
    bool free = false;
    float values[3] = {};
};

// One step of the player along its current item in the traversal direction
// (2 and 6 go back, and so does side 2), at most the room ahead: 0x10 moved,
// 8 an open end reached, 4 stopped by the room or the world. Nothing moves
// without a direction, a current item or room.
uint32_t MarkupTraversal_MoveStep(Agent* agent, const MarkupMoveSpeeds& speeds);
// The hanging step (speeds 1908-1914, values 1948 and 1952); near an end it
// asks the navigation adapter whether the corner there can be passed, and an
// impassable one turns "reached" into "blocked".
uint32_t MarkupMove_StepAlong(Agent* agent);
// The plain step (speeds 1908-1914, free while the attach is not blocked,
// values 1898, 1900 and 1876).
uint32_t MarkupMove_Step(Agent* agent);

// The player's markup frame rebuilt from its current item (else the attach
// record's item) at its position; cleared: direction and point zero, the
// attach-blocked state saved as the previous one and set to "not tested".
void MarkupFrame_Reset(Agent* agent);
void MarkupFrame_Clear(Agent* agent);
// The player on an enabled item at a position: its current item, position,
// attach point and segment direction. False, nothing changed, otherwise.
bool MarkupTraversal_AttachAt(const MarkupItem* item, float position, Agent* agent);
// The installed callback's step (nothing without one), in the direction
// the state's markup move request names (agent 0's traversal direction).
void MarkupTraversal_Step(Agent* agent);
// Replaces an installed callback (none installed: nothing), so that a
// caller above can run its own follow after the variant's step.
void MarkupTraversal_SetCallback(Agent* agent, void (*callback)(Agent*));
// Variant A hangs: the hang probe, then the hanging step. Variant B: the
// stand probe, then the plain step.
void MarkupTraversal_CallbackA(Agent* agent);
void MarkupTraversal_CallbackB(Agent* agent);

// Activities 57 (variant B) and 58 (variant A): start, start continued and
// exit.
void PSCAF_A_Traversal_SetupB(Agent* agent);
void PSCAF_X_Traversal_SetupB(Agent* agent);
void PSCAF_A_Traversal_SetupA(Agent* agent);
void PSCAF_B_Traversal_SetupA(Agent* agent);
void PSCAF_X_Traversal_SetupA(Agent* agent);
