// The lobby directory's file parser on arbitrary text: a file it keeps holds
// at most two members, its owner among them, and data no longer than 255
// bytes, and survives a write and a read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/online/lobby_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    stm::LobbyRecord record;
    if (!stm::ParseLobbyRecord(std::string_view(reinterpret_cast<const char*>(data), size), &record, nullptr)) return 0;
    if (record.members.size() > static_cast<size_t>(stm::kLobbyMemberLimit) || !record.HasMember(record.owner))
        std::abort();
    for (const auto& [key, value] : record.data)
        if (key.empty() || key.size() > stm::kLobbyDataMax || value.size() > stm::kLobbyDataMax) std::abort();
    const std::string once = stm::FormatLobbyRecord(record);
    stm::LobbyRecord again;
    if (!stm::ParseLobbyRecord(once, &again, nullptr) || stm::FormatLobbyRecord(again) != once) std::abort();
    return 0;
}
