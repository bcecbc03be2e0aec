// The script natives and packets of the network library: the core screenshot
// native (NsCoreBase row 27) and the co-op agreement on the scripts' shared
// random generator. Main thread only.
#pragma once

namespace qel {

// Co-op seed agreement at level start on the host: sends the generator's last
// seed once per generator ("_IntroducePlayers - Host unable to send script's
// random seed\n" without one). Returns true when a packet went out.
bool SendScriptRandomSeed();

}  // namespace qel

// Adds the screenshot native to the core class, makes the online services'
// script classes (online_script_types.h), routes received seeds to the
// script generator and binds the achievement type. Call before the script
// manager is made.
void NET_RegisterScriptNatives();
