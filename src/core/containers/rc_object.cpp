#include "core/containers/rc_object.h"

#include "core/fatal/fatal_error.h"
#include "core/memory/allocator.h"

namespace qel {

void RCObject::AddRef() {
    if (m_refCount == INT16_MAX) FatalError("Reference count overflow on object %p", static_cast<void*>(this));
    ++m_refCount;
}

void RCObject::Release() {
    if (--m_refCount <= 0) delete this;
}

void* RCObject::operator new(size_t size) { return GetDefaultAllocator()->Alloc(size, kMemTagMisc); }
void RCObject::operator delete(void* block) { GetDefaultAllocator()->Free(block); }

}  // namespace qel
