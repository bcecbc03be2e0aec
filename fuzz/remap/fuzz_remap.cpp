// The input remapping read from an arbitrary settings file: loading must stay
// inside the binding tables, and what it keeps must save, load and save again
// to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "app/remap/remap_settings.h"

namespace {

std::unique_ptr<InputRemapDevice> LoadedDevice(qel::SettingsStore& store, bool player2) {
    auto device = std::make_unique<InputRemapDevice>(nullptr);
    LoadRemapSettings(*device, store, kInputRemapKey, player2);
    return device;
}

// Everything the save and reload below depend on: the player and the tables.
std::string TableBytes(const InputRemapDevice& device, bool player2) {
    std::string bytes(1, player2 ? '\1' : '\0');
    auto add = [&](const void* data, size_t size) { bytes.append(static_cast<const char*>(data), size); };
    add(device.buttonMap, sizeof device.buttonMap);
    add(device.axisMap, sizeof device.axisMap);
    add(device.inverted, sizeof device.inverted);
    add(&device.virtualStickCount, sizeof device.virtualStickCount);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The bytes become the values of the base key and, after the first NUL, of
    // the device key, so the fuzzer need not find the key names itself.
    const bool player2 = (data[0] & 1) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = bytes.find('\0');
    const std::string base = kInputRemapKey;
    std::string text = "[" + base + "]\n" + std::string(bytes.substr(0, split));
    if (split != std::string_view::npos)
        text += "\n[" + base + "\\" + kNoPadDeviceName + "]\n" + std::string(bytes.substr(split + 1));
    qel::SettingsStore input;
    input.Parse(text);
    auto first = LoadedDevice(input, player2);

    // The round trip writes and reads every action of both keys twice, which
    // costs far more than the load; it depends on the tables alone, and most
    // mutations load tables an earlier input had (a code out of range, a name
    // that is no action, a broken line), so each table is checked once.
    static std::unordered_set<std::string> checked;
    if (checked.size() >= 4096) checked.clear();
    if (!checked.insert(TableBytes(*first, player2)).second) return 0;

    qel::SettingsStore saved;
    SaveRemapSettings(*first, saved, kInputRemapKey);
    auto second = LoadedDevice(saved, player2);
    qel::SettingsStore again;
    SaveRemapSettings(*second, again, kInputRemapKey);
    if (again.Serialize() != saved.Serialize()) std::abort();
    return 0;
}
