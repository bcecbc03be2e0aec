// The leaderboard file parser on arbitrary text: a board it keeps has a sort
// and a display of the format, no user twice and no more entries than the
// limit, and survives a write and a read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "platform/online/leaderboard_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    stm::BoardRecord record;
    if (!stm::ParseBoardRecord(std::string_view(reinterpret_cast<const char*>(data), size), &record, nullptr)) return 0;
    const int32_t sort = static_cast<int32_t>(record.sort);
    const int32_t display = static_cast<int32_t>(record.display);
    if (sort < 1 || sort > 2 || display < 1 || display > 3 || record.entries.size() > stm::kBoardEntriesMax)
        std::abort();
    std::set<uint64_t> users;
    for (const stm::BoardEntry& e : record.entries)
        if (!users.insert(e.user).second) std::abort();
    if (record.Ranked().size() != record.entries.size()) std::abort();
    const std::string once = stm::FormatBoardRecord(record);
    stm::BoardRecord again;
    if (!stm::ParseBoardRecord(once, &again, nullptr) || stm::FormatBoardRecord(again) != once) std::abort();
    return 0;
}
