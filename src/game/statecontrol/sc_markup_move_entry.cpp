// The entry of the first agent's markup traversal states.
#include "game/statecontrol/sc_markup_move_entry.h"

#include "game/player/markup_attach_state.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/traversal/markup_traversal_steps.h"
#include "game/statecontrol/sc_turn_move_activities.h"
#include "instance/record/instance.h"

namespace {

// A hang caught from the air holds the hands on the item with no attach
// offset of its own: the attach tuning's hand offset (the hands from the
// root, turned by the heading and half a turn) becomes the offset the drive
// places the root from, so the hero hangs where the catch's pose put it.
void TakeHandOffset(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr || player->m_support == nullptr || player->m_instance == nullptr) return;
    const qel::Vector4& o = player->attachOffset;
    if (o.x != 0.0f || o.y != 0.0f || o.z != 0.0f) return;
    const PlayerAttachTuning* t = PLAYER_GetAttachTuning(PLAYER_GetObjectData(player->m_instance));
    if (t == nullptr) return;
    player->attachOffset = qel::Vector4(-t->handOffset[0], -t->handOffset[1], t->handOffset[2], 0.0f);
}

}  // namespace

// Each frame's traversal: the variant's probe and step move the position
// along the item, then the markup move drive keeps the player on it (places,
// turns and carries it by the state's request), so the instance follows the
// position the step left.
void MarkupMove_FrameA(Agent* agent) {
    MarkupTraversal_CallbackA(agent);
    MarkupMove_Drive(agent);
}

void MarkupMove_FrameB(Agent* agent) {
    MarkupTraversal_CallbackB(agent);
    MarkupMove_Drive(agent);
}

// The traversal set-up goes first: it installs the per-frame callback,
// resets the markup frame and steps and re-attaches the player, so the
// markup move reads the item and the position the player now holds.
void PSCAF_A_MarkupMove_EnterDrive(Agent* agent) {
    if (agent == nullptr) return;
    PSCAF_A_Traversal_SetupB(agent);
    MarkupTraversal_SetCallback(agent, &MarkupMove_FrameB);
    MarkupMove_Drive(agent);
}

void PSCAF_A_MarkupMove_EnterSetup(Agent* agent) {
    if (agent == nullptr) return;
    TakeHandOffset(agent);
    PSCAF_A_Traversal_SetupA(agent);
    MarkupTraversal_SetCallback(agent, &MarkupMove_FrameA);
    MarkupMove_Setup(agent);
}

void PSCAF_B_MarkupMove_ContinueSetup(Agent* agent) {
    if (agent == nullptr) return;
    TakeHandOffset(agent);
    PSCAF_B_Traversal_SetupA(agent);
    MarkupTraversal_SetCallback(agent, &MarkupMove_FrameA);
}
