// Drawables of models that are not game instances: the unit objects and
// placed objects of a loaded unit's level data (one model instance each, one
// scene entity each, made by the unit stream-in and released with the unit)
// and the model particles of effects (one per particle).
#pragma once
#include <cstdint>

#include "render/scene/drawable.h"

struct Instance;
struct LevelUnitObject;
struct ObjectModelHeader;

namespace qel {

struct GroupObjectData;
class IMatrixState;
class PCRenderModel;
class PCRenderModelInstance;

// One model instance of one render model and its matrix state. Without a
// device or the model there is no model instance: nothing is drawn and the
// box is absent.
class RMIDrawableBase : public IDrawable {
public:
    explicit RMIDrawableBase(PCRenderModel* model);
    ~RMIDrawableBase() override;
    RMIDrawableBase(const RMIDrawableBase&) = delete;
    RMIDrawableBase& operator=(const RMIDrawableBase&) = delete;

    void Release() override { delete this; }
    bool GetBoundingSphere(Vector4&, float&) override { return false; }
    bool GetBoundingBox(Vector4& minimum, Vector4& maximum) override;
    uint32_t GetDrawFlags() override;
    uint32_t GetLightMask() override { return 0xFFFFFFFFu; }
    uint32_t GetViewMask() override { return 0xFFFFFFFFu; }
    // The matrix state is filled once a frame, whatever number of views
    // draws the model.
    void Draw(const Matrix4& world, int32_t flag) override;
    void DrawToCapture(CapturedModel* capture, const Matrix4& world) override;

    // Each non-zero word i becomes material word i of every material; zero
    // words keep the model's own value.
    void SetMaterialWords(const uint32_t words[4]);
    PCRenderModelInstance* GetModelInstance() const { return m_modelInstance; }
    IMatrixState* GetMatrixState() const { return m_matrixState; }

protected:
    void FillOnce(const Matrix4& world);

    PCRenderModelInstance* m_modelInstance = nullptr;
    IMatrixState* m_matrixState = nullptr;
};

// A unit object of the level data: lit by unit lights only (mask 2); with a
// view-mask byte of 0 it is left out of preset-2 views.
class UnitObjectDrawable final : public RMIDrawableBase {
public:
    explicit UnitObjectDrawable(const LevelUnitObject* unitObject);
    uint32_t GetLightMask() override { return 2; }
    uint32_t GetViewMask() override;

private:
    const LevelUnitObject* m_unitObject;
};

// A placed object: drawn with its own matrix, culled with its alternate
// transform when it has one (that transform's scale stretches the box).
class IMFObjectDrawable final : public RMIDrawableBase {
public:
    explicit IMFObjectDrawable(GroupObjectData* object);
    bool GetBoundingBox(Vector4& minimum, Vector4& maximum) override;
    uint32_t GetLightMask() override;
    uint32_t GetViewMask() override { return m_viewMask; }
    void Draw(const Matrix4& world, int32_t flag) override;
    void DrawToCapture(CapturedModel* capture, const Matrix4& world) override;

    // The matrix the object's scene entity takes: the alternate transform
    // when present, else the object's own.
    Matrix4 GetTransform() const;
    // Moves the object's matrix and its alternate transform by delta.
    void ShiftPosition(const Vector3& delta);

private:
    Matrix4 OwnMatrix() const;
    GroupObjectData* m_object;
    uint32_t m_viewMask = 0xFFFFFFFFu;
};

// The render model a placed object's model record names (kind 2), or null.
PCRenderModel* PlacedObjectRenderModel(const GroupObjectData* object);

// One particle of an effect drawn as a model. A hidden mask of -1 draws
// nothing; the colour's alpha byte sets every material's alpha.
class ModelParticleDrawable final : public IDrawable {
public:
    // With an instance, its current model's parameters 0..7 are copied.
    ModelParticleDrawable(const ObjectModelHeader* objectModel, int32_t hiddenMask, Instance* instance);
    ~ModelParticleDrawable() override;
    ModelParticleDrawable(const ModelParticleDrawable&) = delete;
    ModelParticleDrawable& operator=(const ModelParticleDrawable&) = delete;

    void Release() override { delete this; }
    // Centred on the particle with the object model's radius.
    bool GetBoundingSphere(Vector4& centre, float& radius) override;
    bool GetBoundingBox(Vector4&, Vector4&) override { return false; }
    uint32_t GetDrawFlags() override;
    uint32_t GetLightMask() override { return 4; }
    uint32_t GetViewMask() override { return 0xFFFFFFFFu; }
    // Refills the matrix state at every draw: each particle of a frame draws
    // with its own matrix.
    void Draw(const Matrix4& world, int32_t flag) override;

    virtual const uint8_t* GetColour() { return m_colour; }
    // Four bytes (red, green, blue, alpha) the particle owns, or null.
    virtual void SetColour(const uint8_t* colour) { m_colour = colour; }
    PCRenderModelInstance* GetModelInstance() const { return m_modelInstance; }
    IMatrixState* GetMatrixState() const { return m_matrixState; }
    const ObjectModelHeader* GetObjectModel() const { return m_objectModel; }

private:
    const ObjectModelHeader* m_objectModel;
    PCRenderModelInstance* m_modelInstance = nullptr;
    int32_t m_hiddenMask;
    const uint8_t* m_colour = nullptr;
    IMatrixState* m_matrixState = nullptr;
};

}  // namespace qel
