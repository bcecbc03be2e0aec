/*
 * Finds the signal faces that the tracked points of active instances cross between their previous
 * and current positions, and answers the crossings in each instance's own level.
 * STREAM_UpdateSignalCrossings builds the segment, asks STREAM_FindCrossedSignals for the faces on
 * it, calls the installed handler and notes the signal in a fixed hit table. STREAM_AgeSignalHits
 * later frees the entry and clears the signal's crossed bit. Area blends share a small slot array
 * in which one entry fades in while the others give way. The last part lists cell links between
 * neighbouring units, to be released while the cells still exist.
 */
#include "data/stream/stream_signals.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/debug/debug_channels.h"
#include "data/objects/object_definition.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_relocation.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_scene.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_message.h"
#include "physics/signal_tree.h"
#include "render/layer/area_blend.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/world_scene.h"

namespace {

constexpr uint32_t kSkipFlags2 = 0x240400;
constexpr uint32_t kInstanceFlagFollowsSignals = 0x8;   // the flag-8 instances: players
constexpr float kFlag8Lift = 200.0f;
constexpr float kRootBoneLift = 100.0f;
constexpr uint32_t kLiftedClasses = 0xC;
constexpr float kMaxPortalCellRadius = 5000.0f;

// An entry is in use while its framesLeft is not 0, and s_hitCount counts those entries, so the
// two have to change together.
SignalHit s_hits[kSignalHitCapacity];
int32_t s_hitCount = 0;
std::vector<StreamCellLink> s_cellLinks;
StreamSignalHandler s_handler = nullptr;

qel::Vector3 Translation(const qel::Matrix4& m) { return qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]); }
qel::Vector3 Lift(qel::Vector3 v, float dz) { return qel::Vector3(v.x, v.y, v.z + dz); }

bool FollowsSignals(const Instance* instance) { return (instance->flags & kInstanceFlagFollowsSignals) != 0; }

// Takes the first free entry, which may lie between used ones because entries are freed in place.
// A full table drops the signal, so the caller looks for room before it sets the crossed bit.
void RecordHit(LevelSignal* signal) {
    if (s_hitCount >= kSignalHitCapacity) return;
    for (SignalHit& hit : s_hits) {
        if (hit.framesLeft != 0) continue;
        hit.signal = signal;
        hit.framesLeft = 1;
        ++s_hitCount;
        return;
    }
}

}  // namespace

const SignalHit* STREAM_GetSignalHits() { return s_hits; }
int32_t STREAM_GetSignalHitCount() { return s_hitCount; }
// Forgets the entries without following their signal pointers, so the level data behind them may
// already be gone.
void STREAM_ClearSignalHits() {
    for (SignalHit& hit : s_hits) hit = SignalHit{};
    s_hitCount = 0;
}

void STREAM_SetSignalHandler(StreamSignalHandler handler) { s_handler = handler; }

void INSTANCE_ApplyStreamSignal(Instance* instance, LevelRecord* level, LevelSignal* signal) {
    if (s_handler != nullptr && instance != nullptr && signal != nullptr) s_handler(instance, level, signal, signal->id);
}

// Asks the signal tree of each loaded unit in turn and gathers the results in out, which needs
// room for kMaxCrossedSignals entries. Direction matters: swapping from and to finds the faces
// crossed the other way. Results are grouped by slot, so t need not rise over the whole array when
// two units are hit.
int32_t STREAM_FindCrossedSignals(CrossedSignal* out, const qel::Vector3& from, const qel::Vector3& to) {
    int32_t n = 0;
    for (int32_t slot = 0; slot < kStreamUnitSlotCount && n < kMaxCrossedSignals; ++slot) {
        StreamUnit* unit = STREAM_GetUnitSlot(slot);
        if (unit == nullptr || unit->loadState != kStreamUnitLoaded || unit->level == nullptr) continue;
        LevelRecord* level = unit->level;
        const LevelCollisionRecord* collision = level->collision.Get();
        if (collision == nullptr || collision->signalFaceCount == 0) continue;
        const LevelSignalFace* faces = collision->signalFaces.Get();
        SignalTreeHit hits[kMaxCrossedSignals];
        const int32_t found = SignalTree_QuerySegment(&faces[0].corners[0][0], collision->signalFaceCount,
                                                      sizeof(LevelSignalFace), from, to, hits, kMaxCrossedSignals);
        LevelSignal* signals = level->signals.first.Get();
        // Both limits apply: with 6 signals from earlier slots and 5 usable ones found here, two
        // are taken and the outer loop ends as well.
        for (int32_t h = 0; h < found && n < kMaxCrossedSignals; ++h) {
            const uint16_t index = faces[hits[h].face].signalIndex;
            // The level check refused faces naming a signal the list lacks.
            if (index == kNoSignal || index >= level->signals.count) continue;
            out[n].t = hits[h].t;
            out[n].signal = &signals[index];
            out[n].level = level;
            ++n;
        }
    }
    return n;
}

// Flag-8 instances are tracked by position, others by a bone. Flag-8 instances also get a query
// for faces crossed backwards, which only applies environments; forward crossings go to the
// handler and the hit table.
void STREAM_UpdateSignalCrossings() {
    for (Instance* instance = INSTANCE_FirstActive(); instance != nullptr; instance = INSTANCE_NextActive(instance)) {
        if ((instance->flags2 & kSkipFlags2) != 0) continue;
        if (instance->boneMatrices == nullptr || instance->prevBoneMatrices == nullptr) continue;
        qel::Vector3 from, to;
        if (FollowsSignals(instance)) {
            // Both ends get the same lift, so the direction is kept: a move from z 0 to z 10 is
            // tested from 200 to 210.
            from = Lift(instance->prevPosition, kFlag8Lift);
            to = Lift(instance->position, kFlag8Lift);
        } else {
            const int32_t bone = instance->signalBone;
            from = Translation(instance->prevBoneMatrices[bone]);
            to = Translation(instance->boneMatrices[bone]);
            const ObjectDefinitionBlock* block = INSTANCE_GetDefinitionBlock(instance);
            if (bone == 0 && block != nullptr && (block->flags & kLiftedClasses) != 0) {
                from = Lift(from, kRootBoneLift);
                to = Lift(to, kRootBoneLift);
            }
        }
        // Null when the instance's unit is not loaded. A crossed entry's level is never null, so
        // such an instance matches nothing.
        LevelRecord* own = STREAM_GetLevelWithID(instance->streamUnitID);
        CrossedSignal crossed[kMaxCrossedSignals];
        if (FollowsSignals(instance)) {
            // With the ends swapped this finds faces passed from behind: going back through a
            // signal takes its area blend without calling the handler.
            const int32_t back = STREAM_FindCrossedSignals(crossed, to, from);
            for (int32_t i = 0; i < back; ++i) {
                if (crossed[i].level == own)
                    STREAM_ApplySignalEnvironment(instance, crossed[i].level, crossed[i].signal, crossed[i].signal->id);
            }
        }
        // Writes over crossed, so the backward results must be dealt with before this call.
        const int32_t n = STREAM_FindCrossedSignals(crossed, from, to);
        if (n == kMaxCrossedSignals)
            QEL_DPRINTF(g_dcStream, "STREAM_UpdateSignalCrossings: %d signals crossed, more may be lost\n", n);
        for (int32_t i = 0; i < n; ++i) {
            if (crossed[i].level != own) continue;
            LevelSignal* signal = crossed[i].signal;
            // A hit the table cannot hold still fires, but leaves its bit clear:
            // nothing would ever clear it again.
            const bool recorded = s_hitCount < kSignalHitCapacity;
            // Set before the handler runs, so the handler already finds the signal marked. Other
            // instances' hits are recorded too, but leave the bit alone.
            if (FollowsSignals(instance) && recorded) signal->state |= kSignalStateCrossed;
            if (s_handler != nullptr) s_handler(instance, crossed[i].level, signal, signal->id);
            if (recorded) RecordHit(signal);
        }
    }
}

// RecordHit starts framesLeft at 1, so one call frees the entry. The bit is cleared through the
// signal pointer, which needs the signal's level to be in memory still.
void STREAM_AgeSignalHits() {
    if (s_hitCount == 0) return;
    for (SignalHit& hit : s_hits) {
        if (hit.framesLeft <= 0) continue;
        if (--hit.framesLeft == 0) {
            if (hit.signal != nullptr) hit.signal->state &= static_cast<uint16_t>(~kSignalStateCrossed);
            hit.signal = nullptr;
            --s_hitCount;
        }
    }
}

// The flag chooses between the level's own area blend with unitFade and the signal's
// environmentKey with fade. When the flag is set and the level has no usable entry, the blends
// stay as they are; the signal's key is not tried instead.
void STREAM_ApplySignalEnvironment(Instance* instance, LevelRecord* level, LevelSignal* signal, int32_t) {
    if (instance == nullptr || level == nullptr || signal == nullptr || !FollowsSignals(instance)) return;
    if ((signal->flags & kSignalFlagUnitEnvironment) != 0) {
        STREAM_ActivateLevelAreaBlend(level, level->unitId, static_cast<float>(signal->unitFade));
        return;
    }
    AreaBlend_Activate(signal->environmentKey, level->unitId, static_cast<float>(signal->fade));
}

bool STREAM_ActivateLevelAreaBlend(const LevelRecord* level, int32_t unitId, float fade) {
    const LevelAreaBlend* settings = level != nullptr ? level->settings.areaBlend.Get() : nullptr;
    const LevelEnvironmentBlock* block = settings != nullptr && settings->count != 0 ? settings->block.Get() : nullptr;
    if (block == nullptr || block->enabled == 0) return false;
    AreaBlend_Activate(block->key, unitId, fade);
    return true;
}

void AreaBlend_Activate(int32_t key, int32_t unitId, float fade) {
    if (key == 0) return;
    AreaBlendSlot* slots = AreaBlend_GetSlots();
    int32_t found = -1;
    bool matched = false;
    float sum = 0.0f;
    float c = 0.0f;
    for (int32_t i = 0; i < kAreaBlendSlotCount; ++i) {
        AreaBlendSlot& slot = slots[i];
        if (slot.key == key && slot.unitId == unitId) {
            // Nothing has been written yet, so a repeated request leaves the running fade and the
            // other weights alone. A slot started with -1.0 counts as well, since the test is only
            // against 0.
            if (slot.fadeDistance != 0.0f) return;   // already fading in
            slot.previousWeight = slot.startWeight;
            c = 1.0f - slot.startWeight;
            // A match replaces a free slot noted earlier, so one pair does not take up two slots.
            found = i;
            matched = true;
        } else if (slot.key != 0) {
            sum += slot.weight;
        } else if (!matched && found == -1) {
            found = i;
        }
    }
    for (int32_t i = 0; i < kAreaBlendSlotCount; ++i) {
        AreaBlendSlot& slot = slots[i];
        if (i == found || slot.key == 0) continue;
        slot.fadeDistance = 0.0f;
        // Splits the weight the others hold now in proportion to their start weights. Say the
        // matched slot started at 0.4, and two others started at 0.3 each but now hold 0.6 and
        // 0.2: c is 0.6, sum is 0.8, and both become 0.3 * 0.8 / 0.6 = 0.4, so the total stays
        // 0.8. For a newly taken slot c is 0 and the weights are left alone.
        if (c != 0.0f) slot.weight = slot.startWeight * sum / c;
    }
    if (found == -1) return;
    AreaBlendSlot& slot = slots[found];
    slot.fadeDistance = fade;
    slot.key = key;
    slot.unitId = unitId;
    slot.weight = fade == -1.0f ? 1.0f : 0.0f;
}

// Resets every signal first, since a signal without a portal would otherwise keep what was in its
// fields before. If two portals name the same signal, the later one in the list wins.
void IndexLevelSignals(LevelRecord* level) {
    if (level == nullptr) return;
    LevelSignal* signals = level->signals.first.Get();
    for (uint32_t i = 0; signals != nullptr && i < level->signals.count; ++i) {
        signals[i].portalIndex = -1;
        signals[i].portalUnit = 0;
    }
    const LevelPortal* portals = level->portals.first.Get();
    for (uint32_t p = 0; portals != nullptr && p < level->portals.count; ++p) {
        LevelSignal* signal = STREAM_FindSignalWithID(level, portals[p].ownSignal);
        if (signal == nullptr) continue;
        signal->portalIndex = static_cast<int16_t>(p);
        signal->portalUnit = portals[p].unitId;
    }
}

qel::SceneCell* STREAM_FindPortalCell(const qel::SceneCellGroup* group, const LevelPortal& portal) {
    if (group == nullptr) return nullptr;
    float centre[3] = {0, 0, 0};
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t k = 0; k < 3; ++k) centre[k] += portal.corners[i][k];
    for (float& v : centre) v *= 0.25f;
    auto distance = [&](int32_t a, int32_t b) {
        const float dx = portal.corners[a][0] - portal.corners[b][0];
        const float dy = portal.corners[a][1] - portal.corners[b][1];
        const float dz = portal.corners[a][2] - portal.corners[b][2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    // The two distances are adjoining sides. A portal of 800 by 400 gives a quarter of 400, which
    // is 100; one of 40000 by 30000 would give 7500 and is cut to 5000.
    const float radius = std::min(0.25f * std::min(distance(3, 2), distance(2, 1)), kMaxPortalCellRadius);
    qel::SceneCell* found[1] = {nullptr};
    const qel::Vector4 at(centre[0], centre[1], centre[2], 0.0f);
    return group->GetCellsInSphere(found, 1, &at, radius) != 0 ? found[0] : nullptr;
}

namespace {

// A group the world scene still holds. Units are hooked in the middle of
// loads that release and make groups, so a unit's group pointer is compared
// with the scene's list before anything is read through it.
bool SceneHoldsGroup(const qel::SceneCellGroup* group) {
    qel::Scene* scene = SCENE_GetWorldScene();
    if (group == nullptr || scene == nullptr) return false;
    for (int32_t i = 0; i < scene->GetCellGroupCount(); ++i)
        if (scene->GetCellGroup(i) == group) return true;
    return false;
}

// The unit's own group when the scene holds it; overlays have none.
qel::SceneCellGroup* OwnGroup(const StreamUnit* unit) {
    if (unit == nullptr || unit->IsOverlay() || !SceneHoldsGroup(unit->cellGroup)) return nullptr;
    return unit->cellGroup;
}

bool GroupHoldsCell(const qel::SceneCellGroup* group, const qel::SceneCell* cell) {
    for (uint32_t i = 0; i < group->GetCellCount(); ++i)
        if (group->GetCell(i) == cell) return true;
    return false;
}

}  // namespace

// Links one direction only; the way back needs a call with the units swapped and the other unit's
// portal index. The scene is changed only after the last test has passed.
void STREAM_LinkPortalCell(StreamUnit* unit, int32_t index, StreamUnit* other) {
    if (unit == nullptr || other == nullptr || unit->level == nullptr || other->level == nullptr) return;
    QEL_DPRINTF(g_dcStream, "STREAM_LinkPortalCell(%s, %d, %s)\n", unit->name, index, other->name);
    if (index < 0 || static_cast<uint32_t>(index) >= unit->level->portals.count) return;
    const LevelPortal& portal = unit->level->portals.first.Get()[index];
    const LevelSignal* own = STREAM_FindSignalWithID(unit->level, portal.ownSignal);
    if (own != nullptr && (own->flags & kSignalFlagNoPortalCell) != 0) return;
    qel::SceneCellGroup* group = OwnGroup(unit);
    qel::SceneCellGroup* otherGroup = OwnGroup(other);
    if (group == nullptr || otherGroup == nullptr || group == otherGroup) return;
    const CellGroupUserData* record = GetUnitCellGroupRecord(unit);
    if (record == nullptr || static_cast<size_t>(index) >= record->portalCells.size()) return;
    // The portal's cell was looked up in the whole scene: only a cell of the
    // unit's own group is its portal cell.
    qel::SceneCell* cell = record->portalCells[static_cast<size_t>(index)];
    if (cell == nullptr || !GroupHoldsCell(group, cell)) return;
    qel::SceneCell* linked = STREAM_FindPortalCell(otherGroup, portal);
    if (linked == nullptr) {
        QEL_DPRINTF(g_dcStream, "WARNING: no cell found for streamsignal (id=%d) in %s\n", portal.ownSignal,
                    other->name);
        return;
    }
    if (linked == cell) return;
    // Keeps one entry per pair, so STREAM_ReleaseCellLinks undoes a link once.
    for (const StreamCellLink& link : s_cellLinks)
        if (link.portalCell == cell && link.linked == linked) return;
    if (cell->UpdateLink(linked, true)) cell->RelinkLights();
    s_cellLinks.push_back(StreamCellLink{cell, linked, group, otherGroup});
}

int32_t STREAM_CellLinkCount() { return static_cast<int32_t>(s_cellLinks.size()); }

const StreamCellLink* STREAM_CellLinkAt(int32_t i) {
    return i >= 0 && i < STREAM_CellLinkCount() ? &s_cellLinks[static_cast<size_t>(i)] : nullptr;
}

// Must run while the group's cells still exist, because UpdateLink is called on portalCell when
// the group is on the portal's side. Lights are relinked only for a cell that stays.
void STREAM_ReleaseCellLinks(const qel::SceneCellGroup* group) {
    if (group == nullptr) return;
    for (size_t i = 0; i < s_cellLinks.size();) {
        const StreamCellLink link = s_cellLinks[i];
        const bool ours = link.portalGroup == group;
        if (!ours && link.linkedGroup != group) {
            ++i;
            continue;
        }
        // A cell that stays sees its lights again without the cell beyond;
        // a group the scene no longer holds took its cells with it.
        if ((ours || SceneHoldsGroup(link.portalGroup)) && link.portalCell->UpdateLink(link.linked, false) && !ours)
            link.portalCell->RelinkLights();
        // The last entry moves to place i and i is not advanced, so the moved entry is looked at
        // next.
        s_cellLinks[i] = s_cellLinks.back();
        s_cellLinks.pop_back();
    }
}

void STREAM_ResetCellLinks() { s_cellLinks.clear(); }
