// The load-time check of an enemy object's data: the record, its component
// set array, every set reachable from it or from the default set along the
// next links (which must not loop), each set's damage ranges, hurt list and
// component references with the records they lead to (attack definitions
// with their volume lists and follow-ups among them), the attached-shape
// records and the model setup list, all inside the object's section.
#pragma once
#include <cstdint>
#include <string>

#include "ai/enemy_object_data.h"

struct ObjectDefinition;

// Checks the record at `data` against the section [begin, begin + size) (all
// in the arena). False with `why` set.
bool ENEMY_CheckObjectData(const EnemyObjectDataRecord* data, const void* begin, uint32_t size, std::string* why);
// The object definition check's class-data step: a definition of the enemy
// class whose family data starts with the enemy magic is checked as enemy
// object data (others are left to birth, which refuses them).
bool ENEMY_CheckDefinition(const ObjectDefinition* def, uint32_t size, std::string* why);
// Installs ENEMY_CheckDefinition into the object definition check (game
// initialisation).
void ENEMY_InstallObjectDataCheck();
