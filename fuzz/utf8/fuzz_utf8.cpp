// UTF-8 text from outside (text tables, saves, peers): decoding, counting and
// conversion to UTF-16 must stay inside the bytes they are given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/string/utf8_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the input bytes on the heap, so a read past them is caught.
    std::vector<char> bytes(data, data + size);
    const char* cursor = bytes.data();
    const char* end = cursor + bytes.size();
    while (cursor < end) {
        uint32_t codePoint;
        const int32_t used = qel::Utf8DecodeNext(cursor, end, &codePoint);
        if (used < 1 || used > end - cursor) __builtin_trap();
        cursor += used;
    }

    bytes.push_back('\0');
    qel::Utf8String text(bytes.data());
    text.CountCharacters();
    std::vector<char16_t> wide(static_cast<size_t>(text.ByteCount()) + 1);
    const int32_t units = text.ToWide(wide.data(), static_cast<int32_t>(wide.size()));
    if (units < 1) __builtin_trap();  // a unit per byte always fits
    const qel::Utf8String back(wide.data());
    text.AppendFormat(64, "%s", back.CStr());
    return 0;
}
