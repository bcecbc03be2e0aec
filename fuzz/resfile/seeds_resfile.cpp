// Seeds of the resource-file loader: files the resource writer lays out, with
// every fixup table, dependency names, skipped bytes, both alignments and
// language masks. Types 3 and 4 have no handler in the target.
#include <string>

#include "data/res/res_format.h"
#include "datagen/res_writer.h"
#include "seeds/seed_registry.h"

namespace {

datagen::Bytes Filled(size_t size, uint8_t value) { return datagen::Bytes(size, value); }

datagen::ResSectionSpec Section(uint8_t type, uint32_t id, datagen::Bytes data) {
    datagen::ResSectionSpec s;
    s.type = type;
    s.id = id;
    s.data = std::move(data);
    return s;
}

}  // namespace

VEMRA_FUZZ_SEEDS(resfile) {
    datagen::ResFileSpec plain;
    plain.sections = {Section(2, 1, Filled(24, 1))};
    seeds.Input("one-section", datagen::BuildResFile(plain));

    // Every table: a local pointer, a pointer into the next section, an id to a
    // handle, the low half of an id, an id to a base pointer (and one miss).
    datagen::ResSectionSpec a = Section(0, 500, datagen::Bytes(64, 0));
    datagen::PutWord(a.data, 8, 77);
    datagen::PutWord(a.data, 12, 0xABCD0000u | 42);
    datagen::PutWord(a.data, 16, 77);
    datagen::PutWord(a.data, 20, 999);
    a.table0 = {{0, 16}};
    a.table1 = {{3, 1, 8}};
    a.table2 = {{2, 5}};
    a.table3 = {{7, 0, 12}};
    a.table4 = {{4, 5}, {5, 5}};
    datagen::ResFileSpec fixups;
    fixups.sections = {Section(5, 77, Filled(32, 5)), Section(7, 42, Filled(8, 6)), a,
                       Section(2, 2, Filled(24, 7))};
    seeds.Input("every-fixup-table", datagen::BuildResFile(fixups));

    datagen::ResFileSpec unaligned = fixups;
    unaligned.aligned = false;
    unaligned.skipSize = 20;
    unaligned.dependencies = {"absent", "textures\\shared"};
    unaligned.sections[1].languageMask = 1;
    unaligned.sections[3].languageMask = 6;
    unaligned.sections[3].subType = 5;
    unaligned.sections[3].handlerArg = 0x1234;
    seeds.Input("unaligned-dependencies", datagen::BuildResFile(unaligned));

    datagen::ResFileSpec kinds;
    kinds.skipSize = 3;
    for (uint8_t type : {0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13})
        kinds.sections.push_back(Section(type, 100u + type, Filled(16u + type, type)));
    seeds.Input("every-handler", datagen::BuildResFile(kinds));
    seeds.Input("no-sections", datagen::BuildResFile(datagen::ResFileSpec{}));

    seeds.Word32("version", qel::kResVersion);
    seeds.Word32("flag_aligned", qel::kResFlagAligned);
    seeds.Word32("all_languages", 0xFFFFFFFFu);
    seeds.Word32("type_count", qel::kSectionTypeCount);
    seeds.Word32("fixup_entry_8", qel::kFixupEntrySize[0]);
    seeds.Word32("fixup_entry_4", qel::kFixupEntrySize[2]);
    seeds.Word32("fixup_header", qel::kFixupHeaderSize);
    seeds.Word32("fixup_size_field", qel::kFixupHeaderSize << 8);
    seeds.Word("res_suffix", std::string(".res"));
}
