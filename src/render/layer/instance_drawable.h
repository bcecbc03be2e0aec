// The drawable of an instance: what the scene asks of a game instance's
// entity (bounds, masks, visibility) and its draw into the current view. One
// model instance per model of the instance's object (none where the model has
// no render model), one matrix state that carries the instance's matrices to
// the device. An instance gets one at birth when it has none and lets go of
// it at tear-down (its deleting destructor); Release does nothing, the
// instance owns it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

#include "render/scene/drawable.h"

struct Instance;
struct ObjectModelHeader;
struct ObjectModelRenderTable;

namespace qel {

class CommonRenderModelInstance;
class IMatrixState;
class PCMaterial;
class PCRenderDevice;
class PCRenderModel;
class PCRenderModelInstance;

// Fade (0 shown .. 4096 gone) and fade mode an instance is drawn with.
struct InstanceFade {
    int32_t fade = 0;
    uint8_t mode = 0;
};
// The distance fade of near-faded objects: gone within 480 units of the
// camera, fading in up to 1024; beyond that `fade` stays.
InstanceFade NearFade(InstanceFade fade, float distanceSquared);

// The render model of that render resource id, when the device has loaded
// it (null for 0, an unknown id or one still loading).
PCRenderModel* FindRenderModel(uint32_t id);
// The material of that resource id once its record is in (null for 0, an
// unknown id or one still loading).
PCMaterial* FindRenderMaterial(uint32_t id);
// The float the instance's current model (its `modelIndex` slot) reports
// through GetModelScalar; false when the instance has no instance drawable
// or that slot draws no render model.
bool GetInstanceModelScalar(const Instance* instance, float& out);
// The render model instance of the instance's current model slot (null
// without a drawable, a slot or a render model).
CommonRenderModelInstance* GetInstanceRenderModel(const Instance* instance);
// The scene's draw flags of a render model's flag word: 0x40 lit (bit 31),
// 0x01 casts shadows (bit 30), 0x80 lit at its own point (bit 0).
uint32_t ModelWordDrawFlags(uint32_t word);

// Hides (or shows again) material k + 1 of the model instance for each set
// bit k of `mask`: bit 0 hides material 1.
void ApplyHiddenMaterialMask(CommonRenderModelInstance* modelInstance, uint32_t mask, bool hide);

// Fills matrices 1 .. count - 1 of `state` with the skin matrices of the
// model's bones: each bone's world matrix moved by its accumulated bind
// position (its pivot plus its parent's). Bones past the model's table get
// the identity; at most 256 bones, parents below their own bone (a parent
// that is not counts as a root). `previous` may be null; the device's matrix
// states keep no previous matrices, so it changes nothing there.
void ComputeSkinMatrices(const ObjectModelRenderTable* model, const Matrix4* bones, const Matrix4* previous,
                         int32_t count, IMatrixState* state);

// Sets bit i of `mask` for each bone i of the model whose geometry record
// counts anything, then, in bone order, the bit of each marked bone's parent
// (one level). Parents at or past the bone count or the mask's bits, and
// bones past them, are skipped.
void MarkUsedBoneMask(const ObjectModelRenderTable* model, uint32_t* mask, uint32_t maskBits);

// Readies the render instance's parameter block with the parameters the game
// handed to the instance's model set; slots whose value is unchanged are not
// written. Nothing without a model set.
void CopyModelSetParameters(const Instance* instance, CommonRenderModelInstance* render);

// One model slot of the instance's object: the object model, the render
// model instance drawn for it (null: the model has no render model) and what
// the drawable keeps beside it. The fade is the slot's overall one (1 shown).
class InstanceModelInstance {
public:
    InstanceModelInstance(const ObjectModelHeader* model, PCRenderModelInstance* render);
    ~InstanceModelInstance();
    InstanceModelInstance(const InstanceModelInstance&) = delete;
    InstanceModelInstance& operator=(const InstanceModelInstance&) = delete;

    // 1 shows the model fully, 0 not at all.
    void SetFade(float value);
    float GetFade() const { return m_fade; }
    const ObjectModelHeader* GetModel() const { return m_model; }
    PCRenderModelInstance* Render() const { return m_render; }
    // The render model's flag word: bit 31 lit, bit 30 casts shadows, bit 0
    // lit at its own lighting point (the first word of its model data).
    uint32_t FlagWord() const;
    // One bit per bone of a skinned render model (bit i: bone i draws);
    // null for a model without bones.
    uint32_t* BoneMask() { return m_boneMask; }
    uint32_t BoneMaskBits() const { return m_boneMaskBits; }
    void SetOptionWord(uint32_t value) { m_optionWord = value; }
    uint32_t OptionWord() const { return m_optionWord; }
    void SetCameraAnchored(bool on) { m_cameraAnchored = on; }
    bool CameraAnchored() const { return m_cameraAnchored; }

private:
    const ObjectModelHeader* m_model;
    PCRenderModelInstance* m_render;
    uint32_t* m_boneMask = nullptr;
    uint32_t m_boneMaskBits = 0;
    uint32_t m_optionWord = 0;
    float m_fade = 1.0f;
    bool m_cameraAnchored = false;
};

// InstanceDrawable's flag word: the instance rides on a player that holds it.
inline constexpr uint32_t kDrawableHeldByPlayer = 0x8;

class InstanceDrawable : public IDrawable {
public:
    // One model slot per model of the instance's object (none without an
    // object), each with a model instance when its model names a render model
    // the device has; every fade starts at 1. With the object's used-bone
    // flag the bones that carry geometry (and their parents) are marked.
    explicit InstanceDrawable(Instance* instance);
    ~InstanceDrawable() override;
    InstanceDrawable(const InstanceDrawable&) = delete;
    InstanceDrawable& operator=(const InstanceDrawable&) = delete;

    // Drawables live on the engine heap with the rest of the instance's parts;
    // `new (std::nothrow)` gives null when it is full.
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, const std::nothrow_t&) noexcept;

    // The scene's operations.
    void Release() override {}
    bool GetBoundingSphere(Vector4& centre, float& radius) override;
    bool GetBoundingBox(Vector4& minimum, Vector4& maximum) override;
    uint32_t GetDrawFlags() override;
    uint32_t GetLightMask() override { return m_lightMask; }
    uint32_t GetViewMask() override;
    // Marks the instance drawn in this view and counts it; false: an
    // instance entity asking to be told is never drawn by this route.
    bool OnVisible() override;
    void Draw(const Matrix4& world, int32_t flag) override;
    // The position of the object's lighting marker; false without one.
    bool GetLightingPoint(Vector4& point) override;

    // The fade of this draw from the instance's fade value and mode, the
    // near fade and the distance LOD (which may change the current model).
    InstanceFade SelectLodAndFade();
    // Fills the matrix state for `model` unless it is current this frame and
    // `force` is false: its bone matrices (the previous ones only with
    // `usePrevious`) or, for a model without bones, `world`.
    void FillMatrixState(const Matrix4& world, const ObjectModelHeader* model, InstanceModelInstance* modelInstance,
                         bool usePrevious, bool force);

    Instance* GetInstance() const { return m_instance; }
    int32_t GetModelInstanceCount() const { return m_count; }
    // Null outside 0 .. count - 1.
    InstanceModelInstance* GetModelInstance(int32_t index);
    // Every model instance takes the fade.
    void SetFade(float value);
    IMatrixState* GetMatrixState() const { return m_matrixState; }
    bool BoneZeroUsed() const { return m_boneZeroUsed; }
    // The owner's word about how the instance is drawn (kDrawable...).
    uint32_t GetFlagWord() const { return m_flagWord; }
    void SetFlagWord(uint32_t word) { m_flagWord = word; }

    // Set while a sky terrain group was prepared in the scene render being
    // drawn: camera-anchored objects are then left to the sky.
    static void SetSkySuppressed(bool on);

    // The live drawable of this kind (or one derived from it, a monitor
    // screen) at that address, else null. An instance's drawable slot may
    // hold another kind that belongs to someone else and must not be deleted
    // here.
    static InstanceDrawable* FromDrawable(void* drawable);
    // Live drawables of this kind (leak checks in tests).
    static int32_t LiveCount();

private:
    Instance* m_instance;
    InstanceModelInstance* m_models = nullptr;
    int32_t m_count = 0;
    IMatrixState* m_matrixState = nullptr;
    uint16_t m_unused = 0;
    bool m_boneZeroUsed = true;
    float* m_extraVectors = nullptr;
    uint32_t m_lightMask = 4;
    uint32_t m_flagWord = 0;
    // Marks the instance drawn in the current view and counts the draw.
    void MarkDrawn();
    void MarkUsedBones();
    // The matrix state for a model with `n` bones from the instance's bones
    // (from bone 0 or the first bone), or from `world` when n is 0.
    void LoadMatrices(const Matrix4& world, const ObjectModelRenderTable* render, int32_t n);
    // The bone box forms of GetBoundingBox.
    bool FreeBonesBox(const ObjectModelRenderTable* render, PCRenderModel* model, Vector4& minimum, Vector4& maximum);
    bool AnimatedBox(const ObjectModelRenderTable* render, PCRenderModel* model, Vector4& minimum, Vector4& maximum);
};

}  // namespace qel
