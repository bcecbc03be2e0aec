// References of an object's data followed only when what they name lies
// whole inside that object's data: the address is formed from the offset
// without following it (an offset past the arena would take the arena's
// fatal path), then checked against the object's range.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/memory/arena.h"
#include "core/memory/ref32.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"

// Whether [p, p + bytes) lies inside the instance's object data.
inline bool OBJDATA_Contains(const Instance* instance, const void* p, size_t bytes) {
    const ObjectTrackerEntry* object = instance != nullptr ? instance->object : nullptr;
    if (p == nullptr || object == nullptr || object->objectData == nullptr) return false;
    const auto base = reinterpret_cast<uintptr_t>(object->objectData);
    const auto at = reinterpret_cast<uintptr_t>(p);
    return at >= base && at - base <= object->dataSize && object->dataSize - (at - base) >= bytes;
}

// The records `ref` names when `count` records of `size` bytes (sizeof(T)
// by default) fit inside the object data; null for a null reference, a count
// of 0, records that leave the data or a reference not aligned for T (the
// writers align every record; only damaged data names one that is not).
template <typename T>
const T* OBJDATA_Ref(const Instance* instance, qel::Ref32<T> ref, uint32_t count = 1, size_t size = sizeof(T)) {
    if (ref.Offset() == 0 || count == 0 || size == 0 || count > SIZE_MAX / size) return nullptr;
    const auto at = reinterpret_cast<const uint8_t*>(qel::ArenaBase() + ref.Offset());
    if constexpr (!std::is_void_v<T>)
        if (reinterpret_cast<uintptr_t>(at) % alignof(T) != 0) return nullptr;
    const auto* p = reinterpret_cast<const T*>(at);
    return OBJDATA_Contains(instance, p, static_cast<size_t>(count) * size) ? p : nullptr;
}
