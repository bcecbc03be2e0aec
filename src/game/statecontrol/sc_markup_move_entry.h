// The entry of the first agent's markup traversal states: the traversal
// set-up (its per-frame callback, the frame reset and the first step) and,
// on the place that set-up left, the markup move's own drive or set-up.
#pragma once

class Agent;

// 57 after-enter and after-enter-shared: the standing traversal's set-up,
// then one markup move drive from where it left the player (property 103,
// false when absent, gates the frame reset, the lookahead and the end check
// in both).
void PSCAF_A_MarkupMove_EnterDrive(Agent* agent);
// 58 after-enter: the hanging traversal's set-up, then the markup move's
// set-up (property 103, true when absent, gates the frame reset, the attach
// preparation and the lookahead in both).
void PSCAF_A_MarkupMove_EnterSetup(Agent* agent);
// 58 after-enter-shared: the hanging traversal's set-up again (its
// callback and hang value).
void PSCAF_B_MarkupMove_ContinueSetup(Agent* agent);
// The per-frame callbacks the entries install: the variant's probe and
// step (A hanging, B standing), then the markup move drive.
void MarkupMove_FrameA(Agent* agent);
void MarkupMove_FrameB(Agent* agent);
