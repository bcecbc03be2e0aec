// Data-table items loaded as a resource file's loader loads them, for tests
// that read settings records and tables by data id.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "camera/camera_settings.h"
#include "data/res/dtp_data_section.h"

namespace testsupport {

// Item `id` of `subType` holding `size` bytes; the loaded copy's address is
// DTP_GetLoadedData(id). False when the store refused it.
inline bool LoadDtpItem(uint32_t id, uint8_t subType, const void* bytes, uint32_t size) {
    DTPDataSection section;
    bool skip = false;
    if (section.StartTypedResource(id, subType, 0, size, &skip) != static_cast<int32_t>(id)) return false;
    section.HandleResourceData(static_cast<int32_t>(id), bytes, size, 0);
    ResSectionRecord record{};
    record.dataSize = size;
    record.type = 7;
    record.subTypeAndFixupSize = static_cast<uint32_t>(subType) << 1;
    record.id = id;
    section.HandleResourceLoaded(static_cast<int32_t>(id), record);
    return DTP_GetLoadedData(id) != nullptr;
}

// A camera settings item of `size` bytes (at least 16) naming `mode`.
inline bool LoadCameraSettingsItem(uint32_t id, int32_t mode, uint32_t size = 16) {
    std::vector<uint8_t> bytes(size < 16 ? 16 : size, 0);
    for (int32_t i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(mode) >> (8 * i));
    return LoadDtpItem(id, 60, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// A transition settings record: the default duration and the pairs, the pair
// list behind the record inside the item, its pointer slot fixed up as the
// loader would.
inline bool LoadTransitionSettingsItem(uint32_t id, float defaultDuration,
                                       const std::vector<CameraTransitionPair>& pairs) {
    const uint32_t size = static_cast<uint32_t>(sizeof(CameraTransitionSettings) + pairs.size() * sizeof(CameraTransitionPair));
    std::vector<uint8_t> bytes(size, 0);
    CameraTransitionSettings record{};
    record.header.mode = 3;
    record.defaultDuration = defaultDuration;
    record.pairCount = static_cast<uint32_t>(pairs.size());
    std::memcpy(bytes.data(), &record, sizeof record);
    if (!pairs.empty())
        std::memcpy(bytes.data() + sizeof record, pairs.data(), pairs.size() * sizeof(CameraTransitionPair));
    if (!LoadDtpItem(id, kCameraSettingsItemSubType, bytes.data(), size)) return false;
    auto* loaded = static_cast<CameraTransitionSettings*>(DTP_GetLoadedData(id));
    if (!pairs.empty())
        loaded->pairs = reinterpret_cast<const CameraTransitionPair*>(reinterpret_cast<uint8_t*>(loaded) + sizeof record);
    return true;
}

}  // namespace testsupport
