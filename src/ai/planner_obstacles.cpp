#include "ai/planner_obstacles.h"

namespace {
uint8_t s_featureFlag = 1;
}  // namespace

uint8_t& PLANNER_FeatureFlag() { return s_featureFlag; }
void PLANNER_RegisterUnitObstacles(StreamUnit*, const float*) {}
void PLANNER_UnregisterUnitObstacles(StreamUnit*) {}
int32_t PLANNER_RegistrationCount() { return 0; }
