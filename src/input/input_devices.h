// The input layer's entry points used by the shell. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Index space of a player's device: 384 buttons (64-95 pad, 96-127 mouse,
// 128-383 keyboard scan codes + 128) and 36 axes (8-15 pad, 16-19 mouse);
// the low indices are remapping targets fed by nothing.
constexpr uint32_t kInputButtonCount = 384;
constexpr uint32_t kInputAxisCount = 36;
constexpr int kButtonMappingSlots = 4;
constexpr int kAxisMappingSlots = 3;

// One source of a logical button. A button's list ends at the first entry
// whose source is the button itself (the terminator, fixed 1).
struct ButtonMapping {
    uint16_t source;
    uint8_t fixed;  // 1: never written to the settings nor replaced by them
    uint8_t pad;    // 1: belongs to the pad layout (kept under the device's own key)
};

// An axis source: 0-32767 another axis; 0x8000 | k and 0xC000 | k the x and y
// of virtual stick k; negative a pair of buttons. A code with a bit of
// kNotRealAxisBits set is not a plain axis. A list ends at the axis itself.
constexpr uint32_t kNotRealAxisBits = 0x80008000u;
constexpr int kMaxVirtualSticks = 2;

// A game controller's instance GUID.
struct InputGuid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
    friend bool operator==(const InputGuid&, const InputGuid&) = default;
};
// The GUID fields of a window-system joystick GUID (16 bytes, the first three
// fields little-endian), so the text made from it stays stable per device.
InputGuid InputGuidFromBytes(const uint8_t bytes[16]);

// Pad modes of a player device.
constexpr int32_t kPadModeAsSetUp = -1;  // as the input layer set it up
constexpr int32_t kPadModeNone = 0;      // switched off: reads no pad
constexpr int32_t kPadModeGuid = 1;      // reads the controller with padGuid

struct InputDevice {
    std::string name;
    int32_t padMode = kPadModeAsSetUp;
    InputGuid padGuid;
    uint8_t vibration = 1;       // force feedback on
    uint8_t relativeMouse = 0;   // the combined keyboard-and-mouse device steers by relative motion
    bool player2 = false;

    ButtonMapping buttonMap[kInputButtonCount][kButtonMappingSlots] = {};
    int32_t axisMap[kInputAxisCount][kAxisMappingSlots] = {};
    uint8_t inverted[kInputAxisCount] = {};
    int32_t virtualStickCount = 0;

    // Every button to its terminator, every axis to itself, nothing inverted,
    // no virtual stick.
    void ResetMappings();
    // Adds a source in the terminator's place; false when an index is not
    // below the button count or the list is full.
    bool AddButtonMapping(uint32_t button, uint32_t source, bool pad, bool fixed);
    // Adds an axis source in the terminator's place; false when the axis or the
    // source's low byte is not below the axis count, or the list is full.
    bool MapAxis(uint32_t axis, int32_t source);
    // Removes one source from the axis's list, the later ones moving up; false
    // when it is not listed.
    bool UnmapAxis(uint32_t axis, int32_t source);
    // Stores the flag when the axis is in range.
    void SetAxisInverted(uint32_t axis, bool on);
    // Player 1's keyboard and mouse bindings (unless padOnly), then the pad
    // layout chosen by the device name.
    void ApplyDefaultMapping(bool padOnly);
    // Removes the button's entries with the given flags (before the terminator).
    void RemoveButtonMappings(uint32_t button, bool pad, bool fixed);
    bool AddVirtualStick(uint32_t axisX, uint32_t axisY);
    // Mode 1 with a GUID: read the controller with that instance GUID (copied);
    // mode 0 (or no GUID): no pad. Then both controllers are refreshed.
    void AssignPad(int32_t mode, const InputGuid* guid);
};

// The device name of a player device without a pad.
constexpr const char* kNoPadDeviceName = "Unknown";

// The attached game controllers, in list order. InitInput fills the list from
// the window system; INPUT_SetControllers replaces it (headless runs, tests).
int32_t INPUT_GetControllerCount();
// Entry i's instance GUID; null outside the list.
const InputGuid* INPUT_GetControllerGuid(int32_t index);
void INPUT_SetControllers(const std::vector<InputGuid>& guids);

// Starts the input devices: player 1 gets the keyboard and mouse, player 2 a
// device that waits for a pad. False when input cannot start.
bool InitInput();
// Player 1's device (player2 false) or player 2's; null when none.
InputDevice* InputGetPlayerDevice(bool player2);
// True once InitInput ran (until InputRelease).
bool INPUT_IsInitialised();
// Updates both players' controllers while input runs; returns 0.
int INPUT_UpdateAllControllers();
// Clears both players' controller state: the saved-state depth (the suspend
// count), the action states, the analog values and the pressed edges.
void INPUT_ClearAllControllers();

// Base keys of the two players' remapping in the per-user settings.
constexpr const char* kInputRemapKey = "SOFTWARE\\Vantorel\\Quarrystone\\Input";
constexpr const char* kSecondaryInputRemapKey = "SOFTWARE\\Vantorel\\Quarrystone\\SecondaryInput";
// The settings store's load and save of one device's remapping under a base
// key, installed by the shell at start (none: loading keeps the defaults,
// saving does nothing).
struct InputRemapStore {
    void (*load)(InputDevice& device, const char* baseKey) = nullptr;
    void (*save)(InputDevice& device, const char* baseKey) = nullptr;
};
void InputSetRemapStore(const InputRemapStore& store);
// Loads both devices' remapping (reset, defaults, stored overrides).
void InputLoadRemapSettings();
// Saves both devices' remapping under "Input" and "SecondaryInput".
void InputSaveRemapSettings();
// Releases the devices (normal shutdown).
void InputRelease();
// Releases everything on the fatal path.
void ShutdownInputDevices();

// Sets the inverted flag of axis 2 or 3 of a player's device (other axes and a
// missing device: nothing).
void SetInputAxisInverted(bool player2, uint32_t axis, bool on);

// The binding table both players' action maps are built from (game option 19).
void INPUT_SelectBindingTable(int32_t index);
int32_t INPUT_GetBindingTable();

// Force feedback. While the rumble switch is off nothing rumbles.
void PadshockSetEnabled(bool on);
bool PadshockIsEnabled();
// A short rumble on a pad's second channel.
void PadshockStartShock1(int32_t pad, int32_t strength, int32_t duration);
// 0 stops and clears every rumble, otherwise suspends the running ones.
void PadshockStopAll(int32_t mode);
struct PadshockRecord {
    uint32_t starts;    // shocks started on this pad
    int32_t strength;   // of the running shock, 0 when none
    int32_t duration;   // frames left
    bool suspended;
};
constexpr int32_t kPadshockPads = 4;
// The pad's rumble record; null outside 0-3.
const PadshockRecord* PadshockGetRecord(int32_t pad);

// Registers the apply routines of the game options input owns (19, 151-154).
void INPUT_RegisterGameOptions();
// Where option 19's apply keeps the chosen layout: the profile, whose keeper
// the save side installs at start-up; none keeps nothing.
void INPUT_SetControlLayoutKeeper(void (*keep)(uint16_t layout));

// Game pads: whether a pad library is present, and a pad's connected state.
bool XInputAvailable();
bool XInputGetState(int pad);
