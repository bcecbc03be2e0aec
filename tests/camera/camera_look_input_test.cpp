// Look input shaping: the square mapping, the response curves of the general
// bank's table, full-tilt holds, acceleration and deceleration, pointer
// spreading, the move variant and the tuning blend.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "camera/camera_look_input.h"
#include "core/memory/allocator.h"
#include "data/objects/general_bank.h"
#include "data/objects/global_banks.h"
#include "data/res/dtp_data_section.h"
#include "game/player/player_manager.h"
#include "support/fake_input_device.h"
#include "support/input_controllers.h"
#include "support/test_players.h"

namespace {

// Tunings are given in degrees, but the speeds that come out are in radians per second, so
// expected values are multiplied by this.
constexpr float kDeg = 0.01745329f;

// A tuning with curve 0 and the given rates; without a full-tilt rate it
// stays at its base rate however long the stick is held.
AxisTuning Axis(float base, float accel, float decel, float fullTilt = -1.0f, float delay = 0.0f, float ramp = 0.0f) {
    return AxisTuning{0, base, accel, decel, fullTilt < 0.0f ? base : fullTilt, delay, ramp};
}
LookTuning Tuning(const AxisTuning& axis) { return LookTuning{axis, axis, 60.0f, 30.0f}; }

class LookInput : public ::testing::Test {
protected:
    void SetUp() override {
        test_players::SetPlayers(1);
        player = PlayerManager::GetPlayer(0);
        // Stick writes straight to controllers[0]. If the player read another controller, the
        // tests would drive nothing.
        ASSERT_EQ(player->GetInputController(), &controllers[0]);
    }
    void TearDown() override { PlayerManager::Destroy(); }
    // Axes 2 and 3 carry the look stick. The move variant reads the left stick from axis 0, and
    // pointer movement arrives on axis 16.
    void Stick(float x, float y) {
        controllers[0].axes[2].value = x;
        controllers[0].axes[3].value = y;
    }

    testsupport::FakeInputDevice device;
    testsupport::ScopedInputControllers controllers{nullptr, &device};
    Player* player = nullptr;
};

TEST(LookShaping, TheSquareMappingTakesAFullDiagonalToOneOnBothAxes) {
    struct Case {
        float x, y, ex, ey;
    } cases[] = {
        {0.70710677f, 0.70710677f, 1.0f, 1.0f},   // full tilt diagonally
        {1.0f, 0.0f, 1.0f, 0.0f},
        {0.05f, 0.05f, 0.05f, 0.05f},             // inside the small circle: unchanged
        {2.0f, 0.0f, 1.0f, 0.0f},                 // beyond the circle: held to it
        {-0.3f, 0.3f, -0.42426f, 0.42426f},
    };
    for (const Case& c : cases) {
        float x = c.x, y = c.y;
        // The mapping works in place. The last row shows its scale: (-0.3, 0.3) has length
        // 0.42426, and the larger component is stretched to that length, so both grow by sqrt(2)
        // and keep their signs.
        CameraStickToSquare(x, y);
        EXPECT_NEAR(x, c.ex, 1e-4f) << c.x << "," << c.y;
        EXPECT_NEAR(y, c.ey, 1e-4f) << c.x << "," << c.y;
    }
    EXPECT_FLOAT_EQ(AxisRate(Axis(100, 0, 0, 300, 0.5f, 0.0f), 0.5f), 100.0f) << "within the ramp delay";
    // The hold is 0.005 past the delay of 0.5. Over the least ramp of 0.01 that is half way from
    // 100 to 300, so a ramp of 0 cannot cause a division by zero.
    EXPECT_NEAR(AxisRate(Axis(100, 0, 0, 300, 0.5f, 0.0f), 0.505f), 200.0f, 0.01f) << "a ramp under 0.01 counts as 0.01";
    EXPECT_FLOAT_EQ(AxisRate(Axis(100, 0, 0, 300, 0.5f, 1.0f), 9.0f), 300.0f);
}

TEST_F(LookInput, AFullDiagonalHoldsBothAxesAndAReleaseDeceleratesAtItsRate) {
    CameraLookInput input;
    const LookTuning tuning = Tuning(Axis(90, 900, 450));
    Stick(0.70710677f, 0.70710677f);
    const float dt = 1.0f / 30.0f;
    // At 900 degrees per second squared each frame adds 30, so the base rate of 90 is reached in
    // three frames. The other seven show that the speed stays there while the hold time goes on
    // counting.
    for (int32_t k = 0; k < 10; ++k) input.Update(player, tuning, dt);
    EXPECT_NEAR(input.horizontalHold, 10 * dt, 1e-5f);
    EXPECT_NEAR(input.verticalHold, 10 * dt, 1e-5f);
    EXPECT_NEAR(input.horizontalSpeed, 90 * kDeg, 1e-5f) << "accelerated to the base rate";
    // The magnitude is taken after the square mapping, where a full diagonal is (1, 1), so it may
    // exceed 1.
    EXPECT_NEAR(input.magnitude, std::sqrt(2.0f), 1e-4f);
    Stick(0, 0);
    input.Update(player, tuning, dt);
    EXPECT_NEAR(input.horizontalSpeed, (90 - 15) * kDeg, 1e-5f) << "450 degrees a second squared, not at once";
    EXPECT_FLOAT_EQ(input.horizontalHold, 0.0f);
    // The remaining 75 falls by 15 a frame and is gone after five frames. The extra five show that
    // it stops at zero instead of swinging to the other side.
    for (int32_t k = 0; k < 10; ++k) input.Update(player, tuning, dt);
    EXPECT_FLOAT_EQ(input.horizontalSpeed, 0.0f);
}

TEST_F(LookInput, ReversingTheStickDeceleratesThroughZeroFirst) {
    CameraLookInput input;
    const LookTuning tuning = Tuning(Axis(90, 900, 900));
    const float dt = 1.0f / 30.0f;
    Stick(1, 0);
    for (int32_t k = 0; k < 10; ++k) input.Update(player, tuning, dt);
    ASSERT_NEAR(input.horizontalSpeed, 90 * kDeg, 1e-5f);
    Stick(-1, 0);
    // Each frame changes the speed by 900 / 30 = 30 degrees a second, so it runs 90, 60, 30, 0 and
    // then -30.
    input.Update(player, tuning, dt);
    EXPECT_NEAR(input.horizontalSpeed, 60 * kDeg, 1e-5f);
    input.Update(player, tuning, dt);
    input.Update(player, tuning, dt);
    EXPECT_NEAR(input.horizontalSpeed, 0.0f, 1e-5f);
    input.Update(player, tuning, dt);
    EXPECT_NEAR(input.horizontalSpeed, -30 * kDeg, 1e-5f) << "then accelerates the other way";
}

TEST_F(LookInput, OnePointerMoveAtSixtyFramesIsSpentAsAHalfAndAQuarter) {
    CameraLookInput input;
    const LookTuning tuning = Tuning(Axis(90, 900, 900));
    const float dt = 1.0f / 60.0f;
    controllers[0].axes[16].value = 1.0f;
    // The move of 1 goes into the accumulator and this frame spends half of it. The delta is that
    // 0.5 times a scale of 0.25, and the other 0.5 stays for later frames.
    input.Update(player, tuning, dt);
    EXPECT_NEAR(input.pointerDeltaX, 0.5f * 0.25f, 1e-3f);
    EXPECT_NEAR(input.pointerAccumX, 0.5f, 1e-3f);
    controllers[0].axes[16].value = 0.0f;
    input.Update(player, tuning, dt);
    EXPECT_NEAR(input.pointerDeltaX, 0.25f * 0.25f, 1e-3f);
    EXPECT_NEAR(input.pointerAccumX, 0.25f, 1e-3f);
    input.Update(player, tuning, dt);
    EXPECT_FLOAT_EQ(input.pointerDeltaX, 0.0f);
    EXPECT_NEAR(input.pointerAccumX, 0.25f, 1e-3f) << "the last quarter waits for the next movement";
    // Without an input slot nothing changes.
    player->m_inputSlot = -1;
    controllers[0].axes[16].value = 1.0f;
    const CameraLookInput before = input;
    input.Update(player, tuning, dt);
    EXPECT_FLOAT_EQ(input.pointerAccumX, before.pointerAccumX);
    input.Clear();
    EXPECT_FLOAT_EQ(input.pointerAccumX, 0.0f);
}

TEST_F(LookInput, TheMoveVariantReadsTheLeftStickInWorldUnits) {
    CameraLookInput input;
    controllers[0].axes[0].value = 1.0f;
    // The acceleration is so high that a single frame reaches the full rate, which leaves only the
    // conversion to world units to check.
    input.UpdateMove(player, Axis(100, 100000, 100000), 1.0f / 30.0f);
    EXPECT_NEAR(input.horizontalSpeed, 100 * 3.1605f, 1e-2f);
    EXPECT_FLOAT_EQ(input.verticalSpeed, 0.0f);
    EXPECT_FLOAT_EQ(input.pointerAccumX, 0.0f);
}

// The general bank naming a curve table of two curves (data item 0x321).
class ResponseCurves : public ::testing::Test {
protected:
    static constexpr uint32_t kTableId = 0x321;
    void SetUp() override {
        DTP_ClearStore();
        bank = static_cast<GeneralBankRecord*>(qel::GetDefaultAllocator()->Alloc(sizeof(GeneralBankRecord), qel::kMemTagMisc));
        std::memset(bank, 0, sizeof(GeneralBankRecord));
        // The look code finds the table through this id in the general bank, so both the bank and
        // the data item have to exist.
        bank->cameraCurveTableId = static_cast<int32_t>(kTableId);
        entry.dataSize = sizeof(GeneralBankRecord);
        // The global bank is saved whole and put back in TearDown, because other tests share it.
        saved = GetGlobalBanks().general;
        GetGlobalBanks().general.data = bank;
        GetGlobalBanks().general.entry = &entry;
        // {count 2, curves}, then two curves: half everywhere, and 0 rising to 255.
        uint8_t bytes[8 + 2 * 64] = {};
        bytes[0] = 2;
        std::memset(bytes + 8, 128, 64);
        // Integer division takes the entries from 0 to exactly 255: entry 31 is 31 * 255 / 63 =
        // 125 and entry 63 is 255, so a full stick reads as exactly 1.
        for (int32_t i = 0; i < 64; ++i) bytes[8 + 64 + i] = static_cast<uint8_t>(i * 255 / 63);
        DTPDataSection section;
        bool skip = false;
        // The table goes in by the ordinary resource steps: start, data, loaded. It can be looked
        // up by id only after them.
        ASSERT_EQ(section.StartTypedResource(kTableId, 60, 0, sizeof bytes, &skip), static_cast<int32_t>(kTableId));
        section.HandleResourceData(static_cast<int32_t>(kTableId), bytes, sizeof bytes, 0);
        ResSectionRecord record{};
        record.dataSize = sizeof bytes;
        record.type = 7;
        record.id = kTableId;
        section.HandleResourceLoaded(static_cast<int32_t>(kTableId), record);
        auto* table = static_cast<CameraResponseCurveTable*>(DTP_GetLoadedData(kTableId));
        ASSERT_NE(table, nullptr);
        // The bytes carry no usable curve reference, since the address is known only once the
        // store holds the item. It is set here to the curves that follow the 8-byte header.
        table->curves = qel::Ref32<const ByteCurve>(reinterpret_cast<ByteCurve*>(reinterpret_cast<uint8_t*>(table) + 8));
    }
    void TearDown() override {
        // The global goes back first, so that it never refers to a bank that has been freed.
        GetGlobalBanks().general = saved;
        qel::GetDefaultAllocator()->Free(bank);
        DTP_ClearStore();
    }
    GeneralBankRecord* bank = nullptr;
    // A member rather than a local of SetUp, because the global bank keeps its address for the
    // whole test.
    ObjectTrackerEntry entry;
    GlobalBank saved;
};

TEST_F(ResponseCurves, ShapeByCurveNumberAndLeaveTheStickAloneOutsideTheTable) {
    // The stick's size selects the place on the curve and its sign is applied to the result. Curve
    // 0 is 128 throughout, so a full stick gives 128 / 255, about 0.502.
    EXPECT_NEAR(ApplyStickResponseCurve(0, 1.0f), 128.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(ApplyStickResponseCurve(0, -1.0f), -128.0f / 255.0f, 1e-6f) << "signed like the stick";
    EXPECT_NEAR(ApplyStickResponseCurve(1, 0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(ApplyStickResponseCurve(1, 1.0f), 1.0f, 1e-6f);
    struct Case {
        const char* what;
        int32_t curve;
    } outside[] = {{"past the table", 2}, {"far past it", 100000}, {"negative", -1}};
    for (const Case& c : outside) EXPECT_FLOAT_EQ(ApplyStickResponseCurve(c.curve, 0.3f), 0.3f) << c.what;
    // A table whose curves would run past its item selects none.
    auto* table = static_cast<CameraResponseCurveTable*>(DTP_GetLoadedData(kTableId));
    // A thousand curves of 64 bytes would need 64000 bytes, but the item has 136. The whole table
    // is then refused, even curve 0, whose own bytes are present.
    table->count = 1000;
    EXPECT_FLOAT_EQ(ApplyStickResponseCurve(0, 0.3f), 0.3f);
    // The valid count returns first, so the missing table id is the only reason left for the
    // unshaped result.
    table->count = 2;
    bank->cameraCurveTableId = 0;
    EXPECT_FLOAT_EQ(ApplyStickResponseCurve(0, 0.3f), 0.3f) << "no table";
}

TEST(LookTuningBlends, RatesMoveOverAQuarterSecondAndCurvesSwitchAtTheEnd) {
    LookTuningBlend blend;
    blend.Init();
    LookTuning a = Tuning(Axis(100, 0, 0));
    blend.Set(&a);
    // Without the snap `a` would itself blend in over a quarter of a second, and the next blend
    // would not start from 100.
    blend.Snap();
    LookTuning b = Tuning(Axis(200, 0, 0));
    b.horizontal.curve = 3;
    b.maxAbove = 80.0f;
    blend.Set(&b);
    // 0.125 is half of the quarter second, so the rate is 100 + 0.5 * 100 = 150 and `maxAbove`,
    // which starts at 60, stands at 70.
    blend.Update(0.125f);
    EXPECT_FLOAT_EQ(blend.current.horizontal.base, 150.0f);
    EXPECT_FLOAT_EQ(blend.current.maxAbove, 70.0f);
    EXPECT_EQ(blend.current.horizontal.curve, 0) << "the curve switches only at the end";
    blend.Update(0.125f);
    EXPECT_FLOAT_EQ(blend.current.horizontal.base, 200.0f);
    EXPECT_EQ(blend.current.horizontal.curve, 3);
    // A null tuning blends every rate to zero.
    blend.Set(nullptr);
    // 0.0625 is a quarter of the blend, which takes 200 down to 150. The next 0.1875 completes the
    // 0.25 seconds and reaches exactly zero.
    blend.Update(0.0625f);
    EXPECT_FLOAT_EQ(blend.current.horizontal.base, 150.0f);
    blend.Update(0.1875f);
    EXPECT_FLOAT_EQ(blend.current.horizontal.base, 0.0f);
    EXPECT_FLOAT_EQ(blend.current.maxAbove, 0.0f);
}

}  // namespace
