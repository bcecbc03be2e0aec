/*
 * Walks a position along a markup item's polyline and records what lies on the way. Markup_Step
 * goes segment by segment: it casts a ray into the world, sweeps the piece it can walk for other
 * markup, then enters the next segment, wraps round, or stops at an open end. What it meets goes
 * through MarkupEvents_Add, which keeps the list in distance order, and the place reached goes out
 * as a MarkupPosition. The other functions measure items, or ask for body clearance through a
 * replaceable file-wide query.
 */
#include "game/traversal/markup_traversal.h"

#include <cmath>

#include "game/player/markup_attach_state.h"
#include "game/traversal/markup_sweep.h"
#include "game/player/player_object_check.h"
#include "game/player/player_manager.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "instance/markup/markup_manager.h"
#include "physics/multibody_system.h"

using qel::Vector3;
using qel::Vector4;

namespace {

float StepLength(const Vector3& v) { return std::sqrt(qel::Vector3LengthSquared(v)); }
bool StepFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The ray runs along z, up for a positive length and down for a negative one, and the result keeps
// that sign: length -50 with a hit 20 below gives -20.
float StepWorldBodyClearance(const Instance* instance, const Vector3& from, float length) {
    CollisionRayRecord ray;
    ray.start = from;
    ray.end = from + Vector3(0.0f, 0.0f, length, 0.0f);
    if (!CollisionRayQuery(kMarkupMoveRayFlags, ray, const_cast<Instance*>(instance))) return length;
    const float d = StepLength(ray.end - from);
    return length < 0.0f ? -d : d;
}

// Never null: the setter puts the world rays back when it is given null, so callers go through it
// without a check.
MarkupBodyClearanceQuery s_bodyClearance = &StepWorldBodyClearance;

// The point at `position` (segment plus fraction) on the item; `fallback`
// when the item gives no such segment.
Vector3 StepPointAt(const MarkupItem* item, float position, const Vector3& fallback) {
    // The cast drops the fraction: 2.25 means segment 2, a quarter of the way from a to b.
    const int32_t seg = static_cast<int32_t>(position);
    Vector3 a, b;
    if (!MarkupItem::GetSegment(item, seg, a, b)) return fallback;
    return a + (b - a) * (position - static_cast<float>(seg));
}

}  // namespace

// Markup_Step adds to whatever a list already holds, so a list that is used again has to be
// cleared first.
void MarkupEvents_Clear(MarkupStepEvents* events) {
    if (events == nullptr) return;
    for (MarkupStepEvent& e : events->entries) e = MarkupStepEvent{};
    events->count = 0;
}

bool MarkupEvents_Add(MarkupStepEvents* events, const MarkupStepEvent& event) {
    // A full list is refused before any distance is compared, which keeps the write to
    // entries[count] inside the array.
    if (events == nullptr || events->count < 0 || events->count >= kMarkupStepEventsMax) return false;
    int32_t at = events->count;
    // Shifts farther events up one slot. Signs are ignored, so a backward walk keeps -2 before -5.
    // The strict comparison leaves equal distances in the order they were added; Markup_Step
    // relies on that to put a join before the end it belongs to.
    while (at > 0 && std::fabs(events->entries[at - 1].distance) > std::fabs(event.distance)) {
        events->entries[at] = events->entries[at - 1];
        --at;
    }
    events->entries[at] = event;
    ++events->count;
    return true;
}

void MarkupPosition_Init(MarkupPosition* record, const MarkupItem* item, float position, const Vector4& framePoint,
                         const Vector4& direction) {
    if (record == nullptr) return;
    record->item = item;
    record->position = position;
    record->framePoint = framePoint;
    record->direction = direction;
    record->flags = item != nullptr ? item->flags : 0;
}

int32_t Markup_Step(const MarkupItem* item, float position, float travel, uint32_t mode, MarkupPosition* out,
                    MarkupStepEvents* events, const Instance* ignore) {
    // Stands in when the caller wants no events, so the walk can add without checks and still
    // return a count.
    MarkupStepEvents local;
    MarkupStepEvents* ev = events != nullptr ? events : &local;
    // Filled before the checks below, so an early return still hands back the item and the
    // position passed in, with a zero point and direction.
    if (out != nullptr) MarkupPosition_Init(out, item, position, Vector4(), Vector4());
    const int32_t segments = item != nullptr ? item->segmentCount : 0;
    if (segments <= 0 || !std::isfinite(position) || !std::isfinite(travel)) return ev->count;

    const float sign = travel >= 0.0f ? 1.0f : -1.0f;
    float remaining = std::fabs(travel);
    float covered = 0.0f;
    float p = position < 0.0f ? 0.0f : (position > static_cast<float>(segments) ? static_cast<float>(segments) : position);
    Vector3 point, direction;
    const bool closed = (item->flags & kMarkupFlagClosed) != 0;
    // A closed item is walked round at most twice; a walk that long has met
    // everything it can meet.
    for (int32_t guard = 0; guard <= 2 * segments + 1; ++guard) {
        // On a joint this picks the segment ahead: at 2.0 a forward walk takes segment 2 from its
        // start, a backward walk takes segment 1 from its end. At the outer ends the clamps keep a
        // real segment with no length left to walk.
        int32_t seg = sign > 0.0f ? static_cast<int32_t>(std::floor(p)) : static_cast<int32_t>(std::ceil(p)) - 1;
        if (seg < 0) seg = 0;
        if (seg > segments - 1) seg = segments - 1;
        Vector3 a, b;
        if (!MarkupItem::GetSegment(item, seg, a, b)) break;
        const Vector3 along = b - a;
        const float length = StepLength(along);
        const float frac = p - static_cast<float>(seg);
        bool atEnd = true;
        if (length > 1.0e-6f && std::isfinite(length)) {
            direction = along * (sign / length);
            // At fraction 0.25 of a segment 40 long, 30 is left going forward and 10 going back.
            const float toEnd = (sign > 0.0f ? 1.0f - frac : frac) * length;
            const float step = remaining < toEnd ? remaining : toEnd;
            const Vector3 start = a + along * frac;
            Vector3 end = start + direction * step;
            float sweepStep = step;
            bool blocked = false;
            // The world blocks the walk where a ray along it hits.
            CollisionRayRecord ray;
            ray.start = start;
            ray.end = end;
            if (step > 0.0f && CollisionRayQuery(kMarkupMoveRayFlags, ray, const_cast<Instance*>(ignore))) {
                const float hit = StepLength(ray.end - start);
                MarkupStepEvent e;
                e.kind = kMarkupEventBlocked;
                e.distance = sign * (covered + hit);
                e.item = item;
                // From 1.25 on a segment 40 long, a hit 10 ahead gives 1 + (0.25 + 10 / 40) = 1.5.
                e.position = static_cast<float>(seg) + (frac + sign * hit / length);
                e.point = ray.end;
                e.itemFlags = item->flags;
                MarkupEvents_Add(ev, e);
                // The walk stops there.
                end = ray.end;
                p = e.position;
                point = end;
                sweepStep = hit;
                blocked = true;
            }
            // What the walked piece meets.
            if (step > 0.0f && GetMarkupManager() != nullptr) {
                MarkupSweepContext sweep;
                sweep.source = item;
                sweep.travel = sign * sweepStep;
                sweep.kindMask = mode;
                // The covered distance is passed as zero because each event's distance is worked
                // out below from the hit point and this walk's own total.
                MarkupSweepAdd(end, &sweep, 0.0f, start);
                for (uint16_t i = 0; i < sweep.candidateCount; ++i) {
                    const MarkupCandidate& c = sweep.candidates[i];
                    MarkupStepEvent e;
                    e.kind = c.hitKind;
                    // Never past the piece's end, so a join there goes before
                    // the end it joins.
                    const float reach = StepLength(c.hitPoint - start);
                    e.distance = sign * (covered + (reach < step ? reach : step));
                    e.item = c.item;
                    e.position = c.segment;
                    e.point = c.hitPoint;
                    e.itemFlags = c.flags;
                    MarkupEvents_Add(ev, e);
                }
            }
            // Tested after the sweep, so markup met before the obstacle is still reported.
            if (blocked) break;
            covered += step;
            remaining -= step;
            p = static_cast<float>(seg) + frac + sign * step / length;
            point = end;
            // A travel that runs out exactly at a segment's end stops here with no end event; the
            // end is reported only when some travel is left over.
            atEnd = !(remaining > 0.0f);
            if (atEnd) break;
        } else {
            // A segment of no length: passed without distance.
            p = static_cast<float>(sign > 0.0f ? seg + 1 : seg);
            point = a;
        }
        const int32_t next = MarkupItem::GetAdjacentSegment(item, seg, sign > 0.0f ? 1 : -1);
        const bool openEnd = sign > 0.0f ? seg >= segments - 1 : seg <= 0;
        // A closed item goes on only when it also names an adjacent segment; otherwise its end is
        // treated as open.
        if (openEnd && !(closed && next >= 0)) {
            // An end the item's connection record joins to another item: the
            // join comes before the end, at the same distance.
            MarkupItem* joined = nullptr;
            float at = 0.0f;
            const VQMarkupManager* manager = GetMarkupManager();
            if (manager != nullptr && manager->GetConnection(item, sign > 0.0f, joined, at) &&
                (joined->flags & mode) != 0) {
                MarkupStepEvent j;
                j.kind = kMarkupEventJoin;
                j.distance = sign * covered;
                j.item = joined;
                j.position = at;
                j.point = StepPointAt(joined, at, point);
                j.itemFlags = joined->flags;
                MarkupEvents_Add(ev, j);
            }
            MarkupStepEvent e;
            e.kind = sign > 0.0f ? kMarkupEventEndForward : kMarkupEventEndBack;
            e.distance = sign * covered;
            e.item = item;
            e.position = p;
            e.point = point;
            e.itemFlags = item->flags;
            MarkupEvents_Add(ev, e);
            break;
        }
        // Position 0 and position segments are the same place on a closed item, so the walk
        // carries on from the other end of the range.
        if (openEnd) p = sign > 0.0f ? 0.0f : static_cast<float>(segments);
    }
    // Without a finite point and direction only the position is updated, and the zero vectors set
    // at the start stay in the record.
    if (out != nullptr && StepFinite(point) && StepFinite(direction))
        MarkupPosition_Init(out, item, p, Vector4(point.x, point.y, point.z, 0.0f),
                            Vector4(direction.x, direction.y, direction.z, 0.0f));
    else if (out != nullptr)
        out->position = p;
    return ev->count;
}

float MarkupItem_LowestEnd(const MarkupItem* item) {
    Vector3 first, last;
    // An item of n segments has n + 1 points, so index segmentCount is the last one. Points in
    // between are not looked at, even if one lies lower.
    if (item == nullptr || !MarkupItem::GetPolylinePoint(first, item, 0) ||
        !MarkupItem::GetPolylinePoint(last, item, item->segmentCount))
        return 0.0f;
    return first.z < last.z ? first.z : last.z;
}

// A weight of 1 cancels its axis and 0 lets the whole difference through: x 10, a stored float of
// 4 and weights (1, 0.5, 0) give (0, 3, 6, 0).
void MarkupMove_ScaledComplement(Vector4* out, const Player* player, const Vector4& weights, float x) {
    if (out == nullptr) return;
    const PlayerObjectData* data = player != nullptr ? PLAYER_GetObjectData(player->m_instance) : nullptr;
    const float s = x - PLAYER_DataFloat(data, 2140);
    *out = Vector4((1.0f - weights.x) * s, (1.0f - weights.y) * s, (1.0f - weights.z) * s, 0.0f);
}

void MARKUP_SetBodyClearanceQuery(MarkupBodyClearanceQuery query) {
    s_bodyClearance = query != nullptr ? query : &StepWorldBodyClearance;
}

float MarkupTraversal_BodyClearance(const Instance* instance, const Vector3& from, float length) {
    return s_bodyClearance(instance, from, length);
}

int32_t Ladder_RungCount(const Agent* agent, const MarkupItem* item) {
    Vector3 bottom, top;
    const float spacing = agent != nullptr && agent->objectData != nullptr ? agent->objectData->rungSpacing : 0.0f;
    if (!(spacing > 0.0f) || item == nullptr || !MarkupItem::GetPolylinePoint(bottom, item, 0) ||
        !MarkupItem::GetPolylinePoint(top, item, 1))
        return 0;
    // Part of a spacing does not count: a length of 100 with a spacing of 30 gives 3.
    const float n = qel::Vector3Distance(top, bottom) / spacing;
    // The limit is the largest float below 2^31, so the cast cannot overflow; a NaN fails the
    // first comparison and gives 0.
    return n >= 0.0f && n < 2147483520.0f ? static_cast<int32_t>(n) : 0;
}
