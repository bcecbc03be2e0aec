/*
 * Formats text into bounded buffers and measures UTF-8 text by its lead bytes, without checking
 * that continuation bytes are valid.
 */
#include "core/util/text_util.h"

#include <cstdarg>
#include <cstdio>

namespace qel {

int32_t SafeSnprintf(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = std::vsnprintf(size ? buffer : nullptr, size, format, args);
    va_end(args);
    // With no room, vsnprintf only measures, so empty output counts as fitting and anything longer
    // as cut.
    if (size == 0) return result == 0 ? 0 : -1;
    buffer[size - 1] = '\0';
    // vsnprintf returns the uncut length: "abcd" into 4 bytes gives 4, leaves "abc" and returns
    // -1.
    if (result < 0 || static_cast<size_t>(result) >= size) return -1;
    return result;
}

int32_t Utf8ByteLength(const char*& cursor, int32_t count) {
    const auto* p = reinterpret_cast<const uint8_t*>(cursor);
    int32_t total = 0;
    for (int32_t i = 0; i < count && *p != 0; ++i) {
        const uint8_t lead = *p;
        int32_t length = 0;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC0 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF7)
            length = 4;
        // A sequence cut off by the terminator counts only the bytes in front of it.
        int32_t step = 0;
        while (step < length && p[step] != 0) ++step;
        // A step of 0 leaves p in place, so the remaining rounds reread that byte and add nothing.
        total += step;
        p += step;
    }
    cursor = reinterpret_cast<const char*>(p);
    return total;
}

}  // namespace qel
