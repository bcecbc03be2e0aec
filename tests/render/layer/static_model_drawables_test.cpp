// The static model drawables on the null device: the masks a unit object
// and a placed object give the scene, the culling box and draw matrix of a
// placed object with an alternate transform, material words that keep the
// model's own, and the alpha a model particle draws with.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "data/objects/object_definition.h"
#include "data/stream/level_record.h"
#include "render/backend/pc_matrix_state.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/layer/model_device_fixture.h"
#include "render/layer/static_model_drawables.h"
#include "render/scene/cell_group_data.h"
#include "render/layer/unit_render.h"
#include "render/scene/render_view_desc.h"
#include "render/scene/scene.h"
#include "render/scene/scene_entity.h"
#include "render/scene/world_scene.h"
#include "data/stream/stream_unit.h"

namespace {

using qel::Matrix4;
using qel::Vector4;
using qel::GroupObjectData;
using qel::GroupObjectModel;
using qel::GroupObjectRenderModel;
using qel::GroupObjectTransform;
using qel::kGroupObjectModelDrawn;
using qel::kGroupObjectModelPieces;
using testing_layer::kModelId;

// Level-data records live in the engine arena, where their references point.
template <typename T>
T* ArenaRecord() {
    // No constructor runs: the record is plain zeroed memory, so a field or reference that a test
    // leaves alone reads as zero. The caller must free the block.
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(T), qel::kMemTagMisc);
    std::memset(block, 0, sizeof(T));
    return static_cast<T*>(block);
}

// Owns what a test makes: one reference to each drawable passed to Keep and each arena block made
// by Record or added to the list by hand. A test can then stop at a failed assertion without
// cleaning up.
class StaticModelDrawables : public testing_layer::ModelDeviceTest {
protected:
    void ReleaseDrawables() override {
        // Drawables go first, since they still point at the records in the blocks.
        for (qel::IDrawable* d : drawables) d->Release();
        drawables.clear();
        for (void* block : blocks) qel::GetDefaultAllocator()->Free(block);
        blocks.clear();
    }
    template <typename T>
    T* Record() {
        // For a single record. A run of several needs one allocation of its own, added to blocks
        // by the test.
        T* record = ArenaRecord<T>();
        blocks.push_back(record);
        return record;
    }
    template <typename D>
    D* Keep(D* drawable) {
        // Takes over the reference that came with new, so a test must not release the drawable
        // itself.
        drawables.push_back(drawable);
        return drawable;
    }
    // A placed object of the fixture's model at x = 5.
    GroupObjectData* PlacedObject() {
        auto* model = Record<GroupObjectModel>();
        model->kind = kGroupObjectModelDrawn;
        // The reference holds the model's id in place of an arena offset.
        model->model = qel::Ref32<GroupObjectRenderModel>::FromOffset(kModelId);
        auto* object = Record<GroupObjectData>();
        object->model = model;
        // Every fifth element is the diagonal, which gives an identity matrix; element 12 is then
        // the x translation.
        for (int k = 0; k < 4; ++k) object->matrix[k * 5] = 1.0f;
        object->matrix[12] = 5.0f;
        return object;
    }
    // One frame, one view: the drawable draws with `world` (`again` a
    // second time in the same view). Answers the x translation the matrix
    // state holds before the frame ends, -1 when it holds nothing.
    float DrawFrame(qel::IDrawable* drawable, qel::IMatrixState* state, const Matrix4& world,
                    const Matrix4* again = nullptr) {
        device->BeginFrame(0.0f);
        device->BeginScene(qel::RenderViewDesc{}, nullptr, nullptr, nullptr);
        device->SetLightLists(true, nullptr, 0, nullptr, 0, 0, false);
        drawable->Draw(world, 1);
        if (again != nullptr) drawable->Draw(*again, 1);
        // Read before the scene ends, while the matrices are still held. The tests use positive
        // positions, so -1 cannot be mistaken for one.
        const float x = MatrixX(state);
        device->EndScene();
        device->EndFrame();
        device->FlushFrames();
        return x;
    }
    static float MatrixX(qel::IMatrixState* state) {
        const float* m = static_cast<qel::PCMatrixState*>(state)->Matrices();
        return m != nullptr ? m[12] : -1.0f;
    }
    std::vector<qel::IDrawable*> drawables;
    std::vector<void*> blocks;
};

TEST_F(StaticModelDrawables, AUnitObjectIsLitByUnitLightsAndAViewMaskByteOfZeroLeavesPresetTwoViews) {
    // The byte acts as a switch, not as a mask: 1 and 0x80 both give all views, and only 0 takes
    // away the top bit.
    struct Case {
        uint8_t viewMaskByte;
        uint32_t viewMask;
    } const cases[] = {{0, 0x7FFFFFFFu}, {1, 0xFFFFFFFFu}, {0x80, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        // The record is filled before the drawable is made from it, as the masks and the model
        // come from its fields.
        auto* record = Record<LevelUnitObject>();
        record->renderModelId = kModelId;
        record->viewMask = c.viewMaskByte;
        auto* d = Keep(new qel::UnitObjectDrawable(record));
        ASSERT_NE(d->GetModelInstance(), nullptr);
        EXPECT_EQ(d->GetViewMask(), c.viewMask) << int(c.viewMaskByte);
        EXPECT_EQ(d->GetLightMask(), 2u);
        EXPECT_EQ(d->GetDrawFlags(), 0xC1u) << "lit, casting, at its own point";
        Vector4 centre;
        float radius;
        EXPECT_FALSE(d->GetBoundingSphere(centre, radius));
        // Filled once a frame, however many views draw it.
        Matrix4 first, second;
        first.m[3][0] = 3.0f;
        second.m[3][0] = 9.0f;
        // Two draws in one view with x 3 and then x 9. Reading 3 shows that the second draw left
        // the matrices alone.
        EXPECT_FLOAT_EQ(DrawFrame(d, d->GetMatrixState(), first, &second), 3.0f);
        EXPECT_FLOAT_EQ(DrawFrame(d, d->GetMatrixState(), second), 9.0f) << "the next frame fills it again";
    }
}

TEST_F(StaticModelDrawables, MaterialWordsOfZeroKeepTheModelsOwnValues) {
    auto* record = Record<LevelUnitObject>();
    record->renderModelId = kModelId;
    // Any arena address serves as a texture here, as the test only compares the pointer that comes
    // back.
    auto* texture = Record<uint32_t>();
    record->materialWords[2] = qel::ArenaOffsetOf(texture);
    auto* d = Keep(new qel::UnitObjectDrawable(record));
    const qel::PrimGroupState* states = d->GetModelInstance()->ActiveStates();
    ASSERT_NE(states, nullptr);
    EXPECT_EQ(static_cast<void*>(states[0].textures[2]), static_cast<void*>(texture));
    // The fixture's model has no textures of its own, so a kept value shows as null.
    for (int i : {0, 1, 3}) EXPECT_EQ(states[0].textures[i], nullptr) << "word " << i << " keeps the model's";
}

TEST_F(StaticModelDrawables, AModelThatIsNotLoadedGivesNoModelInstanceAndDrawsNothing) {
    auto* record = Record<LevelUnitObject>();
    // One past the fixture's model id, which no loaded model has.
    record->renderModelId = kModelId + 1;
    auto* unitObject = Keep(new qel::UnitObjectDrawable(record));
    GroupObjectData* object = PlacedObject();
    // This object still refers to the loaded model; it is its kind alone that keeps it from
    // getting an instance. It has to be changed before the drawable is made.
    object->model->kind = kGroupObjectModelPieces;
    auto* placed = Keep(new qel::IMFObjectDrawable(object));
    for (qel::RMIDrawableBase* d : {static_cast<qel::RMIDrawableBase*>(unitObject), static_cast<qel::RMIDrawableBase*>(placed)}) {
        EXPECT_EQ(d->GetModelInstance(), nullptr);
        Vector4 lo, hi;
        EXPECT_FALSE(d->GetBoundingBox(lo, hi));
        // Drawing without an instance must be harmless, and the matrix state then stays empty,
        // which DrawFrame reports as -1.
        EXPECT_EQ(DrawFrame(d, d->GetMatrixState(), Matrix4{}), -1.0f) << "nothing was filled";
    }
    EXPECT_EQ(qel::PlacedObjectRenderModel(nullptr), nullptr);
}

TEST_F(StaticModelDrawables, AnAlternateTransformScalesTheCullingBoxButThePlacedObjectDrawsWithItsOwnMatrix) {
    GroupObjectData* object = PlacedObject();
    auto* alternate = Record<GroupObjectTransform>();
    for (int k = 0; k < 4; ++k) alternate->matrix[k * 5] = 1.0f;
    // Far from the object's own x of 5, so each later check tells which of the two matrices was
    // used.
    alternate->matrix[12] = 40.0f;
    const float scale[4] = {2.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(alternate->scale, scale, sizeof scale);
    object->alternate = alternate;
    object->lightMask = 0x14;
    auto* d = Keep(new qel::IMFObjectDrawable(object));
    Vector4 lo, hi;
    ASSERT_TRUE(d->GetBoundingBox(lo, hi));
    // The model's box reaches from -1 to 1, and the scale of 2 on x widens only that axis. The box
    // stays in the model's own space: the 40 of the translation is not in it.
    EXPECT_FLOAT_EQ(lo.x, -2.0f);
    EXPECT_FLOAT_EQ(hi.x, 2.0f);
    EXPECT_FLOAT_EQ(hi.y, 1.0f);
    EXPECT_FLOAT_EQ(d->GetTransform().m[3][0], 40.0f) << "the entity culls with the alternate transform";
    EXPECT_EQ(d->GetLightMask(), 0x14u);
    // All views but bit 1.
    EXPECT_EQ(d->GetViewMask(), 0xFFFFFFFDu) << "no mirror-view byte: out of reflections";

    Matrix4 sceneMatrix;
    // The scene hands over the matrix it culls with, the alternate one at 40. The drawable must
    // ignore it and draw at 5.
    sceneMatrix.m[3][0] = 40.0f;
    EXPECT_FLOAT_EQ(DrawFrame(d, d->GetMatrixState(), sceneMatrix), 5.0f) << "drawn unscaled with its own matrix";

    // Both transforms move by the same step, or culling and drawing would drift apart: 5 + 1 = 6
    // in the object's matrix, 40 + 1 = 41 in the alternate.
    d->ShiftPosition(qel::Vector3(1.0f, 2.0f, 3.0f, 0.0f));
    EXPECT_FLOAT_EQ(object->matrix[12], 6.0f);
    EXPECT_FLOAT_EQ(object->matrix[14], 3.0f);
    EXPECT_FLOAT_EQ(alternate->matrix[12], 41.0f);
    EXPECT_FLOAT_EQ(alternate->matrix[13], 2.0f);

    // The same record without its alternate, changed before a second drawable is made from it. The
    // object keeps the shift from above, so the transform is now its own matrix at 6, and the box
    // is unscaled again.
    object->alternate = nullptr;
    object->mirrorView = 1;
    auto* plain = Keep(new qel::IMFObjectDrawable(object));
    ASSERT_TRUE(plain->GetBoundingBox(lo, hi));
    EXPECT_FLOAT_EQ(hi.x, 1.0f);
    EXPECT_FLOAT_EQ(plain->GetTransform().m[3][0], 6.0f);
    EXPECT_EQ(plain->GetViewMask(), 0xFFFFFFFFu);
}

TEST_F(StaticModelDrawables, ShaderParametersBecomeFourOverlappingRowsOfTheModelInstance) {
    GroupObjectData* object = PlacedObject();
    // Allocated by hand because Record makes only one element; adding it to blocks hands it to the
    // fixture.
    auto* params = static_cast<float*>(qel::GetDefaultAllocator()->Alloc(14 * sizeof(float), qel::kMemTagMisc));
    blocks.push_back(params);
    // Each value equals its index, so a row shows directly where in the array it was read from.
    for (int i = 0; i < 14; ++i) params[i] = static_cast<float>(i);
    object->shaderParams = qel::Ref32<float>(params);
    auto* d = Keep(new qel::IMFObjectDrawable(object));
    // The rows start at 0, 2, 6 and 10. The first two share the values 2 and 3, which is how 14
    // floats fill four rows of four.
    const float expected[4][4] = {{0, 1, 2, 3}, {2, 3, 4, 5}, {6, 7, 8, 9}, {10, 11, 12, 13}};
    for (uint32_t row = 0; row < 4; ++row) {
        float value[4];
        d->GetModelInstance()->GetParam(row, value);
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(value[k], expected[row][k]) << row << " " << k;
    }
}

TEST_F(StaticModelDrawables, AModelParticleDrawsAtItsColoursAlphaWithItsOwnMatrixEachDraw) {
    std::vector<uint8_t> model(sizeof(ObjectModelHeader) + sizeof(ObjectModelRenderTable) + 64, 0);
    auto* header = reinterpret_cast<ObjectModelHeader*>(model.data());
    header->flags = kObjectModelFlagRender;
    // The getter gives a read-only view; the buffer behind it belongs to this test, so writing
    // through it is allowed.
    auto* render = const_cast<ObjectModelRenderTable*>(ObjectModel_GetRender(header));
    render->renderModelId = kModelId;
    render->boundingRadius = 7.5f;
    auto* d = Keep(new qel::ModelParticleDrawable(header, 0, nullptr));
    ASSERT_NE(d->GetModelInstance(), nullptr);
    Vector4 centre;
    float radius = 0.0f;
    EXPECT_TRUE(d->GetBoundingSphere(centre, radius));
    EXPECT_FLOAT_EQ(radius, 7.5f);
    EXPECT_EQ(d->GetLightMask(), 4u);

    const uint8_t colour[4] = {255, 255, 255, 128};
    // The drawable keeps the pointer and not a copy, as the next check shows, so the array must
    // live until the last draw.
    d->SetColour(colour);
    EXPECT_EQ(d->GetColour(), colour);
    Matrix4 first, second;
    first.m[3][0] = 3.0f;
    second.m[3][0] = 9.0f;
    EXPECT_FLOAT_EQ(DrawFrame(d, d->GetMatrixState(), first), 3.0f);
    // 128 / 255 = 0.50196, the colour's alpha byte as a fraction.
    EXPECT_NEAR(d->GetModelInstance()->ActiveStates()[0].fade, 0.502f, 0.0005f);
    // Unlike a unit object, which holds its first matrix for the whole frame, this one takes the
    // matrix of each draw: the second draw at 9 replaces the 3.
    EXPECT_FLOAT_EQ(DrawFrame(d, d->GetMatrixState(), first, &second), 9.0f) << "refilled at every draw";

    // A hidden mask of -1 draws nothing at all.
    auto* hidden = Keep(new qel::ModelParticleDrawable(header, -1, nullptr));
    EXPECT_EQ(DrawFrame(hidden, hidden->GetMatrixState(), first), -1.0f);
}

// A unit whose level holds three unit objects (the model, none, one not
// loaded) and whose scene block holds two placed objects (the model, one
// not loaded).
TEST_F(StaticModelDrawables, AStreamedInUnitGetsOneEntityPerDrawnModelAndItsReleaseTakesThemAway) {
    ASSERT_TRUE(SCENE_InitWorldScene({}));
    qel::Scene& scene = *SCENE_GetWorldScene();
    // The counts below are relative to this one, so whatever a new world scene already holds does
    // not matter.
    const int32_t entitiesBefore = scene.m_entities.Count();

    auto* level = Record<LevelRecord>();
    level->unitId = 9;
    LevelUnitObject* objects = nullptr;
    {
        // One block for all three, because the level refers to its unit objects by a first element
        // and a count.
        void* block = qel::GetDefaultAllocator()->Alloc(3 * sizeof(LevelUnitObject), qel::kMemTagMisc);
        std::memset(block, 0, 3 * sizeof(LevelUnitObject));
        blocks.push_back(block);
        objects = static_cast<LevelUnitObject*>(block);
    }
    // The object at index 1 stays all zero, which means no model.
    objects[0].renderModelId = kModelId;
    objects[0].matrix[12] = 7.0f;
    objects[2].renderModelId = kModelId + 1;
    level->unitObjects.count = 3;
    level->unitObjects.first = qel::Ref32<LevelUnitObject>(objects);
    GroupObjectData* placed = nullptr;
    {
        void* block = qel::GetDefaultAllocator()->Alloc(2 * sizeof(GroupObjectData), qel::kMemTagMisc);
        std::memset(block, 0, 2 * sizeof(GroupObjectData));
        blocks.push_back(block);
        placed = static_cast<GroupObjectData*>(block);
    }
    // Copied by value into the run; the copy refers to the same model record, which stays alive in
    // blocks until the fixture frees it.
    placed[0] = *PlacedObject();
    placed[1] = *PlacedObject();
    auto* missing = Record<GroupObjectModel>();
    missing->kind = kGroupObjectModelDrawn;
    missing->model = qel::Ref32<GroupObjectRenderModel>::FromOffset(kModelId + 1);
    placed[1].model = missing;
    auto* header = Record<qel::CellGroupHeader>();
    header->objectCount = 2;
    auto* sceneBlock = Record<qel::CellGroupData>();
    sceneBlock->header = header;
    sceneBlock->objects = qel::Ref32<GroupObjectData>(placed);
    level->sceneBlock = sceneBlock;
    StreamUnit unit;
    unit.unitId = 9;
    unit.level = level;

    STREAM_InitUnitRender(&unit);
    // One entity for the first unit object and one for the first placed object; the other three
    // entries give none.
    EXPECT_EQ(scene.m_entities.Count(), entitiesBefore + 2);
    // The handle is written back into the level's own record. It is what a later call has to go by
    // to know that the entity exists.
    ASSERT_FALSE(objects[0].entity.IsNull());
    EXPECT_TRUE(objects[1].entity.IsNull()) << "no model: no entity";
    EXPECT_TRUE(objects[2].entity.IsNull()) << "a model not loaded: no entity";
    ASSERT_FALSE(placed[0].entry.IsNull());
    EXPECT_TRUE(placed[1].entry.IsNull());
    auto* entity = static_cast<qel::SceneEntity*>(objects[0].entity.Get());
    EXPECT_FLOAT_EQ(entity->GetMatrix()->m[3][0], 7.0f);
    // A second call on the same unit must find the handles set and add nothing.
    STREAM_InitUnitRender(&unit);
    EXPECT_EQ(scene.m_entities.Count(), entitiesBefore + 2) << "made once";

    STREAM_ReleaseUnitRender(&unit);
    EXPECT_EQ(scene.m_entities.Count(), entitiesBefore);
    // The handles are cleared along with the entities, so the unit can be set up again, as the
    // next part does.
    EXPECT_TRUE(objects[0].entity.IsNull());
    EXPECT_TRUE(placed[0].entry.IsNull());

    // A world scene replaced while the unit is in took the entities with it:
    // the release only forgets them.
    STREAM_InitUnitRender(&unit);
    // From here the records hold handles to entities that are gone. The release below runs against
    // a new scene that never had them, so it must clear the handles without removing anything
    // through them.
    DestroyScene();
    ASSERT_TRUE(SCENE_InitWorldScene({}));
    STREAM_ReleaseUnitRender(&unit);
    EXPECT_TRUE(objects[0].entity.IsNull());
    EXPECT_TRUE(placed[0].entry.IsNull());
    // The world scene is global, so it must not be left over for the next test.
    DestroyScene();
}

}  // namespace
