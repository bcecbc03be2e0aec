// Seeds of the material record reader: records the writer lays out, with the
// pointer slots holding offsets within the record (the target turns those into
// pointers, as the record's fix-ups would).
#include "datagen/material_writer.h"
#include "seeds/seed_registry.h"

namespace {

fuzzseeds::Bytes Resolved(const datagen::ResSectionSpec& spec) {
    fuzzseeds::Bytes out = spec.data;
    for (const auto& f : spec.table0) datagen::PutWord(out, f.patchOffset, f.targetOffset);
    return out;
}

}  // namespace

VEMRA_FUZZ_SEEDS(material) {
    datagen::MaterialSpec m;
    m.id = 5;
    m.slots[0] = datagen::MaterialSlotSpec{0, {datagen::SlotEntry(qel::kAttrPosition, 1),
                                               datagen::SlotEntry(qel::kAttrColor1, 7, {1, 1, 1, 1})}};
    m.slots[2] = datagen::MaterialSlotSpec{7, {}};
    m.groupBindings = 1;
    m.bindings = {qel::MaterialTextureBinding{{1, 2, 3, 4}}};
    m.pixelConstants = {{1, 2, 3, 4}};
    m.vertexConstants = {{5, 6, 7, 8}, {9, 10, 11, 12}};
    seeds.Input("opaque", Resolved(datagen::BuildMaterialSection(m)));
    datagen::MaterialSpec bare;
    bare.id = 6;
    seeds.Input("bare", Resolved(datagen::BuildMaterialSection(bare)));
    seeds.Word32("record_size", 0xA0);
    seeds.Word32("entry_size", 28);
}
