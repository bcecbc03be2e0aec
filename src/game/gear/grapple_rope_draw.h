// What the render layer's rope step draws of a player's grapple rope: the
// player's held item (query 382) answers its rope (query 383); the rope's
// hook is the grapple end, its user the holder, its wrap nodes the anchors
// and the holder's rope hand markers the hand points. Main thread only.
#pragma once

struct RopeDrawInput;
class Player;

// Fills `out` for the player's rope; false when the player holds none.
bool PLAYER_GetRopeDrawInput(const Player* player, RopeDrawInput& out);
// Hands the render layer's rope step the source above: installed once at game
// initialisation, beside the render views' player hooks.
void PLAYER_InstallRopeDrawSource();
