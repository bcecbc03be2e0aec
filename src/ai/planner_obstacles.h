// Planner obstacles: a unit's switchable boxes that block path planning while
// on, registered while the unit's navigation data is with the kit. Least
// form: the level record carries no obstacle table yet, so a unit registers
// none; the feature flag is the real one. Main thread only.
#pragma once
#include <cstdint>

struct StreamUnit;

// The planner feature flag (1 at start): while 0 no obstacle is registered,
// made or destroyed.
uint8_t& PLANNER_FeatureFlag();
// The unit's obstacles into the planner list at the unit's navigation
// offset, those active at load switched on.
void PLANNER_RegisterUnitObstacles(StreamUnit* unit, const float offset[3]);
// Their kit obstacles destroyed and their registrations removed.
void PLANNER_UnregisterUnitObstacles(StreamUnit* unit);
int32_t PLANNER_RegistrationCount();
