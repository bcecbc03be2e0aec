// Bounded formatting and UTF-8 length walks.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qel {

// printf-style formatting that always leaves a terminated buffer. Returns the
// length written, or a negative value when the text did not fit (it is cut, and
// the last byte of the buffer holds the terminator). With a size of 0 nothing is
// written at all.
int32_t SafeSnprintf(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Byte length of the first `count` UTF-8 characters of a text. On entry `cursor`
// is the start of the text; on return it points after the counted bytes. Lead
// bytes below 0x80 count 1, 0xC0-0xDF 2, 0xE0-0xEF 3, 0xF0-0xF7 4; a continuation
// byte or 0xF8-0xFF counts 0 and does not advance. The walk stops at the text's
// terminating 0 and never steps over it, also inside a cut-off sequence.
int32_t Utf8ByteLength(const char*& cursor, int32_t count);

}  // namespace qel
