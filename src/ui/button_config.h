// The button configuration screen (NtUIWinButtonConfig): per player the list
// of the 21 actions it lets the player rebind, each the logical button of
// the player's remap device that the action reads, with the names of the
// controls that drive it; the capture that binds the next pressed control to
// an action, unmapping and the default layout. The two configurations live
// for the whole run. Main thread only.
#pragma once
#include <cstdint>

#include "input/input_remap_device.h"

class InputController;

constexpr int32_t kButtonConfigActions = 21;
constexpr int32_t kButtonNameBytes = 64;

struct ButtonConfigEntry {
    int32_t actionId = 0;   // the remap device's button the action reads
    uint16_t nameTextId = 0;
    char buttonName[kButtonNameBytes] = {};
};
static_assert(sizeof(ButtonConfigEntry) == 72);

struct ButtonConfiguration {
    int32_t actionCount = kButtonConfigActions;
    uint8_t initialised = 0;
    uint8_t changed = 0;         // set by every capture that binds and every unmap
    int32_t pendingAction = 0;   // the entry the next capture binds
    ButtonConfigEntry entries[kButtonConfigActions] = {};
    int32_t player = 0;          // 0 or 1: the player's controller and remap device
    uint8_t waitForRelease = 0;
};

// The action ids of the entries, in entry order.
inline constexpr int32_t kButtonConfigActionIds[kButtonConfigActions] = {19, 18, 17, 16, 1,  3,  7,  2,  5,  21, 0,
                                                                          6,  10, 11, 20, 12, 14, 13, 15, 22, 23};

// Player 0's or 1's configuration, its entries built when first needed; null
// for any other player.
ButtonConfiguration* UI_GetButtonConfiguration(int32_t player);
// Builds both entry lists again and refreshes their names (a new
// NtUIWinButtonConfig value does this).
void UI_RebuildButtonConfigurations();
// The configuration's player's remap device and controller (null when input
// has not made them).
InputRemapDevice* ButtonConfig_Device(const ButtonConfiguration& config);
InputController* ButtonConfig_Controller(const ButtonConfiguration& config);

// Entry n (0-3) of the button's mapping list; null when n or the button is
// out of range or one of the entries before it names the button itself.
const ButtonMapping* GetMappingSource(InputRemapDevice& device, uint32_t button, int32_t n);
// Removes `control` from the button's list (see the .cpp); false when an
// index is out of range, the control is not listed before the button's own
// entry, or the entry found is the button's own.
bool RemoveMappingSource(InputRemapDevice& device, uint32_t button, uint32_t control);
// Every entry's name: up to three named sources without the first flag,
// "A", "A/B", "A/B/C", at most 63 characters.
void RefreshButtonNames(ButtonConfiguration& config);

class NtUIWinButtonConfig {
public:
    // Player and action come from scripts: a player other than 0 or 1, or an
    // action outside the entries, does nothing (or answers 0, false or "").
    static int32_t GetActionCount(int32_t player);
    static const char* GetActionName(int32_t player, int32_t action);
    static const char* GetButtonName(int32_t player, int32_t action);
    // The entry the next capture binds; then one update of every controller.
    static void MapButton(int32_t player, int32_t action);
    // Removes the action's last source that has no first flag.
    static void UnmapButton(int32_t player, int32_t action);
    // One step of the capture: true once it is over (a control bound, Escape,
    // or nothing left to scan).
    static bool CaptureButton(int32_t player);
    static bool AreButtonsReleased(int32_t player);
    static bool IsConfigChanged(int32_t player);
    static void ResetButtonDefaults(int32_t player);
};

void UI_RegisterButtonConfigClass();
