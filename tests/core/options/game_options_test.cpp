/*
 * Tests a global table of float options, indexed 0 to 160, in which an entry may have a routine
 * registered. Setting an option with apply on calls that routine first, stores the value
 * afterwards and returns the routine's result; without apply it only stores. The tests register a
 * routine that logs its calls, then compare the log with the table. Table and log are shared by
 * all tests, so the fixture resets them around each one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/options/game_options.h"

namespace {

struct Call {
    float argument;
    float storedDuringCall;
};
std::vector<Call> g_calls;

// Reads option 7 whatever option it was registered for, so storedDuringCall means something only
// in the test that sets option 7. The 42 can be told apart from the 0 that comes back when no
// routine ran.
int32_t RecordingApply(float value) {
    g_calls.push_back({value, GetGameOption(7)});
    return 42;
}

class GameOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGameOptions();
        g_calls.clear();
    }
    void TearDown() override { ResetGameOptions(); }
};

}  // namespace

TEST_F(GameOptionsTest, TableStartsWithItsDefaults) {
    const struct {
        int32_t index;
        float value;
    } kCases[] = {{0, 0.0f},   {1, 128.0f}, {2, 128.0f},  {3, 128.0f},   {4, 0.05f},   {5, 0.5f},   {11, -1.0f},
                  {32, 1.0f},  {34, 1.0f},  {36, 1.0f},   {45, 1.0f},    {47, 1.0f},   {134, 1.0f}, {137, 1.0f},
                  {142, 1.0f}, {160, 1.0f}, {39, 100.0f}, {40, 100.0f},  {69, 100.0f}, {80, 100.0f}, {42, -1.0f},
                  {43, -1.0f}, {139, -1.0f}, {150, 10.0f}, {16, 0.0f},   {159, 0.0f}};
    for (const auto& c : kCases) EXPECT_FLOAT_EQ(GetGameOption(c.index), c.value) << "option " << c.index;
}

TEST_F(GameOptionsTest, ApplyRunsBeforeTheStoreAndWithoutApplyOnlyStores) {
    const GameOptionRoutine routine[] = {{7, &RecordingApply}};
    RegisterGameOptionRoutines(routine);
    // Puts a known old value in place without a call, so the log still starts empty.
    SetGameOption(7, 3.0f, false);

    EXPECT_EQ(SetGameOption(7, 5.0f, true), 42);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_FLOAT_EQ(g_calls[0].argument, 5.0f);
    EXPECT_FLOAT_EQ(g_calls[0].storedDuringCall, 3.0f);  // the routine sees the old value
    EXPECT_FLOAT_EQ(GetGameOption(7), 5.0f);

    EXPECT_EQ(SetGameOption(7, 9.0f, false), 0);  // no effect, but stored
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_FLOAT_EQ(GetGameOption(7), 9.0f);
}

TEST_F(GameOptionsTest, EntriesWithoutARoutineStoreAndReturnZero) {
    EXPECT_EQ(SetGameOption(20, 1.0f, true), 0);
    EXPECT_FLOAT_EQ(GetGameOption(20), 1.0f);
    // Registering null is allowed and leaves the entry without a routine, so a set with apply on
    // must not call through it.
    const GameOptionRoutine cleared[] = {{20, nullptr}};
    RegisterGameOptionRoutines(cleared);
    EXPECT_EQ(SetGameOption(20, 2.0f, true), 0);
    EXPECT_FLOAT_EQ(GetGameOption(20), 2.0f);
}

TEST_F(GameOptionsTest, IndicesOutsideTheTableReadZeroAndChangeNothing) {
    // The two bad indices come before the good one, so this also shows that they are skipped
    // without ending the batch. 160 is the last valid index.
    const GameOptionRoutine routines[] = {{161, &RecordingApply}, {-1, &RecordingApply}, {160, &RecordingApply}};
    RegisterGameOptionRoutines(routines);
    for (int32_t index : {-1, 161, 162, 1000, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        EXPECT_EQ(SetGameOption(index, 7.0f, true), 0) << index;
        EXPECT_FLOAT_EQ(GetGameOption(index), 0.0f) << index;
    }
    EXPECT_TRUE(g_calls.empty());
    EXPECT_FLOAT_EQ(GetGameOption(160), 1.0f);
    EXPECT_FLOAT_EQ(GetGameOption(0), 0.0f);
    SetGameOption(160, 0.0f, true);
    EXPECT_EQ(g_calls.size(), 1u);  // the in-range registration took
}

TEST_F(GameOptionsTest, OptionValuesBecomeIntegersWithoutUndefinedCasts) {
    // Converting a float that an int32_t cannot hold is undefined in C++, so such values are
    // clamped to the nearest limit and NaN becomes 0. Values in range lose their fraction towards
    // zero, so -2.7 gives -2.
    const struct {
        float value;
        int32_t expected;
    } kCases[] = {{2.7f, 2},
                  {-2.7f, -2},
                  {0.0f, 0},
                  {std::nanf(""), 0},
                  {1e20f, std::numeric_limits<int32_t>::max()},
                  {-1e20f, std::numeric_limits<int32_t>::min()},
                  {std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::max()}};
    for (const auto& c : kCases) EXPECT_EQ(GameOptionToInt(c.value), c.expected) << c.value;
}

TEST_F(GameOptionsTest, ResetRestoresDefaultsAndRoutines) {
    const GameOptionRoutine routine[] = {{1, &RecordingApply}};
    RegisterGameOptionRoutines(routine);
    SetGameOption(1, 3.0f, false);
    ResetGameOptions();
    EXPECT_FLOAT_EQ(GetGameOption(1), 128.0f);
    // Apply is on, so a routine that had survived the reset would show up in the log.
    SetGameOption(1, 4.0f, true);
    EXPECT_TRUE(g_calls.empty());
}
