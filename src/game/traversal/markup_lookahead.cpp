/*
 * Walks the attached markup item segment by segment in the signed direction of the move and
 * gathers what lies ahead as events: crossings found by the sweep, a sharp corner or the open end.
 * The path lookahead fills a request from the player's support cursor, runs the walk, takes the
 * first event that passes its tests and turns it into result bits, a remaining distance and a
 * pending support. It then probes the same way for world geometry with one or two rays. Event
 * distances carry the sign of travel, so comparisons use their magnitude.
 */
#include "game/traversal/markup_lookahead.h"

#include <algorithm>
#include <cmath>

#include "core/math/scalar.h"
#include "game/traversal/markup_sweep.h"
#include "game/traversal/markup_traversal.h"
#include "game/player/player_manager.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "physics/multibody_system.h"

using qel::Vector3;

namespace {

constexpr float kLookDegrees = 0.01745329238474369f;
constexpr float kLookToDegrees = 57.2957763671875f;
constexpr uint32_t kPathMask = (1u << 20) | (1u << 21);
constexpr uint32_t kContinuesPath = 0x40;
constexpr int32_t kPropertyReachScaled = 165;
constexpr int32_t kPropertyMoveRequest = 133;
const Vector3 kLookUp(0.0f, 0.0f, 1.0f, 0.0f);

float LookLength(const Vector3& v) { return std::sqrt(qel::Vector3LengthSquared(v)); }

// `v` over its length, or zero for a vector of no (or no finite) length.
Vector3 LookUnit(const Vector3& v) {
    const float l = LookLength(v);
    // Written as a negated comparison so that a NaN length also gives zero. A zero direction then
    // gives a sine of 0 in the corner test, which reads as no turn.
    if (!(l > 0.0f) || !std::isfinite(l)) return Vector3();
    return v * (1.0f / l);
}

void AddEvent(MarkupPathRequest* r, const MarkupPathEvent& e) {
    // Events are dropped in order of arrival, before the walk sorts them, so the array is never
    // written past its end.
    if (r->eventCount >= kMarkupPathEventsMax) return;
    r->events[r->eventCount++] = e;
}

// Reports only whether something was met: end is set to the requested target, not to the point of
// the hit, so a caller can chain a second ray from it. A ray of no length counts as free without a
// query.
bool LookRayHits(const Vector3& from, const Vector3& to, const Instance* ignore, Vector3* end) {
    *end = to;
    if (qel::Vector3LengthSquared(to - from) == 0.0f) return false;
    CollisionRayRecord ray;
    ray.start = from;
    ray.end = to;
    return CollisionRayQuery(kMarkupMoveRayFlags, ray, const_cast<Instance*>(ignore));
}

bool ReadBool(const Agent* agent, int32_t id) {
    uint8_t v = 0;
    return agent->links[id].ReadBool(&v) && v != 0;
}

}  // namespace

int32_t Markup_SegmentStep(const MarkupItem* item, int32_t segment, int32_t direction) {
    if (item == nullptr || item->segmentCount <= 0) return -1;
    return MarkupItem::GetAdjacentSegment(item, segment, direction);
}

int32_t Markup_CornerClass(uint32_t flags, const Vector3& from, const Vector3& to) {
    if ((flags & kMarkupCornerKinds) == 0) return 0;
    // This is the z of the cross product of two unit directions. From (1, 0) onto (0, 1) it is 1,
    // giving 2; onto (0, -1) it is -1, giving 3. A near reversal also has a small sine and so
    // counts as no turn.
    const float sine = from.x * to.y - from.y * to.x;
    if (std::fabs(sine) <= 0.5f) return 0;
    return sine > 0.0f ? 2 : 3;
}

void Markup_CrossingQuery(MarkupPathRequest* request, const Vector3& start, const Vector3& end, float travel,
                          float covered) {
    if (request == nullptr || GetMarkupManager() == nullptr || travel == 0.0f) return;
    MarkupSweepContext sweep;
    sweep.source = request->item;
    sweep.travel = travel;
    sweep.kindMask = request->mask;
    MarkupSweepAdd(end, &sweep, covered, start);
    const float sign = travel < 0.0f ? -1.0f : 1.0f;
    for (uint16_t i = 0; i < sweep.candidateCount; ++i) {
        const MarkupCandidate& c = sweep.candidates[i];
        MarkupPathEvent e;
        e.type = c.hitKind;
        // The sweep's distance is used by size only and given the sign of travel, so it can be
        // compared with the end and corner events.
        e.distance = sign * std::fabs(c.distance);
        e.item = c.item;
        e.itemFlags = c.flags;
        e.position = c.segment;
        e.point = c.hitPoint;
        Vector3 a, b;
        const int32_t seg = static_cast<int32_t>(c.segment);
        // The direction runs from the segment's start to its end whatever the sign of travel. It
        // stays zero when the segment cannot be read.
        if (c.item != nullptr && MarkupItem::GetSegment(c.item, seg, a, b)) e.nextDirection = LookUnit(b - a);
        AddEvent(request, e);
    }
}

int32_t MarkupPathWalk(MarkupPathRequest* request) {
    if (request == nullptr) return 0;
    // Cleared before the early returns, so a rejected request leaves no events from an earlier
    // walk.
    request->eventCount = 0;
    const MarkupItem* item = request->item;
    const float D = request->distance;
    const int32_t n = item != nullptr ? item->segmentCount : 0;
    if (D == 0.0f || !std::isfinite(D) || n <= 0 || !std::isfinite(request->position)) return 0;
    int32_t seg = static_cast<int32_t>(std::trunc(request->position));
    if (seg < 0 || seg >= n) return 0;
    float frac = request->position - static_cast<float>(seg);
    const int32_t step = D > 0.0f ? 1 : -1;
    const float sign = static_cast<float>(step);
    float remaining = std::fabs(D);
    float covered = 0.0f;
    // Each segment at most once: a closed item, or one whose joins lead back
    // to it, ends here rather than walking round for ever.
    for (int32_t walked = 0; walked < n; ++walked) {
        Vector3 a, b;
        if (!MarkupItem::GetSegment(item, seg, a, b)) break;
        const Vector3 along = b - a;
        const float length = LookLength(along);
        const Vector3 direction = LookUnit(along) * sign;
        const Vector3 start = a + along * frac;
        // Going back, the way ahead is the part already behind the fraction. At position 0.25 on a
        // segment 100 long, 75 remain forward and 25 backward.
        const float ahead = (step > 0 ? 1.0f - frac : frac) * length;
        // A walk that stops exactly at the joint ends here too, so it reports crossings but
        // neither the corner nor the end.
        if (remaining <= ahead) {
            Markup_CrossingQuery(request, start, start + direction * remaining, sign * remaining, covered);
            break;
        }
        const Vector3 end = step > 0 ? b : a;
        const int32_t next = Markup_SegmentStep(item, seg, step);
        if (next < 0) {
            Markup_CrossingQuery(request, start, end, sign * ahead, covered);
            MarkupPathEvent e;
            e.type = kMarkupPathEnd;
            e.distance = sign * (covered + ahead);
            e.item = item;
            e.itemFlags = item->flags;
            // The joint is named by the position shared by its two segments: leaving segment 2
            // forward gives 3, leaving it backward gives 2.
            e.position = static_cast<float>(step > 0 ? seg + 1 : seg);
            e.point = end;
            e.nextDirection = direction;
            AddEvent(request, e);
            break;
        }
        Vector3 na, nb;
        // The sign turns the next segment into a direction of travel, which the corner test needs
        // to compare like with like when walking back.
        const Vector3 onward = MarkupItem::GetSegment(item, next, na, nb) ? LookUnit(nb - na) * sign : Vector3();
        // The walked item's own kind decides whether its corners turn the walk.
        const int32_t turn = Markup_CornerClass(item->flags, direction, onward);
        // Crossings are added before the corner. The stable sort below then keeps a crossing first
        // when both lie at the same distance.
        Markup_CrossingQuery(request, start, end, sign * ahead, covered);
        if (turn != 0) {
            MarkupPathEvent e;
            e.type = turn;
            e.distance = sign * (covered + ahead);
            e.item = item;
            e.itemFlags = item->flags;
            e.position = static_cast<float>(step > 0 ? seg + 1 : seg);
            e.point = end;
            e.nextDirection = onward;
            AddEvent(request, e);
            // A corner ends the walk, so nothing beyond it is reported.
            break;
        }
        covered += ahead;
        remaining -= ahead;
        seg = next;
        // The next segment is entered at its near end, which is its start going forward and its
        // finish going back.
        frac = step > 0 ? 0.0f : 1.0f;
    }
    if (request->eventCount > 1)
        std::stable_sort(request->events, request->events + request->eventCount,
                         [](const MarkupPathEvent& x, const MarkupPathEvent& y) {
                             return std::fabs(x.distance) < std::fabs(y.distance);
                         });
    return request->eventCount;
}

uint32_t MarkupLookahead_Path(Agent* agent, float a, float b, float c, float d, bool useFirst, float e, float f,
                              float g, const MarkupLookaheadLimits& limits) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    const Instance* instance = agent != nullptr ? agent->owner : nullptr;
    if (player == nullptr || instance == nullptr || player->m_support == nullptr) return 0;
    MarkupLookaheadState& look = agent->motion.lookahead;
    const MarkupItem* item = player->m_support;
    const int32_t code = GetMarkupMoveDirCode(agent);
    // For any move code but 3 and 4 this is 0, so the walk finds no events, no probe is cast and
    // the result is 0 with the bend marked invalid.
    const float A = code == 3 ? -1.0f : code == 4 ? 1.0f : 0.0f;
    const float span = useFirst ? e : f;
    const float D = A * span;

    MarkupPathRequest request;
    request.instance = instance;
    request.item = item;
    request.position = player->supportPosition;
    request.attachPoint = player->attachPoint;
    request.attachDirection = player->attachDirection;
    request.distance = D;
    request.mask = kPathMask;
    MarkupPathWalk(&request);

    // The way the player walks: its segment, signed by the move.
    const int32_t N = std::isfinite(player->supportPosition)
                          ? static_cast<int32_t>(std::floor(player->supportPosition)) : 0;
    Vector3 s0, s1;
    const bool hasSegment = MarkupItem::GetSegment(item, N, s0, s1);
    const Vector3 V = hasSegment ? s1 - s0 : Vector3();
    Vector3 walk = LookUnit(V) * A;
    // Bends are judged in the ground plane. The vector is not made unit again, so a sloping
    // segment gives smaller dot products.
    walk.z = 0.0f;

    // The cosine of 90 less the limit, so a larger limit accepts gentler bends. A limit of 60
    // gives cos 30, about 0.866, and accepts directions between 30 and 150 degrees apart.
    const float threshold = std::cos((90.0f - limits.bendLimit) * kLookDegrees);
    const float scale = ReadBool(agent, kPropertyReachScaled) ? limits.reachScale : 1.0f;
    uint32_t r = 0;
    bool fired = false;
    float remaining = 0.0f;
    const MarkupPathEvent* chosen = nullptr;
    // Events come nearest first and the first that passes its test ends the search. A bend out of
    // reach or too slight is passed over for the next event.
    for (int32_t i = 0; i < request.eventCount && !fired; ++i) {
        const MarkupPathEvent& ev = request.events[i];
        const float m = std::fabs(ev.distance);
        const float dot = ev.nextDirection.x * walk.x + ev.nextDirection.y * walk.y;
        if (ev.type == kMarkupPathEnd) {
            if (g >= m) {
                r |= 0x4;
                // Signed like the move: with an end distance of 100 and an end at -60 going back,
                // this is -100 + 60 = -40.
                remaining = g * A - ev.distance;
                fired = true;
            }
        } else if (ev.type == kMarkupPathStraight) {
            // A straight continuation is taken at whatever distance the walk met it, without a
            // reach test, and leaves the stored distance as it was.
            chosen = &ev;
            fired = true;
            if ((ev.itemFlags & (1u << 30)) != 0) r |= kContinuesPath;
        } else if (ev.type == 3 || ev.type == 5) {
            const float reach = (useFirst ? a : b) * scale;
            if (reach >= m) {
                // The angle is stored before the threshold is checked. If no bend is accepted in
                // the end, the last step of this function marks it invalid.
                SetLookaheadBendAngle(agent, dot, A < 0.0f, true);
                if (std::fabs(dot) <= threshold) {
                    r |= 0x10;
                    chosen = &ev;
                    remaining = reach * A - ev.distance;
                    fired = true;
                }
            }
        } else if (ev.type >= 2 && ev.type <= 5) {
            const float reach = (useFirst ? c : d) * scale;
            if (reach >= m) {
                SetLookaheadBendAngle(agent, dot, A < 0.0f, false);
                if (std::fabs(dot) <= threshold) {
                    r |= 0x8;
                    chosen = &ev;
                    remaining = reach * A - ev.distance;
                    fired = true;
                }
            }
        }
    }
    if (fired && (r & (0x4 | 0x8 | 0x10)) != 0) look.distance = remaining;
    if (chosen != nullptr) {
        player->pendingSupport = const_cast<MarkupItem*>(chosen->item);
        player->pendingSupportPosition = chosen->position;
    }

    // The probe rays along the way ahead.
    const float lengthV = LookLength(V);
    const float absD = std::fabs(D);
    if (hasSegment && lengthV > 0.0f && std::isfinite(lengthV) && absD > 0.0f) {
        const Vector3 unitV = V * (1.0f / lengthV);
        const float t = player->supportPosition - static_cast<float>(N);
        const float covered = std::fabs(t) * lengthV;
        float toEnd = A > 0.0f ? lengthV - covered : covered;
        const Vector3 segmentEnd = A > 0.0f ? s1 : s0;
        if (toEnd < 0.1f) {
            const float alongV = std::fabs(qel::Vector3Dot(segmentEnd - instance->position, unitV));
            // Close to the joint the distance is measured from the instance instead. The cap of
            // one less than the span keeps the span longer than it, so the probe still follows the
            // neighbouring segment.
            toEnd = std::min(alongV, absD - 1.0f);
        }
        const int32_t U = A >= 0.0f ? N + 1 : N - 1;
        Vector3 u0, u1;
        const Vector3 from = instance->position + kLookUp * limits.probeHeight;
        Vector3 end;
        bool hit = false;
        if (U >= 0 && U < item->segmentCount && absD > toEnd && MarkupItem::GetSegment(item, U, u0, u1)) {
            // The first ray runs past the joint by the corner margin and the second goes on from
            // there along the neighbour, for the span or that segment's length, whichever is less.
            // With 40 to the joint and a margin of 10, the first is 50 long.
            hit = LookRayHits(from, from + unitV * (A * (toEnd + limits.cornerMargin)), instance, &end);
            const Vector3 alongU = u1 - u0;
            const float lengthU = LookLength(alongU);
            const float second = absD > lengthU ? lengthU : absD;
            Vector3 end2;
            if (!hit) hit = LookRayHits(end, end + LookUnit(alongU) * (A * second), instance, &end2);
        } else {
            hit = LookRayHits(from, from + unitV * D, instance, &end);
        }
        if (hit) r |= 0x1;
    }
    if ((r & (0x8 | 0x10)) == 0) look.bendValid = 0;
    return r;
}

int32_t GetMarkupMoveDirCode(const Agent* agent) {
    if (agent == nullptr) return 0;
    const int32_t v = SCPROPERTY_GetInt(agent->GetPropertyValue(kPropertyMoveRequest));
    switch (v) {
        case 26: case 30: return 1;
        case 27: case 31: return 2;
        case 28: case 32: case 51: return 3;
        case 29: case 33: case 52: return 4;
        case 49: return 5;
        case 50: return 6;
        default: return 0;
    }
}

void SetLookaheadBendAngle(Agent* agent, float dot, bool backward, bool fullTurn) {
    if (agent == nullptr) return;
    float angle = qel::SafeAcos(dot) * kLookToDegrees;
    // The order of these two steps matters. A dot of 0.5 is 60 degrees; backward makes it 120 and
    // a full turn then 240, while the reverse order would give -120.
    if (backward) angle = 180.0f - angle;
    if (fullTurn) angle = 360.0f - angle;
    agent->motion.lookahead.bendAngle = angle;
    agent->motion.lookahead.bendValid = 1;
}

float ParamAlongVector(const Vector3& direction, const Vector3& origin, const Vector3& point) {
    // The first component that is large enough is used, not the largest, which avoids dividing by
    // a tiny one. For direction (0.05, 2, 0) from the zero point, a point with y = 1 gives 0.5.
    if (std::fabs(direction.x) > 0.1f) return (point.x - origin.x) / direction.x;
    if (std::fabs(direction.y) > 0.1f) return (point.y - origin.y) / direction.y;
    if (std::fabs(direction.z) > 0.1f) return (point.z - origin.z) / direction.z;
    return 0.0f;
}
