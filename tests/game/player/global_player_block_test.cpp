// The body regions' shading values: build-up by the masks and the weather,
// fade without them, the clamp to the object data's maxima, and the bones
// following their regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/memory/allocator.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/player/global_player_block.h"
#include "instance/record/instance.h"
#include "instance/model/instance_model_set.h"
#include "render/backend/render_model_instance.h"
#include "test_player_object.h"

namespace {

int32_t g_weather = 0;
int32_t Weather() { return g_weather; }

// Fixture with one shading block and an instance that has object data, a script object and no
// stream unit. The rates and maxima all differ, so a value computed with the wrong one shows up in
// the numbers.
class RegionShading : public ::testing::Test {
protected:
    void SetUp() override {
        spec.regionShading.firstBuildUp = 0.05f;
        spec.regionShading.secondFade = 0.02f;
        spec.regionShading.firstFade = 0.1f;
        spec.regionShading.secondBuildUp = 0.04f;
        spec.regionShading.alternateRate = 0.03f;
        spec.regionShading.firstMaximum = 1.0f;
        spec.regionShading.secondMaximum = 0.5f;
        spec.regionShading.boneFade = 0.25f;
        Reload();
        instance.scriptObject = reinterpret_cast<qel::ScriptObject*>(&script);   // only its presence counts
        instance.streamUnitID = -1;
        block->Reset();
        g_weather = 0;
        PLAYER_SetWeatherIntensitySource(&Weather);
    }
    void TearDown() override {
        instance.scriptObject = nullptr;
        // The weather source is global, so it is removed here and later tests do not read this
        // file's value.
        PLAYER_SetWeatherIntensitySource(nullptr);
    }
    // Places the current spec as the instance's object data. The block reads its rates from there,
    // so a test that edits the spec must call this again before the edit has any effect.
    void Reload() {
        PlaceTestPlayerObject(data, object, "shadedplayer", spec);
        instance.object = &object;
    }
    datagen::PlayerDataSpec spec;
    SCTestData data;
    ObjectTrackerEntry object{};
    Instance instance;
    int script = 0;
    std::unique_ptr<GlobalPlayerBlock> block = std::make_unique<GlobalPlayerBlock>();
};

TEST_F(RegionShading, WithoutWeatherOrMasksEveryFirstValueFallsToZeroAndStays) {
    for (int32_t i = 0; i < GlobalPlayerBlock::kPairs; ++i) {
        block->first[i] = 0.9f;
        block->second[i] = 0.3f;
    }
    for (GlobalPlayerBlock::BoneShade& b : block->bones) b.first = 0.9f;
    block->Update(1.0f, &instance);
    EXPECT_FLOAT_EQ(block->first[0], 0.8f) << "the first fade rate";
    EXPECT_FLOAT_EQ(block->second[0], 0.28f) << "the second fade rate";
    // From 0.8 at 0.1 a frame the first value needs 8 frames and from 0.28 at 0.02 the second
    // needs 14. The other frames show that the values stop at exactly 0 and do not go negative.
    for (int32_t frame = 0; frame < 40; ++frame) block->Update(1.0f, &instance);
    for (int32_t i = 0; i < GlobalPlayerBlock::kPairs; ++i) {
        EXPECT_EQ(block->first[i], 0.0f) << i;
        EXPECT_EQ(block->second[i], 0.0f) << i;
    }
    for (const GlobalPlayerBlock::BoneShade& b : block->bones) ASSERT_EQ(b.first, 0.0f) << "the bones follow";
}

TEST_F(RegionShading, TheMasksBuildUpButNeverPastTheObjectDatasMaxima) {
    // Bit n of a mask stands for the region at index n, which the comments here count from 1. With
    // a time step of 2 the first mask adds 0.05 * 2 = 0.1 and the third adds 0.03 * 2 = 0.06.
    block->firstMask = 0x1;    // region 1
    block->thirdMask = 0x2;    // region 2
    block->tintMask = 0x1;     // region 1's second kind
    block->Update(2.0f, &instance);
    EXPECT_FLOAT_EQ(block->first[0], 0.1f);
    EXPECT_FLOAT_EQ(block->second[0], 0.04f) << "builds 0.08 after the first mask's fade of 0.04";
    EXPECT_FLOAT_EQ(block->first[1], 0.06f) << "the alternate rate";
    EXPECT_EQ(block->second[1], 0.0f) << "falls by both fades, held at 0";
    // The slowest value gains 0.04 a frame and reaches 0.5 within 13 frames, so 200 are ample. The
    // second value is still faded each frame while it builds, so an exact 0.5 means the limit is
    // applied last; applied before the fade it would leave 0.46.
    for (int32_t frame = 0; frame < 200; ++frame) block->Update(2.0f, &instance);
    EXPECT_EQ(block->first[0], 1.0f);
    EXPECT_EQ(block->first[1], 1.0f);
    EXPECT_EQ(block->second[0], 0.5f);
    EXPECT_EQ(block->first[2], 0.0f) << "an unmasked region stays dry";
    // Without object data every value is held at 0.
    instance.object = nullptr;
    block->Update(1.0f, &instance);
    // With no object the maxima count as 0, so even a region that is still masked and full drops
    // to 0 in one update.
    EXPECT_EQ(block->first[0], 0.0f);
}

TEST_F(RegionShading, TheWeatherWetsEveryRegionUnlessTheScriptsFlagOrNoScriptObjectStopsIt) {
    g_weather = 50;
    block->Update(10.0f, &instance);
    // The weather value is a percentage: 50 becomes a factor of 0.5. Weather builds up far more
    // slowly than a mask: here 0.01 * 0.5 * 10 * 0.05 = 0.0025, where the first mask would add 0.5
    // in the same time.
    EXPECT_FLOAT_EQ(block->environmentFactor, 0.5f);
    EXPECT_FLOAT_EQ(block->first[3], 0.01f * 0.5f * 10.0f * 0.05f);
    block->flag = 1;
    // The flag forces the factor to 0 although the weather is still 50, and the fade of 0.1 * 10
    // is more than enough to clear the small value.
    block->Update(10.0f, &instance);
    EXPECT_EQ(block->environmentFactor, 0.0f);
    EXPECT_EQ(block->first[3], 0.0f) << "fades instead";
    block->flag = 0;
    block->first[3] = 0.5f;
    instance.scriptObject = nullptr;
    block->Update(10.0f, &instance);
    // Without a script object the update changes nothing: a normal fade over 10 would have taken
    // the 0.5 to 0.
    EXPECT_EQ(block->first[3], 0.5f) << "only an instance with a script object";
}

TEST_F(RegionShading, ABoneAboveItsRegionFadesWhileTheLimitAllowsAndIsRaisedWhenBelow) {
    const uint8_t list[3] = {4, 5, 60};   // 60 lies past the 52 bones and is left alone
    block->bones[4].first = 0.9f;
    block->bones[5].first = 0.1f;
    // The region's values are 0.4 and 0.3. A bone above the first moves down by at most 0.25 per
    // unit of time, one below jumps straight up to it, and the second value is copied to both. The
    // function returns the mean of the first values.
    const float mean = block->ApplyRegionToBones(1.0f, list, 3, 0.4f, 0.3f, 0.0f, &instance);
    EXPECT_FLOAT_EQ(block->bones[4].first, 0.65f) << "falls by the per-bone fade";
    EXPECT_FLOAT_EQ(block->bones[5].first, 0.4f) << "raised to the region";
    EXPECT_EQ(block->bones[4].second, 0.3f);
    EXPECT_EQ(block->bones[5].second, 0.3f);
    // The mean divides by the two valid bones, not by the list's length of 3, so an index out of
    // range does not pull it down.
    EXPECT_FLOAT_EQ(mean, (0.65f + 0.4f) / 2.0f);
    // A previous list near 1 holds the bone where it is.
    block->ApplyRegionToBones(1.0f, list, 3, 0.4f, 0.3f, 0.99f, &instance);
    EXPECT_FLOAT_EQ(block->bones[4].first, 0.65f);
    // The fall stops at the region's value.
    block->ApplyRegionToBones(10.0f, list, 3, 0.4f, 0.3f, 0.0f, &instance);
    EXPECT_FLOAT_EQ(block->bones[4].first, 0.4f);
    EXPECT_EQ(block->ApplyRegionToBones(1.0f, nullptr, 3, 0.4f, 0.3f, 0.0f, &instance), 0.0f);
}

TEST_F(RegionShading, TheHeadFollowsRegionSixAndTheNeckRegionFive) {
    block->first[5] = 0.7f;
    block->second[5] = 0.2f;
    block->first[4] = 0.6f;
    // With both fades at 0 the regions keep the values set above, so the bones can be compared
    // with them exactly. The change reaches the block only through Reload.
    spec.regionShading.firstFade = 0.0f;
    spec.regionShading.secondFade = 0.0f;
    Reload();
    block->UpdateRegions(1.0f, &instance);
    EXPECT_FLOAT_EQ(block->bones[45].first, 0.7f);
    EXPECT_FLOAT_EQ(block->bones[51].second, 0.2f);
    EXPECT_FLOAT_EQ(block->bones[42].first, 0.6f);
    EXPECT_EQ(block->bones[0].words[0], 0u) << "the common defaults";
}

TEST_F(RegionShading, TheTintMovesTowardTheUnitsAmbientColourRisingFasterThanItFalls) {
    // A loaded unit whose environment's ambient colour bytes are 255, 0, 51, 255.
    auto* level = static_cast<LevelRecord*>(qel::GetDefaultAllocator()->Alloc(sizeof(LevelRecord), qel::kMemTagMisc));
    auto* environment =
        static_cast<LevelUnitEnvironment*>(qel::GetDefaultAllocator()->Alloc(sizeof(LevelUnitEnvironment), qel::kMemTagMisc));
    // The allocator returns raw memory and no constructor runs, so both records are zeroed before
    // the few fields this test needs are filled in.
    std::memset(static_cast<void*>(level), 0, sizeof(LevelRecord));
    std::memset(static_cast<void*>(environment), 0, sizeof(LevelUnitEnvironment));
    const uint8_t colour[4] = {255, 0, 51, 255};
    std::memcpy(environment->ambientColour, colour, 4);
    level->environmentRecord = environment;
    StreamUnit* unit = STREAM_GetUnitSlot(0);
    // Slot 0 belongs to the shared table of stream units. Its content is saved here and put back
    // at the end, before the records are freed, so the table never points at freed memory.
    const StreamUnit saved = *unit;
    unit->unitId = 77;
    unit->loadState = kStreamUnitLoaded;
    unit->level = level;
    // The id links the instance to the unit above; the fixture's -1 would find no unit and no
    // ambient colour.
    instance.streamUnitID = 77;
    for (float& t : block->tint) t = 0.5f;
    block->UpdateRegions(5.0f, &instance);
    EXPECT_FLOAT_EQ(block->tint[0], 0.5f) << "no tint mask: the tint stays";
    block->tintMask = 0x40;
    // The targets are the bytes divided by 255: 1, 0, 0.2 and 1. Starting from 0.5, the first
    // rises to 0.7, while the second and third each fall to 0.4.
    block->UpdateRegions(5.0f, &instance);   // at most 0.2 up, 0.1 down
    EXPECT_FLOAT_EQ(block->tint[0], 0.7f);
    EXPECT_FLOAT_EQ(block->tint[1], 0.4f);
    EXPECT_FLOAT_EQ(block->tint[2], 0.4f);
    block->UpdateRegions(5.0f, &instance);
    EXPECT_FLOAT_EQ(block->tint[2], 0.3f);
    block->UpdateRegions(5.0f, &instance);
    EXPECT_FLOAT_EQ(block->tint[2], 0.2f) << "reached and held";
    // The rise runs 0.7, 0.9 and then stops at the target of 1 instead of overshooting to 1.1.
    EXPECT_FLOAT_EQ(block->tint[3], 1.0f);
    *unit = saved;
    qel::GetDefaultAllocator()->Free(environment);
    qel::GetDefaultAllocator()->Free(level);
}

// A model instance that only keeps its parameters.
class ParamModel final : public qel::CommonRenderModelInstance {
public:
    qel::RenderMesh* GetModel() const override { return nullptr; }
    void SetMaterialWord(uint32_t, uint32_t, uint32_t) override {}
    void SetMaterialFade(uint32_t, float) override {}
    void ReplaceMaterial(uint32_t, qel::IMaterial*) override {}
    qel::IMaterial* FindMaterial(uint32_t) const override { return nullptr; }
    void SetMaterialHidden(uint32_t, bool) override {}
    void SetUserFlag(uint8_t) override {}
    void SetFade(float) override {}
    void SetMaterialStencil(uint32_t, const uint32_t*) override {}
    void SetForeground(bool) override {}
    void SetDepthScale(float) override {}
    float GetDepthScale() const override { return 0.0f; }
    void SetMaterialSortBias(uint32_t, float) override {}
    void SetMaterialPath(uint8_t) override {}
    // Keeps the four floats for indices 0 to 7 and drops any other index, so a write out of range
    // cannot damage the model.
    void SetParam(uint32_t index, const float value[4]) override {
        if (index < 8) std::copy(value, value + 4, params[index]);
    }
    void GetParam(uint32_t index, float value[4]) const override {
        for (int32_t k = 0; k < 4; ++k) value[k] = index < 8 ? params[index][k] : 0.0f;
    }
    void SetInstanceValue(float) override {}
    float GetInstanceValue() const override { return 0.0f; }
    void DrawWithMatrices(const float*) override {}
    void Draw(const qel::ModelDrawContext&) override {}
    void CaptureTriangles(qel::ITriangleCapture*, const qel::ModelDrawContext&) const override {}
    const uint8_t* GetModelData() const override { return nullptr; }
    qel::CommonRenderModelInstance* GetNext() const override { return nullptr; }
    qel::PCRenderDevice* GetDevice() const override { return nullptr; }
    void Release() override {}
    float params[8][4] = {};
};

// The model instance takes the tint; the model set takes, per region, the
// mean of its bones' values.
TEST_F(RegionShading, TheHandOverGivesTheModelTheTintAndTheModelSetEachRegionsBoneMeans) {
    ParamModel model;
    InstanceModelSet set;
    block->HandOverShading(&instance, nullptr);   // neither: nothing to hand, no fault
    for (int32_t i = 0; i < GlobalPlayerBlock::kBones; ++i) {
        // Each bone's first value is its own number and its second is twice that, so a region's
        // mean is the mean of the bone numbers in its lists. A wrong or missing bone in a list
        // therefore shifts the expected figure.
        block->bones[i].first = static_cast<float>(i);
        block->bones[i].second = 2.0f * static_cast<float>(i);
    }
    block->tint[0] = 0.25f;
    block->tint[3] = 0.75f;
    block->HandOverShading(&instance, &model);
    EXPECT_EQ(model.params[qel::kBodyShadeTintParam][0], 0.25f) << "the tint without a model set";
    instance.modelSet = &set;
    block->tint[1] = 0.5f;
    block->HandOverShading(&instance, &model);
    const float* tint = model.params[qel::kBodyShadeTintParam];
    EXPECT_EQ(tint[0], 0.25f);
    EXPECT_EQ(tint[1], 0.5f);
    // This component was never set in the test, so 1 is what the block has held since the Reset in
    // SetUp.
    EXPECT_EQ(tint[2], 1.0f);
    EXPECT_EQ(tint[3], 0.75f);
    // Bone means (first; second is twice it) of each region over its lists.
    struct Case {
        const char* region;
        uint32_t slot;
        int32_t lane;
        float mean;
    };
    const Case cases[] = {
        {"hands and forearms (2)", 0, 0, 22.9f}, {"legs (3)", 0, 2, 669.0f / 42.0f}, {"arms (4)", 1, 0, 23.5f},
        {"neck (5)", 1, 2, 43.0f},               {"head (6)", 2, 0, 48.0f},         {"body (7)", 2, 2, 18.0f},
    };
    for (const Case& c : cases) {
        const float* lanes = &set.parameters[qel::kBodyShadeRegionParam + c.slot].x;
        EXPECT_NEAR(lanes[c.lane], c.mean, 1e-4f) << c.region;
        EXPECT_NEAR(lanes[c.lane + 1], 2.0f * c.mean, 1e-4f) << c.region;
    }
    EXPECT_EQ(set.parameters[3].x, 0.0f) << "the model set's last slot is not the body's";
    // The set is a local while the instance belongs to the fixture, so the pointer is cleared
    // before the set is destroyed.
    instance.modelSet = nullptr;
}

// Each frame's update ends with the hand-over, so the model set follows the
// regions; an instance without a drawable still updates.
TEST_F(RegionShading, TheFramesUpdateHandsTheNewValuesToTheModelSet) {
    InstanceModelSet set;
    instance.modelSet = &set;
    // Index 4 is region 5, the neck, which is handed over in the z and w of the second slot.
    block->first[4] = 0.6f;
    block->second[4] = 0.3f;
    spec.regionShading.firstFade = 0.0f;
    spec.regionShading.secondFade = 0.0f;
    Reload();
    // One update runs the whole chain: the regions keep their values as the fades are 0, the neck
    // bones are raised from 0 to 0.6, and their mean is handed over. All bones of the region are
    // equal, so the mean is the region's own value.
    block->Update(1.0f, &instance);
    EXPECT_FLOAT_EQ(set.parameters[qel::kBodyShadeRegionParam + 1].z, 0.6f) << "the neck's first value";
    EXPECT_FLOAT_EQ(set.parameters[qel::kBodyShadeRegionParam + 1].w, 0.3f) << "the neck's second value";
    instance.modelSet = nullptr;
}

}  // namespace
