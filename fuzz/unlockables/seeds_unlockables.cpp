// Seeds of the unlockables table: the demo's table and one with every array,
// as the item's bytes with each pointer slot marked by its top bit and holding
// its target's offset (the harness makes the fixups from them).
#include "datagen/unlockables_writer.h"
#include "seeds/seed_registry.h"

namespace {

fuzzseeds::Bytes File(const datagen::UnlockablesSpec& spec) {
    datagen::SectionLayout layout = datagen::LayOutUnlockables(spec);
    for (const auto& f : layout.Fixups()) layout.Put(f.patchOffset, 0x80000000u | f.targetOffset);
    return layout.Data();
}

}  // namespace

VEMRA_FUZZ_SEEDS(unlockables) {
    datagen::UnlockablesSpec demo;
    demo.rewardCategories = {3, 9};
    demo.groups = {{1, 0, {0, 1}}, {0, 0, {}}};
    UnlockEntryRecord outright = datagen::EmptyUnlockEntry();
    outright.outright = 1;
    demo.entries = {outright};
    seeds.Input("demo", File(demo));

    datagen::UnlockablesSpec full = demo;
    full.rewardCategories = {0, 7, 8, 13, 14, 15};
    full.groups = {{0, 1, {0, 1, 2}}, {3, 0, {3, 4, 5}}};
    UnlockEntryRecord conditions = datagen::EmptyUnlockEntry();
    conditions.kindThreshold[0] = 50;
    conditions.category = 3;
    conditions.group = 0;
    conditions.groupThreshold = 1;
    conditions.groupReward = 2;
    conditions.level = 4;
    conditions.needsLevel = 1;
    conditions.needsSecondFlag = 1;
    conditions.needsOwnBit = 1;
    full.entries = {outright, conditions};
    for (auto& list : full.extras) list = {{1, -1, {"name", "description", "third"}, 2}, {2, 1, {}, 0}};
    full.costumes = {{3, 0, {}, 0}};
    full.movies = {{7, -1, "movies\\intro.bik", {"Intro", "a", "b"}}, {8, 1, "", {}}};
    full.music = {{4, 1, {}, 0}};
    seeds.Input("every-array", File(full));

    seeds.Word32("pointer-to-header-end", 0x80000000u | sizeof(UnlockablesHeader));
    seeds.Word32("no-group", 0xFFFFFFFFu);
}
