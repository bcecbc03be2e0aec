// The "Sticky Bomb" gadget's per-frame entry: the holder's throw timer.
#pragma once

class Player;

// Counts the player's sticky-bomb timer down by the frame time, never below 0
// (a NaN time or timer ends at 0). Null does nothing.
void StickyBomb_CountDown(Player* player, float frameTime);
