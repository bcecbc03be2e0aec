// Small operations on the scene's unordered pointer lists, shared by the
// cell, group, light and portal code.
#pragma once
#include "core/containers/dyn_array.h"

namespace qel {

// Takes the first equal item out by moving the last one into its place;
// false when the list does not hold it.
template <class T>
bool RemoveSwap(DynArray<T>& list, const T& item) {
    const int32_t i = list.IndexOf(item);
    if (i < 0) return false;
    list[i] = list[list.Count() - 1];
    list.Resize(list.Count() - 1);
    return true;
}

template <class T>
bool Contains(const DynArray<T>& list, const T& item) {
    return list.IndexOf(item) >= 0;
}

}  // namespace qel
