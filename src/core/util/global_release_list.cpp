/*
 * Keeps a singly linked list with a tail pointer, so adding is constant-time and emptying runs in
 * insertion order. Add allocates the entries, and EmptyGlobalReleaseList frees them.
 */
#include "core/util/global_release_list.h"

#include <cstddef>

namespace qel {

namespace {

struct ReleaseEntry {
    ReleaseEntry* next;
    void* object;
    GlobalReleaseDestroy destroy;
};

ReleaseEntry* s_first = nullptr;
ReleaseEntry* s_last = nullptr;
int32_t s_count = 0;

}  // namespace

void GlobalReleaseList_Add(void* object, GlobalReleaseDestroy destroy) {
    if (object == nullptr || destroy == nullptr) return;
    auto* entry = new ReleaseEntry{nullptr, object, destroy};
    if (s_last != nullptr) {
        s_last->next = entry;
    } else {
        s_first = entry;
    }
    s_last = entry;
    ++s_count;
}

int32_t GlobalReleaseList_Count() { return s_count; }

void EmptyGlobalReleaseList() {
    while (ReleaseEntry* entry = s_first) {
        s_first = entry->next;
        // Without this, an Add from the last destroy call would link behind the removed entry and
        // leave s_first null, so the new object would never be destroyed.
        if (s_first == nullptr) s_last = nullptr;
        --s_count;
        // Unlinked first: a destructor may add entries of its own.
        entry->destroy(entry->object);
        delete entry;
    }
}

}  // namespace qel
