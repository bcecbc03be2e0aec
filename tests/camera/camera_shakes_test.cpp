// Camera shakes: the curve values, the eight slots of a view block and how a
// slot advances, ends or loops, the distance falloff, applying the offsets to
// a camera matrix, and the key table and data checks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "camera/camera_manager.h"
#include "camera/camera_settings.h"
#include "camera/camera_shakes.h"
#include "camera/player_camera.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/res/dtp_data_section.h"
#include "game/player/player_manager.h"
#include "game/player/player_setup.h"
#include "support/dtp_items.h"
#include "support/test_players.h"

namespace {

// Drives camera shakes by hand through start, advance, apply and free, with curves simple enough
// to work out on paper. Starting a shake fills one of the player's slots, CAMERA_AdvanceShakes
// turns the slot's elapsed time into offsets, and ApplyPlayerShakes adds those offsets to a camera
// matrix. A slot refers to its definition by pointer, so the local definitions must stay alive
// while their slots are advanced. The fixture copies the global game state before a test and puts
// it back afterwards.
constexpr float kPi = 3.14159265f;

// An envelope of 255 throughout is full strength at every moment, which leaves the value to
// amplitude, period and randomness alone.
CameraShakeCurve FlatCurve(float amplitude, float period, float randomness) {
    CameraShakeCurve curve{};
    for (uint8_t& e : curve.envelope) e = 255;
    curve.amplitude = amplitude;
    curve.period = period;
    curve.randomness = randomness;
    return curve;
}

// A shake moving along the camera's right axis: 10 units (31.605 after
// scaling) at a period of one second.
CameraShakeDefinition Sway(float duration) {
    // The other curves stay zeroed; their amplitude of 0 gives no offset, which is why the y and
    // rotation offsets can be compared with exactly 0.
    CameraShakeDefinition shake{};
    shake.curves[kShakeCurveTranslateX] = FlatCurve(10.0f, 1.0f, 0.0f);
    shake.duration = duration;
    shake.falloffRadius = 100.0f;
    return shake;
}

class CameraShakesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before the lines below change anything in the global state.
        m_saved = gGT;
        gGT.stateFlags &= ~kStateFlagDebugCamera;
        PLAYER_SetSharedView(true);
        test_players::SetPlayers(1);
        player = PlayerManager::GetPlayer(0);
        CAMERA_InitShakeSystem(player);
    }
    // The saved state goes back last, so whatever destroying the players changes in gGT is
    // overwritten too.
    void TearDown() override {
        PlayerManager::Destroy();
        DTP_ClearStore();
        gGT = m_saved;
    }
    // Returns a reference to the array itself and not a pointer, so its length is kept and a
    // range-for visits every slot.
    CameraEffectSlot (&Slots())[kCameraEffectSlots] { return player->camera.effects; }

    Player* player = nullptr;
    GameTracker m_saved;
};

TEST(CameraShakeCurveTest, TheWaveScalesByEnvelopeAmplitudeAndKindAndAPeriodOfZeroCountsAsAHundredth) {
    const CameraShakeCurve curve = FlatCurve(10.0f, 1.0f, 0.0f);
    // A quarter of the one second period is the crest of the wave, where its factor is 1, so the
    // full scaled amplitude comes out.
    EXPECT_NEAR(CAMERA_ShakeCurveValue(curve, 0.25f, 0.1f, false, 0.0f), 31.605f, 1e-3f);
    // The flag marks a rotation curve: its amplitude is in degrees and the result in radians, 10
    // degrees being about 0.1745, without the scaling to 31.605.
    EXPECT_NEAR(CAMERA_ShakeCurveValue(curve, 0.25f, 0.1f, true, 0.0f), 10.0f * kPi / 180.0f, 1e-5f);
    // Half the envelope (127 of 255 after truncation) halves the value.
    CameraShakeCurve half = curve;
    for (uint8_t& e : half.envelope) e = 127;
    EXPECT_NEAR(CAMERA_ShakeCurveValue(half, 0.25f, 0.5f, false, 0.0f), 31.605f * 127.0f / 255.0f, 1e-3f);
    // The envelope is sampled at the normalised time: ramping 0..254 it reads
    // 127 in the middle.
    CameraShakeCurve ramp = curve;
    for (int32_t i = 0; i < 128; ++i) ramp.envelope[i] = static_cast<uint8_t>(2 * i);
    // The middle is index 63.5 of 0..127, between the entries 126 and 128. Reading 127 there means
    // neighbours are interpolated; picking either one would miss the tolerance.
    EXPECT_NEAR(CAMERA_ShakeCurveValue(ramp, 0.25f, 0.5f, false, 0.0f), 31.605f * 127.0f / 255.0f, 1e-3f);
    const CameraShakeCurve still = FlatCurve(10.0f, 0.0f, 0.0f);
    const CameraShakeCurve hundredth = FlatCurve(10.0f, 0.01f, 0.0f);
    // With a period of 0.01 these times are 0, 0.25, 0.4 and 1.3 periods, so one of them lies
    // beyond the first cycle.
    for (float t : {0.0f, 0.0025f, 0.004f, 0.013f})
        EXPECT_FLOAT_EQ(CAMERA_ShakeCurveValue(still, t, 0.2f, false, 0.0f),
                        CAMERA_ShakeCurveValue(hundredth, t, 0.2f, false, 0.0f))
            << t;
}

TEST(CameraShakeCurveTest, RandomnessZeroIsDeterministicAndAHundredSpansZeroToTwice) {
    const float base = CAMERA_ShakeCurveValue(FlatCurve(10.0f, 1.0f, 0.0f), 0.25f, 0.1f, false, 0.0f);
    for (float r : {0.0f, 0.3f, 1.0f})
        EXPECT_FLOAT_EQ(CAMERA_ShakeCurveValue(FlatCurve(10.0f, 1.0f, 0.0f), 0.25f, 0.1f, false, r), base) << r;
    // At a randomness of 100 the last argument, a draw from 0 to 1, scales the value by twice
    // itself: 0 gives 0, 0.5 the plain value and 1 double.
    const CameraShakeCurve wild = FlatCurve(10.0f, 1.0f, 100.0f);
    EXPECT_NEAR(CAMERA_ShakeCurveValue(wild, 0.25f, 0.1f, false, 0.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(CAMERA_ShakeCurveValue(wild, 0.25f, 0.1f, false, 0.5f), base, 1e-3f);
    EXPECT_NEAR(CAMERA_ShakeCurveValue(wild, 0.25f, 0.1f, false, 1.0f), 2.0f * base, 1e-3f);
}

TEST(CameraShakeCurveTest, NonFiniteDataGivesNoOffset) {
    const float inf = INFINITY;
    const float nan = NAN;
    // The last curve is finite on input, but 3e38 times the scale of about 3.16 passes the largest
    // float (about 3.4e38), so the result has to be checked and not only the data.
    for (const CameraShakeCurve& curve : {FlatCurve(inf, 1.0f, 0.0f), FlatCurve(nan, 1.0f, 0.0f),
                                          FlatCurve(10.0f, nan, 0.0f), FlatCurve(10.0f, inf, 0.0f),
                                          FlatCurve(10.0f, 1.0f, nan), FlatCurve(3e38f, 1.0f, 0.0f)}) {
        const float v = CAMERA_ShakeCurveValue(curve, 0.25f, 0.1f, false, 0.5f);
        EXPECT_TRUE(std::isfinite(v));
        // An exact 0 is asked for only with a bad amplitude or period; for the other curves a
        // finite value is enough.
        if (!std::isfinite(curve.amplitude) || !std::isfinite(curve.period)) EXPECT_EQ(v, 0.0f);
    }
}

TEST_F(CameraShakesTest, ASlotSwaysAlongTheRightAxisForItsDurationAndAnAutoStopSlotIsFreedAtTheEnd) {
    const CameraShakeDefinition sway = Sway(1.0f);
    CameraEffectSlot* slot = StartPlayerShake(player, &sway, 1.0f);
    ASSERT_EQ(slot, &Slots()[0]);
    EXPECT_EQ(slot->autoStop, 1);
    EXPECT_FLOAT_EQ(slot->inverseDuration, 1.0f);
    // The value is that of the elapsed time before the step.
    CAMERA_AdvanceShakes(Slots(), 0.25f);
    EXPECT_NEAR(slot->translationOffset.x, 0.0f, 1e-4f);
    CAMERA_AdvanceShakes(Slots(), 0.25f);
    // This second step samples at 0.25, the crest of the wave, and then moves the elapsed time on
    // to 0.5.
    EXPECT_NEAR(slot->translationOffset.x, 31.605f, 1e-3f);
    EXPECT_EQ(slot->translationOffset.y, 0.0f);
    EXPECT_EQ(slot->rotationOffset.x, 0.0f);
    // A camera turned a quarter about z: the offset follows its own right axis.
    qel::Matrix4 camera;
    // Row 0 is the right axis, here (0, 1, 0), and row 3 the position. A push of 31.605 along
    // right therefore lands in m[3][1], while m[3][0] keeps its 5.
    camera.m[0][0] = 0.0f, camera.m[0][1] = 1.0f;
    camera.m[1][0] = -1.0f, camera.m[1][1] = 0.0f;
    camera.m[3][0] = 5.0f;
    ApplyPlayerShakes(player, camera);
    EXPECT_NEAR(camera.m[3][0], 5.0f, 1e-3f);
    EXPECT_NEAR(camera.m[3][1], 31.605f, 1e-3f);
    EXPECT_NEAR(camera.m[0][1], 1.0f, 1e-5f) << "no rotation curve: the axes stay";
    EXPECT_TRUE(AnyPlayerShakeActive());
    CAMERA_AdvanceShakes(Slots(), 0.5f);   // elapsed 1.0: the end
    // The end is looked for before a step adds its own time, so the step that reaches 1.0 still
    // plays and it takes one more to free the slot.
    CAMERA_AdvanceShakes(Slots(), 0.1f);
    EXPECT_EQ(slot->definition, nullptr) << "auto-stop frees the slot";
    EXPECT_FALSE(AnyPlayerShakeActive());
}

TEST_F(CameraShakesTest, AnEndedSlotWithoutAutoStopKeepsItsDataWithNoOutputAndIsFreeForTheNextStart) {
    const CameraShakeDefinition sway = Sway(0.5f);
    CameraEffectSlot* slot = PlayerCamera::StartEffect(player, &sway, 0.5f);
    ASSERT_NE(slot, nullptr);
    // The third step samples at 0.4 and leaves the elapsed time at 0.6, past the duration of 0.5,
    // yet still gives an offset. Only the fourth step acts on the end.
    for (int32_t i = 0; i < 3; ++i) CAMERA_AdvanceShakes(Slots(), 0.2f);
    EXPECT_NE(slot->translationOffset.x, 0.0f);
    CAMERA_AdvanceShakes(Slots(), 0.2f);
    EXPECT_EQ(slot->definition, &sway);
    EXPECT_EQ(slot->translationOffset.x, 0.0f);
    // InUse() decides whether a slot is free, not a null definition: here the pointer is still set
    // and the slot can be taken all the same.
    EXPECT_FALSE(slot->InUse());
    const CameraShakeDefinition other = Sway(1.0f);
    EXPECT_EQ(PlayerCamera::StartEffect(player, &other, 1.0f), slot);
}

TEST_F(CameraShakesTest, AHeldSlotLoopsPastItsDurationAndRestartsItsEnvelope) {
    CameraShakeDefinition ramp = Sway(1.0f);
    // A flat envelope would hide a missed restart. With a ramp the value shows which point of the
    // duration was sampled.
    for (int32_t i = 0; i < 128; ++i) ramp.curves[kShakeCurveTranslateX].envelope[i] = static_cast<uint8_t>(2 * i);
    CameraEffectSlot* slot = StartPlayerShake(player, &ramp, 1.0f);
    ASSERT_NE(slot, nullptr);
    // Set by hand after the start; it outranks the auto-stop that StartPlayerShake has switched
    // on.
    slot->held = 1;
    for (int32_t i = 0; i < 4; ++i) CAMERA_AdvanceShakes(Slots(), 0.25f);   // values at 0 .. 0.75
    CAMERA_AdvanceShakes(Slots(), 0.25f);   // elapsed 1.0 wraps to 0: the value at 0
    EXPECT_EQ(slot->definition, &ramp) << "held: not freed";
    EXPECT_NEAR(slot->elapsed, 0.25f, 1e-5f);
    EXPECT_NEAR(slot->translationOffset.x, 0.0f, 1e-4f);
    CAMERA_AdvanceShakes(Slots(), 0.25f);   // t 0.25 of the second cycle, n 0.25
    // A quarter of the way the ramp reads 63.5, so about 31.605 * 63.5 / 255 = 7.87 is expected;
    // an envelope stuck at its end would give about 31.5.
    const float expected = CAMERA_ShakeCurveValue(ramp.curves[kShakeCurveTranslateX], 0.25f, 0.25f, false, 0.0f);
    EXPECT_GT(expected, 0.0f);
    EXPECT_NEAR(slot->translationOffset.x, expected, 1e-3f) << "the envelope starts again";
    EXPECT_TRUE(slot->InUse());
}

TEST_F(CameraShakesTest, ADurationOfZeroOrLessOrNotANumberEndsTheSlotAtOnceHeldOrNot) {
    const CameraShakeDefinition sway = Sway(1.0f);
    // NaN compares false with everything, so a plain test for elapsed >= duration would never end
    // such a slot.
    for (float duration : {0.0f, -2.0f, static_cast<float>(NAN)}) {
        for (uint8_t held : {uint8_t{0}, uint8_t{1}}) {
            CameraEffectSlot* slot = StartPlayerShake(player, &sway, duration);
            ASSERT_NE(slot, nullptr);
            slot->held = held;
            CAMERA_AdvanceShakes(Slots(), 0.1f);
            EXPECT_EQ(slot->definition, nullptr) << duration << " held " << int{held};
            EXPECT_EQ(slot->translationOffset.x, 0.0f);
            // Wrapping the time by a duration of 0 or NaN would itself give NaN, and a held slot
            // is one that wraps.
            EXPECT_FALSE(std::isnan(slot->elapsed));
        }
    }
}

TEST_F(CameraShakesTest, EightSlotsAtMostAndStoppingFreesOnlyTheAutoStopSlotsOfThatData) {
    const CameraShakeDefinition a = Sway(5.0f);
    // Equal in content to a but another object; slots are matched by the definition's address, so
    // stopping a must not touch b.
    const CameraShakeDefinition b = Sway(5.0f);
    for (int32_t i = 0; i < 6; ++i) ASSERT_NE(StartPlayerShake(player, &a, 5.0f), nullptr) << i;
    ASSERT_NE(PlayerCamera::StartEffect(player, &a, 5.0f), nullptr);   // not auto-stop
    ASSERT_NE(CAMERA_StartShakeByDefinition(player, &b), nullptr);
    EXPECT_EQ(Slots()[7].duration, 5.0f) << "its own default duration";
    EXPECT_EQ(StartPlayerShake(player, &a, 5.0f), nullptr) << "the ninth";
    StopPlayerEffect(player, &a);
    int32_t left = 0;
    for (const CameraEffectSlot& slot : Slots()) left += slot.InUse() ? 1 : 0;
    // Slots 0 to 5 are freed. Slot 6 plays the same data without auto-stop and slot 7 plays b, so
    // these two remain.
    EXPECT_EQ(left, 2);
    EXPECT_EQ(Slots()[6].definition, &a);
    EXPECT_EQ(Slots()[7].definition, &b);
    // Data built again frees every slot that plays it.
    CAMERA_FreeShakeSlots(&a);
    // Unlike the stop above, this frees by data alone, with no regard to auto-stop, so no slot
    // goes on pointing at data that was replaced.
    EXPECT_EQ(Slots()[6].definition, nullptr);
    EXPECT_EQ(Slots()[7].definition, &b);
}

TEST_F(CameraShakesTest, APositionalShakeWeakensWithDistanceAndGivesNothingBeyondItsRadius) {
    CameraShakeDefinition sway = Sway(5.0f);
    sway.distanceFalloff = 1;
    qel::Matrix4 source;   // the camera stands at the origin (no manager view yet)
    source.m[3][0] = 50.0f;
    CameraEffectSlot* near = CAMERA_StartShakeAtSource(player, &sway, 5.0f, source);
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(near->positional, 1);
    EXPECT_EQ(near->distanceFalloff, 1);
    // The weight falls linearly to 0 at the radius: 1 - 50 / 100 = 0.5. At 250 the same sum is
    // -1.5 and must be held at 0, or the shake would be turned round.
    EXPECT_NEAR(EffectWeight(*near), 0.5f, 1e-4f);
    source.m[3][0] = 250.0f;
    CameraEffectSlot* far = CAMERA_StartShakeAtSource(player, &sway, 5.0f, source);
    EXPECT_EQ(EffectWeight(*far), 0.0f);
    // Changes only shakes started from here on: a slot keeps the flag it was started with, and
    // near still counts at half weight below.
    sway.distanceFalloff = 0;
    CameraEffectSlot* plain = CAMERA_StartShakeAtSource(player, &sway, 5.0f, source);
    EXPECT_EQ(EffectWeight(*plain), 1.0f) << "without falloff the weight stays";
    // Applied: the far slot adds nothing; the near one half its offset in the
    // source's frame.
    near->translationOffset = qel::Vector4(10.0f, 0.0f, 0.0f, 0.0f);
    far->translationOffset = qel::Vector4(1000.0f, 0.0f, 0.0f, 0.0f);
    // Emptied by hand, so that only near and far can contribute to the camera.
    plain->definition = nullptr;
    qel::Matrix4 camera;
    ApplyPlayerShakes(player, camera);
    // Near gives 10 * 0.5 = 5 and far 1000 * 0 = 0; the far offset is large so that any leak would
    // show.
    EXPECT_NEAR(camera.m[3][0], 5.0f, 1e-3f);
}

TEST_F(CameraShakesTest, KeyTablesAndShakeItemsOutsideTheirDataStartNothing) {
    // A table of two entries inside a block of data; the same table counting
    // more entries than the block holds.
    struct Block {
        CameraShakeKeyTable table;
        CameraShakeKeyEntry entries[2];
    };
    auto* block = static_cast<Block*>(qel::GetDefaultAllocator()->Alloc(sizeof(Block), qel::kMemTagMisc));
    block->entries[0] = CameraShakeKeyEntry{-1, 1.0f, 4};
    block->entries[1] = CameraShakeKeyEntry{0x0A10, 2.0f, 7};
    block->table.count = 2;
    block->table.entries = &block->entries[0];
    EXPECT_EQ(CAMERA_FindShakeKey(&block->table, block, sizeof(Block), 7), &block->entries[1]);
    // Found by its key, the third member, even though its first member is -1.
    EXPECT_EQ(CAMERA_FindShakeKey(&block->table, block, sizeof(Block), 4), &block->entries[0]);
    EXPECT_EQ(CAMERA_FindShakeKey(&block->table, block, sizeof(Block), 9), nullptr);
    block->table.count = 3;
    // Key 7 sits in an entry that does lie inside the block, but a count that does not fit refuses
    // the whole table.
    EXPECT_EQ(CAMERA_FindShakeKey(&block->table, block, sizeof(Block), 7), nullptr);
    // In 32 bits this count times the entry size equals minus one entry, so the computed end would
    // fall before the start and pass a simple check against the block's end.
    block->table.count = 0xFFFFFFFFu;
    EXPECT_EQ(CAMERA_FindShakeKey(&block->table, block, sizeof(Block), 7), nullptr);
    block->table.count = 2;
    EXPECT_EQ(CAMERA_FindShakeKey(&block->table, block, sizeof(Block) - 4, 7), nullptr) << "the entries overrun";
    qel::GetDefaultAllocator()->Free(block);

    const CameraShakeDefinition sway = Sway(2.0f);
    ASSERT_TRUE(testsupport::LoadDtpItem(0x0A10, kCameraShakeItemSubType, &sway, kCameraShakeDataSize));
    EXPECT_NE(CAMERA_GetShakeDefinition(0x0A10), nullptr);
    ASSERT_TRUE(testsupport::LoadDtpItem(0x0A11, kCameraShakeItemSubType, &sway, kCameraShakeDataSize - 1));
    EXPECT_EQ(CAMERA_GetShakeDefinition(0x0A11), nullptr) << "shorter than a shake";
    EXPECT_EQ(CAMERA_GetShakeDefinition(-1), nullptr);
    // Without the "camerashakes" object no key is known.
    EXPECT_EQ(CAMERA_StartPlayerShake(player, 7), nullptr);
    // Every player of the session by item id.
    CameraShake_StartForAllPlayers(0x0A10);
    EXPECT_TRUE(Slots()[0].InUse());
    // The call takes no duration, so the item's own 2 seconds are used.
    EXPECT_FLOAT_EQ(Slots()[0].duration, 2.0f);
    CameraShake_StartForAllPlayers(0x0A11);
    EXPECT_FALSE(Slots()[1].InUse());
}

TEST_F(CameraShakesTest, TheFrameUpdateAdvancesTheSlotsButNotInThePausedMenu) {
    const CameraShakeDefinition sway = Sway(5.0f);
    CameraEffectSlot* slot = StartPlayerShake(player, &sway, 5.0f);
    ASSERT_NE(slot, nullptr);
    gGT.frameTime = 1.0f;
    gGT.timeMultiplier = 1.0f;
    gGT.gameMode = kGameModePausedMenu;
    gGT.gameplayFrameCounter = 40;
    CAMERA_UpdatePlayerCamera(player);
    EXPECT_EQ(slot->elapsed, 0.0f);
    gGT.gameMode = 0;
    // The counter moves on along with the mode, so the two updates belong to different frames.
    gGT.gameplayFrameCounter = 41;
    CAMERA_UpdatePlayerCamera(player);
    // A frameTime of 1 stands for a thirtieth of a second, so one update adds 1/30 to the elapsed
    // time.
    EXPECT_NEAR(slot->elapsed, 1.0f / 30.0f, 1e-6f);
}

}  // namespace
