/*
 * Tests a string class that stores UTF-8 bytes with their terminating NUL and keeps a separate
 * count of characters, together with the free functions that decode and walk such text. Text
 * enters from C strings, UTF-16, joins, formatted appends and single code points, and leaves as
 * bytes or UTF-16. Byte counts and capacities include the NUL, while character counts do not. Bad
 * input becomes U+FFFD in conversions between encodings, whereas the decoding functions report it
 * with kUtf8Invalid.
 */
#include "core/string/utf8_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/containers/allocation_recorder.h"

namespace qel {
namespace {

// The copy includes the NUL, which is why the expected byte lists end in 0.
std::vector<uint8_t> Bytes(const Utf8String& s) {
    return std::vector<uint8_t>(s.Bytes().begin(), s.Bytes().end());
}

// A null pointer is taken as empty text. Even an empty string has one byte, so CStr() can be read
// without a test.
TEST(Utf8String, EmptyFormsHoldOnlyTheNul) {
    const Utf8String made;
    const Utf8String fromEmpty("");
    const Utf8String fromNull(static_cast<const char*>(nullptr));
    for (const Utf8String* s : {&made, &fromEmpty, &fromNull}) {
        EXPECT_EQ(s->ByteCount(), 1);
        EXPECT_EQ(s->ByteCapacity(), 1);
        EXPECT_EQ(s->CharacterCount(), 0);
        EXPECT_STREQ(s->CStr(), "");
    }
}

// Bytes: 3 letters + 3 for the euro sign + the NUL = 7. Characters: 3 + 1 = 4.
TEST(Utf8String, FromCString_AllocatesExactlyAndCountsCharacters) {
    const Utf8String s("abc\xE2\x82\xAC");  // three letters and a three-byte character
    EXPECT_EQ(s.ByteCount(), 7);
    EXPECT_EQ(s.ByteCapacity(), 7);
    EXPECT_EQ(s.CharacterCount(), 4);
}

TEST(Utf8String, FromUtf16_EncodesEachCodePoint) {
    struct Case {
        std::u16string text;
        std::vector<uint8_t> bytes;
        int32_t characters;
    };
    const std::vector<Case> cases = {
        {u"\u00E9", {0xC3, 0xA9, 0}, 1},
        {u"\u20AC", {0xE2, 0x82, 0xAC, 0}, 1},
        {u"A\u007F", {0x41, 0x7F, 0}, 2},
        {u"\u0080\u07FF\u0800\uFFFF", {0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF, 0}, 4},
        {u"\U0001F600", {0xF0, 0x9F, 0x98, 0x80, 0}, 1},  // a surrogate pair
        {u"\U0010FFFF", {0xF4, 0x8F, 0xBF, 0xBF, 0}, 1},
        {std::u16string(1, char16_t(0xD800)) + u"x", {0xEF, 0xBF, 0xBD, 'x', 0}, 2},  // lone high
        {std::u16string(1, char16_t(0xDC00)), {0xEF, 0xBF, 0xBD, 0}, 1},              // lone low
        {std::u16string(1, char16_t(0xD83D)), {0xEF, 0xBF, 0xBD, 0}, 1},              // high at the end
    };
    for (const Case& c : cases) {
        const Utf8String s(c.text.c_str());
        EXPECT_EQ(Bytes(s), c.bytes) << "case of " << c.text.size() << " units";
        EXPECT_EQ(s.CharacterCount(), c.characters);
        EXPECT_EQ(s.ByteCapacity(), s.ByteCount());
    }
}

TEST(Utf8String, ToWide_RoundTripsAndRefusesTooSmallDestinations) {
    const std::u16string text = u"a\u00E9\u20AC\U0001F600";
    const Utf8String s(text.c_str());
    char16_t out[8];
    // The units are 1 + 1 + 1 + 2 for the pair, and the NUL makes 6. The result counts the NUL, so
    // 0 is free to mean that the destination was too small.
    EXPECT_EQ(s.ToWide(out, 8), 6) << "five units and the NUL";
    EXPECT_EQ(std::u16string(out), text);
    EXPECT_EQ(s.ToWide(out, 6), 6);
    // The five units would fit, but the NUL would not, and a text without its end is refused as a
    // whole.
    EXPECT_EQ(s.ToWide(out, 5), 0);
    EXPECT_EQ(s.ToWide(out, 4), 0) << "no room for the pair";
    EXPECT_EQ(Utf8String().ToWide(out, 1), 1);
    EXPECT_EQ(Utf8String().ToWide(out, 0), 0);
}

TEST(Utf8String, ToWide_ReplacesInvalidAndTruncatedSequences) {
    struct Case {
        const char* bytes;
        std::u16string wide;
    };
    // Bytes that form no complete sequence are replaced one by one, so E2 82 gives two marks. A
    // complete sequence whose value is not allowed gives a single mark. The first literal is split
    // because the letter a would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"\x80" "a", u"\uFFFDa"},              // stray continuation byte
        {"\xE2\x82", u"\uFFFD\uFFFD"},         // truncated at the end of the text
        {"\xC3(", u"\uFFFD("},                 // lead without its continuation
        {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD"},           // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},       // past U+10FFFF
    };
    for (const Case& c : cases) {
        const Utf8String s(c.bytes);
        char16_t out[16];
        ASSERT_GT(s.ToWide(out, 16), 0) << c.bytes;
        EXPECT_EQ(std::u16string(out), c.wide) << c.bytes;
    }
}

TEST(Utf8String, CountCharacters_StopsAtAByteThatCannotBeginACharacter) {
    struct Case {
        const char* bytes;
        int32_t count;
        bool valid;
    };
    const Case cases[] = {
        {"A\x80", 0, false},            // one character before, less one
        {"\xBF", -1, false},
        {"ab\xF8", 1, false},
        {"\xFF", -1, false},
        {"\xF0\x9F\x98\x80x", 2, true},
        {"\xC3\xA9\xE2\x82\xAC", 2, true},
    };
    // The constructor accepts malformed bytes. The recount reports them by returning false, and
    // the count it leaves can then be -1, so callers must check the result before using the
    // number.
    for (const Case& c : cases) {
        Utf8String s(c.bytes);
        EXPECT_EQ(s.CountCharacters(), c.valid) << c.bytes;
        EXPECT_EQ(s.CharacterCount(), c.count) << c.bytes;
    }
}

TEST(Utf8String, CountCharacters_NeverWalksPastTheBytes) {
    // A four-byte lead just before the NUL swallows it; the walk still ends at
    // the array's end and reads nothing beyond.
    Utf8String s("ab\xF0");
    // The count comes out as if each start were counted and one taken off for the NUL: a, b and
    // the lead that swallows the NUL make 3, less one is 2.
    EXPECT_TRUE(s.CountCharacters());
    EXPECT_EQ(s.CharacterCount(), 2);
}

TEST(Utf8Decode, SequenceMasksMarkerBitsAndRejectsOtherLengths) {
    // The marker bits are masked off and the rest is joined six bits at a time: E2 leaves 2, 82
    // leaves 2 and AC leaves 2C, so (2 << 12) + (2 << 6) + 0x2C = 0x20AC.
    EXPECT_EQ(Utf8DecodeSequence("\xE2\x82\xAC", 3), 0x20ACu);
    EXPECT_EQ(Utf8DecodeSequence("\xC3\xA9", 2), 0xE9u);
    EXPECT_EQ(Utf8DecodeSequence("\xF0\x9F\x98\x80", 4), 0x1F600u);
    EXPECT_EQ(Utf8DecodeSequence("A", 1), 0x41u);
    EXPECT_EQ(Utf8DecodeSequence("\xF8\x88\x80\x80\x80", 5), kUtf8Invalid);
    EXPECT_EQ(Utf8DecodeSequence("", 0), kUtf8Invalid);
}

// A bad or truncated sequence consumes one byte, so a loop over damaged text still moves forward.
// An empty range consumes 0, so such a loop must test for the end itself.
TEST(Utf8Decode, NextStaysInsideTheGivenBytes) {
    struct Case {
        std::string bytes;
        int32_t consumed;
        uint32_t codePoint;
    };
    const std::vector<Case> cases = {
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xE2\x82", 1, kUtf8Invalid},   // truncated
        {"\xF0\x9F\x98", 1, kUtf8Invalid},
        {"\xC3", 1, kUtf8Invalid},
        {"\xC3\x41", 1, kUtf8Invalid},   // bad continuation
        {"\x80", 1, kUtf8Invalid},
        {"\xFE", 1, kUtf8Invalid},
        {"z", 1, 'z'},
        {"", 0, kUtf8Invalid},
    };
    for (const Case& c : cases) {
        // A heap copy of exactly the bytes, so a read past them is caught by ASan.
        std::vector<char> exact(c.bytes.begin(), c.bytes.end());
        // An empty range is passed as null for both ends; adding 0 to a null pointer is allowed in
        // C++.
        const char* begin = exact.empty() ? nullptr : exact.data();
        uint32_t cp = 0;
        EXPECT_EQ(Utf8DecodeNext(begin, begin + exact.size(), &cp), c.consumed) << c.bytes.size();
        EXPECT_EQ(cp, c.codePoint);
    }
}

TEST(Utf8String, Concatenation_JoinsTextsAndLeavesOperandsAlone) {
    const Utf8String empty;
    // Each operand has its own NUL and the result keeps one: 1 + 1 - 1 = 1.
    EXPECT_EQ((empty + empty).ByteCount(), 1);
    const Utf8String left("Hat \xC3\xA9");
    const Utf8String copy = left + empty;
    EXPECT_STREQ(copy.CStr(), left.CStr());
    EXPECT_EQ(copy.ByteCapacity(), copy.ByteCount());
    const Utf8String name = (left + Utf8String("-")) + Utf8String("3");
    EXPECT_STREQ(name.CStr(), "Hat \xC3\xA9-3");
    EXPECT_EQ(name.CharacterCount(), left.CharacterCount() + 2);
    EXPECT_STREQ(left.CStr(), "Hat \xC3\xA9");
    EXPECT_STREQ((empty + left).CStr(), left.CStr());
}

TEST(Utf8String, OwnBytesAreTaggedMiscAndTheJoinScratchContainer) {
    const Utf8String left("ab");
    const Utf8String right("cde");
    // Declared after the operands so that their own allocations are not recorded.
    test::AllocationRecorder spy;
    // Both requests are for 2 + 3 + 1 = 6 bytes. A third would mean that the result was copied
    // once more on its way out.
    const Utf8String joined = left + right;
    ASSERT_EQ(spy.requestCount, 2u);
    EXPECT_EQ(spy.requests[0].tag, kMemTagContainer) << "scratch";
    EXPECT_EQ(spy.requests[0].size, 6u);
    EXPECT_EQ(spy.requests[1].tag, kMemTagMisc) << "the result's own bytes";
    EXPECT_EQ(spy.requests[1].size, 6u);
    EXPECT_EQ(spy.live, 1) << "the scratch array is given back";
    // An empty string allocates as well, one byte for its NUL.
    const Utf8String empty;
    EXPECT_EQ(spy.Last().size, 1u);
    EXPECT_EQ(spy.Last().tag, kMemTagMisc);
}

// maxBytes limits the text added, without the NUL. The result is the number of bytes appended, or
// -1 if the text was cut, in which case the part that fitted is kept. A limit of zero or less
// changes nothing and returns 0. The buffer grows by the limit and not by the text's length: an
// empty string with capacity 1 and a limit of 256 ends at 257, although "Pad - 2" needs only 8.
TEST(Utf8String, AppendFormat_ReportsBytesAppendedOrTruncation) {
    struct Case {
        int32_t maxBytes;
        const char* text;
        int32_t result;
        int32_t byteCount;
        const char* stored;
        int32_t capacity;
    };
    const Case cases[] = {
        {256, "Pad - 2", 7, 8, "Pad - 2", 257},
        {4, "abcde", -1, 5, "abcd", 5},
        {5, "abcde", 5, 6, "abcde", 6},
        {6, "abcde", 5, 6, "abcde", 7},
        {1, "", 0, 1, "", 2},
        {0, "abcde", 0, 1, "", 1},
        {-3, "abcde", 0, 1, "", 1},
    };
    for (const Case& c : cases) {
        Utf8String s;
        EXPECT_EQ(s.AppendFormat(c.maxBytes, "%s", c.text), c.result) << c.maxBytes << " " << c.text;
        EXPECT_EQ(s.ByteCount(), c.byteCount);
        EXPECT_STREQ(s.CStr(), c.stored);
        EXPECT_EQ(s.ByteCapacity(), c.capacity);
        // The stored texts are plain ASCII, so their length in bytes is also their number of
        // characters.
        EXPECT_EQ(s.CharacterCount(), static_cast<int32_t>(std::string(c.stored).size()));
    }
    Utf8String pad;
    EXPECT_EQ(pad.AppendFormat(256, "%s - %d", "Pad", 2), 7);
    EXPECT_STREQ(pad.CStr(), "Pad - 2");
}

TEST(Utf8String, AppendFormat_KeepsEarlierTextAndUsesSpareRoom) {
    Utf8String s("ab");
    EXPECT_EQ(s.AppendFormat(16, "%d", 123), 3);
    EXPECT_STREQ(s.CStr(), "ab123");
    const int32_t capacity = s.ByteCapacity();
    EXPECT_EQ(capacity, 3 + 16);
    // 6 bytes are in use and the limit adds at most 8, which makes 14 of the 19 available, so no
    // new buffer is needed.
    EXPECT_EQ(s.AppendFormat(8, "-%c%c", 'x', 'y'), 3);
    EXPECT_STREQ(s.CStr(), "ab123-xy");
    EXPECT_EQ(s.ByteCapacity(), capacity) << "fitted in the spare room";
    EXPECT_EQ(s.CharacterCount(), 8);

    // A cut may split a multi-byte character; the string stays terminated.
    Utf8String cut;
    // Two of the three bytes are kept, and the NUL makes the count 3.
    EXPECT_EQ(cut.AppendFormat(2, "\xE2\x82\xAC"), -1);
    EXPECT_EQ(cut.ByteCount(), 3);
    EXPECT_EQ(cut.CStr()[2], '\0');
}

TEST(Utf8String, CopyAndAssignTakeTheBytesAndCount) {
    Utf8String a("\xC3\xA9t\xC3\xA9");
    Utf8String b("other");
    b = a;
    EXPECT_STREQ(b.CStr(), a.CStr());
    EXPECT_EQ(b.CharacterCount(), 3);
    // Assigns b to itself through a reference. The assignment must not release or overwrite the
    // bytes that it is about to copy.
    const Utf8String& same = b;
    b = same;
    EXPECT_EQ(b.CharacterCount(), 3);
    Utf8String c(a);
    EXPECT_EQ(c.ByteCapacity(), c.ByteCount());
    Utf8String d(std::move(c));
    EXPECT_STREQ(d.CStr(), a.CStr());
    // Reads c after the move on purpose: the class promises an empty text there, where the
    // language alone promises nothing for a type of one's own.
    EXPECT_STREQ(c.CStr(), "") << "a moved-from string reads as empty";
}

TEST(StringDuplicate, CopiesOntoTheHeapAndFreeClears) {
    // No valid address, so a StringDuplicate that tried to free the old value would fail here. It
    // simply overwrites the pointer, and a caller must free an earlier text first or lose it.
    char* member = reinterpret_cast<char*>(0x1);
    EXPECT_EQ(StringDuplicate(member, nullptr), nullptr);
    EXPECT_EQ(member, nullptr);
    StringDuplicate(member, "abc");
    EXPECT_STREQ(member, "abc");
    StringFree(member);
    EXPECT_EQ(member, nullptr);
    // StringFree has set the pointer to null, which makes a second call harmless.
    StringFree(member);
}

// This decoder gets no end pointer and relies on the NUL. A NUL is not a continuation byte, so a
// cut sequence ends the read there. Failure returns length 0, unlike Utf8DecodeNext, which returns
// 1, so a loop must stop on it. The NUL itself decodes as code point 0 with length 1.
TEST(Utf8Walk, DecodeStopsAtABadLeadAndAtASequenceCutByTheTerminator) {
    const struct {
        const char* text;
        int32_t length;
        uint32_t codePoint;
    } cases[] = {
        {"a", 1, 'a'},
        {"", 1, 0},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\x80", 0, kUtf8Invalid},
        {"\xF8", 0, kUtf8Invalid},
        {"\xE2\x82", 0, kUtf8Invalid},  // the NUL comes before the third byte
        {"\xC3", 0, kUtf8Invalid},
    };
    for (const auto& c : cases) {
        uint32_t codePoint = 0;
        EXPECT_EQ(DecodeUtf8Char(c.text, &codePoint), c.length) << c.text;
        EXPECT_EQ(codePoint, c.codePoint) << c.text;
    }
    // The indices below count characters, not bytes: b is character 2 but sits at byte 3.
    const char* text = "a\xC3\xA9" "b";
    EXPECT_EQ(Utf8Advance(text), text + 1);
    EXPECT_EQ(Utf8Advance(text + 1), text + 3);
    EXPECT_EQ(Utf8CodePointAt(text, 1), 0xE9u);
    EXPECT_EQ(Utf8CodePointAt(text, 2), uint32_t{'b'});
    EXPECT_EQ(Utf8CodePointAt(text, 3), 0u) << "the terminator";
    EXPECT_EQ(Utf8CodePointAt(text, 4), kUtf8Invalid) << "past the end";
    // The walk has to pass character 0 to reach character 1, and it cannot step over a byte that
    // begins nothing.
    EXPECT_EQ(Utf8CodePointAt("\x80x", 1), kUtf8Invalid);
}

TEST(Utf8String, AppendCodePointEncodesUpToFourBytesAndCountsOneCharacter) {
    Utf8String s("x");
    EXPECT_TRUE(s.AppendCodePoint(0x41));
    EXPECT_TRUE(s.AppendCodePoint(0x7FF));
    EXPECT_TRUE(s.AppendCodePoint(0xFFFF));
    EXPECT_TRUE(s.AppendCodePoint(0x10FFFF));
    // One past the last Unicode code point. It is refused and leaves the string as it was, as the
    // checks below show.
    EXPECT_FALSE(s.AppendCodePoint(0x110000));
    EXPECT_STREQ(s.CStr(), "xA\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF");
    EXPECT_EQ(s.CharacterCount(), 5);
    // 1 for x, then 1 + 2 + 3 + 4 for the four accepted code points, and 1 for the NUL.
    EXPECT_EQ(s.ByteCount(), 12);
}

}  // namespace
}  // namespace qel
