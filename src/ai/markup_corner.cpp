/*
 * Decides whether a place along a markup item can be passed, by finding the segment under the
 * parameter and asking whether it can be read. The landing test narrows this to ledge items.
 */
#include "ai/markup_corner.h"

#include <cmath>

#include "game/traversal/jump_candidates.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/player/state_control.h"
#include "instance/markup/markup_item.h"

int32_t MarkupCorner_Classify(Agent*, const qel::Matrix4&, const MarkupItem* item, float parameter) {
    if (item == nullptr || !std::isfinite(parameter) || parameter < 0.0f) return 0;
    if (parameter > static_cast<float>(item->segmentCount)) return 0;
    // The whole part picks the segment: 2.7 gives segment 2. The far end belongs to the last one,
    // so 4.0 on a four-segment item gives 3.
    int32_t segment = static_cast<int32_t>(parameter);
    if (segment >= item->segmentCount && segment > 0) segment = item->segmentCount - 1;
    qel::Vector3 a, b;
    return MarkupItem::GetSegment(item, segment, a, b) ? 1 : 0;
}

bool MarkupCorner_TestAttach(Agent* agent, const JumpCandidate& candidate, const qel::Vector3& point) {
    const MarkupItem* item = candidate.item;
    if (item == nullptr || (item->flags & kJumpMarkupFlagLedge) == 0) return false;
    qel::Matrix4 attach;
    MARKUP_GetAttachMatrix(agent != nullptr ? agent->owner : nullptr, attach, item, candidate.along, point, false);
    return MarkupCorner_Classify(agent, attach, item, candidate.along) == 1;
}
