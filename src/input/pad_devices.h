// The pads as physical devices. Least forms: an XInput pad at a user index
// and a DirectInput pad by instance, each named and counted but reporting no
// events and driving no motors yet.
#pragma once
#include <cstdint>
#include <string>

#include "input/control_names.h"
#include "input/sub_input_device.h"

// The name every XInput pad reports.
inline constexpr const char* kXInputPadName = "Xbox 360 Controller";

class PCXInputDevice : public PCSubInputDevice {
public:
    explicit PCXInputDevice(uint32_t userIndex) : m_userIndex(userIndex) {
        m_buttonCount = kStandardPadButtonCount;
        m_axisCount = kStandardPadAxisCount;
        for (int32_t i = 0; i < m_buttonCount; ++i)
            m_buttonNames[i] = std::make_unique<qel::Utf8String>(StandardPadButtonName(i));
        for (int32_t i = 0; i < m_axisCount; ++i)
            m_axisNames[i] = std::make_unique<qel::Utf8String>(StandardPadAxisName(i));
    }
    const char* GetName() override { return kXInputPadName; }
    bool IsXInput() override { return true; }
    bool IsStandardPadButton(int32_t) override { return true; }
    int32_t PollEvents(InputEvent*, int32_t, bool) override { return 0; }
    uint32_t UserIndex() const { return m_userIndex; }

private:
    uint32_t m_userIndex;
};

class PCGamepadDevice : public PCSubInputDevice {
public:
    explicit PCGamepadDevice(std::string name) : m_name(std::move(name)) {}
    const char* GetName() override { return m_name.c_str(); }
    int32_t PollEvents(InputEvent*, int32_t, bool) override { return 0; }

private:
    std::string m_name;
};
