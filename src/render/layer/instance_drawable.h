// The drawable of an instance: what the scene asks of a game instance's
// entity (bounds, masks, visibility) and its draw into the current view. One
// model instance per model of the instance's object, each with its own fade.
// An instance gets one at birth when it has none and lets go of it at
// tear-down (its deleting destructor); Release does nothing, the instance
// owns it. Object models do not carry render models yet, so no model
// instance has one to draw: a draw marks the instance drawn and counts it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

#include "render/scene/drawable.h"

struct Instance;
struct ObjectModelHeader;

namespace qel {

class CommonRenderModelInstance;

// Fade (0 shown .. 4096 gone) and fade mode an instance is drawn with.
struct InstanceFade {
    int32_t fade = 0;
    uint8_t mode = 0;
};
// The distance fade of near-faded objects: gone within 480 units of the
// camera, fading in up to 1024; beyond that `fade` stays.
InstanceFade NearFade(InstanceFade fade, float distanceSquared);

// Hides (or shows again) material k + 1 of the model instance for each set
// bit k of `mask`: bit 0 hides material 1.
void ApplyHiddenMaterialMask(CommonRenderModelInstance* modelInstance, uint32_t mask, bool hide);

class InstanceModelInstance {
public:
    explicit InstanceModelInstance(const ObjectModelHeader* model) : m_model(model) {}

    // 1 shows the model fully, 0 not at all.
    void SetFade(float value) { m_fade = value; }
    float GetFade() const { return m_fade; }
    const ObjectModelHeader* GetModel() const { return m_model; }

private:
    const ObjectModelHeader* m_model;
    float m_fade = 1.0f;
};

class InstanceDrawable : public IDrawable {
public:
    // One model instance per model slot of the instance's object (none without
    // an object); every fade starts at 1.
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
    // The instance's own radius around its origin while it is torn down;
    // else none (the models carry no bounds yet).
    bool GetBoundingSphere(Vector4& centre, float& radius) override;
    bool GetBoundingBox(Vector4& minimum, Vector4& maximum) override;
    // 0 while torn down or without a model instance to draw.
    uint32_t GetDrawFlags() override;
    uint32_t GetLightMask() override { return m_lightMask; }
    // Every pass but the reflection views (bit 1) and the third preset (bit 31).
    uint32_t GetViewMask() override;
    // Marks the instance drawn in this view and counts it; false: an
    // instance entity asking to be told is never drawn by this route.
    bool OnVisible() override;
    void Draw(const Matrix4& world, int32_t flag) override;
    // The fade of this draw from the instance's fade value and mode.
    InstanceFade SelectLodAndFade() const;

    Instance* GetInstance() const { return m_instance; }
    int32_t GetModelInstanceCount() const { return m_count; }
    // Null outside 0 .. count - 1.
    InstanceModelInstance* GetModelInstance(int32_t index);
    // Every model instance takes the fade.
    void SetFade(float value);

    // The live drawable of this kind at that address, else null. An instance's
    // drawable slot may hold another kind (a monitor screen) that belongs to
    // someone else and must not be deleted here.
    static InstanceDrawable* FromDrawable(void* drawable);
    // Live drawables of this kind (leak checks in tests).
    static int32_t LiveCount();

private:
    Instance* m_instance;
    InstanceModelInstance* m_models = nullptr;
    int32_t m_count = 0;
    uint32_t m_lightMask = 4;
    // Marks the instance drawn in the current view and counts the draw.
    void MarkDrawn();
};

}  // namespace qel
