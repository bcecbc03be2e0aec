// Every test here meets the players' agents with the state control's tables
// and message handling, as the running game has them.
#include "support/state_control_installed.h"
