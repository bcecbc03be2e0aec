// The probes and steps of hanging, standing and ladder traversal: each runs
// the markup step from where the player is and turns what the step met, and
// what rays ahead and behind hit, into the agent's room limits and flags.
#include <cmath>

#include "game/player/markup_attach_state.h"
#include "game/traversal/markup_traversal.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "physics/multibody_system.h"
#include "game/traversal/markup_services.h"
#include "game/player/player_markup_tuning.h"

using qel::Vector3;
using qel::Vector4;

namespace {

constexpr float kMoveDegrees = 3.14159265358979f / 180.0f;
constexpr uint32_t kHangStepMode = 0x3010000u;
constexpr uint32_t kStandStepMode = 0xb000000u;
constexpr uint32_t kHandOverKinds = 0xa000000u;
// Positions along an item count whole segments as 1.0, so this band is a tenth of a segment at
// either end of the item.
constexpr float kHandOverBand = 0.1f;
constexpr float kHangRayNear = 126.42f;
const Vector3 kMoveUp(0.0f, 0.0f, 1.0f, 0.0f);

float MoveLength(const Vector3& v) { return std::sqrt(qel::Vector3LengthSquared(v)); }
Vector3 MoveV3(const Vector4& v) { return Vector3(v.x, v.y, v.z, 0.0f); }

Vector3 MoveForward(const Instance* instance) {
    Vector3 f(0.0f, -1.0f, 0.0f, 0.0f);
    if (instance != nullptr) qel::Vector3FromHeading(f, instance->rotation.z);
    f.w = 0.0f;
    return f;
}

// The hit's distance from `from`, or -1 without a hit.
float MoveRayDistance(const Vector3& from, const Vector3& to, const Instance* ignore, Vector3* hit = nullptr) {
    // The query overwrites ray.end with the point it met, so the distance is taken after the call.
    // A hit right at the start gives 0, which is why callers treat only negative values as a miss.
    CollisionRayRecord ray;
    ray.start = from;
    ray.end = to;
    if (!CollisionRayQuery(kMarkupMoveRayFlags, ray, const_cast<Instance*>(ignore))) return -1.0f;
    if (hit != nullptr) *hit = ray.end;
    return MoveLength(ray.end - from);
}

float MoveFloatProperty(const Agent* agent, int32_t id, float fallback) {
    float v = fallback;
    if (agent == nullptr || !agent->ReadFloatProperty(id, &v) || !std::isfinite(v)) return fallback;
    return v;
}

// Agent 0 of the agent's player keeps the traversal; the agent itself without one.
Agent* MoveTraversalAgent(Agent* agent) {
    // A null agent comes back as null, so callers check theirs before they use the result; a
    // non-null agent never gives null.
    Player* player = agent != nullptr ? agent->player : nullptr;
    Agent* zero = player != nullptr && player->m_stateControl != nullptr ? player->m_stateControl->GetAgent(0) : nullptr;
    return zero != nullptr ? zero : agent;
}

}  // namespace

// Both room limits start at the full probe length; the markup step narrows them first and the rays
// second. The flags are 0x1 for a ray hit ahead, 0x4 for a close blocked end and 0x18 for the
// other close events.
uint32_t MarkupMove_ProbeHang(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    Instance* instance = agent != nullptr ? agent->owner : nullptr;
    if (player == nullptr || instance == nullptr) return 0;
    MarkupTraversalState& t = MoveTraversalAgent(agent)->traversal;
    const float v = MoveFloatProperty(agent, 182, 200.0f);
    float speed = v;
    // The two reversals cancel: with a length of 200, beamSide 2 alone steps -200, and beamSide 2
    // with direction 2 or 6 steps +200 again.
    if (player->beamSide == 2) speed = -speed;
    if (t.direction == 2 || t.direction == 6) speed = -speed;

    MarkupPosition at;
    MarkupStepEvents events;
    MarkupEvents_Clear(&events);
    Markup_Step(player->m_support, player->supportPosition, speed, kHangStepMode, &at, &events, instance);

    uint32_t flags = 0;
    t.roomAhead = v;
    t.roomBehind = v;
    const PlayerMarkupTuning* tuning = PLAYER_GetMarkupTuning(instance, player->m_support);
    const float limit = tuning != nullptr ? static_cast<float>(tuning->endReach) : 0.0f;
    for (int32_t i = 0; i < events.count; ++i) {
        const MarkupStepEvent& e = events.entries[i];
        if (e.kind < kMarkupEventBlocked || e.kind > kMarkupEventJoin) continue;
        // Each counted event replaces the limit, and the first one within endReach ends the loop.
        // With a reach of 30 and events at 120 and 25, roomAhead goes 200, 120, 25 and a flag is
        // set; a lone event at 120 sets none.
        t.roomAhead = std::fabs(e.distance);
        if (std::fabs(e.distance) <= limit) {
            flags |= e.kind == kMarkupEventBlocked ? 0x4u : 0x18u;
            break;
        }
    }

    const Vector3 from = instance->position + kMoveUp * PLAYER_DataFloat(agent->objectData, 3912);
    const Vector3 forward = MoveForward(instance);
    const float ahead = MoveRayDistance(from, from + forward * v, instance);
    if (ahead >= 0.0f) {
        if (ahead <= t.roomAhead) {
            t.roomAhead = ahead;
            flags |= 0x1u;
        } else if (ahead <= kHangRayNear) {
            // A hit beyond the markup limit still raises the flag if it is near: with roomAhead
            // 80, a wall at 100 sets 0x1 and leaves 80, while one at 150 does nothing.
            flags |= 0x1u;
        }
    }
    const float behind = MoveRayDistance(from, from - forward * v, instance);
    if (behind >= 0.0f && behind <= t.roomBehind) t.roomBehind = behind;
    return flags;
}

// The item is read only when the player faces along it, but the rays are cast either way. They can
// only lower the room limits, which are not reset here as they are in MarkupMove_ProbeHang, so
// both must hold a start value before the call. The result joins one markup code (4, 8, 16 or 64)
// with 0x1 for a hit ahead.
uint32_t MarkupMove_ProbeStep(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    Instance* instance = agent != nullptr ? agent->owner : nullptr;
    if (player == nullptr || instance == nullptr || player->m_support == nullptr) return 0;
    MarkupTraversalState& t = MoveTraversalAgent(agent)->traversal;
    const float speed = MoveFloatProperty(agent, 182, 200.0f);
    const float angle = MoveFloatProperty(agent, 183, 5.0f);
    Vector3 dir = MoveV3(player->segmentDirection);
    dir.z = 0.0f;
    const float dl = MoveLength(dir);
    const Vector3 heading = MoveForward(instance);
    const float d = dl > 1.0e-6f ? (dir.x * heading.x + dir.y * heading.y) / dl : 0.0f;

    uint32_t result = 0;
    const MarkupItem* stopper = nullptr;
    // d is the cosine between heading and segment, and its absolute value lets facing backwards
    // pass too. At the default 5 degrees the bound is about 0.996: 3 degrees off gives 0.9986 and
    // passes, 10 degrees gives 0.985 and fails.
    if (std::cos(angle * kMoveDegrees) <= std::fabs(d)) {
        const float sign = d < 0.0f ? -1.0f : 1.0f;
        MarkupPosition at;
        MarkupStepEvents events;
        MarkupEvents_Clear(&events);
        Markup_Step(player->m_support, player->supportPosition, speed * sign, kStandStepMode, &at, &events, instance);
        const float near = PLAYER_DataFloat(agent->objectData, 1984);
        for (int32_t i = 0; i < events.count && stopper == nullptr; ++i) {
            const MarkupStepEvent& e = events.entries[i];
            switch (e.kind) {
            case kMarkupEventBlocked:
                if (std::fabs(e.distance) <= near) result = 4;
                break;
            case 2:
            case 4:
                result = 8;
                stopper = e.item;
                break;
            case 3:
            case 5:
                result = 16;
                stopper = e.item;
                break;
            case kMarkupEventJoin: {
                result = 64;
                stopper = e.item;
                const float p = player->supportPosition;
                const float last = static_cast<float>(player->m_support->segmentCount);
                // On an item of 3 segments, moving forward qualifies above 2.9 and moving backward
                // below 0.1. Forward enters the joined item at 0; backward enters just short of
                // its end, 3.99 for 4 segments, because a position equal to the count lies past
                // the last segment.
                const bool nearEnd = sign < 0.0f ? p < kHandOverBand : p > last - kHandOverBand;
                if (e.item != nullptr && (e.itemFlags & kHandOverKinds) != 0 && nearEnd) {
                    player->pendingSupport = const_cast<MarkupItem*>(e.item);
                    player->pendingSupportPosition =
                        sign < 0.0f ? static_cast<float>(e.item->segmentCount) - 0.01f : 0.0f;
                }
                break;
            }
            default:
                break;
            }
        }
    }

    const Vector3 from = MoveV3(player->attachPoint) + kMoveUp * PLAYER_DataFloat(agent->objectData, 2000);
    const float ahead = MoveRayDistance(from, from + heading * speed, instance);
    if (ahead >= 0.0f) {
        result |= 0x1u;
        if (ahead < t.roomAhead) t.roomAhead = ahead;
    }
    const float behind = MoveRayDistance(from, from - heading * speed, instance);
    if (behind >= 0.0f && behind <= t.roomBehind) t.roomBehind = behind;
    // The next item is the one the reading stopped at, else the current one
    // (a hand-over near the end above has chosen its position too).
    if (stopper == nullptr) {
        player->pendingSupport = player->m_support;
    } else if (player->pendingSupport != stopper) {
        player->pendingSupport = const_cast<MarkupItem*>(stopper);
    }
    return result;
}

// Moves the instance by one climb step and returns 0, or leaves it in place and returns 4 at the
// ladder's end, 2 when blocked upwards and 1 when blocked downwards. Zero is also returned when no
// step was tried, so it does not prove that the instance moved.
int32_t LadderMove_ClimbStep(Agent* agent, int32_t direction) {
    if (direction != 5 && direction != 6) return 0;
    Player* player = agent != nullptr ? agent->player : nullptr;
    Instance* instance = agent != nullptr ? agent->owner : nullptr;
    if (player == nullptr || instance == nullptr) return 0;
    const PlayerObjectData* data = agent->objectData;
    const int32_t rung = LadderRungAtPlayer(agent, player->m_support);
    const int32_t top = Ladder_RungCount(agent, player->m_support);
    const int32_t reserved = data != nullptr ? data->reservedRungs : 0;
    float height = 0.0f;
    if (direction == 5) {
        // Rungs count downwards from the item's first point, so the climb up ends at rung 0. With
        // 20 rungs and 3 reserved, the descent ends at rung 17.
        if (rung <= 0) return 4;
        height = PLAYER_DataInt16(data, 2054);
    } else {
        if (rung >= top - reserved) return 4;
        height = -static_cast<float>(PLAYER_DataInt16(data, 2060));
    }
    if (height == 0.0f) return 0;
    const float room = MarkupTraversal_BodyClearance(instance, instance->position, height);
    // The comparison is exact: anything other than the full step refuses it, so the instance is
    // never moved part of the way.
    if (room != height) return direction == 5 ? 2 : 1;
    instance->position.z += height;
    return 0;
}

bool MarkupMove_ClimbOffProbe(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    Instance* instance = agent != nullptr ? agent->owner : nullptr;
    if (player == nullptr || instance == nullptr) return false;
    const Vector3 forward = MoveForward(instance);
    const int32_t direction = MoveTraversalAgent(agent)->traversal.direction;
    Vector3 hit;
    if (direction == 5) {
        const PlayerAttachTuning* tuning = PLAYER_GetAttachTuning(agent->objectData);
        const float h = tuning != nullptr ? tuning->climbOffHeight : 0.0f;
        // The ray falls 151.704 ahead, from h above the instance to h below it, so it finds ground
        // up to h higher or lower. climbOffPoint is written only on a hit and otherwise keeps its
        // earlier value.
        const Vector3 from = instance->position + forward * 151.704f + kMoveUp * h;
        if (MoveRayDistance(from, from - kMoveUp * (2.0f * h), instance, &hit) < 0.0f) return false;
        player->attachState.climbOffPoint = Vector4(hit.x, hit.y, hit.z, 0.0f);
        return true;
    }
    if (direction == 6) {
        const Vector3 from = instance->position - forward * 15.8025f;
        const float depth = static_cast<float>(PLAYER_DataInt16(agent->objectData, 2134)) + 31.605f;
        if (MoveRayDistance(from, from - kMoveUp * depth, instance, &hit) < 0.0f) return false;
        // Only the height comes from the hit; the level place is 56.889 behind the instance,
        // although the ray fell 15.8025 behind. Facing (0, -1, 0) at (0, 0, 500) with a hit at
        // height 300 gives (0, 56.889, 300).
        const Vector3 p = Vector3(instance->position.x, instance->position.y, hit.z, 0.0f) - forward * 56.889f;
        player->attachState.climbOffPoint = Vector4(p.x, p.y, p.z, 0.0f);
        return true;
    }
    return false;
}

bool MarkupMove_RopeRay(Agent* agent, const Player* player) {
    if (agent == nullptr || player == nullptr || player->m_instance == nullptr) return false;
    const MarkupItem* current = player->m_support;
    const MarkupItem* target = player->m_jumpTarget.item;
    if (current == nullptr || target == nullptr) return false;
    const qel::Matrix4 a = MarkupItem::GetWorldMatrix(current);
    const qel::Matrix4 b = MarkupItem::GetWorldMatrix(target);
    // The summed axes of both items, once normalised, give the direction midway between them. Axes
    // that point opposite ways cancel out, and the length test below then returns false instead of
    // dividing by zero.
    Vector3 third(a.m[2][0] + b.m[2][0], a.m[2][1] + b.m[2][1], a.m[2][2] + b.m[2][2], 0.0f);
    Vector3 second(a.m[1][0] + b.m[1][0], a.m[1][1] + b.m[1][1], a.m[1][2] + b.m[1][2], 0.0f);
    const float lt = MoveLength(third), ls = MoveLength(second);
    if (!(lt > 1.0e-6f) || !(ls > 1.0e-6f)) return false;
    third = third * (1.0f / lt);
    second = second * (1.0f / ls);
    const Vector3 from = player->m_instance->position + third * 63.21f;
    return MoveRayDistance(from, from - second * MoveFloatProperty(agent, 182, 200.0f), player->m_instance) >= 0.0f;
}
