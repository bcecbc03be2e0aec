// Objects the game hands over to be deleted at shutdown: the list is emptied
// after the main loop ends, before the file systems go. Main thread only.
#pragma once
#include <cstdint>

namespace qel {

using GlobalReleaseDestroy = void (*)(void* object);

// Appends an entry; its object is deleted by `destroy` when the list is emptied.
// A null object or routine is not added.
void GlobalReleaseList_Add(void* object, GlobalReleaseDestroy destroy);
// `delete object` when the list is emptied.
template <class T>
void GlobalReleaseList_AddObject(T* object) {
    GlobalReleaseList_Add(object, [](void* p) { delete static_cast<T*>(p); });
}
int32_t GlobalReleaseList_Count();
// Deletes each entry's object, then the entry, in the order they were added;
// entries added while it runs are deleted too. The list is empty afterwards.
void EmptyGlobalReleaseList();

}  // namespace qel
