// The game's answers to what the instance model asks of it (saves, sounds,
// health, the families with data of their own, composite objects, the
// network session, players and enemies): installed at start-up, and by tests
// whose instances need them.
#pragma once

void GAME_InstallInstanceHooks();
