#include "sound/sound_definition.h"

#include "data/res/dtp_data_section.h"

bool SOUND_FindDefinition(int32_t id, SoundDefinition* out) {
    if (id <= 0 || id >= static_cast<int32_t>(kDTPStoreSize)) return false;
    const void* data = DTP_GetLoadedData(static_cast<uint32_t>(id));
    const uint32_t size = DTP_GetLoadedDataSize(static_cast<uint32_t>(id));
    if (data == nullptr || size < sizeof(SoundValue)) return false;
    if (out != nullptr) {
        out->id = id;
        out->value = static_cast<const SoundValue*>(data);
        out->span = SectionSpan(data, size);
    }
    return true;
}
