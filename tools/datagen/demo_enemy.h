// The demo's enemies, kept in one place so they can move with the level they
// stand in: "demo_enemy", an object of the enemy class whose data has two
// component sets (key 0, the default, with health, physics proxy, movement,
// sense and weapon components; key 1, "wounded", claiming the health band
// 0.0 to 0.5 and falling back to key 0 for the rest), and no variant group.
#pragma once
#include <cstdint>

#include "datagen/archive_writer.h"
#include "datagen/enemy_data_writer.h"
#include "datagen/object_writer.h"

namespace datagen {

inline constexpr uint16_t kDemoEnemyObjectId = 3620;
inline constexpr int32_t kDemoEnemyMaxHealth = 100;
inline constexpr uint32_t kDemoEnemyWoundedKey = 1;

EnemyDataSpec DemoEnemyData();
ObjectDefinitionSpec DemoEnemyDefinition();
// The demo enemies' object files.
void AddDemoEnemyObjects(ArchiveWriter& archive);

}  // namespace datagen
