// A pad for tests: a physical device with a name, 32 buttons and 8 axes whose
// queued events the next poll reports.
#pragma once
#include <string>
#include <vector>

#include "input/sub_input_device.h"

class FakePad : public PCSubInputDevice {
public:
    explicit FakePad(std::string name = "Fake Pad") : m_name(std::move(name)) {
        m_buttonCount = 32;
        m_axisCount = 8;
        for (int i = 0; i < 32; ++i) m_buttonNames[i] = std::make_unique<qel::Utf8String>(("Pad " + std::to_string(i)).c_str());
    }
    const char* GetName() override { return m_name.c_str(); }
    bool IsStandardPadButton(int32_t) override { return true; }
    int32_t PollEvents(InputEvent* out, int32_t max, bool) override {
        ++polls;
        int32_t n = 0;
        for (const InputEvent& e : queued)
            if (n < max) out[n++] = e;
        queued.clear();
        return n;
    }
    void SetStickOptions(int32_t axis, uint8_t, uint8_t) override { lastStickAxis = axis; }
    std::vector<InputEvent> queued;
    int polls = 0;
    int32_t lastStickAxis = -1;

private:
    std::string m_name;
};
