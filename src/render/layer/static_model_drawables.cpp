/*
 * Wraps one render model instance and one matrix state so that level objects and effect particles
 * can be drawn through the drawable interface. A draw loads the world matrix into the state,
 * copies the state into frame memory and submits the model instance with that copy. Level objects
 * load their state once while it is current, whereas particles reload it at every draw. Either
 * pointer may be null when the device or model is absent, and the draw paths then do nothing.
 */
#include "render/layer/static_model_drawables.h"

#include <cstring>
#include <new>

#include "data/objects/object_definition.h"
#include "data/stream/level_record.h"
#include "instance/record/instance.h"
#include "render/backend/pc_captured_model.h"
#include "render/backend/pc_matrix_state.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/layer/instance_drawable.h"
#include "render/scene/cell_group_data.h"

namespace qel {

namespace {

// A null model or a missing device gives null, which callers store as it is and test before each
// use. A non-null result is released by the drawable's destructor.
PCRenderModelInstance* CreateInstanceOf(PCRenderModel* model) {
    PCRenderDevice* device = GetPCRenderDevice();
    return model != nullptr && device != nullptr ? device->CreateModelInstance(model) : nullptr;
}

IMatrixState* CreateMatrixState() {
    PCRenderDevice* device = GetPCRenderDevice();
    return device != nullptr ? new (std::nothrow) PCMatrixState(device) : nullptr;
}

// Room is made for count matrices, but world supplies just the first one.
void LoadWorld(IMatrixState* state, const Matrix4& world, uint32_t count) {
    state->Allocate(count);
    state->SetMatrices(world.m[0], 0, 1);
}

// The submission job reads the frame's drawables after this returns: they
// get a copy of the state in this frame's memory, so a later refill (or the
// unit going) leaves them the matrices they were drawn with.
bool FrameContext(PCRenderModelInstance* mi, IMatrixState* state, ModelDrawContext& context) {
    // The cast holds because CreateMatrixState makes nothing but PCMatrixState objects. The copy
    // is built in place and is not released by the drawable, since its memory belongs to the
    // frame. When that memory runs out the result is false and the caller skips the draw.
    PCRenderDevice* device = mi->GetDevice();
    void* memory = device != nullptr ? device->AllocFrame(sizeof(PCMatrixState), 16) : nullptr;
    if (memory == nullptr) return false;
    context.matrices = ::new (memory) PCMatrixState(*static_cast<PCMatrixState*>(state));
    return true;
}

// The flag word is the first four bytes of the model data, copied out so that the data needs no
// particular alignment. Without an instance or data it is 0, so the draw flags are still defined.
uint32_t FlagWordOf(const PCRenderModelInstance* mi) {
    const uint8_t* data = mi != nullptr ? mi->GetModelData() : nullptr;
    if (data == nullptr) return 0;
    uint32_t word;
    std::memcpy(&word, data, sizeof word);
    return word;
}

// Copies the level data's 16 floats unchanged, which relies on Matrix4 having the same size and
// element order.
Matrix4 MatrixFrom(const float (&m)[16]) {
    Matrix4 out;
    std::memcpy(&out, m, sizeof out);
    return out;
}

}  // namespace

// ---- RMIDrawableBase ---------------------------------------------------------

RMIDrawableBase::RMIDrawableBase(PCRenderModel* model)
    : m_modelInstance(CreateInstanceOf(model)), m_matrixState(CreateMatrixState()) {}

RMIDrawableBase::~RMIDrawableBase() {
    if (m_modelInstance != nullptr) m_modelInstance->Release();
    if (m_matrixState != nullptr) m_matrixState->Release();
}

// On false, minimum and maximum are left untouched, so the caller must not read them.
bool RMIDrawableBase::GetBoundingBox(Vector4& minimum, Vector4& maximum) {
    PCRenderModel* model = m_modelInstance != nullptr ? m_modelInstance->GetModel() : nullptr;
    float lo[4], hi[4];
    if (model == nullptr || !model->GetBoundingBox(lo, hi)) return false;
    minimum = Vector4(lo[0], lo[1], lo[2], lo[3]);
    maximum = Vector4(hi[0], hi[1], hi[2], hi[3]);
    return true;
}

uint32_t RMIDrawableBase::GetDrawFlags() { return ModelWordDrawFlags(FlagWordOf(m_modelInstance)); }

// While the state is current, a different world is ignored: a second draw at another position
// would still use the first matrix. Callers must have checked m_matrixState for null.
void RMIDrawableBase::FillOnce(const Matrix4& world) {
    if (!m_matrixState->IsCurrent()) LoadWorld(m_matrixState, world, 1);
}

void RMIDrawableBase::Draw(const Matrix4& world, int32_t) {
    if (m_modelInstance == nullptr || m_matrixState == nullptr) return;
    FillOnce(world);
    ModelDrawContext context;
    if (FrameContext(m_modelInstance, m_matrixState, context)) m_modelInstance->Draw(context);
}

// Shares the once-filled state with Draw, so a capture after a draw sees the same matrix. It
// passes the drawable's own state instead of a frame copy and so needs no frame memory.
void RMIDrawableBase::DrawToCapture(CapturedModel* capture, const Matrix4& world) {
    if (m_modelInstance == nullptr || m_matrixState == nullptr || capture == nullptr) return;
    FillOnce(world);
    ModelDrawContext context;
    context.matrices = static_cast<PCMatrixState*>(m_matrixState);
    m_modelInstance->CaptureTriangles(capture, context);
}

// With words {0, 7, 0, 0} only word 1 changes, to 7, in every material. A zero therefore cannot be
// forced on a material through this call.
void RMIDrawableBase::SetMaterialWords(const uint32_t words[4]) {
    if (m_modelInstance == nullptr) return;
    for (uint32_t i = 0; i < 4; ++i)
        if (words[i] != 0) m_modelInstance->SetMaterialWord(kMaterialIdAll, i, words[i]);
}

// ---- UnitObjectDrawable ------------------------------------------------------

UnitObjectDrawable::UnitObjectDrawable(const LevelUnitObject* unitObject)
    : RMIDrawableBase(FindRenderModel(unitObject->renderModelId)), m_unitObject(unitObject) {
    // unitObject must not be null and must outlive the drawable, which keeps the pointer and reads
    // the view mask through it later.
    SetMaterialWords(unitObject->materialWords);
}

// A zero byte clears bit 31 only; all other view bits stay set.
uint32_t UnitObjectDrawable::GetViewMask() { return m_unitObject->viewMask != 0 ? 0xFFFFFFFFu : 0x7FFFFFFFu; }

// ---- IMFObjectDrawable -------------------------------------------------------

PCRenderModel* PlacedObjectRenderModel(const GroupObjectData* object) {
    // A null object, an empty model reference and a record of another kind all end as null, which
    // makes a drawable that draws nothing.
    const GroupObjectModel* record = object != nullptr ? object->model.Get() : nullptr;
    if (record == nullptr || record->kind != kGroupObjectModelDrawn) return nullptr;
    return FindRenderModel(record->RenderModelId());
}

// The object must not be null, and it has to stay loaded as long as the drawable: its matrix,
// light mask and alternate transform are read afresh at each call, not copied here.
IMFObjectDrawable::IMFObjectDrawable(GroupObjectData* object)
    : RMIDrawableBase(PlacedObjectRenderModel(object)), m_object(object) {
    SetMaterialWords(object->materialWords);
    const float* p = object->shaderParams.Get();
    // The parameters are optional; when present, the pointer must reach at least 14 floats.
    if (p != nullptr && m_modelInstance != nullptr) {
        const float rows[4][4] = {
            {p[0], p[1], p[2], p[3]}, {p[2], p[3], p[4], p[5]}, {p[6], p[7], p[8], p[9]}, {p[10], p[11], p[12], p[13]}};
        for (uint32_t i = 0; i < 4; ++i) m_modelInstance->SetParam(i, rows[i]);
    }
    // Bit 1 of the view mask is the mirror view's. It is settled here once, so changing mirrorView
    // afterwards has no effect on this drawable.
    if (object->mirrorView == 0) m_viewMask &= ~0x2u;
}

bool IMFObjectDrawable::GetBoundingBox(Vector4& minimum, Vector4& maximum) {
    if (!RMIDrawableBase::GetBoundingBox(minimum, maximum)) return false;
    const GroupObjectTransform* alternate = m_object->alternate.Get();
    if (alternate == nullptr) return true;
    // Scales about the model's origin: a box from -2 to 2 with scale 3 becomes -6 to 6. The
    // indexing relies on the four components of Vector4 lying next to each other.
    for (int k = 0; k < 4; ++k) {
        (&minimum.x)[k] *= alternate->scale[k];
        (&maximum.x)[k] *= alternate->scale[k];
    }
    return true;
}

uint32_t IMFObjectDrawable::GetLightMask() { return m_object->lightMask; }

Matrix4 IMFObjectDrawable::OwnMatrix() const { return MatrixFrom(m_object->matrix); }

// The world matrix passed in is ignored, because the entity's matrix may be the alternate
// transform, which is meant for culling and not for drawing.
void IMFObjectDrawable::Draw(const Matrix4&, int32_t flag) { RMIDrawableBase::Draw(OwnMatrix(), flag); }

void IMFObjectDrawable::DrawToCapture(CapturedModel* capture, const Matrix4&) {
    RMIDrawableBase::DrawToCapture(capture, OwnMatrix());
}

Matrix4 IMFObjectDrawable::GetTransform() const {
    const GroupObjectTransform* alternate = m_object->alternate.Get();
    return alternate != nullptr ? MatrixFrom(alternate->matrix) : OwnMatrix();
}

// Elements 12 to 14 are the translation of a flat 4x4 matrix. Both matrices move by the same
// delta, or the culled box would drift away from the drawn model. The level data itself is
// changed, so repeated calls add up.
void IMFObjectDrawable::ShiftPosition(const Vector3& delta) {
    auto shift = [&](float* m) {
        m[12] += delta.x;
        m[13] += delta.y;
        m[14] += delta.z;
    };
    shift(m_object->matrix);
    if (GroupObjectTransform* alternate = m_object->alternate.Get()) shift(alternate->matrix);
}

// ---- ModelParticleDrawable ---------------------------------------------------

ModelParticleDrawable::ModelParticleDrawable(const ObjectModelHeader* objectModel, int32_t hiddenMask,
                                             Instance* instance)
    : m_objectModel(objectModel), m_hiddenMask(hiddenMask), m_matrixState(CreateMatrixState()) {
    // An object model without a render table leaves the model instance null, and Draw then returns
    // at once.
    const ObjectModelRenderTable* render = ObjectModel_GetRender(objectModel);
    m_modelInstance = CreateInstanceOf(render != nullptr ? FindRenderModel(render->renderModelId) : nullptr);
    InstanceDrawable* source = instance != nullptr ? InstanceDrawable::FromDrawable(instance->drawable) : nullptr;
    InstanceModelInstance* slot = source != nullptr ? source->GetModelInstance(instance->modelIndex) : nullptr;
    // The copy needs a model on both sides; otherwise the particle keeps its model's own
    // parameters. It happens once, so later changes to the instance do not reach the particle.
    if (slot == nullptr || slot->Render() == nullptr || m_modelInstance == nullptr) return;
    for (uint32_t i = 0; i < 8; ++i) {
        float value[4];
        slot->Render()->GetParam(i, value);
        m_modelInstance->SetParam(i, value);
    }
}

ModelParticleDrawable::~ModelParticleDrawable() {
    if (m_modelInstance != nullptr) m_modelInstance->Release();
    if (m_matrixState != nullptr) m_matrixState->Release();
}

// Always succeeds: without a render table the sphere is a point at the local origin.
bool ModelParticleDrawable::GetBoundingSphere(Vector4& centre, float& radius) {
    const ObjectModelRenderTable* render = ObjectModel_GetRender(m_objectModel);
    centre = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    radius = render != nullptr ? render->boundingRadius : 0.0f;
    return true;
}

uint32_t ModelParticleDrawable::GetDrawFlags() { return ModelWordDrawFlags(FlagWordOf(m_modelInstance)); }

void ModelParticleDrawable::Draw(const Matrix4& world, int32_t) {
    if (m_objectModel == nullptr || m_modelInstance == nullptr || m_matrixState == nullptr || m_hiddenMask == -1)
        return;
    // The alpha byte is scaled to 0..1, so 128 gives about 0.5. The bytes are read at draw time,
    // which means the colour's owner must keep them alive, and without a colour the last fade set
    // stays.
    if (m_colour != nullptr) m_modelInstance->SetMaterialFade(kMaterialIdAll, static_cast<float>(m_colour[3]) / 255.0f);
    const uint32_t hidden = static_cast<uint32_t>(m_hiddenMask);
    ApplyHiddenMaterialMask(m_modelInstance, hidden, true);
    const ObjectModelRenderTable* render = ObjectModel_GetRender(m_objectModel);
    // The state is sized by the model's bone count, or 1 without a table. Reloading it would
    // overwrite the matrices of an earlier draw in the same frame, which is why FrameContext hands
    // out a copy.
    LoadWorld(m_matrixState, world, render != nullptr ? render->boneCount : 1);
    ModelDrawContext context;
    if (FrameContext(m_modelInstance, m_matrixState, context)) m_modelInstance->Draw(context);
    // Undoes the mask with the same bits as above. It runs even when no frame memory was had, so
    // the model instance never keeps the mask from one draw to the next.
    ApplyHiddenMaterialMask(m_modelInstance, hidden, false);
}

}  // namespace qel
