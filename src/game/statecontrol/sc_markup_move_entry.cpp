// The entry of the first agent's markup traversal states.
#include "game/statecontrol/sc_markup_move_entry.h"

#include "game/traversal/markup_traversal_steps.h"
#include "game/statecontrol/sc_turn_move_activities.h"

// The traversal set-up goes first: it installs the per-frame callback,
// resets the markup frame and steps and re-attaches the player, so the
// markup move reads the item and the position the player now holds.
void PSCAF_A_MarkupMove_EnterDrive(Agent* agent) {
    if (agent == nullptr) return;
    PSCAF_A_Traversal_SetupB(agent);
    MarkupMove_Drive(agent);
}

void PSCAF_A_MarkupMove_EnterSetup(Agent* agent) {
    if (agent == nullptr) return;
    PSCAF_A_Traversal_SetupA(agent);
    MarkupMove_Setup(agent);
}
