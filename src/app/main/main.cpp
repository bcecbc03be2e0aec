// The game's entry point.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/main/startup_host.h"
#include "app/shell/coop_harness.h"
#include "app/shell/frame_timer_services.h"
#include "app/shell/game_options_setup.h"
#include "app/shell/main_loop.h"
#include "app/shell/startup.h"
#include "app/shell/ui_text_harness.h"
#include "app/shell/user_data_request.h"
#include "input/scripted_input.h"
#include "platform/os/clock.h"
#include "platform/window/window_system.h"
#include "render/layer/render_layer.h"
#include "sound/sound_system.h"

namespace {

// VEMRA_FRAMES=N ends the game after N main-loop passes, as if its window had
// been closed. Anything but 1 to 9 digits is ignored.
uint32_t FrameLimitFromEnvironment() {
    const char* text = std::getenv("VEMRA_FRAMES");
    if (!text || !*text) return 0;
    uint32_t value = 0;
    int digits = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9' || ++digits > 9) return 0;
        value = value * 10 + static_cast<uint32_t>(*p - '0');
    }
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    const char* data = std::getenv("VEMRA_DATA");
    // Headless, the game's clock is driven by its passes rather than by wall
    // time: a run costs only its CPU time, and the same data and input give the
    // same run. Windowed runs keep real time.
    if (qel::IsHeadless()) qel::StartDrivenClock();
    StartupHost::InstallFatalErrorHooks();
    InstallGameOptions();
    InstallFrameTimerServices();
    SetMainLoopPassLimit(FrameLimitFromEnvironment());
    UserDataHarness_ReadEnvironment();
    UiTextHarness_ReadEnvironment();
    CoopHarness_ReadEnvironment();
    // VEMRA_SHOT=FILE writes the last presented picture to FILE at exit.
    if (const char* shot = std::getenv("VEMRA_SHOT"); shot && *shot) qelRenderLayer::GetInstance()->SetShotFile(shot);
    // VEMRA_AUDIO_DUMP=FILE writes the master mix to FILE at exit.
    if (const char* dump = std::getenv("VEMRA_AUDIO_DUMP"); dump && *dump) SOUND_SetAudioDumpFile(dump);
    // VEMRA_INPUT=FILE presses controls by script; a script that cannot be
    // read or parsed ends the start-up, naming the file and line.
    if (const char* script = std::getenv("VEMRA_INPUT"); script && *script) {
        std::string error;
        if (!INPUT_LoadScriptedInput(script, &error)) {
            std::fprintf(stderr, "vemra: VEMRA_INPUT %s\n", error.c_str());
            return kExitStartupFailure;
        }
    }
    StartupHost host(data ? data : "");
    const int code = WinMain(std::move(commandLine), host);
    // The headless harness reads how far the run got from this line.
    if (*MainLoopExitSummary() != '\0') std::fprintf(stderr, "%s\n", MainLoopExitSummary());
    return code;
}
