// The instance drawable: the model its distance LOD picks and the fade it
// draws with, the bone boxes of animated bounds, the used-bone marking and
// the skin matrices, each with the bad data they must survive; then, on the
// null device, what it draws: hidden materials, matrices shared by the views
// of a frame and camera-anchored objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/memory/arena.h"
#include "core/tracker/game_tracker.h"
#include "data/res/resolve_section.h"
#include "datagen/mesh_writer.h"
#include "render/backend/formats/material_format.h"
#include "render/backend/null_system_fixture.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/backend/render_resource_section.h"
#include "render/layer/render_view.h"
#include "render/scene/render_view_desc.h"
#include "data/objects/loaded_section.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "instance/record/instance.h"
#include "render/backend/pc_matrix_state.h"
#include "render/layer/instance_drawable.h"
#include "render/layer/model_device_fixture.h"
#include "render/layer/rope_ribbon.h"

namespace {

using qel::InstanceDrawable;
using qel::Matrix4;
using qel::Vector4;

// An object of `models` model slots, each its own record whose render table
// holds `bones` (none: no render table).
datagen::ObjectDefinitionSpec Definition(int32_t models, const std::vector<datagen::ObjectModelSpec::RenderBone>& bones = {}) {
    // Slot m points at record m, so the slots share no record, though all of them get the same
    // bones. A test can change one model through modelRecords without touching the others.
    datagen::ObjectDefinitionSpec spec;
    for (int32_t m = 0; m < models; ++m) {
        datagen::ObjectModelSpec model;
        model.renderBones = bones;
        spec.modelRecords.push_back(model);
        spec.modelSlots.push_back(m);
    }
    return spec;
}

// A parent of -1 makes a root. A single non-zero geometry count is enough for the bone to count as
// carrying geometry.
datagen::ObjectModelSpec::RenderBone Bone(int32_t parent, float pivotZ = 0.0f, bool geometry = false) {
    datagen::ObjectModelSpec::RenderBone bone;
    bone.record.parent = parent;
    bone.record.pivot[2] = pivotZ;
    if (geometry) bone.geometryCounts[4] = 1;
    return bone;
}

// An instance of the loaded object; its drawable has no model instances
// (there is no device) and no matrix state.
struct Placed {
    // The instance points at the entry member and the drawable at the instance, so a Placed has to
    // stay where it was built; the draw fixture therefore holds it through a pointer. The
    // allocation may answer null, which leaves the drawable null.
    explicit Placed(const datagen::ObjectDefinitionSpec& spec) : section(datagen::BuildObjectSection(3, spec)) {
        entry.objectData = section.As<ObjectDefinition>();
        entry.dataSize = section.Size();
        instance.object = &entry;
        drawable = new (std::nothrow) InstanceDrawable(&instance);
    }
    // The drawable goes first, while the instance, entry and section it reaches are still alive;
    // the members are destroyed only after this body.
    ~Placed() { delete drawable; }
    ObjectDefinitionBlock* Block() { return section.As<ObjectDefinition>()->block.Get(); }
    // The slot is not checked against the model count, so it has to be one the definition was
    // given.
    const ObjectModelRenderTable* Render(int32_t model) {
        return ObjectModel_GetRender(section.As<ObjectDefinition>()->models.Get()[model].Get());
    }
    LoadedSection section;
    ObjectTrackerEntry entry;
    Instance instance;
    InstanceDrawable* drawable = nullptr;
};

// Fades are in 4096ths, so 0.5 is 2048 and 4096 is gone. The near distance is 100 and the far one
// 1000. At 2000 a far model of 7 does not exist among three, so the near model 2 is used; at 500 a
// near model of 3 is missing too and model 0 remains. A lock or a full fade keeps the current
// model.
TEST(InstanceDrawableLod, TheCameraDistancePicksTheModelAndNearFadedObjectsFadeOut) {
    struct Case {
        const char* what;
        uint32_t flags2;
        float distance;
        int8_t nearModel, farModel;
        uint8_t lock;
        float fade;
        int32_t expectedModel;   // starts at 1
        int32_t expectedFade;
    } const cases[] = {
        {"nearer than the near distance: model 0", kObjectFlag2DistanceLod, 50.0f, 1, 2, 0, 0.0f, 0, 0},
        {"past the near distance", kObjectFlag2DistanceLod, 500.0f, 2, -1, 0, 0.0f, 2, 0},
        {"past the far distance", kObjectFlag2DistanceLod, 2000.0f, 1, 2, 0, 0.0f, 2, 0},
        {"a far model past the count is none", kObjectFlag2DistanceLod, 2000.0f, 2, 7, 0, 0.0f, 2, 0},
        {"a near model past the count is none", kObjectFlag2DistanceLod, 500.0f, 3, -1, 0, 0.0f, 0, 0},
        {"locked: the model stays", kObjectFlag2DistanceLod, 2000.0f, 1, 2, 1, 0.0f, 1, 0},
        {"faded out: the model stays", kObjectFlag2DistanceLod, 2000.0f, 1, 2, 0, 1.0f, 1, 4096},
        {"no distance LOD", 0, 2000.0f, 1, 2, 0, 0.5f, 1, 2048},
        {"near fade at 700 units", kObjectFlag2NearFade, 700.0f, -1, -1, 0, 0.0f, 1, 2439},
        {"near fade under 480 units: gone", kObjectFlag2NearFade, 400.0f, -1, -1, 0, 0.0f, 1, 4096},
    };
    for (const Case& c : cases) {
        datagen::ObjectDefinitionSpec spec = Definition(3);
        spec.flags2 = c.flags2;
        spec.nearLodDistance = 100;
        spec.farLodDistance = 1000;
        spec.nearLodModel = c.nearModel;
        spec.farLodModel = c.farModel;
        Placed p(spec);
        ASSERT_NE(p.drawable, nullptr);
        // Starting at model 1 makes both a change to 0 or 2 and a model that stays visible in the
        // result.
        p.instance.modelIndex = 1;
        p.instance.lodLock = c.lock;
        p.instance.fade = c.fade;
        // The instance stores the squared distance, so the case's distance is squared here; the
        // limits in the definition are plain distances.
        p.instance.cameraDistanceSquared = c.distance * c.distance;
        const qel::InstanceFade fade = p.drawable->SelectLodAndFade();
        EXPECT_EQ(p.instance.modelIndex, c.expectedModel) << c.what;
        EXPECT_EQ(fade.fade, c.expectedFade) << c.what;
    }
}

// Bounds are relative to bone 0, so bone 1 at 110 is centred at 110 - 100 = 10. With three bones
// the size 4 in the fourth float of boxMin gives a cube of 10 - 2 to 10 + 2. With two bones the
// box's own corners count: x from 10 - 1 to 10 + 1 and z from -3 to 3.
TEST(InstanceDrawableBounds, AnimatedBoundsTakeCubesAroundBoneBoxesPastTwoBonesAndCornersUpToTwo) {
    struct Case {
        int32_t bones;
        Vector4 min, max;
    } const cases[] = {
        // The box of bone 1 (size 4) seen from bone 0: a cube of half size 2
        // around its centre (10, 0, 0).
        {3, {8.0f, -2.0f, -2.0f, 0.0f}, {12.0f, 2.0f, 2.0f, 0.0f}},
        // Its eight corners.
        {2, {9.0f, -2.0f, -3.0f, 0.0f}, {11.0f, 2.0f, 3.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        std::vector<datagen::ObjectModelSpec::RenderBone> bones;
        for (int32_t i = 0; i < c.bones; ++i) bones.push_back(Bone(i - 1));
        // The reference is taken only after the vector is filled, since a later push_back could
        // move the bones and leave it dangling.
        ObjectRenderBone& boxed = bones[1].record;
        const float lo[4] = {-1.0f, -2.0f, -3.0f, 4.0f}, hi[4] = {1.0f, 2.0f, 3.0f, 0.0f};
        std::memcpy(boxed.boxMin, lo, sizeof lo);
        std::memcpy(boxed.boxMax, hi, sizeof hi);
        datagen::ObjectDefinitionSpec spec = Definition(1, bones);
        spec.flags = kObjectFlagAnimatedBounds;
        Placed p(spec);
        std::vector<Matrix4> matrices(static_cast<size_t>(c.bones));
        // Bone 0 stands at (100, 0, 0); bone 1 10 further along x.
        matrices[0].m[3][0] = 100.0f;
        matrices[1].m[3][0] = 110.0f;
        p.instance.boneMatrices = matrices.data();
        p.instance.boneCountOverride = static_cast<uint8_t>(c.bones);
        Vector4 minimum, maximum;
        ASSERT_TRUE(p.drawable->GetBoundingBox(minimum, maximum)) << c.bones;
        EXPECT_FLOAT_EQ(minimum.x, c.min.x) << c.bones;
        EXPECT_FLOAT_EQ(minimum.y, c.min.y) << c.bones;
        EXPECT_FLOAT_EQ(minimum.z, c.min.z) << c.bones;
        EXPECT_FLOAT_EQ(maximum.x, c.max.x) << c.bones;
        EXPECT_FLOAT_EQ(maximum.y, c.max.y) << c.bones;
        EXPECT_FLOAT_EQ(maximum.z, c.max.z) << c.bones;
        // The matrices are declared after the Placed and so are destroyed before it; clearing the
        // pointer keeps the instance from holding freed storage while it is torn down.
        p.instance.boneMatrices = nullptr;
    }
}

// Bone 0 carries no geometry and is marked only as the parent of bone 1. The last argument limits
// which bits may be set: with 3, bone 3 is left out and the mask is 0x7; with 32 it joins and the
// mask is 0xF. Bone 4 stays clear in both, having no geometry of its own.
TEST(InstanceDrawableBones, MarkingSetsGeometryBonesAndOneLevelOfParentsAndSkipsBadIndices) {
    // Bone 1 carries geometry under bone 0; bone 2 carries geometry but names
    // a parent past the bones; bone 3 carries geometry past the mask's bits;
    // bone 4 names bone 3 as its parent and carries none.
    Placed p(Definition(1, {Bone(-1), Bone(0, 0.0f, true), Bone(9, 0.0f, true), Bone(0, 0.0f, true), Bone(3)}));
    uint32_t mask[1] = {0};
    qel::MarkUsedBoneMask(p.Render(0), mask, 3);
    EXPECT_EQ(mask[0], 0x7u) << "bones 0-2; the parent past the bones and the bone past the mask are left alone";
    // The mask is cleared between the calls so that the second result stands alone; the bits of
    // the first would otherwise be hidden inside 0xF.
    mask[0] = 0;
    qel::MarkUsedBoneMask(p.Render(0), mask, 32);
    EXPECT_EQ(mask[0], 0xFu);
    qel::MarkUsedBoneMask(nullptr, mask, 32);
    EXPECT_EQ(mask[0], 0xFu) << "no model: nothing changes";
}

// Records the matrices it is given.
class RecordingState final : public qel::IMatrixState {
public:
    // Every matrix starts as the identity, so an entry that is never written cannot be told from
    // one set to the identity; the count in `sets` makes the difference.
    void Allocate(uint32_t count) override { matrices.assign(count, Matrix4{}); }
    // The source holds 16 floats a matrix. Writes past the allocated count enlarge the vector
    // instead of failing, and `sets` counts matrices, not calls.
    void SetMatrices(const float* source, uint32_t first, uint32_t count) override {
        for (uint32_t i = 0; i < count; ++i) {
            if (first + i >= matrices.size()) matrices.resize(first + i + 1);
            std::memcpy(matrices[first + i].m, source + 16 * i, sizeof(Matrix4));
            ++sets;
        }
    }
    void SetVectors(const float*, uint32_t, uint32_t) override {}
    bool IsCurrent() const override { return false; }
    void Release() override {}
    std::vector<Matrix4> matrices;
    int32_t sets = 0;
};

// The skin matrix moves a vertex back by the bone's bind position, then by its matrix. With pivots
// of 1, 2 and 3 along z, bone 2 in a chain has bind 1 + 2 + 3 = 6, hence -6. When it names itself
// as parent the sum stops at its own pivot, hence -3, instead of following the loop.
TEST(InstanceDrawableBones, SkinMatricesMoveEachBoneByItsAccumulatedBindPosition) {
    struct Case {
        const char* what;
        int32_t secondParent;
        float secondZ;   // the skin translation z of bone 2
    } const cases[] = {
        {"a chain: bone 2's bind is its pivot and bone 1's", 1, -6.0f},
        {"a parent at its own bone counts as a root", 2, -3.0f},
    };
    for (const Case& c : cases) {
        Placed p(Definition(1, {Bone(-1, 1.0f), Bone(0, 2.0f), Bone(c.secondParent, 3.0f)}));
        std::vector<Matrix4> bones(5);
        for (int32_t i = 0; i < 5; ++i) bones[i].m[3][0] = 10.0f * static_cast<float>(i);
        RecordingState state;
        state.Allocate(5);
        qel::ComputeSkinMatrices(p.Render(0), bones.data(), nullptr, 5, &state);
        // Five bones are asked for and the table has three: four matrices are set, one fewer than
        // the count, and those past the table are the identity.
        ASSERT_EQ(state.sets, 4) << c.what;
        // Bone 1: bind (0, 0, 1 + 2) moved by its matrix.
        EXPECT_FLOAT_EQ(state.matrices[1].m[3][0], 10.0f) << c.what;
        EXPECT_FLOAT_EQ(state.matrices[1].m[3][2], -3.0f) << c.what;
        EXPECT_FLOAT_EQ(state.matrices[2].m[3][0], 20.0f) << c.what;
        EXPECT_FLOAT_EQ(state.matrices[2].m[3][2], c.secondZ) << c.what;
        for (int32_t i = 3; i < 5; ++i)
            EXPECT_EQ(std::memcmp(state.matrices[i].m, Matrix4{}.m, sizeof(Matrix4)), 0) << "bone " << i << " is past the table";
    }
    // No more than 256 bones are ever set, however many are asked for.
    Placed p(Definition(1, {Bone(-1)}));
    // All 300 matrices exist, so the limit is tested without reading past the input. The state is
    // not allocated here and grows as it is written; 255 is again one fewer than the 256 bones
    // allowed.
    std::vector<Matrix4> bones(300);
    RecordingState state;
    qel::ComputeSkinMatrices(p.Render(0), bones.data(), nullptr, 300, &state);
    EXPECT_EQ(state.sets, 255);
}

// ---- Drawn on the null device --------------------------------------------------

using testing_layer::kModelId;

// The hook below is a lambda without captures, so the camera it answers with has to live at
// namespace scope. SetUp does not reset it; the camera test sets it anew for each case.
qel::Matrix4 s_camera;

// The instance drawable of an object whose model is the fixture's.
class InstanceDrawableDraw : public testing_layer::ModelDeviceTest {
protected:
    // The base fixture is set up before the hooks are installed. The transform hook ignores which
    // instance asks and answers with s_camera.
    void SetUp() override {
        ModelDeviceTest::SetUp();
        RenderViewHooks hooks;
        hooks.instanceCameraTransform = [](const Instance*) { return s_camera; };
        RENDER_SetViewHooks(hooks);
    }
    // The drawable is dropped here and not left to the fixture's destructor, which runs only after
    // TearDown.
    void ReleaseDrawables() override {
        RENDER_SetViewHooks(RenderViewHooks{});
        placed.reset();
    }
    // Each call replaces the previous object, so a reference from an earlier call dangles
    // afterwards. The instance gets one bone matrix however many bones the model draws, which lets
    // a test ask for a model with more bones than the buffer holds.
    Placed& Place(uint32_t flags = 0, uint16_t lightingMarker = kObjectNoLightingMarker, uint8_t lightingOption = 0,
                  int32_t drawnBones = 0) {
        std::vector<datagen::ObjectModelSpec::RenderBone> drawn;
        for (int32_t i = 0; i < drawnBones; ++i) drawn.push_back(Bone(i - 1, 1.0f));
        datagen::ObjectDefinitionSpec spec = Definition(1, drawn);
        spec.modelRecords[0].renderModelId = kModelId;
        spec.flags = flags;
        spec.lightingMarkerKey = lightingMarker;
        spec.lightingOption = lightingOption;
        placed = std::make_unique<Placed>(spec);
        bones.assign(1, Matrix4{});
        placed->instance.boneMatrices = bones.data();
        placed->instance.boneCountOverride = 1;
        return *placed;
    }
    // One view with the camera at `viewX`; answers whether the model
    // instance drew this frame.
    bool DrawView(const Matrix4& world, float viewX = 0.0f) {
        qel::RenderViewDesc view;
        view.camera.m[3][0] = viewX;
        device->BeginScene(view, nullptr, nullptr, nullptr);
        device->SetLightLists(true, nullptr, 0, nullptr, 0, 0, false);
        qel::PCRenderModelInstance* mi = placed->drawable->GetModelInstance(0)->Render();
        // The last drawn frame is compared before and after the draw. In a second view of one
        // frame it already equals the frame number, so the answer is false even if the model drew
        // again; only the first view of a frame gives a meaningful answer.
        const bool earlier = mi->LastDrawnFrame() == device->GetFrameNumber();
        placed->drawable->Draw(world, 1);
        device->EndScene();
        return !earlier && mi->LastDrawnFrame() == device->GetFrameNumber();
    }
    // Element 12 of 16 is m[3][0], the x translation of the first matrix. The answer is -1 while
    // the state holds no matrices, so a test should not expect -1 as a real position.
    float MatrixX() const {
        const auto* state = static_cast<const qel::PCMatrixState*>(placed->drawable->GetMatrixState());
        return state->Matrices() != nullptr ? state->Matrices()[12] : -1.0f;
    }
    std::unique_ptr<Placed> placed;
    std::vector<Matrix4> bones;
};

// The two words are combined before the test: 0xFFFF0000 and 0x0000FFFF together cover all 32
// bits, so nothing is drawn, just as with 0xFFFFFFFF alone. 0x7FFFFFFF leaves one bit clear and
// the model still draws.
TEST_F(InstanceDrawableDraw, HiddenMaterialsCoveringEveryIdDrawNothingAndTheCountStillGrows) {
    Placed& p = Place();
    ASSERT_NE(p.drawable->GetModelInstance(0)->Render(), nullptr) << "the object's render model was found";
    ASSERT_NE(p.drawable->GetMatrixState(), nullptr);
    struct Case {
        uint32_t first, second;
        bool drawn;
    } const cases[] = {{0, 0, true}, {0xFFFF0000u, 0x0000FFFFu, false}, {0xFFFFFFFFu, 0, false}, {0x7FFFFFFFu, 0, true}};
    for (const Case& c : cases) {
        p.instance.hiddenMaterials[0] = c.first;
        p.instance.hiddenMaterials[1] = c.second;
        device->BeginFrame(0.0f);
        // The counter is global and keeps growing over the tests, so only the difference is
        // checked. It rises by one even when every material is hidden.
        const int32_t counted = gGT.instanceDrawablesDrawn;
        EXPECT_EQ(DrawView(Matrix4{}), c.drawn) << std::hex << c.first << " " << c.second;
        EXPECT_EQ(gGT.instanceDrawablesDrawn, counted + 1);
        EXPECT_NE(p.instance.flags3 & kInstanceFlag3DrawnThisView, 0u);
        device->EndFrame();
        device->FlushFrames();
    }
}

// The model's flag word gives 0xC1; a lighting marker adds 0x200 and the lighting option 0x400.
// Radius bounds or a teardown reduce the whole word to 0, although those cases set both marker and
// option. The view mask starts without bits 1 and 31: the reflection flag adds bit 1, the
// third-views flag bit 31.
TEST_F(InstanceDrawableDraw, DrawFlagsComeFromTheModelsFlagWordAndTheObjectsLightingWordsAndViewMasksFromItsFlags) {
    struct Case {
        const char* what;
        uint32_t flags;
        uint16_t marker;
        uint8_t option;
        bool tornDown;
        uint32_t drawFlags, viewMask;
    } const cases[] = {
        {"the flag word: lit, casting, own point", 0, kObjectNoLightingMarker, 0, false, 0xC1, 0x7FFFFFFDu},
        {"a lighting marker", 0, 3, 0, false, 0x2C1, 0x7FFFFFFDu},
        {"the lighting option", 0, kObjectNoLightingMarker, 1, false, 0x4C1, 0x7FFFFFFDu},
        {"bounded by its own radius: no lighting work", kObjectFlagRadiusBounds, 3, 1, false, 0, 0x7FFFFFFDu},
        {"torn down: no lighting work", 0, 3, 1, true, 0, 0x7FFFFFFDu},
        {"drawn in reflections", kObjectFlagReflectionViews, kObjectNoLightingMarker, 0, false, 0xC1, 0x7FFFFFFFu},
        {"drawn in the third preset", kObjectFlagThirdViews, kObjectNoLightingMarker, 0, false, 0xC1, 0xFFFFFFFDu},
    };
    for (const Case& c : cases) {
        Placed& p = Place(c.flags, c.marker, c.option);
        // The flag is set after the drawable was built, so the draw flags have to be worked out
        // when they are asked for and not kept from construction.
        if (c.tornDown) p.instance.flags |= kInstanceFlagTearingDown;
        EXPECT_EQ(p.drawable->GetDrawFlags(), c.drawFlags) << c.what;
        EXPECT_EQ(p.drawable->GetViewMask(), c.viewMask) << c.what;
        EXPECT_EQ(p.drawable->GetLightMask(), 4u) << c.what;
    }
}

// The same matrix serves as world and as bone 0. Moving it from 5 to 7 between two views of one
// frame has no effect until the next frame begins, so all views of a frame show one pose.
TEST_F(InstanceDrawableDraw, LaterViewsOfAFrameReuseTheMatricesTheFirstFilled) {
    Placed& p = Place();
    device->BeginFrame(0.0f);
    bones[0].m[3][0] = 5.0f;
    DrawView(bones[0]);
    EXPECT_EQ(MatrixX(), 5.0f);
    bones[0].m[3][0] = 7.0f;
    DrawView(bones[0]);
    EXPECT_EQ(MatrixX(), 5.0f) << "the second view of the frame";
    device->EndFrame();
    device->FlushFrames();
    device->BeginFrame(0.0f);
    DrawView(bones[0]);
    EXPECT_EQ(MatrixX(), 7.0f) << "the next frame fills them again";
    device->EndFrame();
    device->FlushFrames();
    (void)p;
}

// A unit that unloads tears its instances down after the views have drawn
// them and before the render thread has drawn the frame: what was drawn reads
// no matrix state of the gone drawable (the sanitizer build sees any read).
TEST_F(InstanceDrawableDraw, AnInstanceTornDownBeforeItsFrameIsDrawnLeavesTheFrameItsMatrices) {
    Place();
    bones[0].m[3][0] = 9.0f;
    device->BeginFrame(0.0f);
    ASSERT_TRUE(DrawView(bones[0]));
    // The order is the test: the drawable goes after its draw was recorded and before the frame
    // ends. Moved behind FlushFrames, the reset would no longer check anything.
    placed.reset();
    device->EndFrame();
    device->FlushFrames();
    EXPECT_EQ(placed, nullptr);
}

// The instance's buffer is a vector of a single matrix while the model asks for four. The count
// still has to be four, with matrices 1 to 3 filled with the identity, since reading bone 1 would
// leave the vector. The world passed is the identity, so the 5 can come only from the bone.
TEST_F(InstanceDrawableDraw, AModelWithMoreBonesThanTheInstancesBuffersReadsNoneBeyondThem) {
    // Four drawn bones, one bone matrix in the instance's buffers (at x 5):
    // matrix 0 is that bone, the others the identity.
    Placed& p = Place(0, kObjectNoLightingMarker, 0, 4);
    bones[0].m[3][0] = 5.0f;
    device->BeginFrame(0.0f);
    DrawView(Matrix4{});
    const auto* state = static_cast<const qel::PCMatrixState*>(p.drawable->GetMatrixState());
    ASSERT_EQ(state->Count(), 4u);
    EXPECT_EQ(state->Matrices()[12], 5.0f);
    for (uint32_t i = 1; i < 4; ++i)
        EXPECT_EQ(std::memcmp(state->Matrices() + 16 * i, Matrix4{}.m, sizeof(Matrix4)), 0) << "matrix " << i;
    device->EndFrame();
    device->FlushFrames();
}

// The object keeps its distance from the scene camera and is moved to the camera of the view: 300
// + (110 - 100) = 310, and 50 + (-5 - 0) = 45. Unlike an ordinary object it is placed again for
// each view, so a second view one unit further gives one more.
TEST_F(InstanceDrawableDraw, ACameraAnchoredObjectKeepsItsOffsetFromTheCameraAndGivesWayToTheSky) {
    Placed& p = Place(kObjectFlagCameraAnchored);
    Vector4 centre;
    float radius = 0.0f;
    ASSERT_TRUE(p.drawable->GetBoundingSphere(centre, radius));
    EXPECT_EQ(radius, 4294967296.0f) << "it surrounds every view";
    struct Case {
        float camera, world, view, expected;
    } const cases[] = {{100.0f, 110.0f, 300.0f, 310.0f}, {200.0f, 210.0f, 400.0f, 410.0f}, {0.0f, -5.0f, 50.0f, 45.0f}};
    for (const Case& c : cases) {
        s_camera = Matrix4{};
        s_camera.m[3][0] = c.camera;
        Matrix4 world;
        world.m[3][0] = c.world;
        device->BeginFrame(0.0f);
        DrawView(world, c.view);
        EXPECT_EQ(MatrixX(), c.expected) << c.camera;
        // Every view of the frame places it again around its own camera.
        DrawView(world, c.view + 1.0f);
        EXPECT_EQ(MatrixX(), c.expected + 1.0f) << c.camera;
        device->EndFrame();
        device->FlushFrames();
    }
    // The suppression belongs to the class and not to this drawable, so it is lifted again below;
    // the check between is an EXPECT, which lets a failure still reach that line. A new frame is
    // begun because DrawView answers truthfully only for its first view.
    InstanceDrawable::SetSkySuppressed(true);
    device->BeginFrame(0.0f);
    EXPECT_FALSE(DrawView(Matrix4{}, 0.0f)) << "a sky group was prepared in this render";
    device->EndFrame();
    device->FlushFrames();
    InstanceDrawable::SetSkySuppressed(false);
}

// The float at word 2 of a model's data is what the model reports; the rope
// takes its texture length from the ends of its chain that report a usable
// one (a missing end, one without a drawable or a model reporting 0, a
// negative or a non-finite value leaves the definition's length: 0).
TEST_F(InstanceDrawableDraw, TheRopeTakesItsTextureLengthFromTheEndsModelsThatReportAUsableOne) {
    Placed& p = Place();
    // Placed does not link its drawable to the instance, and without the link the scalar cannot be
    // read, as `bare` shows.
    p.instance.drawable = p.drawable;
    qel::MeshHeader* mesh = qel::FindRenderModel(kModelId)->GetMesh();
    ASSERT_NE(mesh, nullptr);
    Instance bare;   // no drawable
    struct Case {
        float reported;
        bool first, second;
        float expected;
    } const cases[] = {
        {40.0f, true, false, 40.0f}, {40.0f, false, true, 40.0f},  {40.0f, true, true, 40.0f},
        {0.0f, true, true, 0.0f},    {-5.0f, true, true, 0.0f},    {std::nanf(""), true, true, 0.0f},
        {INFINITY, true, false, 0.0f},
    };
    for (const Case& c : cases) {
        // The value is written into the mesh that the model id finds, so every instance using that
        // model sees it.
        std::memcpy(mesh->modelData + qel::kMeshModelDataScalar, &c.reported, sizeof c.reported);
        float value = -1.0f;
        ASSERT_TRUE(qel::GetInstanceModelScalar(&p.instance, value));
        // The bytes are compared because NaN is not equal to itself. The reader hands on unusable
        // values unchanged; it is the rope that turns 0, -5, NaN and infinity into 0.
        EXPECT_TRUE(std::memcmp(&value, &c.reported, sizeof value) == 0) << c.reported;
        // An unused first end is an instance without a drawable and an unused second end is null,
        // so both kinds of missing end are covered.
        EXPECT_EQ(RopeAttachTextureLength(c.first ? &p.instance : &bare, c.second ? &p.instance : nullptr),
                  c.expected)
            << c.reported << " " << c.first << c.second;
    }
    float value = -1.0f;
    EXPECT_FALSE(qel::GetInstanceModelScalar(&bare, value));
    EXPECT_FALSE(qel::GetInstanceModelScalar(nullptr, value));
    p.instance.modelIndex = 5;
    EXPECT_FALSE(qel::GetInstanceModelScalar(&p.instance, value)) << "a model slot the object does not have";
    // None of the three failed reads may touch the output, so the -1 from before is still there.
    EXPECT_EQ(value, -1.0f);
    // The last case left infinity in the mesh, which does not belong to this Placed; 0 is written
    // over it so that no later user of the model reads it.
    const float none = 0.0f;
    std::memcpy(mesh->modelData + qel::kMeshModelDataScalar, &none, sizeof none);
}

}  // namespace
