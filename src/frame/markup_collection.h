// The markup collection of a level: when an instance raises the water-entry
// event, the markup item of the water-volume kind around its position is
// collected with the instance. A level that is prepared registers the
// collection callback and empties the list. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

struct Instance;
struct MarkupItem;

struct MarkupCollectionRecord {
    qel::Vector3 position;          // the centre of the box that was asked
    qel::InstanceHandle instance;
    MarkupItem* item = nullptr;     // a pool item of the markup manager
};

// The collection callback: without a markup manager, or with no item of the
// kind in the box, nothing is collected.
void MARKUP_CollectAroundInstance(Instance* instance);
// Registers the callback for the water-entry event (once) and empties the list.
void MARKUP_StartCollection();
const std::vector<MarkupCollectionRecord>& MARKUP_GetCollection();
