// Feeds arbitrary bytes to the archive table-of-contents parser, then exercises
// lookups and part placement on whatever it accepts. Corrupt input must come back
// as an error, never as a crash, an overread or an endless search. The bytes
// after the table name a path (up to a NUL), which is hashed, looked up and
// given part names, as the loader does with the paths it opens.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/fs/archive_format.h"

namespace {

// A path's hash ignores the case of A-Z only.
void CheckPath(const qel::ArchiveIndex& index, const std::string& path) {
    std::string lowered = path;
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const uint32_t hash = qel::ArchivePathHash(path.c_str());
    if (hash != qel::ArchivePathHash(lowered.c_str())) __builtin_trap();
    const qel::ArchiveLookup hit = index.Find(hash, 1);
    if (hit.index >= 0 && (!hit.hashFound || index.HashAt(static_cast<uint32_t>(hit.index)) != hash)) __builtin_trap();
    index.Find(hash, qel::kArchiveAllLanguages);
    for (bool multiPart : {true, false}) {
        const uint32_t parts = index.PartCount(multiPart);
        for (uint32_t part = 0; part < parts && part < 4; ++part) {
            const std::string name = qel::ArchivePartName(path, part, multiPart);
            if (!multiPart && name != path) __builtin_trap();
        }
    }
}

}  // namespace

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

    const size_t table = static_cast<size_t>(qel::ArchiveIndexBytes(index.Count()));
    const char* rest = reinterpret_cast<const char*>(data) + table;
    size_t length = 0;
    while (table + length < size && rest[length] != '\0') ++length;
    CheckPath(index, std::string(rest, length));
    return 0;
}
