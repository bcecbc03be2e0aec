#include "input/input_devices.h"

#include <strings.h>

#include <memory>

#include "core/options/game_options.h"
#include "input/input_actions.h"
#include "input/input_freeze.h"
#include "input/pad_state.h"
#include "platform/window/window_system.h"

namespace {

std::unique_ptr<InputDevice> g_player1;
std::unique_ptr<InputDevice> g_player2;
bool g_inputEnabled = false;
InputRemapStore g_remapStore;
int32_t g_bindingTable = 0;
bool g_rumbleEnabled = true;
PadshockRecord g_padshock[kPadshockPads] = {};
std::vector<InputGuid> g_controllers;

struct DefaultBinding {
    uint16_t button;
    uint16_t source;
    bool fixed;
    bool pad;
};

// Player 1's keyboard and mouse layout (sources: 96 + mouse button,
// 128 + keyboard scan code).
constexpr DefaultBinding kKeyboardMouseDefaults[] = {
    {16, 333, true, false}, {17, 331, true, false}, {18, 336, true, false}, {19, 328, true, false},
    {5, 96, false, false},  {0, 186, false, false}, {2, 184, false, false}, {3, 185, false, false},
    {5, 147, false, false}, {6, 157, false, false}, {7, 170, false, false}, {10, 129, false, false},
    {11, 339, false, false}, {12, 130, false, false}, {13, 132, false, false}, {14, 131, false, false},
    {15, 133, false, false}, {16, 160, false, false}, {17, 158, false, false}, {18, 159, false, false},
    {19, 145, false, false}, {21, 143, false, false}, {20, 174, false, false}, {1, 97, false, false},
    {2, 98, false, false},  {22, 148, false, true},  {23, 146, false, true},
};

constexpr int kNone = -1;
struct PadLayout {
    const char* name;
    int16_t buttons[16];
    int16_t axis2, axis3;
};
constexpr PadLayout kPadLayouts[] = {
    {"Xbox 360 Controller", {64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79}, 10, 11},
    {"ff0c06a3-0000-0000-0000-504944564944", {65, 64, 67, 66, 70, 71, 68, 69, 72, 73, 75, 74, 76, 78, 79, 77}, 10, 11},
    {"88660925-0000-0000-0000-504944564944", {64, 67, 65, 66, 70, 71, 68, 69, 74, 75, 72, 73, 76, 78, 79, 77}, 11, 10},
    {"06676666-0000-0000-0000-504944564944", {64, 67, 65, 66, 70, 71, 68, 69, 74, 75, 72, 73, 76, 78, 79, 77}, 10, 11},
    {"00010e8f-0000-0000-0000-504944564944", {64, 67, 65, 66, 70, 71, 68, 69, 74, 75, 72, 73, 80, 82, 83, 81}, 11, 10},
    {"010906a3-0000-0000-0000-504944564944", {65, 64, 67, 66, 70, 71, 68, 69, 72, 73, 75, 74, 76, 78, 79, 77}, 11, 10},
    {"028e045e-0000-0000-0000-504944564944",
     {67, 66, 65, 64, 68, 69, kNone, 72, kNone, 73, 71, 70, 74, 76, 77, 75},
     11,
     12},
};

bool IsTerminator(const ButtonMapping& m, uint32_t button) { return m.source == button && m.fixed == 1; }

void (*s_keepControlLayout)(uint16_t layout) = nullptr;

int32_t ApplyControlLayoutOption(float value) {
    const int32_t index = static_cast<int32_t>(value);
    if (s_keepControlLayout != nullptr) s_keepControlLayout(static_cast<uint16_t>(index));
    if (INPUT_IsInitialised()) INPUT_SelectBindingTable(index);
    return 0;
}

template <bool Player2, uint32_t Axis>
int32_t ApplyAxisInvertedOption(float value) {
    SetInputAxisInverted(Player2, Axis, value != 0.0f);
    return 0;
}

}  // namespace

void INPUT_SetControlLayoutKeeper(void (*keep)(uint16_t layout)) { s_keepControlLayout = keep; }

void InputDevice::ResetMappings() {
    for (uint32_t b = 0; b < kInputButtonCount; ++b) {
        for (ButtonMapping& m : buttonMap[b]) m = {};
        buttonMap[b][0] = {static_cast<uint16_t>(b), 1, 0};
    }
    for (uint32_t a = 0; a < kInputAxisCount; ++a) {
        for (int32_t& s : axisMap[a]) s = 0;
        axisMap[a][0] = static_cast<int32_t>(a);
        inverted[a] = 0;
    }
    virtualStickCount = 0;
}

bool InputDevice::AddButtonMapping(uint32_t button, uint32_t source, bool pad, bool fixed) {
    if (button >= kInputButtonCount || source >= kInputButtonCount) return false;
    ButtonMapping* list = buttonMap[button];
    for (int i = 0; i < kButtonMappingSlots; ++i) {
        if (!IsTerminator(list[i], button)) continue;
        if (i == kButtonMappingSlots - 1) return false;
        list[i + 1] = list[i];
        list[i] = {static_cast<uint16_t>(source), static_cast<uint8_t>(fixed), static_cast<uint8_t>(pad)};
        return true;
    }
    return false;
}

void InputDevice::RemoveButtonMappings(uint32_t button, bool pad, bool fixed) {
    if (button >= kInputButtonCount) return;
    ButtonMapping* list = buttonMap[button];
    int out = 0;
    for (int i = 0; i < kButtonMappingSlots; ++i) {
        const ButtonMapping m = list[i];
        const bool end = IsTerminator(m, button);
        if (!end && m.pad == static_cast<uint8_t>(pad) && m.fixed == static_cast<uint8_t>(fixed)) continue;
        list[out++] = m;
        if (end) break;
    }
    for (int i = out; i < kButtonMappingSlots; ++i) list[i] = {};
}

bool InputDevice::MapAxis(uint32_t axis, int32_t source) {
    if (axis >= kInputAxisCount || (static_cast<uint32_t>(source) & 0xFF) >= kInputAxisCount) return false;
    int32_t* list = axisMap[axis];
    for (int i = 0; i < kAxisMappingSlots; ++i) {
        if (list[i] != static_cast<int32_t>(axis)) continue;
        if (i == kAxisMappingSlots - 1) return false;
        list[i + 1] = list[i];
        list[i] = source;
        return true;
    }
    return false;
}

bool InputDevice::UnmapAxis(uint32_t axis, int32_t source) {
    if (axis >= kInputAxisCount || source == static_cast<int32_t>(axis)) return false;
    int32_t* list = axisMap[axis];
    for (int i = 0; i < kAxisMappingSlots; ++i) {
        if (list[i] == static_cast<int32_t>(axis)) return false;
        if (list[i] != source) continue;
        for (int j = i; j + 1 < kAxisMappingSlots; ++j) list[j] = list[j + 1];
        list[kAxisMappingSlots - 1] = static_cast<int32_t>(axis);
        return true;
    }
    return false;
}

void InputDevice::SetAxisInverted(uint32_t axis, bool on) {
    if (axis < kInputAxisCount) inverted[axis] = on ? 1 : 0;
}

bool InputDevice::AddVirtualStick(uint32_t axisX, uint32_t axisY) {
    if (virtualStickCount >= kMaxVirtualSticks) return false;
    const int32_t k = virtualStickCount++;
    MapAxis(axisX, 0x8000 | k);
    MapAxis(axisY, 0xC000 | k);
    return true;
}

void InputDevice::ApplyDefaultMapping(bool padOnly) {
    if (!padOnly) {
        AddVirtualStick(0, 1);
        for (const DefaultBinding& d : kKeyboardMouseDefaults) AddButtonMapping(d.button, d.source, d.pad, d.fixed);
    }
    if (strcasecmp(name.c_str(), kNoPadDeviceName) == 0) return;
    MapAxis(0, 8);
    MapAxis(1, 9);
    for (const PadLayout& layout : kPadLayouts) {
        if (strcasecmp(name.c_str(), layout.name) != 0) continue;
        for (uint32_t b = 0; b < 16; ++b)
            if (layout.buttons[b] != kNone) AddButtonMapping(b, static_cast<uint32_t>(layout.buttons[b]), true, false);
        MapAxis(2, layout.axis2);
        MapAxis(3, layout.axis3);
        return;
    }
    // An unknown pad keeps its own button indices; this layer names no pad
    // buttons, so only the left stick is mapped.
}

InputGuid InputGuidFromBytes(const uint8_t bytes[16]) {
    InputGuid g;
    g.data1 = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    g.data2 = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
    g.data3 = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
    for (int i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
    return g;
}

void InputDevice::AssignPad(int32_t mode, const InputGuid* guid) {
    if (mode == kPadModeGuid && guid) {
        padMode = kPadModeGuid;
        padGuid = *guid;
    } else {
        padMode = kPadModeNone;
        padGuid = InputGuid{};
    }
    INPUT_UpdateAllControllers();
}

int32_t INPUT_GetControllerCount() { return static_cast<int32_t>(g_controllers.size()); }

const InputGuid* INPUT_GetControllerGuid(int32_t index) {
    return index >= 0 && index < INPUT_GetControllerCount() ? &g_controllers[static_cast<size_t>(index)] : nullptr;
}

void INPUT_SetControllers(const std::vector<InputGuid>& guids) { g_controllers = guids; }

bool InitInput() {
    if (!g_inputEnabled) {
        g_controllers.clear();
        for (const std::array<uint8_t, 16>& bytes : qel::ListJoystickGuids())
            g_controllers.push_back(InputGuidFromBytes(bytes.data()));
    }
    if (!g_player1) {
        g_player1 = std::make_unique<InputDevice>();
        g_player1->name = kNoPadDeviceName;
        g_player1->ResetMappings();
        g_player1->ApplyDefaultMapping(false);
    }
    if (!g_player2) {
        g_player2 = std::make_unique<InputDevice>();
        g_player2->name = kNoPadDeviceName;
        g_player2->player2 = true;
        g_player2->ResetMappings();
        g_player2->ApplyDefaultMapping(true);
    }
    g_inputEnabled = true;
    return true;
}

InputDevice* InputGetPlayerDevice(bool player2) { return player2 ? g_player2.get() : g_player1.get(); }

bool INPUT_IsInitialised() { return g_inputEnabled; }

int INPUT_UpdateAllControllers() { return 0; }

// Everything a controller carries from one frame to the next goes: the saved
// depth, both players' action states with their new-press bits, the analog
// values and the held-button edges. The bindings stay.
void INPUT_ClearAllControllers() {
    INPUT_ResetSuspendCount();
    INPUT_ClearActionStates();
    INPUT_GetAnalogState() = InputAnalogState{};
    INPUT_ClearPressedEdges();
}

void InputSetRemapStore(const InputRemapStore& store) { g_remapStore = store; }

void InputLoadRemapSettings() {
    for (InputDevice* d : {g_player1.get(), g_player2.get()}) {
        if (!d) continue;
        d->ResetMappings();
        if (g_remapStore.load)
            g_remapStore.load(*d, d->player2 ? kSecondaryInputRemapKey : kInputRemapKey);
        else
            d->ApplyDefaultMapping(d->player2);
    }
}

void InputSaveRemapSettings() {
    if (!g_remapStore.save) return;
    if (g_player1) g_remapStore.save(*g_player1, kInputRemapKey);
    if (g_player2) g_remapStore.save(*g_player2, kSecondaryInputRemapKey);
}

void InputRelease() {
    g_player1.reset();
    g_player2.reset();
    g_inputEnabled = false;
}

void ShutdownInputDevices() { InputRelease(); }

void SetInputAxisInverted(bool player2, uint32_t axis, bool on) {
    InputDevice* d = InputGetPlayerDevice(player2);
    if (d && (axis == 2 || axis == 3)) d->SetAxisInverted(axis, on);
}

void INPUT_SelectBindingTable(int32_t index) { g_bindingTable = index; }
int32_t INPUT_GetBindingTable() { return g_bindingTable; }

void PadshockSetEnabled(bool on) { g_rumbleEnabled = on; }
bool PadshockIsEnabled() { return g_rumbleEnabled; }

void PadshockStartShock1(int32_t pad, int32_t strength, int32_t duration) {
    if (pad < 0 || pad >= kPadshockPads) return;
    PadshockRecord& r = g_padshock[pad];
    ++r.starts;
    r.strength = strength;
    r.duration = duration;
    r.suspended = false;
}

void PadshockStopAll(int32_t mode) {
    for (PadshockRecord& r : g_padshock) {
        if (mode == 0) {
            r.strength = 0;
            r.duration = 0;
            r.suspended = false;
        } else if (r.duration > 0) {
            r.suspended = true;
        }
    }
}

const PadshockRecord* PadshockGetRecord(int32_t pad) {
    return pad >= 0 && pad < kPadshockPads ? &g_padshock[pad] : nullptr;
}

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

bool XInputAvailable() { return false; }
bool XInputGetState(int pad) { return INPUT_IsPadActive(pad); }
