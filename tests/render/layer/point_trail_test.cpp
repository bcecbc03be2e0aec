// Default effect textures, point buffers and point trails.
#include <gtest/gtest.h>

#include <string>

#include "core/fatal/fatal_error.h"
#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "render/layer/fx_draw_kinds.h"
#include "render/layer/fx_instance.h"
#include "render/layer/fx_instructions.h"
#include "render/layer/fx_textures.h"
#include "render/layer/point_buffer.h"
#include "render/layer/point_trail.h"
#include "render/layer/arena_object_fixture.h"
#include "render/layer/fx_quad_record.h"

namespace {

// These tests build effect objects, point buffers and point trails in memory and check what the
// effect code leaves in them. The texture tests read frames out of an object built here, with one
// model and one slot for each list of frames passed in. The buffer tests add points to a ring and
// age it by drawing it, while the trail tests record an owner's bone position and let the trail's
// update feed such a ring. The fixtures share globals (gGT.gameMode, gEffectTable,
// gFxDefaultTextures), so they put known values in before a test and restore or reset what later
// tests could trip over.
datagen::ObjectDefinitionSpec EffectObjectSpec(std::vector<std::vector<uint32_t>> modelFrames) {
    datagen::ObjectDefinitionSpec spec;
    for (size_t i = 0; i < modelFrames.size(); ++i) {
        datagen::ObjectModelSpec model;
        model.textureFrames = modelFrames[i];
        spec.modelRecords.push_back(model);
        spec.modelSlots.push_back(static_cast<int32_t>(i));
    }
    return spec;
}

}  // namespace

// Model 0 has frames 11, 12 and 13 at places 1 to 3, yet those entries of the default set must
// read 0; places 0, 4 and 5 hold 10, 14 and 15.
TEST(DefaultEffectTextures, FramesZeroFourAndFiveOfModelZeroAreTheDefaultSet) {
    testing_fx::ArenaObject object(EffectObjectSpec({{10, 11, 12, 13, 14, 15}, {20}}), 2, "particle");
    std::string why;
    ASSERT_TRUE(ObjectDefinition_Check(object.Definition(), object.size, &why)) << why;
    EXPECT_EQ(FX_GetEffectTexture(object.Definition(), "particle", 1, 0), 20u);
    // The load writes into a global table. The checks below are EXPECTs, which do not leave the
    // test, so the table is put back even when one of them fails.
    const FxDefaultTextures saved = gFxDefaultTextures;
    FX_LoadDefaultEffectTextures(object.Definition(), "particle");
    EXPECT_TRUE(gFxDefaultTextures.loaded);
    const uint32_t expected[6] = {10, 0, 0, 0, 14, 15};
    for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(gFxDefaultTextures.frames[k], expected[k]) << k;
    gFxDefaultTextures = saved;
}

TEST(DefaultEffectTexturesDeathTest, AMissingModelListOrFrameEndsTheGameNamingTheObject) {
    // Two models, the second with an empty frame list: model 2 is one past the last model, model 1
    // has no list, and frame 2 is one past model 0's two frames.
    testing_fx::ArenaObject object(EffectObjectSpec({{10, 11}, {}}), 2, "particle");
    const struct {
        int32_t model, frame;
        const char* message;
    } cases[] = {
        {2, 0, "object particle does not have model 2 for use in an effect"},
        {1, 0, "Error, model 1 object particle has no animated texture list!"},
        {0, 2, "Error, texture-frame 2 does not exists in model 0 of object particle"},
    };
    // EXPECT_EXIT runs the call in a child process, so the exit ends the child and the loop goes
    // on to the next case. The message is matched as a pattern against what the child wrote to
    // stderr.
    for (const auto& c : cases)
        EXPECT_EXIT(FX_GetEffectTexture(object.Definition(), "particle", c.model, c.frame),
                    ::testing::ExitedWithCode(kFatalExitCodeMainThread), c.message);
}

TEST(DefaultEffectTextures, AFrameListRunningPastTheObjectIsRefusedByTheCheck) {
    testing_fx::ArenaObject object(EffectObjectSpec({{10, 11, 12}}), 2, "particle");
    const ObjectModelTextureFrames* list = ObjectModel_GetTextureFrames(object.Definition()->models.Get()[0].Get());
    ASSERT_NE(list, nullptr);
    // The count is raised in place from 3 to 1000 while object.size stays as built, so the list
    // claims entries beyond the object's end.
    const_cast<ObjectModelTextureFrames*>(list)->count = 1000;
    std::string why;
    EXPECT_FALSE(ObjectDefinition_Check(object.Definition(), object.size, &why));
    EXPECT_NE(why.find("texture frames"), std::string::npos) << why;
}

// Each test stores the buffer it makes in the fixture, and TearDown frees it. A test that makes
// none leaves the pointer null, so the free is also called with null.
class PointBuffers : public ::testing::Test {
protected:
    void SetUp() override {
        testing_fx::BeginEffectTest();
        // Points age and drift while the game runs, so the mode is set before each test; the pause
        // test changes it and TearDown sets it back.
        gGT.gameMode = kGameModeRunning;
    }
    void TearDown() override {
        FX_FreePointBuffer(buffer);
        gGT.gameMode = kGameModeRunning;
        testing_fx::EndEffectTest();
    }
    FxPointBuffer* buffer = nullptr;
};

// The 1793rd point, x = 1792, lands in entry 0 and leaves the write index at 1, while the live
// count stays at the capacity. The fade step is 255 / 10 = 25 with the remainder dropped.
TEST_F(PointBuffers, AFullRingOverwritesItsFirstPointAndKeepsItsLiveCount) {
    buffer = FX_CreatePointBuffer(1792, 10, 7, 0, nullptr, 1);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->fadeStep, 25);
    EXPECT_EQ(buffer->origin.w, 1.0f);
    for (int32_t i = 0; i < 1793; ++i) FX_AddPoint(buffer, qel::Vector3(static_cast<float>(i), 0.0f, 0.0f), 14);
    EXPECT_EQ(buffer->liveCount, 1792);
    EXPECT_EQ(buffer->writeIndex, 1);
    EXPECT_EQ(buffer->Entries()[0].x, 1792);
    EXPECT_EQ(buffer->Entries()[0].size, 7);
}

TEST_F(PointBuffers, FadeTenEmptiesElevenAgeingStepsAfterTheLastPointAndDriftsEachStep) {
    // The third component makes z overflow on the first step: 1 + 32767 is 32768, which reads as
    // -32768 in 16 bits.
    const int16_t drift[3] = {1, -2, 32767};
    buffer = FX_CreatePointBuffer(4, 10, 0, 0, drift, 0);
    ASSERT_NE(buffer, nullptr);
    FX_AddPoint(buffer, qel::Vector3(0.0f, 0.0f, 1.0f), 2);
    // Drawing is what ages a point. Alpha starts at 255 and loses 25 a step, so after ten draws 5
    // is left and the point is still live.
    for (int32_t step = 1; step <= 10; ++step) {
        FX_DrawPointBuffer(buffer, nullptr);
        ASSERT_EQ(buffer->liveCount, 1) << step;
    }
    EXPECT_EQ(buffer->Entries()[0].alpha, 5);
    EXPECT_EQ(buffer->Entries()[0].x, 10);
    EXPECT_EQ(buffer->Entries()[0].y, -20);
    // z wraps round at 16 bits: 1 + 10 x 32767.
    EXPECT_EQ(buffer->Entries()[0].z, static_cast<int16_t>(static_cast<uint16_t>(1 + 10 * 32767)));
    // The eleventh step would take alpha from 5 to -20; it has to stop at 0, and the point leaves
    // the live count in the same step.
    FX_DrawPointBuffer(buffer, nullptr);
    EXPECT_EQ(buffer->liveCount, 0);
    EXPECT_EQ(buffer->Entries()[0].alpha, 0);
}

TEST_F(PointBuffers, WhileTheGameIsPausedPointsNeitherMoveNorFade) {
    const int16_t drift[3] = {3, 3, 3};
    buffer = FX_CreatePointBuffer(4, 10, 0, 0, drift, 0);
    FX_AddPoint(buffer, qel::Vector3(5.0f, 6.0f, 7.0f), 2);
    gGT.gameMode = kGameModePausedMenu;
    // Twenty draws are more than the eleven that empty a buffer of fade 10, so an alpha still at
    // 255 shows that no step was taken.
    for (int32_t i = 0; i < 20; ++i) FX_DrawPointBuffer(buffer, nullptr);
    EXPECT_EQ(buffer->Entries()[0].alpha, 255);
    EXPECT_EQ(buffer->Entries()[0].x, 5);
}

TEST_F(PointBuffers, AZeroFadeAndAnEmptyRingAreRefusedAndBlendCodesPickTheirDrawModes) {
    // The step is 255 / fade, which a fade of 0 does not have, and a ring of capacity 0 has no
    // entry to write to. Both answer null.
    EXPECT_EQ(FX_CreatePointBuffer(4, 0, 0, 0, nullptr, 0), nullptr);
    EXPECT_EQ(FX_CreatePointBuffer(0, 10, 0, 0, nullptr, 0), nullptr);
    const int32_t modes[6] = {1, 2, 1, 1, 3, 4};
    // Codes 0, 2 and 3 share draw mode 1. The code is printed as an int because a uint8_t would
    // come out as a character.
    for (uint8_t code = 0; code < 6; ++code) EXPECT_EQ(FX_PointBufferDrawMode(code), modes[code]) << int{code};
}

class PointTrails : public ::testing::Test {
protected:
    void SetUp() override {
        testing_fx::BeginEffectTest();
        // The tests count busy slots and look for a trail in slot 0, so each starts from an empty
        // table.
        for (FXInstance*& slot : gEffectTable) slot = nullptr;
        saved = gFxDefaultTextures;
        gFxDefaultTextures.frames[0] = 0x0750;
        for (int32_t k = 0; k < 2; ++k) {
            owners[k].serial = 3 + k;
            owners[k].streamUnitID = 10 + k;
            owners[k].boneCountOverride = 2;
            // Bone 0 is the second matrix of the array, which leaves one matrix in front of it:
            // index -1 still lies inside bones[k].
            owners[k].boneMatrices = bones[k] + 1;
            owners[k].position = qel::Vector3(100.0f, 0.0f, 0.0f);
        }
    }
    void TearDown() override {
        testing_fx::EndEffectTest();
        gFxDefaultTextures = saved;
    }
    // Moves the owner's bone 0 to x and records it under the key. Calls with the same owner and
    // key are expected to answer the same trail.
    FXPointTrail* Record(int32_t owner, int32_t key, float x) {
        qel::Matrix4SetTranslation(owners[owner].boneMatrices[0], qel::Vector3(x, 0.0f, 0.0f));
        return FX_RecordPointTrail(&owners[owner], 0, key);
    }
    Instance owners[2];
    qel::Matrix4 bones[2][3];
    FxDefaultTextures saved;
};

TEST_F(PointTrails, ARecorderTakesTheDefaultTextureAndKeepsAtMost512PointsRelativeToItsOrigin) {
    FXPointTrail* trail = Record(0, 1, 150.5f);
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->kind, FX_KIND_POINT_TRAIL);
    EXPECT_EQ(trail->unitKey, 10);
    EXPECT_EQ(trail->pointBuffer->texture, 0x0750u);
    EXPECT_EQ(trail->pointBuffer->capacity, 1792);
    EXPECT_EQ(trail->pointBuffer->fadeStep, 25);   // fade 10 for keys other than 2
    // The owner stands at x = 100, so the bone at 150.5 is 50.5 away and is stored as the whole
    // number 50.
    EXPECT_EQ(trail->points[0].x, 50);
    // With the first call this makes 600 records; the count has to stop at 512 while the same
    // trail goes on being returned.
    for (int32_t i = 1; i < 600; ++i) EXPECT_EQ(Record(0, 1, 100.0f), trail);
    EXPECT_EQ(trail->count, 512);
    EXPECT_EQ(Record(0, 2, 100.0f)->pointBuffer->fadeStep, 12);   // fade 20
}

TEST_F(PointTrails, AFifthRecorderWhileFourSlotsAreBusyDoesNothing) {
    for (int32_t key = 0; key < 4; ++key) ASSERT_NE(Record(0, key, 0.0f), nullptr);
    EXPECT_EQ(Record(0, 4, 0.0f), nullptr);
    EXPECT_EQ(Record(1, 0, 0.0f), nullptr);   // another unit's recorder of a known key is another recorder
    EXPECT_NE(Record(0, 3, 0.0f), nullptr);   // a known one still records
}

TEST_F(PointTrails, ATrailOfAnotherUnitIsNotAgedInTheView) {
    FXPointTrail* trail = Record(0, 1, 100.0f);
    ASSERT_NE(trail, nullptr);
    // Updates run until the first point reaches the ring. The limit of 40 turns a trail that emits
    // nothing into a failed ASSERT below instead of an endless loop.
    for (int32_t i = 0; i < 40 && trail->pointBuffer->liveCount == 0; ++i) FX_PointTrailUpdate(trail, nullptr, nullptr);
    ASSERT_GT(trail->pointBuffer->liveCount, 0);
    const uint8_t alpha = trail->pointBuffer->Entries()[0].alpha;
    // The trail belongs to unit 10 and owners[1] is unit 11, so this draw must leave alpha alone.
    // The next one, for unit 10 itself, takes off one step of 25.
    FX_DrawKinds(qel::Matrix4{}, &owners[1]);
    EXPECT_EQ(trail->pointBuffer->Entries()[0].alpha, alpha);
    FX_DrawKinds(qel::Matrix4{}, &owners[0]);
    EXPECT_EQ(trail->pointBuffer->Entries()[0].alpha, alpha - 25);
    EXPECT_TRUE(testing_fx::RecordedQuads().empty());   // the points draw nothing
}

TEST_F(PointTrails, OpThirtyNineRecordsAndFreeingTheTrailClearsItsSlot) {
    // Word 0 is the instruction's number and word 2 holds the 2 that the new trail shows as its
    // variant.
    const uint16_t op[8] = {39, 0, 2, 0, 0, 0, 0, 0};
    FXInstance* made = FX_RunObjectInstruction(&owners[0], nullptr, nullptr, op, nullptr, 0, 255, 0, 0, 0, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind, FX_KIND_POINT_TRAIL);
    EXPECT_EQ(made->variant, 2);
    EXPECT_EQ(gEffectTable[0], made);
    FX_FreeInstance(made, nullptr);
    EXPECT_EQ(gEffectTable[0], nullptr);
    EXPECT_EQ(gActiveEffects, nullptr);
}
