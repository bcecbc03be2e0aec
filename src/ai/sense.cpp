/*
 * Finds the instances a character perceives and remembers them for a time. Stimuli are added
 * inactive, so a stimulus must be made active and its kind enabled before a pass considers it.
 * UpdateStimulusTransforms has to run before UpdateVisibility, which tests points against the
 * matrices stored in the stimuli and does not place them itself. For a nearby candidate the pass
 * goes from the kind's filter to its points, then the volume test, then the line of sight, and a
 * success reaches RecordSensed. Entries stay in the sensed array until ExpireSensed is called with
 * a late enough time.
 */
#include "ai/sense.h"

#include <cmath>

#include "core/tracker/game_tracker.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "physics/collision_ray.h"
#include "physics/geometry.h"

namespace {

// Turns lengths in a stimulus definition into world units: a range of 100 reaches 316.05 units.
constexpr float kDataScale = 3.1605f;
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// Sight cache cells: 0 not tested, 1 blocked, 2 visible.
constexpr uint8_t kCellBlocked = 1;
constexpr uint8_t kCellVisible = 2;

qel::Vector3 Translation(const qel::Matrix4& m) { return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

// o turned by the 3x3 part of m (o as a row vector).
qel::Vector3 Turn(const qel::Matrix4& m, const qel::Vector3& o) {
    return qel::Vector3(o.x * m.m[0][0] + o.y * m.m[1][0] + o.z * m.m[2][0],
                        o.x * m.m[0][1] + o.y * m.m[1][1] + o.z * m.m[2][1],
                        o.x * m.m[0][2] + o.y * m.m[1][2] + o.z * m.m[2][2]);
}

// The point in the frame of the rigid matrix m.
qel::Vector3 ToLocal(const qel::Matrix4& m, const qel::Vector3& p) {
    // Multiplying by the transposed 3x3 part undoes the rotation, which holds only for an
    // orthonormal matrix; a scaled one would distort the distances and angles measured afterwards.
    const qel::Vector3 d(p.x - m.m[3][0], p.y - m.m[3][1], p.z - m.m[3][2]);
    return qel::Vector3(d.x * m.m[0][0] + d.y * m.m[0][1] + d.z * m.m[0][2],
                        d.x * m.m[1][0] + d.y * m.m[1][1] + d.z * m.m[1][2],
                        d.x * m.m[2][0] + d.y * m.m[2][1] + d.z * m.m[2][2]);
}

float DistanceSquared(const qel::Vector3& a, const qel::Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

Sense::Sense() {
    stimuli.Reserve(16);
    matches.Reserve(16);
    sensed.Reserve(128);
    sensedScratch.Reserve(128);
}

Sense::~Sense() = default;

void Sense::AddStimulus(int32_t type, float durationSeconds, uint8_t flag, float radius, const void* data) {
    Stimulus s;
    s.type = type;
    s.data = data;
    // The fraction of a millisecond is dropped: 2.5 seconds is stored as 2500.
    s.durationMs = static_cast<int32_t>(durationSeconds * 1000.0f);
    s.radiusSquared = radius * radius;
    s.flag = flag;
    s.active = 0;
    stimuli.Append(s);
}

const Sense::StimulusArray& Sense::GetStimuliOfKind(int32_t kind) {
    if (kind == kAllTypes) return stimuli;
    matches.Clear();
    for (int32_t i = 0; i < stimuli.Count(); ++i)
        if (stimuli[i].type == kind) matches.Append(stimuli[i]);
    return matches;
}

// The range check keeps the write inside the fixed table. Passing null clears the entry, and the
// pass then falls back to its default for that kind; the other three installers work the same way.
bool Sense::SetFilter(int32_t kind, SenseFilter f) {
    if (kind < 0 || kind >= kTypes) return false;
    filters[kind] = f;
    return true;
}

bool Sense::SetPointGetter(int32_t kind, SensePointGetter f) {
    if (kind < 0 || kind >= kTypes) return false;
    pointGetters[kind] = f;
    return true;
}

bool Sense::SetAlwaysInsideTest(int32_t kind, SenseTest f) {
    if (kind < 0 || kind >= kTypes) return false;
    alwaysInsideTests[kind] = f;
    return true;
}

bool Sense::SetSightRayTest(int32_t kind, SenseTest f) {
    if (kind < 0 || kind >= kTypes) return false;
    sightRayTests[kind] = f;
    return true;
}

int32_t Sense::CallbackCount() const {
    int32_t n = 0;
    for (int32_t k = 0; k < kTypes; ++k)
        n += (filters[k] != nullptr) + (pointGetters[k] != nullptr) + (alwaysInsideTests[k] != nullptr) +
             (sightRayTests[k] != nullptr);
    return n;
}

bool Sense::EnableStimulusExclusive(const void* definition) {
    // Stimuli without a definition hold null here, so a null argument would otherwise match them
    // and switch their kind.
    if (definition == nullptr) return false;
    int32_t type = 0;
    bool found = false;
    for (int32_t i = 0; i < stimuli.Count() && !found; ++i)
        if (stimuli[i].data == definition) {
            type = stimuli[i].type;
            found = true;
        }
    if (!found) return false;
    for (int32_t i = 0; i < stimuli.Count(); ++i)
        if (stimuli[i].type == type) stimuli[i].active = stimuli[i].data == definition ? 1 : 0;
    return true;
}

void Sense::SetSlots(int32_t value) {
    if (value == 0 || value == 4) {
        // Kind 0 is never touched here. Switching off single kinds accumulates: 2 followed by 3
        // leaves both off until 0 turns kinds 1 to 4 on again.
        for (int32_t type = 1; type < kTypes; ++type) enabled[type] = value == 0 ? 1 : 0;
    } else if (value >= 1 && value <= 3) {
        enabled[value] = 0;
    }
}

void Sense::UpdateStimulusTransforms() {
    const Instance* o = Owner();
    if (o == nullptr) return;
    for (Stimulus& s : stimuli) {
        const StimulusDefinition* def = s.Definition();
        if (s.active == 0 || !SlotEnabled(s.type) || def == nullptr) continue;
        const qel::Vector3 offset(def->offset[0] * kDataScale, def->offset[1] * kDataScale, def->offset[2] * kDataScale);
        qel::Matrix4 marker;
        if (def->marker >= 0 && INSTANCE_GetMarkerMatrixByFirstId(o, def->marker, marker, false)) {
            s.matrix = marker;
            const qel::Vector3 p = Translation(marker) + Turn(marker, offset);
            s.matrix.m[3][0] = p.x;
            s.matrix.m[3][1] = p.y;
            s.matrix.m[3][2] = p.z;
            continue;
        }
        // The rebuild starts from identity, so the corner element is saved here and put back after
        // the position is written. The marker case above takes the marker's own value instead.
        const float w = s.matrix.m[3][3];
        qel::Matrix4SetIdentity(s.matrix);
        qel::Matrix4BuildRotationZYX(s.matrix, o->rotation);
        const qel::Vector3 p = o->position + Turn(s.matrix, offset);
        s.matrix.m[3][0] = p.x;
        s.matrix.m[3][1] = p.y;
        s.matrix.m[3][2] = p.z;
        s.matrix.m[3][3] = w;
    }
}

bool Sense::StimulusContains(const Stimulus& s, const Instance* o, const Instance*, const qel::Vector3& point) const {
    if (s.active == 0) return false;
    const StimulusDefinition* def = s.Definition();
    // Without a definition the volume is a sphere around the owner's current position, and the
    // stimulus matrix is not used.
    if (def == nullptr) return o != nullptr && DistanceSquared(o->position, point) <= s.radiusSquared;
    const qel::Vector3 local = ToLocal(s.matrix, point);
    // The volume opens along the negative local y axis. The negated comparisons below also reject
    // a NaN, and a point level with or behind the origin fails.
    const float forward = -local.y;
    if (!(forward > 0.0f) || !(forward <= def->range * kDataScale)) return false;
    // The horizontal angle is the full width, so 90 accepts 45 degrees to either side.
    if (!(std::fabs(std::atan2(local.x, forward)) <= def->horizontalAngle * kDegrees * 0.5f)) return false;
    // For a box the height is a length above the origin; for the other shapes the same field is
    // the upper elevation limit in degrees.
    if (def->shape == kStimulusShapeBox) return local.z > 0.0f && local.z <= def->height * kDataScale;
    const float elevation = std::atan2(local.z, std::sqrt(local.x * local.x + local.y * local.y));
    return elevation >= -def->lowerAngle * kDegrees && elevation <= def->height * kDegrees;
}

bool Sense::HasLineOfSight(const Stimulus& s, Instance* o, Instance* other, const qel::Vector3& from,
                           const qel::Vector3& to) const {
    const qel::Vector3 a(from.x, from.y, from.z + kSightRaise);
    const qel::Vector3 b(to.x, to.y, to.z + kSightRaise);
    // This return comes before the ray counter, so a stimulus that needs no ray adds nothing to
    // raysCast.
    if (s.flag == 0) return true;
    const SenseTest test = s.type >= 0 && s.type < kTypes ? sightRayTests[s.type] : nullptr;
    if (test != nullptr && !test(other)) return true;
    const_cast<Sense*>(this)->raysCast++;
    CollisionHit hit;
    if (!CollisionRayCast(kSightRayFlags, a, b, hit, o)) return true;
    const auto* record = hit.geometry != nullptr ? static_cast<const GeometryOwner*>(hit.geometry->GetOwnerData()) : nullptr;
    const Instance* hitOwner = record != nullptr ? record->owner : nullptr;
    // A hit whose geometry leads to no owning instance counts as blocked.
    return hitOwner != nullptr && (hitOwner == other || hitOwner->parent == other);
}

Sense::SensedEntry* Sense::RecordSensed(Instance* other, const Stimulus& s) {
    const uint32_t expiry = gGT.gameTimeMs + static_cast<uint32_t>(s.durationMs) * 1000u;
    for (SensedEntry& e : sensed)
        if (e.kind == s.type && e.instance.Get() == other) {
            // The expiry can only move later: with 9000 stored, a new 7000 changes nothing, so a
            // shorter stimulus of the same kind cannot cut the memory short.
            if (expiry > e.expiry) e.expiry = expiry;
            // The pointer leads into the sensed array, so it must not be kept across ExpireSensed,
            // which can move another entry into that place.
            return &e;
        }
    SensedEntry entry;
    entry.expiry = expiry;
    entry.kind = s.type;
    entry.instance.Set(other);
    sensed.Append(entry);
    return &sensed[sensed.Count() - 1];
}

const qel::DynArray<Sense::SensedEntry>& Sense::GetSensedOfKind(int32_t kind) {
    if (kind == kAllTypes) return sensed;
    sensedScratch.Clear();
    for (const SensedEntry& e : sensed)
        if (e.kind == kind) {
            SensedEntry copy;
            copy.expiry = e.expiry;
            copy.kind = e.kind;
            copy.instance.Set(e.instance.Get());
            sensedScratch.Append(copy);
        }
    return sensedScratch;
}

void Sense::ExpireSensed(uint32_t nowMs) {
    for (int32_t i = 0; i < sensed.Count();) {
        if (sensed[i].expiry <= nowMs) {
            // The index stays put after the move, because the entry brought in from the end has
            // not been checked yet. The order of the array is not kept.
            sensed[i] = sensed[sensed.Count() - 1];
            sensed.SetCountInPlace(sensed.Count() - 1);
        } else {
            ++i;
        }
    }
}

void Sense::UpdateVisibility() {
    Instance* o = Owner();
    raysCast = 0;
    if (o == nullptr) return;
    const bool ownRangeOwner = (o->flags & kOwnerFlagOwnRange) != 0;
    // Both limits are squared to match DistanceSquared; the default of 10000 means 100 units.
    const float r2 = ownRangeOwner ? ownRange * ownRange : kDefaultRangeSquared;
    qel::Vector3 points[kMaxPoints];
    for (Instance* x = INSTANCE_FirstActive(); x != nullptr; x = INSTANCE_NextActive(x)) {
        if ((x->flags & kCandidateFlagSkip) != 0 || x->object == nullptr || x == o) continue;
        if (!(DistanceSquared(x->position, o->position) <= r2)) continue;
        // Sight results last for one candidate. The row separates rays from the owner's position
        // from those starting at the sense bone, since the two can differ for the same point.
        uint8_t cache[2][kMaxPoints] = {};
        for (const Stimulus& s : stimuli) {
            // SlotEnabled also rejects kinds outside the tables, which makes the indexing by
            // s.type below valid.
            if (s.active == 0 || !SlotEnabled(s.type)) continue;
            int32_t row = 0;
            qel::Vector3 origin = o->position;
            // The bone changes where the sight ray starts, not where the volume lies. If any
            // condition fails, the ray starts at the owner's position.
            if ((s.type == 1 || s.type == 2) && ownRangeOwner && senseBone >= 0 && o->boneMatrices != nullptr &&
                senseBone < INSTANCE_GetBoneCount(o)) {
                origin = Translation(o->boneMatrices[senseBone]);
                row = 1;
            }
            if (filters[s.type] != nullptr && !filters[s.type](o, x)) continue;
            int32_t n = 1;
            if (pointGetters[s.type] != nullptr) {
                n = pointGetters[s.type](x, kMaxPoints, points);
                // The getter's count is clamped to the buffer; zero points means this stimulus
                // cannot find the candidate, even when the always-inside test says yes.
                n = n < 0 ? 0 : (n > kMaxPoints ? kMaxPoints : n);
            } else {
                points[0] = x->position;
            }
            const bool alwaysInside = alwaysInsideTests[s.type] != nullptr && alwaysInsideTests[s.type](x);
            for (int32_t j = 0; j < n; ++j) {
                // Being always inside skips the volume test but not the line of sight.
                if (!alwaysInside && !StimulusContains(s, o, x, points[j])) continue;
                uint8_t& cell = cache[row][j];
                if (cell == 0) cell = HasLineOfSight(s, o, x, origin, points[j]) ? kCellVisible : kCellBlocked;
                if (cell == kCellVisible) {
                    RecordSensed(x, s);
                    // One visible point is enough, so the remaining points are not tested for this
                    // stimulus.
                    break;
                }
            }
        }
    }
}
