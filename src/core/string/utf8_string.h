// The engine's text: UTF-8 bytes with their character count. The bytes live in
// a DynArray<char> holding the text and exactly one terminating NUL, so its
// count is the byte length + 1; every operation leaves the character count
// recomputed from the bytes. Text is stored as given, neither converted nor
// validated. UTF-16 text (input fields, the platform) is char16_t, with
// surrogate pairs.
//
// One thread at a time; no locking.
#pragma once
#include <cstdarg>
#include <cstdint>

#include "core/containers/dyn_array.h"

namespace qel {

class Utf8String {
public:
    // The empty string: one NUL (byte count 1, capacity 1), character count 0.
    Utf8String();
    // A copy of a NUL-terminated byte string, allocated exactly; null reads as "".
    Utf8String(const char* text);  // NOLINT: implicit like a string literal
    // Converts NUL-terminated UTF-16; an unpaired surrogate becomes U+FFFD. Null
    // reads as "".
    explicit Utf8String(const char16_t* text);
    Utf8String(const Utf8String& other) = default;
    Utf8String(Utf8String&& other) noexcept = default;
    Utf8String& operator=(const Utf8String& other);
    Utf8String& operator=(Utf8String&& other) noexcept = default;
    ~Utf8String() = default;

    // "" for a moved-from string.
    const char* CStr() const { return m_bytes.Count() != 0 ? m_bytes.Data() : ""; }
    // Bytes including the terminating NUL.
    int32_t ByteCount() const { return m_bytes.Count(); }
    int32_t ByteCapacity() const { return m_bytes.Capacity(); }
    int32_t CharacterCount() const { return m_charCount; }
    const DynArray<char>& Bytes() const { return m_bytes; }

    // Recomputes the character count by walking lead bytes (0x00-0x7F one byte,
    // 0xC0-0xDF two, 0xE0-0xEF three, 0xF0-0xF7 four; continuation bytes are not
    // examined). A byte that cannot begin a sequence stops the walk: the count is
    // then the characters before it less one, and the result false.
    bool CountCharacters();

    // Writes the text as NUL-terminated UTF-16 into destination (capacity in
    // char16_t units). Returns the units written including the NUL, or 0 when
    // the destination is too small (its contents are then unspecified). Invalid
    // or truncated sequences become U+FFFD; nothing past the bytes is read.
    int32_t ToWide(char16_t* destination, int32_t destinationLength) const;

    // Appends the printf-style output of format behind the text, at most
    // maxBytes bytes of it (a cut may split a multi-byte character). Returns the
    // bytes appended when all fitted, -1 when the output was longer (its first
    // maxBytes bytes are appended), 0 when maxBytes is below 1 (nothing changes).
    // When short of room the capacity grows to exactly byte count + maxBytes.
    int32_t AppendFormat(int32_t maxBytes, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Appends the UTF-8 form of one code point (1 byte up to 0x7F, 2 up to
    // 0x7FF, 3 up to 0xFFFF, 4 up to 0x10FFFF) before the NUL and counts one
    // more character; a code point above 0x10FFFF changes nothing (false).
    bool AppendCodePoint(uint32_t codePoint);
    int32_t AppendFormatV(int32_t maxBytes, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

    friend Utf8String operator+(const Utf8String& left, const Utf8String& right);

private:
    void Assign(const char* text, int32_t length);

    int32_t m_charCount = 0;
    DynArray<char> m_bytes;
};

// Left's text followed by right's, in a new string; neither operand changes.
Utf8String operator+(const Utf8String& left, const Utf8String& right);

// Length of the UTF-8 sequence a lead byte begins (1 to 4); 0 for a byte that
// cannot begin one (0x80-0xBF, 0xF8-0xFF).
int32_t Utf8SequenceLength(uint8_t lead);

// Decodes a sequence of the given length (1 to 4) without validating it: the
// lead byte's marker bits and each continuation byte's top two bits are masked
// off. Any other length gives 0xFFFFFFFF. Reads exactly length bytes: callers
// that do not know their input is whole use Utf8DecodeNext.
uint32_t Utf8DecodeSequence(const char* cursor, int32_t length);

// Decodes the sequence at cursor without reading at or past end. Returns the
// bytes consumed (at least 1 when cursor < end, 0 at the end) and stores the
// code point, or 0xFFFFFFFF for an invalid lead byte, a truncated sequence or a
// bad continuation byte (one byte is consumed then).
int32_t Utf8DecodeNext(const char* cursor, const char* end, uint32_t* codePoint);

constexpr uint32_t kUtf8Invalid = 0xFFFFFFFFu;

// The walks over NUL-terminated text (the UI's measuring, wrapping and
// drawing). Decodes the sequence at p: returns its length (1 to 4; the NUL
// itself is a sequence of 1 with code point 0) and stores its code point.
// Continuation bytes are masked, not validated, but a sequence that meets the
// NUL before its length is as invalid as a byte that cannot begin one: length
// 0 and kUtf8Invalid, which ends the walk without reading past the text.
int32_t DecodeUtf8Sequence(const char* p, uint32_t* codePoint);
// Inline for the byte below 0x80 that most UI text is made of: the walks call
// this once a character, several times over each string a frame.
inline int32_t DecodeUtf8Char(const char* p, uint32_t* codePoint) {
    const auto lead = static_cast<uint8_t>(*p);
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    return DecodeUtf8Sequence(p, codePoint);
}
// p moved past one sequence; p itself where the sequence is invalid.
const char* Utf8Advance(const char* p);
// The code point of the sequence after the first `index` ones; kUtf8Invalid
// when the text ends or turns invalid first.
uint32_t Utf8CodePointAt(const char* text, int32_t index);

// Sets member to a new heap copy of text (new char[length + 1]); null text sets
// it to null. The old value is not freed. Returns the new value.
char* StringDuplicate(char*& member, const char* text);
// Deletes the heap string member points to and clears member; null does nothing.
void StringFree(char*& member);

}  // namespace qel
