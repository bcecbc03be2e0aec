// The slot choice of a target's slot manager: which sectors and rings of the
// grid around the target an attacker takes, the waiting requests and the
// reservation operations the behaviours call.
#include <algorithm>
#include <cmath>

#include "ai/attach_point.h"
#include "ai/enemy_combat.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_object_data.h"
#include "ai/target_slot_manager.h"
#include "core/math/scalar.h"
#include "data/stream/unit_scene.h"
#include "instance/messages/instance_query.h"
#include "instance/record/instance.h"

namespace {

constexpr float kSectorAngle = 0.19634955f;   // 2*pi / 32
constexpr float kInnerRingSize = 948.15f;
constexpr float kMiddleRingSize = 1896.3f;
constexpr int32_t kAllRings = 3;
// One try at the preferred sector plus eight steps to either side, so the search in
// ComputeSectorRange strays at most 8 sectors, a quarter turn, from where it began.
constexpr int32_t kRangeTries = 17;
constexpr float kSideKindWeight = 0.8f;
constexpr float kDefaultSlotPriority = 0.5f;
// How far kinds 2 and 3 turn the preferred sector from the holder's own, per
// ring: the same step aside measures a smaller angle farther out.
constexpr float kRingAngleOffset[TargetSlotManager::kRings] = {0.7853982f, 0.3926991f, 0.19634955f};

// The second modulo is for negative sectors, whose C++ remainder is negative or zero: -3 becomes
// 29.
int32_t Wrap(int32_t sector) { return ((sector % kSlotSectors) + kSlotSectors) % kSlotSectors; }

// Rounds to the nearest sector, so sector s is centred on s * kSectorAngle rather than starting
// there. A yaw of 0.3 gives 1.53, plus 0.5 and floored is sector 2; a yaw of -0.2 gives -1, which
// wraps to 31.
int32_t SectorOfYaw(float yaw) {
    const float s = std::floor(yaw / kSectorAngle + 0.5f);
    if (!std::isfinite(s)) return 0;
    // The fmod comes before the cast because a very large yaw could exceed int32_t, and that
    // conversion is undefined.
    return Wrap(static_cast<int32_t>(std::fmod(s, 32.0f)));
}

// The holder's navigation layer, kept inside the grid's eight.
int32_t HolderLayer(const Instance* holder) {
    const EnemyDataBlock* block = ENEMY_GetData(holder);
    const int32_t layer = block != nullptr ? block->navLayer.layer : 0;
    return layer >= 0 && layer < TargetSlotManager::kSlots ? layer : 0;
}

// Never returns 0, since RangeIsFree reads a zero kind as an unclaimed sector. Kind 2 gives 4,
// kind 3 gives 8 and every other kind gives 2.
uint32_t KindBits(int32_t kind) { return 1u << (kind == 2 || kind == 3 ? kind : 1); }

bool IsLiveHolder(const Instance* holder) {
    return holder != nullptr && (holder->flags & kInstanceFlagDying) == 0 && ENEMY_GetData(holder) != nullptr;
}

// The slot number an enemy holder bends its position with (-1: none).
int32_t HolderSlot(const Instance* holder) {
    const EnemyCombat* combat = EnemyCombat::Of(holder);
    return combat != nullptr ? combat->slotRequest.slotClass : -1;
}

float Cross2(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

// Whether segments pq and ab cross in the ground plane (touching counts).
bool SegmentsCross(const qel::Vector3& p, const qel::Vector3& q, const qel::Vector3& a, const qel::Vector3& b) {
    // Solves p + t*r = a + u*s; the segments meet when t and u both lie in 0 to 1. For p (0,0), q
    // (10,0), a (5,-5), b (5,5), d is 100 and both t and u come out at 0.5, a crossing.
    const float rx = q.x - p.x, ry = q.y - p.y, sx = b.x - a.x, sy = b.y - a.y;
    const float d = Cross2(rx, ry, sx, sy);
    if (d == 0.0f) return false;   // parallel: the line of sight runs beside it
    const float t = Cross2(a.x - p.x, a.y - p.y, sx, sy) / d;
    const float u = Cross2(a.x - p.x, a.y - p.y, rx, ry) / d;
    return t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
}

// The lowest score is served first. At priority 0.5, a kind 2 request from 10 units scores 100 *
// 0.8 / 0.5 = 160 and goes ahead of a kind 1 request from 9 units, which scores 162. Both handles
// must resolve; CompareSlotRequests checks that before calling.
float RequestScore(const TargetSlotRequest& r) {
    const Instance* holder = r.holder.Get();
    const Instance* target = r.target.Get();
    const float d2 = qel::Vector3LengthSquared(qel::Vector3DiffXYZ(holder->position, target->position));
    const float weight = r.kind == 2 || r.kind == 3 ? kSideKindWeight : 1.0f;
    const EnemyAttackTiming* timing = ENEMY_GetAttackTiming(holder);
    // A missing, zero or negative priority takes the default, which also keeps the division below
    // away from zero.
    const float priority = timing != nullptr && timing->slotPriority > 0.0f ? timing->slotPriority : kDefaultSlotPriority;
    return d2 * weight / priority;
}

}  // namespace

const EnemyAttackTiming* ENEMY_GetAttackTiming(const Instance* enemy) {
    return ENEMY_FindComponentAs<EnemyAttackTiming>(ENEMY_GetCurrentComponentSet(enemy), kEnemySlotAttackTiming);
}

// The result is 0, 1 or kAllRings, never 2. kAllRings is a marker and no ring index, so a caller
// has to turn it into the last ring before indexing.
int32_t RingForDistance(float size) {
    if (size < kInnerRingSize * kWorldScale) return 0;
    if (size < kMiddleRingSize * kWorldScale) return 1;
    return kAllRings;
}

uint32_t RingSectorMask(const SlotSectorRange& range) {
    const int32_t lo = Wrap(range.lo), hi = Wrap(range.hi);
    uint32_t mask = 0;
    // Both ends are included and the walk goes upward through the wrap: lo 30 and hi 1 set sectors
    // 30, 31, 0 and 1. As the exit test follows the marking, lo equal to hi yields one sector, and
    // a full circle is written with hi just below lo.
    for (int32_t s = lo;; s = Wrap(s + 1)) {
        mask |= 1u << s;
        if (s == hi) break;
    }
    return mask;
}

bool CompareSlotRequests(const TargetSlotRequest& a, const TargetSlotRequest& b) {
    const bool aGone = a.holder.Get() == nullptr || a.target.Get() == nullptr;
    const bool bGone = b.holder.Get() == nullptr || b.target.Get() == nullptr;
    // Requests with a lost holder or target sort last. Two such requests must compare false both
    // ways, or the ordering would be invalid for the sort, so this test precedes the one on b.
    if (aGone) return false;
    if (bGone) return true;
    return RequestScore(a) < RequestScore(b);
}

// The holder's own claims count as free, which lets it take a range overlapping the one it has.
// With a null holder, any claim whose holder still resolves blocks.
bool TargetSlotManager::RangeIsFree(const SlotSectorRange& range, int32_t layer, const Instance* holder) const {
    // These bounds guard the array indexing below and, through the call in MarkSectors, the writes
    // there as well.
    if (layer < 0 || layer >= kSlots || range.distanceClass < 0 || range.lastRing >= kRings ||
        range.distanceClass > range.lastRing)
        return false;
    const SlotRecord& record = m_slots[layer];
    const uint32_t mask = RingSectorMask(range);
    for (int32_t ring = range.distanceClass; ring <= range.lastRing; ++ring) {
        for (int32_t s = 0; s < kSlotSectors; ++s) {
            if (!(mask & (1u << s)) || record.kinds[ring][s] == 0) continue;
            // A holder that has gone leaves no claim.
            const Instance* other = record.holders[ring][s].Get();
            if (other != nullptr && other != holder) return false;
        }
    }
    return true;
}

// All or nothing: the whole range is tested before the first sector is written, so a refusal
// leaves the grid unchanged. Sectors the holder claimed earlier outside this range are not cleared
// here.
bool TargetSlotManager::MarkSectors(const SlotSectorRange& range, int32_t layer, int32_t kind, const Instance* holder) {
    if (!RangeIsFree(range, layer, holder)) return false;
    SlotRecord& record = m_slots[layer];
    const uint32_t mask = RingSectorMask(range);
    for (int32_t ring = range.distanceClass; ring <= range.lastRing; ++ring) {
        for (int32_t s = 0; s < kSlotSectors; ++s) {
            if (!(mask & (1u << s))) continue;
            record.kinds[ring][s] = KindBits(kind);
            record.holders[ring][s] = qel::InstanceHandle{};
            record.holders[ring][s].Set(const_cast<Instance*>(holder));
        }
    }
    return true;
}

// The holder's size decides the rings and the width, its yaw and kind decide the preferred sector,
// and the first free range near that sector wins. Nothing is claimed yet, and out is written only
// on success.
bool TargetSlotManager::ComputeSectorRange(SlotSectorRange& out, const Instance* holder,
                                           const TargetSlotRequest& request, int32_t kind, int32_t layer) const {
    (void)request;
    if (holder == nullptr || m_owner.Get() == nullptr) return false;
    const EnemyAttackTiming* timing = ENEMY_GetAttackTiming(holder);
    const float size = timing != nullptr && std::isfinite(timing->radius) && timing->radius > 0.0f ? timing->radius : 0.0f;
    const int32_t ring = RingForDistance(size);
    SlotSectorRange range;
    range.distanceClass = 0;
    // Ranges begin at ring 0 whatever the size; a larger holder extends outward and so claims the
    // inner rings too.
    range.lastRing = ring == kAllRings ? kRings - 1 : ring;

    // The width one holder takes: the sectors its size covers seen from the
    // ring's radius around the target's own size; the inner ring of the
    // range, the widest, sets it.
    float record[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Instance* owner = m_owner.Get();
    float targetSize = 0.0f;
    if (INSTANCE_QueryWithData(owner, kQueryAttachRadius, reinterpret_cast<uintptr_t>(record)) != 0 &&
        std::isfinite(record[1]) && record[1] > 0.0f)
        targetSize = record[1];
    // If the radius query fails or gives nothing usable, targetSize stays 0, and the smaller ring
    // radius makes the width come out the same or larger.
    const float ringRadius = targetSize + kSlotDistanceClass[range.distanceClass + 1];
    // atan2 gives half the angle covered, hence the doubling. Size 100 at ring radius 300 covers
    // 0.644 radians, or 3.28 sectors, rounded up to 4.
    int32_t width = static_cast<int32_t>(std::ceil(2.0f * std::atan2(size, ringRadius) / kSectorAngle));
    // A holder without a usable radius has size 0 and would get width 0; it still has to take one
    // sector.
    width = std::clamp(width, 1, kSlotSectors);

    const float yaw = m_attachPoint.GetRelativeYaw(holder);
    const float offset = kRingAngleOffset[range.distanceClass];
    int32_t preferred = SectorOfYaw(yaw);
    // The ring here is 0, so the turn is 0.785 radians, four sectors up for kind 2 and four down
    // for kind 3.
    if (kind == 2) preferred = SectorOfYaw(yaw + offset);
    else if (kind == 3) preferred = SectorOfYaw(yaw - offset);

    for (int32_t j = 0; j < kRangeTries; ++j) {
        // 0, +1, -1, +2, -2 ... +8, -8
        const int32_t step = (j % 2 == 1) ? (j + 1) / 2 : -(j / 2);
        // Centres the range on the sector being tried; an even width reaches one sector further on
        // the upper side. Preferred 0 with width 4 starts at -1, which gives lo 31 and hi 2.
        const int32_t first = preferred + step - (width - 1) / 2;
        range.lo = Wrap(first);
        range.hi = Wrap(first + width - 1);
        if (RangeIsFree(range, layer, holder)) {
            out = range;
            return true;
        }
    }
    return false;
}

// The line tested runs from the target to the slot, not along the holder's path to it.
bool TargetSlotManager::SlotPositionIsClear(const SlotSectorRange& range, const Instance* holder) const {
    const Instance* owner = m_owner.Get();
    if (owner == nullptr) return false;
    if (m_obstacles.empty()) return true;
    qel::Vector3 slot;
    m_attachPoint.ComputeSlotPosition(slot, range, HolderSlot(holder), kDefaultAttackRangeMidpoint, false, false);
    for (const Segment& segment : m_obstacles)
        if (SegmentsCross(owner->position, slot, segment.a, segment.b)) return false;
    return true;
}

// Success claims the sectors, grants the reservation and lists the holder. Failure only sets
// result: 2 when the kind 1 retry found free sectors but an obstacle cut them off, 1 in the other
// cases.
bool TargetSlotManager::TryAssignSlot(TargetSlotReservation& reservation, const TargetSlotRequest& request) {
    Instance* holder = request.holder.Get();
    if (!IsLiveHolder(holder)) {
        reservation.result = 1;
        return false;
    }
    const int32_t layer = HolderLayer(holder);
    int32_t kind = request.kind;
    SlotSectorRange range;
    if (!ComputeSectorRange(range, holder, request, kind, layer) || !SlotPositionIsClear(range, holder)) {
        if (request.fallback == 0 || kind == 1) {
            reservation.result = 1;
            return false;
        }
        // The retry drops the sideways turn and looks around the holder's own bearing.
        kind = 1;
        if (!ComputeSectorRange(range, holder, request, kind, layer)) {
            reservation.result = 1;
            return false;
        }
        if (!SlotPositionIsClear(range, holder)) {
            reservation.result = 2;
            return false;
        }
    }
    if (!MarkSectors(range, layer, kind, holder)) {
        reservation.result = 1;
        return false;
    }
    // Passes the kind actually placed, which after a fallback is 1 and may differ from
    // request.kind.
    reservation.Grant(request, range, kind);
    bool listed = false;
    // A holder may be granted slots repeatedly, so it is added only when not yet listed.
    for (const qel::InstanceHandle& h : m_holders) listed = listed || h.Get() == holder;
    if (!listed) AddHolder(holder);
    return true;
}

void TargetSlotManager::QueueRequest(const TargetSlotRequest& request) {
    const Instance* holder = request.holder.Get();
    // Each holder keeps one waiting entry, its newest. The stable sort then leaves requests with
    // equal scores in order of arrival.
    std::erase_if(m_pending, [&](const TargetSlotRequest& r) { return r.holder.Get() == holder; });
    m_pending.push_back(request);
    std::stable_sort(m_pending.begin(), m_pending.end(), &CompareSlotRequests);
}

void TargetSlotManager::ServePending() {
    // Scores depend on current positions, which may have changed since the requests were queued.
    std::stable_sort(m_pending.begin(), m_pending.end(), &CompareSlotRequests);
    const Instance* owner = m_owner.Get();
    for (size_t i = 0; i < m_pending.size();) {
        const TargetSlotRequest request = m_pending[i];
        EnemyCombat* combat = EnemyCombat::Of(request.holder.Get());
        // Only a reservation still waiting for this manager's owner is served;
        // one cancelled or made elsewhere since leaves its entry behind.
        const bool waiting = combat != nullptr && owner != nullptr && combat->reservation.state == 1 &&
                             combat->reservation.target.Get() == owner && request.target.Get() == owner;
        // Testing waiting first keeps a stale entry from claiming sectors. A refused request stays
        // for the next call, and those behind it still get their try.
        if (!waiting || TryAssignSlot(combat->reservation, request)) {
            m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}

// ---- the reservation's side ----

bool TargetSlotReservation::IsGrantedFor(const Instance* t) const {
    return CanReserveTargetSlot(*this, t) && target.Get() == t && state == 2;
}

bool TargetSlotReservation::Reserve(Instance* t, int32_t requestedKind, const qel::Vector3& from, bool queueIfBusy,
                                    bool allowFallback) {
    // True means granted at once. False covers refusal, queueing and a repeated request alike, so
    // IsGrantedFor is the way to ask whether the slot is held.
    if (!CanReserveTargetSlot(*this, t)) return false;
    // Repeating the same target and kind leaves a granted slot or a place in the queue
    // undisturbed.
    if (target.Get() == t && kind == requestedKind) return false;
    Cancel();
    TargetSlotRequest request;
    request.holder = holder;
    request.target.Set(t);
    request.kind = requestedKind;
    request.point = from;
    request.fallback = allowFallback ? 1 : 0;
    TargetSlotManager* manager = GetTargetSlotManager(t);
    if (manager->TryAssignSlot(*this, request)) return true;
    if (!queueIfBusy) return false;
    manager->QueueRequest(request);
    // ServePending compares the reservation's target with its owner, and the repeat test above
    // reads target and kind, so a waiting reservation must carry the request's fields along with
    // state 1.
    static_cast<TargetSlotRequest&>(*this) = request;
    state = 1;
    return false;
}

float TargetSlotReservation::FindSideOffset(const Instance* t, float distance, bool left) const {
    // Only a granted reservation has a sector range to shift. Zero is the answer whenever no side
    // step is possible.
    if (state != 2 || t == nullptr || target.Get() != t) return 0.0f;
    const TargetSlotManager* manager = GetTargetSlotManager(t);
    const Instance* self = holder.Get();
    if (manager == nullptr || self == nullptr || !(distance > 0.0f)) return 0.0f;
    const qel::Vector3 d = qel::Vector3DiffXYZ(self->position, t->position);
    const float across = std::sqrt(d.x * d.x + d.y * d.y);
    if (!(across > 0.0f) || !std::isfinite(across)) return 0.0f;
    // The step beside the target at the current distance, as a turn about it.
    const float angle = distance / across;
    // With distance 2 at 5 units from the target the angle is 0.4 radians, about 2.04 sectors, so
    // 2 are tested. The cap at pi limits the shift to half the circle, and the minimum of 1 makes
    // sure the range moves.
    const int32_t steps = std::max(1, static_cast<int32_t>(std::lround(std::fmin(angle, qel::kPi) / kSectorAngle)));
    const int32_t layer = HolderLayer(self);
    // The requested side is tried first, then the other; left is the positive turn. The unrounded
    // angle is returned with its sign, and no sector is claimed.
    for (int32_t side : {left ? 1 : -1, left ? -1 : 1}) {
        SlotSectorRange moved = sectorRange;
        moved.lo = Wrap(sectorRange.lo + side * steps);
        moved.hi = Wrap(sectorRange.hi + side * steps);
        if (manager->RangeIsFree(moved, layer, self)) return static_cast<float>(side) * angle;
    }
    return 0.0f;
}

bool TargetSlotReservation::IsInSlot(float radius) const {
    const TargetSlotManager* manager = GetTargetSlotManager(target.Get());
    return manager != nullptr && AttackTargetInRange(manager->GetAttachPoint(), *this, radius);
}

uint8_t TargetSlotLayerBlocked(const TargetSlotReservation& reservation, const Instance* target) {
    const TargetSlotManager* manager = GetTargetSlotManager(target);
    // A target without a manager reads as not blocked.
    if (manager == nullptr) return 0;
    const Instance* holder = reservation.holder.Get();
    return manager->Layer(holder != nullptr ? HolderLayer(holder) : 0).blocked;
}

CombatSlotManager* GetCombatSlotManager(const Instance* instance) {
    TargetSlotManager* manager = GetTargetSlotManager(instance);
    return manager != nullptr ? &manager->CombatSlots() : nullptr;
}

// Gives up both the sector reservation and the separate slot request, whose slotClass HolderSlot
// reads.
void ReleaseCombatSlots(Instance* enemy) {
    EnemyCombat* combat = EnemyCombat::Of(enemy);
    if (combat == nullptr) return;
    combat->reservation.Cancel();
    combat->slotRequest.Release();
}
