// Seeds of the bank target: the demo's general bank (fonts, viewport table,
// binding table) and one with modes and difficulty variants, the online data
// bank with death resets, the level-info bank and the four player banks.
#include "../objectdef/objectdef_input.h"
#include "datagen/demo_data.h"
#include "datagen/level_info_writer.h"
#include "datagen/object_writer.h"
#include "datagen/player_bank_writer.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(banks) {
    datagen::GeneralBankSpec general;
    general.fontIds = {1, 2};
    general.viewportLayout = {1.0f, 1.0f, 0.0f, 0.0f};
    seeds.Input("general", objectdef_fuzz::Encode(datagen::BuildGeneralBankSection(1, general)));
    general.modes = {0, 1, 2};
    general.difficulty = {{DifficultyVariant{}}, {DifficultyVariant{}, DifficultyVariant{}}, {}};
    seeds.Input("general-difficulty", objectdef_fuzz::Encode(datagen::BuildGeneralBankSection(1, general)));
    seeds.Input("online", objectdef_fuzz::Encode(datagen::BuildOnlineDataBankSection(8, {{1, 1, 0}, {2, 0, 3}})));
    datagen::UberOnlineSpec uber;
    uber.sections = {UberOnlineSectionEntry{}, UberOnlineSectionEntry{}};
    seeds.Input("online-uber", objectdef_fuzz::Encode(datagen::BuildOnlineDataBankSection(8, {{1, 1, 0}}, {uber}, 728)));
    seeds.Input("level-info", objectdef_fuzz::Encode(datagen::BuildLevelInfoBankSection(9, datagen::DemoLevelSet())));
    seeds.Input("characters", objectdef_fuzz::Encode(datagen::BuildPlayerCharacterBankSection(5, datagen::DemoPlayerCharacters())));
    seeds.Input("weapons", objectdef_fuzz::Encode(datagen::BuildPlayerWeaponBankSection(2, datagen::DemoPlayerWeapons())));
    seeds.Input("treasures", objectdef_fuzz::Encode(datagen::BuildPlayerTreasureBankSection(3, datagen::DemoPlayerTreasures())));
}
