// A scenario item of the scenario database from arbitrary bytes: the input is
// the item in the object-definition target's form (fixups, then the item's
// bytes), fixed up into the arena as the loader does, and its entries are
// read as the database callback reads them. Entries that are let through
// name units inside the item, each name terminated there, with only the
// entry flags the overlay lists know.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../objectdef/objectdef_input.h"
#include "core/memory/allocator.h"
#include "data/stream/scenario_manager.h"
#include "data/stream/unit_dump_queue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    objectdef_fuzz::Input input;
    if (!objectdef_fuzz::Split(data, size, input)) return 0;
    // Exactly the item's bytes in the arena, so a read past them is caught.
    const uint32_t n = input.sectionSize;
    auto* item = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(n ? n : 4, qel::kMemTagMisc));
    if (item == nullptr) return 0;
    if (n) std::memcpy(item, input.section, n);
    objectdef_fuzz::ApplyFixups(input, item);
    std::vector<UnitOverlayRequest> entries;
    const char* why = "";
    const bool read = qel::Scenario_ReadEntries(reinterpret_cast<const ScenarioDataRecord*>(item), n, &entries, &why);
    if (!read && (why == nullptr || *why == '\0')) __builtin_trap();   // a refusal says why
    if (read) {
        if (n >= sizeof(ScenarioDataRecord) && entries.size() != reinterpret_cast<const ScenarioDataRecord*>(item)->count)
            __builtin_trap();
        for (const UnitOverlayRequest& e : entries) {
            if (e.flags & ~(kScenarioEntryActive | kScenarioEntryRequested)) __builtin_trap();
            if (e.name.size() >= n) __builtin_trap();   // a name ends inside the item
        }
    }
    qel::GetDefaultAllocator()->Free(item);
    return 0;
}
