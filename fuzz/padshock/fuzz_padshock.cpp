// Feeds arbitrary bytes to the rumble library reader as the loader hands
// them over, then walks every key of what it accepts. A corrupt library must
// come back as an error, never as a crash or an overread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input/padshock_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    std::vector<uint8_t> copy(data, data + size);
    std::vector<padshock::Effect> effects;
    std::string why;
    if (padshock::ParseLibrary(copy.data(), static_cast<uint32_t>(size), &effects, &why)) {
        volatile float total = 0.0f;
        for (const padshock::Effect& e : effects)
            for (const padshock::Track& t : e.tracks)
                for (const padshock::Key& k : t.keys) total = total + k.time + k.value;
    }
    return 0;
}
