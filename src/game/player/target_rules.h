// The rules the point lists measure candidate points by (PointRule, the
// player's object data): filters a point must pass to belong to a group,
// and the orderings a group is sorted by. Measured so far: kinds 1-6 (the
// distance, height and angle kinds, from the list's aim frame) and 9 (never
// passes); the other kinds within 1-19 need services not built yet and pass
// as filters and compare equal; a kind outside 1-19 fails as a filter and
// compares equal.
#pragma once
#include <cstdint>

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
