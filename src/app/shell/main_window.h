// The main window, its event handling (the window procedure), the keyboard
// character ring, the mouse state and the per-frame message pump. Main thread only.
#pragma once
#include <cstdint>

#include "platform/window/window_system.h"

constexpr const char* kMainWindowTitle = "Quarrystone";
constexpr int32_t kTextDeviceLost = 5015;

// The keyboard-character ring: 128 16-bit codes.
constexpr int32_t kCharacterRingSize = 128;
struct CharacterRing {
    uint16_t codes[kCharacterRingSize] = {};
    int32_t start = 0;
    int32_t count = 0;
};
CharacterRing& GetCharacterRing();
// Appends a code; false (and the code dropped) when the ring is full.
bool PushCharacter(uint16_t code);
// Takes the oldest code; false when the ring is empty.
bool PopCharacter(uint16_t& code);

struct MouseState {
    float x = 0.0f, y = 0.0f;          // fractions of the window, 0 to 0.98
    float sensitivity = 1.0f;
    int32_t buttons[2] = {0, 0};       // 10 while held
    float wheelTotal = 0.0f;
    float wheelAccumulator = 0.0f;
    uint8_t moved = 0;
    uint8_t inputSeen = 0;
    uint8_t recenterArmed = 0;
};
MouseState& GetMouseState();
// The window procedure's state word of the left (0) or right (1) button: bit 1
// clicked since the last clearing read, bit 3 down; with `clear` bit 1 is
// cleared after reading. 0 for other buttons.
int32_t GetMouseButtonState(int32_t button, bool clear);
void MouseRelativeMotion(float dx, float dy);
void MouseAbsolutePosition(float x, float y);

bool CreateMainWindow();
void DestroyMainWindow();
qel::WindowHandle GetMainWindow();
// Whether the main window can carry an OpenGL context.
bool MainWindowIsOpenGL();
// Tells the single-instance lock's holder record that the window exists.
using MainWindowListener = void (*)(bool exists);
void SetMainWindowListener(MainWindowListener listener);

// Handles one window event; true when consumed (no default handling follows).
bool MainWindowProc(const qel::WindowEvent& event);

// Dispatches the queued events and holds the game while its window is
// inactive outside an online session; 1 when the quit message was read.
int PumpMessages();
// The per-frame pump; false once the quit message was seen.
bool PumpFrameMessages(float step);
bool PollPadConnections();
// True when the device manager exists and reports the device suspended; then
// the cursor clip is released.
bool IsRenderDeviceSuspended();
// Clears the quit-seen state, the ring and the mouse (a new run of the loop).
void ResetMessagePumpState();
