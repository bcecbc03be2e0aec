// The one table of control names of a player device's index space (see
// player_devices.h): the standard pad's sixteen buttons at 64 + n and its
// four stick axes at 8 + n, named as the pad names them, and "button<N>" /
// "axis<N>" for any index. The pad devices name their controls from it, and
// text that names a control (the scripted input device, tools) looks it up
// here. Look-ups ignore case and read '_' as a space, so "A_Button" is the
// A button (index 67) and "left_stick_x" is axis 8.
#pragma once
#include <cstdint>
#include <string_view>

enum class ControlKind : uint8_t { Button, Axis };

struct ControlRef {
    ControlKind kind = ControlKind::Button;
    int32_t index = 0;  // in the player device's index space
    friend bool operator==(const ControlRef&, const ControlRef&) = default;
};

// The standard pad's own layout (button n, axis n on the pad itself).
constexpr int32_t kStandardPadButtonCount = 16;
constexpr int32_t kStandardPadAxisCount = 4;

// The pad's name of its button or axis n; null outside the layout.
const char* StandardPadButtonName(int32_t button);
const char* StandardPadAxisName(int32_t axis);

// The control a name stands for; false for an unknown name or an index
// outside the player device (buttons 0-383, axes 0-35).
bool LookupControlName(std::string_view name, ControlRef* out);
