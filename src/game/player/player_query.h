// The "player" class's query handler: answers the ids a player answers
// itself (health, its items, aim and held objects, recorded positions, the
// progress store of id 23 ...) and hands every other id to the default
// query. Ids that write through the query's data word write nothing (and
// answer 0) without it. Main thread only.
#pragma once
#include <cstdint>

struct Instance;

uintptr_t PLAYER_Query(Instance* instance, int32_t id);
