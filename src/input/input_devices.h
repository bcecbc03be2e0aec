// The input layer's entry points used by the shell: the players' devices and
// controllers, their remapping settings and the options input owns. Main
// thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "input/input_controller.h"
#include "input/input_remap_device.h"
#include "input/padshock.h"
#include "input/player_devices.h"

// The attached game controllers, in list order. Discovery fills the list from
// the pad table; INPUT_SetControllers replaces it (tests).
int32_t INPUT_GetControllerCount();
// Entry i's instance GUID; null outside the list.
const InputGuid* INPUT_GetControllerGuid(int32_t index);
void INPUT_SetControllers(const std::vector<InputGuid>& guids);
// The same list as the controller menus see it, with the pad table's product
// names (entry n of the list is entry n of the table when discovery made it).
struct GameControllerList {
    static int32_t Count() { return INPUT_GetControllerCount(); }
    static const InputGuid* Guid(int32_t n) { return INPUT_GetControllerGuid(n); }
    // Null outside the table or for an unnamed pad.
    static const char* ProductName(int32_t n);
    // Finds the pads again (nothing without the input interface) and lists
    // them in table order.
    static void Enumerate();
};

// Starts input: the hardware side, the two player devices and discovery
// (INPUT_CreateDevices); then per player a remap device over its device with
// the default layout, and a controller over that whose action map is built
// from binding table 0 with the default groups; then stops the pad motors and
// loads the default rumble library. False (and nothing made) when the
// hardware side cannot start.
bool INPUT_Init();
// Sets every motor of a player's device (0 or 1) to 0 and applies it.
void InputStopPadMotors(int32_t player);
// Player 1's device (second false) or player 2's; null when none.
PCCommonGamepadDevice* InputGetPlayerDevice(bool second);
// The remap device over it; null when none.
InputRemapDevice* InputGetRemapDevice(bool second);
// The first player's device's active byte; 0 without the device.
uint8_t InputGetPrimaryDeviceFlag();

// Base keys of the two players' remapping in the per-user settings.
constexpr const char* kInputRemapKey = "SOFTWARE\\Vantorel\\Quarrystone\\Input";
constexpr const char* kSecondaryInputRemapKey = "SOFTWARE\\Vantorel\\Quarrystone\\SecondaryInput";
// The settings store's load and save of one remap device under a base key,
// installed by the shell at start (none: loading keeps the defaults, saving
// does nothing). padOnly: the defaults hold no keyboard and mouse bindings
// (player 2).
struct InputRemapStore {
    void (*load)(InputRemapDevice& device, const char* baseKey, bool padOnly) = nullptr;
    void (*save)(InputRemapDevice& device, const char* baseKey) = nullptr;
};
void InputSetRemapStore(const InputRemapStore& store);
// Loads both remap devices' mapping (reset, defaults, stored overrides).
void InputLoadRemapSettings();
// Saves both remap devices' mapping under "Input" and "SecondaryInput".
void InputSaveRemapSettings();
// Unloads the rumble libraries, deletes the remap devices and controllers,
// runs ShutdownInputDevices and clears gInputEnabled (normal shutdown).
void INPUT_Shutdown();
// Frees the pad table, deletes player 2's then player 1's device and releases
// the hardware side (also the fatal path's input step).
void ShutdownInputDevices();

// The options menus' right-stick choices: per player, the axis pairs a choice
// number stands for (choice 0: none). InputSetRightStickSource maps the
// chosen pair onto logical axes 2 and 3.
struct RightStickPair {
    int32_t x = 0;
    int32_t y = 0;
};
void InputSetRightStickChoices(bool player2, const RightStickPair* pairs, int32_t count);
void InputSetRightStickSource(bool player2, int32_t choice);
int32_t InputGetRightStickSource(bool player2);

// Sets the inverted flag of axis 2 or 3 of a player's remap device (other axes
// and a missing device: nothing).
void SetInputAxisInverted(bool player2, uint32_t axis, bool on);

// Registers the apply routines of the game options input owns (19, 151-154).
void INPUT_RegisterGameOptions();
// Where option 19's apply keeps the chosen layout: the profile, whose keeper
// the save side installs at start-up; none keeps nothing.
void INPUT_SetControlLayoutKeeper(void (*keep)(uint16_t layout));

// Game pads: whether the XInput side started, and whether the XInput pad at
// a user index (0-3) is connected.
bool XInputAvailable();
bool XInputGetState(int pad);
