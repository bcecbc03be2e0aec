/*
 * Pulls a camera's look target toward focus points, some placed in loaded stream units and some
 * added at run time. Each Update gathers the placed points that pass their tests, moves entries
 * between an active and a fading list, steps the fades, and stores the weighted mean of the look
 * target and the points in output. Entries keep a unit id and an index instead of a pointer, so a
 * point is looked up again when used and a unit that went is noticed. An activation command is a
 * flag in the level data itself, outside the set.
 */
#include "camera/camera_focus_set.h"

#include <cmath>

#include "camera/camera_collision.h"
#include "camera/camera_curves.h"
#include "camera/camera_view.h"
#include "camera/camera_view_planes.h"
#include "core/debug/debug_channels.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_scene.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "physics/collision_ray.h"

using qel::Vector4;

namespace {

// A reference packs the unit id in the low 16 bits and the list index in the high 16: 0x00030012
// is point 3 of unit 18.
int32_t UnitOf(uint32_t reference) { return static_cast<int32_t>(reference & 0xFFFFu); }
int32_t IndexOf(uint32_t reference) { return static_cast<int32_t>(reference >> 16); }

// Placed point `index` of loaded unit `unitId` and the unit's offset, or null.
CameraFocusPointRecord* PlacedRecord(int32_t unitId, int32_t index, Vector4* offset = nullptr) {
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(unitId);
    if (unit == nullptr || unit->level == nullptr || index < 0) return nullptr;
    const LevelList<CameraFocusPointRecord> list = LevelRecord_CameraFocusPoints(unit->level, unit->levelSize);
    // The offset is written only after this check, so a failed lookup leaves the caller's vector
    // as it was.
    if (static_cast<uint32_t>(index) >= list.count || list.first.IsNull()) return nullptr;
    if (offset != nullptr) {
        float o[3];
        STREAM_GetUnitOffset(unit, o);
        *offset = Vector4(o[0], o[1], o[2], 0.0f);
    }
    return &list.first.Get()[index];
}

// Record positions are relative to their unit; adding the unit's offset makes them comparable with
// player and camera positions.
Vector4 PositionOf(const CameraFocusPointRecord& record, const Vector4& offset) {
    return Vector4(record.position[0] + offset.x, record.position[1] + offset.y, record.position[2] + offset.z, 0.0f);
}

float DistanceSquared(const Vector4& a, const Vector4& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// What the fades of this frame run on: the movement stick and the player's move.
struct FadeRates {
    float dt = 0.0f;
    float stick = 0.0f;
    float moved = 0.0f;

    // A fade's step: by stick (0), by distance (1) or by time (2) over the
    // fade time; any other mode, or a fade of no time, completes at once.
    float Increment(int32_t mode, float time) const {
        // Mode 2 with dt 0.05 and time 0.5 steps 0.1; mode 0 with the stick at 0.5 steps half
        // that. In mode 1 the time acts as a distance: 0.2 moved over 4 gives 0.05. With the stick
        // or the player at rest these two modes step 0, so a fade pauses where it is.
        float amount;
        switch (mode) {
            case 0: amount = dt * stick; break;
            case 1: amount = moved; break;
            case 2: amount = dt; break;
            default: return 1.0f;
        }
        return time > 0.0f ? amount / time : 1.0f;
    }
};

float Eased(const uint8_t* curve, uint8_t on, float fade) {
    return on != 0 ? EvaluateByteCurve(curve, kByteCurveSize, fade) : fade;
}

// The stick of the player whose stick reads the largest x + y above 0 (an
// earlier player wins a tie); 0 when none reads above 0.
float LeadingStick() {
    float best = 0.0f, magnitude = 0.0f;
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        const Player* p = PlayerManager::GetPlayer(i);
        const MoveStickFilter* stick = p != nullptr ? p->MoveInput() : nullptr;
        if (stick == nullptr) continue;
        const float sum = stick->x + stick->y;
        if (sum > best) {
            best = sum;
            magnitude = stick->magnitude;
        }
    }
    return magnitude;
}

Vector4 PlayerPosition(const Player* player) {
    const Instance* instance = player != nullptr ? player->m_instance : nullptr;
    return instance != nullptr ? Vector4(instance->position.x, instance->position.y, instance->position.z, 0.0f)
                               : Vector4();
}

bool SameEntry(const CameraFocusEntry& e, int32_t unitId, int32_t index) { return e.unitId == unitId && e.index == index; }

}  // namespace

CameraFocusPointRecord* CAMERA_FindPlacedFocusPoint(uint32_t reference) {
    return PlacedRecord(UnitOf(reference), IndexOf(reference));
}

// Writes references to the placed points that count this frame and returns how many. Enabled or
// commanded is enough to be considered, but each test the flags ask for must pass too, so a
// command does not override the view, radius or line-of-sight test.
int32_t CameraFocusSet::Gather(Player* player, uint32_t* out, int32_t max) {
    const qel::Matrix4 camera = CAMERA_GetPlayerCameraTransform(player);
    const qel::Vector3 eye(camera.m[3][0], camera.m[3][1], camera.m[3][2]);
    const Vector4 at = PlayerPosition(player);
    int32_t count = 0;
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        const StreamUnit* unit = STREAM_GetUnitSlot(slot);
        if (unit == nullptr || unit->loadState != kStreamUnitLoaded || unit->level == nullptr) continue;
        const LevelList<CameraFocusPointRecord> list = LevelRecord_CameraFocusPoints(unit->level, unit->levelSize);
        float o[3];
        STREAM_GetUnitOffset(unit, o);
        const Vector4 offset(o[0], o[1], o[2], 0.0f);
        for (uint32_t k = 0; k < list.count; ++k) {
            const CameraFocusPointRecord& record = list.first.Get()[k];
            const Vector4 q = PositionOf(record, offset);
            const uint8_t flags = record.flags;
            if ((flags & (kFocusPointEnabled | kFocusPointCommanded)) == 0) continue;
            // The first player's view, whichever player gathers.
            if ((flags & kFocusPointViewTest) != 0 && !IsSphereInPlayerView(q, record.viewRadius, nullptr)) continue;
            // The point must be strictly nearer than the radius: with radius 5, a squared distance
            // of 25 is already outside.
            if ((flags & kFocusPointPlayerInRadius) != 0 &&
                !(record.activationRadius * record.activationRadius > DistanceSquared(q, at)))
                continue;
            if ((flags & kFocusPointLineOfSight) != 0) {
                CollisionHit hit;
                if (CollisionRayCast(kCameraRayFlags, eye, qel::Vector3(q.x, q.y, q.z), hit, nullptr)) continue;
            }
            // Points are taken in slot order, then list order, so when the array is full those in
            // later slots lose, however near they are.
            if (count >= max) {
                QEL_DPRINTF(g_dcRoot, "exceeded maxFocusPoints\n");
                return count;
            }
            out[count++] = CAMERA_FocusReference(unit->unitId, static_cast<int32_t>(k));
        }
    }
    return count;
}

// When the list is full the entry is dropped, which ends its pull at once instead of fading it.
bool CameraFocusSet::AddFading(const CameraFocusEntry& entry) {
    if (fadingCount >= kMaxFocusPoints) {
        QEL_DPRINTF(g_dcRoot, "exceeded kMaxFocusPoints\n");
        return false;
    }
    fading[fadingCount++] = entry;
    return true;
}

void CameraFocusSet::Free(DynamicFocusPoint& point) {
    point.state = DynamicFocusPoint::kFree;
    // A record handed out again stands for another point.
    point.ReleaseWeakRefs();
}

void CameraFocusSet::Update(Player* player, const Vector4& look, float dt) {
    // 1-3. This frame's candidates; new ones join, vanished ones fade out.
    uint32_t refs[kMaxFocusPoints];
    candidateCount = Gather(player, refs, kMaxFocusPoints);
    for (int32_t c = 0; c < candidateCount; ++c) {
        const int32_t unitId = UnitOf(refs[c]), index = IndexOf(refs[c]);
        bool known = false;
        // Only the active list is searched. A point that returns while its old entry still fades
        // out gets a second entry starting at 0, and both weigh until the old one is gone.
        for (int32_t a = 0; a < activeCount && !known; ++a) known = SameEntry(active[a], unitId, index);
        if (known) continue;
        // Joining runs before the removal below, so vanished points still hold their places here;
        // a point turned away can join in a later update if it is gathered again.
        if (activeCount >= kMaxFocusPoints) {
            QEL_DPRINTF(g_dcRoot, "exceeded kMaxFocusPoints\n");
            continue;
        }
        active[activeCount++] = CameraFocusEntry{unitId, index, 0.0f, 0.0f};
    }
    for (int32_t a = 0; a < activeCount;) {
        bool still = false;
        for (int32_t c = 0; c < candidateCount && !still; ++c)
            still = SameEntry(active[a], UnitOf(refs[c]), IndexOf(refs[c]));
        if (still) {
            ++a;
            continue;
        }
        // The entry takes its fade along, so a point that had reached 0.4 fades out from 0.4 and
        // not from 1.
        AddFading(active[a]);
        // The last entry fills the gap and the index stays, so the moved entry is tested next.
        active[a] = active[--activeCount];
    }

    // 4. The rates.
    FadeRates rates;
    rates.dt = dt;
    rates.stick = LeadingStick();
    // Without an instance the distance stays 0, and fades by distance do not advance.
    if (player != nullptr && player->m_instance != nullptr) {
        const Instance* instance = player->m_instance;
        const Vector4 now(instance->position.x, instance->position.y, instance->position.z, 0.0f);
        const Vector4 before(instance->prevPosition.x, instance->prevPosition.y, instance->prevPosition.z, 0.0f);
        rates.moved = std::sqrt(DistanceSquared(now, before));
    }

    // 5. Active entries fade in (they were gathered this update: they resolve).
    for (int32_t a = 0; a < activeCount; ++a) {
        CameraFocusEntry& e = active[a];
        const CameraFocusPointRecord* record = PlacedRecord(e.unitId, e.index);
        if (record == nullptr) continue;
        e.fade = std::fmin(e.fade + rates.Increment(record->fadeInMode, record->fadeInTime), 1.0f);
        e.eased = Eased(record->fadeInCurve, record->fadeInCurveOn, e.fade);
    }
    // 6. Fading entries fade out; one whose unit went is removed at once.
    for (int32_t f = 0; f < fadingCount;) {
        CameraFocusEntry& e = fading[f];
        const CameraFocusPointRecord* record = PlacedRecord(e.unitId, e.index);
        // A step of 1 for a missing record goes with the null test below, which sends the entry to
        // removal.
        const float step = record != nullptr ? rates.Increment(record->fadeOutMode, record->fadeOutTime) : 1.0f;
        // The comparison is strict, so an entry is removed when it would reach 0: from 0.75 in
        // steps of 0.25 it goes to 0.5, then 0.25, then out.
        if (record != nullptr && step < e.fade) {
            e.fade -= step;
            e.eased = Eased(record->fadeOutCurve, record->fadeOutCurveOn, e.fade);
            ++f;
        } else {
            fading[f] = fading[--fadingCount];
        }
    }
    // 7. Dynamic points.
    for (DynamicFocusPoint& d : dynamic) {
        if (d.state == DynamicFocusPoint::kFree) continue;
        const float step = rates.Increment(d.definition.fadeMode, d.definition.fadeTime);
        if (d.state == DynamicFocusPoint::kFadingIn) {
            d.fade = std::fmin(d.fade + step, 1.0f);
            d.eased = Eased(d.definition.curve, d.definition.curveOn, d.fade);
        } else if (step < d.fade) {
            d.fade -= step;
            d.eased = Eased(d.definition.curve, d.definition.curveOn, d.fade);
        } else {
            Free(d);
        }
    }

    // 8. The weighted look target.
    const Vector4 at = PlayerPosition(player);
    // The look target itself weighs 1, so the points shift the result but a single one of weight 1
    // does no more than pull it halfway.
    Vector4 sum = look;
    float total = 1.0f;
    auto weigh = [&](const CameraFocusEntry& e) {
        Vector4 offset;
        const CameraFocusPointRecord* record = PlacedRecord(e.unitId, e.index, &offset);
        if (record == nullptr) return;
        const Vector4 p = PositionOf(*record, offset);
        // Placed weights are percentages: weight 50 at eased 0.5 gives 0.25.
        float h = record->weight * 0.01f * e.eased;
        if ((record->flags & kFocusPointFallOff) != 0) {
            // A fall-off of no distance is past its end wherever the player is.
            const float x = record->fallOffDistance > 0.0f
                                ? std::sqrt(DistanceSquared(at, p)) / record->fallOffDistance
                                : 1.0f;
            // The curve scales the pull by the player's distance, not the camera's. At 5 of 20
            // units x is 0.25, which reads between bytes 15 and 16; past the fall-off distance the
            // last byte applies.
            h *= EvaluateByteCurve(record->fallOffCurve, kByteCurveSize, x);
        }
        sum = Vector4(sum.x + h * p.x, sum.y + h * p.y, sum.z + h * p.z, 0.0f);
        total += h;
    };
    for (int32_t a = 0; a < activeCount; ++a) weigh(active[a]);
    for (int32_t f = 0; f < fadingCount; ++f) weigh(fading[f]);
    for (const DynamicFocusPoint& d : dynamic) {
        if (d.state == DynamicFocusPoint::kFree) continue;
        // Dynamic points use their weight as it is, without the percent factor, and their position
        // needs no unit offset.
        const float h = d.weight * d.eased;
        sum = Vector4(sum.x + h * d.position.x, sum.y + h * d.position.y, sum.z + h * d.position.z, 0.0f);
        total += h;
    }
    // With look at x 0 and one point at x 10 pulling 0.5, the sum is 5 and the total 1.5, so
    // output x is about 3.33. The total starts at 1, so only negative pulls can bring it to 0.
    output = total != 0.0f ? Vector4(sum.x / total, sum.y / total, sum.z / total, 0.0f) : look;
}

// Takes the first free slot and returns null when there is none. The definition is copied, and the
// fade starts at 0, so the point first pulls in a later Update. The returned pointer leads into
// the set, and its slot is handed out again once the point is freed.
DynamicFocusPoint* CameraFocusSet::AddDynamic(const Vector4& position, const CameraFocusPointDefinition& definition) {
    for (DynamicFocusPoint& d : dynamic) {
        if (d.state != DynamicFocusPoint::kFree) continue;
        d.position = position;
        d.definition = definition;
        d.weight = 1.0f;
        d.fade = d.eased = 0.0f;
        d.state = DynamicFocusPoint::kFadingIn;
        return &d;
    }
    return nullptr;
}

// Only the state changes here; Update runs the fade and frees the slots, so the points keep
// pulling until then.
void CameraFocusSet::ReleaseAllDynamic() {
    for (DynamicFocusPoint& d : dynamic)
        if (d.state != DynamicFocusPoint::kFree) d.state = DynamicFocusPoint::kFadingOut;
}

void CameraFocusSet::ActivatePlaced(uint32_t reference) {
    // Bit 15 is the top bit of the unit half; a reference that has it set is ignored.
    if ((reference & 0x8000u) != 0) return;
    if (CameraFocusPointRecord* record = CAMERA_FindPlacedFocusPoint(reference)) record->flags |= kFocusPointCommanded;
}

void CameraFocusSet::DeactivateAllPlaced() {
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        const StreamUnit* unit = STREAM_GetUnitSlot(slot);
        if (unit == nullptr || unit->loadState != kStreamUnitLoaded || unit->level == nullptr) continue;
        const LevelList<CameraFocusPointRecord> list = LevelRecord_CameraFocusPoints(unit->level, unit->levelSize);
        // Points that are also enabled stay candidates; the others fail the next Gather and fade
        // out.
        for (uint32_t k = 0; k < list.count; ++k) list.first.Get()[k].flags &= static_cast<uint8_t>(~kFocusPointCommanded);
    }
}

// Gives the eased fade before the record's weight and fall-off; a point that is fading out or not
// in the set reads 0.
float CameraFocusSet::GetPlacedWeight(uint32_t reference) const {
    for (int32_t a = 0; a < activeCount; ++a)
        if (SameEntry(active[a], UnitOf(reference), IndexOf(reference))) return active[a].eased;
    return 0.0f;
}

void CameraFocusSet::SetPlacedWeight(uint32_t reference, float weight) {
    for (int32_t a = 0; a < activeCount; ++a) {
        if (!SameEntry(active[a], UnitOf(reference), IndexOf(reference))) continue;
        // Both values are set so the weight shows at once, but the next Update goes on from this
        // fade: 0.5 with a step of 0.1 becomes 0.6 and is eased again.
        active[a].fade = active[a].eased = weight;
        return;
    }
}

// Drops everything without a fade. Commanded flags in the level data stay, so those points can
// join again from 0 in the next Update.
void CameraFocusSet::Restart(const Vector4& look) {
    output = look;
    candidateCount = activeCount = fadingCount = 0;
    for (DynamicFocusPoint& d : dynamic) Free(d);
}

// Ends the pull of the placed points without waiting for their fades: with fade 0 no step is
// smaller, so the next Update removes the entries. Output keeps its value until then, and points
// that still pass Gather come back in from 0.
void CameraFocusSet::ReleaseAllPlaced() {
    while (activeCount > 0) {
        AddFading(active[0]);
        active[0] = active[--activeCount];
    }
    for (int32_t f = 0; f < fadingCount; ++f) {
        if (fading[f].fade > 0.0f) fading[f].fade = 0.0f;
        if (fading[f].eased > 0.0f) fading[f].eased = 0.0f;
    }
}
