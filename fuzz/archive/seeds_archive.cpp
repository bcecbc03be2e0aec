// Seeds of the archive table parser: tables the archive writer lays out, with
// language versions of one path (a run of equal hashes) and files in more than
// one part.
#include <cstring>
#include <initializer_list>
#include <string>

#include "datagen/archive_writer.h"
#include "seeds/seed_registry.h"

namespace {

// The table of contents alone: the parser reads nothing past it.
fuzzseeds::Bytes TableOf(const datagen::ArchiveImage& image) {
    const fuzzseeds::Bytes& part0 = image.parts.at(0);
    const uint64_t bytes = qel::ArchiveIndexBytes(qel::LoadArchiveWord(part0.data()));
    return fuzzseeds::Bytes(part0.begin(), part0.begin() + static_cast<std::ptrdiff_t>(bytes));
}

// A table laid out by hand: {hash, size, sector, language mask} per entry, in
// the order given (the writer sorts; these need not be sorted).
struct Row {
    uint32_t hash, size, sector, mask;
};
fuzzseeds::Bytes RawTable(std::initializer_list<Row> rows) {
    const uint32_t count = static_cast<uint32_t>(rows.size());
    fuzzseeds::Bytes table(qel::ArchiveIndexBytes(count), 0);
    qel::StoreArchiveWord(table.data(), count);
    uint32_t i = 0;
    for (const Row& r : rows) {
        qel::StoreArchiveWord(table.data() + qel::kArchiveHeaderSize + i * qel::kArchiveHashSize, r.hash);
        uint8_t* e = table.data() + qel::kArchiveHeaderSize + count * qel::kArchiveHashSize + i * qel::kArchiveEntrySize;
        qel::StoreArchiveWord(e, r.size);
        qel::StoreArchiveWord(e + 4, r.sector);
        qel::StoreArchiveWord(e + 8, r.mask);
        ++i;
    }
    return table;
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

    // Tables followed by a path to look up and name the parts of: mixed case
    // (the hash ignores it), no dot, a leading dot, longer than the hashed prefix.
    auto named = [&](const char* label, fuzzseeds::Bytes table, const std::string& path) {
        table.insert(table.end(), path.begin(), path.end());
        seeds.Input(label, table);
    };
    named("named-mixed-case", TableOf(one.Build(false)), "\\ZEV\\Game\\PC\\zev.ARG");
    named("named-language", TableOf(languages.Build(false)), "PCENGLISH\\local\\locals.bin");
    named("named-parts", boundary, "archive.dat");
    named("named-no-dot", boundary, "ARCHIVE");
    named("named-leading-dot", boundary, ".archive");
    named("named-long", boundary, std::string(300, 'Q') + ".dat");
    seeds.Input("empty", datagen::Bytes(4, 0));

    // The parser's refusals: shorter than the header, a table longer than the
    // file, hashes out of order.
    seeds.Input("short", datagen::Bytes(2, 0));
    fuzzseeds::Bytes truncated = RawTable({{10, 1, 0, 1}, {20, 1, 1, 1}, {30, 1, 2, 1}});
    truncated.resize(truncated.size() - 1);
    seeds.Input("truncated", truncated);
    seeds.Input("unsorted", RawTable({{30, 1, 0, 1}, {20, 1, 1, 1}, {10, 1, 2, 1}}));
    // A run of one hash whose middle entry serves none of the others' masks, so
    // lookups walk down and up the run; the neighbouring hashes hold entries
    // the probes find but that serve no mask of theirs.
    seeds.Input("language-run", RawTable({{99, 4, 0, 2},
                                          {100, 1, 1, 1},
                                          {100, 1, 2, 2},
                                          {100, 1, 3, 4},
                                          {100, 1, 4, 8},
                                          {100, 1, 5, 16},
                                          {101, 4, 6, 2}}));
    // Probes below the first and above the last hash of tables of one, two and
    // many entries end the halving search at each side.
    seeds.Input("single", RawTable({{0x80000000u, 0, 0, qel::kArchiveAllLanguages}}));
    seeds.Input("pair", RawTable({{0, 1, 0, 1}, {0xFFFFFFFFu, 1, 1, 1}}));
    seeds.Input("spread", RawTable({{1, 1, 0, 1}, {3, 1, 1, 1}, {5, 1, 2, 1}, {7, 1, 3, 1}, {9, 1, 4, 1},
                                    {11, 1, 5, 1}, {13, 1, 6, 1}, {15, 1, 7, 1}, {17, 1, 8, 1}}));
    // Files far into the archive: many parts, one entry ending past a part.
    seeds.Input("far-parts", RawTable({{5, 0xFFFFFFFFu, 0xFFFFFFFFu, 1}, {6, 4096, 0x000FFFFFu, 1}}));

    seeds.Word32("all_languages", qel::kArchiveAllLanguages);
    seeds.Word32("sector_size", static_cast<uint32_t>(qel::kArchiveSectorSize));
    seeds.Word32("part_size", static_cast<uint32_t>(qel::kArchivePartSize));
    seeds.Word32("part_sectors", lastSector + 1);
    seeds.Word32("last_part_sector", lastSector);
    seeds.Word32("hash_arg", qel::ArchivePathHash("\\zev\\game\\pc\\zev.arg"));
    seeds.Word32("hash_locals", qel::ArchivePathHash("PCENGLISH\\local\\locals.bin"));
    seeds.Word32("count_max", 0xFFFFFFFFu);
    for (const char* word : {"\\zev\\game\\pc\\", "PCENGLISH\\", ".arg", ".bin", ".", "\\", "ZEV"})
        seeds.Word("path" + std::to_string(seeds.words.size()), std::string(word));
    for (uint32_t count : {1u, 2u, 3u, 5u, 7u}) seeds.Word32("count_" + std::to_string(count), count);
    for (uint32_t mask : {1u, 2u, 4u, 8u, 0xFFFFFFFEu}) seeds.Word32("mask_" + std::to_string(mask), mask);
}
