// The first agent's markup move drive and set-up, the facing slots on
// markup, the turn slots (ids 86-97 and the two turn helpers), the fall
// reference, the landing stamp, the cleared jump targets and the end of the
// death's muting.
#pragma once
#include <cstdint>

#include "game/player/player_manager.h"

class Agent;
struct MarkupMoveRequest;

// The markup follow's start: with `step`, one step along the support (by
// the player's motion with `forward`, else carried with `backward`, else
// snapped), continuing onto `cursor` (may be null). Its hold: the player
// kept at its place on the support for the frame.
void MarkupFollow_Start(Player* player, bool forward, bool backward, Player::MarkupCursor* cursor, bool step);
void MarkupFollow_Hold(Player* player);
// The follow request a markup move state asks for this frame (properties
// 84-86, 101-118), with the lookahead of property 103 folded in.
void MarkupMove_BuildRequest(Agent* agent, MarkupMoveRequest& request);
// Per frame on the attached item: the request, then the hold (property 86)
// or the follow, and with property 103 the markup frame prepared again
// where that left the player. Nothing without an attached item.
void MarkupMove_Drive(Agent* agent);
// A markup move's start: one follow step (by the player's motion with
// property 101, else carried with 102, else snapped to the item at the
// instance's height; each true when absent) continuing on the attached item
// with property 104, then with property 103 the markup frame prepared on the
// attached item and a lookahead pass.
void MarkupMove_Setup(Agent* agent);

void PSCAF_B_Fall_ResetReference(Agent* agent);     // 79 after-enter-shared
void PSCAF_X_Land_Stamp(Agent* agent);              // 80 exit
void PSCAF_E_Markup_ClearTargets(Agent* agent);     // 81 enter
void PSCAF_A_Turn_Nothing(Agent* agent);            // 86 after-enter
void PSCAF_P_Turn_Blend(Agent* agent);              // 86 per-frame
void PSCAF_A_Markup_AlignFacing(Agent* agent);      // 87 after-enter
void PSCAF_X_Markup_ReleaseFacing(Agent* agent);    // 87 exit
void PSCAF_P_Markup_FacingByTarget(Agent* agent);   // 88 per-frame
void PSCAF_A_Clear(Agent* agent);                   // 90 after-enter
void PSCAF_X_Death_Unmute(Agent* agent);            // 91 exit
// A facing-mode-1 turn from the instance's yaw: its start heading, its
// pace, the turn word cleared and whether it runs in place (root motion
// alone). Row 92's after-enter slot keeps the ground steering's move start,
// so this turn start is the one a state reaches by its own call.
void PSCAF_A_Turn_Start(Agent* agent);
void PSCAF_A_Turn_ToStick(Agent* agent);            // 94 after-enter, after-enter-shared
void PSCAF_P_Turn_Update(Agent* agent);             // 94 per-frame
void PSCAF_A_Turn_ToAim(Agent* agent);              // 95 after-enter
void PSCAF_P_Turn_Apply(Agent* agent);              // 96 per-frame
void PSCAF_B_Turn_Check(Agent* agent);              // 97 after-enter-shared
void PSCAF_X_Turn_SyncYaw(Agent* agent);            // 97 exit
void PSCAF_P_Turn_Step(Agent* agent);               // 97 per-frame
// The turn runs on root motion alone: the processor's root-motion block is
// active and property 194 is false.
bool Turn_IsRootMotionOnly(Agent* agent);
// A facing-mode-2 turn from the instance's yaw.
void Turn_StartMode2(Agent* agent);
// The turn toward the first jump-target record's heading.
void Turn_TowardJumpTarget(Agent* agent);
