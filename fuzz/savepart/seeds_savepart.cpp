// Seeds of the save-part target: parts with either, both or no save area, and
// an area holding a record of each kind (a unit record with two terrain
// groups, script data, a full instance, a moved one and a spline), with the
// part's and the records' words as dictionary words.
#include <cstdint>
#include <vector>

#include "data/save/local_save.h"
#include "data/save/save_buffer.h"
#include "datagen/save_writer.h"
#include "savepart_input.h"
#include "seeds/seed_registry.h"

namespace {

// Appends a record of `type` and `words` 32-bit words (header included) to the
// first save area of `part`, its body from `body`.
void AddRecord(std::vector<uint8_t>& part, uint32_t type, const std::vector<uint32_t>& body) {
    const uint32_t area = kLocalSaveAreaOffset[0] - kSaveProgressOffset;   // buffer offset -> part offset
    uint8_t* used = part.data() + area + kSaveUsedOffset;
    const uint32_t at = SaveLoadU32(used);
    const auto words = static_cast<uint32_t>(body.size() + 1);
    SaveStoreU32(part.data() + area + at, words << 8 | type);
    for (size_t i = 0; i < body.size(); ++i) SaveStoreU32(part.data() + area + at + 4 * (i + 1), body[i]);
    SaveStoreU32(used, at + 4 * words);
}

uint32_t FloatBits(float f) {
    uint32_t bits = 0;
    __builtin_memcpy(&bits, &f, 4);
    return bits;
}

}  // namespace

VEMRA_FUZZ_SEEDS(savepart) {
    datagen::LocalSaveSpec spec;
    for (uint8_t areas : {0, 1, 2, 3}) {
        spec.areas = areas;
        seeds.Input("areas-" + std::to_string(areas), savepart_fuzz::Encode(datagen::BuildLocalSavePart(spec)));
    }
    spec.areas = 1;
    std::vector<uint8_t> records = datagen::BuildLocalSavePart(spec);
    // A unit record of unit 21 with two groups moved, its plane and state byte.
    AddRecord(records, 1, {21, FloatBits(120.0f), 2 | 5u << 8, FloatBits(1.0f), FloatBits(2.0f), FloatBits(3.0f), 0,
                           FloatBits(-4.0f), 0, FloatBits(8.0f), 3});
    AddRecord(records, 2, {0, 701, 0x11223344, 0x55667788});
    AddRecord(records, 3, {21, 72, 21, 0, 0x40000005, 0, 0x20, FloatBits(10.0f), FloatBits(20.0f), FloatBits(30.0f),
                           0, 0, FloatBits(1.5f), 7});
    AddRecord(records, 4, {21, 0, 0x20, 0, 702, 1 | 1u << 16, FloatBits(1.0f), FloatBits(2.0f), FloatBits(3.0f),
                           0, 0, FloatBits(0.5f), 9});
    AddRecord(records, 5, {0, 703, 0x00050301, 0x00020001});
    seeds.Input("every-record", savepart_fuzz::Encode(records));

    seeds.Word32("profile-header", (kProfileRecordSize / 4) << 8 | 6);
    seeds.Word32("progress-header", (848u / 4) << 8 | 6);
    seeds.Word32("end-marker", kSaveEndMarker);
    seeds.Word32("no-plane", FloatBits(16384000.0f));
    seeds.Word32("used-offset", kSaveUsedOffset);
}
