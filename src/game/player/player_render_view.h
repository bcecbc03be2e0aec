// What the render layer's views ask of the players, their cameras and the
// frame's per-frame lists: installed once at game initialisation.
#pragma once

void PLAYER_InstallRenderViewHooks();
