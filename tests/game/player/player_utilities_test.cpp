// The player code's shared small routines: the class of a turn, the
// downward push, the per-index table reads and the scratch ring.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "game/player/player_scratch.h"
#include "game/player/player_utilities.h"

namespace {

// Small tables of inputs are fed straight to the player's shared routines, and each result is
// compared with a worked value. The push test swaps in its own push routine, which appends to a
// list that outlives the call, and takes it out again at the end. The timed-value test sets the
// global game clock and restores it. The ring test counts on nothing else drawing records while it
// runs, since it finds the wrap by counting calls.
constexpr float kQuarter = 0.785398185f;       // pi/4 as a float
constexpr float kThreeQuarters = 2.35619450f;  // 3pi/4 as a float

TEST(PlayerTurnClass, TheBoundsBelongToTheSideTurnsAndTheHalfTurnIsBehind) {
    // Each bound is tried with the float just below it, so a change from "at least" to "above"
    // shows up. A turn from 1 to 2 is 1 radian, between 0.785 and 2.356, hence positive. NAN must
    // give class 0.
    struct Case {
        float from, to;
        int32_t expected;
    } cases[] = {
        {0.0f, 0.0f, kTurnClassAhead},
        {0.0f, std::nextafter(kQuarter, 0.0f), kTurnClassAhead},
        {0.0f, kQuarter, kTurnClassPositive},
        {0.0f, -kQuarter, kTurnClassNegative},
        {0.0f, std::nextafter(kThreeQuarters, 0.0f), kTurnClassPositive},
        {0.0f, kThreeQuarters, kTurnClassBehind},
        {0.0f, -kThreeQuarters, kTurnClassBehind},
        {0.0f, 3.14159265f, kTurnClassBehind},
        {1.0f, 1.0f + 1.0f, kTurnClassPositive},
        {0.0f, NAN, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(PLAYER_ClassifyTurn(k.from, k.to), k.expected) << k.from << " -> " << k.to;
}

struct Pushed {
    Instance* pushed;
    Instance* by;
    qel::Vector3 point;
    qel::Vector4 push;
};
// The push lambda captures nothing, so it needs storage it can reach by name. The list lasts for
// the whole run, which is why the test clears it before use.
std::vector<Pushed>& Pushes() {
    static std::vector<Pushed> s;
    return s;
}

TEST(PlayerDownwardPush, OnlyAPositiveAmountPushesTheOtherDownAtThePoint) {
    Pushes().clear();
    PLAYER_SetPushRoutine([](void*, Instance* pushed, Instance* by, const qel::Vector3& point, const void*,
                             const qel::Vector4& push, void*) { Pushes().push_back({pushed, by, point, push}); });
    alignas(8) static uint8_t a[8], b[8];   // only compared
    Instance* self = reinterpret_cast<Instance*>(a);
    Instance* other = reinterpret_cast<Instance*>(b);
    // NAN is in the list because every ordered comparison with it is false: an early return on
    // "amount <= 0" would let it through as a push.
    for (float none : {0.0f, -3.0f, NAN}) PLAYER_ApplyDownwardPush(nullptr, self, other, none, qel::Vector3());
    EXPECT_TRUE(Pushes().empty());
    PLAYER_ApplyDownwardPush(nullptr, self, other, 5.0f, qel::Vector3(1.0f, 2.0f, 3.0f));
    ASSERT_EQ(Pushes().size(), 1u);
    EXPECT_EQ(Pushes()[0].pushed, other);
    EXPECT_EQ(Pushes()[0].by, self);
    EXPECT_FLOAT_EQ(Pushes()[0].point.y, 2.0f);
    // Down is negative z: an amount of 5 arrives as a push of (0, y, -5).
    EXPECT_FLOAT_EQ(Pushes()[0].push.z, -5.0f);
    EXPECT_FLOAT_EQ(Pushes()[0].push.x, 0.0f);
    PLAYER_SetPushRoutine(nullptr);
}

TEST(PlayerPerIndexTable, EntriesAreReadByIndexAndAnIndexPastTheCountReadsZero) {
    std::vector<uint8_t> bytes(2 * kPerIndexEntrySize, 0);
    const int32_t words[2][2] = {{7, -8}, {70, 80}};
    for (int e = 0; e < 2; ++e) {
        std::memcpy(&bytes[e * kPerIndexEntrySize], words[e], sizeof words[e]);
        // The byte follows the two 4-byte words, so it sits at offset 8 of its entry: 0xA0 for
        // entry 0 and 0xA1 for entry 1.
        bytes[e * kPerIndexEntrySize + 8] = static_cast<uint8_t>(0xA0 + e);
    }
    const PerIndexTable table{bytes.data(), 2};
    struct Case {
        int32_t i, a, b;
        uint8_t c;
    } cases[] = {{0, 7, -8, 0xA0}, {1, 70, 80, 0xA1}, {2, 0, 0, 0}, {-1, 0, 0, 0}, {1000000, 0, 0, 0}};
    for (const Case& k : cases) {
        // Starting from 99 shows that a bad index still writes zeros to all three outputs and does
        // not leave them untouched.
        int32_t a = 99, b = 99;
        uint8_t c = 99;
        PerIndexRecord_GetTriple(table, &a, &b, &c, k.i);
        EXPECT_EQ(a, k.a) << k.i;
        EXPECT_EQ(b, k.b) << k.i;
        EXPECT_EQ(c, k.c) << k.i;
        EXPECT_EQ(PerIndexRecord_GetWord(table, k.i), k.a) << k.i;
    }
    EXPECT_EQ(PerIndexRecord_GetWord(PerIndexTable{}, 0), 0);
}

TEST(PlayerScratchRing, RecordsComeInTurnAndTheRingWrapsToItsFirst) {
    // The ring may stand anywhere when the test starts. This call plus the loop's
    // kScratchRingRecords - 1 calls use each record once, so the next call must return this one.
    ScratchMoveRecord* first = ScratchRing_AllocMoveRecord(nullptr, 1.0f, qel::Vector3(), 1);
    ScratchMoveRecord* last = first;
    for (int32_t i = 1; i < kScratchRingRecords; ++i) {
        ScratchMoveRecord* next = ScratchRing_AllocMoveRecord(nullptr, 0.0f, qel::Vector3(), 0);
        EXPECT_NE(next, last);
        last = next;
    }
    ScratchMoveRecord* again = ScratchRing_AllocMoveRecord(nullptr, 2.0f, qel::Vector3(4.0f, 0.0f, 0.0f), 9);
    EXPECT_EQ(again, first) << "a full turn comes back to the same record";
    EXPECT_FLOAT_EQ(again->value, 2.0f);
    EXPECT_FLOAT_EQ(again->vector.x, 4.0f);
    EXPECT_EQ(again->word, 9u);
}

TEST(PlayerTimedValue, AZeroLengthTakesTheDefaultAPositiveOneAddsTheRateAndTheStartIsTheTickTime) {
    const uint32_t savedMs = gGT.gameTimeMs;
    gGT.gameTimeMs = 1000;
    struct Case {
        float length, value, expected;
    } cases[] = {{0.0f, 7.0f, 2.5f}, {4.0f, 7.0f, 7.5f}, {-1.0f, 7.0f, 7.0f}};
    // With default 2.5 and rate 0.5, length 0 replaces 7 by 2.5, length 4 gives 7 + 0.5 = 7.5, and
    // a negative length keeps 7. The start time does not depend on the length: 1000 ms is 30 ticks
    // at 30 a second.
    for (const Case& k : cases) {
        TimedValue v{k.length, k.value, 0.0f};
        TimedValue_Start(v, 2.5f, 0.5f);
        EXPECT_FLOAT_EQ(v.value, k.expected) << k.length;
        EXPECT_FLOAT_EQ(v.startTime, 30.0f) << k.length;
    }
    gGT.gameTimeMs = savedMs;
}

}  // namespace
