// The partner's side of the front-end packets that reach the menus: screen
// changes, readiness, characters, costumes, controller states, movie skips
// and the pop-ups' host echo. Main thread only.
#pragma once

void NET_InstallSessionScreenHandlers();
