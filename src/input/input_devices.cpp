/*
 * Builds and tears down the two players' input stacks and applies the options that act on them. A
 * player's controller reads a remap device, which reads the player's device; these links are plain
 * pointers, so start-up builds from the bottom and normal shutdown frees from the top. The
 * controller list copies the pad table's ids after a discovery. Remapping passes through load and
 * save routines that the shell installs.
 */
#include "input/input_devices.h"

#include <memory>
#include <string>

#include "core/options/game_options.h"
#include "input/input_discovery.h"
#include "input/pad_state.h"
#include "platform/input/direct_input.h"
#include "platform/window/window_system.h"

namespace {

std::unique_ptr<PCCommonGamepadDevice> g_players[2];
std::unique_ptr<InputRemapDevice> g_remap[2];
InputRemapStore g_remapStore;
// Separate from gPadTable: INPUT_SetControllers replaces this list and leaves the table, and so
// the product names, as they were.
std::vector<InputGuid> g_controllers;
// The options menus' right-stick choices per player and the current choice.
std::vector<RightStickPair> g_rightStickChoices[2];
int32_t g_rightStick[2] = {0, 0};

const char* RemapKey(int32_t player) { return player == 1 ? kSecondaryInputRemapKey : kInputRemapKey; }

void (*s_keepControlLayout)(uint16_t layout) = nullptr;

// The value is truncated, so 2.0 selects table 2. The keeper is told even before input has
// started; the binding table is switched only afterwards.
int32_t ApplyControlLayoutOption(float value) {
    const int32_t index = static_cast<int32_t>(value);
    if (s_keepControlLayout != nullptr) s_keepControlLayout(static_cast<uint16_t>(index));
    if (INPUT_IsInitialised()) INPUT_SelectBindingTable(index);
    return 0;
}

// An option routine receives nothing but the value, so player and axis are fixed as template
// arguments, giving each option its own plain function.
template <bool Player2, uint32_t Axis>
int32_t ApplyAxisInvertedOption(float value) {
    SetInputAxisInverted(Player2, Axis, value != 0.0f);
    return 0;
}

// Both lists are rebuilt together because each leaves out the pad the other player prefers.
void RebuildBothPadChoices() {
    INPUT_RebuildPadChoices(g_players[0].get());
    INPUT_RebuildPadChoices(g_players[1].get());
}

}  // namespace

void INPUT_SetControlLayoutKeeper(void (*keep)(uint16_t layout)) { s_keepControlLayout = keep; }

int32_t INPUT_GetControllerCount() { return static_cast<int32_t>(g_controllers.size()); }

const InputGuid* INPUT_GetControllerGuid(int32_t index) {
    return index >= 0 && index < INPUT_GetControllerCount() ? &g_controllers[static_cast<size_t>(index)] : nullptr;
}

void INPUT_SetControllers(const std::vector<InputGuid>& guids) { g_controllers = guids; }

const char* GameControllerList::ProductName(int32_t n) {
    if (n < 0 || static_cast<size_t>(n) >= gPadTable.size() || !gPadTable[static_cast<size_t>(n)].name) return nullptr;
    return gPadTable[static_cast<size_t>(n)].name->CStr();
}

void GameControllerList::Enumerate() {
    // INPUT_DiscoverDevices ends the process without the interface, so this test has to come
    // first.
    if (gDirectInput == nullptr) return;
    INPUT_DiscoverDevices();
    g_controllers.clear();
    for (const PadTableEntry& e : gPadTable) g_controllers.push_back(GuidFromPadId(e.id));
}

void INPUT_CreateDevices() {
    if (gDirectInput == nullptr) gDirectInput = qel::CreateDirectInput();
    // Leaves the player devices unmade, which INPUT_Init takes as failure.
    if (gDirectInput == nullptr) return;
    INPUT_LoadXInput();
    // Both devices must exist before discovery, which hands the pads to them. Existing ones are
    // kept on a repeated call.
    if (!g_players[0]) g_players[0] = std::make_unique<PCCombinationInputDevice>();
    if (!g_players[1]) g_players[1] = std::make_unique<PCSeparateGamepadDevice>();
    INPUT_SetPadDiscovery(&INPUT_DiscoverDevices, &RebuildBothPadChoices);
    // During the first INPUT_Init no remap device exists yet, so the saving and loading inside
    // discovery pass over both players.
    INPUT_DiscoverDevices();
    // The attached controllers the stored pad names are matched against.
    g_controllers.clear();
    for (const PadTableEntry& e : gPadTable) g_controllers.push_back(GuidFromPadId(e.id));
}

bool INPUT_Init() {
    gInputEnabled = true;
    gInputStateDepth = 0;
    INPUT_CreateDevices();
    if (!g_players[0]) {
        gInputEnabled = false;
        return false;
    }
    for (int32_t p = 0; p < 2; ++p) {
        const bool second = p == 1;
        g_remap[p] = std::make_unique<InputRemapDevice>(g_players[p].get());
        g_remap[p]->ApplyDefaultMapping(second);
        delete gInputControllers[p];
        gInputControllers[p] = new InputController(g_remap[p].get());
    }
    INPUT_BuildActionMaps(0);
    // Calls through each slot without a null test, relying on the loop above having filled them.
    for (InputController* c : gInputControllers) c->EnableActionGroups();
    PadshockUnloadAllLibraries();
    InputStopPadMotors(0);
    InputStopPadMotors(1);
    PadshockLoadLibrary(kPadshockDefaultLibrary, true);
    return true;
}

void InputStopPadMotors(int32_t player) {
    if (player < 0 || player > 1 || !g_players[player]) return;
    InputDevice* d = g_players[player].get();
    for (int32_t m = 0; m < d->GetMotorCount(); ++m) d->SetMotorStrength(m, 0.0f);
    // One call after the loop sends all the zero strengths together.
    d->ApplyVibration();
}

PCCommonGamepadDevice* InputGetPlayerDevice(bool second) { return g_players[second ? 1 : 0].get(); }
InputRemapDevice* InputGetRemapDevice(bool second) { return g_remap[second ? 1 : 0].get(); }
uint8_t InputGetPrimaryDeviceFlag() { return g_players[0] ? g_players[0]->active : 0; }

void InputSetRemapStore(const InputRemapStore& store) { g_remapStore = store; }

void InputLoadRemapSettings() {
    for (int32_t p = 0; p < 2; ++p) {
        InputRemapDevice* d = g_remap[p].get();
        if (!d) continue;
        const bool padOnly = p == 1;
        // Resetting first keeps mappings from an earlier load from surviving where the stored
        // settings do not mention them.
        d->ResetMappings();
        if (g_remapStore.load)
            g_remapStore.load(*d, RemapKey(p), padOnly);
        else
            d->ApplyDefaultMapping(padOnly);
    }
    INPUT_LocaliseControlNames();
}

void InputSaveRemapSettings() {
    if (!g_remapStore.save) return;
    for (int32_t p = 0; p < 2; ++p)
        if (g_remap[p]) g_remapStore.save(*g_remap[p], RemapKey(p));
}

// Works from the users down to the used: rumble, controllers, remap devices, then the players'
// devices and the hardware side.
void INPUT_Shutdown() {
    PadshockUnloadAllLibraries();
    // The rumble records drive the players' devices: not past their end.
    for (RumbleRecord& r : gRumble) r.device = nullptr;
    // Taken by reference so that the slot itself becomes null; ShutdownInputDevices tests it next.
    for (InputController*& c : gInputControllers) {
        delete c;
        c = nullptr;
    }
    for (auto& d : g_remap) d.reset();
    ShutdownInputDevices();
    gInputEnabled = false;
}

void ShutdownInputDevices() {
    gPadTable.clear();
    INPUT_SetPadDiscovery(nullptr, nullptr);
    // A controller left by a fatal exit must not read a freed device.
    for (int32_t p = 0; p < 2; ++p) {
        // After INPUT_Shutdown the controller slots are already null and this does nothing. It
        // matters when the function runs alone, with controllers and remap devices still alive.
        if (gInputControllers[p] != nullptr && g_remap[p]) g_remap[p]->device = nullptr;
    }
    // The players' devices go before the interface because the mouse, keyboard and pads they own
    // were created from it.
    g_players[1].reset();
    g_players[0].reset();
    if (gDirectInput != nullptr) {
        qel::ReleaseDirectInput(gDirectInput);
        gDirectInput = nullptr;
    }
    if (gXInputAvailable) qel::XInputUnloadLibrary();
    gXInputAvailable = false;
}

void InputSetRightStickChoices(bool player2, const RightStickPair* pairs, int32_t count) {
    std::vector<RightStickPair>& table = g_rightStickChoices[player2 ? 1 : 0];
    // Null pairs or a count of 0 or less add 0 to the pointer and leave an empty table. Choices
    // index the table directly and 0 means none, so entry 0 is a filler: three pairs offer choices
    // 1 and 2.
    table.assign(pairs, pairs + (pairs != nullptr && count > 0 ? count : 0));
}

int32_t InputGetRightStickSource(bool player2) { return g_rightStick[player2 ? 1 : 0]; }

// Going from choice 1 to 2 unmaps pair 1 from logical axes 2 and 3, then maps pair 2 there. Choice
// 0, or one past the table, only unmaps. The old pair is looked up in the present table, so that
// table must still hold the pairs that were mapped.
void InputSetRightStickSource(bool player2, int32_t choice) {
    const int32_t p = player2 ? 1 : 0;
    const std::vector<RightStickPair>& table = g_rightStickChoices[p];
    auto pair = [&](int32_t c) -> const RightStickPair* {
        return c > 0 && static_cast<size_t>(c) < table.size() ? &table[static_cast<size_t>(c)] : nullptr;
    };
    if (choice == g_rightStick[p]) return;
    InputRemapDevice* d = InputGetRemapDevice(player2);
    if (d != nullptr) {
        // Unmapping comes first: if both pairs share a source axis, doing it last would remove the
        // new mapping.
        if (const RightStickPair* old = pair(g_rightStick[p])) {
            d->UnmapAxis(2, old->x);
            d->UnmapAxis(3, old->y);
        }
        if (const RightStickPair* now = pair(choice)) {
            d->MapAxis(2, now->x);
            d->MapAxis(3, now->y);
            // The inversion options are read again here, so the newly mapped axes start with the
            // player's current setting.
            d->SetAxisInverted(2, GetGameOption(player2 ? 153 : 151) != 0.0f);
            d->SetAxisInverted(3, GetGameOption(player2 ? 154 : 152) != 0.0f);
        }
    }
    g_rightStick[p] = choice;
}

void SetInputAxisInverted(bool player2, uint32_t axis, bool on) {
    InputRemapDevice* d = InputGetRemapDevice(player2);
    if (d && (axis == 2 || axis == 3)) d->SetAxisInverted(axis, on);
}

// Options 151 to 154 are the same ones InputSetRightStickSource reads back, so the numbers in both
// places must change together.
void INPUT_RegisterGameOptions() {
    static const GameOptionRoutine kRoutines[] = {
        {19, &ApplyControlLayoutOption},
        {151, &ApplyAxisInvertedOption<false, 2>},
        {152, &ApplyAxisInvertedOption<false, 3>},
        {153, &ApplyAxisInvertedOption<true, 2>},
        {154, &ApplyAxisInvertedOption<true, 3>},
    };
    RegisterGameOptionRoutines(kRoutines);
}

bool XInputAvailable() { return gXInputAvailable; }

bool XInputGetState(int pad) {
    qel::XInputState state;
    // The range test precedes the cast, which would turn -1 into a huge index. A result of 0 means
    // connected; the state itself is discarded.
    return gXInputAvailable && pad >= 0 && pad < 4 && qel::XInputGetState(static_cast<uint32_t>(pad), &state) == 0;
}
