/*
 * Gathers water-volume markup through an event callback into one list shared by the whole program,
 * which grows until the next start of collection empties it.
 */
#include "frame/markup_collection.h"

#include "frame/water_clock.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_event_callbacks.h"
#include "instance/markup/markup_manager.h"

namespace {

constexpr uint32_t kCollectedMarkupKind = 0x100000;   // the water-volume kind
// Half sizes: an instance at x = 5 is asked about from x = 4 to 6.
const qel::Vector3 kCollectionHalfExtent(1.0f, 1.0f, 1.0f);

std::vector<MarkupCollectionRecord> s_collection;

}  // namespace

void MARKUP_CollectAroundInstance(Instance* instance) {
    VQMarkupManager* manager = GetMarkupManager();
    if (manager == nullptr || instance == nullptr) return;
    const qel::Vector3 centre = instance->position;
    MarkupItem* query = manager->CreateQueryBox(centre, kCollectionHalfExtent);
    if (query == nullptr) return;
    MarkupPointerArray found;
    manager->GatherMarkupItems(found, query, 0, kCollectedMarkupKind);
    // Given back before the empty check, so the early return does not leave the query box behind.
    manager->ReleaseItem(query);
    if (found.count == 0) return;
    MarkupCollectionRecord record;
    record.position = centre;
    record.instance.Set(instance);
    // Only the first hit is kept, and an instance that raises the event twice gets two records.
    record.item = found.items[0];
    s_collection.push_back(record);
}

void MARKUP_StartCollection() {
    INSTANCE_RegisterEventCallback(kWaterEntryEvent, &MARKUP_CollectAroundInstance);
    s_collection.clear();
}

const std::vector<MarkupCollectionRecord>& MARKUP_GetCollection() { return s_collection; }
