/*
 * Turns a table image into one pointer per entry without copying any text, so the buffer must
 * outlive the list. Header and offsets are bounds-checked first; each text is then walked by
 * IsValidUtf8, which relies on the NUL after the image to stop.
 */
#include "app/text/text_table.h"

#include <cstdio>

namespace {

constexpr uint32_t kTableHeaderSize = sizeof(TextTableHeader);

// Assembles the word byte by byte, so neither alignment nor host byte order matters: bytes 10 01
// 00 00 (hex) give 0x110.
uint32_t LoadWord(const char* p) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

bool IsBadFollowingByte(uint8_t b) { return b < 0x80 || b > 0xF4 || b == 0xC0 || b == 0xC1; }

}  // namespace

bool IsValidUtf8(const char* text, int32_t* counter) {
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    int32_t characters = 0;
    bool valid = true;
    while (*p != 0) {
        const uint8_t lead = *p;
        int length = 0;
        if (lead > 0xF4 || lead == 0xC0 || lead == 0xC1) length = 0;
        else if (lead < 0x80) length = 1;
        else if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC2) length = 2;
        // Leads 0x80 to 0xBF match no branch above and end here as well.
        if (length == 0) {
            valid = false;
            break;
        }
        // A NUL fails this test, so the walk never passes the terminator.
        for (int i = 1; i < length && valid; ++i) valid = !IsBadFollowingByte(p[i]);
        if (!valid) break;
        p += length;
        ++characters;
    }
    if (counter) *counter = characters;
    return valid;
}

std::string ParseTextTable(const char* buffer, uint32_t size, std::vector<const char*>* texts) {
    texts->clear();
    char reason[128];
    if (size < kTableHeaderSize) {
        std::snprintf(reason, sizeof reason, "%u bytes are too few for the table header", size);
        return reason;
    }
    const int32_t count = static_cast<int32_t>(LoadWord(buffer + offsetof(TextTableHeader, count)));
    if (count < 0) {
        std::snprintf(reason, sizeof reason, "the entry count %d is negative", count);
        return reason;
    }
    // Summed in 64 bits so a huge count cannot wrap past the test. Three entries need 8 + 3 * 4 =
    // 20 bytes.
    if (kTableHeaderSize + static_cast<uint64_t>(count) * kTextTableOffsetSize > size) {
        std::snprintf(reason, sizeof reason, "the offsets of %d entries run past the end", count);
        return reason;
    }
    // Filled locally, so an error return halfway leaves the caller's list empty.
    std::vector<const char*> result(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t offset = LoadWord(buffer + kTableHeaderSize + static_cast<size_t>(i) * kTextTableOffsetSize);
        if (offset == 0) {
            result[i] = "";
            continue;
        }
        if (offset >= size) {
            std::snprintf(reason, sizeof reason, "text %d starts at %u, past the end", i, offset);
            return reason;
        }
        const char* text = buffer + offset;
        // One bad text only replaces its own entry; the rest of the table still loads.
        result[i] = IsValidUtf8(text) ? text : kInvalidUtf8Text;
    }
    *texts = std::move(result);
    return {};
}

