// The player's directional blend weights: the weight grid of each blend
// type, parameters outside their grids, requests with fewer tracks than
// their grid, and the playback sync of the linear type.
#include "game/player/player_blend_weights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "anim/anim_component.h"
#include "anim/animation_data.h"
#include "game/player/player_components.h"
#include "player_motion_fixture.h"

namespace {

// The largest grid in the tables below has 23 slots (type 34), so with 24 at least one slot past
// the track count remains to show a write beyond it.
constexpr int32_t kCapacity = 24;
// No expected weight in these tests equals this value, so a slot that still holds it was not
// written; the extrapolated weights reach only -4 and 5.
constexpr float kSentinel = 7.0f;

// Adds an animation component with one roomy processor to the base fixture's instance. A test
// calls Prepare first and Call second, then reads the weights straight from the processor.
class PlayerBlendWeights : public PlayerMotionTest {
protected:
    void SetUp() override {
        PlayerMotionTest::SetUp();
        instance->anim = AnimComponent::Create(1, instance);
        ASSERT_NE(instance->anim, nullptr);
        processor = instance->anim->GetProcessor(0);
        // A null from AddTrack ends the loop, so a processor that cannot grow fails the assertion
        // below instead of looping forever.
        while (processor->TrackCapacity() < kCapacity && processor->AddTrack(0, 0) != nullptr) {
        }
        ASSERT_GE(processor->TrackCapacity(), kCapacity);
    }
    void TearDown() override {
        // The component goes before the base TearDown because it hangs on the base fixture's
        // instance; the pointer is cleared so that nothing later sees the destroyed component.
        // `processor` dangles from here on.
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        PlayerMotionTest::TearDown();
    }
    // `tracks` tracks, every weight (also the ones past the count) at the
    // sentinel, the three parameters set.
    void Prepare(int32_t tracks, float p0, float p1, float p2) {
        processor->SetTrackCount(tracks);
        // The fill comes after SetTrackCount and runs to the capacity, so neither the count change
        // nor an earlier case of the same test leaves weights behind.
        for (int32_t i = 0; i < processor->TrackCapacity(); ++i) processor->weights[i] = kSentinel;
        processor->blendParams[0] = p0;
        processor->blendParams[1] = p1;
        processor->blendParams[2] = p2;
    }
    bool Call(int32_t type) {
        const AnimBlendCallbackRecord record{processor, 0, type, 0, 0, 0};
        // The instance travels as the callback's integer user value, so it has to be set up before
        // any call.
        return PLAYER_BlendCallback(record, reinterpret_cast<uintptr_t>(instance));
    }
    AnimProcessor* processor = nullptr;
};

struct Slot {
    int32_t index;
    float weight;
};

TEST_F(PlayerBlendWeights, EachTypeSetsTheSlotsOfItsGridAndClearsTheRest) {
    struct Case {
        int32_t type;
        float p0, p1, p2;
        int32_t tracks;
        std::vector<Slot> slots;   // every other slot below the count is 0
    };
    const float third = 1.0f / 3.0f;
    // Grid slots count along p0 first. Type 26 has rows of five: at (-0.6, -0.25) the columns
    // split 0.6 to 0.4 and the rows 0.25 to 0.75, which gives 0.15, 0.1, 0.45 and 0.3. Type 27
    // instead shares by size: 0.3 and -0.6 give 0.6 / 0.9 and 0.3 / 0.9, and with both at 0, where
    // that sum would be a zero divisor, slot 3 takes everything.
    const Case cases[] = {
        {21, 0.5f, 0.0f, 0.0f, 3, {{1, 0.5f}, {2, 0.5f}}},                            // the table's kind 6
        {22, 0.5f, 0.5f, 0.0f, 6, {{1, 0.25f}, {2, 0.25f}, {4, 0.25f}, {5, 0.25f}}},  // the table's kind 5
        {23, 0.5f, -0.5f, 0.0f, 9, {{1, 0.25f}, {2, 0.25f}, {4, 0.25f}, {5, 0.25f}}},
        {23, 0.0f, 0.0f, 0.0f, 9, {{4, 1.0f}}},
        {24, 1.0f, 0.0f, 0.0f, 5, {{3, 0.0f}, {4, 1.0f}}},
        {24, -0.25f, 0.0f, 0.0f, 5, {{1, 0.5f}, {2, 0.5f}}},
        {25, 0.25f, 0.5f, 0.0f, 15, {{7, 0.25f}, {8, 0.25f}, {12, 0.25f}, {13, 0.25f}}},
        {26, -0.6f, -0.25f, 0.0f, 15, {{2, 0.15f}, {3, 0.1f}, {7, 0.45f}, {8, 0.3f}}},
        {27, 0.0f, 0.0f, 0.0f, 4, {{3, 1.0f}}},
        {27, 0.3f, -0.6f, 0.0f, 4, {{0, 2.0f * third}, {2, third}}},
        {27, -0.3f, 0.6f, 0.0f, 4, {{3, 2.0f * third}, {1, third}}},
        {28, 0.6f, 0.6f, 0.0f, 5, {{3, 0.5f}, {4, 0.5f}}},
        {28, -0.25f, -0.5f, 0.0f, 5, {{0, 0.5f}, {1, 0.25f}, {2, 0.25f}}},
        {29, 2.25f, 0.0f, 0.0f, 4, {{2, 0.75f}, {3, 0.25f}}},
        {30, 0.5f, 0.5f, 0.5f, 12,
         {{0, 0.125f}, {1, 0.125f}, {3, 0.125f}, {4, 0.125f}, {6, 0.125f}, {7, 0.125f}, {9, 0.125f}, {10, 0.125f}}},
        {30, -1.0f, 2.0f, -1.0f, 12, {{5, 1.0f}}},   // p1 and p2 clamped, p0 at the last column
        {31, -0.5f, 0.25f, 0.0f, 5, {{1, 0.25f}, {2, 0.5f}, {3, 0.25f}}},
        {31, 0.8f, 0.8f, 0.4f, 5, {{0, 0.4f}, {3, 0.4f}, {4, 0.2f}}},
        {32, 0.5f, -0.25f, 0.25f, 6, {{0, 0.5f}, {4, 0.25f}, {5, 0.25f}}},
        {32, -0.5f, 0.25f, 0.0f, 6, {{1, 0.25f}, {2, 0.5f}, {3, 0.25f}}},
        {33, 1.0f, 0.0f, 0.0f, 13, {{7, 1.0f}}},                    // e 3, f 7, g 0, h 0
        {33, 0.0f, 0.5f, 0.0f, 13, {{6, 0.5f}, {10, 0.5f}}},       // the outer row above
        {33, -0.5f, -1.0f, 0.0f, 13, {{1, 1.0f}}},                  // the outer row below
        {34, 0.0f, 0.5f, 0.0f, 23, {{11, 0.5f}, {18, 0.5f}}},
        {34, -0.875f, -1.0f, 0.0f, 23, {{0, 0.5f}, {1, 0.5f}}},
        {35, 1.0f, -0.5f, 0.0f, 18, {{0, 0.5f}, {12, 0.5f}}},
        {35, 0.0f, -1.0f, 1.0f, 18, {{16, 1.0f}}},
        {36, 0.5f, 0.0f, 0.0f, 21, {{11, 1.0f}}},
        {36, -1.25f, 1.0f, 0.0f, 21, {{14, 0.5f}, {15, 0.5f}}},
    };
    for (const Case& c : cases) {
        Prepare(c.tracks, c.p0, c.p1, c.p2);
        ASSERT_TRUE(Call(c.type)) << c.type;
        // Starting from zeros makes the comparison cover the unlisted slots too: one the callback
        // skipped would still hold the sentinel and fail.
        std::vector<float> expected(static_cast<size_t>(c.tracks), 0.0f);
        for (const Slot& s : c.slots) expected[static_cast<size_t>(s.index)] = s.weight;
        for (int32_t i = 0; i < c.tracks; ++i)
            EXPECT_NEAR(processor->weights[i], expected[static_cast<size_t>(i)], 1e-5f)
                << "type " << c.type << " (" << c.p0 << ", " << c.p1 << ", " << c.p2 << ") slot " << i;
    }
}

TEST_F(PlayerBlendWeights, ParametersOutsideTheGridStayInsideItsCellAndTheTrackCount) {
    struct Case {
        int32_t type;
        float p0, p1, p2;
        int32_t tracks;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Finite, but far beyond int32_t: converting it to a slot index without limiting it first
    // would be undefined behaviour, as it would for NaN.
    const float big = 1.0e30f;
    // The short requests aim past their own count: type 36 at (1.5, 1.0) points to slot 20, the
    // last of its 21, while only 3 tracks exist.
    const Case cases[] = {
        {24, 3.0f, 0.0f, 0.0f, 5},   {24, -big, 0.0f, 0.0f, 5},  {36, -9.0f, 0.0f, 0.0f, 21},
        {36, 9.0f, -4.0f, 0.0f, 21}, {23, nan, nan, 0.0f, 9},    {23, 5.0f, -5.0f, 0.0f, 9},
        {25, 8.0f, 8.0f, 0.0f, 15},  {26, big, 3.0f, 0.0f, 15},  {29, 40.0f, 0.0f, 0.0f, 4},
        {29, -6.5f, 0.0f, 0.0f, 4},  {33, 5.0f, 0.5f, 0.0f, 13}, {33, -5.0f, -0.5f, 0.0f, 13},
        {34, -3.0f, 0.5f, 0.0f, 23}, {34, 3.0f, -0.5f, 0.0f, 23}, {30, 7.0f, 0.5f, 0.5f, 12},
        {35, -7.0f, -0.5f, 0.5f, 18},
        // Requests with fewer tracks than their grids keep only the slots they have.
        {36, 1.5f, 1.0f, 0.0f, 3},   {34, 1.0f, 1.0f, 0.0f, 2},  {33, 1.0f, 1.0f, 0.0f, 4},
        {35, -1.0f, 1.0f, 1.0f, 1},  {25, 1.0f, 1.0f, 0.0f, 2},  {30, -1.0f, 1.0f, 1.0f, 5},
        {29, 3.0f, 0.0f, 0.0f, 2},   {29, 0.5f, 0.0f, 0.0f, 1},
    };
    for (const Case& c : cases) {
        Prepare(c.tracks, c.p0, c.p1, c.p2);
        ASSERT_TRUE(Call(c.type)) << c.type;
        // Equality is exact because the sentinel was stored, not computed.
        for (int32_t i = c.tracks; i < processor->TrackCapacity(); ++i)
            ASSERT_EQ(processor->weights[i], kSentinel) << "type " << c.type << " wrote slot " << i << " of " << c.tracks;
        for (int32_t i = 0; i < c.tracks; ++i)
            EXPECT_TRUE(std::isfinite(processor->weights[i])) << "type " << c.type << " slot " << i;
    }
    // A parameter that is not a number counts as 0: the grid's centre.
    Prepare(9, nan, nan, 0.0f);
    ASSERT_TRUE(Call(23));
    EXPECT_FLOAT_EQ(processor->weights[4], 1.0f);
    // A cell picked at the grid's edge extrapolates inside it: 24 at p0 = 3
    // blends slots 3 and 4 with -4 and 5.
    Prepare(5, 3.0f, 0.0f, 0.0f);
    // Five slots over -1 to 1 put p0 = 3 at position 8. The cell stays at slot 3, so the fraction
    // is 5 and the weights are 1 - 5 and 5, which still add up to 1.
    ASSERT_TRUE(Call(24));
    EXPECT_FLOAT_EQ(processor->weights[3], -4.0f);
    EXPECT_FLOAT_EQ(processor->weights[4], 5.0f);
}

TEST_F(PlayerBlendWeights, TypesOutsideTheRangeAnswerFalseAndChangeNothing) {
    // 20 and 37 are the direct neighbours of the handled types 21 to 36, so a bound that is off by
    // one shows here.
    for (int32_t type : {0, 19, 20, 37, 255}) {
        Prepare(4, 0.5f, 0.5f, 0.5f);
        EXPECT_FALSE(Call(type)) << type;
        for (int32_t i = 0; i < processor->TrackCapacity(); ++i) EXPECT_EQ(processor->weights[i], kSentinel) << type;
    }
}

TEST_F(PlayerBlendWeights, TheCallbackTellsThePartRangesTheProcessor) {
    ASSERT_NE(player->m_partRanges, nullptr);
    Prepare(4, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(Call(27));
    EXPECT_EQ(player->m_partRanges->processor, processor);
}

TEST_F(PlayerBlendWeights, LinearSyncScalesEachInputByItsFrameCountOverTheWeightedSum) {
    AnimationData a{}, b{};
    a.keyCount = 30;
    b.keyCount = 90;
    Prepare(2, 0.25f, 0.0f, 0.0f);
    // The tracks point at locals of this test while the processor lives until TearDown, so both
    // pointers must be null again before the body ends.
    processor->GetTrack(0)->animation = &a;
    processor->GetTrack(1)->animation = &b;
    ASSERT_TRUE(Call(29));
    // L = 0.75 x 30 + 0.25 x 90 = 45.
    EXPECT_FLOAT_EQ(processor->GetTrack(0)->rate, 30.0f / 45.0f);
    // Count divided by rate is 45 for both inputs, 30 / (2/3) and 90 / 2, so the short and the
    // long animation finish a cycle together.
    EXPECT_FLOAT_EQ(processor->GetTrack(1)->rate, 90.0f / 45.0f);
    // Inputs without frames give L = 0: the scales stay.
    processor->GetTrack(0)->animation = nullptr;
    processor->GetTrack(1)->animation = nullptr;
    // These differ from the 2/3 and 2 set above and from a neutral 1, so stale, reset or
    // divided-by-zero rates would all be noticed.
    processor->GetTrack(0)->rate = 1.5f;
    processor->GetTrack(1)->rate = 0.5f;
    ASSERT_TRUE(Call(29));
    EXPECT_FLOAT_EQ(processor->GetTrack(0)->rate, 1.5f);
    EXPECT_FLOAT_EQ(processor->GetTrack(1)->rate, 0.5f);
    processor->GetTrack(0)->animation = nullptr;
    processor->GetTrack(1)->animation = nullptr;
}

}  // namespace
