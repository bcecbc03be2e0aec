#include "ai/area_handle.h"

namespace {
constexpr uint32_t kRefCountMask = 0xFFFFFF;

void AddRef(NavAreaObject* object) {
    if (object != nullptr) object->refCount = (object->refCount & ~kRefCountMask) | ((object->refCount + 1) & kRefCountMask);
}
}  // namespace

AreaHandle::AreaHandle(NavAreaObject* object) : m_object(object) { AddRef(object); }

AreaHandle::AreaHandle(const AreaHandle& other) : m_object(other.m_object) { AddRef(m_object); }

AreaHandle& AreaHandle::operator=(const AreaHandle& other) {
    if (this == &other) return *this;
    NavAreaObject* taken = other.m_object;
    AddRef(taken);
    Release();
    m_object = taken;
    return *this;
}

AreaHandle::~AreaHandle() { Release(); }

void AreaHandle::Release() {
    if (m_object != nullptr && (m_object->refCount & kRefCountMask) != 0) --m_object->refCount;
    m_object = nullptr;
}

void AreaHandle::GetNormal(qel::Vector3& out) const {
    out = IsValid() ? m_object->area->normal : qel::Vector3(0.0f, 0.0f, 1.0f, 0.0f);
    out.w = 0.0f;
}
