// The players' scores between the machines of a session: the host answers a
// joining machine's request for its save data with each player's score total,
// and every machine applies the score changes its partner sends. Main thread
// only.
#pragma once
#include <cstdint>

class AnchorRef;
class Player;
struct Instance;
struct ScorePacketPayload;

// A script's score event for the player on `player`: only a player this
// machine controls (no partner's controller) gets the reward of `points` at
// the anchor's position; when it has a local controller the partner is sent
// the same reward. Anything else (no player, no anchor) changes nothing.
void AddPlayerScoreEvent(Instance* player, uint32_t points, const AnchorRef* anchor);

// A script's reward of `points` to the player on `player` at the place of
// the instance `at`: nothing for a player driven from the partner's machine,
// or for a missing, freed or killed instance; when the player has a network
// identity the partner is sent the same reward.
void PLAYER_ScriptReward(Instance* player, uint32_t points, const Instance* at);

// Broadcasts a total packet for every player of the player manager; false,
// sending nothing, when a player has no controller yet.
bool PLAYER_SendScoreTotals();
// Applies a received change to the player whose instance the network id
// names: kind 0 an enemy kill of the packet's points (with the sender's
// multiplier, 0 or above 100 read as 1, and its progress), kind 1 a reward of
// its points, both at its position; kind 2 the total. Unknown
// players and kinds change nothing.
void PLAYER_ReceiveScore(const ScorePacketPayload& payload);
// The points the player's object data awards for a scored object: the row of
// the object's family in the score-award table; 0 without a table or a row.
uint32_t PLAYER_GetScoreAward(Instance* player, const Instance* scored);
// A score notice (message 521) for a scored object: an enemy kill of its
// award at the object's position raised by its query-214 answer (taken
// positive). In an online session only the host counts it; when the player
// has a controller the partner is sent the kill with the multiplier. Nothing
// for a missing player or a dead object.
void PLAYER_ScoreNotice(Player* player, Instance* scored);
// Installs both as the packets' receive handlers.
void PLAYER_InstallScorePacketHandlers();
