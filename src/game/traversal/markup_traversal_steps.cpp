/*
 * Moves the player along the markup item it is attached to and keeps the attach point and
 * direction in line with the new position. State setup installs one of two callbacks;
 * MarkupTraversal_Step refreshes the direction and calls the installed one, which runs a probe,
 * then a step, and merges both results into the traversal flags. Both kinds of step share
 * MarkupTraversal_MoveStep, which turns speed and frame time into a Markup_Step walk. The
 * traversal state used is that of the player's agent 0 when there is one, while the callback
 * receives the agent passed in.
 */
#include "game/traversal/markup_traversal_steps.h"

#include <cmath>

#include "ai/markup_corner.h"
#include "core/tracker/game_tracker.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/player/markup_attach_state.h"
#include "game/traversal/markup_traversal.h"
#include "game/traversal/markup_lookahead.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"

using qel::Vector3;
using qel::Vector4;

namespace {

// Read as a bool on setup and on exit. When it cannot be read, the A variant acts as if it were
// true and the B variant as if it were false.
constexpr int32_t kPropertyFrameReset = 103;
constexpr int32_t kPropertyHangValue = 111;

// Lets all agents of one player share a single traversal state. Without a player, state control or
// agent 0 the agent's own state is used; a null agent comes back as null, so callers that use the
// result directly need a real agent.
Agent* StepTraversalAgent(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    Agent* zero = player != nullptr && player->m_stateControl != nullptr ? player->m_stateControl->GetAgent(0) : nullptr;
    return zero != nullptr ? zero : agent;
}

bool StepBoolProperty(const Agent* agent, int32_t id, bool fallback) {
    uint8_t v = 0;
    if (agent == nullptr || id < 0 || id >= kLinkCount || !agent->links[id].ReadBool(&v)) return fallback;
    return v != 0;
}

float StepSpeed(const PlayerObjectData* data, uint32_t offset) {
    return static_cast<float>(PLAYER_DataInt16(data, offset));
}

Vector4 StepV4(const Vector3& v) { return Vector4(v.x, v.y, v.z, 0.0f); }

void InstallCallback(Agent* agent, void (*callback)(Agent*), int32_t variant) {
    MarkupTraversalState& t = StepTraversalAgent(agent)->traversal;
    t.callback = callback;
    t.variant = variant;
    // Also what allows MarkupTraversal_SetCallback to swap the callback later.
    t.active = 1;
}

// The frame reset, one step and the re-attach at the place the step left.
void ResetAndStep(Agent* agent) {
    // The frame is rebuilt first, from the position before the step. The old step bits go next, so
    // that they cannot outlive a step that has no callback to replace them.
    MarkupFrame_Reset(agent);
    StepTraversalAgent(agent)->traversal.flags &= ~kMarkupTraversalStepBits;
    MarkupTraversal_Step(agent);
    Player* player = agent->player;
    // A backward step leaves segmentDirection pointing back along the travel; attaching again sets
    // it to the polyline's own direction.
    if (player != nullptr) MarkupTraversal_AttachAt(player->m_support, player->supportPosition, agent);
}

void ClearOnExit(Agent* agent, bool fallback) {
    if (!StepBoolProperty(agent, kPropertyFrameReset, fallback)) return;
    MarkupFrame_Clear(agent);
    StepTraversalAgent(agent)->traversal.flags &= ~kMarkupTraversalStepBits;
}

// The four step speeds (free or held, moving or reaching) both steps share.
MarkupMoveSpeeds StepSpeeds(const PlayerObjectData* data, const Player& player) {
    // Indices 0 and 1 are the free and held speeds for moving, 2 and 3 the same pair for reaching.
    // They are 16-bit values, hence offsets two apart.
    MarkupMoveSpeeds speeds;
    speeds.speeds[0] = StepSpeed(data, 1908);
    speeds.speeds[1] = StepSpeed(data, 1910);
    speeds.speeds[2] = StepSpeed(data, 1912);
    speeds.speeds[3] = StepSpeed(data, 1914);
    speeds.free = player.attachState.blocked == PlayerAttachState::kFree;
    return speeds;
}

}  // namespace

// Returns kMarkupMove bits for what happened this frame and changes the player only when the
// position really changes. No direction, no support or no travel gives 0.
uint32_t MarkupTraversal_MoveStep(Agent* agent, const MarkupMoveSpeeds& speeds) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    Instance* instance = agent != nullptr ? agent->owner : nullptr;
    if (player == nullptr || instance == nullptr || player->m_support == nullptr) return 0;
    MarkupTraversalState& t = StepTraversalAgent(agent)->traversal;
    if (t.direction == 0) return 0;
    float sign = 1.0f;
    // The two flips cancel out: beamSide 2 with direction 6 walks forward along the polyline.
    if (player->beamSide == 2) sign = -sign;
    if (t.direction == 2 || t.direction == 6) sign = -sign;
    const float speed = speeds.free ? speeds.speeds[0] : speeds.speeds[1];
    float travel = std::fabs(speed * gGT.frameTime);
    if (!std::isfinite(travel) || travel == 0.0f) return 0;
    uint32_t result = 0;
    // A negative or non-finite room counts as none, which stops the step and reports it as
    // blocked.
    const float room = std::isfinite(t.roomAhead) && t.roomAhead > 0.0f ? t.roomAhead : 0.0f;
    // With speed 150, a frame time of 0.02 and room for 2, the travel of 3 is cut to 2 and the
    // blocked bit is set although the player still moves.
    if (travel > room) {
        travel = room;
        result |= kMarkupMoveBlocked;
    }
    if (travel <= 0.0f) return result;

    MarkupPosition at;
    MarkupStepEvents events;
    MarkupEvents_Clear(&events);
    // Mode 0 shares no bit with any item's flags, so crossings and joins drop out and only world
    // hits and open ends come back. The list was cleared above because the walk adds to it.
    Markup_Step(player->m_support, player->supportPosition, sign * travel, 0, &at, &events, instance);
    for (int32_t i = 0; i < events.count; ++i) {
        const int32_t kind = events.entries[i].kind;
        if (kind == kMarkupEventBlocked) result |= kMarkupMoveBlocked;
        if (kind == kMarkupEventEndForward || kind == kMarkupEventEndBack) result |= kMarkupMoveReached;
    }
    if (std::isfinite(at.position) && at.position != player->supportPosition) {
        result |= kMarkupMoveMoved;
        player->supportPosition = at.position;
        // A zero direction means the walk gave no usable frame, so the old attach point and
        // direction are kept although the position moves.
        if (at.direction.x != 0.0f || at.direction.y != 0.0f || at.direction.z != 0.0f) {
            player->attachPoint = at.framePoint;
            player->segmentDirection = at.direction;
        }
    }
    return result;
}

// Takes the common step, then looks past the near end of the current segment and asks the corner
// check whether the player could go on there. The player is not moved by this second part; only
// the returned bits can change.
uint32_t MarkupMove_StepAlong(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr) return 0;
    const PlayerObjectData* data = agent->objectData;
    MarkupMoveSpeeds speeds = StepSpeeds(data, *player);
    speeds.values[0] = PLAYER_DataFloat(data, 1948);
    speeds.values[1] = PLAYER_DataFloat(data, 1952);
    uint32_t result = MarkupTraversal_MoveStep(agent, speeds);
    // Nothing moved and no end was reached, so there is no new place to classify.
    if ((result & (kMarkupMoveMoved | kMarkupMoveReached)) == 0) return result;

    const MarkupItem* item = player->m_support;
    const float p = player->supportPosition;
    if (item == nullptr || !std::isfinite(p)) return result;
    int32_t i = static_cast<int32_t>(std::trunc(p));
    // The far end belongs to the last segment: position 3.0 on an item of three segments uses
    // segment 2.
    if (i >= item->segmentCount && i > 0) i = item->segmentCount - 1;
    Vector3 a, b;
    if (i < 0 || !MarkupItem::GetSegment(item, i, a, b)) return result;
    const bool moved = (result & kMarkupMoveMoved) != 0;
    float speed = speeds.free ? (moved ? speeds.speeds[0] : speeds.speeds[2])
                              : (moved ? speeds.speeds[1] : speeds.speeds[3]);
    Vector3 base = a;
    // The look-ahead is measured from the segment's far end towards the end nearer the player:
    // from b backwards in the first half, from a forwards in the second.
    if (p <= static_cast<float>(i) + 0.5f) {
        speed = -speed;
        base = b;
    }
    const Vector3 along = b - a;
    const float lengthSquared = qel::Vector3LengthSquared(along);
    // A segment of no length has no direction to look along: nothing to
    // classify, the step stands.
    if (!(lengthSquared > 0.0f) || !std::isfinite(lengthSquared)) return result;
    const float length = std::sqrt(lengthSquared);
    const Vector3 point = base + along * (speed / length);
    // Turns the point back into a position, which may lie outside the segment. On segment 2 with
    // length 100 and speed 120, standing at 2.8 gives 3.2 and standing at 2.3 gives 1.8.
    const float target = qel::Vector3Dot(point - a, along) / lengthSquared + static_cast<float>(i);
    qel::Matrix4 attach;
    MARKUP_GetAttachMatrix(agent->owner, attach, item, target, point, true);
    // A class of 0 turns a reached end into a blocked one; the moved bit is left as it was.
    if (MarkupCorner_Classify(agent, attach, item, target) == 0)
        result = (result & ~kMarkupMoveReached) | kMarkupMoveBlocked;
    return result;
}

// Has no corner check, so an end reported by the common step stays reached.
uint32_t MarkupMove_Step(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr) return 0;
    const PlayerObjectData* data = agent->objectData;
    MarkupMoveSpeeds speeds = StepSpeeds(data, *player);
    speeds.values[0] = StepSpeed(data, 1898);
    speeds.values[1] = StepSpeed(data, 1900);
    speeds.values[2] = StepSpeed(data, 1876);
    return MarkupTraversal_MoveStep(agent, speeds);
}

void MarkupFrame_Reset(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr) return;
    const MarkupItem* item = player->m_support;
    float position = player->supportPosition;
    // Without a support the place in the attach record is used, so a frame can be built before the
    // player is attached.
    if (item == nullptr) {
        item = player->m_attachRecord.item;
        position = player->m_attachRecord.position;
    }
    if (item == nullptr || item->segmentCount <= 0 || !std::isfinite(position)) return;
    int32_t i = static_cast<int32_t>(std::trunc(position));
    if (i < 0) i = 0;
    // The far end falls on the last segment with fraction 1: position 3.0 of three segments gives
    // the end of segment 2.
    if (i > item->segmentCount - 1) i = item->segmentCount - 1;
    Vector3 a, b;
    if (!MarkupItem::GetSegment(item, i, a, b)) return;
    float f = position - static_cast<float>(i);
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    const Vector3 along = b - a;
    const float length = std::sqrt(qel::Vector3LengthSquared(along));
    player->attachPoint = StepV4(a + along * f);
    // A segment without length still sets the attach point but leaves the earlier direction, since
    // dividing by its length would give no valid one.
    if (length > 0.0f && std::isfinite(length)) player->attachState.frameDirection = StepV4(along * (1.0f / length));
}

void MarkupFrame_Clear(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr) return;
    player->attachState.frameDirection = Vector4();
    player->attachPoint = Vector4();
    // Saved before the next line overwrites it. Until blocked is tested again, StepSpeeds takes
    // the held speeds, because only kFree counts as free.
    player->attachState.previousBlocked = player->attachState.blocked;
    player->attachState.blocked = PlayerAttachState::kNotTested;
}

// Returns false with the player untouched when the item is missing, disabled or empty, or has no
// such segment; the player is written only after the last check. The position is stored clamped to
// the item's range.
bool MarkupTraversal_AttachAt(const MarkupItem* item, float position, Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr || item == nullptr || !MarkupItem::IsEnabled(item) || item->segmentCount <= 0 ||
        !std::isfinite(position))
        return false;
    const float last = static_cast<float>(item->segmentCount);
    const float p = position < 0.0f ? 0.0f : (position > last ? last : position);
    int32_t i = static_cast<int32_t>(std::trunc(p));
    if (i > item->segmentCount - 1) i = item->segmentCount - 1;
    Vector3 a, b;
    if (!MarkupItem::GetSegment(item, i, a, b)) return false;
    const Vector3 along = b - a;
    const float length = std::sqrt(qel::Vector3LengthSquared(along));
    player->m_support = const_cast<MarkupItem*>(item);
    player->supportPosition = p;
    player->attachPoint = StepV4(a + along * (p - static_cast<float>(i)));
    if (length > 0.0f && std::isfinite(length)) player->segmentDirection = StepV4(along * (1.0f / length));
    return true;
}

void MarkupTraversal_Step(Agent* agent) {
    if (agent == nullptr) return;
    Agent* zero = StepTraversalAgent(agent);
    MarkupTraversalState& t = zero->traversal;
    // The way along the item is the one the current state asks for (its
    // markup move request), read afresh each step so that a state change
    // turns or stops the traversal at once.
    t.direction = GetMarkupMoveDirCode(zero);
    // A null callback is allowed: the direction is still refreshed, but nothing moves.
    if (t.callback != nullptr) t.callback(agent);
}

void MarkupTraversal_SetCallback(Agent* agent, void (*callback)(Agent*)) {
    if (agent == nullptr) return;
    MarkupTraversalState& t = StepTraversalAgent(agent)->traversal;
    // Has an effect only after a setup has run, and leaves the variant number as it is.
    if (t.active != 0) t.callback = callback;
}

void MarkupTraversal_CallbackA(Agent* agent) {
    MarkupTraversalState& t = StepTraversalAgent(agent)->traversal;
    // Probes from the place before the move, since the step that follows changes supportPosition.
    // The agent must not be null; MarkupTraversal_Step sees to that.
    const uint32_t probe = MarkupMove_ProbeHang(agent);
    const uint32_t step = MarkupMove_StepAlong(agent);
    // Replaces only the step bits, so flags kept by other code survive and last frame's results do
    // not.
    t.flags = (t.flags & ~kMarkupTraversalStepBits) | ((probe | step) & kMarkupTraversalStepBits);
}

void MarkupTraversal_CallbackB(Agent* agent) {
    MarkupTraversalState& t = StepTraversalAgent(agent)->traversal;
    const uint32_t probe = MarkupMove_ProbeStep(agent);
    const uint32_t step = MarkupMove_Step(agent);
    t.flags = (t.flags & ~kMarkupTraversalStepBits) | ((probe | step) & kMarkupTraversalStepBits);
}

void PSCAF_A_Traversal_SetupB(Agent* agent) {
    if (agent == nullptr) return;
    InstallCallback(agent, &MarkupTraversal_CallbackB, 2);
    if (StepBoolProperty(agent, kPropertyFrameReset, false)) ResetAndStep(agent);
}

// Uses the same default as its setup, so a state without the property neither resets on entry nor
// clears on exit.
void PSCAF_X_Traversal_SetupB(Agent* agent) { ClearOnExit(agent, false); }

void PSCAF_A_Traversal_SetupA(Agent* agent) {
    if (agent == nullptr) return;
    InstallCallback(agent, &MarkupTraversal_CallbackA, 1);
    // The callback must be in place already, because this runs a full step at once.
    if (StepBoolProperty(agent, kPropertyFrameReset, true)) ResetAndStep(agent);
    float v = 0.0f;
    // Read after that first step, which therefore still sees the earlier offset. Without the
    // property the offset is left alone.
    if (agent->player != nullptr && agent->ReadFloatProperty(kPropertyHangValue, &v)) agent->player->hangOffset = v;
}

// Installs the same callback as the other A setup but takes no step and does not rebuild the
// frame; the value goes to an entry of hangOffsets, not to hangOffset.
void PSCAF_B_Traversal_SetupA(Agent* agent) {
    if (agent == nullptr) return;
    InstallCallback(agent, &MarkupTraversal_CallbackA, 1);
    float v = 0.0f;
    if (agent->player != nullptr && agent->ReadFloatProperty(kPropertyHangValue, &v))
        agent->player->attachState.hangOffsets[1][0] = v;
}

void PSCAF_X_Traversal_SetupA(Agent* agent) { ClearOnExit(agent, true); }
