// Free accessors of the player code beside the Player's own methods.
#pragma once
#include <cstdint>

class Player;

// 1 / (r / 10000) for the display aspect r the device keeps in 1/10000;
// 1.0 when no aspect is kept (none, 0 or negative).
float GetInverseDisplayAspect();
float PLAYER_GetInverseDisplayAspect();
// The slow-move override's value byte while the override is set; else
// whether the player is in a water volume flagged for slow moving.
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

// The player class's collide handler: when the contact record names another
// instance without flag 0x80000, the player's held object (query 382) is asked
// for its own collision response (query 384); nothing else.
void PLAYER_Collide(Instance* instance);
// The player manager's list position of the owner instance's player, -1
// when it has none.
int32_t PLAYER_IndexOfOwnerPlayer(const Instance* owner);
