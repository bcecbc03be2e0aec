// The load-time check of a player object's data: every record the player code
// reads inside the object's section and aligned, and the rules the state
// graphs must keep (indices and counts in range, parents without cycles, a
// root initial state, at most two agents, partners that name another agent
// without a cycle, names ended inside the section, and no state record whose
// entered marker, written at run time, shares a byte with any other record).
#pragma once
#include <cstdint>
#include <string>

#include "game/player/player_object_data.h"

struct ObjectDefinition;
struct Instance;

// Checks the data at `data` against the section [begin, begin + size) (all in
// the arena). False with `why` set. An idle list or close-up idle outside the
// section is not a failure: it is reported and cleared in the data (empty).
bool PLAYER_CheckObjectData(const PlayerObjectData* data, const void* begin, uint32_t size, std::string* why);
// The object definition check's class-data step: definitions of the player
// class with family data are checked as player object data.
bool PLAYER_CheckDefinition(const ObjectDefinition* def, uint32_t size, std::string* why);
// Installs PLAYER_CheckDefinition into the object definition check (once, at
// game initialisation).
void PLAYER_InstallObjectDataCheck();
// The player object data of an instance's object, or null when its object is
// not of the player class or has none.
const PlayerObjectData* PLAYER_GetObjectData(const Instance* instance);
