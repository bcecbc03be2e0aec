/*
 * Turns one jump query into a list of possible landings on markup. JUMP_GatherCandidates builds
 * the launch arc, sweeps the markup manager along it and lets JUMP_CollectMarkupHit fill a shared
 * hit array. It then filters those hits by type, exclusion and tuning, and solves each remaining
 * one once per attach point, in a frame that moves with the markup. Each solver hit becomes a
 * JumpCandidate that carries its own arc, cut off at the hit time. The hit array is file state,
 * cleared at the start of each gather, so its contents belong to the latest search.
 */
#include "game/traversal/jump_candidates.h"

#include <cmath>

#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "game/traversal/jump_search_steps.h"
#include "game/player/player_movement.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "instance/markup/markup_manager.h"
#include "physics/body.h"
#include "game/traversal/markup_services.h"
#include "game/player/player_markup_tuning.h"
#include "instance/record/instance_motion.h"

using qel::Vector3;

namespace {

// Room for every hit one solver call can write.
constexpr int32_t kSolverHits = kJumpQuadHitsMax;
// Seed for the corner search in JUMP_GetItemEdge: just under the largest float, so the first
// corner tested replaces both the low and the high bound.
constexpr float kMaxCorner = 3.4e38f;

qel::DynArray<JumpBroadHit> s_broadPhaseHits;

Vector3 RecordVector(const float v[3]) { return Vector3(v[0], v[1], v[2]); }

bool Excluded(const JumpQuery& query, const MarkupItem* item, int32_t segment) {
    return JumpSearch_FindCandidate(query.exclusions, item, segment, nullptr);
}

// Both links count: an item that the instance owns and one that it is the parent of are equally
// its own. A null instance owns nothing.
bool OwnItem(const MarkupItem* item, const Instance* instance) {
    return instance != nullptr && (item->owner == instance || item->parent == instance);
}

// A negative bound means no bound on that side, and both bounds are inclusive. With lowestSegment
// 1 and highestSegment -1, segment 0 is refused while 1 and 5 pass.
bool SegmentAllowed(const PlayerMarkupTuning* tuning, int32_t segment) {
    if (tuning == nullptr) return true;
    if (tuning->lowestSegment >= 0 && segment < tuning->lowestSegment) return false;
    if (tuning->highestSegment >= 0 && segment > tuning->highestSegment) return false;
    return true;
}

// The attachment test has to come first, because owner is dereferenced right after it.
bool MovesWithOtherThanPlayer(const MarkupItem* item) {
    return MarkupItem::IsAttachedToInstance(item) && (item->owner->flags & kInstanceFlagPlayer) == 0;
}

float FrameTime() { return gGT.frameTime; }

// The owner's rotation as a matrix (Z, Y, X order), without translation.
qel::Matrix4 OwnerRotation(const Instance* owner) {
    qel::Matrix4 r;
    qel::Matrix4BuildRotationZYX(r, owner->rotation);
    return r;
}

// A ledge landing within a bend's reach is taken at the bend, as the markup
// follow would snap it (either way round); elsewhere it stays.
float LedgeAlong(const Instance* instance, const MarkupItem* item, float along) {
    constexpr int32_t kAnyBend = 141;
    float snapped = along;
    Vector3 corner;
    // A negative snapped value is refused even when the snap reports success, so the caller then
    // keeps its own along.
    if (MarkupSnapToEndOrBend(instance, item, &snapped, kAnyBend, &corner) && snapped >= 0.0f) return snapped;
    return along;
}

}  // namespace

qel::DynArray<JumpBroadHit>& JUMP_BroadPhaseHits() { return s_broadPhaseHits; }

// Resets the whole candidate first, so a reused one keeps no edge or arc data from an earlier hit.
// The hit point is where the markup is now; markupShift is how far the markup travels until
// arrivalTime, which is the hit time plus a lead time that counts as zero when negative.
void JumpCandidate::InitFromHit(MarkupItem* hitItem, int32_t hitSegment, const Vector3& hitPoint, float hitTime,
                                float leadTime, const Vector3& offset) {
    *this = JumpCandidate{};
    item = hitItem;
    segment = hitSegment;
    time = hitTime;
    arrivalTime = hitTime + (leadTime > 0.0f ? leadTime : 0.0f);
    along = static_cast<float>(hitSegment);
    point = hitPoint;
    // Markup on the player keeps the default velocity from the reset, and so gets no shift.
    if (MovesWithOtherThanPlayer(hitItem)) markupVelocity = MARKUP_GetPointVelocity(hitItem, hitPoint);
    markupShift = markupVelocity * arrivalTime;
    attachOffset = offset;
    status = kJumpCandidateNew;
}

// InitFromHit must run first, since its reset would wipe the edge fields set below. The segment is
// the whole part of hitAlong: 2.25 gives segment 2, a quarter of the way along. The exact along
// then replaces the whole number that InitFromHit stored.
void JumpCandidate::InitFromEdgeHit(MarkupItem* hitItem, float hitAlong, const Vector3& hitPoint, float hitTime,
                                    float leadTime, const Vector3& itemStart, const Vector3& itemEnd,
                                    const Vector3& solverA, const Vector3& solverB, const Vector3& offset) {
    InitFromHit(hitItem, static_cast<int32_t>(hitAlong), hitPoint, hitTime, leadTime, offset);
    along = hitAlong;
    edgeStart = itemStart;
    edgeEnd = itemEnd;
    solverStart = solverA;
    solverEnd = solverB;
}

// The low 16 bits of the packed index pick the item and the high 16 the segment: 0x00030012 is
// item 18, segment 3. The result is false for kept and dropped hits alike, so it does not tell
// whether one was appended.
bool JUMP_CollectMarkupHit(const Vector3&, const Vector3&, uint32_t packedIndex, void* hits) {
    const VQMarkupManager* manager = GetMarkupManager();
    MarkupItem* item = manager != nullptr ? manager->Item(static_cast<int32_t>(packedIndex & 0xFFFF)) : nullptr;
    if (item == nullptr || (item->flags & kJumpMarkupFlagBoxEdge) != 0) return false;
    static_cast<qel::DynArray<JumpBroadHit>*>(hits)->Append({item, static_cast<int32_t>(packedIndex >> 16)});
    return false;
}

// Offset from the query's start to one attach point, along the root's back axis and up. With back
// (0, 1, 0), horizontal 30 against backOffset 10 and vertical 120 against verticalOffset 100, it
// is (0, 20, 20). The first entry with the id wins; an unknown id, a bad index or missing data
// gives a zero offset.
Vector3 JUMP_AttachPointOffset(const PlayerMarkupTuning* tuning, const JumpDescriptor* descriptor, int32_t i,
                               const Instance* instance) {
    if (tuning == nullptr || descriptor == nullptr || i < 0 || i >= kMarkupTuningAttachPoints ||
        descriptor->attachOffsets.IsNull())
        return Vector3();
    const int32_t id = tuning->attachPointIds[i];
    const JumpAttachOffset* entries = descriptor->attachOffsets.Get();
    for (uint32_t k = 0; k < descriptor->attachOffsetCount; ++k) {
        if (entries[k].id != id) continue;
        Vector3 back(0.0f, 1.0f, 0.0f);
        // Without bone matrices the world's +y axis stands in for the back direction.
        if (instance != nullptr && instance->boneMatrices != nullptr) {
            const float* row = instance->boneMatrices[0].m[1];
            back = Vector3(row[0], row[1], row[2]);
        }
        qel::Vector3SafeNormalize(back);
        Vector3 offset = back * (entries[k].horizontal - descriptor->backOffset);
        // Adds to z instead of setting it, since a tilted back axis has already contributed some
        // height.
        offset.z += entries[k].vertical - descriptor->verticalOffset;
        offset.w = 0.0f;
        return offset;
    }
    return Vector3();
}

bool JUMP_MarkupTypeAllowed(const MarkupItem* item, const JumpTypeFilter* filter) {
    if (filter == nullptr) return true;
    const bool excludes = (filter->flags & kJumpTypeFilterExclude) != 0;
    const int32_t type = MarkupItem::GetMarkupType(item);
    const int8_t* types = filter->types.IsNull() ? nullptr : filter->types.Get();
    bool listed = false;
    for (uint32_t i = 0; types != nullptr && i < filter->count && !listed; ++i) listed = types[i] == type;
    // An including filter passes listed types, an excluding one the unlisted. With an empty or
    // null list, the first therefore passes nothing and the second everything.
    return listed != excludes;
}

// The order of the cases matters: an item on the player always takes bone 0, even if the player
// has a rigid body. Other owners use their body when they have one, else the bone the shape is
// tied to. Unattached markup stands still.
Vector3 MARKUP_GetPointVelocity(const MarkupItem* item, const Vector3& point) {
    if (!MarkupItem::IsAttachedToInstance(item)) return Vector3();
    const Instance* owner = item->owner;
    const float frameTime = FrameTime();
    if ((owner->flags & kInstanceFlagPlayer) != 0) return INSTANCE_GetBonePointVelocity(point, owner, 0, frameTime);
    if (const Body* body = static_cast<const Body*>(owner->rigidBody)) return body->GetPointVelocity(point);
    return INSTANCE_GetBonePointVelocity(point, owner, item->shape->boneIndex, frameTime);
}

// Gives two versions of the edge: edgeStart and edgeEnd span the full segment or box, while the
// solver pair is the part a landing may use. Callers measure the position along the item on the
// full pair, so trimming does not shift it.
bool JUMP_GetItemEdge(const Instance* instance, Vector3& edgeStart, Vector3& edgeEnd, Vector3& solverStart,
                      Vector3& solverEnd, const MarkupItem* item, int32_t segment) {
    const MarkupRecord* shape = MarkupItem::GetShapeRecord(item);
    if (shape == nullptr) return false;
    if (!shape->polyline.IsNull() && item->segmentCount > 0) {
        if (!MarkupItem::GetSegment(item, segment, edgeStart, edgeEnd)) return false;
        solverStart = edgeStart;
        solverEnd = edgeEnd;
        // An open polyline's first and last segments are trimmed by the
        // tuning's insets, so a landing keeps clear of the free ends.
        if ((item->flags & kMarkupFlagClosed) == 0) {
            const PlayerMarkupTuning* tuning = PLAYER_GetMarkupTuning(instance, item);
            Vector3 dir = edgeEnd - edgeStart;
            dir.w = 0.0f;
            qel::Vector3SafeNormalize(dir);
            // The two tests are independent, so a polyline of one segment is trimmed at both ends:
            // a length of 100 with startReach 20 and endReach 30 leaves 20 to 70 for the solver.
            if (tuning != nullptr && segment <= 0)
                solverStart = solverStart + dir * static_cast<float>(tuning->startReach);
            if (tuning != nullptr && segment >= item->segmentCount - 1)
                solverEnd = solverEnd - dir * static_cast<float>(tuning->endReach);
        }
        return true;
    }
    const Vector3 c = RecordVector(shape->centre);
    const Vector3 m = RecordVector(shape->minOffset);
    const Vector3 big = RecordVector(shape->maxOffset);
    if ((item->flags & kJumpMarkupFlagBoxEdge) != 0) {
        edgeStart = c + m;
        edgeEnd = c + big;
        solverStart = edgeStart;
        // The solver's edge is kept level at the start's height: a box from (0, 0, 0) to (4, 2, 3)
        // is solved along (0, 0, 0) to (4, 2, 0).
        solverEnd = Vector3(edgeEnd.x, edgeEnd.y, edgeStart.z);
        return true;
    }
    if ((item->flags & kJumpMarkupBoxEdgeKinds) == 0 && MarkupItem::GetMarkupType(item) != 24) return false;
    if (MarkupItem::IsAttachedToInstance(item)) {
        const qel::Matrix4 r = OwnerRotation(item->owner);
        Vector3 lo(kMaxCorner, kMaxCorner, kMaxCorner), hi(-kMaxCorner, -kMaxCorner, -kMaxCorner);
        // Each bit of corner picks the minimum or maximum on one axis; corner 5 (binary 101) takes
        // max x, min y, max z. All eight are needed because after rotation any of them can be the
        // extreme. The result is the world-aligned box around the turned one.
        for (int32_t corner = 0; corner < 8; ++corner) {
            const Vector3 local = c + Vector3((corner & 1) ? big.x : m.x, (corner & 2) ? big.y : m.y,
                                              (corner & 4) ? big.z : m.z);
            Vector3 world;
            qel::Matrix4TransformVectorCopy(world, r, local);
            world = world + item->owner->position;
            lo = Vector3(std::fmin(lo.x, world.x), std::fmin(lo.y, world.y), std::fmin(lo.z, world.z));
            hi = Vector3(std::fmax(hi.x, world.x), std::fmax(hi.y, world.y), std::fmax(hi.z, world.z));
        }
        edgeStart = lo;
        edgeEnd = hi;
    } else {
        edgeStart = c + m;
        edgeEnd = c + big;
    }
    edgeStart.w = edgeEnd.w = 0.0f;
    solverStart = edgeStart;
    solverEnd = edgeEnd;
    return true;
}

// Compares the start with the box's half extents about its centre; a point on a face counts as
// inside. Offsets of -1 and 3 on an axis give a half extent of 2 and move the centre by 1. For an
// attached item the start is first brought into the owner's axes.
bool JUMP_IsStartInsideVolume(const MarkupItem* item, const JumpQuery& query) {
    const MarkupRecord* shape = MarkupItem::GetShapeRecord(item);
    if (shape == nullptr) return false;
    const Vector3 m = RecordVector(shape->minOffset);
    const Vector3 big = RecordVector(shape->maxOffset);
    const Vector3 half = (big - m) * 0.5f;
    Vector3 centre = RecordVector(shape->centre) + (m + big) * 0.5f;
    Vector3 p = query.start - centre;
    if (MarkupItem::IsAttachedToInstance(item)) {
        const qel::Matrix4 r = OwnerRotation(item->owner);
        Vector3 placed;
        qel::Matrix4TransformVectorCopy(placed, r, centre);
        centre = placed + item->owner->position;
        const Vector3 d = query.start - centre;
        // The inverse rotation: each axis of the box is a row of r.
        p = Vector3(d.x * r.m[0][0] + d.y * r.m[0][1] + d.z * r.m[0][2],
                    d.x * r.m[1][0] + d.y * r.m[1][1] + d.z * r.m[1][2],
                    d.x * r.m[2][0] + d.y * r.m[2][1] + d.z * r.m[2][2]);
    }
    return std::fabs(p.x) <= std::fabs(half.x) && std::fabs(p.y) <= std::fabs(half.y) &&
           std::fabs(p.z) <= std::fabs(half.z);
}

// Appends to candidates without clearing them. baseArc is filled before the early return, so it is
// valid even when no descriptor or markup manager exists.
void JUMP_GatherCandidates(Instance* instance, const JumpQuery& query, qel::DynArray<JumpCandidate>& candidates,
                           JumpArc& baseArc) {
    Vector3 turned;
    // Only the launch is turned by the yaw; the support velocity is added as it stands.
    qel::Vector3RotateAboutZ(turned, query.launch, query.launchYaw);
    const Vector3 v = Vector3(query.supportVelocity.x + turned.x, query.supportVelocity.y + turned.y,
                              query.supportVelocity.z + turned.z, 0.0f);
    const float limit = static_cast<float>(query.maxTime);
    baseArc.start = query.start;
    baseArc.velocity = v;
    baseArc.gravity = query.gravity;
    baseArc.timeLimit = limit;

    s_broadPhaseHits.Clear();
    JUMP_ResetAppendReports();
    const JumpDescriptor* descriptor = query.descriptor;
    const VQMarkupManager* manager = GetMarkupManager();
    if (descriptor == nullptr || manager == nullptr) return;
    // Straight displacement from the start to the arc's position at the time limit. With an upward
    // speed of 5, gravity -10 and a limit of 1, the z part is 5 - 5 = 0.
    Vector3 sweep = v * limit;
    sweep.z += 0.5f * query.gravity * limit * limit;
    sweep.w = 0.0f;
    manager->SweepQuery(query.start, sweep, 3, &JUMP_CollectMarkupHit, &s_broadPhaseHits);

    const JumpTypeFilter* filter = descriptor->typeFilter.IsNull() ? nullptr : descriptor->typeFilter.Get();
    const bool apexMode = (descriptor->flags & kJumpApexMode) != 0;
    const bool clampNegative = (descriptor->flags & kJumpClampNegativeTimes) != 0;
    const float lead = descriptor->leadTime > 0.0f ? descriptor->leadTime : 0.0f;
    const float frameTime = FrameTime();
    float times[kSolverHits];
    Vector3 points[kSolverHits];

    for (const JumpBroadHit& hit : s_broadPhaseHits) {
        MarkupItem* item = hit.item;
        const MarkupRecord* shape = MarkupItem::GetShapeRecord(item);
        if (shape == nullptr || shape->kind == 1) continue;
        if (!MarkupItem::IsEnabled(item) || OwnItem(item, instance)) continue;
        if (filter != nullptr && !JUMP_MarkupTypeAllowed(item, filter)) continue;
        if (Excluded(query, item, hit.segment)) continue;
        const PlayerMarkupTuning* tuning = PLAYER_GetMarkupTuning(instance, item);
        if (tuning == nullptr || !SegmentAllowed(tuning, hit.segment)) continue;
        const int32_t attachPoints =
            tuning->attachPointCount < kMarkupTuningAttachPoints ? tuning->attachPointCount : kMarkupTuningAttachPoints;

        for (int32_t i = 0; i < attachPoints; ++i) {
            const Vector3 offset = JUMP_AttachPointOffset(tuning, descriptor, i, instance);
            const Vector3 reference = query.start + offset;
            Vector3 carried;
            if (MovesWithOtherThanPlayer(item)) {
                Vector3 at;
                MarkupItem::GetPolylinePoint(at, item, hit.segment);
                carried = INSTANCE_GetBonePointVelocity(at, item->owner, shape->boneIndex, frameTime);
                if (qel::Vector3Length(carried) > kJumpFastestMarkup) continue;
            }
            carried.w = 0.0f;
            JumpArc arc;
            // Solving relative to the markup lets the solvers treat it as fixed. With markup speed
            // 2, lead 0.5 and jump speed 6, the arc starts 1 behind and moves at 4, so at time 1
            // it is at 3. The markup's shift over 1.5 is also 3, and the sum is the jump's true 6.
            arc.start = reference - carried * lead;
            arc.velocity = v - carried;
            arc.gravity = query.gravity;
            arc.timeLimit = limit;
            // Shared by all three kinds of tuning. The candidate's arc ends at its own hit, while
            // baseArc keeps the full time limit.
            auto append = [&](JumpCandidate& c, float t) {
                c.arc = arc;
                c.arc.timeLimit = t;
                c.attachPointId = tuning->attachPointIds[i];
                c.approachKind = tuning->kind == kMarkupTuningQuad          ? kJumpApproachQuad
                                 : tuning->kind == kMarkupTuningSegmentEnds ? kJumpApproachEnd
                                                                            : kJumpApproachEdge;
                JumpCandidate_Append(candidates, c);
            };

            int32_t count = 0;
            if (tuning->kind == kMarkupTuningQuad) {
                JumpQuadFrame frame;
                if (!JUMP_GetItemQuadFrame(item, frame, static_cast<float>(tuning->quadMargin))) continue;
                count = JUMP_ArcHitQuad(times, points, frame, arc);
            } else if (tuning->kind == kMarkupTuningSegmentEnds) {
                Vector3 a, b;
                if (!MarkupItem::GetSegment(item, hit.segment, a, b)) continue;
                count = JUMP_ArcClosestToPoint(times, points, arc, a, clampNegative);
                // The second end's hits are written behind the first's, so count must already hold
                // the first result here.
                count += JUMP_ArcClosestToPoint(times + count, points + count, arc, b, clampNegative);
            } else {
                Vector3 edgeStart, edgeEnd, solverStart, solverEnd;
                if (!JUMP_GetItemEdge(instance, edgeStart, edgeEnd, solverStart, solverEnd, item, hit.segment)) continue;
                if (MarkupItem::GetMarkupType(item) == kJumpMarkupTypeVolume && JUMP_IsStartInsideVolume(item, query))
                    continue;
                count = JUMP_ArcClosestToSegment(times, points, arc, solverStart, solverEnd, apexMode, clampNegative);
                for (int32_t k = 0; k < count; ++k) {
                    // Measured on the untrimmed edge, then offset by the segment number: halfway
                    // along segment 3 is 3.5.
                    float along = JUMP_SegmentFraction(points[k], edgeStart, edgeEnd) +
                                  static_cast<float>(hit.segment);
                    if ((item->flags & kJumpMarkupFlagLedge) != 0) along = LedgeAlong(instance, item, along);
                    JumpCandidate c;
                    c.InitFromEdgeHit(item, along, points[k], times[k], lead, edgeStart, edgeEnd, solverStart,
                                      solverEnd, offset);
                    append(c, times[k]);
                }
                // These hits are already appended with their edge data; falling through to the
                // loop below would add each a second time.
                continue;
            }
            for (int32_t k = 0; k < count; ++k) {
                JumpCandidate c;
                c.InitFromHit(item, hit.segment, points[k], times[k], lead, offset);
                append(c, times[k]);
            }
        }
    }
}
