// Seeds of the binding-table target: the demo's table with a press, a chord, a
// tap, a hold and the sticks played into it, and tables that reach past their
// conditions, the controller and the groups.
#include <string>

#include "bindingtable_input.h"
#include "datagen/binding_table_writer.h"
#include "seeds/seed_registry.h"

using bindingtable_fuzz::Encode;
using bindingtable_fuzz::Step;

VEMRA_FUZZ_SEEDS(bindingtable) {
    const datagen::BindingTableSpec demo = datagen::DemoBindingTable();
    const std::vector<Step> play = {
        {1, 0, 255, 33}, {0, 0, 0, 33},   {1, 0, 0, 33},   {1, 4, 255, 33}, {1, 5, 255, 100}, {1, 3, 255, 33},
        {1, 3, 0, 100},  {1, 2, 255, 33}, {0, 0, 0, 600},  {2, 0, 255, 33}, {2, 1, 0, 0},     {3, 1, 0, 33},
        {4, 0, 0, 5000}, {1, 67, 255, 33}, {1, 2, 0, 33},
    };
    seeds.Input("demo-table", Encode(demo.entries, demo.conditions, play));

    datagen::BindingTableSpec broken;
    datagen::AddBinding(broken, 1, 0, {datagen::ButtonCondition(200)});
    datagen::AddBinding(broken, 2, 40, {datagen::ButtonCondition(1)});
    datagen::AddBinding(broken, 3, 0, {datagen::AxisCondition(30, -1.0f, 1.0f)});
    datagen::AddBinding(broken, 4, 0, {datagen::ButtonCondition(1), datagen::ButtonCondition(2, 1, 50)});
    broken.entries.push_back({5, 0, 77, 9});
    seeds.Input("past-the-records", Encode(broken.entries, broken.conditions, play));

    seeds.Word32("no_hold_limit", kBindingNoHoldLimit);
    seeds.Word("no_condition", std::string("\xFF", 1));
    seeds.Word("button_step_1", std::string("\x11", 1));
    seeds.Word("axis_step_0", std::string("\x20", 1));
}
