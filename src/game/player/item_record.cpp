/*
 * Reads an item's data in two ways: bounds-checked bytes of its object's loaded section, and
 * records the instance itself hands back when queried. The word and half readers go through the
 * byte reader, so its range test guards both. One more routine posts the animation request to an
 * item.
 */
#include "game/player/item_record.h"

#include <cstring>

#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"
#include "core/containers/scratch.h"
#include "instance/messages/instance_message.h"

const uint8_t* ItemObjectBytes(const Instance* item, uint32_t offset, uint32_t size) {
    if (item == nullptr || item->objectData == nullptr || item->object == nullptr || item->object->objectData == nullptr)
        return nullptr;
    const auto* begin = static_cast<const uint8_t*>(item->object->objectData);
    const auto* data = static_cast<const uint8_t*>(item->objectData);
    const uint64_t end = item->object->dataSize;
    if (data < begin) return nullptr;
    // The offset counts from the instance's own data, not from the section start: data 100 bytes
    // in with offset 24 gives 124. Testing size against end - at, once at is known to be within
    // end, keeps the subtraction from wrapping.
    const uint64_t at = static_cast<uint64_t>(data - begin) + offset;
    if (at > end || size > end - at) return nullptr;
    return begin + at;
}

int32_t ItemObjectWord(const Instance* item, uint32_t offset, int32_t fallback) {
    const uint8_t* p = ItemObjectBytes(item, offset, 4);
    if (p == nullptr) return fallback;
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

int32_t ItemObjectHalf(const Instance* item, uint32_t offset, int32_t fallback) {
    const uint8_t* p = ItemObjectBytes(item, offset, 2);
    if (p == nullptr) return fallback;
    // Read unsigned, so the bytes FF FF give 65535 and not -1.
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

ItemRecord* ITEM_GetRecord(Instance* item) {
    return item != nullptr ? reinterpret_cast<ItemRecord*>(INSTANCE_Query(item, kItemQueryRecord)) : nullptr;
}

ItemUseData* ITEM_GetUseData(Instance* item) {
    return item != nullptr ? reinterpret_cast<ItemUseData*>(INSTANCE_Query(item, kItemQueryUseData)) : nullptr;
}

void ITEM_PostAnimRequest(Instance* item, bool in, Instance* owner, uint8_t anim) {
    if (item == nullptr) return;
    auto* data = static_cast<ItemAnimRequestData*>(qel::ScratchRing_Alloc(sizeof(ItemAnimRequestData)));
    data->flags[0] = 0;
    data->flags[1] = 0;
    data->flags[2] = in ? 1 : 0;
    data->owner = owner;
    data->anim = anim;
    INSTANCE_PostMessage(item, kItemMessageAnimRequest, reinterpret_cast<uintptr_t>(data));
}
