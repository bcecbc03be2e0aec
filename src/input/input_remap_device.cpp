#include "input/input_remap_device.h"

#include <strings.h>

namespace {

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

uint32_t BoundedCount(int32_t count, uint32_t tableSize) {
    if (count < 0) return 0;
    return static_cast<uint32_t>(count) < tableSize ? static_cast<uint32_t>(count) : tableSize;
}

}  // namespace

InputRemapDevice::InputRemapDevice(InputDevice* wrapped) : device(wrapped) {
    if (device != nullptr) {
        buttonCount = BoundedCount(device->GetButtonCount(), kInputButtonCount);
        axisCount = BoundedCount(device->GetAxisCount(), kInputAxisCount);
    }
    ResetMappings();
}

const char* InputRemapDevice::GetName() { return device ? device->GetName() : kNoPadDeviceName; }
bool InputRemapDevice::IsXInput() { return device && device->IsXInput(); }
void InputRemapDevice::AssignPad(bool wanted, const PadId* id) {
    if (device) device->AssignPad(wanted, id);
}
const PadId* InputRemapDevice::GetAssignedPadId() { return device ? device->GetAssignedPadId() : nullptr; }
bool InputRemapDevice::IsAvailable() { return device && device->IsAvailable(); }
int32_t InputRemapDevice::PollEvents(InputEvent* out, int32_t max, bool force) {
    return device ? device->PollEvents(out, max, force) : 0;
}
uint32_t InputRemapDevice::GetTime() { return device ? device->GetTime() : 0; }
void InputRemapDevice::SetStickOptions(int32_t axis, uint8_t a, uint8_t b) {
    if (device) device->SetStickOptions(axis, a, b);
}
const qel::Utf8String* InputRemapDevice::GetButtonName(int32_t button) {
    return device ? device->GetButtonName(button) : nullptr;
}
const qel::Utf8String* InputRemapDevice::GetAxisName(int32_t axis) {
    return device ? device->GetAxisName(axis) : nullptr;
}
int32_t InputRemapDevice::GetMotorCount() { return device ? device->GetMotorCount() : 0; }
int32_t InputRemapDevice::GetFeedbackKind(int32_t motor) { return device ? device->GetFeedbackKind(motor) : 4; }
void InputRemapDevice::SetMotorStrength(int32_t motor, float strength) {
    if (device) device->SetMotorStrength(motor, strength);
}
void InputRemapDevice::ApplyVibration() {
    if (device) device->ApplyVibration();
}

void InputRemapDevice::ResetMappings() {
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

bool InputRemapDevice::AddButtonMapping(uint32_t button, uint32_t source, bool pad, bool fixed) {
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

void InputRemapDevice::RemoveButtonMappings(uint32_t button, bool pad, bool fixed) {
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

bool InputRemapDevice::MapAxis(uint32_t axis, int32_t source) {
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

bool InputRemapDevice::UnmapAxis(uint32_t axis, int32_t source) {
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

void InputRemapDevice::SetAxisInverted(uint32_t axis, bool on) {
    if (axis < kInputAxisCount) inverted[axis] = on ? 1 : 0;
}

bool InputRemapDevice::AddVirtualStick(uint32_t axisX, uint32_t axisY) {
    if (virtualStickCount >= kMaxVirtualSticks) return false;
    const int32_t k = virtualStickCount++;
    MapAxis(axisX, 0x8000 | k);
    MapAxis(axisY, 0xC000 | k);
    return true;
}

void InputRemapDevice::ApplyDefaultMapping(bool padOnly) {
    if (!padOnly) {
        AddVirtualStick(0, 1);
        for (const DefaultBinding& d : kKeyboardMouseDefaults) AddButtonMapping(d.button, d.source, d.pad, d.fixed);
    }
    const char* name = GetName();
    if (name == nullptr) name = kNoPadDeviceName;
    if (strcasecmp(name, kNoPadDeviceName) == 0) return;
    MapAxis(0, 8);
    MapAxis(1, 9);
    for (const PadLayout& layout : kPadLayouts) {
        if (strcasecmp(name, layout.name) != 0) continue;
        for (uint32_t b = 0; b < 16; ++b)
            if (layout.buttons[b] != kNone) AddButtonMapping(b, static_cast<uint32_t>(layout.buttons[b]), true, false);
        MapAxis(2, layout.axis2);
        MapAxis(3, layout.axis3);
        return;
    }
    // An unknown pad keeps its own button indices; this layer names no pad
    // buttons, so only the left stick is mapped.
}
