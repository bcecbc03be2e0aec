// Seeds of the object-definition target: every kind of list a definition can
// hold, a general bank, and the damaged forms the loader must refuse.
#include <string>

#include "data/objects/object_definition.h"
#include "datagen/demo_data.h"
#include "datagen/demo_enemy.h"
#include "datagen/level_info_writer.h"
#include "datagen/object_writer.h"
#include "datagen/player_data_writer.h"
#include "objects/small/spawner.h"
#include "objectdef_input.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(objectdef) {
    datagen::ObjectDefinitionSpec full;
    full.family = 12;
    full.modelRecords = {{kObjectModelVersion, 0, 3, 6}, {kObjectModelVersion, 0, 2, 0}};
    full.modelSlots = {0, -1, 1};
    full.animCount = 6;
    full.remaps = {{{0.5f, 0, 2}, {1.0f, 3, 5}}, {}};
    full.sharedRefs = {4, 0};
    full.events = {0x1001, 7, 9, 0, 0, 0, 0x0002, 3, 0, 0};
    full.dependencies = {5, 6};
    full.pairs = {{1, 2}};
    full.idTables = {{6, 2, {0x2003, 4}}, {4, 0, {7}}};
    full.idRecords46 = {0x4005};
    full.idLists = {{0x8001, 2}};
    full.spawnIds = {9};
    full.slot = 3;
    full.secondResources = {1, 2};
    seeds.Input("full", objectdef_fuzz::Encode(datagen::BuildObjectSection(2, full)));
    seeds.Input("empty", objectdef_fuzz::Encode(datagen::BuildObjectSection(2, {})));
    seeds.Input("gib-chunks", objectdef_fuzz::Encode(datagen::BuildObjectSection(2, datagen::DemoEnemyChunksDefinition())));
    seeds.Input("animation-program", objectdef_fuzz::Encode(datagen::BuildObjectSection(2, datagen::DemoTurntableDefinition())));
    seeds.Input("animation-graph", objectdef_fuzz::Encode(datagen::BuildObjectSection(2, datagen::DemoGraphPropDefinition())));
    // Named animation slots in the processors' block and a keyed table.
    datagen::ObjectDefinitionSpec slots = datagen::DemoTurntableDefinition();
    slots.namedSlots = {-1, 3, -1, -1, 6};
    slots.keyedEntries = {{4, {1, 2, 3, 4}}, {9, {5, 6}}};
    seeds.Input("named-slots-keyed-table", objectdef_fuzz::Encode(datagen::BuildObjectSection(2, slots)));
    datagen::GeneralBankSpec bank;
    bank.fontIds = {1, 2, 3};
    seeds.Input("general-bank", objectdef_fuzz::Encode(datagen::BuildGeneralBankSection(2, bank)));
    datagen::ObjectDefinitionSpec duplicated = full;
    duplicated.modelSlots = {0, 0};
    seeds.Input("duplicated-models", objectdef_fuzz::Encode(datagen::BuildObjectSection(2, duplicated)));
    datagen::ObjectDefinitionSpec unended = full;
    unended.endEvents = false;
    seeds.Input("events-unended", objectdef_fuzz::Encode(datagen::BuildObjectSection(2, unended)));

    // Pose-sample descriptors, cloth set-up and a model with cloth strands.
    datagen::ObjectDefinitionSpec cloth = datagen::DemoClothDefinition();
    cloth.poseSamples = datagen::DemoCrateDefinition().poseSamples;
    seeds.Input("pose-samples-and-cloth", objectdef_fuzz::Encode(datagen::BuildObjectSection(2, cloth)));
    seeds.Input("crate-with-marker", objectdef_fuzz::Encode(datagen::BuildObjectSection(2, datagen::DemoCrateDefinition())));
    // Effect tables: an instruction map, emitter rows (the second linking to
    // the first), vector-field rows and an uncounted glow table.
    datagen::ObjectDefinitionSpec effects = datagen::DemoCrateDefinition();
    FxEmitterRow linked = effects.effects->emitters[0];
    linked.flagsE |= 0x2;
    linked.linkedRow = 0;
    effects.effects->emitters.push_back(linked);
    effects.effects->map = {FxInstructionMapEntry{1, 0, 1, 0}, FxInstructionMapEntry{2, 2, 0, 0}};
    effects.effects->fields = std::vector<uint8_t>(2 * kFxFieldRowSize, 1);
    effects.effects->rowTables[1] = std::vector<uint8_t>(kFxGlowRowSize, 2);
    seeds.Input("effect-tables", objectdef_fuzz::Encode(datagen::BuildObjectSection(2, effects)));
    // A vehicle: its record, tuning and wheel descriptors, and a model of a
    // box, wheel spheres and kind-8 markers.
    seeds.Input("vehicle-bike", objectdef_fuzz::Encode(datagen::BuildObjectSection(2, datagen::DemoBikeDefinition())));

    // An uber object: sections, states, transitions, a command row, a
    // trigger with a predicate and a section's body-creation data, all of
    // which the uber data checks follow.
    datagen::ObjectDefinitionSpec uber;
    uber.uber = datagen::DemoUberData();
    uber.uber->commandRows = {{UberCommand{0, 1, 1}, UberCommand{1, 2, 1}}};
    datagen::ObjectDefinitionSpec::Uber::Trigger trigger;
    trigger.record.kind = kUberTriggerEntered;
    trigger.record.once = 1;
    trigger.predicates = {{UberPredicateEntry{0, kUberPredicateInState, 1}, UberPredicateEntry{1, kUberPredicateGone, 0}}};
    uber.uber->triggers = {trigger};
    uber.uber->firstBorn = {1};
    seeds.Input("uber-object", objectdef_fuzz::Encode(datagen::BuildObjectSection(2, uber)));
    // A gear item with its body parameters and launch record, which the gear
    // data check follows.
    datagen::ObjectDefinitionSpec gear = datagen::DemoGearDefinition();
    gear.gear->body = PhysicsBodyRecord{};
    gear.gear->launch = GearLaunchRecord{};
    seeds.Input("gear-item", objectdef_fuzz::Encode(datagen::BuildObjectSection(2, gear)));
    // A grapple, whose record goes on into its rope tuning.
    seeds.Input("grapple-item", objectdef_fuzz::Encode(datagen::BuildObjectSection(2, datagen::DemoGrappleDefinition())));

    seeds.Input("level-info-bank", objectdef_fuzz::Encode(datagen::BuildLevelInfoBankSection(2, datagen::DemoLevelSet())));
    // A player-class object with the demo player's data, which the player's
    // check follows on this path too; a carryable with its keyed animation
    // tables (the torch); a generator with its spawn list.
    datagen::ObjectDefinitionSpec player;
    player.flags = kObjectClassPlayer;
    player.playerData = datagen::DemoPlayerData();
    seeds.Input("player", objectdef_fuzz::Encode(datagen::BuildObjectSection(2, player)));
    seeds.Input("carryable-torch", objectdef_fuzz::Encode(datagen::BuildObjectSection(2, datagen::DemoTorchDefinition())));
    datagen::ObjectDefinitionSpec generator;
    generator.flags = kObjectClassPhysical;
    generator.family = kFamilySpawner;
    generator.spawnIds = {9, 10, 11};
    seeds.Input("generator", objectdef_fuzz::Encode(datagen::BuildObjectSection(2, generator)));
    seeds.Input("menu-list-bank", objectdef_fuzz::Encode(datagen::BuildMenuListBankSection(2, {{0, 9040}, {2, 9042}, {25, 9043}})));

    seeds.Word32("model_version", kObjectModelVersion);
    seeds.Word("event_end", std::string("\xFF\xFF", 2));
    seeds.Word("family_tag", std::string("\x0B\xB0", 2));
    seeds.Word32("no_slot", 0xFFFFFFFFu);
}
