// Gives the two players the game controllers the user picked. The settings
// keep one name per player (up to 128 characters): "Disabled" (any case)
// switches the player's pad off, the GUID text of a listed controller gives
// the player that controller, anything else leaves the device as input set it
// up. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "input/input_devices.h"

constexpr size_t kStoredPadNameSize = 128;

// The text the configuration screens store for a controller: lower-case hex,
// "%0.8x-%0.4x-%0.4x-%0.2x%0.2x-" then the last six bytes without leading
// zeros ("1a0b-000000" for the bytes 1a 0b 00 00 00 00 00 00). `out` holds at
// least 37 characters and the terminator.
void FormatControllerGuid(const InputGuid& guid, char* out, size_t size);

// Runs once during game initialisation, after INPUT_Init made both players'
// devices and before the user-data storage is reset. The names are read over
// at most 128 bytes (a name without a terminator is cut there); null reads as
// empty.
void AssignGamepadsFromSettings(const char* firstName, const char* secondName);

// The controller a player (0 or 1) was given: its list index + 1; 0 when none
// was matched (and for other players).
int32_t GetAssignedControllerNumber(int32_t player);
// True once AssignGamepadsFromSettings ran.
bool ArePadsAssigned();
// Back to the state before any assignment (tests).
void ResetPadAssignment();
