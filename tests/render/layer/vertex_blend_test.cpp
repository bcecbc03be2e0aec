// The global vertex blend over a small model: vertices 0-1 of segment 0,
// 2-4 of segment 2, 5-6 of segment 5.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "data/objects/object_definition.h"
#include "instance/record/instance.h"
#include "render/layer/fx_instance.h"
#include "render/layer/render_layer.h"
#include "render/layer/vertex_blend.h"

namespace {

// The last number of each vertex is its segment. Vertices of one segment sit next to each other,
// and segments 1, 3 and 4 have none.
const SpreadVertex kBlendVertices[7] = {{0, 0, 0, 0, 0},  {10, 0, 0, 0, 0}, {20, 0, 0, 0, 2}, {30, 0, 0, 0, 2},
                                        {40, 0, 0, 0, 2}, {50, 0, 0, 0, 5}, {60, 0, 0, 0, 5}};
SpreadMesh g_blendMesh;
int32_t g_models = 0;
// Answers as if the instance had g_models models: index 3 exists only from a count of 4, index 4
// only from 5. All of them are the same mesh.
const SpreadMesh* BlendModelForTests(const Instance*, int32_t index) {
    return index < g_models ? &g_blendMesh : nullptr;
}

// Copies the levels as ints, so a failed comparison prints numbers instead of characters. Without
// a buffer the result is empty.
std::vector<int> Bytes() {
    const GlobalVertexBlend& b = FX_GlobalVertexBlend();
    if (b.states == nullptr) return {};
    return std::vector<int>(b.states, b.states + b.stateCount);
}
int CountOf(const std::vector<int>& v, int value) { return static_cast<int>(std::count(v.begin(), v.end(), value)); }

class GlobalBlend : public ::testing::Test {
protected:
    // Any blend left running is cleared first, since a busy blend would refuse the start a test
    // makes.
    void SetUp() override {
        FX_ClearGlobalVertexBlend();
        g_blendMesh = SpreadMesh{};
        g_blendMesh.vertexCount = 7;
        g_blendMesh.vertices = kBlendVertices;
        g_models = 5;
        FX_SetBlendModelSource(&BlendModelForTests);
        owner.serial = 4;
    }
    // Clearing writes to the blend's target, so it has to happen here, while owner still exists.
    void TearDown() override {
        FX_ClearGlobalVertexBlend();
        FX_SetBlendModelSource(nullptr);
    }
    Instance owner;
};

}  // namespace

TEST_F(GlobalBlend, AStartNeedsItsModesModelAndIsRefusedWhileOneIsBusy) {
    struct Case {
        int32_t models, mode, started;
    };
    // Mode 1 needs model index 3 and mode 2 needs index 4. The pairs sit on either side of each
    // bound: 3 and 4 models for mode 1, 4 and 5 for mode 2. Mode 0 is refused even with all the
    // models.
    for (const Case c : {Case{3, 1, 0}, Case{5, 0, 0}, Case{4, 1, 1}, Case{4, 2, 0}, Case{5, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << c.models << " models, mode " << c.mode);
        FX_ClearGlobalVertexBlend();
        owner.spreadType = 0;
        g_models = c.models;
        EXPECT_EQ(FX_StartGlobalVertexBlend(&owner, 2, 50, 3, 400, c.mode), c.started);
        const GlobalVertexBlend& b = FX_GlobalVertexBlend();
        EXPECT_EQ(b.busy, c.started != 0);
        if (c.started == 0) {
            EXPECT_EQ(b.states, nullptr);
            EXPECT_EQ(owner.spreadType, 0);
            continue;
        }
        // The spread type equals the index of the model the mode needs.
        EXPECT_EQ(owner.spreadType, c.mode == 1 ? 3 : 4);
        EXPECT_EQ(Bytes(), (std::vector<int>{127, 127, 50, 127, 127, 127, 127})) << "the first vertex of segment 2";
        // The size follows the highest segment number plus one, so the empty segments 1, 3 and 4
        // have their share too.
        EXPECT_EQ(b.workSize, 6 * 64) << "64 bytes for each of segments 0-5";
        EXPECT_EQ(b.remaining, 128);
        EXPECT_EQ(b.limit, 400);
        EXPECT_EQ(b.count, 3);
    }
    // The loop's last case is still running. The refused start must leave it as it was: vertex 5
    // stays at 127, not 0, and the limit at 400, not 10.
    EXPECT_EQ(FX_StartGlobalVertexBlend(&owner, 5, 0, 1, 10, 2), 0) << "busy";
    EXPECT_EQ(Bytes()[5], 127);
    EXPECT_EQ(FX_GlobalVertexBlend().limit, 400);
    FX_SetBlendModelSource(nullptr);
    // The running blend is cleared before the last attempt, so the refusal comes from the absent
    // model and not from the busy state.
    FX_ClearGlobalVertexBlend();
    EXPECT_EQ(FX_StartGlobalVertexBlend(&owner, 5, 0, 1, 10, 1), 0) << "no model source: no model";
}

TEST_F(GlobalBlend, MarkingStartsAModeTwoBlendThenLowersOneVertexOfTheSegmentsRun) {
    // With no blend running, a mark only starts one, at level 64 on the segment's first vertex.
    // Its own amount of 10 is not applied.
    FX_MarkGlobalVertexBlend(&owner, 5, 10, 100);
    const GlobalVertexBlend& b = FX_GlobalVertexBlend();
    ASSERT_EQ(b.mode, 2);
    EXPECT_EQ(b.limit, 400) << "a lower limit leaves the start's";
    EXPECT_EQ(b.count, 1);
    EXPECT_EQ(Bytes(), (std::vector<int>{127, 127, 127, 127, 127, 64, 127})) << "started at 64, not yet lowered";
    // Which vertex of the run is lowered is left open, so only the sum is checked: 381 - 60 = 321.
    // Sixty in all can't take a vertex down to 0, so no lowering is lost to the clamp.
    for (int i = 0; i < 6; ++i) FX_MarkGlobalVertexBlend(&owner, 2, 10, 500);
    EXPECT_EQ(b.limit, 500);
    const std::vector<int> v = Bytes();
    EXPECT_EQ(v[2] + v[3] + v[4], 3 * 127 - 60) << "six lowerings of 10 within segment 2's run";
    EXPECT_EQ((std::vector<int>{v[0], v[1], v[5], v[6]}), (std::vector<int>{127, 127, 64, 127}));
    // Each vertex needs at most 13 lowerings of 10 to reach 0, 39 for the run; 300 leaves ample
    // room for an uneven choice.
    for (int i = 0; i < 300; ++i) FX_MarkGlobalVertexBlend(&owner, 2, 10, 0);
    EXPECT_EQ(Bytes()[2] + Bytes()[3] + Bytes()[4], 0) << "levels stop at 0";
    FX_MarkGlobalVertexBlend(&owner, 9, 10, 0);
    EXPECT_EQ(Bytes()[6], 127) << "a segment without vertices marks nothing";

    std::vector<uint8_t> states(7, 127);
    // A byte count of 3 leaves only vertex 2 of the run 2-4, so the choice is fixed. Lowering 127
    // by 200 stops at 0 instead of wrapping.
    FX_MarkVertexRange(g_blendMesh, states.data(), 3, 2, 200);
    EXPECT_EQ(states[2], 0) << "the run is cut at the byte count";
}

TEST_F(GlobalBlend, ModeOneMarksLowerTheSegmentsFirstVertex) {
    // Starting at level 127 leaves every byte at its resting value, so the later changes come from
    // the marks alone.
    ASSERT_EQ(FX_StartGlobalVertexBlend(&owner, 0, 127, 1, 10, 1), 1);
    FX_MarkGlobalVertexBlend(&owner, 2, 30, 20);
    FX_MarkGlobalVertexBlend(&owner, 2, 30, 5);
    // Both marks hit vertex 2: 127 - 30 - 30 = 67. The limit keeps the largest value seen, 20 out
    // of 10, 20 and 5.
    EXPECT_EQ(Bytes(), (std::vector<int>{127, 127, 67, 127, 127, 127, 127}));
    EXPECT_EQ(FX_GlobalVertexBlend().limit, 20);
}

TEST_F(GlobalBlend, ARestartBeginsModeOneOnceAndLocksUntilCleared) {
    FX_MarkGlobalVertexBlend(&owner, 2, 0, 0);  // a mode-2 blend
    ASSERT_EQ(owner.spreadType, 4);
    FX_RestartGlobalVertexBlend(&owner, false);
    const GlobalVertexBlend& b = FX_GlobalVertexBlend();
    ASSERT_EQ(b.mode, 1);
    EXPECT_EQ(owner.spreadType, 3);
    EXPECT_FALSE(b.locked);
    EXPECT_EQ(Bytes()[5], 64) << "the first vertex of segment 5";
    // The random vertex may be vertex 5 itself, which leaves one lowered byte instead of two.
    EXPECT_GE(CountOf(Bytes(), 64), 1);
    EXPECT_LE(CountOf(Bytes(), 64), 2) << "plus one random vertex";
    EXPECT_EQ(b.limit, -1);
    EXPECT_EQ(b.restartTimer, 1800);

    FX_MarkGlobalVertexBlend(&owner, 0, 27, 0);
    FX_RestartGlobalVertexBlend(&owner, true);
    EXPECT_TRUE(b.locked);
    // The mark took vertex 0 from 127 to 100, or from 64 to 37 if it was the random one. After a
    // refill it can only be 127 or 64.
    EXPECT_NE(Bytes()[0], 100) << "the buffer is refilled";
    EXPECT_EQ(Bytes()[5], 64);
    EXPECT_LE(CountOf(Bytes(), 64), 2);
    EXPECT_EQ(CountOf(Bytes(), 127) + CountOf(Bytes(), 64), 7);
    EXPECT_EQ(b.restartTimer, 0);

    FX_MarkGlobalVertexBlend(&owner, 0, 27, 0);
    const std::vector<int> marked = Bytes();
    // Asking for an unlocked restart does not lift the lock; only the timer is set again.
    FX_RestartGlobalVertexBlend(&owner, false);
    EXPECT_EQ(Bytes(), marked) << "a locked blend is not refilled";
    EXPECT_EQ(b.restartTimer, 1800);

    FX_ClearGlobalVertexBlend();
    EXPECT_EQ(owner.spreadType, 0);
    EXPECT_FALSE(b.busy);
    EXPECT_FALSE(b.locked);
    EXPECT_EQ(b.states, nullptr);
    EXPECT_EQ(b.work, nullptr);
}

TEST_F(GlobalBlend, ARestartWithoutAFourthModelLeavesNoBlend) {
    g_models = 5;
    FX_MarkGlobalVertexBlend(&owner, 2, 0, 0);
    ASSERT_EQ(FX_GlobalVertexBlend().mode, 2);
    // Three models are too few even for mode 1. The old blend is gone all the same, so a restart
    // can end with nothing running.
    g_models = 3;
    FX_RestartGlobalVertexBlend(&owner, false);
    EXPECT_EQ(FX_GlobalVertexBlend().mode, 0);
    EXPECT_FALSE(FX_GlobalVertexBlend().busy);
    EXPECT_EQ(FX_GlobalVertexBlend().restartTimer, 0);
    EXPECT_EQ(owner.spreadType, 0);
}

TEST_F(GlobalBlend, AClearLeavesAReusedTargetAloneAndTheEffectResetClearsTheBlend) {
    ASSERT_EQ(FX_StartGlobalVertexBlend(&owner, 0, 0, 1, 10, 1), 1);
    // The blend remembers the serial its target had at the start, 4. With 5 in its place the clear
    // must not touch the spread type.
    owner.serial = 5;  // the instance slot now holds another instance
    owner.spreadType = 7;
    FX_ClearGlobalVertexBlend();
    EXPECT_EQ(owner.spreadType, 7);

    ASSERT_EQ(FX_StartGlobalVertexBlend(&owner, 0, 0, 1, 10, 2), 1);
    FX_ResetAll();
    EXPECT_FALSE(FX_GlobalVertexBlend().busy);
    EXPECT_EQ(FX_GlobalVertexBlend().states, nullptr);
}

TEST_F(GlobalBlend, InstructionsFortyFiveAndFortySixDriveTheBlend) {
    // The numbers after the opcode are a1 the segment, a2 the amount and a3 the limit. Here 300 is
    // below the starting limit of 400, so 400 stays.
    const FxEffectInstruction mark{45, 5, 0, 300, 0, 0.0f};
    EXPECT_EQ(FX_RunObjectInstruction(&owner, nullptr, nullptr, &mark, nullptr, 0, 255, 0, 0, 0, nullptr), nullptr);
    ASSERT_EQ(FX_GlobalVertexBlend().mode, 2);
    EXPECT_EQ(FX_GlobalVertexBlend().limit, 400);
    // For this instruction a1 is the lock: 1 asks for a locked restart, which leaves the timer at
    // 0.
    const FxEffectInstruction restart{46, 1, 0, 0, 0, 0.0f};
    FX_RunObjectInstruction(&owner, nullptr, nullptr, &restart, nullptr, 0, 255, 0, 0, 0, nullptr);
    EXPECT_EQ(FX_GlobalVertexBlend().mode, 1);
    EXPECT_EQ(FX_GlobalVertexBlend().restartTimer, 0) << "a1 keeps the timer at 0";
    const FxEffectInstruction lower{45, 2, 100, 0xFFFF, 0, 0.0f};
    FX_RunObjectInstruction(&owner, nullptr, nullptr, &lower, nullptr, 0, 255, 0, 0, 0, nullptr);
    // Vertex 2 is at 127 or, if it was the random one, at 64. Lowered by 100 that gives 27 or 0.
    EXPECT_EQ(Bytes()[2] == 27 || Bytes()[2] == 0, true) << "the mode-1 segment path lowers by a2";
    EXPECT_EQ(FX_GlobalVertexBlend().limit, -1) << "a3 is a signed limit";
}
