// The shader parameters and textures a water volume hands to the instance
// that shows its surface reach that instance's model instance.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "core/memory/arena.h"
#include "data/objects/loaded_section.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "instance/record/instance.h"
#include "instance/model/instance_model_set.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/backend/pc_render_target.h"
#include "render/layer/instance_drawable.h"
#include "render/layer/model_device_fixture.h"
#include "render/layer/water_surface_registry.h"

namespace {

using namespace qel;

// An instance of an object whose one model is the fixture's.
struct Surface {
    // The spec holds one model record and one slot that names record 0, so asking the drawable for
    // model 0 leads to the fixture's model.
    static datagen::ObjectDefinitionSpec Spec() {
        datagen::ObjectDefinitionSpec spec;
        datagen::ObjectModelSpec model;
        model.renderModelId = testing_layer::kModelId;
        spec.modelRecords.push_back(model);
        spec.modelSlots.push_back(0);
        return spec;
    }
    // Members are built in declaration order, so the section is loaded before its data goes into
    // the entry. The instance points at the entry and the drawable at the instance; destruction
    // runs in reverse, so the drawable goes while all it refers to still exists. These inner
    // pointers also mean a Surface has to stay at one address, which is why the fixture keeps it
    // on the heap.
    Surface() : section(datagen::BuildObjectSection(3, Spec())) {
        entry.objectData = section.As<ObjectDefinition>();
        entry.dataSize = section.Size();
        instance.object = &entry;
        drawable.reset(new (std::nothrow) InstanceDrawable(&instance));
        instance.drawable = drawable.get();
    }
    // Gives null when the drawable could not be allocated or has no instance for model 0, so tests
    // assert on the result before using it.
    PCRenderModelInstance* Model() const {
        InstanceModelInstance* model = drawable ? drawable->GetModelInstance(0) : nullptr;
        return model ? model->Render() : nullptr;
    }
    LoadedSection section;
    ObjectTrackerEntry entry;
    Instance instance;
    std::unique_ptr<InstanceDrawable> drawable;
};

class WaterSurfaceParamsTest : public testing_layer::ModelDeviceTest {
protected:
    // A failed ASSERT returns before the test's own reset and leaves the surface to this hook.
    // After that reset the pointer is empty and a second one does nothing.
    void ReleaseDrawables() override { surface.reset(); }
    std::unique_ptr<Surface> surface;
};

TEST_F(WaterSurfaceParamsTest, SetParametersAndTexturesReachTheSurfacesModelAndNothingElseChanges) {
    surface = std::make_unique<Surface>();
    PCRenderModelInstance* model = surface->Model();
    ASSERT_NE(model, nullptr) << "the object's render model was found";
    const TextureMap* own[4];
    // The model's own textures are noted before anything is applied, so stages 0 and 3 can later
    // be compared with what they held at the start.
    for (int k = 0; k < 4; ++k) own[k] = model->ActiveStates()[0].textures[k];
    IRenderTarget* target = device->CreateRenderTarget(50, 50, 91);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(target->GetColorTexture(), nullptr);
    ASSERT_NE(target->GetDepthTexture(), nullptr);

    WaterSurfaceParams params;
    params.Set(3, Vector4(1, 2, 3, 4));
    params.Set(6, Vector4(-1, 0, 0, 0.5f));
    params.Set(8, Vector4(9, 9, 9, 9));   // past the parameters: ignored
    params.SetTexture(1, target->GetColorTexture());
    params.SetTexture(2, target->GetDepthTexture());
    params.SetTexture(4, target->GetColorTexture());   // past the stages: ignored
    EXPECT_TRUE(RENDER_ApplyWaterSurfaceParams(&surface->instance, params));

    // One buffer serves both reads, each overwriting the last. Checking the first and last
    // components shows that the vector arrived whole and in order.
    float value[4];
    model->GetParam(3, value);
    EXPECT_EQ(value[0], 1.0f);
    EXPECT_EQ(value[3], 4.0f);
    model->GetParam(6, value);
    EXPECT_EQ(value[0], -1.0f);
    EXPECT_EQ(value[3], 0.5f);
    const PrimGroupState& state = model->ActiveStates()[0];
    EXPECT_EQ(state.textures[1], target->GetColorTexture()) << "the reflection's colour on stage 1";
    EXPECT_EQ(state.textures[2], target->GetDepthTexture()) << "its depth on stage 2";
    EXPECT_EQ(state.textures[0], own[0]) << "stages not set keep the model's own";
    EXPECT_EQ(state.textures[3], own[3]);

    // Without a drawable nothing is handed on.
    Instance bare;
    EXPECT_FALSE(RENDER_ApplyWaterSurfaceParams(&bare, params));
    EXPECT_FALSE(RENDER_ApplyWaterSurfaceParams(nullptr, params));
    // Stages 1 and 2 of the model still point at the target's textures, so the surface is dropped
    // before the target is released.
    surface.reset();
    target->Release();
}

// The parameters the game hands to an instance's model set reach the render
// instance its drawable shows; slots already equal are left unwritten.
TEST_F(WaterSurfaceParamsTest, TheModelSetsParametersReachTheDrawnModelsParameterBlock) {
    surface = std::make_unique<Surface>();
    PCRenderModelInstance* model = surface->Model();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(GetInstanceRenderModel(&surface->instance), model) << "the current slot's model instance";
    Instance bare;
    EXPECT_EQ(GetInstanceRenderModel(&bare), nullptr) << "no drawable";
    EXPECT_EQ(GetInstanceRenderModel(nullptr), nullptr);
    CopyModelSetParameters(&surface->instance, model);   // no model set: nothing changes
    float value[4];
    model->GetParam(0, value);
    EXPECT_EQ(value[0], 0.0f);

    InstanceModelSet set;
    set.parameters[0] = Vector4(0.5f, 0.25f, 1.0f, 1.0f);
    set.parameters[3] = Vector4(7, 8, 9, 10);
    surface->instance.modelSet = &set;
    const float other[4] = {4, 4, 4, 4};
    // Slot 5 is written before the copy, so a copy that ran beyond the model set's parameters
    // would replace the 4 that is read back below.
    model->SetParam(5, other);   // a slot past the model set's is the model's own
    CopyModelSetParameters(&surface->instance, model);
    model->GetParam(0, value);
    EXPECT_EQ(value[1], 0.25f);
    model->GetParam(3, value);
    EXPECT_EQ(value[0], 7.0f);
    EXPECT_EQ(value[3], 10.0f);
    model->GetParam(5, value);
    EXPECT_EQ(value[0], 4.0f);
    // The set is a local that the instance merely points at, so the pointer is cleared before the
    // surface is taken down.
    surface->instance.modelSet = nullptr;
    surface.reset();
}

}  // namespace
