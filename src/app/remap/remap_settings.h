// Each player device's button and axis remapping in the per-user settings.
// Bindings that hold for every device live in the base key ("...\Input" for
// player 1, "...\SecondaryInput" for player 2), bindings of one physical device
// in the subkey named after the device:
//
//   base key     "%d"            common button bindings of action n, "1,2,3"
//   device key   "PatchVersion"  dword 1 once saved by this version
//   device key   "%d"            the device's own button bindings of action n
//   device key   "A%d"           axis codes of axis action n
//   device key   "Inverted"      the inverted axis actions
//
// Actions 22 and 23 came later: they are honoured only with "PatchVersion" 1.
// The file is outside input: a list longer than an action's slots keeps the
// codes that fit, codes that are not numbers or out of range are skipped.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "input/input_devices.h"
#include "platform/os/settings_store.h"

// Resets the device, installs its defaults (the pad layout alone when padOnly,
// as for player 2) and applies the stored overrides.
void LoadRemapSettings(InputRemapDevice& device, qel::SettingsStore& store, const std::string& baseKey, bool padOnly);
// Writes the device's bindings (fixed ones never) and "PatchVersion" 1.
void SaveRemapSettings(InputRemapDevice& device, qel::SettingsStore& store, const std::string& baseKey);
// Removes one axis code from the axis action's slots, the later ones moving up.
bool RemoveAxisBinding(InputRemapDevice& device, uint32_t axisAction, int32_t code);
bool IsAxisInverted(const InputRemapDevice& device, uint32_t axisAction);

// Makes LoadRemapSettings and SaveRemapSettings over `store` the input layer's
// remap store (InputLoadRemapSettings / InputSaveRemapSettings).
void InstallInputRemapStore(qel::SettingsStore& store);

// Parsers of the stored text, exposed for tests and the fuzz target.
// A decimal number, optional '-' then digits, that fits 32 bits.
bool ParseRemapNumber(std::string_view text, int32_t& out);
// Calls visit(code) for each comma-separated code in [minValue, maxValue];
// empty, non-numeric and out-of-range entries are skipped.
template <class Visit>
void ForEachRemapCode(std::string_view list, int32_t minValue, int32_t maxValue, Visit visit) {
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string_view::npos) comma = list.size();
        std::string_view item = list.substr(pos, comma - pos);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
        int32_t code;
        if (ParseRemapNumber(item, code) && code >= minValue && code <= maxValue) visit(code);
        pos = comma + 1;
    }
}
