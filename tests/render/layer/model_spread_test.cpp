// Model spreads over a small mesh: two triangles sharing an edge and one
// apart.
#include <gtest/gtest.h>

#include <cstring>

#include "data/objects/object_definition.h"
#include "instance/record/instance.h"
#include "render/layer/arena_object_fixture.h"
#include "render/layer/fx_instance.h"
#include "render/layer/fx_quad_record.h"
#include "render/layer/instance_fade.h"
#include "render/layer/model_spread.h"
#include "render/layer/particle_system.h"

namespace {

// Vertices 0-3 of segment 1 (a quad of two triangles), 4-6 of segment 2.
const SpreadVertex kSpreadVertices[7] = {{0, 0, 0, 0, 1},   {10, 0, 0, 0, 1}, {0, 10, 0, 0, 1}, {10, 10, 0, 0, 1},
                                         {50, 0, 0, 0, 2},  {60, 0, 0, 0, 2}, {50, 10, 0, 0, 2}};
// Triangles 0 and 1 share the edge between vertices 1 and 2, so vertex 3 can be reached from
// vertex 0 through triangle 1. Triangle 2 shares no vertex with them.
const SpreadTriangle kSpreadTriangles[3] = {{0, 1, 2, 0}, {1, 3, 2, 0}, {4, 5, 6, 0}};
SpreadMesh g_spreadMesh;
// The instance is not looked at: whichever owner asks gets the same global mesh, which SetUp fills
// anew before each test.
const SpreadMesh* SpreadMeshForTests(const Instance*) { return &g_spreadMesh; }

class ModelSpreads : public ::testing::Test {
protected:
    void SetUp() override {
        testing_fx::BeginEffectTest();
        g_spreadMesh = SpreadMesh{};
        g_spreadMesh.vertexCount = 7;
        g_spreadMesh.vertices = kSpreadVertices;
        g_spreadMesh.triangleCount = 3;
        g_spreadMesh.triangles = kSpreadTriangles;
        // As many as the mesh has triangles, so one update goes through the whole mesh.
        g_spreadMesh.trianglesPerFrame = 3;
        FX_SetSpreadMeshSource(&SpreadMeshForTests);
        owner.serial = 9;
        // Clears the fields not set below too, so a test that needs points or fades sets them in
        // its own body before creating the spread.
        std::memset(&row, 0, sizeof row);
        // From the untouched level 127 one step leads to 63.
        row.decrement = 64;
        row.startValue = 0;
        row.startVertex = 1;      // the first vertex of segment 1
        row.spreadType = 16;
        row.tint[0] = 200;
        std::memset(row.endBits, 255, sizeof row.endBits);
        system.halfSteps = 1;
    }
    void TearDown() override {
        testing_fx::EndEffectTest();
        FX_SetSpreadMeshSource(nullptr);
    }
    // A member and not a local of the test body, so it still exists when TearDown runs after a
    // test that left its spread active.
    Instance owner;
    FxSpreadRow row;
    ParticleSystem system;
};

}  // namespace

TEST_F(ModelSpreads, ASpreadMarksItsStartAndASecondOneOnTheSameOwnerIsIgnored) {
    FXModelSpread* s = FX_CreateModelSpread(&owner, row);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(owner.vertexStates, nullptr);
    // The start row names segment 1, whose first vertex is vertex 0. That one takes startValue and
    // the others stand at 127, the untouched level.
    EXPECT_EQ(owner.vertexStates[0], 0);
    EXPECT_EQ(owner.vertexStates[1], 127);
    EXPECT_EQ(owner.spreadType, 16);
    EXPECT_EQ(owner.tint[0], 200);
    // The owner still carries the first spread, so the second create hands back null instead of
    // replacing the vertex states.
    EXPECT_EQ(FX_CreateModelSpread(&owner, row), nullptr);
}

TEST_F(ModelSpreads, AStartAtZeroWithThresholdZeroActivatesOnlyTheTrianglesTouchingIt) {
    row.startValue = 0;
    FXModelSpread* s = FX_CreateModelSpread(&owner, row);
    ASSERT_NE(s, nullptr);
    // Corners 1 and 2 get 127 - 64 = 63 with bit 128 set on top, which makes 191. Vertex 3 hangs
    // on triangle 1, whose corners 1 and 2 drop in this same update. That it keeps 127 shows that
    // the spread does not run on across the mesh within one pass.
    FX_ModelSpreadUpdate(s, &system, nullptr);
    // Triangle 0 touches vertex 0: its other corners step down by 64 with the
    // pass's phase; triangle 1 and the far triangle stay untouched.
    EXPECT_EQ(owner.vertexStates[1], 128 | 63);
    EXPECT_EQ(owner.vertexStates[2], 128 | 63);
    EXPECT_EQ(owner.vertexStates[3], 127);
    EXPECT_EQ(owner.vertexStates[4], 127);
}

TEST_F(ModelSpreads, WhenNothingChangesAnyMoreTheOwnerTakesTheTypesEndState) {
    row.startValue = 127;     // every triangle active at once
    // A whole level range in one step: 127 - 127 = 0, so few passes are needed until nothing
    // changes.
    row.decrement = 127;
    FXModelSpread* s = FX_CreateModelSpread(&owner, row);
    ASSERT_NE(s, nullptr);
    // The bound of 6 makes a spread that does not end fail the check below instead of hanging the
    // test, and the flag stops the updates as soon as the spread is ending.
    for (int32_t i = 0; i < 6 && !(s->kind & FX_KIND_ENDING); ++i) FX_ModelSpreadUpdate(s, &system, nullptr);
    EXPECT_TRUE(s->kind & FX_KIND_ENDING);
    // The owner's type is cleared by the ending itself, before the effect is freed.
    EXPECT_EQ(owner.spreadType, 0);
    EXPECT_EQ(owner.fadeMode, 2);     // type 16
    EXPECT_FLOAT_EQ(owner.fade, 0.5f);
}

TEST_F(ModelSpreads, AFreedSpreadClearsTheOwnersSpreadTypeAndFreesBothPointBuffers) {
    // With points per pass and both fades set, the create allocates both buffers, which the free
    // then has to give back.
    row.pointsPerPass = 2;
    row.fadeA = 10;
    row.fadeB = 20;
    FXModelSpread* s = FX_CreateModelSpread(&owner, row);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->pointsA, nullptr);
    ASSERT_NE(s->pointsB, nullptr);
    FX_ModelSpreadUpdate(s, &system, nullptr);
    // After this call s is gone, so the checks below look at the owner and the active list alone.
    FX_FreeInstance(s, nullptr);   // ASan reports the buffers if they stay
    EXPECT_EQ(owner.spreadType, 0);
    EXPECT_EQ(owner.vertexStates, nullptr);
    EXPECT_EQ(gActiveEffects, nullptr);
}

TEST_F(ModelSpreads, TheSegmentPathLowersALevelDeltaZeroSetsItAndAnUnknownSegmentMarksNothing) {
    uint8_t states[7];
    std::memset(states, 60, sizeof states);
    // A positive number selects a segment and marks its first vertex. A delta other than 0 is
    // subtracted and the value argument is not used: 60 - 10 = 50.
    FX_MarkVertices(&owner, g_spreadMesh, states, 2, 0, 10);      // segment 2: vertex 4
    EXPECT_EQ(states[4], 50);
    FX_MarkVertices(&owner, g_spreadMesh, states, 2, 99, 0);      // delta 0: the value
    EXPECT_EQ(states[4], 99);
    std::memset(states, 120, sizeof states);
    // Had segment 0 matched a vertex, its byte would be 100.
    FX_MarkVertices(&owner, g_spreadMesh, states, 0, 0, 20);       // segment 0 names no vertex
    for (uint8_t b : states) EXPECT_EQ(b, 120);
}

TEST(InstanceFades, AFadeWithoutTicksJumpsAndFadesOutOnlyAtOneAndWithTicksRuns) {
    const struct {
        float target;
        int32_t ticks;
        bool fadedOut, fading;
        float value, rate;
    } cases[] = {
        {1.0f, 0, true, false, 1.0f, 0.0f},
        {0.5f, 0, false, false, 0.5f, 0.0f},
        {1.0f, 4, false, true, 0.0f, 0.25f},
    };
    for (const auto& c : cases) {
        Instance owner;
        // Starting hidden shows that the call also clears the flag when the fade does not end
        // fully faded out.
        owner.flags = kInstanceFlagHidden;
        FX_SetInstanceFade(&owner, 3, c.target, c.ticks, false);
        EXPECT_EQ((owner.flags & kInstanceFlagHidden) != 0, c.fadedOut) << c.target << " " << c.ticks;
        EXPECT_EQ((owner.flags & kInstanceFlagFading) != 0, c.fading);
        EXPECT_FLOAT_EQ(owner.fade, c.value);
        // Spread over 4 ticks the way from 0 to 1 gives 0.25 a tick, and the value itself has not
        // moved yet.
        EXPECT_FLOAT_EQ(owner.fadeRate, c.rate);
        EXPECT_EQ(owner.fadeMode, 3);
    }
    Instance owner;
    // The same fade without the last argument set would jump to 1.0, as in the first case above.
    FX_SetInstanceFade(&owner, 1, 1.0f, 0, true);   // no link slot 2: nothing
    EXPECT_FLOAT_EQ(owner.fade, 0.0f);
}

TEST(InstanceFades, InstructionThirtyFourFadesFromTheObjectsFadeRows) {
    struct FadeRowBytes {
        int16_t start, target, ticks, partBit;
        uint8_t tint[3];
        int8_t state;
    };
    // The rows are handed over as raw bytes, so padding in the struct would shift the fields read
    // from them.
    static_assert(sizeof(FadeRowBytes) == 12);
    // Fade levels are fixed point with 4096 as 1.0, so 2048 is 0.5. A partBit of 0 names no part,
    // others count from 1.
    const FadeRowBytes rows[3] = {
        {0, 4096, 8, 0, {1, 2, 3}, 3},       // a fade over 8 ticks
        {1024, 2048, 0, 6, {9, 8, 7}, -2},   // part 5 off, state -2 + 5, the alternate fade
        {1024, 2048, 0, 0, {4, 4, 4}, 0},    // state 0 keeps the tint
    };
    datagen::ObjectDefinitionSpec spec = testing_fx::TableSpec(6, rows, sizeof rows);
    testing_fx::ArenaObject object(spec);
    auto run = [&](Instance& owner, uint16_t row) {
        const FxEffectInstruction op34{34, row, 0, 0, 0, 0.0f};
        return FX_RunObjectInstruction(&owner, &object.entry, nullptr, &op34, nullptr, 0, 255, 0, 0, 0, nullptr);
    };

    Instance a;
    a.flags = kInstanceFlagHidden;
    EXPECT_EQ(run(a, 0), nullptr);
    EXPECT_NE(a.flags & kInstanceFlagFading, 0u);
    EXPECT_EQ(a.flags & kInstanceFlagHidden, 0u) << "the faded-out flag is cleared";
    EXPECT_FLOAT_EQ(a.fade, 0.0f);
    EXPECT_FLOAT_EQ(a.fadeTarget, 1.0f);
    // From 0 to 4096 is a way of 1.0, and over 8 ticks that is 0.125 each.
    EXPECT_FLOAT_EQ(a.fadeRate, 0.125f);
    EXPECT_EQ(a.fadeMode, 3);
    EXPECT_EQ(a.tint[2], 3);

    Instance b;
    b.partMasks[0] = 0xFF;
    b.fade = 0.25f;
    run(b, 1);
    EXPECT_EQ(b.fadeMode, 3);
    // partBit 6 stands for bit 5, so 0xFF loses 0x20.
    EXPECT_EQ(b.partMasks[0], 0xDFu) << "model part 5 is switched off";
    EXPECT_EQ(b.flags & kInstanceFlagFading, 0u);
    EXPECT_FLOAT_EQ(b.fadeTarget, 0.5f);
    EXPECT_FLOAT_EQ(b.alternateFade, 0.5f) << "without ticks the start is the target";
    EXPECT_FLOAT_EQ(b.fade, 0.25f) << "a negative state leaves the fade value";
    EXPECT_EQ(b.tint[0], 9);

    Instance c;
    run(c, 2);
    EXPECT_FLOAT_EQ(c.fade, 0.5f);
    EXPECT_EQ(c.tint[0], 0) << "state 0 sets no tint";

    Instance d;
    d.fade = 0.75f;
    EXPECT_FALSE(FX_SetInstanceFadeFromRow(&d, &object.entry, nullptr, 5000, false)) << "a row past the object";
    // Row 0 would otherwise start a fade at 0.0 and set mode 3, so both checks below would notice
    // it.
    d.flags = kInstanceFlagIgnoreFade;
    run(d, 0);
    EXPECT_FLOAT_EQ(d.fade, 0.75f);
    EXPECT_EQ(d.fadeMode, 0) << "an instance that ignores fades keeps its own";
}
