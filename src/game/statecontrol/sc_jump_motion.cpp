// Ladders and jump motion: activity 69 puts the player on a ladder's rungs,
// activity 71 holds the velocity in world axes while a jump flies, and the
// flight keeps its jump on a moving target and feeds the in-air blends.
#include <cmath>

#include "anim/anim_component.h"
#include "anim/anim_target.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/tracker/game_tracker.h"
#include "game/traversal/jump_candidates.h"
#include "game/traversal/jump_query.h"
#include "game/player/markup_attach_points.h"
#include "game/player/player_anim_targets.h"
#include "game/player/player_movement.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_setup.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/statecontrol/sc_in_air.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "game/traversal/markup_services.h"
#include "instance/record/instance_motion.h"

using qel::Vector3;
using qel::Vector4;

int32_t g_playerAirborneValue = 0;

namespace {

constexpr uint16_t kStatePlaysAnimation = 1;   // the state's animation record kinds
constexpr uint16_t kStateRunsProgram = 2;
constexpr int32_t kBlendKindHeight = 11, kBlendKindReach = 30, kBlendKindReachSwapped = 35;
constexpr uint32_t kInstanceFlagCarriesJump = 0x4;   // a linked instance the jump moves with
constexpr uint32_t kProcessorMirrorRequest = 0x20;

Vector3 V3(const Vector4& v) { return Vector3(v.x, v.y, v.z); }
Vector4 V4(const Vector3& v) { return Vector4(v.x, v.y, v.z, 0.0f); }
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }


// The ladder the player climbs: its current markup item, else its jump
// target's.
const MarkupItem* LadderItem(const Player* player) {
    if (player->m_support != nullptr) return player->m_support;
    return player->m_jumpTarget.item;
}

// The ladder's rung count: its height over the rung spacing.
int32_t RungCount(const Agent* agent, const MarkupItem* item) {
    Vector3 bottom, top;
    const float spacing = agent->objectData != nullptr ? agent->objectData->rungSpacing : 0.0f;
    // The negated comparison also refuses a NaN spacing, along with zero and negative ones. Points
    // 0 and 1 serve as the ladder's foot and head, and without either the count is 0.
    if (!(spacing > 0.0f) || !MarkupItem::GetPolylinePoint(bottom, item, 0) || !MarkupItem::GetPolylinePoint(top, item, 1))
        return 0;
    // The quotient is truncated below, so a part rung at the top does not count: a height of 310
    // over a spacing of 30 gives 10.33 and so 10 rungs. A NaN, or a value too large for int32_t,
    // gives 0.
    const float n = qel::Vector3Distance(top, bottom) / spacing;
    return n < 2147483520.0f ? static_cast<int32_t>(n) : 0;
}

// The velocity that takes `from` (moving under the in-air gravity) to `to`
// in time t; false when it is not finite.
bool VelocityToward(const Vector3& from, const Vector3& to, float t, Vector3& out) {
    if (!(t > 0.0f)) return false;
    // Solves to = from + v * t + half the gravity times t squared for v, so gravity's share of the
    // path is taken out before dividing by the time. On the level axes this is plain distance over
    // time: 6 units in a time of 2 need a velocity of 3.
    const Vector3 v = (to - from - Vector3(0.0f, 0.0f, 0.5f * kInAirGravity * t * t)) * (1.0f / t);
    if (!Finite(v)) return false;
    out = v;
    return true;
}

// The instance's velocity set from a world vector, in the frame it is held in.
void SetWorldVelocity(Player* player, const Vector3& w) {
    // Callers work in world axes and leave the choice of frame to this one place. Storing a world
    // vector while velocitySpaceLocal is set would turn the jump by the player's own rotation.
    INSTANCE_SetVelocity(player->m_instance, player->velocitySpaceLocal != 0 ? player->RotateToLocal(w) : w);
}

void SetDirectionFromYaw(MarkupAttachRecord& record, float yaw) {
    Vector3 d;
    qel::Vector3FromHeading(d, yaw);
    record.heading = yaw;
    record.direction = V4(d);
}

float Horizontal(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

}  // namespace

// ---- the velocity frame ---------------------------------------------------------------------

void PLAYER_SetVelocityFrame(Instance* instance, bool local, int32_t value) {
    // Turning a zero velocity and acceleration changes nothing, so the one
    // frame switch serves.
    if (instance != nullptr) PLAYER_SetVelocitySpace(instance, local);
    g_playerAirborneValue = value;
}

// ---- ladders ---------------------------------------------------------------------------------

int32_t Ladder_EntryRung(const Agent* agent, float rootOffset, int32_t current, int32_t count) {
    const PlayerObjectData* data = agent->objectData;
    const float spacing = data != nullptr ? data->rungSpacing : 0.0f;
    const int32_t margin = data != nullptr ? data->reservedRungs : 0;
    // A ladder without a spacing has one rung.
    if (spacing == 0.0f) return 0;
    // Half a rung is added so that the truncation below rounds to the nearest rung. With a spacing
    // of 40, a root offset of -30 and a current rung of 4, this gives (20 + 30) / 40 + 4 = 5.25,
    // which becomes rung 5.
    const float n = (0.5f * spacing - rootOffset) / spacing + static_cast<float>(current);
    int32_t rung = std::isfinite(n) && std::fabs(n) < 2147483520.0f ? static_cast<int32_t>(n) : 0;
    const int32_t top = count - margin;
    // The lower bound has to come last: with 2 rungs and 3 of them reserved, top is -1, and the
    // second test lifts the result back to 0.
    if (rung > top) rung = top;
    if (rung < 0) rung = 0;
    return rung;
}

// Starts at the foot, climbs the base height plus the rungs' spacing along the ladder's own run,
// moves half the way towards point 2 to centre across the width, and steps back along the normal
// by the wall distance. A fractional rung gives a point between two rungs. On false, out is left
// untouched.
bool Ladder_RungPoint(const Agent* agent, const MarkupItem* item, float rung, Vector3& out) {
    const PlayerObjectData* data = agent->objectData;
    if (data == nullptr || item == nullptr || item->segmentCount < 2) return false;
    Vector3 bottom, top, side, normal;
    if (!MarkupItem::GetPolylinePoint(bottom, item, 0) || !MarkupItem::GetPolylinePoint(top, item, 1) ||
        !MarkupItem::GetPolylinePoint(side, item, 2))
        return false;
    Vector3 up = top - bottom;
    qel::Vector3SafeNormalize(up);
    MarkupItem::GetNormal(normal, item, 0);
    out = bottom + up * (data->rungSpacing * rung + data->rungBaseHeight) + (side - bottom) * 0.5f -
          normal * data->rungWallDistance;
    out.w = 0.0f;
    return true;
}

// The kind of the state's animation record decides. A program state gets an animation target
// object and stores nothing; an animated state works out one rung point now and leaves it in the
// player's alignment fields, where PSCAF_AlignToTarget can read it. Other kinds do nothing.
void PSCAF_E_Ladder_Enter(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr || agent->current == nullptr) return;
    const uint16_t kind = agent->current->animation.type;
    if (kind == kStateRunsProgram) {
        PLAYER_SetAnimTarget(player, PLAYER_NewAnimTarget<LadderRungAlignAnimTarget>());
        return;
    }
    if (kind != kStatePlaysAnimation) return;
    const MarkupItem* item = LadderItem(player);
    if (item == nullptr) return;
    // The state animation's vertical root offset is not read from the
    // animations yet: the entry aims from the feet.
    const float rootOffset = 0.0f;
    const int32_t rung = Ladder_EntryRung(agent, rootOffset, LadderRungAtPlayer(agent, item), RungCount(agent, item));
    Vector3 target;
    if (!Ladder_RungPoint(agent, item, static_cast<float>(rung), target)) return;
    Vector3 normal;
    MarkupItem::GetNormal(normal, item, 0);
    player->alignmentPosition = target;
    // The player is to face the ladder, so this is the yaw of the reversed normal. Its height is
    // dropped, so a leaning ladder does not tilt the result.
    player->alignmentYaw = qel::Vector3ToYaw(Vector3(-normal.x, -normal.y, 0.0f));
    qel::QuatFromAxisAngle(player->alignmentOrientation, Vector3(0.0f, 0.0f, 1.0f), player->alignmentYaw);
}

// Puts the player on the exact point of the rung it is at as the state ends. The current support
// alone counts here, without the fallback to the jump target that LadderItem makes, and the
// position stays as it is when no rung point can be built.
void PSCAF_X_Ladder_Exit(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr || player->m_instance == nullptr || player->m_support == nullptr) return;
    const MarkupItem* item = player->m_support;
    Vector3 at;
    if (Ladder_RungPoint(agent, item, static_cast<float>(LadderRungAtPlayer(agent, item)), at))
        player->m_instance->position = at;
}

// ---- the velocity frame around a jump --------------------------------------------------------

void PSCAF_A_Jump_WorldVelocity(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    player->air.worldVelocity = 1;
    // The frame is switched before velocity and acceleration are read back, so both are cut in the
    // same axes in which they are then stored.
    PLAYER_SetVelocityFrame(instance, false, 0);
    Vector4 n4;
    Player_GetSupportNormal(n4, agent);
    const Vector3 n = V3(n4);
    // Motion into the support is cut to a quarter and runs along it.
    auto intoSupport = [&n](const Vector3& v) {
        // With a normal of (0, 0, 1), a velocity of (8, 0, -4) is cut to (2, 0, -1), and taking
        // off its part along the normal leaves (2, 0, 0). The normal must have unit length for
        // that. Motion along or away from the support passes unchanged.
        if (!(qel::Vector3Dot(n, v) < 0.0f)) return v;
        const Vector3 q = v * 0.25f;
        return q - n * qel::Vector3Dot(n, q);
    };
    INSTANCE_SetVelocity(instance, intoSupport(INSTANCE_GetStoredVelocity(instance)));
    INSTANCE_SetAcceleration(instance, intoSupport(INSTANCE_GetAcceleration(instance)));
    player->air.landing[0].Reset(0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

void PSCAF_X_Jump_LocalVelocity(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    PLAYER_SetVelocityFrame(instance, true, 0);
    player->air.worldVelocity = 0;
    player->m_jumpTarget.launchVector = V4(player->RotateToLocal(INSTANCE_GetStoredVelocity(instance)));
    player->air.jumpStartHeight = instance->position.z;
    player->air.landing[1].Reset(0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

void PSCAF_P_Jump_InAir(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr || player->m_instance == nullptr) return;
    JumpRecord_TrackTarget(player, player->m_instance->position, player->m_jumpTarget.timeToTarget);
}

// ---- keeping the jump on its target ----------------------------------------------------------

void JumpRecord_TrackTarget(Player* player, const Vector3& point, float t) {
    if (player == nullptr || player->m_instance == nullptr) return;
    Instance* instance = player->m_instance;
    MarkupAttachRecord& record = player->m_jumpTarget;
    MarkupItem* item = record.item;
    Instance* linked = record.flight.linked.Get();
    // Two cases follow a moving target: an item attached to an instance is tracked by its attach
    // point, and a jump without an item by the position of a linked instance that has the flag. An
    // item that is not attached goes on to the steering further down.
    const bool moving = item != nullptr && MarkupItem::IsAttachedToInstance(item) && t > 0.0f;
    const bool carried = item == nullptr && linked != nullptr && (linked->flags & kInstanceFlagCarriesJump) != 0;
    if (moving || carried) {
        Vector3 offset;
        if (moving) {
            if (!Markup_GetAttachPoint(item, record.position, offset)) return;
        } else {
            offset = linked->position;
        }
        // The old offset is saved before it is overwritten, because the correction is the
        // difference between two calls. The first call has nothing to compare with, so it stores
        // the offset and leaves the velocity alone.
        const Vector3 last = V3(record.flight.linkedOffset);
        const bool known = record.flight.linkedValue != 0;
        record.flight.linkedOffset = V4(offset);
        record.flight.linkedValue = 1;
        if (!known || !qel::Vector3Differs(offset, last)) return;
        // The landing point shifts by what the target moved: going from x 100 to x 104 adds 4. The
        // velocity is then solved afresh from the present position; if that fails, the point keeps
        // its shift and the old velocity stands.
        record.point = V4(V3(record.point) + (offset - last));
        Vector3 w;
        if (!VelocityToward(instance->position, V3(record.point), t, w)) return;
        if (Horizontal(w) > 0.0f) SetDirectionFromYaw(record, qel::Vector3ToYaw(Vector3(w.x, w.y, 0.0f)));
        record.flight.velocity = V4(w);
        SetWorldVelocity(player, w);
        return;
    }
    if (item == nullptr || !MarkupItem::IsEnabled(item)) return;
    const int32_t type = MarkupItem::GetMarkupType(item);
    if (type == 2 || type == 24) return;
    const JumpDescriptor* descriptor = JUMP_FindDescriptor(PLAYER_GetObjectData(instance), player->m_jumpTargetId);
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    // A positive reach in the descriptor wins over the one in the player data. With neither, reach
    // stays 0 and the strict comparison below fails, so the jump is not steered.
    float reach = descriptor != nullptr && descriptor->reach > 0.0f ? descriptor->reach : 0.0f;
    if (!(reach > 0.0f) && data != nullptr) reach = data->jumpReach;
    const Vector3 d = point - record.arc.start;
    if (!(qel::Vector3LengthSquared(d) < reach * reach)) return;
    Vector3 attach;
    if (!(t > 0.0f) || !Markup_GetAttachPoint(item, record.position, attach)) return;
    const Vector3 targetVelocity = MARKUP_GetPointVelocity(item, attach);
    const Vector3 v = player->velocitySpaceLocal != 0 ? player->ToWorldAxes(INSTANCE_GetStoredVelocity(instance))
                                                      : INSTANCE_GetStoredVelocity(instance);
    // Where the target's point will be after time t, set back by the flight's start offset. The
    // next line gives where the player would be by then at its present velocity.
    const Vector3 landing = targetVelocity * t + attach - V3(record.flight.startOffset);
    const Vector3 flight = Vector3(0.0f, 0.0f, 0.5f * kInAirGravity * t * t) + v * t + instance->position;
    // The expected miss, divided by the time left, is added to the velocity. On one axis without
    // gravity: from 0 with velocity 4 and time 2 the flight reaches 8, so a landing at 10 adds 2 /
    // 2 and the velocity becomes 5.
    Vector3 w = (landing - flight) * (1.0f / t) + v;
    // A broken target (a point or velocity that is not finite) leaves the
    // jump as it was.
    if (!Finite(w)) return;
    const float length2 = qel::Vector3LengthSquared(w);
    // The whole vector is scaled, so its direction holds: with a reach of 500, a velocity of
    // length 1000 is halved.
    if (length2 > reach * reach) w = w * (reach / std::sqrt(length2));
    if (Horizontal(w) > 0.0f) SetDirectionFromYaw(record, qel::Vector3ToYaw(Vector3(w.x, w.y, 0.0f)));
    SetWorldVelocity(player, w);
    record.point = V4(landing);
    // The arc starts again from here, so the next call's reach test measures from this position
    // and not from the take-off.
    record.arc.start = instance->position;
    record.arc.velocity = w;
    record.flight.velocity = V4(w);
}

// ---- the in-air blends -----------------------------------------------------------------------

bool Player_GetInAirTarget(Player* player, AnimProcessor* /*processor*/, const MarkupItem* item, float* value,
                           InAirTargetRecord* target, int32_t* kind, bool* mirror) {
    if (player == nullptr || player->m_instance == nullptr || item == nullptr) return false;
    const Vector3 to = V3(player->m_jumpTarget.point) - player->m_instance->position;
    if (value != nullptr) *value = 0.0f;
    if (target != nullptr) {
        target->horizontal = Vector3(to.x, to.y, 0.0f);
        target->vertical = to.z;
    }
    if (kind != nullptr) *kind = kBlendKindHeight;
    if (mirror != nullptr) *mirror = false;
    return true;
}

void Player_ComputeJumpReach(const Player* /*player*/, float* first, float* second, const InAirTargetRecord& target,
                             const JumpDescriptor* descriptor) {
    float a = 0.0f, b = 0.0f;
    if (descriptor != nullptr) {
        // Targets above and below have separate full-blend distances: with blendReach[1] at 200, a
        // target 50 below gives -0.25. The horizontal share has no sign and runs from 0 to 1. An
        // entry of zero or less leaves its share at 0 instead of dividing by it.
        const float vertical = target.vertical >= 0.0f ? descriptor->blendReach[0] : descriptor->blendReach[1];
        if (vertical > 0.0f) a = Clamp(target.vertical / vertical, -1.0f, 1.0f);
        if (descriptor->blendReach[2] > 0.0f) b = Clamp(Horizontal(target.horizontal) / descriptor->blendReach[2], 0.0f, 1.0f);
    }
    if (first != nullptr) *first = a;
    if (second != nullptr) *second = b;
}

void JumpBlend_Update(Player* player, AnimProcessor* processor) {
    if (player == nullptr || processor == nullptr) return;
    const JumpDescriptor* descriptor =
        JUMP_FindDescriptor(PLAYER_GetObjectData(player->m_instance), player->m_jumpTargetId);
    if (descriptor == nullptr) return;
    float a = 0.0f;
    InAirTargetRecord target;
    int32_t kind = 0;
    bool mirror = false;
    Player_GetInAirTarget(player, processor, player->m_jumpTarget.item, &a, &target, &kind, &mirror);
    InAirBlendRecord& blend = player->air.blend;
    blend.processor = processor;
    float* goal = blend.targets;
    if (kind == kBlendKindHeight) {
        // The launch's height (offset 16) scales the target's; without one
        // the blend sits in the middle.
        const float h = descriptor->launch[2];
        // For a positive h, a level target gives 0.5, one as high as h gives 1 and one as far
        // below gives 0. With h at 200, a target 100 up gives 0.75.
        goal[0] = h != 0.0f ? Clamp(0.5f + 0.5f * target.vertical / h, 0.0f, 1.0f) : 0.5f;
        goal[1] = a;
        goal[2] = 0.0f;
    } else if (kind == kBlendKindReach || kind == kBlendKindReachSwapped) {
        float first = 0.0f, second = 0.0f;
        Player_ComputeJumpReach(player, &first, &second, target, descriptor);
        if (kind == kBlendKindReachSwapped) {
            const float swap = first;
            first = second;
            second = swap;
            if (mirror) a = -a;
            mirror = false;
        }
        goal[0] = first;
        goal[1] = a;
        goal[2] = second;
    } else {
        // Without a target item, Player_GetInAirTarget writes nothing and kind is still 0, so the
        // goals all end up 0 here.
        goal[0] = a;
        goal[1] = 0.0f;
        goal[2] = 0.0f;
    }
    // Clamp lets a NaN through, as both its comparisons are false for one, so a broken height is
    // caught here and rests at the middle.
    if (!std::isfinite(goal[0])) goal[0] = 0.5f;
    blend.rate = descriptor->blendRate;
    InAirBlend_Advance(blend, gGT.timeMultiplier);
    if (mirror)
        processor->flags |= kProcessorMirrorRequest;
    else
        processor->flags &= ~kProcessorMirrorRequest;
}

// ---- markup boxes ----------------------------------------------------------------------------

bool MarkupBox_OffsetCorner(const MarkupItem* item, Vector3& out, int32_t corner, const Instance* playerInstance) {
    // Corners other than 1 and 2 are refused, and on each false return out is left untouched.
    if (item == nullptr || playerInstance == nullptr || (corner != 1 && corner != 2)) return false;
    const PlayerObjectData* data = PLAYER_GetObjectData(playerInstance);
    Vector3 p;
    if (data == nullptr || !MarkupItem::GetPolylinePoint(p, item, corner)) return false;
    const qel::Matrix4 frame = MarkupItem::GetWorldMatrix(item);
    auto axis = [&frame](int32_t i) { return Vector3(frame.m[i][0], frame.m[i][1], frame.m[i][2]); };
    const float* k = data->boxCornerOffsets;
    // The offsets are not in row order: the first runs along matrix row 1, the second along row 2
    // and the third along row 0.
    out = p + axis(1) * k[0] + axis(2) * k[1] + axis(0) * k[2];
    out.w = 0.0f;
    return true;
}

// ---- the partner's jump ----------------------------------------------------------------------

void PLAYER_ApplyJumpPacketMid(Instance* instance, const Vector3& velocity) {
    Player* player = INSTANCE_GetPlayer(instance);
    // A velocity with a NaN or infinity is dropped whole, so the jump carries on with the one it
    // has.
    if (player == nullptr || !Finite(velocity)) return;
    SetWorldVelocity(player, velocity);
}
