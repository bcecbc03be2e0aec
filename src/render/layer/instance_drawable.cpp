#include "render/layer/instance_drawable.h"

#include <unordered_set>

#include <cmath>

#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "render/backend/render_model_instance.h"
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

namespace {
constexpr int32_t kFadeGone = 4096;
constexpr float kNearFadeEnd = 1024.0f;
constexpr float kNearFadeGone = 480.0f;
// Bits of the view mask an instance leaves out: the reflection views and
// the third preset.
constexpr uint32_t kViewMaskReflection = 0x2;
constexpr uint32_t kViewMaskThird = 0x80000000u;

bool TornDown(const Instance* instance) { return (instance->flags & kInstanceFlagTearingDown) != 0; }
}  // namespace

InstanceFade NearFade(InstanceFade fade, float distanceSquared) {
    if (distanceSquared < kNearFadeEnd * kNearFadeEnd) {
        if (distanceSquared < kNearFadeGone * kNearFadeGone) {
            fade.fade = kFadeGone;
        } else {
            fade.fade = static_cast<int32_t>((kNearFadeEnd - std::sqrt(distanceSquared)) * 4096.0f /
                                             (kNearFadeEnd - kNearFadeGone));
            fade.mode = 0;
        }
    }
    if (fade.fade < 0) fade.fade = 0;
    if (fade.fade > kFadeGone) fade.fade = kFadeGone;
    return fade;
}

void ApplyHiddenMaterialMask(CommonRenderModelInstance* modelInstance, uint32_t mask, bool hide) {
    if (modelInstance == nullptr) return;
    for (uint32_t k = 0; k < 32; ++k)
        if ((mask >> k) & 1u) modelInstance->SetMaterialHidden(k + 1, hide);
}

bool InstanceDrawable::GetBoundingSphere(Vector4& centre, float& radius) {
    if (!TornDown(m_instance)) return false;
    centre = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
    radius = m_instance->modelRadius;
    return true;
}

bool InstanceDrawable::GetBoundingBox(Vector4&, Vector4&) { return false; }

uint32_t InstanceDrawable::GetDrawFlags() { return 0; }

uint32_t InstanceDrawable::GetViewMask() { return ~(kViewMaskReflection | kViewMaskThird); }

void InstanceDrawable::MarkDrawn() {
    m_instance->flags3 |= kInstanceFlag3DrawnThisView;
    ++gGT.instanceDrawablesDrawn;
}

bool InstanceDrawable::OnVisible() {
    MarkDrawn();
    return false;
}

InstanceFade InstanceDrawable::SelectLodAndFade() const {
    InstanceFade fade;
    fade.fade = static_cast<int32_t>(m_instance->fade * 4096.0f);
    fade.mode = m_instance->fadeMode;
    if (fade.fade < 0) fade.fade = 0;
    if (fade.fade > kFadeGone) fade.fade = kFadeGone;
    return fade;
}

void InstanceDrawable::Draw(const Matrix4&, int32_t) {
    MarkDrawn();
    const InstanceFade fade = SelectLodAndFade();
    InstanceModelInstance* model = GetModelInstance(m_instance->modelIndex);
    // Nothing to draw: no model, or faded out. The model instances get their
    // render models with the model data.
    if (model == nullptr || fade.fade == kFadeGone) return;
}

}  // namespace qel
