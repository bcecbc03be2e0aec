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
// JumpPacketAI's receive hooks: the network jump, and the drop report on the
// enemy channel.
void ENEMY_InstallNetworkJump();
