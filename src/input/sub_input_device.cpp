/*
 * Reads a keyboard and a mouse through the platform input layer and turns them into input events.
 * Each constructor creates and configures its device, then lists the device's objects into name
 * and offset tables; if that cannot be completed it drops the device, and polling then returns 0.
 * A poll that finds the device lost asks for it back and reports nothing that time. The keyboard
 * delivers buffered changes, with the full state as its fallback, while the mouse reads its whole
 * state at every poll.
 */
#include "input/sub_input_device.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

#include "core/debug/debug_channels.h"
#include "core/util/time_util.h"
#include "platform/input/direct_input.h"

namespace {

// Read at each mouse poll, so a change takes effect from the next one, for every mouse device.
float s_mouseSensitivity = 1.0f;

constexpr int32_t kKeyboardBufferItems = 64;
constexpr int32_t kMouseButtons = 8;
constexpr int32_t kMouseAxes = 3;

// The two results that Acquire can answer; other errors are not treated as a loss.
bool Lost(int32_t hr) { return hr == qel::kDiErrInputLost || hr == qel::kDiErrNotAcquired; }

}  // namespace

void INPUT_SetMouseSensitivity(float factor) { s_mouseSensitivity = factor; }
float INPUT_GetMouseSensitivity() { return s_mouseSensitivity; }

PCSubInputDevice::PCSubInputDevice() = default;
PCSubInputDevice::~PCSubInputDevice() = default;

// Keeps the low 32 bits of the millisecond clock, which wrap after about 49.7 days.
uint32_t PCSubInputDevice::GetTime() { return static_cast<uint32_t>(qel::GetTimeMilliseconds()); }

const qel::Utf8String* PCSubInputDevice::GetButtonName(int32_t button) {
    if (button < 0 || button >= kSubDeviceMaxButtons) return nullptr;
    return m_buttonNames[button].get();
}

const qel::Utf8String* PCSubInputDevice::GetAxisName(int32_t axis) {
    if (axis < 0 || axis >= kSubDeviceMaxAxes) return nullptr;
    return m_axisNames[axis].get();
}

// The null pointer left here is what makes PollEvents return 0; names already stored stay.
void PCSubInputDevice::ReleasePlatformDevice() { m_device.reset(); }

PCKeyboardDevice::PCKeyboardDevice(qel::DirectInput* di, const qel::DiGuid& instance) {
    // The offset arrays have no initialiser, and -1 is what marks a key as absent in
    // ReadFullState.
    std::fill(std::begin(m_buttonOffsets), std::end(m_buttonOffsets), -1);
    std::fill(std::begin(m_axisOffsets), std::end(m_axisOffsets), -1);
    // The size of the index space, not the number of keys found, because a key's offset is its
    // button number.
    m_buttonCount = kSubDeviceMaxButtons;
    m_axisCount = 0;
    qel::DiDevice* raw = nullptr;
    if (di == nullptr || di->CreateDevice(instance, &raw) != qel::kDiOk || raw == nullptr) return;
    m_device.reset(raw);
    if (m_device->SetDataFormat(qel::DiDataFormat::Keyboard) != qel::kDiOk ||
        m_device->SetBufferSize(kKeyboardBufferItems) != qel::kDiOk ||
        m_device->SetCooperativeLevel(nullptr, qel::kDiNonExclusive | qel::kDiForeground) != qel::kDiOk) {
        ReleasePlatformDevice();
        return;
    }
    const int32_t hr = m_device->EnumObjects(
        [this](const qel::DiObjectInstance& o) {
            // A key whose offset lies past the 256-byte state is neither named nor read.
            if (o.offset < static_cast<uint32_t>(kSubDeviceMaxButtons)) {
                m_buttonNames[o.offset] = std::make_unique<qel::Utf8String>(o.name.c_str());
                m_buttonOffsets[o.offset] = static_cast<int32_t>(o.offset);
            }
            return true;
        },
        qel::kDiObjButton);
    if (hr != qel::kDiOk) ReleasePlatformDevice();
}

// Reports every known key, up or down, as far as `max` allows. The caller must have checked
// m_device.
int32_t PCKeyboardDevice::ReadFullState(InputEvent* out, int32_t max) {
    uint8_t state[qel::kDiKeyboardStateSize];
    int32_t hr = m_device->Poll();
    // Only a loss skips the read. After any other Poll result it is still tried, and `hr` then
    // tells how the read went.
    if (hr == qel::kDiOk || !Lost(hr)) hr = m_device->GetDeviceState(sizeof state, state);
    if (Lost(hr)) {
        m_device->Acquire();
        return 0;
    }
    if (hr != qel::kDiOk) return 0;
    const uint32_t time = GetTime();
    int32_t n = 0;
    for (int32_t i = 0; i < kSubDeviceMaxButtons && n < max; ++i) {
        if (m_buttonOffsets[i] < 0) continue;
        // The high bit of a key's byte means down: 0x80 gives 1, 0x01 gives 0.
        out[n++] = InputEvent{kInputEventButton, i, time, (state[i] & 0x80) != 0 ? 1.0f : 0.0f, 0};
    }
    return n;
}

int32_t PCKeyboardDevice::PollEvents(InputEvent* out, int32_t max, bool force) {
    if (m_device == nullptr || out == nullptr || max <= 0) return 0;
    // Changes made while the device was lost never reach the buffer. Without a full state, a key
    // released in that time would seem to stay down.
    if (force || m_reacquired) {
        m_reacquired = false;
        // Drop what was buffered meanwhile: the full state says it all.
        m_device->Poll();
        qel::DiDeviceObjectData drain[kKeyboardBufferItems];
        // `count` goes in as the room and comes back as the number read, so it is reset each
        // round. A full batch of 64 may have more behind it; a shorter one ends the loop.
        uint32_t count = kKeyboardBufferItems;
        while (m_device->GetDeviceData(drain, &count) == qel::kDiOk && count == kKeyboardBufferItems)
            count = kKeyboardBufferItems;
        return ReadFullState(out, max);
    }
    const int32_t hr = m_device->Poll();
    if (Lost(hr)) {
        m_device->Acquire();
        // Makes the next poll take the full-state path above.
        m_reacquired = true;
        return 0;
    }
    qel::DiDeviceObjectData items[kKeyboardBufferItems];
    // Asks for no more than the caller has room for, so every item read can be stored.
    uint32_t count = static_cast<uint32_t>(std::min(max, kKeyboardBufferItems));
    // Any result but plain success, such as DirectInput's buffer overflow, may mean lost changes,
    // so the full state replaces them.
    if (m_device->GetDeviceData(items, &count) != qel::kDiOk) return ReadFullState(out, max);
    int32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Offsets come from the hardware: one past the key table is dropped.
        if (items[i].offset >= static_cast<uint32_t>(kSubDeviceMaxButtons)) continue;
        // Carries the time stamped on the change itself, where the full state uses the time of the
        // poll.
        out[n++] = InputEvent{kInputEventButton, static_cast<int32_t>(items[i].offset), items[i].timeStamp,
                              (items[i].data & 0x80) != 0 ? 1.0f : 0.0f, 0};
    }
    return n;
}

PCMouseDevice::PCMouseDevice(qel::DirectInput* di, const qel::DiGuid& instance) {
    std::fill(std::begin(m_buttonOffsets), std::end(m_buttonOffsets), -1);
    std::fill(std::begin(m_axisOffsets), std::end(m_axisOffsets), -1);
    qel::DiDevice* raw = nullptr;
    if (di == nullptr || di->CreateDevice(instance, &raw) != qel::kDiOk || raw == nullptr) return;
    m_device.reset(raw);
    if (m_device->SetDataFormat(qel::DiDataFormat::Mouse2) != qel::kDiOk ||
        m_device->SetBufferSize(kKeyboardBufferItems) != qel::kDiOk) {
        ReleasePlatformDevice();
        return;
    }
    if (m_device->SetCooperativeLevel(nullptr, qel::kDiNonExclusive | qel::kDiForeground) != qel::kDiOk) {
        QEL_DPRINTF(g_dcRoot, "NonExclusive SetCooperativeLevel failed for Mouse Device!\n");
        // Exclusive use is only the second choice; the mouse is given up when both are refused.
        if (m_device->SetCooperativeLevel(nullptr, qel::kDiExclusive | qel::kDiForeground) != qel::kDiOk) {
            QEL_DPRINTF(g_dcRoot, "Exclusive SetCooperativeLevel failed for Mouse Device! Mouse disabled.\n");
            ReleasePlatformDevice();
            return;
        }
    }
    // Objects as the hardware lists them: buttons numbered in turn, the x, y
    // and wheel axes by type. Past 8 buttons or the 3 axes the 20-byte state
    // has no room: such objects are neither named nor read.
    struct Object {
        int32_t offset;
        std::string name;
    };
    std::vector<Object> buttons, axes;
    const int32_t hr = m_device->EnumObjects(
        [&](const qel::DiObjectInstance& o) {
            // An object with all the axis bits is not a button even if it has button bits, while a
            // single axis bit is enough for the branch below.
            if ((o.kind & qel::kDiObjButton) != 0 && (o.kind & qel::kDiObjAxis) != qel::kDiObjAxis) {
                // The three 4-byte axes fill bytes 0 to 11 of the state, so the buttons start at
                // 12 and the third one is at 14.
                if (static_cast<int32_t>(buttons.size()) < kMouseButtons)
                    buttons.push_back({12 + static_cast<int32_t>(buttons.size()), o.name});
            } else if ((o.kind & qel::kDiObjAxis) != 0) {
                int32_t offset = -1;
                if (o.type == qel::kDiGuidXAxis) offset = 0;
                else if (o.type == qel::kDiGuidYAxis) offset = 4;
                else if (o.type == qel::kDiGuidZAxis) offset = 8;
                // Keeps the first object of each axis. An axis of another type keeps offset -1 and
                // is dropped.
                const bool taken = std::any_of(axes.begin(), axes.end(), [&](const Object& a) { return a.offset == offset; });
                if (offset >= 0 && !taken) axes.push_back({offset, o.name});
            }
            return true;
        },
        qel::kDiObjAll);
    if (hr != qel::kDiOk) {
        ReleasePlatformDevice();
        return;
    }
    auto byOffset = [](const Object& a, const Object& b) { return a.offset < b.offset; };
    // Whatever order the hardware lists them in, axes come out as x, y, wheel. Indices have no
    // gaps: without a y axis, the wheel would be axis 1.
    std::stable_sort(buttons.begin(), buttons.end(), byOffset);
    std::stable_sort(axes.begin(), axes.end(), byOffset);
    for (size_t i = 0; i < buttons.size(); ++i) {
        m_buttonOffsets[i] = buttons[i].offset;
        m_buttonNames[i] = std::make_unique<qel::Utf8String>(buttons[i].name.c_str());
    }
    for (size_t i = 0; i < axes.size(); ++i) {
        m_axisOffsets[i] = axes[i].offset;
        m_axisNames[i] = std::make_unique<qel::Utf8String>(axes[i].name.c_str());
    }
    // Set last, so a constructor that gave up leaves both counts at 0, and polling uses only
    // offsets filled in above.
    m_buttonCount = static_cast<int32_t>(buttons.size());
    m_axisCount = static_cast<int32_t>(axes.size());
}

PCMouseDevice::~PCMouseDevice() {
    // Runs before the base class destroys m_device, so the device is still there to be let go.
    if (m_device != nullptr) m_device->Unacquire();
}

// The force flag has no effect because each poll reads the whole state anyway.
int32_t PCMouseDevice::PollEvents(InputEvent* out, int32_t max, bool) {
    if (m_device == nullptr || out == nullptr || max <= 0) return 0;
    uint8_t state[qel::kDiMouse2StateSize];
    int32_t hr = m_device->Poll();
    if (!Lost(hr)) hr = m_device->GetDeviceState(sizeof state, state);
    if (Lost(hr)) {
        m_device->Acquire();
        return 0;
    }
    if (hr != qel::kDiOk) return 0;
    const uint32_t time = GetTime();
    int32_t n = 0;
    for (int32_t i = 0; i < m_axisCount && i < kMouseAxes && n < max; ++i) {
        int32_t move = 0;
        // Copied bytewise because the state is a plain byte array with no promised int32
        // alignment.
        std::memcpy(&move, state + m_axisOffsets[i], sizeof move);
        // At sensitivity 1, a move of 250 counts gives 0.25. Nothing clamps the result, so 1500
        // gives 1.5.
        out[n++] = InputEvent{kInputEventAxis, i, time, static_cast<float>(move) * 0.001f * s_mouseSensitivity, 0};
    }
    for (int32_t i = 0; i < m_buttonCount && i < kMouseButtons && n < max; ++i) {
        out[n++] = InputEvent{kInputEventButton, i, time, (state[m_buttonOffsets[i]] & 0x80) != 0 ? 1.0f : 0.0f, 0};
    }
    return n;
}
