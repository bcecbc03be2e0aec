// Seeds of the player-data target: the demo player and a player with hit
// volumes, stimulus definitions, three move-input records, a move row,
// variant sets (one naming the next) and a pool unit table, and a co-op player
// with a knock-down preset and boost entries.
#include <string>

#include "../playergraph/playergraph_input.h"
#include "datagen/player_data_writer.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(playerdata) {
    seeds.Input("demo", playergraph_fuzz::Encode(datagen::DemoPlayerData()));
    datagen::PlayerDataSpec full = datagen::DemoPlayerData();
    full.hitVolumes = {PlayerHitVolume{kPlayerHitVolumeSphere, {0, 0, 90}, {0, 0, 0}, {20, 0, 0, 0}, 3, 1},
                       PlayerHitVolume{kPlayerHitVolumeBox, {0, 0, 40}, {0, 0, 45}, {30, 30, 60, 0}, 1, 0}};
    full.stimuli = {PlayerStimulusDefinition{1, 500.0f, {0.0f, 0.0f, 0.0f}, 90.0f, -1, {}, 0, 10.0f, 20.0f}};
    full.moveInputTuning.resize(3, full.moveInputTuning[0]);
    full.body.moveInputTuningIndex = 2;
    datagen::MoveStepSpec step;
    step.actions = {56, 57};
    full.moveRows = {datagen::MoveRowSpec{1, {step, step}}};
    full.variantSets = {{1, 2, {PlayerVariantPair{1.0f, {0, 3}}, PlayerVariantPair{3.0f, {0, 4}}}},
                        {2, 1, {PlayerVariantPair{2.0f, {0, 5}}}}};
    full.poolUnits = {PlayerPoolUnitRow{5, 1, {}}, PlayerPoolUnitRow{0, 2, {}}};
    seeds.Input("full", playergraph_fuzz::Encode(full));
    datagen::PlayerDataSpec coop = datagen::DemoPlayerData();
    coop.knockDownPreset = {PhysicsProxyPreset{}};
    coop.boostEntries = {PlayerBoostEntry{0, 1, 0}, PlayerBoostEntry{1, 0, 0}};
    coop.reviveMarkerObject = 9;
    seeds.Input("coop", playergraph_fuzz::Encode(coop));
}
