/*
 * Turns two kinds of game pad into the same stream of axis and button events, and turns motor
 * strengths back into vibration. The DirectInput pad sets its device up once, maps the objects it
 * finds to offsets in the joystick state, then reads buffered changes or, after a loss or on
 * request, a snapshot of the state. The XInput pad has a fixed layout and reports its controls
 * whenever the packet number moves. In both, motor strengths are only stored until ApplyVibration
 * sends them, and the destructors use that same path to stop the motors.
 */
#include "input/pad_devices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/debug/debug_channels.h"
#include "input/pad_assignment.h"
#include "input/player_devices.h"
#include "platform/input/direct_input.h"

namespace {

// Read only while a DirectInput pad is being constructed, so a change affects pads made
// afterwards, not existing ones.
bool s_forceFeedbackDisabled = false;

// Sizes both the device's own buffer and the local array that drains it, so one read can take a
// full buffer.
constexpr uint32_t kPadBufferItems = 64;

// DirectInput marks a held button with the high bit of its byte: 0x80 reads as 1, 0x7F as 0.
float Pressed(uint32_t data) { return (data & 0x80) != 0 ? 1.0f : 0.0f; }

// Axis data arrives as unsigned bits; copying them keeps negative positions, so 0xFFFFFFFF becomes
// -1.
int32_t Signed(uint32_t data) {
    int32_t v;
    std::memcpy(&v, &data, sizeof v);
    return v;
}

// The state offset of an axis by its type; -1 for types the pad does not read.
int32_t AxisOffsetOfType(const qel::DiGuid& type, int32_t& sliders) {
    // The six axes are consecutive 4-byte fields at the start of the joystick state, so the
    // position in this list gives the offset: the Z axis, at 2, is at byte 8.
    const qel::DiGuid* order[6] = {&qel::kDiGuidXAxis,  &qel::kDiGuidYAxis,  &qel::kDiGuidZAxis,
                                   &qel::kDiGuidRxAxis, &qel::kDiGuidRyAxis, &qel::kDiGuidRzAxis};
    for (int32_t i = 0; i < 6; ++i)
        if (type == *order[i]) return 4 * i;
    // All sliders share one type, so the caller's counter tells them apart and moves on with each
    // one accepted.
    if (type == qel::kDiGuidSlider && sliders < static_cast<int32_t>(qel::kDiJoyMaxSliders))
        return static_cast<int32_t>(qel::kDiJoySliderOffset) + 4 * sliders++;
    return -1;
}

}  // namespace

void INPUT_SetForceFeedbackDisabled(bool disabled) { s_forceFeedbackDisabled = disabled; }
bool INPUT_IsForceFeedbackDisabled() { return s_forceFeedbackDisabled; }

// Each failed step before the enumeration leaves the object without a platform device, and polling
// then returns no events. The format, buffer and axis mode come before Acquire because DirectInput
// refuses such changes on an acquired device.
PCGamepadDevice::PCGamepadDevice(qel::DirectInput* di, const qel::DiGuid& instance) {
    std::fill(std::begin(m_buttonOffsets), std::end(m_buttonOffsets), -1);
    std::fill(std::begin(m_axisOffsets), std::end(m_axisOffsets), -1);
    qel::DiDevice* raw = nullptr;
    if (di == nullptr || di->CreateDevice(instance, &raw) != qel::kDiOk || raw == nullptr) return;
    m_device.reset(raw);
    qel::DiDeviceInstance info;
    if (m_device->GetDeviceInfo(&info) != qel::kDiOk) {
        ReleasePlatformDevice();
        return;
    }
    char name[64];
    FormatControllerGuid(InputGuidFromBytes(info.product.bytes), name, sizeof name);
    m_name = name;
    if (m_device->SetDataFormat(qel::DiDataFormat::Joystick) != qel::kDiOk ||
        m_device->SetBufferSize(kPadBufferItems) != qel::kDiOk) {
        ReleasePlatformDevice();
        return;
    }
    // Events carry positions, not movement, so a device that cannot report absolute axes is of no
    // use here.
    if (m_device->SetAxisModeAbsolute() != qel::kDiOk) {
        QEL_DPRINTF(g_dcRoot, "INPUT: Rejecting device because AXISMODE cannot be DIPROPAXISMODE_ABS\n");
        ReleasePlatformDevice();
        return;
    }
    // DirectInput plays force feedback effects only on a device held exclusively.
    if (m_device->SetCooperativeLevel(nullptr, qel::kDiExclusive | qel::kDiForeground) != qel::kDiOk) {
        ReleasePlatformDevice();
        return;
    }
    Enumerate();
    if (!s_forceFeedbackDisabled) {
        qel::DiCaps caps;
        if (m_device->GetCapabilities(&caps) == qel::kDiOk && (caps.flags & qel::kDiCapsForceFeedback) != 0) {
            QEL_DPRINTF(g_dcRoot, "Force feedback found and enabled\n");
            // The centring spring would otherwise work against the constant force. If creating the
            // effect fails, m_effect stays null and vibration does nothing, while input still
            // works.
            m_device->SetAutoCenter(false);
            qel::DiEffect* effect = nullptr;
            if (m_device->CreateConstantForceEffect(&effect) == qel::kDiOk) m_effect.reset(effect);
        }
    }
    // The result is not needed: a pad that could not be acquired yet reports so at the first poll,
    // which tries again.
    m_device->Acquire();
}

void PCGamepadDevice::Enumerate() {
    struct Object {
        int32_t offset;
        std::string name;
    };
    std::vector<Object> buttons, axes, hats;
    int32_t sliders = 0;
    // Past 32 buttons, 4 hats and 2 sliders the standard state has no room:
    // such objects are neither named nor read.
    m_device->EnumObjects(
        [&](const qel::DiObjectInstance& o) {
            if (o.kind == qel::kDiObjPov) {
                if (hats.size() < qel::kDiJoyMaxPovs)
                    hats.push_back({static_cast<int32_t>(qel::kDiJoyPovOffset + 4 * hats.size()), o.name});
            } else if ((o.kind & qel::kDiObjAxis) == qel::kDiObjAxis) {
                // Returning true goes on to the next object, so an axis that refuses its range is
                // left out. The event values rely on this range: 1000 times 0.001 is full
                // deflection.
                if (m_device->SetAxisRange(o.id, -1000, 1000) != qel::kDiOk) return true;
                if (m_device->SetDeadZone(o.id, 2000) != qel::kDiOk) return true;
                const int32_t offset = AxisOffsetOfType(o.type, sliders);
                // A second axis of the same type would map to the same offset, where only one
                // value exists; the first one found keeps it.
                const bool taken = std::any_of(axes.begin(), axes.end(), [&](const Object& a) { return a.offset == offset; });
                if (offset >= 0 && !taken && axes.size() < static_cast<size_t>(kSubDeviceMaxAxes))
                    axes.push_back({offset, o.name});
            } else if ((o.kind & qel::kDiObjButton) != 0) {
                if (buttons.size() < qel::kDiJoyMaxButtons)
                    buttons.push_back({static_cast<int32_t>(qel::kDiJoyButtonOffset + buttons.size()), o.name});
            }
            return true;
        },
        qel::kDiObjAll);
    // Axis numbers follow the state layout rather than the order the driver lists them in, so X
    // comes before Y even if it was found later.
    auto byOffset = [](const Object& a, const Object& b) { return a.offset < b.offset; };
    std::stable_sort(buttons.begin(), buttons.end(), byOffset);
    std::stable_sort(axes.begin(), axes.end(), byOffset);
    for (size_t i = 0; i < axes.size(); ++i) {
        m_axisOffsets[i] = axes[i].offset;
        m_axisNames[i] = std::make_unique<qel::Utf8String>(axes[i].name.c_str());
    }
    for (size_t i = 0; i < buttons.size(); ++i) {
        m_buttonOffsets[i] = buttons[i].offset;
        m_buttonNames[i] = std::make_unique<qel::Utf8String>(buttons[i].name.c_str());
    }
    m_axisCount = static_cast<int32_t>(axes.size());
    m_padButtons = static_cast<int32_t>(buttons.size());
    m_hatCount = static_cast<int32_t>(hats.size());
    // Each hat's directions (up, right, down, left) follow the buttons, named
    // after the hat.
    for (int32_t h = 0; h < m_hatCount; ++h) {
        m_hatOffsets[h] = hats[static_cast<size_t>(h)].offset;
        m_hatNames[h] = std::make_unique<qel::Utf8String>(hats[static_cast<size_t>(h)].name.c_str());
        // With 10 buttons, the third direction of the second hat (h = 1, d = 2) gets index 10 + 4
        // + 2 = 16 and the suffix "-3". The buffered read uses the same formula, so the two must
        // change together.
        for (int32_t d = 0; d < 4; ++d) {
            qel::Utf8String text(hats[static_cast<size_t>(h)].name.c_str());
            text.AppendFormat(16, "-%d", d + 1);
            m_buttonNames[m_padButtons + 4 * h + d] = std::make_unique<qel::Utf8String>(text);
        }
    }
    m_buttonCount = m_padButtons + 4 * m_hatCount;
}

PCGamepadDevice::~PCGamepadDevice() {
    // Zero strengths make ApplyVibration stop a running effect while it and the device still
    // exist.
    m_strength[0] = m_strength[1] = 0.0f;
    ApplyVibration();
    ReleaseAll();
}

void PCGamepadDevice::ReleaseAll() {
    // The effect belongs to the device, so it is unloaded and dropped before the device is given
    // up.
    if (m_effect) m_effect->Unload();
    m_effect.reset();
    if (m_device) m_device->Unacquire();
    ReleasePlatformDevice();
}

void PCGamepadDevice::SetMotorStrength(int32_t motor, float strength) { m_strength[motor != 0 ? 1 : 0] = strength; }

void PCGamepadDevice::ApplyVibration() {
    if (!m_effect) return;
    // One constant force stands in for both motors: their sum is limited to 1, and the root lifts
    // weak values. Strengths 0.25 and 0 give 0.5, sent as magnitude 5000 of 10000.
    const float m = std::sqrt(std::clamp(m_strength[0] + m_strength[1], 0.0f, 1.0f));
    if (m == 0.0f) {
        // The flag stays set when the stop fails, so the next call tries again.
        if (m_effectStarted && m_effect->Stop() == qel::kDiOk) m_effectStarted = false;
        return;
    }
    const auto magnitude = static_cast<int32_t>(std::lround(m * 10000.0f));
    // Started once and then only given new parameters, so a changing strength does not restart the
    // effect on every call.
    if (!m_effectStarted) {
        m_effect->Start(1);
        m_effectStarted = true;
    }
    m_effect->SetParameters(10000, 10000, magnitude);
}

int32_t PCGamepadDevice::PollEvents(InputEvent* out, int32_t max, bool force) {
    if (!m_device || out == nullptr || max <= 0) return 0;
    // The flag is cleared before the read because the read may set it again when the device is
    // lost. The buffered read drains pending changes; the snapshot then writes from the start of
    // the same output, so its events replace the older ones.
    if (force || m_fullPoll) {
        m_fullPoll = false;
        BufferedRead(out, max);
        // The buffered read may have let a removed pad go.
        return m_device ? FullStateRead(out, max) : 0;
    }
    return BufferedRead(out, max);
}

int32_t PCGamepadDevice::BufferedRead(InputEvent* out, int32_t max) {
    const int32_t hr = m_device->Poll();
    // Changes were missed while the device was lost, so the next poll must take a snapshot. The
    // effect no longer runs after a loss, and clearing the flag makes the next vibration start it
    // again.
    if (hr == qel::kDiErrInputLost) {
        m_device->Acquire();
        m_effectStarted = false;
        m_fullPoll = true;
        return 0;
    }
    if (hr == qel::kDiErrNotAcquired) {
        m_fullPoll = true;
        const int32_t again = m_device->Acquire();
        if (again == qel::kDiOk) {
            QEL_DPRINTF(g_dcRoot, "Reacquire succeeded...\n");
            m_effectStarted = false;
        } else if (again != qel::kDiErrAccessDenied) {
            // Access denied means another program holds the pad, so the device is kept and the
            // next poll tries again. Other failures count as removal: the effect goes first, then
            // the device, and later polls return nothing.
            QEL_DPRINTF(g_dcRoot, "Reacquire failed... %x\n Probably removed. Kill it.", static_cast<uint32_t>(again));
            m_effect.reset();
            ReleasePlatformDevice();
        }
        return 0;
    }
    qel::DiDeviceObjectData items[kPadBufferItems];
    uint32_t count = std::min(static_cast<uint32_t>(max), kPadBufferItems);
    // Anything but plain success means the buffer cannot be relied on as a complete list of
    // changes, so the current state is read instead.
    if (m_device->GetDeviceData(items, &count) != qel::kDiOk) return FullStateRead(out, max);
    int32_t n = 0;
    auto put = [&](int32_t kind, int32_t index, uint32_t time, float value) {
        // One hat item makes four events, so the output can fill up before all the items are
        // handled; the events past max are dropped.
        if (n < max) out[n++] = InputEvent{kind, index, time, value, 0};
    };
    for (uint32_t i = 0; i < count; ++i) {
        const qel::DiDeviceObjectData& item = items[i];
        const auto offset = static_cast<int32_t>(item.offset);
        bool matched = false;
        for (int32_t a = 0; a < m_axisCount && !matched; ++a) {
            if (m_axisOffsets[a] != offset) continue;
            // The time is the device's own stamp for the change, not the time of the poll. A raw
            // -500 becomes -0.5.
            put(kInputEventAxis, a, item.timeStamp, static_cast<float>(Signed(item.data)) * 0.001f);
            matched = true;
        }
        for (int32_t b = 0; b < m_padButtons && !matched; ++b) {
            if (m_buttonOffsets[b] != offset) continue;
            put(kInputEventButton, b, item.timeStamp, Pressed(item.data));
            matched = true;
        }
        for (int32_t h = 0; h < m_hatCount && !matched; ++h) {
            if (m_hatOffsets[h] != offset) continue;
            matched = true;
            const uint32_t angle = item.data;
            // Some drivers report a centred hat as 0xFFFF instead of 0xFFFFFFFF, so only the low
            // 16 bits are compared. Other values are hundredths of a degree, clockwise from up.
            const bool centred = (angle & 0xFFFF) == 0xFFFF;
            const bool dir[4] = {
                !centred && (angle < 6700 || angle > 29200),
                !centred && angle >= 2701 && angle <= 16199,
                !centred && angle >= 11701 && angle <= 25199,
                !centred && angle >= 20701 && angle <= 34199,
            };
            // The ranges overlap so that diagonals press two directions: 4500 gives up and right,
            // 9000 right alone. All four are sent each time, so a direction the hat has left is
            // released.
            for (int32_t d = 0; d < 4; ++d) put(kInputEventButton, m_padButtons + 4 * h + d, item.timeStamp, dir[d] ? 1.0f : 0.0f);
        }
    }
    return n;
}

int32_t PCGamepadDevice::FullStateRead(InputEvent* out, int32_t max) {
    uint8_t state[qel::kDiJoystickStateSize];
    int32_t hr = m_device->Poll();
    // Other poll results are ignored, since devices that need no polling do not answer with plain
    // success; the state read decides.
    if (hr != qel::kDiErrInputLost && hr != qel::kDiErrNotAcquired) hr = m_device->GetDeviceState(sizeof state, state);
    if (hr == qel::kDiErrInputLost || hr == qel::kDiErrNotAcquired) {
        // Nothing is reported this time; the reacquired device can be read at a later poll.
        m_device->Acquire();
        return 0;
    }
    if (hr != qel::kDiOk) return 0;
    const uint32_t time = GetTime();
    int32_t n = 0;
    for (int32_t a = 0; a < m_axisCount && n < max; ++a) {
        uint32_t raw;
        std::memcpy(&raw, state + m_axisOffsets[a], sizeof raw);
        // The raw value is copied out bytewise because the state is a plain byte array, with no
        // alignment promised for a 32-bit read.
        const float value = std::clamp(static_cast<float>(Signed(raw)) * 0.001f, -1.0f, 1.0f);
        out[n++] = InputEvent{kInputEventAxis, a, time, value, 0};
    }
    for (int32_t b = 0; b < m_padButtons && n < max; ++b)
        out[n++] = InputEvent{kInputEventButton, b, time, Pressed(state[m_buttonOffsets[b]]), 0};
    return n;
}

// The layout is fixed, so the counts and names are set whether or not a pad is attached; polling
// finds out about that.
PCXInputDevice::PCXInputDevice(uint32_t userIndex) : m_userIndex(userIndex) {
    m_buttonCount = kStandardPadButtonCount;
    m_axisCount = kStandardPadAxisCount;
    for (int32_t i = 0; i < m_buttonCount; ++i)
        m_buttonNames[i] = std::make_unique<qel::Utf8String>(StandardPadButtonName(i));
    for (int32_t i = 0; i < m_axisCount; ++i)
        m_axisNames[i] = std::make_unique<qel::Utf8String>(StandardPadAxisName(i));
}

PCXInputDevice::~PCXInputDevice() {
    m_strength[0] = m_strength[1] = 0.0f;
    ApplyVibration();
}

void PCXInputDevice::SetStickOptions(int32_t axis, uint8_t deadZone, uint8_t rescale) {
    // Axes 0 and 1 are the first stick, 2 and 3 the second. Both axes of a stick share one
    // setting, so the last call for either wins.
    if (axis < 0 || axis > 3) return;
    m_deadZone[axis / 2] = deadZone;
    m_rescale[axis / 2] = rescale;
}

// Without rumble there are no motors, which makes the effect mixer send this pad no strengths.
int32_t PCXInputDevice::GetMotorCount() { return qel::XInputHasRumble(m_userIndex) ? 2 : 0; }

void PCXInputDevice::SetMotorStrength(int32_t motor, float strength) { m_strength[motor != 0 ? 1 : 0] = strength; }

void PCXInputDevice::ApplyVibration() {
    // Clamped first because converting an out-of-range float to 16 bits is undefined. A strength
    // of 0.5 becomes 32767, the fraction being cut off.
    auto speed = [](float s) { return static_cast<uint16_t>(std::clamp(s, 0.0f, 1.0f) * 65535.0f); };
    qel::XInputSetState(m_userIndex, speed(m_strength[0]), speed(m_strength[1]));
}

// Treats the stick as one vector, so the dead zone is a circle and the direction is kept.
// Rescaling has no effect unless the dead zone is on.
void ShapeXInputStick(int32_t& x, int32_t& y, bool deadZone, bool rescale) {
    if (!deadZone) return;
    // Worked out in double: with both axes at -32768 the squares add up to 2147483648, one more
    // than a 32-bit int holds.
    const double r2 = static_cast<double>(x) * x + static_cast<double>(y) * y;
    if (r2 < static_cast<double>(kXInputStickDeadZone) * kXInputStickDeadZone) {
        x = y = 0;
        return;
    }
    if (!rescale) return;
    const double r = std::sqrt(r2);
    auto shape = [r](int32_t v) {
        // Takes the dead zone's length off the vector, so movement starts from 0 at its edge
        // instead of jumping. At twice the dead zone radius each axis is halved, then multiplied
        // by the rescale factor and kept within 16 bits.
        const double s = (v - v * kXInputStickDeadZone / r) * static_cast<double>(kXInputStickRescale);
        return static_cast<int32_t>(std::lround(std::clamp(s, -32768.0, 32767.0)));
    };
    x = shape(x);
    y = shape(y);
}

int32_t PCXInputDevice::PollEvents(InputEvent* out, int32_t max, bool force) {
    if (out == nullptr || max <= 0) return 0;
    qel::XInputState state;
    if (qel::XInputGetState(m_userIndex, &state) != 0) return 0;
    // An unchanged packet number means that nothing on the pad moved; a forced poll reports the
    // state anyway.
    if (state.packetNumber == m_lastPacket && !force) return 0;
    m_lastPacket = state.packetNumber;
    const uint32_t time = GetTime();
    const qel::XInputGamepad& g = state.gamepad;
    int32_t n = 0;
    auto put = [&](int32_t kind, int32_t index, float value) {
        if (n < max) out[n++] = InputEvent{kind, index, time, value, 0};
    };
    // The digital buttons in the order of their bits.
    static const struct {
        uint16_t bit;
        int32_t button;
    } kBits[] = {{0x0001, 12}, {0x0002, 13}, {0x0004, 14}, {0x0008, 15}, {0x0010, 10}, {0x0020, 11}, {0x0040, 8},
                 {0x0080, 9},  {0x1000, 3},  {0x2000, 2},  {0x4000, 1},  {0x8000, 0},  {0x0100, 6}, {0x0200, 7}};
    // Every control is sent on any change, held or not, so releases need no comparison with the
    // last state: 14 buttons here, two triggers and four axes, 20 events if max allows.
    for (const auto& b : kBits) put(kInputEventButton, b.button, (g.buttons & b.bit) != 0 ? 1.0f : 0.0f);
    // Buttons 4 and 5 are missing from the table because the triggers are analogue: 51 of 255
    // reads as 0.2.
    put(kInputEventButton, 4, static_cast<float>(g.leftTrigger) / 255.0f);
    put(kInputEventButton, 5, static_cast<float>(g.rightTrigger) / 255.0f);
    // Widened to 32 bits, since the shaping changes its arguments in place and works with int32_t.
    int32_t lx = g.thumbLX, ly = g.thumbLY, rx = g.thumbRX, ry = g.thumbRY;
    ShapeXInputStick(lx, ly, m_deadZone[0] != 0, m_rescale[0] != 0);
    ShapeXInputStick(rx, ry, m_deadZone[1] != 0, m_rescale[1] != 0);
    // Pushing a stick up reads negative.
    put(kInputEventAxis, 0, static_cast<float>(lx) / 32768.0f);
    put(kInputEventAxis, 1, -static_cast<float>(ly) / 32768.0f);
    put(kInputEventAxis, 2, static_cast<float>(rx) / 32768.0f);
    put(kInputEventAxis, 3, -static_cast<float>(ry) / 32768.0f);
    return n;
}
