#include "data/stream/shared_array.h"

namespace {
qel::DynArray<uint32_t>* s_array = nullptr;
}  // namespace

qel::DynArray<uint32_t>& GetSharedArray() {
    if (!s_array) s_array = new qel::DynArray<uint32_t>();
    return *s_array;
}

bool SharedArrayExists() { return s_array != nullptr; }

void DestroyArrayHolder() {
    delete s_array;  // the array gives its storage back when it owns it
    s_array = nullptr;
}
