// The settings file parser on arbitrary text: whatever it keeps must survive a
// write and a read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/os/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qel::SettingsStore store;
    store.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string once = store.Serialize();
    qel::SettingsStore again;
    again.Parse(once);
    if (again.Serialize() != once) std::abort();
    return 0;
}
