// Feeds arbitrary bytes to the archive table-of-contents parser, then exercises
// lookups and part placement on whatever it accepts. Corrupt input must come back
// as an error, never as a crash, an overread or an endless search.
#include <cstddef>
#include <cstdint>

#include "data/fs/archive_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qel::ArchiveIndex index;
    if (!index.Parse(data, size).empty()) return 0;

    for (bool multiPart : {true, false}) {
        const std::vector<uint64_t> sizes = index.RequiredPartSizes(multiPart);
        for (uint32_t i = 0; i < index.Count(); ++i) {
            const qel::ArchivePlacement at = qel::PlaceArchiveEntry(index.EntryAt(i), multiPart);
            if (at.part >= sizes.size() || at.offset + index.EntryAt(i).size > sizes[at.part]) __builtin_trap();
        }
    }
    // Every stored hash is found with a mask every entry serves; probes beside
    // them run the search's failure paths.
    for (uint32_t i = 0; i < index.Count() && i < 256; ++i) {
        const uint32_t hash = index.HashAt(i);
        const qel::ArchiveLookup hit = index.Find(hash, 0);
        if (!hit.hashFound || hit.index < 0 || index.HashAt(static_cast<uint32_t>(hit.index)) != hash)
            __builtin_trap();
        index.Find(hash, index.EntryAt(i).languageMask);
        index.Find(hash + 1, 1);
        index.Find(hash - 1, 1);
    }
    index.Find(qel::ArchivePathHash("\\zev\\game\\pc\\zev.arg"), 1);
    return 0;
}
