// A unit's navigation entries across a death reset: the obstacles marked to be
// re-armed are made again, the others are let go of by the path-finding kit.
// Main thread only.
#pragma once

struct StreamUnit;

// Only while the kit's list of registered entries exists; nothing for a unit
// without a level.
void UNIT_ResetNavEntries(StreamUnit* unit);
