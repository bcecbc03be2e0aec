/*
 * Turns the raw events of one wrapped input device into logical button and axis events through a
 * list of sources per control. A poll runs in a fixed order: raw events are stored, logical
 * buttons are worked out, the virtual sticks are moved by those buttons, and the axes come last
 * because they may read both. Each list ends at an entry naming the control itself, and the
 * editing methods keep that entry in place because the readers stop there. ResetMappings makes the
 * empty lists that ApplyDefaultMapping then fills. The sticks' time step comes from one clock
 * reading kept for the whole file.
 */
#include "input/input_remap_device.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/debug/debug_channels.h"
#include "core/string/utf8_string.h"
#include "input/scripted_input.h"
#include "platform/os/clock.h"

namespace {

// The flags stand here as fixed then pad, while AddButtonMapping takes pad then fixed. The row
// {16, 333, true, false} is a fixed entry outside the pad layout.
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

// Marks a logical button that a layout leaves without a pad source. It must be tested before the
// cast to unsigned in ApplyDefaultMapping.
constexpr int kNone = -1;
// Pad buttons arrive at 64 + n in the player device, its axes at 8 + n.
constexpr uint32_t kPadButtonSource = 64;
constexpr uint32_t kPadAxisSource = 8;
// buttons[b] is the source of logical button b; axis2 and axis3 are the sources of logical axes 2
// and 3. Axes 0 and 1 need no field, since they get sources 8 and 9 whatever the layout.
struct PadLayout {
    const char* name;
    int16_t buttons[16];
    int16_t axis2, axis3;
};
// Looked up by device name without regard to case. In the second row buttons[0] is 65, so logical
// button 0 is driven by pad button 1 (64 + 1).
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

// The fixed test matters for button 0: its blank slots are all zero, so their source equals the
// button, and only fixed 1 tells the real end from a blank.
bool IsTerminator(const ButtonMapping& m, uint32_t button) { return m.source == button && m.fixed == 1; }

// Bit 15 marks a virtual stick and bit 31 a button pair, so 8 passes while 0x8000 and negative
// codes fail.
bool IsPlainAxis(int32_t source) { return (static_cast<uint32_t>(source) & kNotRealAxisBits) == 0; }

// The wrapped device is read in batches of this many events.
constexpr int32_t kRemapReadBatch = 512;
// Caps one poll at 8 * 512 = 4096 events from the wrapped device.
constexpr int32_t kRemapMaxBatches = 8;

// Bounds a device's count to 0..tableSize, so that later index checks against buttonCount and
// axisCount also keep within the arrays.
uint32_t BoundedCount(int32_t count, uint32_t tableSize) {
    if (count < 0) return 0;
    return static_cast<uint32_t>(count) < tableSize ? static_cast<uint32_t>(count) : tableSize;
}

}  // namespace

InputRemapDevice::InputRemapDevice(InputDevice* wrapped) : device(wrapped) {
    // Without a device the counts keep the full table sizes given in the header, so the mappings
    // can still be edited.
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
uint32_t InputRemapDevice::GetTime() { return device ? device->GetTime() : 0; }

void InputRemapDevice::SetStickOptions(int32_t axis, uint8_t a, uint8_t b) {
    if (!device || axis < 0 || static_cast<uint32_t>(axis) >= axisCount) return;
    // The options go to the physical axes behind the logical one. With axisMap[0] = {0x8000, 8, 0}
    // the stick code is passed over, axis 8 gets them and the 0 ends the walk.
    for (int32_t source : axisMap[axis]) {
        if (source == axis) break;
        if (IsPlainAxis(source)) device->SetStickOptions(source, a, b);
    }
}

bool InputRemapDevice::IsStandardPadButton(int32_t button) {
    if (!device || button < 0 || static_cast<uint32_t>(button) >= buttonCount) return false;
    for (const ButtonMapping& m : buttonMap[button]) {
        // Asked before the end test, so the button's own index is tried too, as the last source.
        if (device->IsStandardPadButton(m.source)) return true;
        if (IsTerminator(m, static_cast<uint32_t>(button))) break;
    }
    return false;
}

const qel::Utf8String* InputRemapDevice::GetButtonName(int32_t button) {
    if (!device || button < 0 || static_cast<uint32_t>(button) >= buttonCount) return nullptr;
    for (const ButtonMapping& m : buttonMap[button]) {
        const qel::Utf8String* name = device->GetButtonName(m.source);
        if (name != nullptr && device->IsStandardPadButton(m.source)) return name;
        if (IsTerminator(m, static_cast<uint32_t>(button))) break;
    }
    // Slot 0 holds the first mapping, or the button itself when nothing is mapped.
    return device->GetButtonName(buttonMap[button][0].source);
}

const qel::Utf8String* InputRemapDevice::GetControlInfo(uint32_t control) {
    // The control is a source number of the wrapped device, so the mapping lists are not
    // consulted. An empty name counts as none.
    if (!device || control >= buttonCount) return nullptr;
    const qel::Utf8String* name = device->GetButtonName(static_cast<int32_t>(control));
    return name != nullptr && name->CStr()[0] != '\0' ? name : nullptr;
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

int32_t InputRemapDevice::PollEvents(InputEvent* out, int32_t max, bool force) {
    if (out == nullptr || max <= 0) return 0;
    // A forced poll starts the buttons from zero, so one that the device does not report again
    // comes out released. The axis records keep their values.
    if (force) {
        std::fill(std::begin(rawButtons), std::end(rawButtons), InputRecord{});
        std::fill(std::begin(outButtons), std::end(outButtons), InputRecord{});
    }
    // The wrapped device's events, in batches until one comes back short.
    if (device != nullptr) {
        InputEvent batch[kRemapReadBatch];
        int32_t count;
        int32_t batches = 0;
        do {
            count = device->PollEvents(batch, kRemapReadBatch, force);
            // Keeps the loop within the batch whatever the device returns; a zero or negative
            // count reads nothing and ends the polling.
            count = std::min(count, kRemapReadBatch);
            for (int32_t i = 0; i < count; ++i) {
                const InputEvent& e = batch[i];
                if (e.index < 0) continue;
                const auto index = static_cast<uint32_t>(e.index);
                InputRecord* r = nullptr;
                float value = e.value;
                if (e.kind == kInputEventButton && index < buttonCount) {
                    r = &rawButtons[index];
                } else if (e.kind == kInputEventAxis && index < axisCount) {
                    r = &rawAxes[index];
                    if (inverted[index]) value = -value;
                }
                if (r == nullptr) continue;
                // A later event for the same control overwrites an earlier one, so the last value
                // in a poll counts. previous stays untouched here, because changes are measured
                // against the end of the last poll.
                r->time = e.time;
                r->sources = e.sources;
                r->value = value;
            }
            // A device that always fills the batch is not read forever.
        } while (count == kRemapReadBatch && ++batches < kRemapMaxBatches);
    }

    int32_t n = 0;
    for (uint32_t j = 0; j < buttonCount; ++j) {
        const InputRecord& own = rawButtons[j];
        // The button's own value is the floor, and a source raises it only if it changed or the
        // poll is forced. When source 96 of button 5 goes from 0 to 1, v becomes 1 and the time is
        // that of source 96.
        float v = own.value;
        uint32_t t = own.time;
        bool changed = own.value != own.previous;
        for (const ButtonMapping& m : buttonMap[j]) {
            if (IsTerminator(m, j)) break;
            if (m.source >= buttonCount) continue;
            const InputRecord& src = rawButtons[m.source];
            if (src.value == src.previous && !force) continue;
            v = std::max(v, src.value);
            t = src.time;
            changed = true;
        }
        InputRecord& o = outButtons[j];
        m_outChanged[j] = changed;
        // An unchanged button keeps its stored value, which is how a key held without new events
        // stays pressed.
        if (changed) {
            o.previous = o.value;
            o.value = v;
            o.time = t;
        }
        // Buttons are reported whether they changed or not, as long as out has room. Past max the
        // loop still runs, because the sticks and axes read outButtons.
        if (n < max) out[n++] = InputEvent{kInputEventButton, static_cast<int32_t>(j), o.time, o.value, own.sources};
    }

    // Must stand between the two loops: the sticks read the outButtons just written, and the axes
    // read the sticks' new x and y. Source 333 thus reaches button 16, stick 0 and axis 0 within
    // one poll.
    UpdateVirtualSticks();

    for (uint32_t j = 0; j < axisCount; ++j) {
        const InputRecord& own = rawAxes[j];
        // lo and hi gather the extremes of the sources whether they changed or not, unlike the
        // button loop; changed only decides whether the axis is reported.
        float lo = own.value, hi = own.value;
        uint32_t t = own.time;
        bool changed = own.value != own.previous;
        for (int32_t source : axisMap[j]) {
            if (source == static_cast<int32_t>(j)) break;
            if (source < 0) {
                // A pair of logical buttons: positive in the low half, negative above.
                const uint32_t positive = static_cast<uint32_t>(source) & 0xFFFF;
                // The mask drops the sign bit. For 0x80110010 positive is 0x10 = 16 and negative
                // is 0x11 = 17, so button 16 pushes the axis up and button 17 pushes it down.
                const uint32_t negative = (static_cast<uint32_t>(source) >> 16) & 0x7FFF;
                if (positive < buttonCount) {
                    hi = std::max(hi, outButtons[positive].value);
                    if (m_outChanged[positive]) {
                        changed = true;
                        t = rawButtons[positive].time;
                    }
                }
                if (negative < buttonCount) {
                    lo = std::min(lo, -outButtons[negative].value);
                    if (m_outChanged[negative]) {
                        changed = true;
                        t = rawButtons[negative].time;
                    }
                }
            } else if ((source & 0x8000) != 0) {
                const int32_t k = source & 0xFF;
                if (k >= virtualStickCount) continue;
                const VirtualStick& stick = virtualSticks[k];
                const bool isY = (source & 0x4000) != 0;
                const float value = isY ? stick.y : stick.x;
                lo = std::min(lo, value);
                hi = std::max(hi, value);
                // A stick has no event of its own, so movement is found against the output saved
                // at the end of the last poll and stamped with the device's time.
                if (value != (isY ? stick.savedY : stick.savedX)) {
                    changed = true;
                    t = GetTime();
                }
            } else if (static_cast<uint32_t>(source) < axisCount) {
                const InputRecord& src = rawAxes[source];
                lo = std::min(lo, src.value);
                hi = std::max(hi, src.value);
                if (src.value != src.previous) {
                    changed = true;
                    t = src.time;
                }
            }
        }
        if (!changed && !force) continue;
        // The end farther from zero wins: lo = -0.8 and hi = 0.5 report -0.8. Equal magnitudes go
        // to hi.
        float value = std::fabs(hi) < std::fabs(lo) ? lo : hi;
        if (inverted[j]) value = -value;
        if (n < max) out[n++] = InputEvent{kInputEventAxis, static_cast<int32_t>(j), t, value, own.sources};
    }

    // Makes this poll's values the base for the next. It has to follow both loops, since one
    // source can feed several controls and each compares value with previous.
    for (uint32_t j = 0; j < buttonCount; ++j) rawButtons[j].previous = rawButtons[j].value;
    for (uint32_t j = 0; j < axisCount; ++j) rawAxes[j].previous = rawAxes[j].value;
    for (int32_t k = 0; k < virtualStickCount; ++k) {
        virtualSticks[k].savedX = virtualSticks[k].x;
        virtualSticks[k].savedY = virtualSticks[k].y;
    }
    return n;
}

namespace {

// The stopwatch of the virtual sticks, shared by every remap device: the
// clock reading of the previous update.
int64_t s_stickTicks = -1;

// Frames of 1/30 s since the previous virtual-stick update.
float StickStep() {
    const int64_t now = qel::QueryClockTicks();
    // The first update after a reset has no earlier reading, so it measures from now and yields 0.
    const int64_t before = s_stickTicks < 0 ? now : s_stickTicks;
    // Stored before the early return, so that after a clock set back the next step is measured
    // from the new reading.
    s_stickTicks = now;
    // A clock set back (tests) counts as no time.
    if (now < before) return 0.0f;
    // Half a second gives 0.5 * 30 = 15 frames.
    return static_cast<float>(static_cast<double>(now - before) * 30.0 / static_cast<double>(qel::QueryClockFrequency()));
}

// The stick's angle in turns by its direction bits (left 1, right 2, up 4, down 8).
float AngleOfDirections(uint32_t bits) {
    switch (bits) {
        case 1: return 0.5f;
        case 2: return 0.0f;
        case 4: return 0.25f;
        case 5: return 0.375f;
        case 6: return 0.125f;
        case 8: return 0.75f;
        case 9: return 0.625f;
        case 10: return 0.875f;
        default: return 0.0f;
    }
}

}  // namespace

void InputResetVirtualStickClock() { s_stickTicks = -1; }

void InputRemapDevice::UpdateVirtualSticks() {
    // Read once, before the loop, so that both sticks advance by the same step; a reading per
    // stick would leave the second almost no time.
    const float dt = StickStep();
    for (int32_t k = 0; k < virtualStickCount; ++k) {
        if (keyboardStickMode > kKeyboardStickRampMode)
            UpdateStickRamp(virtualSticks[k], dt);
        else
            UpdateStickAngle(virtualSticks[k], dt);
    }
}

void InputRemapDevice::UpdateStickAngle(VirtualStick& s, float dt) {
    const bool left = Pressed(s.left), right = Pressed(s.right), up = Pressed(s.up), down = Pressed(s.down);
    if (!left && !right && !up && !down) {
        // The magnitude survives a short release, so tapping between directions does not undo
        // walking. After more than 5 frames, about 1/6 s, it returns to full.
        s.idleTime += dt;
        if (s.idleTime > 5.0f) s.magnitude = 1.0f;
        s.x = s.y = 0.0f;
        return;
    }
    s.idleTime = 0.0f;
    // Going from 1.0 down to the walking floor of 0.35 takes 0.65 / 0.0534375, about 12.2 frames
    // or 0.4 s, and climbing back takes as long.
    const float step = 0.0534375f * dt;
    const bool walking = s.walk < buttonCount && outButtons[s.walk].value >= 0.5f;
    s.magnitude = walking ? std::max(s.magnitude - step, 0.35f) : std::min(s.magnitude + step, 1.0f);
    // Opposite directions held together: the one pressed later counts.
    uint32_t bits = 0;
    // Equal times go to left here and to up below.
    if (left && right)
        bits |= outButtons[s.left].time >= outButtons[s.right].time ? 1u : 2u;
    else
        bits |= left ? 1u : (right ? 2u : 0u);
    if (up && down)
        bits |= outButtons[s.up].time >= outButtons[s.down].time ? 4u : 8u;
    else
        bits |= up ? 4u : (down ? 8u : 0u);
    s.angle = AngleOfDirections(bits);
    constexpr double kTwoPi = 6.283185307179586;
    s.x = static_cast<float>(std::cos(kTwoPi * s.angle)) * s.magnitude;
    // y grows downward, hence the minus: up is a quarter turn with sine 1, so y is -magnitude. On
    // a diagonal x and y are each about 0.707 of the magnitude.
    s.y = -static_cast<float>(std::sin(kTwoPi * s.angle)) * s.magnitude;
}

// Each axis grows by 0.09 per frame on its own, reaching full in about 11.1 frames or 0.37 s, so a
// diagonal can hold 1 on both. The walk button is not read in this mode.
void InputRemapDevice::UpdateStickRamp(VirtualStick& s, float dt) {
    auto ramp = [dt](float& value, float& marker, bool negative, bool positive) {
        if (!negative && !positive) {
            value = 0.0f;
            marker = 0.0f;
        } else if (negative) {
            // A direct reversal restarts from the centre: at value 0.6 with marker 1, the negative
            // side first sets 0 and then steps down. With both sides held the negative one wins,
            // being tested first.
            if (marker > 0.5f) value = 0.0f;
            value -= 0.09f * dt;
            marker = -1.0f;
        } else {
            if (marker < -0.5f) value = 0.0f;
            value += 0.09f * dt;
            marker = 1.0f;
        }
        value = std::clamp(value, -1.0f, 1.0f);
    };
    ramp(s.x, s.markerX, Pressed(s.left), Pressed(s.right));
    ramp(s.y, s.markerY, Pressed(s.up), Pressed(s.down));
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
    // The axis codes that named the sticks are wiped above, so their numbers can be given out
    // again.
    virtualStickCount = 0;
}

bool InputRemapDevice::AddButtonMapping(uint32_t button, uint32_t source, bool pad, bool fixed) {
    if (button >= buttonCount || source >= buttonCount) return false;
    ButtonMapping* list = buttonMap[button];
    for (int i = 0; i < kButtonMappingSlots; ++i) {
        if (!IsTerminator(list[i], button)) continue;
        if (i == kButtonMappingSlots - 1) return false;
        // The end entry moves down and the new source takes its slot, so sources stay in the order
        // added. Button 5 grows from {5} to {96, 5} and {96, 147, 5}; once a pad adds 69, the end
        // sits in slot 3 and further adds fail.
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
    // Compacts in place: out never passes i, so no unread entry is overwritten. Removing the pad
    // entries that are not fixed from {96, 147, 69, 5} leaves {96, 147, 5} and a blank.
    for (int i = 0; i < kButtonMappingSlots; ++i) {
        const ButtonMapping m = list[i];
        const bool end = IsTerminator(m, button);
        // The end entry is kept whatever flags are asked for, because AddButtonMapping finds its
        // insertion point by it.
        if (!end && m.pad == static_cast<uint8_t>(pad) && m.fixed == static_cast<uint8_t>(fixed)) continue;
        list[out++] = m;
        if (end) break;
    }
    for (int i = out; i < kButtonMappingSlots; ++i) list[i] = {};
}

bool InputRemapDevice::MapAxis(uint32_t axis, int32_t source) {
    // In a virtual stick code the low byte is the stick number, so 0xC001 is judged by 1.
    if (axis >= axisCount || (static_cast<uint32_t>(source) & 0xFF) >= axisCount) return false;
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
    // The axis itself is the end of its list and may not be removed.
    if (axis >= kInputAxisCount || source == static_cast<int32_t>(axis)) return false;
    int32_t* list = axisMap[axis];
    for (int i = 0; i < kAxisMappingSlots; ++i) {
        if (list[i] == static_cast<int32_t>(axis)) return false;
        if (list[i] != source) continue;
        // Closing the gap frees the last slot, which then gets the axis itself, so a list that was
        // full still has an end: {0x8000, 8, 0} without 0x8000 becomes {8, 0, 0}.
        for (int j = i; j + 1 < kAxisMappingSlots; ++j) list[j] = list[j + 1];
        list[kAxisMappingSlots - 1] = static_cast<int32_t>(axis);
        return true;
    }
    return false;
}

void InputRemapDevice::SetAxisInverted(uint32_t axis, bool on) {
    if (axis < kInputAxisCount) inverted[axis] = on ? 1 : 0;
}

bool InputRemapDevice::AddVirtualStick(uint32_t axisX, uint32_t axisY, uint16_t right, uint16_t left, uint16_t down,
                                       uint16_t up, uint16_t walk) {
    if (virtualStickCount >= kMaxVirtualSticks) return false;
    const int32_t k = virtualStickCount++;
    VirtualStick& stick = virtualSticks[k];
    // Clears the markers and saved output of an earlier stick in this slot, since ResetMappings
    // resets only the count.
    stick = VirtualStick{};
    stick.right = right;
    stick.left = left;
    stick.down = down;
    stick.up = up;
    stick.walk = walk;
    MapAxis(axisX, 0x8000 | k);
    MapAxis(axisY, 0xC000 | k);
    return true;
}

void InputRemapDevice::ApplyScriptedPadSticks() {
    // The scripted device's sticks, named as the pad names them, reach the
    // controller's axes as a pad's do, so a script steers the player as a pad
    // would.
    const char* name = GetName();
    if (!INPUT_HasScriptedInput() || (name != nullptr && strcasecmp(name, kNoPadDeviceName) != 0)) return;
    for (uint32_t a = 0; a < 4; ++a) {
        const auto source = static_cast<int32_t>(kPadAxisSource + a);
        // MapAxis does not look for duplicates, and one would use up one of the two slots open to
        // sources.
        bool listed = false;
        for (int32_t code : axisMap[a]) listed = listed || code == source;
        if (!listed) MapAxis(a, source);
    }
}

// Only adds to the lists, so a second call without ResetMappings would store duplicates until they
// are full. Keyboard sources go in before the pad's and so stand first.
void InputRemapDevice::ApplyDefaultMapping(bool padOnly) {
    if (!padOnly) {
        // Buttons 16 to 20 are right, left, down, up and walk, driving axes 0 and 1. The keys
        // reach them through the table added next.
        AddVirtualStick(0, 1, 16, 17, 18, 19, 20);
        for (const DefaultBinding& d : kKeyboardMouseDefaults) AddButtonMapping(d.button, d.source, d.pad, d.fixed);
    }
    const char* name = GetName();
    if (name == nullptr) name = kNoPadDeviceName;
    QEL_DPRINTF(g_dcRoot, "Remapping for device: %s\n", name);
    if (strcasecmp(name, kNoPadDeviceName) == 0) {
        ApplyScriptedPadSticks();
        return;
    }
    // After the keyboard's stick this makes axis 0 {0x8000, 8, 0}, with the end in the last slot,
    // so no further source fits.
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
    // Any other pad: each of the sixteen standard buttons from the pad button
    // of the same number, when the pad names it.
    for (uint32_t b = 0; b < 16; ++b) {
        const uint32_t source = kPadButtonSource + b;
        if (device != nullptr && device->GetButtonName(static_cast<int32_t>(source)) != nullptr)
            AddButtonMapping(b, source, true, false);
    }
}
