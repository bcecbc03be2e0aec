// The steps of a player's frame that belong to the movement, aiming,
// engagement, camera and reaction code, called by the process handler in
// their order. Least bodies until that code fills each one in: they do
// nothing. The event chain's last two steps are the player's own reactions
// (player_event_reactions.cpp).
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "game/player/player_edge_records.h"

class Agent;
class Player;
struct Instance;
struct PlayerEvent;

void PLAYER_DrainAmmunition(Player* player);
void PLAYER_UpdateAmmoRegeneration(Player* player, float frameMultiplier);
// The facing mode's update: the stick-direction code of the frame, 0 when
// the stick is not deflected (the caller derives the code).
int32_t PLAYER_UpdateFacing(Player* player);
void PLAYER_ApplyOutsidePush(Player* player);
void PLAYER_UpdateTimedForces(Player* player);
void PLAYER_MoveByMode(Player* player, int32_t mode);
void PLAYER_UpdateHeadLookAt(Player* player);
void PLAYER_ApproachModelOffset(Player* player);
void PLAYER_UpdateLinkedMove(Player* player);
void PLAYER_UpdateSupportAndSurfaces(Player* player);
void PLAYER_SamplePosition30Hz(Player* player);
void PLAYER_UpdateTargetingAndHelpers(Player* player, float unscaledFrameTime);
void PLAYER_UpdateUpperBodyBlend(Player* player);
void PLAYER_ChooseVariantAnimation(Player* player);
void PLAYER_CheckEngagedTargetProperties(Player* player);
void PLAYER_UpdateOccludedMarker(Player* player);
void PLAYER_UpdateGlobalBlock(float frameMultiplier, Instance* instance);
void PLAYER_PickInteractionMarkup(Player* player);
// How far a full stick reaches in the rope states' stick vector: a quarter
// metre, the hang blend's full scale.
inline constexpr float kRopeStickReach = 79.0125f;
// The rope states' input step, run each frame the player reads its stick:
// the stick vector in world axes is the move stick's filtered magnitude
// times kRopeStickReach along the stick's world heading; zero at rest or
// without a stick filter.
void PLAYER_UpdateRopeStick(Player* player);
// The event chain: each answers the event to go on with, null when used up.
const PlayerEvent* PLAYER_PreHandleEvent(Player* player, const PlayerEvent* event);
const PlayerEvent* PLAYER_HandleStateControlEvent(Player* player, const PlayerEvent* event);
void PLAYER_HandleEventAlways(Player* player, const PlayerEvent* event);

// Hands the frame's render-model value to the current render model instance
// of the instance and of every instance attached to it, as their own value.
void PLAYER_HandOverModelValue(Instance* instance, float value);

// The frame's ground probe step: Player::UpdateGroundProbe.
void PLAYER_UpdateGroundProbe(Player* player);
// 85 Start and Process: the head aims at the player's aim point.
void PSCAF_HeadAim(Agent* agent);
