// The rules the point lists measure candidate points by (PointRule, the
// player's object data): filters a point must pass to belong to a group,
// and the orderings a group is sorted by. Kinds 1-6 measure from the list's
// aim frame, 7 from the player's camera and view, 8, 10 and 14 ask the
// candidate, 11 and 12 the current weapon's range, 16 and 17 compare screen
// directions, 18 and 19 prefer players and the faster candidate, 13 keeps
// the current target; 9 never passes. Kind 15 keeps candidates within the
// rope's length of the grapple the player holds and compares equal; a kind
// outside 1-19 fails as a filter and compares equal.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "game/player/player_point_lists.h"

// Whether the candidate passes every filter rule of [rules, rules + count)
// (no rules: it passes).
bool TARGET_PassesRules(const PlayerPointList& list, const PointRule* rules, uint32_t count, Player* player,
                        const PlayerPointNode* candidate, uint32_t flags);
// The candidate the rule prefers: the smaller measure (the larger with the
// rule's flag set), the first on ties. A null rule prefers a.
const PlayerPointNode* TARGET_PreferredOf(const PlayerPointList& list, Player* player, const PlayerPointNode* a,
                                          const PlayerPointNode* b, const PointRule* rule);
// The index of the first of `count` candidates that passes the rules (count
// when none does).
int32_t TARGET_FirstPassing(Player* player, const PlayerPointList& list, const PointRule* rules, uint32_t ruleCount,
                            const PlayerPointNode* const* candidates, int32_t count);
// The player's aim direction on the screen (x right, y down, z 0, unit
// length): the mouse cursor from the aim origin's projection for player 0
// aiming with the mouse, else the aim stick, the movement stick when the aim
// stick is in the dead zone, and the character's facing when both are. Zero
// without a player.
void PLAYER_GetScreenAimDirection(Player* player, qel::Vector3& out);
