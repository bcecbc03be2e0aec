// The receiving side of a replicated enemy: the remote copy's network
// controller (`AIRemoteController`, a network type) and the clock its
// smoothing measures states by. Main thread only.
#pragma once
#include <cstdint>

#include "net/packets.h"

// The millisecond clock the remote controllers measure their states by.
uint32_t ENEMY_RemoteClockMs();

struct Instance;

// The block's status bit of a remote copy flying a replicated jump.
inline constexpr uint32_t kEnemyStatusRemoteJumping = 0x40;
// Sets or clears that bit; nothing for an instance without an enemy block.
void ENEMY_SetRemoteJumping(Instance* instance, bool on);

// The partner's enemy starts a fall or jump: its remote controller flies it
// to `target` over `apexHeight` under `gravity` (AIRemoteController::
// OnJumpPacketAI); nothing for an instance without one.
void ENEMY_StartNetworkJump(Instance* instance, const qel::Vector3& target, float apexHeight, float gravity);
// The partner's enemy aims its jump at `target` in the air: a flight in
// progress turns toward it (its landing time kept), else one of the fall's
// length starts; nothing for an instance without a remote controller or a
// target that is not finite.
void ENEMY_SetNetworkInAirTarget(Instance* instance, const qel::Vector3& target);
// JumpPacketAI's and JumpPacketC's receive hooks: the network jump, and the drop report on the
// enemy channel.
void ENEMY_InstallNetworkJump();
