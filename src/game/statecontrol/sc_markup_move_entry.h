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
