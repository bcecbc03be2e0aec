// Seeds of the script target: the two-type base file whole and patched at its
// version word, and the demo's script types (every class the game loads at
// start) as a whole file.
#include <cstdint>
#include <vector>

#include "datagen/demo_scripts.h"
#include "datagen/res_writer.h"
#include "script/script_image.h"
#include "script_seed.h"
#include "seeds/seed_registry.h"

namespace {

fuzzseeds::Bytes WholeFile(const std::vector<uint8_t>& file) {
    fuzzseeds::Bytes input{scriptfuzz::kWholeFile};
    input.insert(input.end(), file.begin(), file.end());
    return input;
}

}  // namespace

VEMRA_FUZZ_SEEDS(script) {
    seeds.Input("two-types-whole", WholeFile(scriptfuzz::BuildSeed()));
    // Patches on the base file: none, and one flipping a low byte of it.
    seeds.Input("two-types-unpatched", fuzzseeds::Bytes{1});
    seeds.Input("two-types-one-patch", fuzzseeds::Bytes{1, 0x40, 0x00, 0x01});
    // Patches that move the derived type's object member off its 4-byte
    // alignment: the load must refuse the type, not read the word in place.
    seeds.Input("misaligned-object-member", fuzzseeds::Bytes{
        0x01, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x0c, 0x3f, 0x04, 0x00, 0x00, 0x01, 0x40, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
        0x00, 0x01, 0x01,
    });

    // Patches after which linking one function's code rewrote a word another
    // list's count is read from: the linker must stay inside the image.
    seeds.Input("patched-over-a-count", fuzzseeds::Bytes{
        0x01, 0xe8, 0xe8, 0xe8, 0xe8, 0xe8, 0xe8, 0xe8, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00,
        0xab, 0x18, 0x20, 0xe8, 0xe8, 0xe8, 0xe8, 0xe8, 0xe8, 0xe8, 0xe8, 0xe8, 0x40, 0x00, 0x31,
    });

    // A patch that moves the derived type's function table over its image
    // header (its count word is the owner slot): the load must refuse it.
    seeds.Input("function-table-over-the-header", fuzzseeds::Bytes{0x01, 0xE8, 0x02, 0xC8});

    datagen::ResFileSpec demo;
    demo.sections = datagen::BuildDemoScriptSections(0);
    if (!demo.sections.empty()) seeds.Input("demo-types-whole", WholeFile(datagen::BuildResFile(demo)));

    seeds.Word32("image-version", qel::kScriptImageVersion);
    seeds.Word32("image-min-size", qel::kScriptImageMinSize);
    seeds.Word32("op-count", qel::kOpCodeCount);
}
