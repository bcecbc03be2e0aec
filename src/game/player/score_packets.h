// The players' scores between the machines of a session: the host answers a
// joining machine's request for its save data with each player's score total,
// and every machine applies the score changes its partner sends. Main thread
// only.
#pragma once
#include <cstdint>

class AnchorRef;
struct Instance;
struct ScorePacketPayload;

// A script's score event for the player on `player`: only a player this
// machine controls (no partner's controller) gets the reward of `points` at
// the anchor's position; when it has a local controller the partner is sent
// the same reward. Anything else (no player, no anchor) changes nothing.
void AddPlayerScoreEvent(Instance* player, uint32_t points, const AnchorRef* anchor);

// Broadcasts a total packet for every player of the player manager; false,
// sending nothing, when a player has no controller yet.
bool PLAYER_SendScoreTotals();
// Applies a received change to the player whose instance the network id
// names: kind 0 an enemy kill of the packet's points (with the sender's
// multiplier, 0 or above 100 read as 1, and its progress), kind 1 a reward of
// its points, both at its position; kind 2 the total. Unknown
// players and kinds change nothing.
void PLAYER_ReceiveScore(const ScorePacketPayload& payload);
// Installs both as the packets' receive handlers.
void PLAYER_InstallScorePacketHandlers();
