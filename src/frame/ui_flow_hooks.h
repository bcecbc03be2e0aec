// What the menus and the dialogs ask of the game flow and the game: installed
// once the menu-state manager exists (the menus and dialogs sit below the
// game flow). Main thread only.
#pragma once
#include <cstdint>

// The dialogs' answers (leaving play, starting and restarting levels) and the
// menu states' game queries (unlocked levels, errors, the inventory's save,
// the movies, the content packs).
void FRAME_InstallUiFlowHooks();

// The game-data natives that leave play, pause and lock the pause out (13,
// 14, 70-72, 172, 190) join the type's table.
void FRAME_RegisterGameDataNatives();
// Native 172: pausing without a menu (nothing when paused already) or asking
// the pause check to resume (nothing when not paused).
void GameData_RequestPause(bool on);
// Native 47: Gameloop::StartLevel with the level-load flag; a null or empty
// name starts nothing.
void GameData_StartLevel(const char* name, bool wait, bool b, bool newGame);
// Native 55: the wait-for-input flag cleared, then the blocking level load.
void GameData_LoadPendingLevel();
// Set while a script's pause holds the game.
uint8_t& GameData_PausedByScript();

// The end of a level a script asks for (the standard-screen manager's
// native 17): online the partner is sent the level's end once; offline the
// end is noted with the game time, fade channel 1 starts towards 100 and the
// game pauses with the in-game menus (menu 10).
struct EndLevelState {
    uint8_t ending = 0;       // 1 while the level ends
    uint8_t onlineSent = 0;
    uint32_t gameTimeMs = 0;
    int32_t word = 0;
};
EndLevelState& GameData_EndLevelState();
void StdScreen_EndLevel();

// In an online session on the host: the partner is told to show the
// credits too (ChangeScreenPacket, menu 47, relay byte 0). Installed as the
// credits state's hook.
void FRAME_TellPartnerOfCredits();
