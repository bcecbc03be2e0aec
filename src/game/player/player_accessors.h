// Free accessors of the player code beside the Player's own methods.
#pragma once
#include <cstdint>

class Player;

// 1 / (r / 10000) for the display aspect r the device keeps in 1/10000;
// 1.0 when no aspect is kept (none, 0 or negative).
float GetInverseDisplayAspect();
float PLAYER_GetInverseDisplayAspect();
// The slow-move override's value byte while the override is set; else
// false.
bool Player_SlowMoveCondition(const Player* player);
// The limb command code of the other side (48<->49, 50<->51, 55<->56,
// 64<->65 ... 70<->71, 110<->111, 112<->113, 52<->54); others unchanged.
int32_t PLAYER_MirrorLimbCode(int32_t code);

struct Instance;
// The tuning float in force: the debug override when above 0; the other
// instance's own grapple range when its grapple record's flag byte is set;
// the global tuning value when above 0; else the instance's object data's
// default (0 without data).
extern float gTuningFloatDebugOverride;
extern float gTuningFloatGlobal;
float ResolveTuningFloatOverride(const Instance* instance, const Instance* other);
