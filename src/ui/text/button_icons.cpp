/*
 * Rewrites a UTF-8 text one code point at a time, putting the names of bound keys in place of
 * pad-button icons. A code in the icon range goes through KeyEntryFor, which answers a key-name
 * entry or -1; the entry leads to a binding, and the player's device names that binding. Codes
 * without an entry are copied unchanged. The pad index comes from a hook held in file state, which
 * must be installed before a player can count as anything but pad 0.
 */
#include "ui/text/button_icons.h"

#include "core/shell/shell_services.h"
#include "core/string/utf8_string.h"
#include "input/input_device.h"
#include "input/input_devices.h"
#include "input/player_devices.h"
#include "input/ui_input.h"

namespace {

constexpr uint32_t kEsc = 27;
constexpr int32_t kUnknownKeyText = 5140;
constexpr int32_t kPauseIcon = 6157;
constexpr int32_t kPauseKeyEntry = 15;
constexpr int32_t kLastNamedIcon = 6190;

int32_t (*s_padIndex)(int32_t) = nullptr;

void AppendText(qel::Utf8String& out, const char* text) {
    for (const char* p = text;;) {
        uint32_t c = 0;
        const int32_t n = qel::DecodeUtf8Char(p, &c);
        if (n == 0 || c == 0) return;
        out.AppendCodePoint(c);
        p += n;
    }
}

bool Valid(InputDevice* device, int32_t entry) {
    return INPUT_IsButtonValid(device, IconMap_KeyNameBinding(entry));
}

// The key-name entry that replaces an icon, or -1 to keep the icon.
int32_t KeyEntryFor(int32_t icon, InputDevice* device) {
    const int32_t action = IconMap_Action(icon);
    const bool xinput = device != nullptr && device->IsXInput();
    // Tested before the missing-action check below, which would otherwise keep this icon. A null
    // device counts as not XInput, so it takes entry 15 too.
    if (icon == kPauseIcon && action < 0 && !xinput) return kPauseKeyEntry;
    if (icon > kLastNamedIcon || action < 0) return -1;
    // Entries run in step with the icon codes: with icons starting at 6144, icon 6150 gives entry
    // 6.
    int32_t entry = icon - kIconFirstCode;
    if (xinput && action > 128) {
        // Three actions prefer entries 1 to 3, but only when the device accepts that entry's
        // binding; otherwise the entry counted from the icon stays.
        if (action == 156 && Valid(device, 3))
            entry = 3;
        else if (action == 129 && Valid(device, 2))
            entry = 2;
        else if (action == 142 && Valid(device, 1))
            entry = 1;
    }
    return entry;
}

}  // namespace

void TEXT_SetIconPadIndexHook(int32_t (*padIndex)(int32_t player)) { s_padIndex = padIndex; }

void ReplaceButtonIcons(const char* text, qel::Utf8String& out, int32_t player) {
    // Emptied before the null test, so a null text gives an empty result. For the same reason
    // `text` must not point into `out`.
    out = qel::Utf8String();
    if (text == nullptr) return;
    const int32_t pad = s_padIndex != nullptr ? s_padIndex(player) : 0;
    InputDevice* device = InputGetPlayerDevice(pad != 0);
    for (const char* p = text;;) {
        uint32_t c = 0;
        const int32_t n = qel::DecodeUtf8Char(p, &c);
        if (n == 0 || c == 0) return;
        p += n;
        const int32_t code = static_cast<int32_t>(c);
        const int32_t entry = code >= kIconFirstCode && code <= kIconLastCode ? KeyEntryFor(code, device) : -1;
        if (entry < 0) {
            out.AppendCodePoint(c);
            continue;
        }
        const int32_t binding = IconMap_KeyNameBinding(entry);
        const qel::Utf8String* name = device != nullptr && binding >= 0 ? device->GetButtonName(binding) : nullptr;
        out.AppendCodePoint(kEsc);
        if (name != nullptr) {
            AppendText(out, name->CStr());
        } else {
            out.AppendCodePoint('<');
            AppendText(out, ShellLocalText(kUnknownKeyText));
            out.AppendCodePoint('>');
        }
        out.AppendCodePoint(kEsc);
    }
}
