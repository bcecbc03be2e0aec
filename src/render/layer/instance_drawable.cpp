#include "render/layer/instance_drawable.h"

#include <unordered_set>

#include "core/memory/allocator.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/instance.h"

namespace qel {

namespace {

std::unordered_set<const void*>& Live() {
    static std::unordered_set<const void*> live;
    return live;
}

const ObjectDefinition* DefinitionOf(const Instance* instance) {
    if (instance == nullptr || instance->object == nullptr) return nullptr;
    return static_cast<const ObjectDefinition*>(instance->object->objectData);
}

}  // namespace

void* InstanceDrawable::operator new(size_t size, const std::nothrow_t&) noexcept {
    return GetDefaultAllocator()->Alloc(size, kMemTagMisc);
}
void InstanceDrawable::operator delete(void* block) noexcept {
    if (block != nullptr) GetDefaultAllocator()->Free(block);
}
void InstanceDrawable::operator delete(void* block, const std::nothrow_t&) noexcept {
    InstanceDrawable::operator delete(block);
}

InstanceDrawable::InstanceDrawable(Instance* instance) : m_instance(instance) {
    const ObjectDefinition* def = DefinitionOf(instance);
    const int32_t count = def != nullptr && def->modelCount > 0 ? def->modelCount : 0;
    if (count > 0) {
        void* block = GetDefaultAllocator()->Alloc(sizeof(InstanceModelInstance) * static_cast<size_t>(count),
                                                   kMemTagMisc);
        // Without room the drawable simply has no models to show.
        if (block != nullptr) {
            m_models = static_cast<InstanceModelInstance*>(block);
            const Ref32<ObjectModelHeader>* slots = def->models.Get();
            for (int32_t i = 0; i < count; ++i)
                ::new (static_cast<void*>(m_models + i))
                    InstanceModelInstance(slots != nullptr ? slots[i].Get() : nullptr);
            m_count = count;
        }
    }
    Live().insert(this);
}

InstanceDrawable::~InstanceDrawable() {
    Live().erase(this);
    if (m_models != nullptr) GetDefaultAllocator()->Free(m_models);
}

InstanceModelInstance* InstanceDrawable::GetModelInstance(int32_t index) {
    return index >= 0 && index < m_count ? m_models + index : nullptr;
}

void InstanceDrawable::SetFade(float value) {
    for (int32_t i = 0; i < m_count; ++i) m_models[i].SetFade(value);
}

InstanceDrawable* InstanceDrawable::FromDrawable(void* drawable) {
    return drawable != nullptr && Live().count(drawable) != 0 ? static_cast<InstanceDrawable*>(drawable) : nullptr;
}

int32_t InstanceDrawable::LiveCount() { return static_cast<int32_t>(Live().size()); }

}  // namespace qel
