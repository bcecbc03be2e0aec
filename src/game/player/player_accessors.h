// Free accessors of the player code beside the Player's own methods.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

class AnimProcessor;
class Player;
struct PlayerObjectData;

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
// The player's object data: its instance's, else the one its state-control
// agents were built from; null without either.
const PlayerObjectData* PLAYER_StateData(const Player* player);
// The frame of an instance's bone 0 (its own rotation and position without
// bone matrices).
qel::Matrix4 SC_InstanceRootFrame(const Instance* instance);
// The jump counters (three words and the 16-bit one) back to 0.
void Player_ClearJumpState(Player* player);
// The landing value of the item of the player's first markup attach record
// (the jump target), which a flight keeps for its landing; 0 without a player.
int32_t Player_GetLaunchValue(const Player* player);
// ---- The in-air process (activity 74) ----
// The player's processor 0, or null.
AnimProcessor* Player_BodyProcessor(const Player* player);
// The instance's forward (heading) direction.
qel::Vector3 PLAYER_Forward(const Instance* instance);
// Row `row` (0 side, 1 forward, 2 up) of the instance's first bone matrix, its
// model axes; without bones the axes of its rotation about z.
qel::Vector3 PLAYER_ModelAxis(const Instance* instance, int32_t row);
// The current markup item and the place along it become the previous ones
// (the item's owner hears that the player left it); the current and the next
// item become none. Without a current item only the previous one is dropped.
void Player_ReleaseMarkup(Player* player);
// The arc height at (y, z): the height an arc reaches after y frames at
// vertical speed z under the in-air gravity, z y - |g| y^2 / 2; 0 when either
// is not a number.
float PLAYER_ArcHeight(float y, float z);
