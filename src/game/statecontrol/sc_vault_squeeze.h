// The first agent's probes of the way ahead and to the sides: the vault's
// choice over an obstacle (77) and the squeeze's side probe (84).
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "game/player/agent_records.h"

class Agent;

// A ray from the instance position moved by `offsets` (world axes) along the
// instance's facing axis over `distance`. True on a hit, which `hit` then
// holds (else the ray's end); the record's side becomes -1 or +1 by which
// side of the facing axis the hit lies on (its coordinate across the ray).
// A distance of 0 or less, or not finite, probes nothing.
bool Vault_Probe(qel::Vector3& hit, const qel::Vector3& offsets, float distance, Agent* agent);
// The two classify rays at the record's heights above its origin, forward
// over the tuning's probe distance: both clear gives mode 3, otherwise 4, or
// 5 while the first processor is mirrored.
void Vault_Classify(VaultRecord& record, Agent* agent);
// 77 after-enter: the two probes at the vault heights; on a clear way the
// landing search (descriptor property 186, default 100) on a scratch record,
// a kind-1 target probed again from where it lies; the choice written, then
// classified.
void PSCAF_A_Vault_Choose(Agent* agent);

// 84 after-enter and per-frame: two rays from the instance position lowered
// by the tuning's depth, one to each side along the tuning bone's side axis
// over half the tuning's width; the deeper of the two penetrations, as a
// fraction of the half width, becomes the first processor's blend parameter
// 0. Nothing without a width.
void Squeeze_SideProbe(Agent* agent);
