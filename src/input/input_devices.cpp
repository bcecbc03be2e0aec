#include "input/input_devices.h"

#include <memory>

namespace {
std::unique_ptr<InputDevice> g_player1;
std::unique_ptr<InputDevice> g_player2;
}  // namespace

bool InitInput() {
    if (!g_player1) {
        g_player1 = std::make_unique<InputDevice>();
        g_player1->name = "Keyboard and mouse";
    }
    return true;
}

InputDevice* InputGetPlayerDevice(bool player2) { return player2 ? g_player2.get() : g_player1.get(); }

int INPUT_UpdateAllControllers() { return 0; }

void InputSaveRemapSettings() {}

void InputRelease() {
    g_player1.reset();
    g_player2.reset();
}

void ShutdownInputDevices() { InputRelease(); }

bool XInputAvailable() { return false; }
bool XInputGetState(int) { return false; }
