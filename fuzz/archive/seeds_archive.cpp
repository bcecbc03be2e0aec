// Seeds of the archive table parser: tables the archive writer lays out, with
// language versions of one path (a run of equal hashes) and files in more than
// one part.
#include <cstring>

#include "datagen/archive_writer.h"
#include "seeds/seed_registry.h"

namespace {

// The table of contents alone: the parser reads nothing past it.
fuzzseeds::Bytes TableOf(const datagen::ArchiveImage& image) {
    const fuzzseeds::Bytes& part0 = image.parts.at(0);
    const uint64_t bytes = qel::ArchiveIndexBytes(qel::LoadArchiveWord(part0.data()));
    return fuzzseeds::Bytes(part0.begin(), part0.begin() + static_cast<std::ptrdiff_t>(bytes));
}

}  // namespace

VEMRA_FUZZ_SEEDS(archive) {
    datagen::ArchiveWriter one;
    one.AddText("\\zev\\game\\pc\\zev.arg", "-main_menu\n");
    seeds.Input("one-file", one.Build(false).parts.at(0));

    datagen::ArchiveWriter languages;
    languages.AddText("PCENGLISH\\local\\locals.bin", "english", 1u);
    languages.AddText("PCENGLISH\\local\\locals.bin", "french", 2u);
    languages.AddText("PCENGLISH\\local\\locals.bin", "every other", 0xFFFFFFFCu);
    languages.AddText("\\zev\\game\\pc\\zev.arg", "");
    languages.AddFile("\\zev\\pc\\objlist.dat", datagen::Bytes(5000, 7), qel::kArchiveAllLanguages, 3);
    seeds.Input("language-versions", TableOf(languages.Build(false)));

    // Entries at the last sector of part 0, one of them crossing into part 1.
    // (The table is patched: laying out a real 2 GB part would take seconds.)
    const uint32_t lastSector = static_cast<uint32_t>(qel::kArchivePartSize / qel::kArchiveSectorSize) - 1;
    datagen::ArchiveWriter parts;
    parts.AddFile("a", datagen::Bytes(16, 1));
    parts.AddFile("b", datagen::Bytes(16, 2));
    parts.AddFile("c", datagen::Bytes(4096, 3));
    fuzzseeds::Bytes boundary = TableOf(parts.Build(true));
    for (uint32_t i = 1; i < 3; ++i)
        qel::StoreArchiveWord(boundary.data() + qel::ArchiveIndexBytes(3) - (3 - i) * qel::kArchiveEntrySize + 4,
                              lastSector);
    seeds.Input("part-boundary", boundary);
    seeds.Input("empty", datagen::Bytes(4, 0));

    seeds.Word32("all_languages", qel::kArchiveAllLanguages);
    seeds.Word32("sector_size", static_cast<uint32_t>(qel::kArchiveSectorSize));
    seeds.Word32("part_size", static_cast<uint32_t>(qel::kArchivePartSize));
    seeds.Word32("part_sectors", lastSector + 1);
    seeds.Word32("last_part_sector", lastSector);
    seeds.Word32("hash_arg", qel::ArchivePathHash("\\zev\\game\\pc\\zev.arg"));
    seeds.Word32("hash_locals", qel::ArchivePathHash("PCENGLISH\\local\\locals.bin"));
    seeds.Word32("count_max", 0xFFFFFFFFu);
}
