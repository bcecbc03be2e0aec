// A jump's destination lists: the pre-filter that keeps only the gathered
// candidates some destination takes, and the matching of one candidate
// against a list's entries, which sets the list's destination bits on it.
#pragma once

#include "core/containers/dyn_array.h"
#include "game/traversal/jump_candidates.h"
#include "game/traversal/jump_rules.h"
#include "game/player/player_object_data.h"

// An entry takes the item (its markup type, -1 any), the search's current
// state (agent 0's state number, -1 any) and its validators (checked
// strictly with stopAtFirst).
bool JUMP_DestinationAccepts(const JumpDestinationEntry& entry, JumpCandidate& candidate, const JumpRuleContext& search,
                             bool stopAtFirst);
// False for a candidate the query excludes or whose type the list's filter
// refuses; otherwise each entry in order that takes it sets the list's bits,
// with `collect` appends it to the search's extra candidates, and with
// `stopAtFirst` ends the walk: true when any entry took it.
bool JUMP_MatchDestination(const JumpDestinationList* list, const JumpRuleContext& search, JumpCandidate& candidate,
                           bool collect, bool stopAtFirst);
// With the list's pre-filter flag (kJumpDestinationPrefilter): every
// candidate in order is matched, collecting the first match of each into
// the search's extra candidates. Without it nothing is kept.
void JUMP_PrefilterCandidates(const JumpDestinationList* list, const JumpRuleContext& search,
                              qel::DynArray<JumpCandidate>& candidates);
