// A device that reports what the test pressed: queued events, and on a forced
// poll every control's current value again, as real devices do.
#pragma once
#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>

#include "input/input_device.h"
#include "platform/os/clock.h"

namespace testsupport {

// Plays the part of a device whose input comes from the test: events are queued and PollEvents
// hands them out oldest first. Button and Axis also remember each control's last value, which a
// forced poll queues again, while an event given straight to Queue is delivered once. The public
// fields show how the device was polled and set what it reports about itself.
class FakeInputDevice : public InputDevice {
public:
    // The counts are only reported; Button and Axis do not check an index against them.
    FakeInputDevice(int32_t buttons = 384, int32_t axes = 36) : m_buttons(buttons), m_axes(axes) {}

    void Button(int32_t index, float value, uint32_t sources = kInputSourcePad) {
        Queue({kInputEventButton, index, 0, value, sources});
        // A release overwrites the press but stays in the map, so later forced polls report 0 for
        // that control. The sources are kept so that the repeat carries the same ones.
        m_buttonValues[index] = {value, sources};
    }
    void Axis(int32_t index, float value) {
        Queue({kInputEventAxis, index, 0, value, kInputSourcePad});
        m_axisValues[index] = value;
    }
    void Queue(const InputEvent& e) { queue.push_back(e); }

    const char* GetName() override { return "fake"; }
    bool IsXInput() override { return false; }
    void AssignPad(bool, const PadId*) override {}
    const PadId* GetAssignedPadId() override { return nullptr; }
    bool IsAvailable() override { return available; }
    int32_t PollEvents(InputEvent* out, int32_t max, bool force) override {
        ++polls;
        lastForce = force;
        if (force) ++forcedPolls;
        // Repeats go behind events still waiting, buttons by index and then axes. A press not yet
        // polled therefore comes out twice: the event itself, then its repeat.
        if (force) {
            for (const auto& [index, v] : m_buttonValues) queue.push_back({kInputEventButton, index, 0, v.first, v.second});
            for (const auto& [index, v] : m_axisValues) queue.push_back({kInputEventAxis, index, 0, v, kInputSourcePad});
        }
        // What does not fit stays queued: with 5 events and a max of 3, this poll returns 3 and
        // the next unforced one 2.
        const int32_t n = std::min<int32_t>(max, static_cast<int32_t>(queue.size()));
        for (int32_t i = 0; i < n; ++i) {
            out[i] = queue.front();
            queue.pop_front();
        }
        return n;
    }
    uint32_t GetTime() override { return 0; }
    int32_t GetButtonCount() override { return m_buttons; }
    int32_t GetAxisCount() override { return m_axes; }
    void SetStickOptions(int32_t, uint8_t, uint8_t) override {}
    const qel::Utf8String* GetButtonName(int32_t) override { return nullptr; }
    const qel::Utf8String* GetAxisName(int32_t) override { return nullptr; }
    int32_t GetMotorCount() override { return 0; }
    int32_t GetFeedbackKind(int32_t) override { return 4; }
    void SetMotorStrength(int32_t, float) override {}
    void ApplyVibration() override {}
    uint32_t GetCapabilities() override { return capabilities; }

    std::deque<InputEvent> queue;
    int32_t polls = 0;
    bool lastForce = false;
    int32_t forcedPolls = 0;
    bool available = true;
    uint32_t capabilities = 0;

private:
    int32_t m_buttons, m_axes;
    std::map<int32_t, std::pair<float, uint32_t>> m_buttonValues;
    std::map<int32_t, float> m_axisValues;
};

// The test clock at a millisecond count.
inline void ClockAt(uint32_t ms) { qel::SetTestClockMicroseconds(static_cast<int64_t>(ms) * 1000); }

}  // namespace testsupport
