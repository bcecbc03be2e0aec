// A player object for tests: an object definition of the player class whose
// player data datagen lays out (its defaults unless a spec is given), placed
// in the engine arena as the loader would.
#pragma once
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "sc_test_data.h"

// `data` owns the bytes; `object` points at them and must not outlive `data`.
inline void PlaceTestPlayerObject(SCTestData& data, ObjectTrackerEntry& object, const char* name,
                                  const datagen::PlayerDataSpec& spec = datagen::PlayerDataSpec{}) {
    datagen::ObjectDefinitionSpec def;
    def.flags = kObjectClassPlayer;
    def.playerData = spec;
    datagen::SectionLayout layout;
    datagen::LayoutObjectDefinition(layout, def);
    data.Place(layout, 0);
    object.objectData = data.Block();
    object.dataSize = data.Size();
    object.name = name;
}
