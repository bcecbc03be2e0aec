#include "app/shell/init_game.h"

#include "app/shell/main_loop.h"
#include "input/input_devices.h"
#include "instance/game_clock.h"
#include "script/script_manager.h"
#include "sound/sound_system.h"
#include "ui/game_flow.h"

bool InitGame() {
    GameFlow::CreateStates();
    InitGameClock();
    CreateScriptManager();
    SOUND_Init();
    if (!InitInput()) return false;
    InputLoadRemapSettings();
    CreateUiMenuStateManager();
    FrameUpdate(0.5f);
    return true;
}
