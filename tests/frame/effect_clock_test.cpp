// The effect clock with its timed fades and the twinkle, and the water clock
// with its entry watch.
#include "frame/effect_clock.h"

#include <gtest/gtest.h>

#include <cmath>

#include "frame/water_clock.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/record/render_items.h"
#include "objects/water/water_volume.h"
#include "support/water_volume_fixture.h"
#include "render/layer/basic_render_mesh.h"

namespace {

// The clocks, fades, render items, entry watches and instance pool are all global, so every test
// starts them from a known state. TearDown empties the render items again because they point at
// meshes that were local to the test.
class Clocks : public ::testing::Test {
protected:
    void SetUp() override {
        FX_ResetEffectClock();
        FX_ClearTimedFades();
        FX_ResetTwinkle(7);
        INSTANCE_ClearRenderItems();
        WATER_ResetClock();
        WATER_ClearEntryWatches();
        INSTANCE_InitPool();
        INSTANCE_ClearEventLog();
    }
    void TearDown() override {
        INSTANCE_ClearRenderItems();
        WATER_ClearEntryWatches();
        INSTANCE_InitPool();
    }
};

// An own-storage mesh of `count` zeroed vertices.
void Fill(BasicRenderMesh& mesh, int32_t count) {
    mesh.Reserve(count, 0, false);
    const float zero[4] = {};
    for (int32_t i = 0; i < count; ++i) mesh.AddVertex(zero, zero, 0.0f, 0.0f);
}

// The start time is float 8 of a vertex, so for vertex 3 the index is 3 * kFloatsPerVertex + 8.
float StartTime(BasicRenderMesh& mesh, int32_t vertex) {
    return mesh.GetVertices()[vertex * BasicRenderMesh::kFloatsPerVertex + 8];
}

}  // namespace

TEST_F(Clocks, TimedFadesRunAndAFadePassedInALongFrameLandsAndLeaves) {
    float in = -1.0f, out = -1.0f, late = -1.0f, empty = -1.0f;
    ASSERT_TRUE(FX_AddTimedFade(&in, 0.0f, 2.0f, 1.0f));
    ASSERT_TRUE(FX_AddTimedFade(&out, 0.0f, 4.0f, -1.0f));
    ASSERT_TRUE(FX_AddTimedFade(&late, 0.5f, 1.0f, 1.0f));
    ASSERT_TRUE(FX_AddTimedFade(&empty, 3.0f, 3.0f, -1.0f));   // no span: ends at once
    EXPECT_FALSE(FX_AddTimedFade(nullptr, 0.0f, 1.0f, 1.0f));
    // With the clock at 1, in is 1/2, out runs down to 1 - 1/4, and late has covered 0.5 of its
    // 0.5. The empty fade would only start at 3, but it gets its end value 0 at once, with no
    // division by its zero span.
    FX_UpdateEffectClock(1.0f);
    EXPECT_EQ(in, 0.5f);
    EXPECT_EQ(out, 0.75f);
    EXPECT_EQ(late, 1.0f);
    EXPECT_EQ(empty, 0.0f);
    EXPECT_FALSE(std::isnan(empty));
    EXPECT_EQ(FX_GetTimedFadeCount(), 3);   // the empty one left; `late` sits exactly at its end
    // The clock goes from 1 to 6, beyond the ends at 2 and 4. Each fade must write its exact end
    // value before it is dropped, or its target would stay at 0.5 or 0.75.
    FX_UpdateEffectClock(5.0f);              // a long frame passes both ends
    EXPECT_EQ(in, 1.0f);
    EXPECT_EQ(out, 0.0f);
    EXPECT_EQ(FX_GetTimedFadeCount(), 0);
}

TEST_F(Clocks, OnlyTheFirstTwinklingItemAnimatesAndTinyMeshesAreSkipped) {
    InstanceRenderItemDef still{};
    InstanceRenderItemDef twinkle{kRenderItemTwinkle, 1.0f, 0.5f, 0.0f, 10.0f};
    BasicRenderMesh tiny, first, second;
    Fill(tiny, 1);
    Fill(first, 8);
    Fill(second, 8);
    InstanceRenderItem plain{&still, &first, 0, 0};
    InstanceRenderItem a{&twinkle, &tiny, 0, 1};
    INSTANCE_AddRenderItem(&plain);
    INSTANCE_AddRenderItem(&a);
    FX_UpdateEffectClock(2.0f);   // a one-vertex mesh has no pair: nothing walks it
    EXPECT_EQ(FX_GetTwinkleCursor(), 0);

    // With a gone, b is the first twinkling item in the list. The plain item stays ahead of it and
    // must be passed over.
    INSTANCE_RemoveRenderItem(&a);
    InstanceRenderItem b{&twinkle, &first, 0, 2};
    InstanceRenderItem c{&twinkle, &second, 0, 3};
    INSTANCE_AddRenderItem(&b);
    INSTANCE_AddRenderItem(&c);
    // The clock reaches 2 + 1 = 3, the start time that the restarted vertices then carry.
    FX_UpdateEffectClock(1.0f);
    for (int32_t v = 0; v < 8; ++v) {
        EXPECT_EQ(StartTime(first, v), 3.0f) << v;    // every pair restarted, both halves
        EXPECT_EQ(StartTime(second, v), 0.0f) << v;
    }
    EXPECT_GE(first.GetVertices()[9], 3.5f);
    // Vertices 0 and 4 lie half the mesh apart and must share this value, as they already share
    // the start time.
    EXPECT_EQ(first.GetVertices()[9], first.GetVertices()[4 * BasicRenderMesh::kFloatsPerVertex + 9]);
}

TEST_F(Clocks, WaveClockWrapsAndAPointUnderWaterFiresOnlyAfterBeingAbove) {
    // The clock starts half a unit before the wrap, so a step of 1 must leave the remaining 0.5
    // and not fall back to 0.
    WATER_ResetClock(kWaterClockWrap - 0.5f);
    WATER_UpdateClock(1.0f);
    EXPECT_FLOAT_EQ(WATER_GetClock(), 0.5f);

    testsupport::WaterVolumeFixture pool(qel::Vector3(-10, -10, -100), qel::Vector3(10, 10, 100), 5.0f);
    Instance* watcher = INSTANCE_Alloc();
    ASSERT_NE(watcher, nullptr);
    EXPECT_FALSE(WATER_WatchEntry(watcher, qel::Vector3(50, 0, 0)));   // no water there
    ASSERT_TRUE(WATER_WatchEntry(watcher, qel::Vector3(0, 0, 0)));     // starts under the surface
    WATER_UpdateClock(0.1f);
    EXPECT_EQ(INSTANCE_GetEventLog().count, 0);
    // The surface moves and the point stays at z = 0: under it at 5, above it at -5, and under
    // again at 5. Only that last change counts as an entry.
    pool.data.surfaceZ = -5.0f;   // now the point is above
    WATER_UpdateClock(0.1f);
    pool.data.surfaceZ = 5.0f;
    WATER_UpdateClock(0.1f);
    ASSERT_EQ(INSTANCE_GetEventLog().count, 1);
    EXPECT_EQ(INSTANCE_GetEventLog().calls[0].eventId, kWaterEntryEvent);
    // The event is placed at the height of the surface, not at the watched point's z of 0.
    EXPECT_EQ(INSTANCE_GetEventLog().calls[0].position.z, 5.0f);
    WATER_UpdateClock(0.1f);
    // The point is still under water, and without coming up first it does not fire again.
    EXPECT_EQ(INSTANCE_GetEventLog().count, 1);

    INSTANCE_ReturnToPool(watcher);   // a gone watcher ends its watch
    WATER_UpdateClock(0.1f);
    EXPECT_EQ(WATER_GetEntryWatchCount(), 0);
}
