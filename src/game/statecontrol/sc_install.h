// What the state control installs at game initialisation, before the first
// player is made: its tables and its message handling into the agents'
// runtime (SCRuntimeHooks), its native of the player's animation programs,
// its part of the traversal (TraversalStateHooks), and the co-op packets it
// answers on the partner's machine (the jump's mid-flight velocity, the limbo
// state of a downed player and the attach of an engaged object).
#pragma once

void SC_InstallRuntimeHooks();
void SC_InstallPacketHandlers();
