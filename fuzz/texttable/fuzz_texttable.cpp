// Feeds arbitrary bytes to the text-table parser as the loader would hand them
// over (followed by a NUL), then reads every text it accepts. Corrupt input must
// come back as an error, never as a crash or an overread.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/text/text_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    std::vector<char> buffer(size + 1);
    if (size) std::memcpy(buffer.data(), data, size);
    buffer[size] = '\0';

    std::vector<const char*> texts;
    if (ParseTextTable(buffer.data(), static_cast<uint32_t>(size), &texts).empty()) {
        volatile size_t total = 0;
        for (const char* text : texts) total = total + std::strlen(text);
    }
    int32_t characters = 0;
    IsValidUtf8(buffer.data(), &characters);
    return 0;
}
