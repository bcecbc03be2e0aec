// Every test here meets the players with their state control and traversal
// installed, as the running game has them.
#include "support/player_parts_installed.h"
