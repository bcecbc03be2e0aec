/*
 * Translates between control names and indices. The two pad tables give the name for a pad
 * position, and the look-up goes the other way, scanning them before it tries the numbered forms.
 * A table position plus its base is the device index, so the order of the names is part of the
 * mapping.
 */
#include "input/control_names.h"

#include <cctype>

#include "input/player_devices.h"

namespace {

// In the pad's button order: the face buttons, triggers, shoulders, stick
// clicks, Start and Back, then the d-pad.
constexpr const char* kPadButtonNames[kStandardPadButtonCount] = {
    "Y Button",      "X Button",        "B Button",     "A Button",         //
    "Left Trigger",  "Right Trigger",   "Left Shoulder", "Right Shoulder",  //
    "Left Thumbstick", "Right Thumbstick", "Start Button", "Back Button",   //
    "DPad Up",       "DPad Down",       "DPad Left",    "DPad Right",
};

constexpr const char* kPadAxisNames[kStandardPadAxisCount] = {"Left Stick X", "Left Stick Y", "Right Stick X",
                                                              "Right Stick Y"};

// The cast is needed because tolower is undefined for a negative char other than EOF.
char Fold(char c) { return c == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool SameName(std::string_view text, const char* name) {
    std::string_view n(name);
    if (text.size() != n.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (Fold(text[i]) != Fold(n[i])) return false;
    }
    return true;
}

// "<prefix><digits>" with the number below limit.
bool NumberedName(std::string_view text, std::string_view prefix, int32_t limit, int32_t* index) {
    // At least one digit must follow the prefix. The prefix itself is not folded, so callers pass
    // it in lower case.
    if (text.size() <= prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (Fold(text[i]) != prefix[i]) return false;
    }
    int64_t value = 0;
    for (size_t i = prefix.size(); i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so a long number stops before it can overflow. With a limit of
        // 384, button384 fails at its last digit, while button007 gives 7.
        if (value >= limit) return false;
    }
    *index = static_cast<int32_t>(value);
    return true;
}

}  // namespace

const char* StandardPadButtonName(int32_t button) {
    return button >= 0 && button < kStandardPadButtonCount ? kPadButtonNames[button] : nullptr;
}

const char* StandardPadAxisName(int32_t axis) {
    return axis >= 0 && axis < kStandardPadAxisCount ? kPadAxisNames[axis] : nullptr;
}

namespace {

bool Find(std::string_view name, ControlRef* found) {
    for (int32_t i = 0; i < kStandardPadButtonCount; ++i) {
        if (!SameName(name, kPadButtonNames[i])) continue;
        *found = ControlRef{ControlKind::Button, kPadButtonBase + i};
        return true;
    }
    for (int32_t i = 0; i < kStandardPadAxisCount; ++i) {
        if (!SameName(name, kPadAxisNames[i])) continue;
        *found = ControlRef{ControlKind::Axis, kPadAxisBase + i};
        return true;
    }
    int32_t index = 0;
    // The number is already a device index and gets no pad base, so button67 and A Button give the
    // same control.
    if (NumberedName(name, "button", kPlayerButtonCount, &index)) {
        *found = ControlRef{ControlKind::Button, index};
        return true;
    }
    if (NumberedName(name, "axis", kPlayerAxisCount, &index)) {
        *found = ControlRef{ControlKind::Axis, index};
        return true;
    }
    return false;
}

}  // namespace

bool LookupControlName(std::string_view name, ControlRef* out) {
    ControlRef found;
    // A failed look-up leaves out as it was, and a null out just asks whether the name is known.
    if (!Find(name, &found)) return false;
    if (out != nullptr) *out = found;
    return true;
}
