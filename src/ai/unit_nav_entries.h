// A unit's planner obstacles across a death reset: those active at load are
// made again, the others switched off (through their registrations; a unit
// whose obstacles the planner does not hold changes nothing). Main thread only.
#pragma once

struct StreamUnit;

// Nothing for a unit without a level.
void UNIT_ResetNavEntries(StreamUnit* unit);
