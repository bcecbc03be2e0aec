// The co-op packets the state control answers on the partner's machine: the
// jump's mid-flight velocity, the limbo state of a downed player and the
// attach of an engaged object. Installed once at game initialisation, after
// the player's own class handlers.
#pragma once

void SC_InstallPacketHandlers();
