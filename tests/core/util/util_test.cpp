/*
 * Checks the small utilities for checksums, text, time, geometry, tables and saved state, mostly
 * with tables of inputs and expected results. Much of it concerns the edges: null pointers, zero
 * sizes, negative counts and missing keys. The tests of the clock, the tuning table and the global
 * byte variables change shared state.
 */
#include "core/util/crc32.h"
#include "core/util/routines.h"
#include "core/util/text_util.h"
#include "core/util/time_util.h"
#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace qel;

TEST(ComputeCrc32, CheckValuesOfTheBzip2Variant) {
    struct Case { std::string text; uint32_t crc; } cases[] = {
        {"", 0x00000000u},
        {"123456789", 0xFC891918u},
        {"a", 0x19939B6Bu},
    };
    // Empty input gives 0: the initial value 0xFFFFFFFF is complemented without any byte in
    // between.
    for (const auto& c : cases) EXPECT_EQ(ComputeCrc32(c.text.data(), c.text.size()), c.crc) << c.text;
    const uint8_t zeros[4] = {};
    EXPECT_NE(ComputeCrc32(zeros, 4), ComputeCrc32(zeros, 3)) << "every byte counts, zeros too";
}

// The definition bit by bit: polynomial 0x04C11DB7, most significant bit first,
// initial value and final complement.
uint32_t BitwiseCrc32(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        // Each byte enters at the top, because the bits are taken from the most significant end.
        crc ^= uint32_t{p[i]} << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return ~crc;
}

TEST(ComputeCrc32, MatchesTheBitwiseDefinitionOnManyThreadsAtOnce) {
    // Every byte value at every length up to 300, computed on eight threads at
    // the same time with nothing computed first on this one.
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + (i >> 3));
    std::vector<std::thread> threads;
    // Sized before the threads start, with one element per thread, so no two threads write to the
    // same counter and the vector never moves.
    std::vector<int> mismatches(8, 0);
    for (size_t t = 0; t < mismatches.size(); ++t)
        threads.emplace_back([&, t] {
            for (size_t n = t; n <= bytes.size(); n += 1)
                if (ComputeCrc32(bytes.data(), n) != BitwiseCrc32(bytes.data(), n)) ++mismatches[t];
        });
    // The counters may only be read once all threads have finished.
    for (auto& th : threads) th.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}

TEST(SafeSnprintf, AlwaysTerminatesAndReportsCuts) {
    // A result that fits reports its length; a cut one reports a negative number. "hello" needs 6
    // bytes with its terminator, so size 5 already cuts it to "hell".
    struct Case { size_t size; const char* text; const char* expected; bool cut; } cases[] = {
        {4, "hello", "hel", true},
        {6, "hello", "hello", false},
        {5, "hello", "hell", true},    // no room for the terminator: cut
        {1, "hello", "", true},
        {4, "", "", false},
    };
    for (const auto& c : cases) {
        char buffer[8];
        std::memset(buffer, 'x', sizeof buffer);
        const int32_t result = SafeSnprintf(buffer, c.size, "%s", c.text);
        EXPECT_STREQ(buffer, c.expected) << c.size << " " << c.text;
        if (c.cut)
            EXPECT_LT(result, 0);
        else
            EXPECT_EQ(result, static_cast<int32_t>(std::strlen(c.text)));
        // The sizes are at most 6, so this reads inside the 8 byte array, at the first byte the
        // call was not allowed to touch.
        EXPECT_EQ(buffer[c.size], 'x') << "nothing written past the buffer";
    }
    char guarded[3] = {'g', 'b', 'g'};
    EXPECT_LT(SafeSnprintf(guarded + 1, 0, "%d", 42), 0);
    EXPECT_EQ(guarded[0], 'g') << "a size of 0 writes nothing in front of the buffer";
    EXPECT_EQ(guarded[1], 'b');
    // Empty text loses nothing at size 0, so this is no cut, and a null buffer is accepted because
    // nothing is written.
    EXPECT_EQ(SafeSnprintf(nullptr, 0, "%s", ""), 0);
    char formatted[16];
    EXPECT_EQ(SafeSnprintf(formatted, sizeof formatted, "%d-%s", 7, "ab"), 4);
    EXPECT_STREQ(formatted, "7-ab");
}

TEST(Utf8ByteLength, CountsByLeadByte) {
    // Two characters of the first text take 1 + 2 = 3 bytes. A stray byte uses up the count
    // without moving, so the result stays 0 however many characters are asked for. The split
    // literals keep "abc" from being read as more hex digits.
    struct Case { const char* text; int32_t count; int32_t bytes; } cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 4, 10},   // one, two, three and four bytes
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 2, 3},
        {"abc", 0, 0},
        {"\x80" "abc", 3, 0},            // continuation byte: counts 0, no advance
        {"\xF8" "abc", 2, 0},
        {"ab", 5, 2},                    // stops at the terminator
        {"a\xE2\x82", 2, 3},             // cut-off sequence: only the bytes present
    };
    for (const auto& c : cases) {
        const char* cursor = c.text;
        EXPECT_EQ(Utf8ByteLength(cursor, c.count), c.bytes) << c.count;
        // The cursor is passed by reference and must move by exactly the number of bytes returned.
        EXPECT_EQ(cursor, c.text + c.bytes);
    }
}

TEST(GetTimeMilliseconds, FollowsTheMonotonicClock) {
    // Microseconds are cut to whole milliseconds: 5000999 gives 5000, and one microsecond more
    // gives 5001.
    SetTestClockMicroseconds(5'000'999);
    EXPECT_EQ(GetTimeMilliseconds(), 5000u);
    AdvanceTestClockMicroseconds(1);
    EXPECT_EQ(GetTimeMilliseconds(), 5001u);
    ClearTestClock();
    const uint64_t a = GetTimeMilliseconds();
    EXPECT_GE(GetTimeMilliseconds(), a);
}

TEST(ColorFromARGB, UnpacksChannels) {
    Vector4 c;
    // The top byte is alpha and goes to w, then red, green and blue go to x, y and z. The result
    // refers to the output argument.
    EXPECT_EQ(&ColorFromARGB(c, 0x80FF0000u), &c);
    EXPECT_FLOAT_EQ(c.x, 1.0f);
    EXPECT_EQ(c.y, 0.0f);
    EXPECT_EQ(c.z, 0.0f);
    EXPECT_FLOAT_EQ(c.w, 128.0f / 255.0f);
    ColorFromARGB(c, 0x00010203u);
    // Compared exactly, so the channel has to be multiplied by this factor; dividing by 255 could
    // differ in the last bit.
    EXPECT_EQ(c.x, 1.0f * 0.003921568859368563f);
    EXPECT_EQ(c.z, 3.0f * 0.003921568859368563f);
}

TEST(CounterPair, FractionAndComparison) {
    // A total of 0 gives a fraction of 0 instead of a division by zero.
    EXPECT_EQ(CounterPair_GetFraction(CounterPair{5, 0}), 0.0f);
    EXPECT_EQ(CounterPair_GetFraction(CounterPair{1, 4}), 0.25f);
    EXPECT_EQ(CounterPair_GetFraction(CounterPair{0xFFFFFFFFu, 0xFFFFFFFFu}), 1.0f) << "read as unsigned";
    // The arguments are in an unusual order: the result is true when the second value is the
    // greater one. Equal values give false.
    EXPECT_TRUE(UInt64IsGreater(1, 0x100000000ull));
    EXPECT_FALSE(UInt64IsGreater(0x100000000ull, 1));
    EXPECT_FALSE(UInt64IsGreater(7, 7));
}

TEST(BoundingBox, ExtendGrowsBothCorners) {
    BoundingBox box{Vector3(0, 0, 0), Vector3(1, 1, 1)};
    box.Extend(Vector3(2, -1, 0.5f));
    EXPECT_EQ(box.maximum.x, 2);
    EXPECT_EQ(box.minimum.y, -1);
    // The point's z of 0.5 lies inside the box, so neither z bound moves.
    EXPECT_EQ(box.minimum.z, 0);
    EXPECT_EQ(box.maximum.z, 1);
}

TEST(ClosestPointOnLine, ClampsToTheEndsExactly) {
    const Vector3 a(1, 1, 0), b(3, 1, 0);
    // t is the position along the line, 0 at a and 1 at b. For x = 5 it is (5 - 1) / 2 = 2, which
    // clamping brings back to 1 and so to b itself.
    struct Case { Vector3 p; bool clamp; float t; Vector3 point; } cases[] = {
        {{5, 4, 0}, true, 1.0f, b},
        {{5, 4, 0}, false, 2.0f, {5, 1, 0}},
        {{-1, 0, 0}, true, 0.0f, a},
        {{-1, 0, 0}, false, -1.0f, {-1, 1, 0}},
        {{2, 7, 0}, true, 0.5f, {2, 1, 0}},
    };
    for (const auto& c : cases) {
        Vector3 out;
        EXPECT_FLOAT_EQ(ClosestPointOnLine(out, a, b, c.p, c.clamp), c.t);
        EXPECT_FLOAT_EQ(out.x, c.point.x);
        EXPECT_FLOAT_EQ(out.y, c.point.y);
    }
    Vector3 out;
    // With both ends equal there is no direction to divide by, so t is 0 and the point is a, even
    // without clamping.
    EXPECT_EQ(ClosestPointOnLine(out, a, a, Vector3(9, 9, 9), false), 0.0f) << "zero-length line";
    EXPECT_EQ(out.x, a.x);
}

TEST(WaveSet, HeightSumsFourLanesBelowZero) {
    WaveSet w;
    w.waveNumberX = Vector4(1, 0, 0, 0);
    w.waveNumberY = Vector4(0, 1, 0, 0);
    w.amplitude = Vector4(2, 3, 0, 0);
    // Each lane adds amplitude * (sin(angle) - 1), so with these positive amplitudes the sum is
    // never above zero. The fourth lane has a phase but no amplitude and adds nothing.
    w.phase = Vector4(0, 0, 0, 1.5707964f);
    const float h = WaveSet_GetHeight(w, Vector3(0.5f, 0.25f, 99));
    EXPECT_NEAR(h, 2 * (std::sin(0.5f) - 1) + 3 * (std::sin(0.25f) - 1), 1e-6);
    EXPECT_EQ(WaveSet_GetHeight(WaveSet{}, Vector3(1, 2, 3)), 0.0f);
}

TEST(Records, PositionChangedAndAccumulation) {
    // Only x, y and z are compared; a different fourth component is no move.
    EXPECT_FALSE(PositionChanged(Vector3(1, 2, 3, 4), Vector3(1, 2, 3, 5)));
    EXPECT_TRUE(PositionChanged(Vector3(1, 2, 3), Vector3(1, 2, 3.5f)));
    AccumulationRecord a, b;
    a.values[5] = 1;
    b.values[5] = 2;
    b.vectors[1] = Vector4(1, 2, 3, 4);
    a.flags[2] = 0x1;
    b.flags[2] = 0x4;
    // Add returns the record itself, so the chain adds b twice: 1 + 2 + 2 = 5. Flags are combined
    // with OR, so 0x4 twice still gives 0x5.
    a.Add(b).Add(b);
    EXPECT_EQ(a.values[5], 5);
    EXPECT_EQ(a.vectors[1].w, 8);
    EXPECT_EQ(a.flags[2], 0x5);
}

#include "core/util/tuning_table.h"

namespace {
TEST(TuningTable, FindsTheFirstRowWithTheKeyElseZero) {
    // Key 4 appears twice; the first row wins, so the 9s are never returned.
    const TuningRow rows[] = {{4, 1.5f, 2.5f}, {7, 3.0f, 4.0f}, {4, 9.0f, 9.0f}};
    SetTuningTable(rows, 3);
    EXPECT_FLOAT_EQ(TuningTableFindValue(4), 1.5f);
    EXPECT_FLOAT_EQ(TuningTableFindSecondValue(7), 4.0f);
    EXPECT_FLOAT_EQ(TuningTableFindValue(5), 0.0f);
    // A null table finds nothing despite its count of 3, and it also releases the global from the
    // local rows before they go out of scope.
    SetTuningTable(nullptr, 3);
    EXPECT_FLOAT_EQ(TuningTableFindValue(4), 0.0f);
}

TEST(PackedEntryIterator, SkipsEntriesOfAnotherKindAndSplitsIndexAndKind) {
    // The top four bits are the kind, the low twelve the index. Starting at kind 0, Next skips
    // 0x1002 and 0xF000, stops at 0x0FFF, then skips 0x2001 and reaches the end.
    const uint16_t entries[] = {0x0005, 0x1002, 0xF000, 0x0FFF, 0x2001};
    qel::PackedEntryIterator it(entries, 5, 100);
    ASSERT_FALSE(it.Done());
    EXPECT_EQ(it.Index(), 5);
    EXPECT_EQ(it.Kind(), 0);
    EXPECT_EQ(it.PlusBase(), 105);
    it.Next();
    ASSERT_FALSE(it.Done());
    EXPECT_EQ(it.Entry(), 0x0FFF);
    EXPECT_EQ(it.Index(), 0xFFF);
    it.Next();
    EXPECT_TRUE(it.Done());
    it.Next();   // stays at the end
    EXPECT_TRUE(it.Done());
    // A null array counts as empty whatever its length says.
    const qel::PackedEntryIterator empty(nullptr, 3, 0);
    EXPECT_TRUE(empty.Done());
    // Only the first entry is taken as it stands, whatever its kind.
    const uint16_t kinds[] = {0x3004};
    qel::PackedEntryIterator first(kinds, 1, 0);
    EXPECT_EQ(first.Kind(), 3);
    EXPECT_EQ(first.Index(), 4);
}

TEST(Routines, SpanAndAddAndClamp) {
    uint8_t buffer[8];
    const qel::ByteSpan span = qel::MakeByteSpan(buffer, 8);
    EXPECT_EQ(span.start, buffer);
    EXPECT_EQ(span.used, 0);
    EXPECT_EQ(span.end, buffer + 8);
    // A negative size gives an empty span whose end is its start, not an end in front of it.
    EXPECT_EQ(qel::MakeByteSpan(buffer, -4).end, buffer);
    struct Case {
        float value, amount, expected;
    };
    // A NaN amount must give the lower bound, so that it does not spread into later sums.
    const Case cases[] = {{0.5f, 0.25f, 0.75f}, {0.9f, 0.5f, 1.0f}, {0.1f, -0.5f, 0.0f}, {0.0f, NAN, 0.0f}};
    for (const Case& c : cases) EXPECT_EQ(qel::AddAndClamp(c.value, c.amount, 0.0f, 1.0f), c.expected) << c.value;
}
}  // namespace

#include "core/util/global_byte_vars.h"

namespace {
TEST(GlobalByteVars, IndicesOutsideTheTableWriteNothingAndReadZero) {
    ClearGlobalByteVars();
    SetGlobalByteVar(0, 1);
    SetGlobalByteVar(255, 2);
    // Cut to a byte, 256, -256 and 1 << 30 would land on entry 0 and -1 on entry 255, so the
    // checks below would notice a missing range test.
    for (int32_t bad : {-1, 256, -256, 1 << 30}) SetGlobalByteVar(bad, 0xEE);
    EXPECT_EQ(GetGlobalByteVar(0), 1);
    EXPECT_EQ(GetGlobalByteVar(255), 2);
    for (int32_t index = 1; index < 255; ++index) ASSERT_EQ(GetGlobalByteVar(index), 0) << index;
    EXPECT_EQ(GetGlobalByteVar(-1), 0);
    EXPECT_EQ(GetGlobalByteVar(256), 0);
    ClearGlobalByteVars();
}
}  // namespace

namespace {
TEST(FindEntryByKeyPair, FirstRowWithBothKeysElseNull) {
    // Rows 1 and 3 share the keys 1, 2 and the first wins with 10. The order of the keys counts:
    // 2, 1 is another row. With a count of 3 the last row is out of reach, and a count of 0 or
    // less finds nothing.
    const qel::KeyPairEntry table[] = {{1, 2, 10}, {2, 1, 20}, {1, 2, 30}, {0xFFFF, 0, 40}};
    struct Case {
        uint16_t key1, key2;
        int32_t count;
        int32_t expected;   // -1: not found
    } cases[] = {
        {1, 2, 4, 10}, {2, 1, 4, 20}, {0xFFFF, 0, 4, 40}, {0xFFFF, 0, 3, -1}, {2, 2, 4, -1}, {1, 2, 0, -1}, {1, 2, -5, -1},
    };
    for (const Case& c : cases) {
        const qel::KeyPairEntry* row = qel::FindEntryByKeyPair(table, c.count, c.key1, c.key2);
        EXPECT_EQ(row != nullptr ? row->value : -1, c.expected) << c.key1 << "," << c.key2 << " of " << c.count;
    }
    EXPECT_EQ(qel::FindEntryByKeyPair(nullptr, 4, 1, 2), nullptr);
}

TEST(Routines, SlotResetSettledStateAndSavedFlags) {
    qel::SlotStateRecord slot{7, 8, 9, 10, 11};
    slot.Reset();
    EXPECT_EQ(slot.flagA, 0);
    EXPECT_EQ(slot.flagB, 0);
    EXPECT_EQ(slot.wordA, 0);
    EXPECT_EQ(slot.wordB, 0);
    // The index goes back to -1, unlike the other fields, which go to 0.
    EXPECT_EQ(slot.index, -1);

    const int32_t before[] = {0, 1, 2, 3, -2};
    // Only state 2 changes, to 1; the others, negative ones included, are kept. A null pointer is
    // accepted.
    const int32_t after[] = {0, 1, 1, 3, -2};
    for (int i = 0; i < 5; ++i) {
        int32_t state = before[i];
        qel::SettleStartedState(&state);
        EXPECT_EQ(state, after[i]) << before[i];
    }
    qel::SettleStartedState(nullptr);

    qel::SavedFlagWord word{0x5, 0};
    EXPECT_FALSE(word.MatchesSaved());
    word.Save();
    EXPECT_TRUE(word.MatchesSaved());
    // Even a change in the top bit alone must be noticed.
    word.flags |= 0x80000000u;
    EXPECT_FALSE(word.MatchesSaved());
}

TEST(Routines, WordSetRestoresTheRecordAndEveryGlobal) {
    uint32_t record[4] = {1, 2, 3, 4};
    uint32_t g0 = 10, g1 = 11, g2 = 12, g3 = 13;
    uint32_t* const globals[4] = {&g0, &g1, &g2, &g3};
    qel::SavedWordSet set;
    // Copies the four record words and the four values behind the pointers, so later changes to
    // either do not reach the saved set.
    qel::SaveWordSet(set, record, globals);
    record[0] = record[3] = 99;
    g0 = g3 = 99;
    qel::RestoreWordSet(set, record, globals);
    EXPECT_EQ(record[0], 1u);
    EXPECT_EQ(record[3], 4u);
    EXPECT_EQ(g0, 10u);
    EXPECT_EQ(g3, 13u);

    uint32_t* const someGlobals[4] = {nullptr, &g1, nullptr, nullptr};
    g1 = 50;
    qel::RestoreWordSet(set, nullptr, someGlobals);   // null targets are skipped
    // The set is not used up by the first restore: it still holds 11 for g1.
    EXPECT_EQ(g1, 11u);
    EXPECT_EQ(record[1], 2u);
}
}  // namespace
