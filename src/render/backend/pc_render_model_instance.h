// Model instances: one drawn copy of a render model with its own look per
// primitive group (materials, textures, fades, hiding, stencil records, sort
// biases), eight shader parameters, an overall fade and a depth scale. Draw
// chooses the levels of detail and passes and files per-frame drawables into
// the current scene; the submission job draws them a frame later.
//
// Threads: changes and Draw run on the game thread. Drawables read the
// instance's active state arrays on the job, so a change made while the
// instance may still be drawn goes to a copy in the current frame's memory
// (the device refreshes or retires those copies at each frame start).
#pragma once
#include <cstdint>

#include "render/backend/pc_render_model.h"
#include "render/backend/render_model_instance.h"
#include "render/scene/draw_list.h"

namespace qel {

class IMatrixState;
class ITriangleCapture;
struct LightSet;
class PCMatrixState;
class PCScene;

// Per-instance shader parameters.
struct ModelInstanceParams {
    float params[8][4] = {};
    float depthScale = 0.0f;  // 0 = none
    float fade = 1.0f;
    float instanceValue = 0.0f;
};

constexpr uint32_t kStencilRecordWords = 11;
constexpr uint32_t kMaterialIdAll = 0xFFFFFFFFu;

// Scene list bits a drawable is filed under, in filing order.
constexpr uint32_t kModelListBits[6] = {0x1, 0x200, 0x100, 0x80, 0x800, 0x400};

class PCRenderModelInstance;

// What Draw needs of one primitive group that changes only with the group's
// state, its materials or the material path: worked out once, not per frame.
struct ModelGroupPlan {
    float sortBias = 0.0f;   // the mesh's sort bias plus the group's
    uint16_t colourBits = 0; // list bits while the colour passes are on; 0 when not drawn there
    uint8_t flags = 0;       // kGroupPlan... below
    uint8_t singleLists = 0; // with the colour passes on, the lists of the group's own drawable (bit i: kModelListBits[i])
};
enum : uint8_t {
    kGroupPlanDrawn = 0x1,        // fade above 0 and not hidden
    kGroupPlanShadow = 0x2,       // casts a shadow while shadow casting is on
    kGroupPlanBatchable = 0x4,
    kGroupPlanBlended = 0x8,      // the row's material blends (blend mode not 0)
    kGroupPlanEnvironment = 0x10, // the current material reads the environment constants
    kGroupPlanLights = 0x20,      // the current material reads a light set
    kGroupPlanFarDetail = 0x40,   // the current material has a far variant
};

// One drawable Draw makes, as decided by the plan, the rows in range and the
// passes that are on: the same every frame until one of those changes, so
// Draw keeps the sequence and only fills in each frame's values.
struct ModelDrawStep {
    float sortBias = 0.0f;    // the plan's, of `group`
    int32_t sortOrder = 0;    // the group row's sort key
    uint32_t triangles = 0;   // the drawable's packed triangle count (bits 1-30)
    uint16_t group = 0;       // the group, or the first of a run
    uint16_t row = 0;
    uint8_t lists = 0;        // filed under these (bit i: kModelListBits[i])
    uint8_t flags = 0;        // kDrawStep... below
};
enum : uint8_t {
    kDrawStepReuse = 0x1,          // a run of one group: the group's own drawable, when it was made
    kDrawStepGroupDepth = 0x2,     // sorted by the group's own centre
    kDrawStepCaster = 0x4,         // a shadow caster too
    kDrawStepCasterBlended = 0x8,
    kDrawStepEnvironment = 0x10,   // as kGroupPlanEnvironment
    kDrawStepLights = 0x20,        // as kGroupPlanLights
    kDrawStepFarDetail = 0x40,     // as kGroupPlanFarDetail
};

// One primitive group (or a run of batched groups) of one instance for one
// frame, drawn on the submission job. Lives in frame memory.
class PCDeferredPrimGroup : public RenderDrawable {
public:
    PCDeferredPrimGroup() = default;
    // Every field written once: Draw makes one of these per group each frame.
    // The group row's sort key is the sort order.
    PCDeferredPrimGroup(PCRenderModel* model_, const ModelInstanceParams* params_, uint16_t rowIndex_,
                        uint16_t groupIndex_, const PrimGroupState* state_, PCMatrixState* matrices_, uint32_t packed_,
                        float sortDepth_)
        : model(model_),
          params(params_),
          state(state_),
          matrices(matrices_),
          packed(packed_),
          rowIndex(rowIndex_),
          groupIndex(groupIndex_) {
        sortDepth = sortDepth_;
        sortOrder = static_cast<int32_t>(model_->GroupRows()[groupIndex_].sortKey);
    }
    // With the sort order already read from the group row.
    PCDeferredPrimGroup(PCRenderModel* model_, const ModelInstanceParams* params_, uint16_t rowIndex_,
                        uint16_t groupIndex_, const PrimGroupState* state_, PCMatrixState* matrices_, uint32_t packed_,
                        float sortDepth_, int32_t sortOrder_)
        : model(model_),
          params(params_),
          state(state_),
          matrices(matrices_),
          packed(packed_),
          rowIndex(rowIndex_),
          groupIndex(groupIndex_) {
        sortDepth = sortDepth_;
        sortOrder = sortOrder_;
    }

    PCRenderModel* model = nullptr;
    const ModelInstanceParams* params = nullptr;
    const PrimGroupState* state = nullptr;
    PCMatrixState* matrices = nullptr;
    uint32_t packed = 0;  // bit 0 far variant; bits 1-30 triangle count
    // The vertex buffer row and the primitive group row, as indices into the
    // model's tables: two pointers would make every drawable (thousands a
    // frame) a sixth larger.
    uint16_t rowIndex = 0;
    uint16_t groupIndex = 0;

    // Null without a model, or for an index past its table.
    const MeshVertexRow* Row() const {
        return model && rowIndex < model->VertexRowCount() ? &model->VertexRows()[rowIndex] : nullptr;
    }
    const MeshGroupRow* Group() const {
        return model && groupIndex < model->GroupCount() ? &model->GroupRows()[groupIndex] : nullptr;
    }
    bool FarVariant() const { return (packed & 1) != 0; }
    uint32_t TriangleCount() const { return (packed >> 1) & 0x3FFFFFFFu; }

protected:
    // Skinning palette (unless `previous` drew the same row with the same
    // matrices), then the world matrix with `depthScale`.
    void UploadMatrices(const PCDeferredPrimGroup* previous, float depthScale) const;
    // The indexed draw of the group (or run): the model's foreground depth
    // range, the stream layout (the group state's cached one when the
    // material has a vertex shader for the mesh kind, else the format's own
    // with the solid-colour shaders), buffers, and one triangle-list draw; a
    // failed draw is drawn again in red, a two-sided one again with the
    // standard culling.
    void DrawGroup(bool depthPass, bool twoSided) const;
};

// The material path: the group's material sets each pass up.
class PCModelDrawable final : public PCDeferredPrimGroup {
public:
    PCModelDrawable() = default;
    PCModelDrawable(PCRenderModel* model_, const ModelInstanceParams* params_, uint16_t rowIndex_,
                    uint16_t groupIndex_, const PrimGroupState* state_, PCMatrixState* matrices_, uint32_t packed_,
                    float sortDepth_, const float (*environment_)[4], const LightSet* lightSet_)
        : PCDeferredPrimGroup(model_, params_, rowIndex_, groupIndex_, state_, matrices_, packed_, sortDepth_),
          environment(environment_),
          lightSet(lightSet_) {}
    PCModelDrawable(PCRenderModel* model_, const ModelInstanceParams* params_, uint16_t rowIndex_,
                    uint16_t groupIndex_, const PrimGroupState* state_, PCMatrixState* matrices_, uint32_t packed_,
                    float sortDepth_, int32_t sortOrder_, const float (*environment_)[4], const LightSet* lightSet_)
        : PCDeferredPrimGroup(model_, params_, rowIndex_, groupIndex_, state_, matrices_, packed_, sortDepth_,
                              sortOrder_),
          environment(environment_),
          lightSet(lightSet_) {}
    void Draw(uint32_t passMask, RenderDrawable* previous) override;
    bool Compare(uint32_t passMask, const RenderDrawable* other) const override;

    const float (*environment)[4] = nullptr;
    const LightSet* lightSet = nullptr;
};

// The legacy path: the device's own shaders and default textures.
class PCDeferredLegacyPrimGroup final : public PCDeferredPrimGroup {
public:
    using PCDeferredPrimGroup::PCDeferredPrimGroup;
    void Draw(uint32_t passMask, RenderDrawable* previous) override;
    bool Compare(uint32_t passMask, const RenderDrawable* other) const override;
};

class PCRenderModelInstance final : public CommonRenderModelInstance, public PCExternalResource {
public:
    PCRenderModelInstance(PCRenderModel* model, PCRenderDevice* device);
    ~PCRenderModelInstance() override;
    // Lives in the engine arena, like the resources it refers to.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    // Queued on the device's deferred-release list (deleted at once without a device).
    void Release() override;
    uint32_t GetMemorySize() const override { return sizeof(*this); }

    PCRenderModel* GetModel() const override { return m_model; }
    // Textures (words 0-3) are arena offsets.
    void SetMaterialWord(uint32_t materialId, uint32_t index, uint32_t value) override;
    // Texture slot 0-3 of the matching groups, given by the texture itself
    // (a render target's textures have no arena offset); null clears it.
    void SetMaterialTexture(uint32_t materialId, uint32_t slot, TextureMap* texture);
    void SetMaterialFade(uint32_t materialId, float fade) override;
    // Also recomputes the pass mask.
    void ReplaceMaterial(uint32_t materialId, IMaterial* material) override;
    IMaterial* FindMaterial(uint32_t materialId) const override;
    void SetMaterialHidden(uint32_t materialId, bool hidden) override;
    void SetUserFlag(uint8_t flag) override { m_userFlag = flag; }
    uint8_t UserFlag() const { return m_userFlag; }
    void SetFade(float fade) override;
    float GetFade() const { return m_activeParams ? m_activeParams->fade : 1.0f; }
    void SetMaterialStencil(uint32_t materialId, const uint32_t* record) override;
    void SetForeground(bool on) override;
    void SetDepthScale(float value) override;
    float GetDepthScale() const override { return m_activeParams ? m_activeParams->depthScale : 0.0f; }
    void SetMaterialSortBias(uint32_t materialId, float bias) override;
    void SetMaterialPath(uint8_t flag) override {
        m_materialPath = flag;
        m_planDirty = true;
    }
    void SetParam(uint32_t index, const float value[4]) override;
    void GetParam(uint32_t index, float value[4]) const override;
    // A value of 0 on an instance that never had one makes no block.
    void SetInstanceValue(float value) override;
    float GetInstanceValue() const override { return m_activeParams ? m_activeParams->instanceValue : 0.0f; }
    void Draw(const ModelDrawContext& context) override;
    void DrawWithMatrices(const float* matrices) override;
    // Every row's groups that are not hidden nor kept out of the colour
    // passes, as triangle lists with the context's world matrix (no level
    // of detail is chosen).
    void CaptureTriangles(ITriangleCapture* capture, const ModelDrawContext& context) const override;
    const uint8_t* GetModelData() const override { return m_model->GetMesh() ? m_model->GetMesh()->modelData : nullptr; }
    PCRenderModelInstance* GetNext() const override { return m_next; }
    void SetNext(PCRenderModelInstance* next) { m_next = next; }
    PCRenderDevice* GetDevice() const override { return m_device; }

    uint32_t PassMask() const { return m_passMask; }
    const PrimGroupState* ActiveStates() const { return m_activeStates; }
    const ModelInstanceParams* ActiveParams() const { return m_activeParams; }
    bool OwnsStates() const { return m_ownStates != nullptr; }
    bool OnFrameCopyList() const { return m_onFrameCopyList; }
    uint32_t LastDrawnFrame() const { return m_lastDrawnFrame; }

    // At each frame start, for the instances on the device's frame-copy list:
    // one not drawn in the last two frames takes its data back into its own
    // arrays and leaves the list (false); otherwise it gets a copy in the
    // new frame's memory (true). `flushAll` treats every instance as old
    // enough: nothing draws any more (FlushFrames).
    bool RefreshFrameCopy(bool flushAll = false);
    PCRenderModelInstance* NextFrameCopy() const { return m_nextFrameCopy; }
    void SetNextFrameCopy(PCRenderModelInstance* next) { m_nextFrameCopy = next; }
    PCRenderModelInstance*& NextFrameCopyLink() { return m_nextFrameCopy; }

private:
    bool Usable() const { return m_model && m_model->IsUsable(); }
    bool Matches(uint32_t group, uint32_t materialId) const;
    bool RecentlyDrawn() const;
    PrimGroupState* MutableStates();
    ModelInstanceParams* MutableParams();
    // Copies of the active arrays in the current frame's memory.
    bool MakeFrameCopy();
    void CopyBack();
    void ComputePassMask();
    void FreeOwnStencils();
    // The plan of every group, rebuilt when a change or a material's new data
    // made it stale; null when there is no memory for it.
    const ModelGroupPlan* DrawPlan();
    const ModelGroupPlan* RebuildDrawPlan();
    // Decides the drawables of a Draw into m_steps (m_stepCount of them) for
    // the rows in range of `distance` and the passes (`passes` as
    // m_stepPasses); false when there is no memory for them. Draw keeps them
    // while the plan, the rows in range and the passes stay the same.
    bool BuildDrawSteps(const ModelGroupPlan* plan, float distance, uint8_t passes, uint8_t shadowFlag);

    // What Draw reads comes first, side by side: instances are drawn by the
    // thousand, each touching as few cache lines as it can.
    PCRenderModel* m_model;
    PCRenderDevice* m_device;
    const PrimGroupState* m_activeStates = nullptr;
    ModelInstanceParams* m_activeParams = nullptr;
    ModelGroupPlan* m_plan = nullptr;
    uint32_t m_lastDrawnFrame = 0;
    uint32_t m_planGeneration = 0;
    uint32_t m_planSerial = 0;  // counts the plan's rebuilds
    ModelDrawStep* m_steps = nullptr;
    uint32_t m_stepCount = 0;
    uint32_t m_stepPlanSerial = 0;
    // The distances at which the same rows are in range as when they were
    // made (both ends included): a Draw inside them keeps the steps.
    float m_stepNear = 0.0f;
    float m_stepFar = -1.0f;
    // What the steps make each Draw: drawables (a reused one counted once)
    // and list nodes, so one frame-memory block holds them all.
    uint32_t m_stepDrawables = 0;
    uint32_t m_stepNodes = 0;
    uint8_t m_stepPasses = 0;  // kStepPass... bits they were made for; 0 = none kept
    bool m_drawn = false;
    bool m_planDirty = true;
    uint8_t m_materialPath = 1;
    // Small models keep their plan here, saving a pointer chase per Draw.
    static constexpr uint32_t kInlinePlanGroups = 8;
    ModelGroupPlan m_inlinePlan[kInlinePlanGroups];

    uint8_t m_userFlag = 0;
    uint32_t m_passMask = 0;
    PrimGroupState* m_ownStates = nullptr;
    ModelInstanceParams* m_ownParams = nullptr;
    bool m_onFrameCopyList = false;
    bool m_frameCopyThisFrame = false;
    uint32_t m_frameCopyFrame = 0;
    PCRenderModelInstance* m_nextFrameCopy = nullptr;
    PCRenderModelInstance* m_next = nullptr;
};

}  // namespace qel
