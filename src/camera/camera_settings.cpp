#include "camera/camera_settings.h"

#include "core/debug/debug_channels.h"
#include "data/res/dtp_data_section.h"
#include "data/res/section_span.h"

namespace {

constexpr int32_t kTransitionMode = 3;

const void* LoadedItem(int32_t id, uint32_t* size) {
    if (id <= 0) return nullptr;
    const void* data = DTP_GetLoadedData(static_cast<uint32_t>(id));
    *size = data != nullptr ? DTP_GetLoadedDataSize(static_cast<uint32_t>(id)) : 0;
    return data;
}

}  // namespace

const CameraSettingsHeader* CAMERA_GetSettingsRecord(int32_t id, int32_t mode) {
    uint32_t size = 0;
    const void* data = LoadedItem(id, &size);
    if (data == nullptr || size < sizeof(int32_t)) return nullptr;
    const auto* header = static_cast<const CameraSettingsHeader*>(data);
    return header->mode == mode ? header : nullptr;
}

bool CAMERA_CheckTransitionSettings(const void* data, uint32_t size, const char** why) {
    const char* reason = nullptr;
    const auto* record = static_cast<const CameraTransitionSettings*>(data);
    if (data == nullptr || size < sizeof(CameraTransitionSettings)) {
        reason = "shorter than a transition record";
    } else if (record->header.mode != kTransitionMode) {
        reason = "not a transition record";
    } else if (!SectionSpan(data, size).Holds(record->pairs.Offset(), record->pairCount, sizeof(CameraTransitionPair),
                                             4)) {
        reason = "its pair list leaves the item";
    }
    if (why != nullptr) *why = reason;
    return reason == nullptr;
}

const CameraTransitionSettings* CAMERA_GetTransitionSettings(int32_t id) {
    uint32_t size = 0;
    const void* data = LoadedItem(id, &size);
    if (data == nullptr) return nullptr;
    const char* why = nullptr;
    if (!CAMERA_CheckTransitionSettings(data, size, &why)) {
        QEL_DPRINTF(g_dcCamera, "camera settings %d not loaded: %s\n", id, why);
        return nullptr;
    }
    return static_cast<const CameraTransitionSettings*>(data);
}
