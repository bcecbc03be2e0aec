// Starting the input hardware, finding the attached keyboard, mouse and pads,
// giving pads to the two players and keeping the table of known pads for the
// menus. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/string/utf8_string.h"
#include "input/player_devices.h"

namespace qel {
class DirectInput;
struct DiDeviceInstance;
}

// One pad found by the last discovery (XInput pads first).
struct PadTableEntry {
    std::unique_ptr<qel::Utf8String> name;
    PadId id;
};
extern std::vector<PadTableEntry> gPadTable;
extern qel::DirectInput* gDirectInput;
extern bool gXInputAvailable;

// The hardware side and the two player devices, then discovery. Without the
// input interface no player devices exist.
void INPUT_CreateDevices();
void INPUT_LoadXInput();
// Drops every pad and finds them again (see the .cpp for the order); a
// missing input interface or a failing listing ends the process.
void INPUT_DiscoverDevices();
void INPUT_DiscoverXInputPads();
// The listing's callback for one device; always continues.
bool INPUT_OnDirectInputDevice(const qel::DiDeviceInstance& device);
// Whether a product is a pad the XInput side drives.
bool INPUT_IsXInputDevice(const uint8_t product[16]);
// The menu choices of a player: every table entry but the one the other
// player prefers.
void INPUT_RebuildPadChoices(PCCommonGamepadDevice* device);
// Names the XInput entries "<label> - <user index + 1>".
void INPUT_SetXInputPadLabel(const char* label);
// Localised control names (texts from the installed source).
void INPUT_LocaliseControlNames();
void INPUT_SetLocalTextSource(const char* (*text)(int32_t id));
// The input trace's device line of a player: "device <name> avail <0|1> pads <n>".
void INPUT_TraceDevices();
