// The player's handler after the physics step (the extra handler of the
// object class "player") and the replication steps it runs.
#pragma once
#include <cstdint>

#include "game/player/player_edge_records.h"

struct Instance;
class InstanceNetworkController;
class Player;

// Nothing while the instance has a ragdoll; otherwise, in the player's
// unscaled time: replication, the camera edges, the proxy follow, the edge
// and ground probes, a pending warp, the model height and the bone offset,
// then message 169. Writes the `player-move` trace.
void PLAYER_PostPhysics(Instance* instance);
// The partner's player after the physics step: a far received position is
// jumped to, else the frame-start position moves by the received velocity
// over the game time since the last correction.
void PlayerRemoteController_CorrectPosition(InstanceNetworkController* controller, Instance* instance);
// What a local controller sends: the instance's position and rotation.
void InstanceNetworkController_RecordPosition(InstanceNetworkController* controller, const Instance* instance);
void InstanceNetworkController_RecordRotation(InstanceNetworkController* controller, const Instance* instance);
// The instance's network controller when its state has `bit`
// (InstanceNetworkController::kStateRemoteControlled or kStateLocallyControlled).
InstanceNetworkController* PLAYER_ActiveController(const Instance* instance, uint32_t bit);
// The host's warp of a player character (the warp packet): its mirror waits
// in state 1 and its own controller stops sending until the warp is
// acknowledged; it stands at `from` and walks its warp to `to`. False for an
// instance that is no player.
bool PLAYER_ReceiveWarp(Instance* instance, const qel::Vector3& from, const qel::Vector3& to);
// The instance is another machine's replica: a remote controller drives it.
bool PLAYER_IsRemotelyControlled(const Instance* instance);
// The post-physics edge probe's lengths: the object data's probe length for
// the drop, rise and far drop and the player's slope cosine, widened by every
// enabled edge rule (the steepest slope cosine below 1, the largest drop,
// height and far drop); then rise + 10 and drop x 10. The direction is the
// stick heading's (cos h, -sin h), negated.
EdgeProbeParams PLAYER_BuildEdgeProbeParams(const Player* player);
