// The controller screen (NtUIWinGamepad): which attached game controller
// each player uses, and which two of its controls 10 to 15 drive the
// player's second stick (logical axes 2 and 3 of the remap device). Main
// thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class InputDevice;

constexpr int32_t kStickPairCapacity = 64;
constexpr int32_t kStickPairNameBytes = 128;
constexpr int32_t kControllerNameBytes = 128;

struct StickPairEntry {
    int32_t first = 0;   // axes of the player's device; 0 and 0 in the default entry
    int32_t second = 0;
    char name[kStickPairNameBytes] = {};
};

struct GamepadPlayerState {
    int32_t controller = 0;  // 0 none, n: device n - 1 of the controller list
    char controllerName[kControllerNameBytes] = "Disabled";
    std::vector<StickPairEntry> stickPairs;  // entry 0 the default entry
    int32_t stickPair = 0;
};

// Player 0's or 1's state; null for any other player.
GamepadPlayerState* UI_GetGamepadPlayer(int32_t player);

// The stick-pair list of a device: the default entry named `defaultName`,
// then every ordered pair of its controls 10-15 that exist and are named,
// "<first> & <second>", at most 64 entries. Without a controller (or a
// device) only the default entry.
std::vector<StickPairEntry> Gamepad_StickPairs(InputDevice* device, bool hasController, const char* defaultName);
// Both players' lists, each player's pair bound again when it is still listed.
void Gamepad_BuildStickLists();
// Binds the entry's axes to stick slots 2 and 3 (the old entry's unbound
// first); nothing for the current entry or one outside the list.
void SelectStickPair(int32_t player, int32_t entry);
// Steps the controller choice (the list enumerated first when neither player
// has one) and assigns it.
void Gamepad_NextController(int32_t player);
void Gamepad_PrevController(int32_t player);
void AssignController(int32_t player, int32_t choice);
// Both players' choices checked against the devices attached, then the
// player's device name, or the default text without one.
std::string Gamepad_ControllerName(int32_t player);
bool Gamepad_HasController(int32_t player);
void Gamepad_NextStickPair(int32_t player);
void Gamepad_PrevStickPair(int32_t player);
const char* Gamepad_StickPairName(int32_t player);
int32_t Gamepad_StickPairCount(int32_t player);
int32_t Gamepad_Controller(bool second);
// Entry 1, and the player's stick options (151 and 152, or 153 and 154) 0.
void Gamepad_ResetStick(int32_t player);

void UI_RegisterGamepadClass();
