// The "player" class's message handler and the water refresh it runs.
// Messages take one of four roads: handled here (suspend and restore, moves,
// death and its reset, look-at, progress, pushes ...), straight to the
// player's event chain (Player::DispatchEvent), ignored, or queued on the
// message event queue for the frame's dispatch (every id not named). A
// message whose data is a record changes nothing without one. Main thread
// only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// Message 162: with data the player dies, without it the death ends.
inline constexpr int32_t kPlayerMessageDeath = 162;
// The surface height of a player out of the water.
inline constexpr float kPlayerNoWaterSurface = -16384000.0f;
// Only this near the surface does the player disturb the water.
inline constexpr float kPlayerWaterDisturbanceRange = 400.0f;

// Message 36's record: a model entry to drop (kind 1) by its keyed slot's
// key (-1 names none).
struct PlayerModelEntryNotice {
    uint8_t kind;
    uint8_t pad;
    int16_t key;
};
static_assert(sizeof(PlayerModelEntryNotice) == 4);
inline constexpr uint8_t kPlayerModelEntryKindKeyed = 1;

// The result: the chain's answer for forwarded messages, the queued event
// for queued ones, else 0.
uintptr_t PLAYER_HandleMessage(Instance* instance, int32_t id, uintptr_t data);
// Message 377: when the counter the player's linked item draws on (its use
// data's chosen row) is empty, the item hears message 345, the weapon list's
// first entry is selected and, with a network identity, the partner is told
// (SetCurWeaponFromSlotPacket, entry 0). Nothing without an item, its rows
// or an inventory.
class Player;
void PLAYER_CheckLinkedItemAmmunition(Player* player);
// The player's surface height from its stored water volume (forgotten when
// it is no longer one), then the disturbance below.
void PLAYER_UpdateWater(Instance* instance, int32_t mode);
// The water volume the player stands in (its water-test box against the
// water markup): the highest priority, then the higher surface, then the
// larger tie-break; none leaves the surface at kPlayerNoWaterSurface.
class Player;
void PLAYER_SelectWaterVolume(Player* player);
// Trace "swim", once a main-loop pass per player: the water it is in, the
// depth of its feet under the surface (0 out of the water) and its breath.
void PLAYER_TraceSwim(const Player* player);
// Its two tests: whether a volume beats the best so far, and whether the
// axis-aligned box (centre c, half h) meets a box of centre o and half e
// turned by yaw about the vertical (separating axes in the plane, then the
// heights).
bool PLAYER_WaterVolumeBeats(int32_t priority, float surface, float third, int32_t bestPriority, float bestSurface,
                             float bestThird);
bool PLAYER_TurnedBoxesOverlap(const qel::Vector3& c, const qel::Vector3& h, const qel::Vector3& o,
                               const qel::Vector3& e, float yaw);
// Within 400 of the surface: a disturbance 4 frames of horizontal motion
// ahead (at the surface minus 10 when more than 150 away), 2.5 x the rise
// when it rises faster than 1, else -0.25 x the horizontal speed when that
// exceeds 1. True when one was added.
bool PLAYER_AddWaterDisturbance(Instance* instance, float surface);
