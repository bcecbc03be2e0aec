// Parsing of a localised text table image ("locals.bin"): a word nobody reads,
// the entry count N (int32), N offsets from the start of the file (0 for an
// empty text), then NUL-terminated UTF-8 texts. Pure, so loaders and fuzzers
// share it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>


// The fixed start of a table file (little-endian); N offset words follow it.
struct TextTableHeader {
    uint32_t unused;  // written as 0, never read
    int32_t count;    // N
};
static_assert(sizeof(TextTableHeader) == 8);
static_assert(offsetof(TextTableHeader, count) == 4);
constexpr uint32_t kTextTableOffsetSize = 4;

// Shown in place of a text that is not valid UTF-8.
inline constexpr const char* kInvalidUtf8Text = "Invalid UTF8 encoding";

// True when `text` (NUL-terminated) is valid in the table's sense: lead bytes
// 0x00-0x7F, 0xC2-0xDF (two bytes), 0xE0-0xEF (three), 0xF0-0xF4 (four); every
// following byte 0x80-0xF4 except 0xC0 and 0xC1. Deliberately looser than full
// UTF-8: continuation patterns and overlong forms beyond these rules pass. A
// NUL inside a character fails. `counter`, when given, receives the number of
// characters walked.
bool IsValidUtf8(const char* text, int32_t* counter = nullptr);

// Checks a table image of `size` bytes that is followed by a NUL at
// buffer[size], and fills `texts` with one pointer per entry into the buffer
// (offset 0: ""; invalid UTF-8: kInvalidUtf8Text). Returns an empty string on
// success, else what is wrong (then `texts` is left empty).
std::string ParseTextTable(const char* buffer, uint32_t size, std::vector<const char*>* texts);

