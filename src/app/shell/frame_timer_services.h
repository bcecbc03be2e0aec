// The running game's answers to the frame timer's questions (fades, game
// options, cinematics, game flow). Installed once at start.
#pragma once

void InstallFrameTimerServices();
