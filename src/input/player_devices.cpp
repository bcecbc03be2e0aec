/*
 * Merges a player's pad, mouse, keyboard and scripted input into one stream of events with fixed
 * indices, and passes name, stick and vibration calls on to the physical device concerned. In a
 * normal poll each physical device writes its own events into the caller's buffer, where they are
 * renumbered in place; scripted events are added after them. For player 1, an absent pad and an
 * absent or muted mouse are reported as zeros. The overlay query and the discovery hooks are
 * shared by both players and may be unset. The GUID helpers convert between pad ids and their
 * field form.
 */
#include "input/player_devices.h"

#include <algorithm>
#include <cstring>

#include "core/util/time_util.h"
#include "input/input_devices.h"
#include "input/scripted_input.h"
#include "platform/input/direct_input.h"

// Builds the first three fields from little-endian bytes, whatever the byte order of the machine:
// bytes 10 32 54 76 (hex) give data1 = 0x76543210. The last eight bytes are copied in order.
InputGuid InputGuidFromBytes(const uint8_t bytes[16]) {
    InputGuid g;
    g.data1 = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    g.data2 = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
    g.data3 = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
    for (int i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
    return g;
}

// Exact inverse of InputGuidFromBytes, so an id converted to a GUID and back keeps its 16 bytes
// and still compares equal to a stored one.
PadId PadIdFromGuid(const InputGuid& guid) {
    PadId id;
    for (int i = 0; i < 4; ++i) id.bytes[i] = static_cast<uint8_t>(guid.data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) id.bytes[4 + i] = static_cast<uint8_t>(guid.data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) id.bytes[6 + i] = static_cast<uint8_t>(guid.data3 >> (8 * i));
    std::memcpy(id.bytes + 8, guid.data4, 8);
    return id;
}

InputGuid GuidFromPadId(const PadId& id) { return InputGuidFromBytes(id.bytes); }

// The user index goes into bytes 0 to 3, lowest byte first, and the mark into bytes 8 to 15; index
// 2 starts with 2, 0, 0, 0.
PadId XInputPadId(uint32_t userIndex) {
    PadId id;
    for (int i = 0; i < 4; ++i) id.bytes[i] = static_cast<uint8_t>(userIndex >> (8 * i));
    std::memcpy(id.bytes + 8, kXInputIdMark, 8);
    return id;
}

// Compares the mark alone, so the answer does not depend on the user index.
bool IsXInputPadId(const PadId& id) { return std::memcmp(id.bytes + 8, kXInputIdMark, 8) == 0; }

namespace {

bool (*s_overlayActive)() = nullptr;
void (*s_discover)() = nullptr;
void (*s_rebuildChoices)() = nullptr;

// Without an installed query the overlay counts as closed.
bool OverlayActive() { return s_overlayActive != nullptr && s_overlayActive(); }

// Cutting the milliseconds to 32 bits makes the value wrap about every 49.7 days, so compare times
// by unsigned difference, not by size.
uint32_t TickCount() { return static_cast<uint32_t>(qel::GetTimeMilliseconds()); }

// Appends one event while room is left; returns the new count.
int32_t Emit(InputEvent* out, int32_t n, int32_t max, int32_t kind, int32_t index, uint32_t time, float value,
             uint32_t sources) {
    // When the buffer is full the event is dropped and n comes back unchanged, so callers can loop
    // over whole ranges without checking the room themselves.
    if (n < max) out[n++] = InputEvent{kind, index, time, value, sources};
    return n;
}

// Moves a physical device's events into the player's index space: buttons
// and axes outside their range are dropped (a device may report more than
// the range holds).
int32_t Place(InputEvent* events, int32_t count, int32_t buttonBase, int32_t buttonSlots, int32_t axisBase,
              int32_t axisSlots, uint32_t sources, bool muteButtons) {
    // Kept events are packed to the front of the same buffer. kept never exceeds i, so a write
    // cannot reach an event that is still to be read. With the pad's bases, button 3 becomes 67
    // and axis 1 becomes 9, while button 32 is dropped because it would land in the mouse's range.
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        InputEvent e = events[i];
        if (e.kind == kInputEventButton && e.index >= 0 && e.index < buttonSlots) {
            e.index += buttonBase;
            // A muted press is kept with value 0 instead of being dropped, so it reads as a
            // release. Axes are not muted.
            if (muteButtons) e.value = 0.0f;
        } else if (e.kind == kInputEventAxis && e.index >= 0 && e.index < axisSlots) {
            e.index += axisBase;
        } else {
            continue;
        }
        e.sources = sources;
        events[kept++] = e;
    }
    return kept;
}

void Unacquire(PCSubInputDevice* d) {
    if (d != nullptr && d->PlatformDevice() != nullptr) d->PlatformDevice()->Unacquire();
}

// Null when there is no such device or it is of another type; the callers below check for that.
PCCombinationInputDevice* PlayerOne() { return dynamic_cast<PCCombinationInputDevice*>(InputGetPlayerDevice(false)); }

}  // namespace

void INPUT_SetOverlayQuery(bool (*active)()) { s_overlayActive = active; }

void INPUT_SetPadDiscovery(void (*discover)(), void (*rebuildChoices)()) {
    s_discover = discover;
    s_rebuildChoices = rebuildChoices;
}

PCCommonGamepadDevice::PCCommonGamepadDevice(bool secondPlayer) : player2(secondPlayer) {}

PCCommonGamepadDevice::~PCCommonGamepadDevice() = default;

const char* PCCommonGamepadDevice::GetName() {
    const char* name = m_pad != nullptr ? m_pad->GetName() : nullptr;
    return name != nullptr ? name : kNoPadDeviceName;
}

bool PCCommonGamepadDevice::IsXInput() { return m_pad != nullptr && m_preferred != nullptr && IsXInputPadId(*m_preferred); }

void PCCommonGamepadDevice::SetPreferredPad(const PadId* id) {
    // The copy is made before the old id is freed, so the pointer returned by GetAssignedPadId can
    // be passed back in here.
    m_preferred = id != nullptr ? std::make_unique<PadId>(*id) : nullptr;
}

void PCCommonGamepadDevice::AssignPad(bool wanted, const PadId* id) {
    // The wish and the preferred id are stored before the hooks run, so a hook that asks WantsPad
    // or GetAssignedPadId gets the new values.
    m_wantsPad = wanted;
    SetPreferredPad(id);
    if (m_pad != nullptr) {
        // The order matters: the settings are saved while the pad is still present, and loaded
        // again once it is gone.
        InputSaveRemapSettings();
        m_pad.reset();
        InputLoadRemapSettings();
    }
    if (wanted && m_pad == nullptr && s_discover != nullptr) s_discover();
    // Runs even when no pad is wanted, since dropping one can change the choices too.
    if (s_rebuildChoices != nullptr) s_rebuildChoices();
}

// The table is built on each call, so it follows pads that come and go. Button 100 lies in the
// mouse's range 96 to 127 and gives the mouse with local = 4. Buttons 0 to 63 have no owner, and
// neither has a range whose device is absent; the result is then null and local is left as it was.
PCSubInputDevice* PCCommonGamepadDevice::ButtonOwner(int32_t button, int32_t& local) {
    struct Range {
        PCSubInputDevice* device;
        int32_t base, slots;
    } ranges[] = {{m_pad.get(), kPadButtonBase, kPadButtonSlots},
                  {Mouse(), kMouseButtonBase, kMouseButtonSlots},
                  {Keyboard(), kKeyboardButtonBase, kKeyboardButtonSlots}};
    for (const Range& r : ranges) {
        if (r.device != nullptr && button >= r.base && button < r.base + r.slots) {
            local = button - r.base;
            return r.device;
        }
    }
    return nullptr;
}

// Works like ButtonOwner: axis 17 gives the mouse with local = 1, and axes 0 to 7 have no owner.
PCSubInputDevice* PCCommonGamepadDevice::AxisOwner(int32_t axis, int32_t& local) {
    struct Range {
        PCSubInputDevice* device;
        int32_t base, slots;
    } ranges[] = {{m_pad.get(), kPadAxisBase, kPadAxisSlots},
                  {Mouse(), kMouseAxisBase, kMouseAxisSlots},
                  {Keyboard(), kKeyboardAxisBase, kKeyboardAxisSlots}};
    for (const Range& r : ranges) {
        if (r.device != nullptr && axis >= r.base && axis < r.base + r.slots) {
            local = axis - r.base;
            return r.device;
        }
    }
    return nullptr;
}

void PCCommonGamepadDevice::SetStickOptions(int32_t axis, uint8_t a, uint8_t b) {
    if (m_pad != nullptr && axis >= kPadAxisBase && axis < kPadAxisBase + kPadAxisSlots)
        m_pad->SetStickOptions(axis - kPadAxisBase, a, b);
}

bool PCCommonGamepadDevice::IsStandardPadButton(int32_t button) {
    if (button < 0 || button >= kPlayerButtonCount) return false;
    int32_t local = 0;
    PCSubInputDevice* d = ButtonOwner(button, local);
    return d != nullptr && d->IsStandardPadButton(local);
}

const qel::Utf8String* PCCommonGamepadDevice::GetButtonName(int32_t button) {
    if (button < 0 || button >= kPlayerButtonCount) return nullptr;
    // The override is looked up before any device, so it also answers for an absent device. It is
    // the only source of a name for buttons 0 to 63, which no device owns.
    if (m_buttonNames[button] != nullptr) return m_buttonNames[button].get();
    int32_t local = 0;
    PCSubInputDevice* d = ButtonOwner(button, local);
    return d != nullptr ? d->GetButtonName(local) : nullptr;
}

const qel::Utf8String* PCCommonGamepadDevice::GetAxisName(int32_t axis) {
    if (axis < 0 || axis >= kPlayerAxisCount) return nullptr;
    if (m_axisNames[axis] != nullptr) return m_axisNames[axis].get();
    int32_t local = 0;
    PCSubInputDevice* d = AxisOwner(axis, local);
    return d != nullptr ? d->GetAxisName(local) : nullptr;
}

void PCCommonGamepadDevice::SetButtonName(int32_t button, const qel::Utf8String* name) {
    if (button < 0 || button >= kPlayerButtonCount) return;
    // The name is copied, so the caller's string need not outlive the call.
    m_buttonNames[button] = name != nullptr ? std::make_unique<qel::Utf8String>(*name) : nullptr;
}

void PCCommonGamepadDevice::SetAxisName(int32_t axis, const qel::Utf8String* name) {
    if (axis < 0 || axis >= kPlayerAxisCount) return;
    m_axisNames[axis] = name != nullptr ? std::make_unique<qel::Utf8String>(*name) : nullptr;
}

// Reports no motors without a pad; the strength and vibration calls below then do nothing.
int32_t PCCommonGamepadDevice::GetMotorCount() { return m_pad != nullptr ? m_pad->GetMotorCount() : 0; }
int32_t PCCommonGamepadDevice::GetFeedbackKind(int32_t motor) {
    return m_pad != nullptr ? m_pad->GetFeedbackKind(motor) : 4;
}
void PCCommonGamepadDevice::SetMotorStrength(int32_t motor, float strength) {
    if (m_pad != nullptr) m_pad->SetMotorStrength(motor, strength);
}
void PCCommonGamepadDevice::ApplyVibration() {
    if (m_pad != nullptr) m_pad->ApplyVibration();
}

int32_t PCCommonGamepadDevice::PlacePadEvents(InputEvent* events, int32_t count) {
    return Place(events, count, kPadButtonBase, kPadButtonSlots, kPadAxisBase, kPadAxisSlots, kInputSourcePad, false);
}

int32_t PCCommonGamepadDevice::ReleasePad(InputEvent* out, int32_t n, int32_t max, uint32_t sources) {
    const uint32_t time = GetTime();
    // The counts are capped at the pad's slots, so a pad reporting 40 buttons releases only 64 to
    // 95 and leaves the mouse's range from 96 alone.
    const int32_t buttons = m_pad != nullptr ? std::min(m_pad->GetButtonCount(), kPadButtonSlots) : kPadButtonSlots;
    const int32_t axes = m_pad != nullptr ? std::min(m_pad->GetAxisCount(), kPadAxisSlots) : kPadAxisSlots;
    for (int32_t i = 0; i < buttons; ++i) n = Emit(out, n, max, kInputEventButton, kPadButtonBase + i, time, 0.0f, sources);
    for (int32_t i = 0; i < axes; ++i) n = Emit(out, n, max, kInputEventAxis, kPadAxisBase + i, time, 0.0f, sources);
    return n;
}

void PCCombinationInputDevice::DropKeyboardAndMouse() {
    m_keyboard.reset();
    m_mouse.reset();
}

uint32_t PCCombinationInputDevice::GetTime() { return TickCount(); }

// Fills out from the front, with n counting the events so far. Each source gets only the room the
// earlier ones left, so a small buffer cuts off the later sources first.
int32_t PCCombinationInputDevice::PollEvents(InputEvent* out, int32_t max, bool force) {
    if (out == nullptr || max <= 0) return 0;
    const uint32_t time = GetTime();
    int32_t n = 0;
    if (OverlayActive() || suspended != 0) {
        // Nothing is read while the overlay is up or the device is suspended;
        // every control reads 0, and the devices re-acquire on their first
        // poll after it closes.
        Unacquire(m_pad.get());
        Unacquire(m_keyboard.get());
        Unacquire(m_mouse.get());
        if (m_pad != nullptr) n = ReleasePad(out, n, max, kInputSourcePad);
        if (m_keyboard != nullptr) {
            const int32_t keys = std::min(m_keyboard->GetButtonCount(), kKeyboardButtonSlots);
            for (int32_t i = 0; i < keys; ++i)
                n = Emit(out, n, max, kInputEventButton, kKeyboardButtonBase + i, time, 0.0f, kInputSourceKeyboard);
        }
        if (m_mouse != nullptr) {
            const int32_t buttons = std::min(m_mouse->GetButtonCount(), kMouseButtonSlots);
            const int32_t axes = std::min(m_mouse->GetAxisCount(), kMouseAxisSlots);
            for (int32_t i = 0; i < buttons; ++i)
                n = Emit(out, n, max, kInputEventButton, kMouseButtonBase + i, time, 0.0f, kInputSourceMouse);
            for (int32_t i = 0; i < axes; ++i)
                n = Emit(out, n, max, kInputEventAxis, kMouseAxisBase + i, time, 0.0f, kInputSourceMouse);
        }
        // Returns before the scripted device is asked, so its events are held back as well.
        return n;
    }
    // The pad writes its own indices at the start of out and they are renumbered there; events
    // dropped on the way free their room for the mouse.
    if (m_pad != nullptr) n = PlacePadEvents(out, m_pad->PollEvents(out, max, force));
    if (m_mouse != nullptr) {
        if (n < max) {
            // The mouse sees only the free tail of the buffer, so the pad's events are neither
            // overwritten nor renumbered a second time.
            const int32_t got = m_mouse->PollEvents(out + n, max - n, force);
            n += Place(out + n, got, kMouseButtonBase, kMouseButtonSlots, kMouseAxisBase, kMouseAxisSlots,
                       kInputSourceMouse, mouseButtonsMuted);
        }
    } else {
        for (int32_t i = 0; i < kMouseAxisSlots; ++i)
            n = Emit(out, n, max, kInputEventAxis, kMouseAxisBase + i, time, 0.0f, kInputSourceMouse);
    }
    // Place can only zero the events that arrive. A button already held when muting starts may
    // send none, so every mouse button is released explicitly on each poll while muted. These
    // follow the mouse's own events, so the zeros come last.
    if (mouseButtonsMuted || m_mouse == nullptr) {
        for (int32_t i = 0; i < kMouseButtonSlots; ++i)
            n = Emit(out, n, max, kInputEventButton, kMouseButtonBase + i, time, 0.0f, kInputSourceMouse);
    }
    if (m_keyboard != nullptr && n < max) {
        const int32_t got = m_keyboard->PollEvents(out + n, max - n, force);
        n += Place(out + n, got, kKeyboardButtonBase, kKeyboardButtonSlots, kKeyboardAxisBase, kKeyboardAxisSlots,
                   kInputSourceKeyboard, keyboardButtonsMuted);
    }
    // An absent pad reads as centred and released: 8 axis and 32 button events on each poll, if
    // there is room.
    if (m_pad == nullptr) {
        for (int32_t i = 0; i < kPadAxisSlots; ++i)
            n = Emit(out, n, max, kInputEventAxis, kPadAxisBase + i, time, 0.0f, kInputSourcePad);
        for (int32_t i = 0; i < kPadButtonSlots; ++i)
            n = Emit(out, n, max, kInputEventButton, kPadButtonBase + i, time, 0.0f, kInputSourcePad);
    }
    // The scripted device last, so what it holds wins over the real devices.
    return INPUT_AppendScriptedEvents(0, out, n, max, time);
}

// Without a pad the time is 0, and PollEvents passes that same 0 on for the scripted events.
uint32_t PCSeparateGamepadDevice::GetTime() { return m_pad != nullptr ? TickCount() : 0; }

int32_t PCSeparateGamepadDevice::PollEvents(InputEvent* out, int32_t max, bool force) {
    if (out == nullptr || max <= 0) return 0;
    // Releases are reported with no source bits, and scripted events are not added in this case.
    if (m_pad != nullptr && (OverlayActive() || suspended != 0)) return ReleasePad(out, 0, max, 0);
    const int32_t n = m_pad != nullptr ? PlacePadEvents(out, m_pad->PollEvents(out, max, force)) : 0;
    return INPUT_AppendScriptedEvents(1, out, n, max, GetTime());
}

// Returns the old muted flag, not the old enabled state, so pass its opposite to restore:
// disabling an unmuted keyboard returns false, and a later call with true undoes it. False also
// comes back when player 1 has no such device.
bool InputSetKeyboardEnabled(bool enabled) {
    PCCombinationInputDevice* d = PlayerOne();
    if (d == nullptr) return false;
    const bool was = d->keyboardButtonsMuted;
    d->keyboardButtonsMuted = !enabled;
    return was;
}

// Follows the same convention as InputSetKeyboardEnabled: the result must be negated before it is
// passed back in.
bool InputSetMouseButtonsEnabled(bool enabled) {
    PCCombinationInputDevice* d = PlayerOne();
    if (d == nullptr) return false;
    const bool was = d->mouseButtonsMuted;
    d->mouseButtonsMuted = !enabled;
    return was;
}

// Muting is a plain flag, not a count: after two mutes, a single unmute turns the buttons on
// again.
void InputMuteMouseButtons() {
    if (PCCombinationInputDevice* d = PlayerOne()) d->mouseButtonsMuted = true;
}

void InputUnmuteMouseButtons() {
    if (PCCombinationInputDevice* d = PlayerOne()) d->mouseButtonsMuted = false;
}
