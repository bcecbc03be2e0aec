// Where a player stands on the 512 x 448 virtual screen, for the indicators
// that point at players who have left the view.
#pragma once

class Player;

// The screen point of the player's instance seen through the player's view,
// relative to the screen centre (x from -256 to 256, y from -224 to 224), as
// four floats {x, y, 0, 0}. A point behind the view (depth below 16) or off
// the screen is moved onto the screen border along the line from the centre,
// inset by the indicator's size. Without a player or its instance, or for a
// position that projects to no number: the centre {0, 0, 0, 0}.
void PLAYER_GetScreenPoint(const Player* player, float out[4]);
