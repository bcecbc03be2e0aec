// Seeds of the scenario target: the demo's scenario item, one without units
// and one of three units with their flags.
#include "../objectdef/objectdef_input.h"
#include "datagen/scenario_writer.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(scenario) {
    datagen::ScenarioSpec spec;
    spec.itemId = 0x0910;
    spec.classId = 9020;
    seeds.Input("no-units", objectdef_fuzz::Encode(datagen::BuildScenarioSection(spec)));
    spec.units = {"obn_scenario_a"};
    seeds.Input("one-unit", objectdef_fuzz::Encode(datagen::BuildScenarioSection(spec)));
    spec.units = {"a", "overlay_b", "the_third_unit"};
    spec.flags = {1, 2, 3};
    seeds.Input("three-units", objectdef_fuzz::Encode(datagen::BuildScenarioSection(spec)));
}
