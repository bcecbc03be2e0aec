// The drawable of an instance: one model instance per model of the instance's
// object, each with its own fade. An instance gets one at birth when it has
// none and lets go of it at tear-down (its deleting destructor). Least form:
// it keeps the models and their fades; drawing them comes with the model
// renderer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

struct Instance;
struct ObjectModelHeader;

namespace qel {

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

class InstanceDrawable {
public:
    // One model instance per model slot of the instance's object (none without
    // an object); every fade starts at 1.
    explicit InstanceDrawable(Instance* instance);
    ~InstanceDrawable();
    InstanceDrawable(const InstanceDrawable&) = delete;
    InstanceDrawable& operator=(const InstanceDrawable&) = delete;

    // Drawables live on the engine heap with the rest of the instance's parts;
    // `new (std::nothrow)` gives null when it is full.
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, const std::nothrow_t&) noexcept;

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
};

}  // namespace qel
