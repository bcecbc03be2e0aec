/*
 * Joins a loaded unit to its neighbours at their portals and moves what belongs to it by one
 * offset. STREAM_HookUnitSignals matches portals by signal number, measures the gap between a
 * matched pair and passes the first non-zero gap to STREAM_RelocateUnit. That call moves the scene
 * group and lights through RelocateUnit, the level data through STREAM_ShiftUnitData, then
 * navigation, sound geometry, terrain bounds, collision meshes and instances. RelocateWorld
 * records the world shift, which RelocateUnit subtracts for a unit already streamed in.
 */
#include "data/stream/stream_relocation.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/debug/debug_channels.h"
#include "core/fatal/fatal_error.h"
#include "data/stream/level_record.h"
#include "data/stream/relocation_globals.h"
#include "data/stream/stream_signals.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_scene.h"
#include "instance/record/game_notifier.h"
#include "instance/messages/instance_message.h"
#include "instance/birth/instance_relocate.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_light.h"
#include "render/scene/world_scene.h"

namespace {

float s_worldShift[3] = {0, 0, 0};
bool s_staticLightFlush = false;
std::vector<StreamUnit*> s_pendingRelocation;
StreamHookFailure s_hookFailure = nullptr;

constexpr int32_t kMessageRelocated = 33;

[[noreturn]] void DefaultHookFailure(const char* message) { ShowFatalErrorAndExit(message); }

// An installed handler may return, so callers must go on without the missing portal; the default
// does not come back.
void HookFailure(int32_t signal, const char* unitName, const char* otherName, int32_t otherSignal) {
    char message[512];
    std::snprintf(message, sizeof message,
                  "Can't find signal%d in unit %s.\nUnit %s is trying to hook up to it at signal%d\n", signal,
                  unitName, otherName, otherSignal);
    (s_hookFailure ? s_hookFailure : &DefaultHookFailure)(message);
}

LevelPortal* Portals(StreamUnit* unit) { return unit->level ? unit->level->portals.first.Get() : nullptr; }
int32_t PortalCount(const StreamUnit* unit) { return unit->level ? static_cast<int32_t>(unit->level->portals.count) : 0; }

LevelPortal* FindPortalWithOwnSignal(StreamUnit* unit, int32_t signal) {
    LevelPortal* portals = Portals(unit);
    for (int32_t i = 0; i < PortalCount(unit); ++i) {
        if (portals[i].ownSignal == signal) return &portals[i];
    }
    return nullptr;
}

bool IsZero(const float v[3]) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

// Links are slot numbers counted from one: slot 0 gives 1, leaving 0 to mean that the portal leads
// to no resident unit.
uint32_t LinkOf(const StreamUnit* unit) { return static_cast<uint32_t>(STREAM_GetUnitSlotIndex(unit) + 1); }

bool PlacesUnit(const StreamUnit* unit) {
    return unit->level != nullptr && (unit->level->settings.flags & kLevelFlagPlaceByNeighbour) != 0;
}

// One relocation per hook call: the first non-zero offset.
struct HookRelocation {
    bool done = false;
    void Apply(StreamUnit* unit, const float offset[3]) {
        // A zero gap does not use up the one move, so a pair that already meets leaves it to a
        // later pair. A second move would pull the unit off the portal it was placed at.
        if (done || IsZero(offset)) return;
        done = true;
        if (STREAM_GameUnitHooks().keepRelocation != nullptr) STREAM_GameUnitHooks().keepRelocation(unit->unitId, offset);
        STREAM_RelocateUnit(unit, offset);
    }
};

void Add(float v[], const float offset[3]) {
    for (int k = 0; k < 3; ++k) v[k] += offset[k];
}

void ShiftCollisionList(LevelCollisionList* list, const float offset[3]) {
    if (list == nullptr) return;
    LevelCollisionPrimitive* entries = list->entries.Get();
    for (int32_t i = 0; entries != nullptr && i < list->count; ++i) {
        // Vector 1 moves in each primitive, vectors 2 and 3 only in lists flagged as moving all,
        // and vector 0 is left alone.
        Add(entries[i].v[1], offset);
        if ((list->flags & kCollisionListMovesAll) != 0) {
            Add(entries[i].v[2], offset);
            Add(entries[i].v[3], offset);
        }
    }
}

// The sum is made in 32 bits and then narrowed: 100 with -250 gives -150. Results must lie within
// -32768 to 32767 to keep their value.
int16_t ShiftCoordinate(int16_t value, int32_t delta) { return static_cast<int16_t>(value + delta); }

}  // namespace

const float* STREAM_GetWorldShift() { return s_worldShift; }
void STREAM_ClearWorldShift() { s_worldShift[0] = s_worldShift[1] = s_worldShift[2] = 0.0f; }
void STREAM_RaiseStaticLightFlush() { s_staticLightFlush = true; }
bool STREAM_TakeStaticLightFlush() {
    const bool raised = s_staticLightFlush;
    s_staticLightFlush = false;
    return raised;
}

void STREAM_AddPendingRelocation(StreamUnit* unit) {
    if (unit != nullptr && !STREAM_IsRelocationPending(unit)) s_pendingRelocation.push_back(unit);
}
bool STREAM_IsRelocationPending(const StreamUnit* unit) {
    return std::find(s_pendingRelocation.begin(), s_pendingRelocation.end(), unit) != s_pendingRelocation.end();
}
void STREAM_DropPendingRelocation(StreamUnit* unit) {
    s_pendingRelocation.erase(std::remove(s_pendingRelocation.begin(), s_pendingRelocation.end(), unit),
                              s_pendingRelocation.end());
}

void STREAM_SetHookFailureHandler(StreamHookFailure handler) { s_hookFailure = handler; }

LevelSignal* STREAM_FindSignalWithID(LevelRecord* level, int32_t id) {
    if (level == nullptr) return nullptr;
    LevelSignal* signals = level->signals.first.Get();
    for (uint32_t i = 0; signals != nullptr && i < level->signals.count; ++i) {
        if (signals[i].id == id) return &signals[i];
    }
    return nullptr;
}

// A pair matches when the targetSignal of one portal equals the ownSignal of the other. Both sides
// are walked, since either unit's portal may name the other. The main unit may place this unit,
// and so may any other neighbour when its level has the place-by-neighbour flag. One
// HookRelocation serves both passes, so the second cannot move a unit the first has placed.
void STREAM_HookUnitSignals(StreamUnit* unit, StreamUnit* mainUnit) {
    if (unit == nullptr || unit->level == nullptr || (unit->flags & kStreamUnitDetached) != 0) return;
    HookRelocation relocation;
    const bool placedByAny = PlacesUnit(unit);

    // First pass: this unit's portals toward the resident units.
    for (int32_t i = 0; i < PortalCount(unit); ++i) {
        LevelPortal& portal = Portals(unit)[i];
        StreamUnit* other = STREAM_GetStreamUnitWithID(portal.unitId);
        // The link is refreshed before the skips below, so a portal whose unit is absent drops to
        // 0 rather than keeping an old slot.
        portal.link = other ? LinkOf(other) : 0;
        if (other == nullptr || other == unit || (other->flags & kStreamUnitDetached) != 0) continue;
        if (other != mainUnit && !placedByAny) continue;
        LevelPortal* match = FindPortalWithOwnSignal(other, portal.targetSignal);
        if (match == nullptr) {
            HookFailure(portal.targetSignal, other->name, unit->name, portal.ownSignal);
            continue;
        }
        QEL_DPRINTF(g_dcStream, "1) hooking %s [signal%d] to mainunit %s [signal%d]\n", unit->name, portal.ownSignal,
                    other->name, match->ownSignal);
        // The gap runs from this unit's portal to the neighbour's: a match at x 100 and a portal
        // at x 30 give 70, and adding 70 to this unit makes them meet. The neighbour stays where
        // it is.
        const float offset[3] = {match->position[0] - portal.position[0], match->position[1] - portal.position[1],
                                 match->position[2] - portal.position[2]};
        relocation.Apply(unit, offset);
    }

    // Second pass: the resident units' portals toward this unit.
    for (int32_t s = 0; s < kStreamUnitSlotCount; ++s) {
        StreamUnit* other = STREAM_GetUnitSlot(s);
        if (other == unit || other->loadState != kStreamUnitLoaded || other->level == nullptr) continue;
        if ((other->flags & kStreamUnitDetached) != 0) continue;
        for (int32_t i = 0; i < PortalCount(other); ++i) {
            LevelPortal& theirs = Portals(other)[i];
            if (theirs.unitId != unit->unitId) continue;
            theirs.link = LinkOf(unit);
            LevelPortal* mine = FindPortalWithOwnSignal(unit, theirs.targetSignal);
            // A missing partner is reported when the neighbour could place this unit; for other
            // neighbours it is passed over below without a report.
            if (other == mainUnit || placedByAny) {
                if (mine == nullptr) {
                    HookFailure(theirs.targetSignal, unit->name, other->name, theirs.ownSignal);
                    continue;
                }
                QEL_DPRINTF(g_dcStream, "2) hooking %s [signal%d] to mainunit %s [signal%d]\n", unit->name,
                            mine->ownSignal, other->name, theirs.ownSignal);
                const float offset[3] = {theirs.position[0] - mine->position[0], theirs.position[1] - mine->position[1],
                                         theirs.position[2] - mine->position[2]};
                relocation.Apply(unit, offset);
            }
            if (mine == nullptr) continue;
            // The scene joins the two units through their by-name portals;
            // their portal cells are linked both ways as well.
            mine->link = LinkOf(other);
            STREAM_LinkPortalCell(unit, static_cast<int32_t>(mine - Portals(unit)), other);
            STREAM_LinkPortalCell(other, i, unit);
        }
    }
}

// Level data is left to STREAM_ShiftUnitData. An overlay works through its parent's cell group;
// the group is not translated for it, as that would move the parent too, and just the overlay's
// own lights are shifted.
void RelocateUnit(StreamUnit* unit, const float offset[3]) {
    if (unit == nullptr) return;
    StreamUnit* base = unit->IsOverlay() ? unit->parent : unit;
    qel::SceneCellGroup* group = base->cellGroup;
    if (group == nullptr) return;
    float delta[3] = {offset[0], offset[1], offset[2]};
    // For a group already streamed in, the world shift counts as applied and the rest is moved: an
    // offset of x 150 with a world shift of x 100 moves it by 50, and an offset equal to the shift
    // moves nothing.
    if (GetUnitCellGroupRecord(base)->streamedIn) {
        if (delta[0] == s_worldShift[0] && delta[1] == s_worldShift[1] && delta[2] == s_worldShift[2]) return;
        for (int k = 0; k < 3; ++k) delta[k] -= s_worldShift[k];
        STREAM_RaiseStaticLightFlush();
    }
    if (!unit->IsOverlay()) {
        QEL_DPRINTF(g_dcStream, "RelocateUnit (%s, (%g, %g, %g))\n", unit->name, delta[0], delta[1], delta[2]);
        group->Translate(qel::Vector4(delta[0], delta[1], delta[2], 0.0f));
    }
    CellGroupUserData* record = GetUnitCellGroupRecord(unit);
    if (record == nullptr || unit->level == nullptr) return;
    // Scene lights and level lights share one index, so the loop ends at the shorter of the two
    // lists. Placed lights and empty slots are passed over.
    for (size_t i = 0; i < record->lights.size() && i < unit->level->lights.count; ++i) {
        if (unit->level->lights.first.Get()[i].resourceKind == kLightResourcePlaced) continue;
        qel::SceneLight* light = record->lights[i].light;
        if (light == nullptr) continue;
        qel::Matrix4 matrix = *light->GetMatrix();
        // Row 3 of the matrix holds the translation, so the light keeps its rotation and scale.
        // The change is made on a copy and handed back through SetMatrix.
        for (int k = 0; k < 3; ++k) matrix.m[3][k] += delta[k];
        light->SetMatrix(matrix);
    }
}

void RelocateWorld(const float offset[3]) {
    QEL_DPRINTF(g_dcStream, "RelocateWorld (%g, %g, %g)\n", offset[0], offset[1], offset[2]);
    ShiftEntities(offset);
    for (MovingObjectRecord* r : STREAM_GetRelocationGlobals().movingObjects) {
        for (int k = 0; k < 3; ++k) r->position[k] += offset[k];
    }
    GetGameNotifier()->OnWorldRelocated(offset);
    // The shift is stored last, so STREAM_GetWorldShift still gives the previous one during the
    // notice above. It replaces the old shift and does not add to it: 100 followed by 150 leaves
    // 150.
    for (int k = 0; k < 3; ++k) s_worldShift[k] = offset[k];
}

// Adds the offset to the stored positions in place, so a repeated call moves the data again.
// Overlays need their own call, since each has its own level record.
void STREAM_ShiftUnitData(const float offset[3], StreamUnit* unit) {
    if (unit == nullptr || unit->level == nullptr) return;
    LevelRecord* level = unit->level;
    for (uint32_t i = 0; i < level->intros.count; ++i) {
        LevelIntro& intro = level->intros.first.Get()[i];
        Add(intro.position, offset);
        Add(intro.position2, offset);
    }
    for (uint32_t i = 0; i < level->placements.count; ++i) {
        LevelPlacement& p = level->placements.first.Get()[i];
        Add(p.position, offset);
        ShiftCollisionList(p.collision.Get(), offset);
    }
    for (uint32_t i = 0; i < level->portals.count; ++i) {
        LevelPortal& p = level->portals.first.Get()[i];
        Add(p.position, offset);
        Add(p.direction, offset);
        for (auto& corner : p.corners) Add(corner, offset);
    }
    for (uint32_t i = 0; i < level->soundMarkers.count; ++i) {
        LevelSoundMarker& marker = level->soundMarkers.first.Get()[i];
        Add(marker.position, offset);
        if (STREAM_GameUnitHooks().placeMarkerSounds != nullptr) STREAM_GameUnitHooks().placeMarkerSounds(&marker);
    }
    for (uint32_t i = 0; i < level->pointGroups.count; ++i) {
        LevelPointGroup& g = level->pointGroups.first.Get()[i];
        Add(g.position, offset);
        float* points = g.points.Get();
        // Points are four floats apart; the first three are shifted and the fourth is kept.
        for (int32_t k = 0; points != nullptr && k < g.pointCount; ++k) Add(points + 4 * k, offset);
    }
    // Box coordinates are whole units: the offset is truncated toward zero.
    const int32_t whole[3] = {static_cast<int32_t>(offset[0]), static_cast<int32_t>(offset[1]),
                              static_cast<int32_t>(offset[2])};
    for (uint32_t i = 0; i < level->boxes.count; ++i) {
        LevelBox& b = level->boxes.first.Get()[i];
        for (int k = 0; k < 3; ++k) {
            // With an offset of -2.75 the box corners move by -2, while the collision list below
            // moves by the full -2.75.
            b.min[k] = ShiftCoordinate(b.min[k], whole[k]);
            b.max[k] = ShiftCoordinate(b.max[k], whole[k]);
        }
        ShiftCollisionList(b.collision.Get(), offset);
    }
    GetGameNotifier()->OnUnitRelocated(unit, offset);
    if (LevelCollisionRecord* c = level->collision.Get()) {
        Add(c->position, offset);
        Add(c->signalTreePosition, offset);
    }
}

// A zero offset returns before the pending entry is dropped, so such a unit stays pending. The
// unit's scene moves first, then the level data of its loaded overlays, then its own.
void STREAM_RelocateUnit(StreamUnit* unit, const float offset[3]) {
    if (unit == nullptr || IsZero(offset)) return;
    STREAM_DropPendingRelocation(unit);
    RelocateUnit(unit, offset);
    for (int32_t s = 0; s < kStreamUnitSlotCount; ++s) {
        StreamUnit* overlay = STREAM_GetUnitSlot(s);
        if (overlay->loadState == kStreamUnitLoaded && overlay->parent == unit) STREAM_ShiftUnitData(offset, overlay);
    }
    STREAM_ShiftUnitData(offset, unit);
    const StreamUnitGameHooks& hooks = STREAM_GameUnitHooks();
    if (hooks.relocateNavigation != nullptr) hooks.relocateNavigation(unit->resource, unit->unitId, offset);
    if (LevelRecord* level = unit->level) {
        if (hooks.relocateSoundGeometry != nullptr) hooks.relocateSoundGeometry(unit, offset);
        float& height = level->heightPlane;
        // The two no-height values stand for a level without a plane and must stay exact to be
        // recognised again; a real height of 20 with an offset of z 5 becomes 25.
        if (height != kLevelNoHeightHigh && height != kLevelNoHeightLow) height += offset[2];
        // Both bounds move: moving only the first would leave a group's box
        // stretched between its old and new place.
        for (uint32_t i = 0; i < level->terrainGroups.count; ++i) {
            LevelTerrainGroup& group = level->terrainGroups.first.Get()[i];
            Add(group.boundMin, offset);
            Add(group.boundMax, offset);
        }
        // The unit's collision meshes lie where their origins say.
        if (LevelCollisionMeshBlock* meshes = level->collisionMeshes.Get()) {
            for (uint32_t i = 0; i < meshes->count; ++i) Add(meshes->meshes[i].mesh.origin, offset);
        }
    }
    for (Instance* instance = INSTANCE_FirstActive(); instance != nullptr; instance = INSTANCE_NextActive(instance)) {
        if (instance->streamUnitID != unit->unitId) continue;
        INSTANCE_Relocate(instance, offset);
        // The message carries the address of the caller's offset, not a copy, so the array must
        // live until the message has been read. It is posted after the instance has moved.
        INSTANCE_PostMessage(instance, kMessageRelocated, reinterpret_cast<uintptr_t>(offset));
        GetGameNotifier()->OnInstanceTranslated(instance, offset);
    }
    INSTANCE_RelocateSecondaryUnit(offset, unit->unitId);
}

// Pending units are forgotten without being moved, and clearing the handler brings back the
// default that ends the game.
void STREAM_ResetRelocation() {
    STREAM_ClearWorldShift();
    s_staticLightFlush = false;
    s_pendingRelocation.clear();
    s_hookFailure = nullptr;
}
