// The model instance as the rest of the engine sees it: one drawn copy of a
// render model with its own look per primitive group. The backend's instance
// implements these operations; callers that only change an instance's look or
// ask it to draw hold it through this interface.
#pragma once
#include <cstdint>
#include <cstring>

#include "render/backend/formats/mesh_format.h"
#include "render/backend/pc_internal_resource.h"

namespace qel {

class IMaterial;
class ITriangleCapture;
class PCMatrixState;
class PCRenderDevice;
class RenderMesh;

// What the game's drawables pass to Draw: the matrix state's first matrix is
// the world matrix.
struct ModelDrawContext {
    uint32_t word0 = 0;
    PCMatrixState* matrices = nullptr;
};

// The parameter slots a body model's shading reads. Slots 0-2 hold three rows
// of region values (first, second per region, two regions a row, regions 2-7
// in order), each a region's mean over the bones it covers; they come to the
// model through the instance's model set, whose slots the drawable copies in
// when it draws. Slot 4, past the model set's, holds the tint the body takes
// from its surroundings, handed to the model instance itself.
constexpr uint32_t kBodyShadeRegionParam = 0;
constexpr uint32_t kBodyShadeRegionParams = 3;
constexpr uint32_t kBodyShadeRegionsPerParam = 2;
constexpr uint32_t kBodyShadeTintParam = 4;

// The handle the game keeps for a drawn model (made by the render device's
// CreateModelInstance, given back with Release).
class RenderModelInstance {
protected:
    // Instances go through Release, never a delete of this handle.
    ~RenderModelInstance() = default;
};

// The operations every platform's instance answers, in a fixed order; the
// resource operations (Release, GetMemorySize, ReceiveData, GetData, Resolve,
// the empty restart hook and the destructor) come first, from RenderResource.
// Every per-material operation takes a material id: the groups whose row
// names it, or whose row id is 0 and whose current material's own id is it;
// kMaterialIdAll (-1) takes every group.
class CommonRenderModelInstance : public RenderModelInstance, public RenderResource {
public:
    virtual RenderMesh* GetModel() const = 0;
    // Word `index` (0-3 textures, 4 fade bits, 5 render flags) of each
    // matching group; an index outside 0-5 is ignored.
    virtual void SetMaterialWord(uint32_t materialId, uint32_t index, uint32_t value) = 0;
    // Clamped to 0..1.
    virtual void SetMaterialFade(uint32_t materialId, float fade) = 0;
    // Resets each matching group to `material` (null: the row's own) with the
    // row's textures and fade 1.
    virtual void ReplaceMaterial(uint32_t materialId, IMaterial* material) = 0;
    virtual IMaterial* FindMaterial(uint32_t materialId) const = 0;
    virtual void SetMaterialHidden(uint32_t materialId, bool hidden) = 0;
    virtual void SetUserFlag(uint8_t flag) = 0;
    virtual void SetFade(float fade) = 0;
    // Copies the eleven words into each matching group's record, or drops it (null).
    virtual void SetMaterialStencil(uint32_t materialId, const uint32_t* record) = 0;
    // The model's foreground flag: every instance of the model changes.
    virtual void SetForeground(bool on) = 0;
    virtual void SetDepthScale(float value) = 0;
    virtual float GetDepthScale() const = 0;
    virtual void SetMaterialSortBias(uint32_t materialId, float bias) = 0;
    virtual void SetMaterialPath(uint8_t flag) = 0;
    // Indices outside 0-7 are ignored (GetParam then gives zeros).
    virtual void SetParam(uint32_t index, const float value[4]) = 0;
    virtual void GetParam(uint32_t index, float value[4]) const = 0;
    // The one float the game hands this drawn copy for itself (the player's
    // model value), kept in its parameter block; 0 until set.
    virtual void SetInstanceValue(float value) = 0;
    virtual float GetInstanceValue() const = 0;
    // Draw with the device's scratch matrix state, loaded with the model's
    // matrix count from `matrices` (16 floats each).
    virtual void DrawWithMatrices(const float* matrices) = 0;
    // Files this frame's drawables into the current scene.
    virtual void Draw(const ModelDrawContext& context) = 0;
    virtual void CaptureTriangles(ITriangleCapture* capture, const ModelDrawContext& context) const = 0;
    virtual const uint8_t* GetModelData() const = 0;
    // The float the current model reports from its model data (0 without
    // model data); see kMeshModelDataScalar.
    float GetModelScalar() const {
        const uint8_t* data = GetModelData();
        float value = 0.0f;
        if (data != nullptr) std::memcpy(&value, data + kMeshModelDataScalar, sizeof value);
        return value;
    }
    // The next link of the list the instance's owner keeps.
    virtual CommonRenderModelInstance* GetNext() const = 0;
    virtual PCRenderDevice* GetDevice() const = 0;
};

}  // namespace qel
