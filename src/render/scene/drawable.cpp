/*
 * Routes heap creation and deletion of drawables through the default allocator, as a matched pair.
 */
#include "render/scene/drawable.h"

#include "core/memory/allocator.h"

namespace qel {

void* IDrawable::operator new(size_t size) { return GetDefaultAllocator()->Alloc(size, kMemTagMisc); }
void IDrawable::operator delete(void* block) { GetDefaultAllocator()->Free(block); }

}  // namespace qel
