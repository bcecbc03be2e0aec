/*
 * Decodes and encodes UTF-8 and implements a string that stores its bytes with a closing NUL and a
 * cached character count. The free decoders come in two kinds: one is bounded by an end pointer
 * and steps over bad bytes, the other relies on a terminating NUL. Constructors funnel into
 * Assign, which copies the bytes and recounts. Byte counts include the NUL while character counts
 * do not, so most length arithmetic here adds or removes one.
 */
#include "core/string/utf8_string.h"

#include <cstdio>
#include <cstring>

#include "core/fatal/fatal_error.h"

namespace qel {

namespace {
constexpr uint32_t kReplacement = 0xFFFD;

// Continuation bytes have 10 as their top two bits, which covers 0x80 to 0xBF.
bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Appends the UTF-8 form of a code point (at most U+10FFFF) to out.
void EncodeUtf8(uint32_t cp, DynArray<char>& out) {
    // Each form holds more payload bits: 7, 11, 16, then 21. U+20AC takes the third branch and
    // becomes E2 82 AC.
    if (cp < 0x80) {
        out.Append(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.Append(static_cast<char>(0xC0 | (cp >> 6)));
        out.Append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.Append(static_cast<char>(0xE0 | (cp >> 12)));
        out.Append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.Append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.Append(static_cast<char>(0xF0 | (cp >> 18)));
        out.Append(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.Append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.Append(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
}  // namespace

// Judges by the lead byte alone. Zero marks a byte that cannot start a sequence: a continuation
// byte (0x80 to 0xBF) or anything from 0xF8 up.
int32_t Utf8SequenceLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    return 0;
}

// Strips the marker bits and joins the rest, six bits per trailing byte: E2 82 AC gives 0x2000 |
// 0x80 | 0x2C = 0x20AC. The caller must have made sure that `length` bytes are readable, as
// nothing is checked here.
uint32_t Utf8DecodeSequence(const char* cursor, int32_t length) {
    const auto* p = reinterpret_cast<const uint8_t*>(cursor);
    switch (length) {
        case 1:
            return p[0];
        case 2:
            return (uint32_t{p[0] & 0x1Fu} << 6) | (p[1] & 0x3Fu);
        case 3:
            return (uint32_t{p[0] & 0x0Fu} << 12) | (uint32_t{p[1] & 0x3Fu} << 6) | (p[2] & 0x3Fu);
        case 4:
            return (uint32_t{p[0] & 0x07u} << 18) | (uint32_t{p[1] & 0x3Fu} << 12) |
                   (uint32_t{p[2] & 0x3Fu} << 6) | (p[3] & 0x3Fu);
        default:
            return kUtf8Invalid;
    }
}

// Returns 0 only at the end of the range. A bad or cut-off sequence yields kUtf8Invalid and a step
// of 1, so a loop makes progress and tries again at the next byte: E2 82 at the end of the range
// gives two invalid results.
int32_t Utf8DecodeNext(const char* cursor, const char* end, uint32_t* codePoint) {
    if (cursor >= end) {
        *codePoint = kUtf8Invalid;
        return 0;
    }
    const int32_t length = Utf8SequenceLength(static_cast<uint8_t>(*cursor));
    if (length == 0 || end - cursor < length) {
        *codePoint = kUtf8Invalid;
        return 1;
    }
    for (int32_t i = 1; i < length; ++i) {
        if (!IsContinuation(static_cast<uint8_t>(cursor[i]))) {
            *codePoint = kUtf8Invalid;
            return 1;
        }
    }
    *codePoint = Utf8DecodeSequence(cursor, length);
    return length;
}

// For NUL-terminated text. The scan stops at a NUL inside the sequence, so decoding never reads
// past the terminator. A result of 0 means a bad lead or a cut-off sequence, and a loop must stop
// there because the pointer would not move. The terminator itself decodes as code point 0 with
// length 1.
int32_t DecodeUtf8Sequence(const char* p, uint32_t* codePoint) {
    const int32_t length = Utf8SequenceLength(static_cast<uint8_t>(*p));
    for (int32_t i = 1; i < length; ++i) {
        if (p[i] == '\0') {
            *codePoint = kUtf8Invalid;
            return 0;
        }
    }
    *codePoint = length == 0 ? kUtf8Invalid : Utf8DecodeSequence(p, length);
    return length;
}

const char* Utf8Advance(const char* p) {
    uint32_t codePoint = 0;
    return p + DecodeUtf8Char(p, &codePoint);
}

// Walks from the start, so the cost grows with the index. An index equal to the character count
// gives the terminator's 0; a larger or negative one reaches the terminator without a match and
// gives kUtf8Invalid.
uint32_t Utf8CodePointAt(const char* text, int32_t index) {
    uint32_t codePoint = kUtf8Invalid;
    for (int32_t i = 0;; ++i) {
        const int32_t length = DecodeUtf8Char(text, &codePoint);
        if (length == 0) return kUtf8Invalid;
        if (i == index) return codePoint;
        if (codePoint == 0) return kUtf8Invalid;
        text += length;
    }
}

// Even an empty string holds one byte, the NUL.
Utf8String::Utf8String() { m_bytes.Resize(1, '\0'); }

Utf8String::Utf8String(const char* text) {
    Assign(text ? text : "", text ? static_cast<int32_t>(std::strlen(text)) : 0);
}

Utf8String::Utf8String(const char16_t* text) {
    if (text == nullptr) text = u"";
    DynArray<char> bytes;
    for (const char16_t* p = text; *p != 0; ++p) {
        uint32_t cp = *p;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // Reading p[1] stays in bounds: p is not at the terminator, so at worst this is the
            // terminator, which fails the low-surrogate test.
            const uint32_t low = p[1];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Joins the two ten-bit halves: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                // 0x1F600. The extra step skips the low half.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++p;
            } else {
                cp = kReplacement;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        EncodeUtf8(cp, bytes);
    }
    Assign(bytes.Data(), bytes.Count());
}

// The text is read after the buffer is resized, so it must not point into this string's own bytes.
void Utf8String::Assign(const char* text, int32_t length) {
    m_bytes.Resize(length + 1, '\0');
    if (length > 0) std::memcpy(m_bytes.Data(), text, static_cast<size_t>(length));
    m_bytes[length] = '\0';
    CountCharacters();
}

Utf8String& Utf8String::operator=(const Utf8String& other) {
    if (this != &other) {
        m_bytes = other.m_bytes;
        m_charCount = other.m_charCount;
    }
    return *this;
}

bool Utf8String::CountCharacters() {
    const auto* bytes = reinterpret_cast<const uint8_t*>(m_bytes.Data());
    const int32_t end = m_bytes.Count();
    // Starts at -1 because the closing NUL is counted like a character: 61 C3 A9 00 goes 0, 1, 2
    // and ends at two characters.
    int32_t count = -1;
    int32_t at = 0;
    while (at < end) {
        const int32_t length = Utf8SequenceLength(bytes[at]);
        if (length == 0) {
            m_charCount = count;
            return false;
        }
        ++count;
        // Only lead bytes are read, so a last sequence that claims more bytes than remain ends the
        // loop without a read past the buffer.
        at += length;
    }
    m_charCount = count;
    return true;
}

// Lengths are in UTF-16 units, and the result includes the closing NUL: "A" returns 2. When the
// output does not fit the result is 0, and the destination may then hold a partial text without a
// NUL.
int32_t Utf8String::ToWide(char16_t* destination, int32_t destinationLength) const {
    const char* cursor = CStr();
    const char* end = cursor + (m_bytes.Count() > 0 ? m_bytes.Count() - 1 : 0);
    int32_t written = 0;
    auto put = [&](char16_t unit) {
        if (written >= destinationLength) return false;
        destination[written++] = unit;
        return true;
    };
    while (cursor < end) {
        uint32_t cp;
        cursor += Utf8DecodeNext(cursor, end, &cp);
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        if (cp == kUtf8Invalid || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
        if (cp >= 0x10000) {
            // Splits the code point into a surrogate pair: 0x1F600 leaves 0xF600, whose upper bits
            // give D83D and lower ten bits DE00.
            cp -= 0x10000;
            if (!put(static_cast<char16_t>(0xD800 + (cp >> 10))) || !put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)))) {
                return 0;
            }
        } else if (!put(static_cast<char16_t>(cp))) {
            return 0;
        }
    }
    return put(u'\0') ? written : 0;
}

int32_t Utf8String::AppendFormat(int32_t maxBytes, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t n = AppendFormatV(maxBytes, format, args);
    va_end(args);
    return n;
}

// Appends at most maxBytes bytes. Returns the number added, or -1 when the output was cut short or
// formatting failed; a cut output stays appended. Arguments must not point into this string, whose
// buffer may move and is written during formatting.
int32_t Utf8String::AppendFormatV(int32_t maxBytes, const char* format, va_list args) {
    if (maxBytes < 1) return 0;
    if (m_bytes.Count() == 0) m_bytes.Resize(1, '\0');  // a moved-from string
    const int32_t c = m_bytes.Count();
    // Phrased as a subtraction because c + maxBytes itself could overflow.
    if (maxBytes > INT32_MAX - c) {
        FatalError("Utf8String::AppendFormatV: room for %d more bytes behind %d asked", maxBytes, c);
    }
    if (m_bytes.Capacity() - c < maxBytes) {
        m_bytes.Reserve(c + maxBytes);
        std::memset(m_bytes.Data() + c, 0, static_cast<size_t>(m_bytes.Capacity() - c));
    }
    // The old NUL's place and maxBytes more bytes: room for maxBytes bytes of
    // output and a NUL, all inside the capacity.
    char* out = m_bytes.Data() + c - 1;
    // vsnprintf returns the full length the output needed, so a value above maxBytes means it was
    // cut. Appending "hello" to "ab" with maxBytes 4 has c = 3 and full = 5, leaving "abhell" and
    // a count of 7.
    const int full = std::vsnprintf(out, static_cast<size_t>(maxBytes) + 1, format, args);
    int32_t n;
    int32_t newCount;
    if (full < 0) {
        // An encoding error: nothing was formatted.
        *out = '\0';
        n = -1;
        newCount = c;
    } else if (full > maxBytes) {
        n = -1;
        newCount = c + maxBytes;
    } else {
        n = full;
        newCount = c + n;
    }
    m_bytes.SetCountInPlace(newCount);  // within the capacity: only the count moves
    m_bytes[newCount - 1] = '\0';
    CountCharacters();
    return n;
}

// The bytes are built in a local array first, so a value above U+10FFFF returns false with the
// string untouched. U+00E9 becomes C3 A9.
bool Utf8String::AppendCodePoint(uint32_t c) {
    char bytes[4];
    int32_t n = 0;
    if (c <= 0x7F) {
        bytes[n++] = static_cast<char>(c);
    } else if (c <= 0x7FF) {
        bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
        bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0xFFFF) {
        bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
        bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
        bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
        bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        return false;
    }
    if (m_bytes.Count() == 0) m_bytes.Resize(1, '\0');
    const int32_t at = m_bytes.Count() - 1;
    m_bytes.Resize(at + n + 1, '\0');
    for (int32_t i = 0; i < n; ++i) m_bytes[at + i] = bytes[i];
    m_bytes[at + n] = '\0';
    // One code point is one character, so no recount is needed.
    ++m_charCount;
    return true;
}

Utf8String operator+(const Utf8String& left, const Utf8String& right) {
    const int32_t leftText = left.ByteCount() > 0 ? left.ByteCount() - 1 : 0;
    const int32_t rightText = right.ByteCount() > 0 ? right.ByteCount() - 1 : 0;
    DynArray<char> scratch(kMemTagContainer);
    scratch.Resize(leftText + rightText + 1, '\0');
    std::memcpy(scratch.Data(), left.CStr(), static_cast<size_t>(leftText));
    // The extra byte brings the right side's NUL along: "ab" and "cd" fill 2 + 2 + 1 = 5 bytes.
    std::memcpy(scratch.Data() + leftText, right.CStr(), static_cast<size_t>(rightText) + 1);
    return Utf8String(scratch.Data());
}

// Overwrites the member without releasing what it held, so an owned string must go through
// StringFree first. The copy comes from new[] and belongs to the caller; null text gives a null
// member.
char* StringDuplicate(char*& member, const char* text) {
    if (text == nullptr) {
        member = nullptr;
        return nullptr;
    }
    const size_t length = std::strlen(text);
    member = new char[length + 1];
    std::memcpy(member, text, length + 1);
    return member;
}

// Clearing the pointer makes a second call harmless.
void StringFree(char*& member) {
    delete[] member;
    member = nullptr;
}

}  // namespace qel
