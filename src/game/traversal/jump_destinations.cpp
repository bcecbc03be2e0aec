/*
 * Candidates are matched against a destination list, and those that fit are marked with the list's
 * bits. JUMP_PrefilterCandidates runs JUMP_MatchDestination over a whole list of candidates; that
 * applies the checks shared by the list and then asks JUMP_DestinationAccepts about each entry.
 * Results travel in the candidate itself and in the search's extra candidates.
 */
#include "game/traversal/jump_destinations.h"

#include "game/traversal/jump_query.h"
#include "game/traversal/jump_search_steps.h"
#include "game/player/player_manager.h"
#include "game/player/state_control.h"
#include "instance/markup/markup_item.h"

namespace {

int32_t CurrentState(const Player* player) {
    const Agent* agent =
        player != nullptr && player->m_stateControl != nullptr ? player->m_stateControl->GetAgent(0) : nullptr;
    // With no current state this is -1, which refuses every entry that names a state.
    return agent != nullptr && agent->current != nullptr ? agent->current->number : -1;
}

}  // namespace

bool JUMP_DestinationAccepts(const JumpDestinationEntry& entry, JumpCandidate& candidate, const JumpRuleContext& search,
                             bool stopAtFirst) {
    if (entry.markupType != -1 && entry.markupType != MarkupItem::GetMarkupType(candidate.item)) return false;
    if (entry.state != -1 && entry.state != CurrentState(search.player)) return false;
    // An entry without validators accepts on type and state alone.
    if (entry.validators.IsNull()) return true;
    return JumpRuleSet_Check(entry.validators.Get(), candidate, search, stopAtFirst);
}

bool JUMP_MatchDestination(const JumpDestinationList* list, const JumpRuleContext& search, JumpCandidate& candidate,
                           bool collect, bool stopAtFirst) {
    if (list == nullptr) return false;
    if (search.query != nullptr && JumpSearch_FindCandidate(search.query->exclusions, candidate.item,
                                                            candidate.segment, nullptr))
        return false;
    if (!JUMP_MarkupTypeAllowed(candidate.item, list)) return false;
    const qel::Ref32<JumpDestinationEntry>* entries = list->entries.IsNull() ? nullptr : list->entries.Get();
    bool matched = false;
    for (uint32_t i = 0; entries != nullptr && i < list->entryCount; ++i) {
        if (entries[i].IsNull() || !JUMP_DestinationAccepts(*entries[i].Get(), candidate, search, stopAtFirst))
            continue;
        // The bits go on before the append, so a collected candidate already carries them. Without
        // stopAtFirst, one candidate can be appended once for each entry that takes it.
        JUMP_SetTagBits(candidate, list->bits.IsNull() ? nullptr : list->bits.Get(), list->bitCount);
        if (collect && search.extraCandidates != nullptr) JumpCandidate_Append(*search.extraCandidates, candidate);
        if (stopAtFirst) return true;
        matched = true;
    }
    return matched;
}

void JUMP_PrefilterCandidates(const JumpDestinationList* list, const JumpRuleContext& search,
                              qel::DynArray<JumpCandidate>& candidates) {
    if (list == nullptr || (list->flags & kJumpDestinationPrefilter) == 0) return;
    // The return value is not needed: matches are gathered in the extra candidates, at most once
    // each, and nothing is removed from the list passed in.
    for (JumpCandidate& c : candidates) JUMP_MatchDestination(list, search, c, true, true);
}
