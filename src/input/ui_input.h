// What the user interface reads of input beside the players' action records:
// the pointer in NDC, the left and right mouse buttons with their clicks,
// the wheel, the typed-character queue, the pointer-shown flag, and the pad
// icons of text (codes 6144..6319) with the key names that stand for them on
// a keyboard. Main thread only.
//
// Least forms where the platform does not reach input yet: the wheel gives
// no steps, and no icon has an action or a key-name binding.
#pragma once
#include <cstdint>

class InputDevice;

// The pointer is in use: player 1 has a mouse, or a script drives one.
bool IsPointerEnabled();
// The pointer in NDC: -1..1 across, and -1 (top) to 1 (bottom) down.
void GetPointerPositionNdc(float* x, float* y);
// Mouse button 0 (left) or 1 (right): bit 0x2 went down since the last
// clearing read, bit 0x8 held; 0 for other buttons.
inline constexpr uint32_t kMouseButtonClicked = 0x2;
inline constexpr uint32_t kMouseButtonHeld = 0x8;
uint32_t INPUT_GetMouseButtonState(int32_t button, bool clear);
// Wheel steps since the last frame.
int32_t MouseWheelDelta();

// The oldest typed UTF-16 character, or 0 when the queue is empty. The queue
// is the window's; the shell installs it at start-up (none: always empty).
uint16_t PopTypedCharacter();
void INPUT_SetTypedCharacterSource(uint16_t (*source)());
// Keyboard text input for a field that reads the typed queue itself (the
// file-name entry): while it is on, the keyboard gives no game buttons and
// PopTypedCharacter gives nothing, so only PopKeyboardTextCharacter takes
// the typed characters.
void KeyboardTextInput(bool on);
bool INPUT_IsKeyboardTextInput();
uint16_t PopKeyboardTextCharacter();

// Set when the mouse moves; the UI clears it when pad or keyboard input
// arrives.
uint8_t& PointerShownFlag();

// The pad icons of text.
inline constexpr int32_t kIconFirstCode = 6144;
inline constexpr int32_t kIconLastCode = 6319;
inline constexpr int32_t kIconKeyNameEntries = 47;
// The action an icon stands for; -1 for none or a code outside the icons.
int32_t IconMap_Action(int32_t iconCode);
// The device binding of key-name entry 0..46; -1 for none.
int32_t IconMap_KeyNameBinding(int32_t entry);
// Whether the device has the binding (a button it reports).
bool INPUT_IsButtonValid(InputDevice* device, int32_t binding);
