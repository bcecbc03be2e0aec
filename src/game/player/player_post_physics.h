// The player's handler after the physics step (the extra handler of the
// object class "player") and the replication steps it runs.
#pragma once
#include <cstdint>

struct Instance;
struct NetworkController;

// Nothing while the instance has a ragdoll; otherwise, in the player's
// unscaled time: replication, the camera edges, the proxy follow, the edge
// and ground probes, a pending warp, the model height and the bone offset,
// then message 169. Writes the `player-move` trace.
void PLAYER_PostPhysics(Instance* instance);
// The partner's player after the physics step: a far received position is
// jumped to, else the frame-start position moves by the received velocity
// over the game time since the last correction.
void PlayerRemoteController_CorrectPosition(NetworkController* controller, Instance* instance);
// What a local controller sends: the instance's position and rotation.
void InstanceNetworkController_RecordPosition(NetworkController* controller, const Instance* instance);
void InstanceNetworkController_RecordRotation(NetworkController* controller, const Instance* instance);
// The instance's network controller when its state has `bit`
// (NetworkController::kStateRemoteControlled or kStateLocallyControlled).
NetworkController* PLAYER_ActiveController(const Instance* instance, uint32_t bit);
