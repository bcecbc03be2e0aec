// An object's engagement points come from its object data: any bytes are
// read as the list query 85 answers (its references relative to the data),
// and a list accepted always lies, with its required-object lists, inside
// them; the point tests read nothing else.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "data/objects/object_tracker.h"
#include "game/player/engage_interaction.h"
#include "game/player/player_components.h"
#include "instance/record/instance.h"

namespace {

uint8_t* g_data = nullptr;

uintptr_t PointsQuery(Instance*, int32_t query) {
    return query == kQueryEngagementPoints ? reinterpret_cast<uintptr_t>(g_data) : 0;
}

// A reference word of the input (relative to the data) made an arena offset.
void Rebase(uint8_t* data, size_t size, size_t at) {
    if (at + 4 > size) return;
    uint32_t v = 0;
    std::memcpy(&v, data + at, 4);
    if (v != 0) v += qel::ArenaOffsetOf(data);
    std::memcpy(data + at, &v, 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    // Exactly the input bytes in the arena, so a read past them is caught.
    g_data = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(size, qel::kMemTagMisc));
    if (g_data == nullptr) return 0;
    std::memcpy(g_data, bytes, size);
    Rebase(g_data, size, 4);
    for (size_t p = 12; p + sizeof(EngagementPointRecord) <= size; p += sizeof(EngagementPointRecord))
        Rebase(g_data, size, p + offsetof(EngagementPointRecord, required));
    ObjectTrackerEntry object;
    object.objectData = g_data;
    object.dataSize = static_cast<uint32_t>(size);
    Instance instance;
    instance.object = &object;
    instance.queryHandler = &PointsQuery;
    const EngagementPointList list = ENGAGE_GetPointList(&instance);
    const auto* begin = reinterpret_cast<const uint8_t*>(list.points);
    if (list.count != 0 && (begin < g_data || begin + list.count * sizeof(EngagementPointRecord) > g_data + size))
        __builtin_trap();
    for (uint32_t i = 0; i < list.count && i < 64; ++i) {
        Instance* item = nullptr;
        (void)ENGAGE_TestInteraction(list.points[i], nullptr, qel::Vector3(1.0f, 2.0f, 3.0f), &item);
    }
    qel::Vector3 points[kEngageMaxSensedPoints];
    (void)PlayerEngagement::GetEngagementPoints(&instance, kEngageMaxSensedPoints, points);
    (void)PlayerEngagement::HasAlwaysSensedPoint(&instance);
    (void)PlayerEngagement::NeedsSightRay(&instance);
    (void)PlayerEngagement::FilterEngageable(nullptr, &instance);
    qel::GetDefaultAllocator()->Free(g_data);
    g_data = nullptr;
    return 0;
}
