/*
 * Answers small questions by reading the object data header in place, and writes one header byte.
 * A family id counts only when the header carries the family tag, while flag bit 2 is tested
 * whether or not the tag is there. The instance forms only fetch the data or the stamp and pass it
 * to the forms that hold the rule.
 */
#include "objects/family/family_queries.h"

#include "core/tracker/game_tracker.h"
#include "data/objects/stream_objects.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "data/objects/object_data.h"

bool OBJECT_HasFamily(const void* objectData, uint16_t family) {
    if (objectData == nullptr) return false;
    const auto* header = static_cast<const ObjectData*>(objectData);
    return header->tag == kObjectDataTag && header->familyId == family;
}

bool OBJECT_IsSpecialFamily(const Instance* instance) {
    return instance != nullptr && OBJECT_IsSpecialFamilyData(instance->objectData);
}

bool OBJECT_IsSpecialFamilyData(const void* objectData) {
    if (objectData == nullptr) return false;
    const auto* data = static_cast<const ObjectData*>(objectData);
    if (data->tag == kObjectDataTag && (data->familyId == 6 || data->familyId == 47 || data->familyId == 79)) return true;
    return (data->flags & 0x4) != 0;
}

bool INSTANCE_FamilyDelayElapsed(const Instance* instance) {
    const auto* record = static_cast<const FamilyStampRecord*>(INSTANCE_GetFamilyData(instance));
    if (record == nullptr) return false;
    return INSTANCE_DelayElapsedSince(instance, record->stamp);
}

bool INSTANCE_DelayElapsedSince(const Instance* instance, uint32_t stamp) {
    if (instance == nullptr || instance->objectData == nullptr) return false;
    const uint32_t since = gGT.gameTimeMs - stamp;   // unsigned: the counter may wrap
    if (since == 0) return true;
    // Milliseconds times 0.03 give 1/30 s units, so 1000 ms is 30. With a delay of 30 the
    // threshold is 27 units: 900 ms is about the edge and 901 ms (27.03) passes.
    const float frames = static_cast<float>(since) * 0.03f;
    const float delay = static_cast<const ObjectData*>(instance->objectData)->delay;
    return frames > 0.9f * delay;
}

void OBJECT_SetSettingByte(void* objectData, uint8_t value) {
    if (objectData != nullptr) static_cast<ObjectData*>(objectData)->setting = value;
}

uint32_t OBJECT_GetTestMask(int32_t objectId, uint32_t filter, uint32_t excluded, uint32_t triggers) {
    if (objectId <= 0) return kObjectTestMarked;
    uint32_t mask = 0;
    if (const void* data = STREAM_GetLoadedObjectData(objectId)) {
        const auto* header = static_cast<const ObjectData*>(data);
        mask |= kObjectTestLoaded;
        if (header->tag == kObjectDataTag) mask |= kObjectTestFamilyData;
        if ((header->flags & 0x4) != 0) mask |= kObjectTestFlagBit2;
    }
    mask &= filter;
    // Triggers are looked up after the filter, so a filtered-out trigger drops nothing. Mask 3
    // with excluded 1 and triggers 2 leaves 2, returned as 0x80000002.
    if ((mask & triggers) != 0) mask &= ~excluded;
    return mask | kObjectTestMarked;
}
