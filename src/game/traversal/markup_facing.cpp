// The markup facing routines on the player's move-stick filter.
#include "game/traversal/markup_facing.h"

#include <cmath>

#include "game/player/move_stick_filter.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/sc_activity_reads.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"

namespace {

constexpr int32_t kPropertyTurnLimit = 241;
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// The result is null for an agent without a player, and the routines below test it before they
// touch the filter.
MoveStickFilter* Filter(const Agent* agent) {
    return agent->player != nullptr ? agent->player->MoveInput() : nullptr;
}

qel::Vector3 WorldTranslation(const Instance* instance) {
    // Row 3 of the first bone matrix holds its translation; without bone matrices the instance's
    // own position stands in.
    if (instance->boneMatrices != nullptr) {
        const qel::Matrix4& m = instance->boneMatrices[0];
        return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    }
    return instance->position;
}

}  // namespace

void MarkupFacing_SetFrame(Agent* agent, const qel::Vector3& forward, uint8_t mode) {
    MoveStickFilter* filter = Filter(agent);
    if (filter == nullptr || agent->owner == nullptr) return;
    // up x forward with up = (0, 0, 1); a forward with nothing across the
    // ground gives no side to read the stick by.
    qel::Vector3 side(-forward.y, forward.x, 0.0f);
    const float across = std::sqrt(side.x * side.x + side.y * side.y);
    // The negated test makes a NaN fail too. A forward of (0, 0, 5) gives across 0 and leaves the
    // filter's old frame and mode in place.
    if (!(across > 0.0f) || !std::isfinite(across)) return;
    side = qel::Vector3(side.x / across, side.y / across, 0.0f);
    // The rows are a frame: a normal's or a direction's length is not kept.
    const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    // The length is at least `across`, so it cannot be zero here. Forward keeps its slope while
    // side stays level: (3, 0, 4) gives unit (0.6, 0, 0.8) and side (0, 1, 0).
    const qel::Vector3 unit(forward.x / length, forward.y / length, forward.z / length);
    filter->SetFrame(unit, side, qel::Vector3(0.0f, 0.0f, 1.0f), WorldTranslation(agent->owner));
    filter->mode = mode;
}

void MarkupFacing_Turn(Agent* agent) {
    const Player* player = agent->player;
    if (player == nullptr) return;
    const qel::Vector4& d = player->segmentDirection;
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return;
    const float s = player->m_attachSide == 2 ? -1.0f : 1.0f;
    MarkupFacing_SetFrame(agent, qel::Vector3(d.x * s, d.y * s, d.z * s), 1);
}

// The argument order is the reverse of the other routines: forward first, then the agent.
void MarkupFacing_FromVector(const qel::Vector3& forward, Agent* agent) { MarkupFacing_SetFrame(agent, forward, 0); }

void MarkupFacing_Other(Agent* agent) {
    const Player* player = agent->player;
    if (player == nullptr) return;
    const qel::Vector4& d = player->attachDirection;
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return;
    MarkupFacing_SetFrame(agent, qel::Vector3(-d.x, -d.y, -d.z), 0);
}

// True means the segment gave a direction, not that the filter took it: MarkupFacing_SetFrame
// still ignores a vertical segment.
bool MarkupFacing_FromSegment(Agent* agent) {
    const Player* player = agent->player;
    MoveStickFilter* filter = Filter(agent);
    if (player == nullptr || player->m_support == nullptr || filter == nullptr) return false;
    const MarkupItem* item = player->m_support;
    if (item->segmentCount <= 0 || !std::isfinite(player->supportPosition)) return false;
    // The whole part of the position picks the segment, held to the item's range: with 3 segments,
    // 1.7 gives 1, 3.0 gives 2 and -0.2 gives 0.
    int32_t segment = static_cast<int32_t>(std::floor(player->supportPosition));
    if (segment < 0) segment = 0;
    if (segment >= item->segmentCount) segment = item->segmentCount - 1;
    qel::Vector3 a, b;
    if (!MarkupItem::GetSegment(item, segment, a, b)) return false;
    const float s = player->m_attachSide == 2 ? -1.0f : 1.0f;
    qel::Vector3 forward((b.x - a.x) * s, (b.y - a.y) * s, (b.z - a.z) * s);
    const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    if (!(length > 0.0f)) return false;
    forward = qel::Vector3(forward.x / length, forward.y / length, forward.z / length);
    // MarkupFacing_SetFrame writes the mode too, so the current one is handed back to it
    // unchanged.
    const uint8_t mode = filter->mode;
    MarkupFacing_SetFrame(agent, forward, mode);
    return true;
}

void MarkupFacing_Enter(Agent* agent) {
    const Player* player = agent->player;
    MoveStickFilter* filter = Filter(agent);
    if (player == nullptr || player->m_support == nullptr || filter == nullptr) return;
    const float fallback = agent->objectData != nullptr ? agent->objectData->moveFrameTurnLimit : 0.0f;
    float degrees = 0.0f;
    // The property is in degrees and is converted (90 becomes about 1.571); the fallback is used
    // as it stands, so it has to be in radians already.
    const float limit = agent->ReadFloatProperty(kPropertyTurnLimit, &degrees) ? degrees * kDegreesToRadians : fallback;
    // The limit in force is the top of the filter's stack.
    if (filter->turnLimitCount <= 0) filter->turnLimitCount = 1;
    filter->turnLimits[filter->turnLimitCount - 1] = limit;
    MarkupFacing_FromSegment(agent);
    // Set here because MarkupFacing_FromSegment keeps the mode it finds; mode 1 also holds when no
    // frame could be taken.
    filter->mode = 1;
}

void MarkupFacing_Align(Agent* agent) {
    const Player* player = agent->player;
    MoveStickFilter* filter = Filter(agent);
    if (player == nullptr || player->m_support == nullptr || filter == nullptr) return;
    filter->mode = 0;
    // The stick is read afresh in the new frame: a borrowed stick record
    // goes back to the filter's own and the heading is recomputed.
    PlayerSC_FacingReset(filter);
    MarkupFacing_FromSegment(agent);
}

void MarkupFacing_Release(Agent* agent) {
    Player* player = agent->player;
    MoveStickFilter* filter = Filter(agent);
    if (player == nullptr || player->m_support == nullptr || filter == nullptr) return;
    // The rows are copied before the next call replaces the frame; in the other order the old
    // frame would be lost.
    for (int32_t i = 0; i < 4; ++i) player->m_releasedFacingFrame[i] = filter->frameRows[i];
    MarkupFacing_FromSegment(agent);
}
