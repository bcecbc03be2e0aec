/*
 * Lets the menus show and change which controls trigger each action, for two players. The names
 * shown are cached in one static configuration per player, while the bindings themselves live in
 * the remap device, so a change to the bindings is followed by RefreshButtonNames. Remapping takes
 * several calls: MapButton notes the action, then CaptureButton is polled until it returns true
 * and binds the control pressed meanwhile. The script natives at the end check the argument count
 * and pass the numbers on to NtUIWinButtonConfig, which checks the player and action itself.
 */
#include "ui/button_config.h"

#include <cstdio>
#include <cstring>

#include "core/shell/shell_services.h"
#include "input/input_controller.h"
#include "input/input_devices.h"
#include "input/player_devices.h"
#include "script/script_type.h"
#include "ui/ui_native_types.h"

namespace {

// Transition-code bits: held or pressed, and pressed this frame.
constexpr uint32_t kButtonHeldMask = 4, kButtonPressedMask = 16;
// CaptureButton looks at controls from here up, so lower ones cannot be bound through it.
constexpr uint32_t kFirstCapturedControl = 64;
// Ends a capture and is itself never bound by it.
constexpr uint32_t kEscapeControl = 129;
// Backspace, Enter, Pause, the four arrows, both system keys and the
// application key: the menus' own keys, never bound.
constexpr uint32_t kNavigationControls[] = {142, 156, 325, 328, 331, 333, 336, 347, 348, 349};
// Pad buttons are bound with the first flag set.
constexpr uint32_t kFirstFlaggedControl = 64, kLastFlaggedControl = 95;
constexpr size_t kButtonNameCharacters = kButtonNameBytes - 1;

// Cleared at start but for the player indexes.
ButtonConfiguration* ButtonConfigurations() {
    // Function-local, so built on first use whatever the start-up order; pointers into it stay
    // valid until the program ends.
    static ButtonConfiguration s_list[2] = {ButtonConfiguration{}, [] {
                                                ButtonConfiguration second;
                                                second.player = 1;
                                                return second;
                                            }()};
    return s_list;
}

// Leaves player, changed and pendingAction as they are. The names are reset with the entries, so a
// caller that shows them needs RefreshButtonNames afterwards.
void BuildButtonEntries(ButtonConfiguration& config) {
    for (int32_t i = 0; i < kButtonConfigActions; ++i) {
        config.entries[i] = ButtonConfigEntry{};
        config.entries[i].actionId = kButtonConfigActionIds[i];
    }
    config.actionCount = kButtonConfigActions;
    config.waitForRelease = 0;
    config.initialised = 1;
}

bool IsMenuNavigationControl(uint32_t control) {
    for (uint32_t c : kNavigationControls)
        if (c == control) return true;
    return false;
}

ButtonConfigEntry* ButtonEntryOf(int32_t player, int32_t action) {
    ButtonConfiguration* config = UI_GetButtonConfiguration(player);
    // The count and the array size are both tested, so a wrong actionCount cannot lead outside
    // entries.
    if (config == nullptr || action < 0 || action >= config->actionCount || action >= kButtonConfigActions) return nullptr;
    return &config->entries[action];
}

// Removes the first of the action's sources 0, 1, 2 (or in the order given)
// whose first flag is clear; false when none is.
bool RemoveFirstPlainMappingSource(InputRemapDevice& device, uint32_t button, const int32_t (&order)[3]) {
    // Making room tries places 0, 1, 2; unmapping tries 2, 1, 0 and so gives up the latest place
    // first. Missing and fixed sources are passed over.
    for (int32_t n : order) {
        const ButtonMapping* source = GetMappingSource(device, button, n);
        // The control number is passed by value, so it survives the list shifting under the source
        // pointer.
        if (source != nullptr && source->fixed == 0) return RemoveMappingSource(device, button, source->source);
    }
    return false;
}

// A capture that finds the first player's device inactive or suspended wakes
// it and waits for every button to be let go first.
void WakePrimaryInputDevice(ButtonConfiguration& config) {
    // This is the first player's device, whichever configuration is being captured.
    PCCommonGamepadDevice* primary = InputGetPlayerDevice(false);
    if (primary == nullptr || primary->IsActiveAndNotSuspended()) return;
    if (InputGetPrimaryDeviceFlag() == 0) {
        primary->active = 1;
        if (primary->Pad() == nullptr) GameControllerList::Enumerate();
    }
    primary->Resume();
    // Without the wait, a button already down when the device wakes could be taken as the control
    // to bind.
    config.waitForRelease = 1;
    INPUT_UpdateAllControllers();
}

void BindCapturedControl(ButtonConfiguration& config, InputRemapDevice& device, uint32_t control) {
    // The control is first taken from every action of this player, so that it does not trigger its
    // old action beside the new one.
    for (int32_t i = 0; i < config.actionCount && i < kButtonConfigActions; ++i)
        RemoveMappingSource(device, static_cast<uint32_t>(config.entries[i].actionId), control);
    const int32_t pending = config.pendingAction;
    if (pending >= 0 && pending < kButtonConfigActions) {
        const auto action = static_cast<uint32_t>(config.entries[pending].actionId);
        // For example, control 70 is added with this flag set and control 100 without it.
        const bool first = control >= kFirstFlaggedControl && control <= kLastFlaggedControl;
        if (!device.AddButtonMapping(action, control, false, first)) {
            // A full list gives up its first source the player may remove.
            RemoveFirstPlainMappingSource(device, action, {0, 1, 2});
            device.AddButtonMapping(action, control, false, first);
        }
    }
    config.changed = 1;
    RefreshButtonNames(config);
}

}  // namespace

ButtonConfiguration* UI_GetButtonConfiguration(int32_t player) {
    if (player != 0 && player != 1) return nullptr;
    ButtonConfiguration& config = ButtonConfigurations()[player];
    // The first request builds the entries, so callers find the action list in place; the button
    // names come only with RefreshButtonNames.
    if (config.initialised == 0) BuildButtonEntries(config);
    return &config;
}

void UI_RebuildButtonConfigurations() {
    for (int32_t p = 0; p < 2; ++p) {
        BuildButtonEntries(ButtonConfigurations()[p]);
        // Building has just reset the names, so they are fetched again from the device's current
        // mappings.
        RefreshButtonNames(ButtonConfigurations()[p]);
    }
}

InputRemapDevice* ButtonConfig_Device(const ButtonConfiguration& config) {
    return InputGetRemapDevice(config.player == 1);
}

InputController* ButtonConfig_Controller(const ButtonConfiguration& config) {
    return config.player == 0 || config.player == 1 ? gInputControllers[config.player] : nullptr;
}

// A list ends at the entry whose source is the button itself. Only the entries before n are tested
// for that, so the end entry can be returned: for button 5 with sources 70 and then 5, n = 0 gives
// 70, n = 1 gives the end entry and n = 2 gives null.
const ButtonMapping* GetMappingSource(InputRemapDevice& device, uint32_t button, int32_t n) {
    if (button >= device.GetControlCount() || n < 0 || n >= kButtonMappingSlots) return nullptr;
    const InputRemapDevice::MappingList& list = device.GetMappingList(button);
    for (int32_t i = 0; i < n; ++i)
        if (list[i].source == button) return nullptr;
    return &list[n];
}

// True only when a real source was removed. The search stops at the end entry, and the button's
// own number is refused as a control, since removing it would take away the mark that ends the
// list.
bool RemoveMappingSource(InputRemapDevice& device, uint32_t button, uint32_t control) {
    if (button >= device.GetControlCount() || control >= device.GetControlCount()) return false;
    InputRemapDevice::MappingList& list = device.GetMappingList(button);
    int32_t found = -1;
    for (int32_t i = 0; i < kButtonMappingSlots; ++i) {
        if (list[i].source == control) {
            found = i;
            break;
        }
        if (list[i].source == button) break;
    }
    if (found < 0 || list[found].source == button) return false;
    // The source being removed may be the one holding this value up, so the action is let go here.
    device.outButtons[button].value = 0.0f;
    // Nothing follows the last slot, so it becomes an end entry instead of being shifted over.
    if (found == kButtonMappingSlots - 1) {
        list[found] = {static_cast<uint16_t>(button), 1, 0};
        return true;
    }
    // The later entries move up; the last keeps its contents.
    for (int32_t i = found; i < kButtonMappingSlots - 1; ++i) list[i] = list[i + 1];
    return true;
}

// Looks at the first three sources, skipping fixed ones and those without a name. Sources named
// Space and F give "Space/F"; an action with no usable source, or a player without a device, gets
// an empty name.
void RefreshButtonNames(ButtonConfiguration& config) {
    InputRemapDevice* device = ButtonConfig_Device(config);
    for (int32_t e = 0; e < config.actionCount && e < kButtonConfigActions; ++e) {
        ButtonConfigEntry& entry = config.entries[e];
        std::memset(entry.buttonName, 0, sizeof entry.buttonName);
        if (device == nullptr) continue;
        for (int32_t n = 0; n < 3; ++n) {
            const ButtonMapping* source = GetMappingSource(*device, static_cast<uint32_t>(entry.actionId), n);
            if (source == nullptr || source->fixed != 0) continue;
            const qel::Utf8String* name = device->GetControlInfo(source->source);
            if (name == nullptr) continue;
            // Joined in a separate buffer because snprintf must not read from the one it writes; a
            // long result is cut to fit.
            char joined[kButtonNameBytes];
            if (entry.buttonName[0] == '\0')
                std::snprintf(joined, sizeof joined, "%s", name->CStr());
            else
                std::snprintf(joined, sizeof joined, "%s/%s", entry.buttonName, name->CStr());
            std::memcpy(entry.buttonName, joined, kButtonNameCharacters);
            entry.buttonName[kButtonNameCharacters] = '\0';
        }
    }
}

int32_t NtUIWinButtonConfig::GetActionCount(int32_t player) {
    const ButtonConfiguration* config = UI_GetButtonConfiguration(player);
    return config != nullptr ? config->actionCount : 0;
}

const char* NtUIWinButtonConfig::GetActionName(int32_t player, int32_t action) {
    const ButtonConfigEntry* entry = ButtonEntryOf(player, action);
    return entry != nullptr ? ShellLocalText(entry->nameTextId) : "";
}

const char* NtUIWinButtonConfig::GetButtonName(int32_t player, int32_t action) {
    const ButtonConfigEntry* entry = ButtonEntryOf(player, action);
    // The pointer leads into the player's entry, so its text changes with the next
    // RefreshButtonNames.
    return entry != nullptr ? entry->buttonName : "";
}

// Binds nothing yet: it records the action that the following CaptureButton calls will bind to.
void NtUIWinButtonConfig::MapButton(int32_t player, int32_t action) {
    if (ButtonEntryOf(player, action) == nullptr) return;
    UI_GetButtonConfiguration(player)->pendingAction = action;
    INPUT_UpdateAllControllers();
}

// Takes away at most one source per call, the last removable one first. The configuration counts
// as changed even when no source was found.
void NtUIWinButtonConfig::UnmapButton(int32_t player, int32_t action) {
    const ButtonConfigEntry* entry = ButtonEntryOf(player, action);
    if (entry == nullptr) return;
    ButtonConfiguration& config = *UI_GetButtonConfiguration(player);
    if (InputRemapDevice* device = ButtonConfig_Device(config))
        RemoveFirstPlainMappingSource(*device, static_cast<uint32_t>(entry->actionId), {2, 1, 0});
    config.changed = 1;
    RefreshButtonNames(config);
}

// False means call again; true means the capture is over, because a control was bound, Escape was
// pressed, or the player has no controller or device. A navigation key returns false and so leaves
// the capture open.
bool NtUIWinButtonConfig::CaptureButton(int32_t player) {
    ButtonConfiguration* config = UI_GetButtonConfiguration(player);
    if (config == nullptr) return true;
    WakePrimaryInputDevice(*config);
    InputController* controller = ButtonConfig_Controller(*config);
    InputRemapDevice* device = ButtonConfig_Device(*config);
    if (controller == nullptr || device == nullptr) return true;
    if (config->waitForRelease != 0) {
        // The call that sees the release still returns false, so a press counts from the next call
        // on.
        if (!controller->FindButtonInState(kButtonHeldMask)) config->waitForRelease = 0;
        return false;
    }
    if (!controller->FindButtonInState(kButtonPressedMask)) return false;
    if (device->GetControlCount() <= kFirstCapturedControl) return true;
    // The count is read again each time: a binding never changes it, but
    // nothing here relies on that.
    for (uint32_t c = kFirstCapturedControl; c < device->GetControlCount() && c < controller->buttonCount; ++c) {
        if ((static_cast<uint32_t>(controller->GetButtonTransition(c)) & kButtonPressedMask) == 0) continue;
        if (c == kEscapeControl) return true;
        if (IsMenuNavigationControl(c)) return false;
        // The loop goes on after a binding: further controls pressed in the same frame are handed
        // on too, until Escape or a navigation key stops it.
        BindCapturedControl(*config, *device, c);
    }
    // Also reached when no control from 64 up was pressed; the capture then ends with nothing
    // bound.
    return true;
}

// The waitForRelease flag is lowered by CaptureButton or by building the entries again, so this
// stays false until one of them has run, even with no button down. A missing controller counts as
// released, an invalid player does not.
bool NtUIWinButtonConfig::AreButtonsReleased(int32_t player) {
    const ButtonConfiguration* config = UI_GetButtonConfiguration(player);
    if (config == nullptr || config->waitForRelease != 0) return false;
    const InputController* controller = ButtonConfig_Controller(*config);
    return controller == nullptr || !controller->FindButtonInState(kButtonHeldMask);
}

bool NtUIWinButtonConfig::IsConfigChanged(int32_t player) {
    const ButtonConfiguration* config = UI_GetButtonConfiguration(player);
    return config != nullptr && config->changed != 0;
}

// Clears the device's mappings before applying the default set for the first or second player. The
// changed flag is left as it was, unlike after a binding or an unmapping.
void NtUIWinButtonConfig::ResetButtonDefaults(int32_t player) {
    ButtonConfiguration* config = UI_GetButtonConfiguration(player);
    if (config == nullptr) return;
    if (InputRemapDevice* device = ButtonConfig_Device(*config)) {
        device->ResetMappings();
        device->ApplyDefaultMapping(config->player == 1);
    }
    RefreshButtonNames(*config);
}

namespace ui_button_config_natives {

using namespace qel;

int32_t ButtonPlayerArg(int32_t argc, const uint32_t* args) { return ArgI(argc, args, 0); }

void ButtonActionCount(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // Too few arguments leave the result unwritten; the other natives with a result do the same.
    if (argc > 0) ResultI(result, NtUIWinButtonConfig::GetActionCount(ButtonPlayerArg(argc, args)));
}
void ButtonActionName(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 1) ResultStr(result, NtUIWinButtonConfig::GetActionName(ArgI(argc, args, 0), ArgI(argc, args, 1)));
}
void ButtonNameText(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 1) ResultStr(result, NtUIWinButtonConfig::GetButtonName(ArgI(argc, args, 0), ArgI(argc, args, 1)));
}
void MapButtonNative(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (argc > 1) NtUIWinButtonConfig::MapButton(ArgI(argc, args, 0), ArgI(argc, args, 1));
}
void UnmapButtonNative(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (argc > 1) NtUIWinButtonConfig::UnmapButton(ArgI(argc, args, 0), ArgI(argc, args, 1));
}
void CaptureButtonNative(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultB(result, NtUIWinButtonConfig::CaptureButton(ButtonPlayerArg(argc, args)));
}
void ButtonsReleasedNative(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultB(result, NtUIWinButtonConfig::AreButtonsReleased(ButtonPlayerArg(argc, args)));
}
void ConfigChangedNative(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultB(result, NtUIWinButtonConfig::IsConfigChanged(ButtonPlayerArg(argc, args)));
}
void ButtonDefaultsNative(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (argc > 0) NtUIWinButtonConfig::ResetButtonDefaults(ButtonPlayerArg(argc, args));
}

const NativeRowList& ButtonConfigRows() {
    static const NativeRowList rows = [] {
        // The table holds functions without names, so a native is known by its position alone and
        // the order must be kept.
        const ImmediateNative table[9] = {ButtonActionCount, ButtonActionName, ButtonNameText, MapButtonNative,     UnmapButtonNative,
                                          CaptureButtonNative,     ButtonsReleasedNative,   ConfigChangedNative,    ButtonDefaultsNative};
        return UiRowsOf(table);
    }();
    return rows;
}

// A word value whose construction builds both configurations again.
class ButtonConfigScriptType final : public UiWordValueScriptType {
public:
    using UiWordValueScriptType::UiWordValueScriptType;
    void ConstructValue(void* address, const void* source) override {
        // The base constructs the value first. The rebuild then resets the entries and any wait
        // for release but leaves the device's mappings alone, so the player's bindings survive it.
        UiWordValueScriptType::ConstructValue(address, source);
        UI_RebuildButtonConfigurations();
    }
};

NativeScriptType* MakeButtonConfigType(const NativeTypeRow& row) { return new ButtonConfigScriptType(row); }

}  // namespace ui_button_config_natives

void UI_RegisterButtonConfigClass() {
    // Both calls use the same class name, which ties the type's factory to its native rows.
    qel::RegisterNativeClassFactory("NtUIWinButtonConfig", &ui_button_config_natives::MakeButtonConfigType);
    qel::AddNativeRows("NtUIWinButtonConfig", &ui_button_config_natives::ButtonConfigRows);
}
