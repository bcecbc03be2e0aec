// The players' scores between the machines of a session: the host answers a
// joining machine's request for its save data with each player's score total,
// and every machine applies the score changes its partner sends. Main thread
// only.
#pragma once

struct ScorePacketPayload;

// Broadcasts a total packet for every player of the player manager; false,
// sending nothing, when a player has no controller yet.
bool PLAYER_SendScoreTotals();
// Applies a received change to the player whose instance the network id
// names: kind 0 an enemy kill (with the sender's multiplier, 0 or above 100
// read as 1, and its progress), kind 1 a reward, kind 2 the total. Unknown
// players and kinds change nothing.
void PLAYER_ReceiveScore(const ScorePacketPayload& payload);
// Installs both as the packets' receive handlers.
void PLAYER_InstallScorePacketHandlers();
