// The partner's receipt of the host's settings (difficulty, tutorials), its
// level progression records and the session state it joins. Main thread only.
#pragma once

// Installed at game initialisation: SettingsPacket selects the difficulty
// (an index outside the table changes nothing) and switches tutorials; each
// SaveGameLevelInfoPacket fills its record of the partner's progression
// table (an index outside the forty records changes nothing); a client told
// of a fresh session goes to the join screen.
void NET_InstallSessionLevelHandlers();
