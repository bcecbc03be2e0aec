// Seeds of the remapping loader: what the remap writer saves for a device of
// either player, cut into the target's form (a player byte, the base key's
// value lines, a NUL, the device key's value lines).
#include <memory>
#include <string>
#include <string_view>

#include "app/remap/remap_settings.h"
#include "seeds/seed_registry.h"

namespace {

// The value lines of section `header` in a serialized store.
std::string SectionLines(const std::string& text, const std::string& header) {
    std::string out;
    bool inside = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + pos, end - pos);
        if (!line.empty() && line.front() == '[') inside = line == header;
        else if (inside) out.append(line).push_back('\n');
        pos = end + 1;
    }
    return out;
}

std::string SavedDevice(bool player2, bool withInverted) {
    auto device = std::make_unique<InputRemapDevice>(nullptr);
    qel::SettingsStore empty;
    LoadRemapSettings(*device, empty, kInputRemapKey, player2);
    qel::SettingsStore store;
    if (withInverted) store.WriteString(std::string(kInputRemapKey) + "\\" + kNoPadDeviceName, "Inverted", "0,1");
    SaveRemapSettings(*device, store, kInputRemapKey);
    const std::string text = store.Serialize();
    const std::string base = kInputRemapKey;
    std::string input(1, player2 ? '\1' : '\0');
    input += SectionLines(text, "[" + base + "]");
    input.push_back('\0');
    input += SectionLines(text, "[" + base + "\\" + kNoPadDeviceName + "]");
    return input;
}

}  // namespace

VEMRA_FUZZ_SEEDS(remap) {
    seeds.Input("player1", SavedDevice(false, false));
    seeds.Input("player2", SavedDevice(true, true));
    seeds.Input("codes", std::string(1, '\0') + "3 = sz:1,2,-3,99999999999,x\n" + std::string(1, '\0') +
                             "PatchVersion = dword:1\nA2 = sz:1,2\nInverted = sz:2\n22 = sz:7\n");

    for (const char* word : {"PatchVersion", "Inverted", "A", " = ", "dword:", "sz:", ",", "\n", "-", "22", "23"})
        seeds.Word("w" + std::to_string(seeds.words.size()), std::string(word));
}
