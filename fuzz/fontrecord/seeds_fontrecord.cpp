// Seeds of the font record: the demo font and one with a fallback-shaped
// table and scales, as the item's bytes with the glyph table's slot marked by
// its top bit and holding its target's offset (the harness fixes it up).
#include <cstring>

#include "datagen/font_writer.h"
#include "seeds/seed_registry.h"

namespace {

fuzzseeds::Bytes Item(const datagen::FontSpec& spec) {
    datagen::ResSectionSpec section = datagen::BuildFontSection(1, spec);
    for (const auto& f : section.table0) {
        const uint32_t marked = 0x80000000u | f.targetOffset;
        std::memcpy(section.data.data() + f.patchOffset, &marked, 4);
    }
    return section.data;
}

}  // namespace

VEMRA_FUZZ_SEEDS(fontrecord) {
    seeds.Input("demo", Item(datagen::DemoFontSpec(0)));
    datagen::FontSpec scaled = datagen::DemoFontSpec(0);
    scaled.horizontalScale = 0.5f;
    scaled.verticalScale = 2.0f;
    scaled.extraAdvance = 1.0f;
    scaled.referenceHeight = 0.0f;
    scaled.glyphs.resize(8);
    seeds.Input("short-table", Item(scaled));
    seeds.Word32("glyph-table-slot", 0x80000000u | sizeof(FontRecord));
    seeds.Word32("replacement-code", kFontReplacementCode);
}
